/*
 * Runs a four-step introduction on a card: a tour, a question about a MIDI controller with its
 * setup, a choice of synth mode and a page on presets. Control enters through open(), which loads
 * the answers and the device state; later changes of step or answer pass through applyStep(),
 * which sets what is visible and then has resized() place it. Controller, channel and mapping
 * choices reach the processor as they are made, while the synth mode is held back until close().
 * The card's height is worked out afresh at each layout from the device rows and the longest
 * texts.
 */
#include "ui/dialogs/OrientationModal.h"

#include "app/platform/StandaloneAudioHost.h"
#include "midi/ControllerProfileLookup.h"
#include "online/registries/AnalyticsRecorderSlots.h"
#include "ui/dialogs/MidiInputHelpers.h"
#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/rules/QwertyKeyMap.h"

#include <algorithm>
#include <cmath>

namespace
{

using zavrin::ControlId;
using zavrin::ui::analyticsBindingFor;
using zavrin::ui::GestureSlot;

const juce::Colour kHeaderText{0xFF9C9A96};
const juce::Colour kStepCounterText{0xFF83807C};
const juce::Colour kTitleText{0xFFF3F2F2};
const juce::Colour kBodyText{0xFFB5B3B0};
const juce::Colour kCaptionText{0xFF83807C};
const juce::Colour kDivider{0xFF353331};
const juce::Colour kAccent{0xFFFFA933};
const juce::Colour kDotOff{0xFF4F4D4A};

// The layout writes half of this, 334, as a literal: the column runs from cx - 334 to cx + 334.
// Both have to change together.
constexpr int kColumnWidth = 668;
// Starts 18 to the right of the column, past the 14 wide instruction number and a gap of 4, and
// ends at the same right edge: 18 + 650 = 668.
constexpr int kTextColumnWidth = 650;
// Steps are counted from 0, so the last is 3. The text tables below are indexed by step, and the
// step tests further down use the plain numbers.
constexpr int kStepCount = 4;

const char* const kStepTitles[kStepCount] = {
    "Play a synth like a rhythm guitar",
    "Are you using a MIDI controller?",
    "How synth savvy are you?",
    "3 Presets and a Performance 'Snapshot'",
};

// Step 1 has no subtitle; its entry is never shown.
const char* const kStepSubtitles[kStepCount] = {
    "Press a chord pad and a Phrase pad at the same time to play.",
    nullptr,
    "Select the synthesizer interface that suits your level of experience.",
    "You can save and load different groups of settings independently, or a snapshot of \neverything.",
};

const char* const kTipForStep[kStepCount] = {
    "Revisit this Crash Course any time from the \"?\" icon in the header.",
    "Click \"MIDI LEARN\" (footer) to map any Zavrin control to a key, button, or knob on your controller.",
    "Toggle between Advanced and Simplified Mode any time in Global Settings (the gear icon, top right).",
    "Changed a preset but not ready to name it? Saving the Performance keeps it exactly as you left it.",
};

const char* const kAdvancedDescription =
    "Every control the engine has: two oscillators, percussion, a filter and its envelope, amp envelope, effects, "
    "and a full Mod Matrix. Pick this if patching is the fun part.";
const char* const kSimplifiedDescription =
    "Eight macro knobs -- Voice, Percussion, Filter, Filter Shape, Amp Shape, Grit, Bit Crusher, Space -- with a few "
    "modulation cards in place of the matrix. The same engine, far fewer decisions.";
const char* const kKeyboardNote = "No controller needed! You can play Zavrin using your computer keyboard:";

const char* const kInstructions[6] = {
    "Connect your controller to your computer.",
    "Make sure it is selected in this list of connected devices:",
    "Select the MIDI channel that your controller is using for MIDI Output:",
    "Press or move a control on your MIDI controller to confirm its output.",
    "Load the mapping for your controller:",
    "Configure your DAW's control of the Zavrin.",
};
const char* const kHostedDevicesInstruction =
    "Select it as this track's MIDI input in your DAW, then arm or monitor the track. Connected devices:";

const char* const kAbletonNote =
    "In Ableton Live, also open Settings > Tempo & MIDI: if your controller is selected in the Control Surface "
    "column, change it to None (otherwise Live uses some of its knobs and buttons itself), and under Input Ports, "
    "check Track for it.";
const char* const kNoHintText = "Select a controller to see setup guidance.";
const char* const kStaleApplyText = "Mappings changed while applying. Press APPLY to review and try again.";
const char* const kStaleConfirmText = "Mappings changed while confirming. Press APPLY to review and try again.";

juce::Font noteFont() { return zavrin::ui::sansFontPt(12.0f, 400); }

void styleLabel(juce::Label& label, const juce::String& text, juce::Font font, juce::Colour colour,
                juce::Justification justification)
{
    label.setText(text, juce::dontSendNotification);
    label.setFont(font);
    label.setColour(juce::Label::textColourId, colour);
    label.setJustificationType(justification);
    // A scale of 1 stops the label from squeezing its text horizontally when it is too wide for
    // the bounds.
    label.setMinimumHorizontalScale(1.0f);
}

void styleNote(zavrin::ui::ItalicLabel& note, const juce::String& text, float points)
{
    // Sets the fields without a repaint, which is enough while the course is being built;
    // showHint() repaints for itself when it changes a note later.
    note.text = text;
    note.font = zavrin::ui::sansFontPt(points, 400);
    note.colour = kCaptionText;
    note.justification = juce::Justification::topLeft;
}

// The height the note font gives a text wrapped to the text column.
int noteTextHeight(const juce::String& text)
{
    const juce::Font font = noteFont();
    // Rounds once, after multiplying, so that fractions of a line are not lost per line: three
    // lines of a 14.4 high font give 43.2, hence 43.
    return juce::roundToInt(float(zavrin::ui::wrappedLineCount(font, text, kTextColumnWidth)) * font.getHeight());
}

// Gives the chosen one of two answer buttons its On look. The comparison spares a repaint when
// applyStep() runs without a change of answer.
void showAs(zavrin::ui::Button& button, bool chosen)
{
    const auto state = chosen ? zavrin::ButtonVisualState::On : zavrin::ButtonVisualState::Normal;
    if (button.visualState != state)
    {
        button.visualState = state;
        button.repaint();
    }
}

} // namespace

// `isPlugin` is read once, here, and decides whether the sixth instruction and the two host
// toggles are shown, placed and counted in the card's height. The device list asks
// standaloneAudioHost() instead, at each rebuild. Labels given an empty text here get theirs in
// applyStep().
OrientationModal::OrientationModal(ZavrinAudioProcessor& owner)
    : DialogFrame(zavrin::SurfaceId::CrashCourseInterface, ControlId::CrashCourseDismiss),
      processor(owner),
      isPlugin(!owner.runsStandalone.load())
{
    using zavrin::ui::sansFontPt;

    // Polled by the lamp's timer between open() and close(); load() reads the count without taking
    // the engine lock.
    midiLamp.counterSource = [this] { return processor.midiMessagesReceived.load(); };
    midiLamp.setInterceptsMouseClicks(false, false);

    titleLabel.setText("Zavrin Crash Course", juce::dontSendNotification);
    titleLabel.setFont(sansFontPt(16.0f, 500));
    titleLabel.setColour(juce::Label::textColourId, kHeaderText);
    styleLabel(stepCounterLabel, {}, sansFontPt(10.0f, 600), kStepCounterText, juce::Justification::centredRight);
    closeButton.onClick = [this] { close(zavrin::ExitKind::Close); };
    styleLabel(stepTitleLabel, {}, sansFontPt(20.0f, 700), kTitleText, juce::Justification::centredLeft);
    stepTitleLabel.setBorderSize({});
    styleLabel(stepSubtitleLabel, {}, sansFontPt(16.0f, 300), kBodyText, juce::Justification::topLeft);
    stepSubtitleLabel.setBorderSize({});
    tourPanel.setInterceptsMouseClicks(false, false);

    yesButton.bindAnalytics(GestureSlot::Main, analyticsBindingFor(ControlId::CrashCourseControllerYes));
    yesButton.onClick = [this] { answerController(ControllerAnswer::Yes); };
    noButton.bindAnalytics(GestureSlot::Main, analyticsBindingFor(ControlId::CrashCourseControllerNo));
    noButton.onClick = [this] { answerController(ControllerAnswer::No); };

    for (std::size_t i = 0; i < instructionLabels.size(); ++i)
    {
        styleLabel(instructionNumberLabels[i], juce::String(int(i) + 1) + ".", sansFontPt(14.0f, 400), kTitleText,
                   juce::Justification::centredRight);
        instructionNumberLabels[i].setBorderSize({});
        // kInstructions has six entries, so instructionLabels must not grow beyond six without
        // more texts.
        styleLabel(instructionLabels[i], kInstructions[i], sansFontPt(14.0f, 400), kTitleText,
                   juce::Justification::centredLeft);
        instructionLabels[i].setBorderSize({});
    }
    styleNote(abletonNote, kAbletonNote, 12.0f);
    styleNote(noControllersNote, "No controllers detected", 11.0f);
    noControllersNote.justification = juce::Justification::centredLeft;

    midiChannelSelector.variant = zavrin::ui::Selector::Variant::Dropdown;
    midiChannelSelector.combo.addItem("All Channels", 1);
    // Ids are channel + 1, because a combo box keeps id 0 for "nothing selected". The item index
    // then equals the channel: index 0 is all channels, and channel 16 has index 16 and id 17. The
    // rest of the code works with the index.
    for (int channel = 1; channel <= 16; ++channel)
        midiChannelSelector.combo.addItem("Channel " + juce::String(channel), channel + 1);
    midiChannelSelector.combo.setSelectedId(1, juce::dontSendNotification);
    midiChannelSelector.applyVariant();
    midiChannelSelector.bindAnalytics(GestureSlot::Main, analyticsBindingFor(ControlId::CrashCourseMidiChannel));
    midiChannelSelector.combo.onChange = [this] { chooseMidiChannel(); };

    mappingSelector.setComponentID("crashCourseControllerMappingSelector");
    mappingSelector.variant = zavrin::ui::Selector::Variant::Dropdown;
    // The returned ids are kept because the menu itself holds just numbers: item k + 2 stands for
    // profileIds[k].
    profileIds = zavrin::ui::fillControllerProfileSelector(mappingSelector.combo, zavrin::controllerProfiles());
    mappingSelector.applyVariant();
    mappingSelector.bindAnalytics(GestureSlot::Main,
                                  analyticsBindingFor(ControlId::CrashCourseControllerMappingSelector));
    // The selections made in code below are sent without notification, so this runs for the user's
    // own picks and not for a guess. chooseMappingEntry() depends on that, since it marks the
    // profile as chosen by the user.
    mappingSelector.combo.onChange = [this] { chooseMappingEntry(); };

    applyMappingButton.setComponentID("crashCourseControllerMappingApply");
    applyMappingButton.bindAnalytics(GestureSlot::Main, analyticsBindingFor(ControlId::CrashCourseControllerMappingApply));
    applyMappingButton.onClick = [this] { applyMapping(); };
    // Stays off until refreshControllerMappingControls() finds a listed profile selected.
    applyMappingButton.setEnabled(false);

    mappingHint.setComponentID("crashCourseControllerMappingHint");
    styleNote(mappingHint, kNoHintText, 12.0f);

    mappingConfirm.onConfirm = [this](bool dontShowAgain) { confirmMapping(dontShowAgain); };
    // A cancelled confirmation drops the calculated change, so nothing is left for a later confirm
    // to commit. The focus comes back to the course so that Escape reaches keyPressed() again.
    mappingConfirm.onCancel = [this] {
        pendingApply.reset();
        grabKeyboardFocus();
    };

    for (auto* toggle : {&hostTempoToggle, &hostPlaybackToggle})
        zavrin::ui::modal::styleCheckbox(*toggle);
    hostTempoToggle.bindAnalytics(GestureSlot::Main, analyticsBindingFor(ControlId::CrashCourseHostTempoSync));
    // Tempo sync is left to the owner through the callback; without one the click changes just the
    // tick. Host playback, below, is written to the engine directly.
    hostTempoToggle.onClick = [this] {
        if (onTempoSyncChanged)
            onTempoSyncChanged(hostTempoToggle.getToggleState());
    };
    hostPlaybackToggle.bindAnalytics(GestureSlot::Main, analyticsBindingFor(ControlId::CrashCourseHostTransport));
    hostPlaybackToggle.onClick = [this] { clickHostPlayback(); };

    styleLabel(keyboardNote, kKeyboardNote, sansFontPt(16.0f, 300), kBodyText, juce::Justification::topLeft);
    keyboardNote.setBorderSize({});
    keyboardIllustration.setInterceptsMouseClicks(false, false);

    advancedButton.bindAnalytics(GestureSlot::Main, analyticsBindingFor(ControlId::CrashCourseAdvancedMode));
    advancedButton.onClick = [this] { answerSynthMode(SynthModeAnswer::Advanced); };
    simplifiedButton.bindAnalytics(GestureSlot::Main, analyticsBindingFor(ControlId::CrashCourseSimplifiedMode));
    simplifiedButton.onClick = [this] { answerSynthMode(SynthModeAnswer::Simplified); };
    styleLabel(advancedDescription, kAdvancedDescription, sansFontPt(13.0f, 500), kBodyText,
               juce::Justification::topLeft);
    styleLabel(simplifiedDescription, kSimplifiedDescription, sansFontPt(13.0f, 500), kBodyText,
               juce::Justification::topLeft);
    advancedDescription.setBorderSize({});
    simplifiedDescription.setBorderSize({});
    presetsPanel.setInterceptsMouseClicks(false, false);

    styleLabel(tipLabel, {}, sansFontPt(13.0f, 500), kCaptionText, juce::Justification::centredLeft);
    backButton.onClick = [this] { goBack(); };
    // Gives Next its highlighted look once, since applyStep() changes its caption and enabled
    // state but not its visual state.
    nextButton.visualState = zavrin::ButtonVisualState::Selected;
    nextButton.onClick = [this] { goOn(); };

    // The frame added the title and the close button; the step's own parts follow, hidden until a
    // step shows them.
    addChildComponent(midiLamp);
    addAndMakeVisible(stepCounterLabel);
    addAndMakeVisible(stepTitleLabel);
    addAndMakeVisible(stepSubtitleLabel);
    for (juce::Component* child : std::initializer_list<juce::Component*>{&tourPanel, &yesButton, &noButton})
        addChildComponent(child);
    for (std::size_t i = 0; i < instructionLabels.size(); ++i)
    {
        addChildComponent(instructionNumberLabels[i]);
        addChildComponent(instructionLabels[i]);
    }
    for (juce::Component* child : std::initializer_list<juce::Component*>{
             &abletonNote, &noControllersNote, &midiChannelSelector, &mappingSelector, &applyMappingButton,
             &mappingHint, &hostTempoToggle, &hostPlaybackToggle, &keyboardNote, &keyboardIllustration,
             &advancedButton, &simplifiedButton, &advancedDescription, &simplifiedDescription, &presetsPanel})
        addChildComponent(child);
    addAndMakeVisible(tipLabel);
    addChildComponent(backButton);
    addAndMakeVisible(nextButton);
    // Over the whole course, in front of everything it holds.
    addChildComponent(mappingConfirm);
}

// ---- Measuring ----------------------------------------------------------------------------------------

int OrientationModal::abletonDeviceNoteHeight()
{
    // Used by both wantedCardHeight() and layoutControllerSetup(), so the room reserved and the
    // room taken agree.
    return noteTextHeight(kAbletonNote);
}

// The tallest hint that any profile can show, plus its heading and 4 below it. The card reserves
// this much whichever profile is selected, so picking another one does not change the card's
// height. The text shown without a selection has no heading and is measured without one.
int OrientationModal::maximumMappingHintHeight()
{
    const juce::Font font = noteFont();
    const int headingHeight = juce::roundToInt(zavrin::ui::sansFont(font.getHeight(), 700).getHeight()) + 4;
    int tallest = noteTextHeight(kNoHintText);
    for (const zavrin::ControllerProfile& profile : zavrin::controllerProfiles())
        tallest = std::max(tallest, noteTextHeight(juce::String::fromUTF8(profile.setupText.c_str())) + headingHeight);
    return tallest;
}

bool OrientationModal::usesAbletonNote() const
{
    // Asked at each use and not stored, so the card's height, the visibility and the layout must
    // all go through here to agree.
    return zavrin::ui::controllerSetupHost() == zavrin::ui::ControllerSetupHost::AbletonLive;
}

// The card has one height for all four steps, the largest that any of them wants, so it does not
// jump when the step changes.
int OrientationModal::wantedCardHeight() const
{
    // At least one row is counted, because the "No controllers detected" note takes the place of a
    // row when the list is empty.
    const int rows = std::max<int>(1, int(deviceToggles.size() + hostDeviceRows.size()));
    const int ableton = usesAbletonNote() ? abletonDeviceNoteHeight() + 10 : 0;
    // The 729 is what layoutControllerSetup() uses besides the rows, the Ableton note and the
    // hint: 122 above the content, 26 + 124 below it, 170 down to the list, less 12 after the last
    // row, 239 of gaps and rows, and 60 for the selector row and the gap under it. A plug-in needs
    // 97 more for the sixth instruction and the two toggles. A change to the spacing there has to
    // be repeated here.
    const int midi = std::max(685, 24 * rows + ableton + maximumMappingHintHeight() + (isPlugin ? 826 : 729));
    // The 334 is what surrounds the presets panel: 184 above it, and 124 + 26 below. At this
    // height the limit in resized() leaves the panel its full preferred height.
    return std::max({kMinimumCardHeight, midi, 334 + OrientationPresetsPanel::preferredHeightForWidth(kColumnWidth)});
}

// ---- Opening, steps and closing -------------------------------------------------------------------------

void OrientationModal::open(bool isFirstLaunch)
{
    firstLaunch = isFirstLaunch;
    if (firstLaunch)
    {
        // A first launch starts with both questions open whatever the settings hold, so Next stays
        // disabled on steps 1 and 2 until the user answers.
        controllerAnswer = ControllerAnswer::Unanswered;
        synthModeAnswer = SynthModeAnswer::Unanswered;
    }
    else
    {
        const auto& settings = processor.globalSettings;
        // usesMidiController means something only once the question has been answered; before that
        // the answer stays open and neither button is lit.
        controllerAnswer = !settings.controllerQuestionAnswered ? ControllerAnswer::Unanswered
                           : settings.usesMidiController    ? ControllerAnswer::Yes
                                                            : ControllerAnswer::No;
        synthModeAnswer = processor.engine.simplifiedMode ? SynthModeAnswer::Simplified : SynthModeAnswer::Advanced;
    }

    step = 0;
    // Clamped to the 17 items of the channel menu, whose index is the channel itself.
    midiChannel = std::clamp(int(processor.engine.midiInputChannel), 0, 16);
    midiChannelSelector.combo.setSelectedItemIndex(midiChannel, juce::dontSendNotification);
    midiChannelSelector.repaint();
    hostTempoToggle.setToggleState(processor.engine.hostSyncEnabled.load(), juce::dontSendNotification);
    hostPlaybackToggle.setToggleState(processor.engine.hostTransportEnabled, juce::dontSendNotification);
    // Must be cleared before the next call, which leaves the selection alone once the user has
    // chosen a profile.
    profileChosenByUser = false;
    refreshControllerMappingSelectionFromDevices();
    // Reads the menu's selected item, so it has to follow the preselection above; otherwise the
    // hint and the Apply button would describe the previous profile.
    refreshControllerMappingControls();
    // The rows must exist before applyStep(), which sets their visibility and whose layout counts
    // them.
    rebuildMidiDeviceRows();

    keyboardIllustration.keyMap = zavrin::qwertyKeyMapForGridLayout(processor.globalSettings.gridLayout);
    keyboardIllustration.repaint();

    midiLamp.start();
    applyStep();

    setVisible(true);
    toFront(true);
    grabKeyboardFocus();
    // The focus can be taken only while the course is really on screen. If a parent is still
    // hidden, `pending` leaves the job to FocusOnShow, which repeats the grab when the course
    // appears.
    focusOnShow.pending = !isShowing();
    // `surface` was set by applyStep() above, so the report names the first step.
    if (surface)
        zavrin::ui::reportSurfaceEntered(*surface,
                                         firstLaunch ? zavrin::OpenReason::FirstLaunch : zavrin::OpenReason::HeaderHelp);
}

OrientationModal::FocusOnShow::FocusOnShow(OrientationModal& course)
    : juce::ComponentMovementWatcher(&course), owner(course)
{
}

// Works once per open(): the flag is cleared before the focus is grabbed, so later changes of
// visibility do not pull the focus away from another control. close() clears it too, for a course
// that was left before it ever showed.
void OrientationModal::FocusOnShow::componentVisibilityChanged()
{
    if (!pending || !owner.isShowing())
        return;
    pending = false;
    owner.grabKeyboardFocus();
}

// Brings the whole card in line with `step` and the two answers. It can be repeated without harm,
// so a caller changes the state first and then calls this, instead of showing or hiding parts
// itself.
void OrientationModal::applyStep()
{
    step = std::clamp(step, 0, kStepCount - 1);
    // The step number is used directly as the surface id, so SurfaceId values 0 to 3 have to stay
    // the four steps in order.
    surface = static_cast<zavrin::SurfaceId>(step);

    // Every gesture on the frame's controls reports the step it happened on.
    closeButton.bindAnalytics(GestureSlot::Main, analyticsBindingFor(ControlId::CrashCourseClose, step));
    backButton.bindAnalytics(GestureSlot::Main, analyticsBindingFor(ControlId::CrashCourseBack, step));
    nextButton.bindAnalytics(GestureSlot::Main, analyticsBindingFor(ControlId::CrashCourseNext, step));
    bindAnalytics(GestureSlot::Dismiss, analyticsBindingFor(ControlId::CrashCourseDismiss, step));

    const auto index = static_cast<std::size_t>(step);
    stepTitleLabel.setText(kStepTitles[index], juce::dontSendNotification);
    // A step without a subtitle leaves the old text in the label, which is hidden for that step
    // below.
    if (kStepSubtitles[index] != nullptr)
        stepSubtitleLabel.setText(kStepSubtitles[index], juce::dontSendNotification);

    const bool controllerStep = step == 1;
    // Both are false on the other steps and while the question is open, so the setup and the
    // keyboard help stay hidden then.
    const bool yes = controllerStep && controllerAnswer == ControllerAnswer::Yes;
    const bool no = controllerStep && controllerAnswer == ControllerAnswer::No;
    stepSubtitleLabel.setVisible(!controllerStep);
    yesButton.setVisible(controllerStep);
    noButton.setVisible(controllerStep);
    showAs(yesButton, controllerAnswer == ControllerAnswer::Yes);
    showAs(noButton, controllerAnswer == ControllerAnswer::No);

    // The controller setup.
    for (std::size_t i = 0; i < 5; ++i)
    {
        instructionNumberLabels[i].setVisible(yes);
        instructionLabels[i].setVisible(yes);
    }
    // The sixth instruction goes with the two host toggles below it, and a standalone run has no
    // host to follow.
    instructionNumberLabels[5].setVisible(yes && isPlugin);
    instructionLabels[5].setVisible(yes && isPlugin);
    hostTempoToggle.setVisible(yes && isPlugin);
    hostPlaybackToggle.setVisible(yes && isPlugin);
    // This hides or shows the lamp but does not touch its timer, which runs from open() to
    // close(). Input that arrived on another step can therefore have it lit when this step
    // appears.
    for (juce::Component* child : std::initializer_list<juce::Component*>{&midiChannelSelector, &mappingSelector,
                                                                          &applyMappingButton, &mappingHint, &midiLamp})
        child->setVisible(yes);
    for (auto* rows : {&deviceToggles, &hostDeviceRows})
        for (auto& row : *rows)
            row->setVisible(yes);
    // Takes the place of the list when neither kind of row exists.
    noControllersNote.setVisible(yes && deviceToggles.empty() && hostDeviceRows.empty());
    abletonNote.setVisible(yes && usesAbletonNote());

    keyboardNote.setVisible(no);
    keyboardIllustration.setVisible(no);

    const bool modeStep = step == 2;
    for (juce::Component* child : std::initializer_list<juce::Component*>{&advancedButton, &simplifiedButton,
                                                                          &advancedDescription, &simplifiedDescription})
        child->setVisible(modeStep);
    showAs(advancedButton, synthModeAnswer == SynthModeAnswer::Advanced);
    showAs(simplifiedButton, synthModeAnswer == SynthModeAnswer::Simplified);
    tourPanel.setVisible(step == 0);
    presetsPanel.setVisible(step == 3);

    stepCounterLabel.setText("STEP " + juce::String(step + 1) + " OF " + juce::String(kStepCount),
                             juce::dontSendNotification);
    tipLabel.setText(kTipForStep[index], juce::dontSendNotification);
    backButton.setVisible(step > 0);
    const juce::String nextCaption = step == 3 ? "Start playing!" : "Next";
    if (nextButton.getButtonText() != nextCaption)
        nextButton.setButtonText(nextCaption);
    // Next waits for an answer on steps 1 and 2 and is free on steps 0 and 3. goOn() repeats the
    // same test.
    nextButton.setEnabled((step != 1 || controllerAnswer != ControllerAnswer::Unanswered)
                          && (step != 2 || synthModeAnswer != SynthModeAnswer::Unanswered));

    // Laid out by hand, because the card's own size has not changed, while the positions depend on
    // the step and on the controller answer.
    resized();
    repaint();
}

void OrientationModal::goOn()
{
    // The same condition that disables Next, kept here too so that a call by another way cannot
    // skip a question.
    if ((step == 1 && controllerAnswer == ControllerAnswer::Unanswered)
        || (step == 2 && synthModeAnswer == SynthModeAnswer::Unanswered))
        return;
    if (step >= 3)
    {
        // On the last step Next finishes the course; close() reports the exit itself, so none is
        // reported here.
        close(zavrin::ExitKind::Complete);
        return;
    }
    // The old step's exit is reported before the new step's entry, and applyStep() has to run
    // between them because it sets the `surface` that the entry names.
    zavrin::ui::reportSurfaceExited(zavrin::ExitKind::Next);
    ++step;
    applyStep();
    if (surface)
        zavrin::ui::reportSurfaceEntered(*surface, zavrin::OpenReason::UserAction);
}

void OrientationModal::goBack()
{
    // Nothing lies before the tour; Back is hidden there as well.
    if (step <= 0)
        return;
    --step;
    zavrin::ui::reportSurfaceExited(zavrin::ExitKind::Back);
    applyStep();
    if (surface)
        zavrin::ui::reportSurfaceEntered(*surface, zavrin::OpenReason::UserAction);
}

// Saves the answer at once, so it is kept even if the course does not reach close(). applyStep()
// then unlocks Next and shows either the setup or the keyboard help.
void OrientationModal::answerController(ControllerAnswer answer)
{
    controllerAnswer = answer;
    processor.globalSettings.usesMidiController = answer == ControllerAnswer::Yes;
    processor.globalSettings.controllerQuestionAnswered = true;
    // The channel held by the course goes to the processor along with either answer.
    processor.changeMidiInputChannel(midiChannel);
    processor.saveGlobalSettings();
    applyStep();
}

void OrientationModal::answerSynthMode(SynthModeAnswer answer)
{
    // Nothing is written yet: the window switches the synth only once the course closes.
    synthModeAnswer = answer;
    applyStep();
}

// The one way out, shared by Next on the last step, the close button, Escape and a press beside
// the card; `kind` tells the report which it was.
void OrientationModal::close(zavrin::ExitKind kind)
{
    zavrin::ui::reportSurfaceExited(kind);
    focusOnShow.pending = false;
    midiLamp.stop();
    // However it is left, the course counts as seen and does not open by itself again.
    auto& settings = processor.globalSettings;
    settings.hasCompletedOrientation = true;
    // An open question leaves the stored answer as it was. That matters on a first launch, where
    // open() cleared the course's copy but not the settings.
    if (controllerAnswer != ControllerAnswer::Unanswered)
    {
        settings.usesMidiController = controllerAnswer == ControllerAnswer::Yes;
        settings.controllerQuestionAnswered = true;
    }
    processor.changeMidiInputChannel(midiChannel);
    processor.saveGlobalSettings();
    setVisible(false);
    // Called after the settings are saved and the course is hidden. `synthModeAnswer`, `processor`
    // and `firstLaunch` are still read below, so the callback must not delete the course.
    if (onClosed)
        onClosed();
    if (synthModeAnswer != SynthModeAnswer::Unanswered)
    {
        const bool simplified = synthModeAnswer == SynthModeAnswer::Simplified;
        // Asks for a switch only when the answer differs from the engine's mode. Reopened from the
        // header, the course starts with the current mode as its answer, so leaving it untouched
        // switches nothing.
        if (simplified != processor.engine.simplifiedMode && onSynthModeChosen)
            onSynthModeChosen(simplified, firstLaunch);
    }
}

void OrientationModal::mouseDown(const juce::MouseEvent& event)
{
    // Presses on the card's children never arrive here; a press on its background does nothing.
    if (cardBounds.contains(event.getPosition()))
        return;
    // The gesture is completed before close(), while the step it is bound to is still the one on
    // screen.
    completeGesture(GestureSlot::Dismiss, zavrin::ui::InputOrigin::Mouse);
    close(zavrin::ExitKind::Scrim);
}

// Takes a plain Escape alone. Other keys, and Escape with a modifier, return false and pass on to
// the parent components.
bool OrientationModal::keyPressed(const juce::KeyPress& key)
{
    if (key.getKeyCode() != juce::KeyPress::escapeKey || key.getModifiers().isAnyModifierKeyDown())
        return false;
    completeGesture(GestureSlot::Dismiss, zavrin::ui::InputOrigin::Keyboard);
    close(zavrin::ExitKind::Escape);
    return true;
}

// ---- The MIDI controller setup ---------------------------------------------------------------------------

void OrientationModal::rebuildMidiDeviceRows()
{
    // Clearing the lists destroys the row components, so this must not be called from within a
    // row's own onClick. New rows are added hidden; a rebuild while the course is open needs
    // applyStep() afterwards to show and place them.
    deviceToggles.clear();
    hostDeviceRows.clear();
    zavrin::ui::StandaloneAudioHost* host = zavrin::ui::standaloneAudioHost();
    instructionLabels[1].setText(host != nullptr ? kInstructions[1] : kHostedDevicesInstruction,
                                 juce::dontSendNotification);

    // Standalone the list comes from the host object that can also switch the inputs; in a plug-in
    // it is merely what the system reports as connected.
    const juce::Array<juce::MidiDeviceInfo> inputs =
        host != nullptr ? host->availableMidiInputs() : zavrin::ui::connectedMidiInputs();
    // Only the first six: the card has room for no more, and says nothing of the others.
    const int shown = std::min(inputs.size(), kMaxDeviceRows);
    for (int i = 0; i < shown; ++i)
    {
        const juce::MidiDeviceInfo& input = inputs.getReference(i);
        auto row = std::make_unique<zavrin::ui::AuditableToggleButton>(input.name);
        zavrin::ui::modal::styleCheckbox(*row);
        if (host != nullptr)
        {
            row->setToggleState(host->isMidiInputEnabled(input.identifier), juce::dontSendNotification);
            row->bindAnalytics(GestureSlot::Main, analyticsBindingFor(ControlId::CrashCourseMidiDevice, i));
            auto* toggle = row.get();
            // The identifier is captured by value because `inputs` is gone by the time of a click.
            // The plain pointer to the row is good for as long as the callback, since the row owns
            // both.
            row->onClick = [this, toggle, identifier = input.identifier] {
                clickDeviceToggle(identifier, toggle->getToggleState());
            };
            addChildComponent(*row);
            deviceToggles.push_back(std::move(row));
        }
        else
        {
            // The host owns the ports: the list only shows what it offers.
            row->setToggleState(true, juce::dontSendNotification);
            row->setEnabled(false);
            addChildComponent(*row);
            hostDeviceRows.push_back(std::move(row));
        }
    }
    // Children added later lie in front, so the new rows would cover an open confirmation. The
    // false keeps the keyboard focus where it is.
    if (mappingConfirm.isVisible())
        mappingConfirm.toFront(false);
}

// Receives the state after the click: the toggle has already flipped when onClick runs.
void OrientationModal::clickDeviceToggle(const juce::String& identifier, bool enabled)
{
    zavrin::ui::StandaloneAudioHost* host = zavrin::ui::standaloneAudioHost();
    if (host == nullptr)
        return;
    // The helper updates a copy of the list, which then replaces the one in the settings before
    // they are saved; the helper itself does not save the global settings.
    std::vector<std::string> disabled = processor.globalSettings.disabledMidiInputs;
    zavrin::ui::setMidiInputEnabledByUser(*host, identifier, enabled, disabled);
    processor.globalSettings.disabledMidiInputs = std::move(disabled);
    processor.saveGlobalSettings();
}

void OrientationModal::chooseMidiChannel()
{
    // With nothing selected the index is -1, which the clamp turns into 0, all channels.
    const int channel = std::clamp(midiChannelSelector.combo.getSelectedItemIndex(), 0, 16);
    midiChannel = channel;
    // Stores the controller answer along with the channel, but leaves the stored one alone while
    // the question is open.
    if (controllerAnswer != ControllerAnswer::Unanswered)
    {
        processor.globalSettings.usesMidiController = controllerAnswer == ControllerAnswer::Yes;
        processor.globalSettings.controllerQuestionAnswered = true;
    }
    processor.changeMidiInputChannel(channel);
    processor.saveGlobalSettings();
}

// Preselects a profile from the names of the MIDI inputs. Once the user has picked an entry it
// does nothing, so a later change of devices cannot replace that choice.
void OrientationModal::refreshControllerMappingSelectionFromDevices()
{
    if (profileChosenByUser)
        return;
    const std::string guess =
        zavrin::preselectedProfileId(zavrin::ui::mappingDetectionDeviceNames(), zavrin::controllerProfiles());
    // A guess from the devices comes before the profile already applied; with neither, the menu
    // falls back to "Select your controller".
    mappingSelector.combo.setSelectedId(
        zavrin::ui::controllerProfileItemId(guess, processor.controllerMapping.profileId, profileIds),
        juce::dontSendNotification);
    mappingSelector.repaint();
}

// Item 2 is the first profile, so item 5 gives index 3. The prompt, item 1, gives -1 and an empty
// selection, id 0, gives -2; both return null, as does an index past the list. Callers check for
// null.
const zavrin::ControllerProfile* OrientationModal::profileForItem(int itemId) const
{
    const int index = itemId - 2;
    if (index < 0 || index >= int(profileIds.size()))
        return nullptr;
    return zavrin::controllerProfileById(profileIds[static_cast<std::size_t>(index)]);
}

void OrientationModal::showHint(const juce::String& heading, const juce::String& text)
{
    mappingHint.heading = heading;
    mappingHint.text = text;
    mappingHint.repaint();
}

void OrientationModal::refreshControllerMappingControls()
{
    const int selected = mappingSelector.combo.getSelectedId();
    // With three profiles, items 2 to 4 pass; the prompt and an empty selection do not.
    const bool listed = selected >= 2 && selected - 2 < int(profileIds.size());
    applyMappingButton.setEnabled(listed);
    if (!listed)
    {
        showHint({}, kNoHintText);
        return;
    }
    if (const zavrin::ControllerProfile* profile = profileForItem(selected))
        showHint("Instructions:", juce::String::fromUTF8(profile->setupText.c_str()));
    else
        showHint({}, {});
}

void OrientationModal::chooseMappingEntry()
{
    // From here until the next open() the device guess leaves the menu alone.
    profileChosenByUser = true;
    refreshControllerMappingControls();
    // The hint's height follows its text.
    resized();
}

// Run after a mapping has been committed, since that can change the engine's input channel.
// Without it `midiChannel` would keep the old value, and close() would write that back over the
// new one.
void OrientationModal::followEngineChannel()
{
    midiChannel = std::clamp(int(processor.engine.midiInputChannel), 0, 16);
    midiChannelSelector.combo.setSelectedItemIndex(midiChannel, juce::dontSendNotification);
    midiChannelSelector.repaint();
    // The selected mapping is now in place; picking an entry in the menu enables the button again.
    applyMappingButton.setEnabled(false);
}

// Works out what the selected profile would change, then either asks for confirmation or commits
// at once, as the settings say. Until the commit the processor's mapping is untouched.
void OrientationModal::applyMapping()
{
    const int selected = mappingSelector.combo.getSelectedId();
    if (selected < 2 || selected - 2 >= int(profileIds.size()))
        return;
    const zavrin::ControllerProfile* profile = profileForItem(selected);
    if (profile == nullptr)
        return;
    zavrin::ControllerMappingApply apply =
        zavrin::calculateControllerMappingApply(processor.controllerMapping, profile->expanded);
    if (!apply.ok)
        return;
    if (processor.globalSettings.showControllerMappingApplyPrompts)
    {
        // Copied before the move below, because `apply` and its diff must not be relied on once
        // moved from.
        const zavrin::ControllerMappingDiff diff = apply.diff;
        pendingApply = std::move(apply);
        mappingConfirm.open(juce::String::fromUTF8(profile->displayName.c_str()), diff);
        return;
    }
    // A false result means the calculated change no longer fits the current mappings, so the user
    // is asked to press Apply again instead of having newer mappings overwritten.
    if (processor.commitControllerMappingApply(apply))
        followEngineChannel();
    else
        showHint({}, kStaleApplyText);
}

// The wish not to be asked again is saved first and on its own, so it holds even when the commit
// below fails.
void OrientationModal::confirmMapping(bool dontShowAgain)
{
    if (dontShowAgain)
    {
        processor.globalSettings.showControllerMappingApplyPrompts = false;
        processor.saveGlobalSettings();
    }
    if (pendingApply.has_value())
    {
        // Taken out and cleared before the commit, so one calculation cannot be committed twice.
        const zavrin::ControllerMappingApply apply = std::move(*pendingApply);
        pendingApply.reset();
        if (processor.commitControllerMappingApply(apply))
        {
            followEngineChannel();
            return;
        }
    }
    // Reached when the commit is refused, and also when no calculated change is waiting. Apply is
    // enabled so that a fresh calculation can be started.
    showHint({}, kStaleConfirmText);
    applyMappingButton.setEnabled(true);
}

void OrientationModal::clickHostPlayback()
{
    {
        // The audio thread reads the flag inside its locked block.
        const zavrin::EngineLockGuard guard(processor.engineLock);
        processor.engine.hostTransportEnabled = hostPlaybackToggle.getToggleState();
    }
    // Outside the inner block on purpose: the lock is released first, so the audio thread does not
    // wait for it while the settings are saved.
    processor.saveGlobalSettings();
}

// ---- Layout and painting -----------------------------------------------------------------------------------

void OrientationModal::resized()
{
    const int width = getWidth();
    const int height = getHeight();
    const int cx = width / 2;
    const int cy = height / 2;
    const int left = cx - 334;
    mappingConfirm.setBounds(0, 0, width, height);

    // Depends on the device rows and the profile texts as well as the window, which is why changes
    // to those need a new layout. The card is centred on the component whatever its height.
    const int cardHeight = wantedCardHeight();
    cardBounds = {cx - kCardWidth / 2, cy - cardHeight / 2, kCardWidth, cardHeight};
    const int y = cardBounds.getY();
    // The lower edge of the button bar, 26 above the card's own edge; the bar, the tip and the
    // limit on the content are all measured up from it.
    const int bottom = y + cardHeight - 26;

    closeButton.setBounds(cx + 306, y + 28, 28, 28);
    // Ends at cx + 294, 12 before the close button; the title to the left ends where this begins,
    // at cx + 204.
    stepCounterLabel.setBounds(cx + 204, y + 26, 90, 32);
    titleLabel.setBounds(left, y + 26, 538, 32);
    stepTitleLabel.setBounds(left, y + 90, kColumnWidth, 20);

    int top = y + 184;
    if (step == 1)
        top = y + 122;
    else
        stepSubtitleLabel.setBounds(left, y + 122, kColumnWidth, 42);

    // The bottom bar: Next at the column's right, Back 12 to its left, the dots at the left.
    const int nextPreferred = nextButton.preferredBounds().getWidth();
    const int nextRoom = std::min(nextPreferred, kColumnWidth);
    nextButton.setBounds(cx + 334 - nextRoom + (nextRoom - nextPreferred) / 2, bottom - 42, nextPreferred, 40);
    // With Next 120 wide, 536 remain; a 90 wide Back then spans 446 to 536 in the column and Next
    // begins at 548. A button wider than its room keeps its preferred width and is centred over
    // that room.
    const int rest = std::max(kColumnWidth - nextRoom - 12, 0);
    const int backPreferred = backButton.preferredBounds().getWidth();
    const int backRoom = std::min(backPreferred, rest);
    backButton.setBounds(left + rest - backRoom + (backRoom - backPreferred) / 2, bottom - 42, backPreferred, 40);
    // Four dots of 8, spaced 16 apart, need 3 * 16 + 8 = 56.
    stepDotsBounds = {left, bottom - 44, std::min(rest - backRoom, 56), 44};
    tipBadgeBounds = {left, bottom - 95, 38, 18};
    tipLabel.setBounds(cx - 286, bottom - 108, 620, 44);

    // Cleared on each layout and set again only by layoutControllerSetup(). paint() draws the
    // divider when it has a size, so this is what removes it after a change of step or answer.
    midiLamp.setBounds({});
    answerDivider = {};

    switch (step)
    {
    case 0:
        tourPanel.setBounds(left, top, kColumnWidth, 501);
        break;
    case 2:
        // Two columns of 324 with 20 between them fill the 668: the left ends at cx - 10, the
        // right starts at cx + 10.
        advancedButton.setBounds(left, top, 324, 40);
        advancedDescription.setBounds(left, top + 52, 324, 110);
        simplifiedButton.setBounds(cx + 10, top, 324, 40);
        simplifiedDescription.setBounds(cx + 10, top + 52, 324, 110);
        break;
    case 3:
        presetsPanel.setBounds(left, top, kColumnWidth,
                               std::max(0, std::min(bottom - top - 124,
                                                    OrientationPresetsPanel::preferredHeightForWidth(kColumnWidth))));
        break;
    default:
    {
        // Each answer is at least 96 wide, and Yes gets its width first: if it takes 150, the gap
        // of 12 leaves No at most 506.
        const int yesWidth = std::min(std::max(yesButton.preferredBounds().getWidth(), 96), kColumnWidth);
        const int gap = std::min(12, kColumnWidth - yesWidth);
        const int noWidth = std::min(kColumnWidth - yesWidth - gap, std::max(noButton.preferredBounds().getWidth(), 96));
        yesButton.setBounds(left, top + 8, yesWidth, 40);
        noButton.setBounds(left + yesWidth + gap, top + 8, noWidth, 40);
        // While the question is open neither part is placed; both are hidden then.
        if (controllerAnswer == ControllerAnswer::No)
        {
            keyboardNote.setBounds(left, top + 68, kColumnWidth, 46);
            keyboardIllustration.setBounds(left, top + 126, kColumnWidth, 287);
        }
        else if (controllerAnswer == ControllerAnswer::Yes)
            layoutControllerSetup(cx, top, bottom);
        break;
    }
    }
}

// Stacks the setup from top to bottom. The divider and the first two instructions sit at fixed
// offsets; from the device list down, each piece takes its height from what is left, so a short
// card shrinks the lower parts to nothing instead of pushing them over the tip.
void OrientationModal::layoutControllerSetup(int cx, int contentTop, int bottom)
{
    const int left = cx - 334;
    const int x = cx - 316;
    // The content below the fixed top part comes out of what is left above the tip and the buttons;
    // each gap and height is cut to what remains.
    int remaining = std::max(0, bottom - contentTop - 124);
    int top = 0;
    // Moves `top` down by what was granted and returns it. Wanting 28 with 10 left gives 10, and
    // later calls give 0.
    const auto take = [&](int wanted) {
        const int got = std::clamp(wanted, 0, remaining);
        remaining -= got;
        top += got;
        return got;
    };
    const auto placeInstruction = [&](std::size_t index, int at, int height) {
        instructionNumberLabels[index].setBounds(left, at, 14, height);
        instructionLabels[index].setBounds(x, at, kTextColumnWidth, height);
    };

    answerDivider = {left, contentTop + 68, kColumnWidth, 1};
    placeInstruction(0, contentTop + 89, 20);
    placeInstruction(1, contentTop + 136, 20);

    const int rows = int(deviceToggles.size() + hostDeviceRows.size());
    const bool ableton = usesAbletonNote();
    const int noteHeight = abletonDeviceNoteHeight();
    // Rows are 24 apart with 12 less after the last, so three rows want 60. The Ableton note adds
    // its height and a gap of 10.
    const int wantedList = 24 * std::max(1, rows) - 12 + (ableton ? noteHeight + 10 : 0);
    const int listTop = contentTop + 170;
    // The 170 down to the list is fixed and does not go through take(), so it is subtracted here
    // and again from `remaining` below.
    const int listHeight = std::clamp(wantedList, 0, std::max(0, remaining - 170));
    remaining = std::max(0, remaining - 170 - listHeight);
    top = listTop + listHeight;

    int row = 0;
    for (auto* list : {&deviceToggles, &hostDeviceRows})
        for (auto& toggle : *list)
            toggle->setBounds(x, listTop - 5 + 24 * row++, kTextColumnWidth, 22);
    // Sits where the first row would be; an empty rectangle puts it away when there are rows.
    noControllersNote.setBounds(rows == 0 ? juce::Rectangle<int>(x, listTop - 5, kTextColumnWidth, 22)
                                          : juce::Rectangle<int>());
    if (ableton)
    {
        // Set against the bottom of the list's area: after three rows it starts at listTop + 70, 5
        // below the last row's end at listTop + 65. If the area was cut short, the note is no
        // taller than the area.
        const int h = std::min(listHeight, noteHeight);
        abletonNote.setBounds(x, listTop + listHeight - h, kTextColumnWidth, h);
    }
    else
        abletonNote.setBounds({});

    take(27);
    // `top` is saved before take() moves it. Passing `top` and take() in one call would leave it
    // to the argument order whether the old or the new position is used. The same pattern repeats
    // for each piece below.
    int at = top;
    placeInstruction(2, at, take(20));
    take(14);
    at = top;
    midiChannelSelector.setBounds(x, at, 200, take(28));
    take(27);
    at = top;
    placeInstruction(3, at, take(20));
    take(14);
    at = top;
    // Limits the caption part to 608, so that with the lamp's fixed 42 it does not exceed the 650
    // text column.
    const int lampWidth = std::min(zavrin::ui::MidiActivityLamp::preferredWidth() - 42, 608) + 42;
    midiLamp.setBounds(x, at, lampWidth, take(28));
    take(27);
    at = top;
    placeInstruction(4, at, take(20));

    take(14);
    const int blockTop = top;
    // The 60 is a 40 high selector row and a 20 gap; the rest is the tallest hint, so an uncut
    // block fits every profile's text.
    const int block = take(maximumMappingHintHeight() + 60);
    const int rowHeight = std::min(40, block);
    const int selectorWidth = mappingSelector.preferredWidthForContent(kTextColumnWidth);
    const int selectorRoom = std::min(kTextColumnWidth, selectorWidth);
    // The 28 high selector is centred in its row, 6 down when the row is 40. A selector wider than
    // the column is centred over it.
    mappingSelector.setBounds(x + (selectorRoom - selectorWidth) / 2, blockTop + (rowHeight - 28) / 2, selectorWidth, 28);
    const int applyWidth = applyMappingButton.preferredBounds().getWidth();
    const int rest = kTextColumnWidth - selectorRoom;
    const int gap = std::min(12, rest);
    // Follows the selector after a gap of up to 12: with a 300 wide selector it starts at x + 312.
    // Where the remaining room is narrower than the button, it is centred over that room at its
    // full width.
    applyMappingButton.setBounds(x + selectorRoom + gap + (std::min(rest - gap, applyWidth) - applyWidth) / 2,
                                 blockTop + (rowHeight - 28) / 2, applyWidth, 28);
    // Both the gap and the hint come out of the block, so they shrink to 0 when the selector row
    // has used it up.
    const int hintGap = std::min(20, block - rowHeight);
    mappingHint.setBounds(x, blockTop + rowHeight + hintGap, kTextColumnWidth,
                          std::min(block - rowHeight - hintGap, mappingHint.preferredHeightForWidth(kTextColumnWidth)));

    if (isPlugin)
    {
        take(27);
        at = top;
        placeInstruction(5, at, take(20));
        take(14);
        // The two toggles are not cut by take(). At the wanted card height they end 5 below the
        // content's limit, still 11 above the tip label.
        hostTempoToggle.setBounds(x, top - 5, kTextColumnWidth, 22);
        hostPlaybackToggle.setBounds(x, top + 19, kTextColumnWidth, 22);
    }
}

void OrientationModal::paint(juce::Graphics& g)
{
    // The backdrop, the shadow, the card and its outline.
    DialogFrame::paint(g);

    g.setColour(kDivider);
    // The rules stop 26 short of the card's edges on both sides; the lower one runs 12 above the
    // top of the buttons.
    const int ruleLeft = cardBounds.getX() + 26;
    const int ruleWidth = std::max(0, cardBounds.getWidth() - 52);
    g.fillRect(ruleLeft, cardBounds.getY() + 68, ruleWidth, 1);
    g.fillRect(ruleLeft, cardBounds.getBottom() - 80, ruleWidth, 1);
    if (answerDivider.getWidth() > 0 && answerDivider.getHeight() > 0)
        g.fillRect(answerDivider);

    // The cast picks the 0 to 255 version of withAlpha(); a plain int would be ambiguous with the
    // float one. 0x2E is 46 of 255, about 18 percent.
    g.setColour(kAccent.withAlpha(static_cast<juce::uint8>(0x2E)));
    g.fillRoundedRectangle(tipBadgeBounds.toFloat(), 3.0f);
    g.setColour(kAccent);
    g.setFont(zavrin::ui::sansFontPt(9.5f, 700));
    g.drawText("TIP", tipBadgeBounds, juce::Justification::centred, false);

    for (int dot = 0; dot < kStepCount; ++dot)
    {
        g.setColour(dot == step ? kAccent : kDotOff);
        // Centres the 8 high dots in the 44 high bar: 44 / 2 - 4 = 18 from its top.
        g.fillEllipse(float(stepDotsBounds.getX() + 16 * dot), float(stepDotsBounds.getY() + stepDotsBounds.getHeight() / 2 - 4),
                      8.0f, 8.0f);
    }
}
