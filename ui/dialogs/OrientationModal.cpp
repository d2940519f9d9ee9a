#include "ui/dialogs/OrientationModal.h"

OrientationModal::OrientationModal(ZavrinAudioProcessor& owner)
    : StandInDialog(zavrin::SurfaceId::CrashCourseInterface), processor(owner)
{
    title = "WELCOME";
    message = "Which synth suits you: the simplified one or the advanced one?";
    fields = {&hostTempoCheckbox};
    answers = {&simplifiedButton, &advancedButton, &doneButton};
    addAndMakeVisible(hostTempoCheckbox);
    for (auto* child : answers)
        addAndMakeVisible(*child);
    simplifiedButton.onClick = [this] { chooseSynthExperience(true); };
    advancedButton.onClick = [this] { chooseSynthExperience(false); };
    doneButton.onClick = [this] { close(); };
    hostTempoCheckbox.onClick = [this] { answerHostTempo(hostTempoCheckbox.getToggleState()); };
}

void OrientationModal::open(bool isFirstRun)
{
    firstRun = isFirstRun;
    ++openCount;
    synthExperienceAnswer.reset();
    // The card shows the synth in use and the tempo source as they are now, not the last answers.
    showSynthExperience(processor.engine.simplifiedMode);
    hostTempoCheckbox.setToggleState(processor.engine.hostSyncEnabled.load(), juce::dontSendNotification);
    showOpened(isFirstRun ? zavrin::OpenReason::FirstLaunch : zavrin::OpenReason::HeaderHelp);
    grabKeyboardFocus();
}

void OrientationModal::rebuildMidiDeviceRows() { calls.push_back("rebuildMidiDeviceRows()"); }
void OrientationModal::refreshControllerMappingSelectionFromDevices()
{
    calls.push_back("refreshControllerMappingSelectionFromDevices()");
}
void OrientationModal::refreshControllerMappingControls() { calls.push_back("refreshControllerMappingControls()"); }
void OrientationModal::applyStep() { calls.push_back("applyStep()"); }

void OrientationModal::chooseSynthExperience(bool simplified)
{
    synthExperienceAnswer = simplified;
    showSynthExperience(simplified);
}

void OrientationModal::showSynthExperience(bool simplified)
{
    simplifiedButton.visualState = simplified ? zavrin::ButtonVisualState::On : zavrin::ButtonVisualState::Normal;
    advancedButton.visualState = simplified ? zavrin::ButtonVisualState::Normal : zavrin::ButtonVisualState::On;
    simplifiedButton.repaint();
    advancedButton.repaint();
}

void OrientationModal::answerHostTempo(bool on)
{
    hostTempoCheckbox.setToggleState(on, juce::dontSendNotification);
    if (onHostTempo)
        onHostTempo(on);
}

void OrientationModal::close() { dismiss(zavrin::ExitKind::Complete); }

void OrientationModal::dismiss(zavrin::ExitKind kind)
{
    // However it is left, the course counts as seen and does not open by itself again.
    processor.globalSettings.hasCompletedOrientation = true;
    processor.saveGlobalSettings();
    hideAndReport(kind);
    if (onClosed)
        onClosed();
    const bool engineSimplified = processor.engine.simplifiedMode;
    if (synthExperienceAnswer.has_value() && *synthExperienceAnswer != engineSimplified && onInterfaceLevelChosen)
        onInterfaceLevelChosen(*synthExperienceAnswer, firstRun);
}
