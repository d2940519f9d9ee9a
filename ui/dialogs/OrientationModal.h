#pragma once

#include "app/processor/ZavrinAudioProcessor.h"
#include "ui/dialogs/StandInDialog.h"
#include "ui/toolkit/Button.h"
#include "ui/toolkit/Checkbox.h"

#include <functional>
#include <optional>
#include <vector>

// The first-run crash course. Until its pages exist it shows one card asking the synth-experience
// question and whether the host sets the tempo, and answers the window through its callbacks.
class OrientationModal : public zavrin::ui::StandInDialog
{
public:
    explicit OrientationModal(ZavrinAudioProcessor& processor);

    // true for the automatic opening at first start, false when replayed from the help button.
    void open(bool firstRun);

    std::function<void()> onClosed;
    std::function<void(bool, bool)> onInterfaceLevelChosen;
    std::function<void(bool)> onHostTempo;

    void rebuildMidiDeviceRows();
    void refreshControllerMappingSelectionFromDevices();
    void refreshControllerMappingControls();
    void applyStep();

    // ---- Answers (the card's buttons call them too) ----------------------------------------------
    // The player's synth experience: true for the simplified synth.
    void chooseSynthExperience(bool simplified);
    void answerHostTempo(bool on);
    // Closes; then, when the answer asks for the other synth mode, the window is told.
    void close();

    ZavrinAudioProcessor& processor;
    bool firstRun = false;
    int openCount = 0;
    std::optional<bool> synthExperienceAnswer;
    zavrin::ui::Button simplifiedButton{"SIMPLIFIED", zavrin::ButtonSize::Medium};
    zavrin::ui::Button advancedButton{"ADVANCED", zavrin::ButtonSize::Medium};
    zavrin::ui::Button doneButton{"DONE", zavrin::ButtonSize::Medium};
    zavrin::ui::AuditableToggleButton hostTempoCheckbox{"Host controls the tempo"};

    std::vector<juce::String> calls;

private:
    // Lights the answer button of that synth.
    void showSynthExperience(bool simplified);
    void dismiss(zavrin::ExitKind kind) override;
};
