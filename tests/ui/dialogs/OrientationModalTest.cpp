// The crash course on a headless processor: its steps and what they report, every way out, the
// answers it writes, the MIDI controller setup of step 1 in the standalone application and inside a
// host, the card's size and what it paints.

#include "SurfaceLog.h"
#include "app/processor/ProcessorFixture.h"
#include "documents/GlobalSettingsFile.h"
#include "midi/ControllerProfileLookup.h"
#include "support/ControlTestSupport.h"
#include "support/FakeMidiHost.h"
#include "ui/dialogs/MidiInputHelpers.h"
#include "ui/dialogs/OrientationModal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

using zavrin::test::clickWithMouse;
using Answer = OrientationModal::ControllerAnswer;
using SynthAnswer = OrientationModal::SynthModeAnswer;

class CrashCourse : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        processor = std::make_unique<ZavrinAudioProcessor>();
        window.setBounds(0, 0, 1524, 1082);
    }

    void TearDown() override
    {
        course.reset();
        zavrin::ui::setStandaloneAudioHost(nullptr);
        zavrin::ui::connectedMidiInputsOverride() = nullptr;
        zavrin::ui::pluginHostKindOverride() = nullptr;
        processor.reset();
        ProcessorTest::TearDown();
    }

    // The course as the standalone application's (the stand-in host registered) or a plug-in's.
    OrientationModal& make(bool standalone)
    {
        course.reset();
        processor->runsStandalone.store(standalone);
        zavrin::ui::setStandaloneAudioHost(standalone ? &host : nullptr);
        course = std::make_unique<OrientationModal>(*processor);
        window.addChildComponent(*course);
        course->setBounds(window.getLocalBounds());
        return *course;
    }

    // Inside a host: its kind and the inputs it sees.
    void hostedIn(juce::PluginHostType::HostType kind, int inputs, const juce::String& namePrefix = "Input ")
    {
        zavrin::ui::pluginHostKindOverride() = [kind] { return kind; };
        zavrin::ui::connectedMidiInputsOverride() = [inputs, namePrefix] {
            juce::Array<juce::MidiDeviceInfo> list;
            for (int i = 0; i < inputs; ++i)
                list.add(juce::MidiDeviceInfo(namePrefix + juce::String(i + 1), "in-" + juce::String(i)));
            return list;
        };
    }

    void goToStep(int step)
    {
        course->step = step;
        course->applyStep();
    }

    zavrin::GlobalSettingsDoc settingsOnDisk() const
    {
        zavrin::ui::GlobalSettingsFile reader(processor->globalSettingsFile.file);
        EXPECT_EQ(reader.loadAtStart(), zavrin::ui::GlobalSettingsLoad::loaded);
        return reader.current;
    }

    // Picks an entry of the mapping selector as the user does.
    void pickProfile(int itemId) { course->mappingSelector.combo.setSelectedId(itemId, juce::sendNotificationSync); }

    int itemOf(const std::string& profileId) const
    {
        const auto& ids = course->profileIds;
        const auto it = std::find(ids.begin(), ids.end(), profileId);
        return it == ids.end() ? -1 : int(it - ids.begin()) + 2;
    }

    zavrin::test::FakeMidiHost host;
    std::unique_ptr<ZavrinAudioProcessor> processor;
    juce::Component window;
    std::unique_ptr<OrientationModal> course;
};

// ---- Steps -----------------------------------------------------------------------------------------------

// A first launch through the whole course with the real buttons, and what each move reports.
TEST_F(CrashCourse, FirstLaunchWalksTheStepsAndReportsEachMove)
{
    DialogLog log;
    auto& c = make(true);
    c.open(true);
    log.watched = &c;
    EXPECT_EQ(log.lines, std::vector<std::string>{"enter 0 0"});

    struct Move
    {
        const char* name;
        std::function<void()> act;
        int step;
        bool nextEnabled;
        bool backShown;
        const char* nextCaption;
        std::vector<std::string> reports;
    };
    const Move moves[] = {
        {"Next", [&] { clickWithMouse(c.nextButton); }, 1, false, true, "Next",
         {"gesture 164 0", "exit 0 shown", "enter 1 3"}},
        // Disabled until answered: a click does nothing.
        {"Next unanswered", [&] { clickWithMouse(c.nextButton); }, 1, false, true, "Next", {}},
        {"No", [&] { clickWithMouse(c.noButton); }, 1, true, true, "Next", {"gesture 166 0"}},
        {"Next", [&] { clickWithMouse(c.nextButton); }, 2, false, true, "Next",
         {"gesture 164 0", "exit 0 shown", "enter 2 3"}},
        {"Back", [&] { clickWithMouse(c.backButton); }, 1, true, true, "Next",
         {"gesture 163 0", "exit 1 shown", "enter 1 3"}},
        {"Next", [&] { clickWithMouse(c.nextButton); }, 2, false, true, "Next",
         {"gesture 164 0", "exit 0 shown", "enter 2 3"}},
        {"Advanced", [&] { clickWithMouse(c.advancedButton); }, 2, true, true, "Next", {"gesture 171 0"}},
        {"Next", [&] { clickWithMouse(c.nextButton); }, 3, true, true, "Start playing!",
         {"gesture 164 0", "exit 0 shown", "enter 3 3"}},
    };
    for (const Move& m : moves)
    {
        SCOPED_TRACE(m.name);
        log.lines.clear();
        m.act();
        EXPECT_EQ(c.step, m.step);
        EXPECT_EQ(c.nextButton.isEnabled(), m.nextEnabled);
        EXPECT_EQ(c.backButton.isVisible(), m.backShown);
        EXPECT_EQ(c.nextButton.getButtonText(), m.nextCaption);
        EXPECT_EQ(c.stepCounterLabel.getText(), "STEP " + juce::String(m.step + 1) + " OF 4");
        EXPECT_EQ(c.surface, static_cast<zavrin::SurfaceId>(m.step));
        EXPECT_EQ(log.lines, m.reports);
    }
    EXPECT_TRUE(c.stepSubtitleLabel.isVisible());
    EXPECT_TRUE(c.presetsPanel.isVisible());
    EXPECT_EQ(c.tipLabel.getText(),
              "Changed a preset but not ready to name it? Saving the Performance keeps it exactly as you left it.");

    log.lines.clear();
    clickWithMouse(c.nextButton);
    EXPECT_FALSE(c.isVisible());
    EXPECT_EQ(log.lines, (std::vector<std::string>{"gesture 164 0", "exit 5 shown"}));
    EXPECT_TRUE(processor->globalSettings.hasCompletedOrientation);
    EXPECT_TRUE(processor->globalSettings.controllerQuestionAnswered);
    EXPECT_FALSE(processor->globalSettings.usesMidiController);
}

// What each step shows, and that the gestures on the frame's controls carry the step.
TEST_F(CrashCourse, EachStepShowsItsOwnPartsAndBindsTheStep)
{
    zavrin::test::RecordingInteractionRecorder recorder;
    const zavrin::test::ScopedInteractionRecorder installed(recorder);
    auto& c = make(true);
    c.open(false);
    struct Shown
    {
        int step;
        Answer answer;
        std::vector<juce::Component*> visible;
        std::vector<juce::Component*> hidden;
    };
    const Shown cases[] = {
        {0, Answer::Unanswered, {&c.tourPanel, &c.stepSubtitleLabel}, {&c.backButton, &c.yesButton, &c.presetsPanel}},
        {1, Answer::Unanswered, {&c.yesButton, &c.noButton, &c.backButton},
         {&c.stepSubtitleLabel, &c.keyboardIllustration, &c.mappingSelector, &c.tourPanel}},
        {1, Answer::No, {&c.keyboardNote, &c.keyboardIllustration}, {&c.mappingSelector, &c.instructionLabels[0]}},
        {1, Answer::Yes, {&c.instructionLabels[0], &c.instructionLabels[4], &c.midiChannelSelector, &c.mappingSelector,
                          &c.applyMappingButton, &c.mappingHint, &c.midiLamp},
         {&c.keyboardIllustration, &c.instructionLabels[5], &c.hostTempoToggle, &c.abletonNote}},
        {2, Answer::Yes, {&c.advancedButton, &c.simplifiedButton, &c.advancedDescription, &c.simplifiedDescription},
         {&c.mappingSelector, &c.yesButton}},
        {3, Answer::Yes, {&c.presetsPanel}, {&c.advancedButton, &c.tourPanel}},
    };
    for (const Shown& s : cases)
    {
        SCOPED_TRACE(std::to_string(s.step) + " " + std::to_string(int(s.answer)));
        c.controllerAnswer = s.answer;
        goToStep(s.step);
        for (auto* child : s.visible)
            EXPECT_TRUE(child->isVisible()) << child->getName();
        for (auto* child : s.hidden)
            EXPECT_FALSE(child->isVisible()) << child->getName();
        recorder.gestures.clear();
        c.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
        ASSERT_EQ(recorder.gestures.size(), 1u);
        EXPECT_EQ(recorder.gestures[0].value, s.step);
        c.open(false);
    }
    // Answered Yes, the chosen button has the toggled look.
    c.controllerAnswer = Answer::Yes;
    goToStep(1);
    EXPECT_EQ(c.yesButton.visualState, zavrin::ButtonVisualState::On);
    EXPECT_EQ(c.noButton.visualState, zavrin::ButtonVisualState::Normal);
}

// Reopened from the header the answers come back, so Next is enabled at once; opening while showing
// starts over with a new entry and no exit.
TEST_F(CrashCourse, ReopeningReadsTheAnswersBackAndStartsOver)
{
    SurfaceLog log;
    processor->globalSettings.controllerQuestionAnswered = true;
    processor->globalSettings.usesMidiController = true;
    processor->engine.simplifiedMode = true;
    auto& c = make(true);
    c.open(false);
    EXPECT_EQ(c.controllerAnswer, Answer::Yes);
    EXPECT_EQ(c.synthModeAnswer, SynthAnswer::Simplified);
    for (int step : {1, 2})
    {
        goToStep(step);
        EXPECT_TRUE(c.nextButton.isEnabled()) << step;
    }
    c.open(false);
    EXPECT_EQ(c.step, 0);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"enter 0 1", "enter 0 1"}));

    // Never answered: the question stays open even when reopened.
    processor->globalSettings.controllerQuestionAnswered = false;
    c.open(false);
    EXPECT_EQ(c.controllerAnswer, Answer::Unanswered);
    goToStep(1);
    EXPECT_FALSE(c.nextButton.isEnabled());

    // A first launch forgets everything.
    processor->globalSettings.controllerQuestionAnswered = true;
    c.open(true);
    EXPECT_EQ(c.controllerAnswer, Answer::Unanswered);
    EXPECT_EQ(c.synthModeAnswer, SynthAnswer::Unanswered);
}

// Every way out marks the course as done and saves it, reported with its own exit kind.
TEST_F(CrashCourse, EveryWayOutMarksTheCourseDoneAndSaves)
{
    struct Way
    {
        const char* name;
        std::function<bool(OrientationModal&)> leave; // false when the way is not taken
        std::vector<std::string> reports;
    };
    const Way ways[] = {
        {"close button", [](OrientationModal& c) { clickWithMouse(c.closeButton); return true; },
         {"gesture 162 0", "exit 2"}},
        {"Escape", [](OrientationModal& c) { return c.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)); },
         {"gesture 173 1", "exit 3"}},
        {"click outside the card",
         [](OrientationModal& c) {
             c.mouseDown(zavrin::test::mouseEventAt(c, {5.0f, 5.0f}));
             return true;
         },
         {"gesture 173 0", "exit 4"}},
        {"Start playing!",
         [](OrientationModal& c) {
             c.step = 3;
             c.applyStep();
             clickWithMouse(c.nextButton);
             return true;
         },
         {"gesture 164 0", "exit 5"}},
    };
    for (const Way& w : ways)
    {
        SCOPED_TRACE(w.name);
        DialogLog log;
        processor->globalSettings.hasCompletedOrientation = false;
        processor->saveGlobalSettings();
        ASSERT_FALSE(settingsOnDisk().hasCompletedOrientation);
        auto& c = make(true);
        c.open(true);
        log.lines.clear();
        ASSERT_TRUE(w.leave(c));
        EXPECT_FALSE(c.isVisible());
        EXPECT_EQ(log.lines, w.reports);
        EXPECT_TRUE(processor->globalSettings.hasCompletedOrientation);
        EXPECT_TRUE(settingsOnDisk().hasCompletedOrientation);
    }
}

// Escape with a modifier, and a press on the card's background, leave the course open.
TEST_F(CrashCourse, ModifiedEscapeAndPressesOnTheCardDoNothing)
{
    SurfaceLog log;
    auto& c = make(true);
    c.open(true);
    for (const auto modifier : {juce::ModifierKeys::shiftModifier, juce::ModifierKeys::ctrlModifier,
                                juce::ModifierKeys::altModifier, juce::ModifierKeys::commandModifier})
        EXPECT_FALSE(c.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey, juce::ModifierKeys(modifier), 0)));
    EXPECT_FALSE(c.keyPressed(juce::KeyPress('a')));
    c.mouseDown(zavrin::test::mouseEventAt(c, (c.cardBounds.getTopLeft() + juce::Point<int>(40, 600)).toFloat()));
    EXPECT_TRUE(c.isVisible());
    EXPECT_EQ(log.lines, std::vector<std::string>{"enter 0 0"});
}

// Yes and No write the answer and the channel and save at once; closing writes them again.
TEST_F(CrashCourse, TheControllerAnswerAndChannelAreSavedAtOnce)
{
    auto& c = make(true);
    c.open(true);
    goToStep(1);
    clickWithMouse(c.yesButton);
    EXPECT_EQ(c.controllerAnswer, Answer::Yes);
    auto disk = settingsOnDisk();
    EXPECT_TRUE(disk.usesMidiController);
    EXPECT_TRUE(disk.controllerQuestionAnswered);
    EXPECT_FALSE(disk.hasCompletedOrientation);

    // The channel selector: its position is the channel, written through the shared change.
    const auto counter = processor->controllerMapping.changeCounter;
    c.midiChannelSelector.combo.setSelectedItemIndex(5, juce::sendNotificationSync);
    EXPECT_EQ(c.midiChannel, 5);
    EXPECT_EQ(processor->engine.midiInputChannel, 5);
    EXPECT_EQ(processor->controllerMapping.changeCounter, counter + 1);
    EXPECT_EQ(settingsOnDisk().midiInputChannel, 5);

    clickWithMouse(c.noButton);
    disk = settingsOnDisk();
    EXPECT_FALSE(disk.usesMidiController);
    EXPECT_TRUE(disk.controllerQuestionAnswered);

    // Channels outside 0..16 read as the nearest one.
    for (const auto& [stored, shown] : {std::pair{17, 16}, std::pair{-1, 0}})
    {
        processor->engine.midiInputChannel = stored;
        c.open(false);
        EXPECT_EQ(c.midiChannel, shown);
        EXPECT_EQ(c.midiChannelSelector.combo.getSelectedItemIndex(), shown);
    }
}

// The keyboard drawing shows the window's keys for the grid layout, read at each opening.
TEST_F(CrashCourse, TheKeyboardFollowsTheGridLayout)
{
    auto& c = make(true);
    for (const int layout : {0, 1, 0})
    {
        SCOPED_TRACE(layout);
        processor->globalSettings.gridLayout = layout == 1;
        c.open(false);
        const zavrin::QwertyKeyMap& shown = c.keyboardIllustration.keyMap;
        EXPECT_EQ(shown.chordsOnLeft, layout != 1);
        EXPECT_EQ(shown.chordHoldKey, layout == 1 ? 'n' : 'b');
        EXPECT_EQ(shown.phraseHoldKey, layout == 1 ? 'b' : 'n');
        EXPECT_EQ(shown.chordPadKeys, layout == 1 ? zavrin::kRightHandPadKeys : zavrin::kLeftHandPadKeys);
        EXPECT_EQ(shown.octaveDownKey, layout == 1 ? '-' : '5');
    }
}

// ---- The MIDI controller setup ---------------------------------------------------------------------------

// The card grows 24 px per listed input, up to six, and never drops below 835; without inputs the
// list keeps one row's room for "No controllers detected".
TEST_F(CrashCourse, TheCardGrowsWithTheListedInputs)
{
    const int hint = OrientationModal::maximumMappingHintHeight();
    std::vector<int> heights;
    for (int inputs = 0; inputs <= 7; ++inputs)
    {
        SCOPED_TRACE(inputs);
        host.inputs.clear();
        for (int i = 0; i < inputs; ++i)
            host.plugIn(("Keys " + std::to_string(i)).c_str(), "hw:" + std::to_string(i));
        auto& c = make(true);
        c.open(false);
        c.controllerAnswer = Answer::Yes;
        goToStep(1);
        const int rows = std::min(inputs, 6);
        ASSERT_EQ(int(c.deviceToggles.size()), rows);
        EXPECT_TRUE(c.hostDeviceRows.empty());
        EXPECT_EQ(c.cardBounds.getHeight(), std::max(835, 24 * std::max(1, rows) + hint + 729));
        EXPECT_EQ(c.noControllersNote.isVisible(), inputs == 0);
        if (inputs == 0)
            EXPECT_EQ(c.noControllersNote.getY(), c.instructionLabels[1].getY() + 34 - 5);
        else
            EXPECT_EQ(c.deviceToggles.back()->getY() - c.deviceToggles.front()->getY(), 24 * (rows - 1));
        heights.push_back(c.cardBounds.getHeight());
    }
    EXPECT_GE(*std::min_element(heights.begin(), heights.end()), 835);
    EXPECT_EQ(heights[6], heights[7]);
}

// Clicking an input's checkbox switches the input and keeps the user's choice in the settings.
TEST_F(CrashCourse, AnInputCheckboxSwitchesTheInputAndSavesTheChoice)
{
    host.plugIn("Keys", "hw:1");
    host.plugIn("Pads", "hw:2");
    host.enabled = {"hw:1", "hw:2"};
    auto& c = make(true);
    c.open(false);
    c.controllerAnswer = Answer::Yes;
    goToStep(1);
    ASSERT_EQ(c.deviceToggles.size(), 2u);
    EXPECT_TRUE(c.deviceToggles[1]->getToggleState());
    clickWithMouse(*c.deviceToggles[1]);
    EXPECT_EQ(host.enabled.count("hw:2"), 0u);
    EXPECT_EQ(settingsOnDisk().disabledMidiInputs, std::vector<std::string>{"hw:2"});
    clickWithMouse(*c.deviceToggles[1]);
    EXPECT_EQ(host.enabled.count("hw:2"), 1u);
    EXPECT_TRUE(settingsOnDisk().disabledMidiInputs.empty());

    // Without a host at the time of the click nothing changes.
    zavrin::ui::setStandaloneAudioHost(nullptr);
    const auto saves = host.saves;
    clickWithMouse(*c.deviceToggles[0]);
    EXPECT_EQ(host.saves, saves);
    EXPECT_TRUE(processor->globalSettings.disabledMidiInputs.empty());
}

// Inside a host the inputs are ticked and greyed, the DAW advice shows with the host checkboxes, and
// in Live the note under the list adds its height to the card.
TEST_F(CrashCourse, InsideAHostTheRowsAreReadOnlyAndTheDawAdviceShows)
{
    using Host = juce::PluginHostType::HostType;
    const int hint = OrientationModal::maximumMappingHintHeight();
    const int note = OrientationModal::abletonDeviceNoteHeight();
    ASSERT_GT(note, 0);
    struct Case
    {
        const char* name;
        Host kind;
        bool live;
    };
    for (const Case& k : {Case{"Live", Host::AbletonLive11, true}, Case{"another host", Host::BitwigStudio, false}})
    {
        SCOPED_TRACE(k.name);
        hostedIn(k.kind, 3);
        auto& c = make(false);
        ASSERT_TRUE(c.isPlugin);
        c.open(false);
        c.controllerAnswer = Answer::Yes;
        goToStep(1);
        ASSERT_EQ(c.hostDeviceRows.size(), 3u);
        EXPECT_TRUE(c.deviceToggles.empty());
        for (const auto& row : c.hostDeviceRows)
        {
            EXPECT_TRUE(row->getToggleState());
            EXPECT_FALSE(row->isEnabled());
            EXPECT_TRUE(row->isVisible());
        }
        EXPECT_TRUE(c.instructionLabels[1].getText().startsWith("Select it as this track's MIDI input in your DAW"));
        for (juce::Component* part : {static_cast<juce::Component*>(&c.instructionLabels[5]),
                                      static_cast<juce::Component*>(&c.hostTempoToggle),
                                      static_cast<juce::Component*>(&c.hostPlaybackToggle)})
            EXPECT_TRUE(part->isVisible());
        EXPECT_EQ(c.abletonNote.isVisible(), k.live);
        EXPECT_EQ(c.cardBounds.getHeight(), 24 * 3 + hint + 826 + (k.live ? note + 10 : 0));
        if (k.live)
        {
            // Under the last row, at the foot of the list.
            EXPECT_GE(c.abletonNote.getY(), c.hostDeviceRows.back()->getBottom());
            EXPECT_EQ(c.abletonNote.getHeight(), note);
            EXPECT_LE(c.abletonNote.getBottom(), c.instructionLabels[2].getY());
        }
    }

    // The standalone application shows none of it.
    auto& standalone = make(true);
    standalone.open(false);
    standalone.controllerAnswer = Answer::Yes;
    goToStep(1);
    EXPECT_FALSE(standalone.isPlugin);
    EXPECT_FALSE(standalone.hostTempoToggle.isVisible());
    EXPECT_FALSE(standalone.instructionLabels[5].isVisible());
    EXPECT_EQ(standalone.instructionLabels[1].getText(), "Make sure it is selected in this list of connected devices:");
}

// The worst case: inside Live with six inputs and the longest setup text. Every control of step 1
// must lie inside the 1524 x 1082 window.
TEST_F(CrashCourse, TheTallestCardKeepsEveryControlInsideTheWindow)
{
    hostedIn(juce::PluginHostType::AbletonLive11, 9);
    auto& c = make(false);
    c.open(false);
    c.controllerAnswer = Answer::Yes;
    goToStep(1);
    // The profile with the longest setup text, picked by hand.
    std::string longest;
    std::size_t longestLength = 0;
    for (const auto& profile : zavrin::controllerProfiles())
        if (profile.setupText.size() > longestLength)
        {
            longestLength = profile.setupText.size();
            longest = profile.id;
        }
    pickProfile(itemOf(longest));
    ASSERT_EQ(c.hostDeviceRows.size(), 6u);
    std::printf("tallest crash-course card: %d px in a window %d px high\n", c.wantedCardHeight(), c.getHeight());
    RecordProperty("tallestCardHeight", c.wantedCardHeight());

    const juce::Rectangle<int> inside = c.getLocalBounds();
    for (auto* child : c.getChildren())
    {
        if (child == &c.mappingConfirm || !child->isVisible())
            continue;
        EXPECT_TRUE(inside.contains(child->getBounds()))
            << child->getComponentID() << " " << child->getBounds().toString();
    }
    // The hint shows its whole text, and the playback checkbox stays above the tip.
    EXPECT_EQ(c.mappingHint.getHeight(), c.mappingHint.preferredHeightForWidth(650));
    EXPECT_LT(c.hostPlaybackToggle.getBottom(), c.tipBadgeBounds.getY());
}

// Input names of any length give one row each, inside the text column.
TEST_F(CrashCourse, EmptyAndVeryLongInputNamesStayInTheirRows)
{
    host.plugIn("", "hw:1");
    host.plugIn(std::string(300, 'x').c_str(), "hw:2");
    auto& c = make(true);
    c.open(false);
    c.controllerAnswer = Answer::Yes;
    goToStep(1);
    ASSERT_EQ(c.deviceToggles.size(), 2u);
    for (const auto& row : c.deviceToggles)
        EXPECT_EQ(row->getWidth(), 650);
    EXPECT_EQ(c.deviceToggles[1]->getButtonText().length(), 300);
}

// The profile preselection: from the device names until the user picks, then kept through device
// changes; reopening preselects again, falling back to the applied profile.
TEST_F(CrashCourse, AHandPickedProfileSurvivesDeviceChangesUntilReopened)
{
    host.plugIn("nanoKONTROL2 MIDI 1", "hw:1");
    host.enabled = {"hw:1"};
    auto& c = make(true);
    c.open(false);
    const int korg = itemOf("korg-nanokontrol2-cc");
    const int launchpad = itemOf("novation-launchpad-x-programmer");
    ASSERT_GT(korg, 1);
    EXPECT_EQ(c.mappingSelector.combo.getSelectedId(), korg);
    EXPECT_TRUE(c.applyMappingButton.isEnabled());
    EXPECT_EQ(c.mappingHint.heading, "Instructions:");

    pickProfile(launchpad);
    EXPECT_TRUE(c.profileChosenByUser);
    host.plugIn("MPD218 Port A", "hw:2");
    host.enabled.insert("hw:2");
    host.pullOut("hw:1");
    c.rebuildMidiDeviceRows();
    c.refreshControllerMappingSelectionFromDevices();
    c.refreshControllerMappingControls();
    c.applyStep();
    EXPECT_EQ(c.mappingSelector.combo.getSelectedId(), launchpad);

    c.open(false);
    EXPECT_FALSE(c.profileChosenByUser);
    EXPECT_EQ(c.mappingSelector.combo.getSelectedId(), itemOf("akai-mpd218-editor-bank-a-cc"));

    // No device matches: the applied profile, else the "Select your controller" entry.
    host.pullOut("hw:2");
    processor->controllerMapping.profileId = "arturia-keystep-keyboard-cc";
    c.open(false);
    EXPECT_EQ(c.mappingSelector.combo.getSelectedId(), itemOf("arturia-keystep-keyboard-cc"));
    processor->controllerMapping.profileId = "no-such-profile";
    c.open(false);
    EXPECT_EQ(c.mappingSelector.combo.getSelectedId(), 1);
    EXPECT_FALSE(c.applyMappingButton.isEnabled());
}

// "Select your controller" disables APPLY and brings the guidance text back.
TEST_F(CrashCourse, SelectYourControllerDisablesApply)
{
    auto& c = make(true);
    c.open(false);
    pickProfile(itemOf("generic-8-knobs"));
    EXPECT_TRUE(c.applyMappingButton.isEnabled());
    EXPECT_EQ(c.mappingHint.text,
              juce::String(zavrin::controllerProfileById("generic-8-knobs")->setupText));
    pickProfile(1);
    EXPECT_FALSE(c.applyMappingButton.isEnabled());
    EXPECT_EQ(c.mappingHint.heading, "");
    EXPECT_EQ(c.mappingHint.text, "Select a controller to see setup guidance.");
}

// APPLY without the confirmation commits at once: the channel follows the engine and APPLY goes off.
TEST_F(CrashCourse, ApplyingDirectlyCommitsAtOnce)
{
    processor->globalSettings.showControllerMappingApplyPrompts = false;
    processor->changeMidiInputChannel(4);
    auto& c = make(true);
    c.open(false);
    ASSERT_EQ(c.midiChannel, 4);
    c.controllerAnswer = Answer::Yes;
    goToStep(1);
    pickProfile(itemOf("generic-8-knobs"));
    clickWithMouse(c.applyMappingButton);
    EXPECT_EQ(processor->controllerMapping.profileId, "generic-8-knobs");
    EXPECT_FALSE(c.applyMappingButton.isEnabled());
    EXPECT_FALSE(c.mappingConfirm.isVisible());
    // The profile listens on every channel: the selector follows the engine there.
    EXPECT_EQ(processor->engine.midiInputChannel, 0);
    EXPECT_EQ(c.midiChannel, 0);
    EXPECT_EQ(c.midiChannelSelector.combo.getSelectedItemIndex(), 0);
}

// With the confirmation: confirming commits; a mapping changed in between, or a confirmation with
// nothing pending, shows the "confirming" text, empties the pending application and keeps APPLY on.
TEST_F(CrashCourse, AStaleConfirmationAsksToApplyAgain)
{
    auto& c = make(true);
    c.open(false);
    c.controllerAnswer = Answer::Yes;
    goToStep(1);
    pickProfile(itemOf("generic-8-knobs"));
    clickWithMouse(c.applyMappingButton);
    ASSERT_TRUE(c.mappingConfirm.isVisible());
    ASSERT_TRUE(c.pendingApply.has_value());

    processor->changeMidiInputChannel(9); // the mapping moves on under the open confirmation
    clickWithMouse(c.mappingConfirm.applyButton);
    EXPECT_FALSE(c.pendingApply.has_value());
    EXPECT_TRUE(processor->controllerMapping.profileId.empty());
    EXPECT_EQ(c.mappingHint.heading, "");
    EXPECT_EQ(c.mappingHint.text, "Mappings changed while confirming. Press APPLY to review and try again.");
    EXPECT_TRUE(c.applyMappingButton.isEnabled());

    // Nothing pending at all gives the same answer.
    c.mappingConfirm.onConfirm(false);
    EXPECT_EQ(c.mappingHint.text, "Mappings changed while confirming. Press APPLY to review and try again.");

    // Cancel drops the pending application; a fresh APPLY confirmed with "Don't show this again"
    // commits and stops asking.
    clickWithMouse(c.applyMappingButton);
    ASSERT_TRUE(c.pendingApply.has_value());
    clickWithMouse(c.mappingConfirm.cancelButton);
    EXPECT_FALSE(c.pendingApply.has_value());
    clickWithMouse(c.applyMappingButton);
    c.mappingConfirm.dontShowAgainToggle.setToggleState(true, juce::dontSendNotification);
    clickWithMouse(c.mappingConfirm.applyButton);
    EXPECT_EQ(processor->controllerMapping.profileId, "generic-8-knobs");
    EXPECT_FALSE(c.applyMappingButton.isEnabled());
    EXPECT_FALSE(settingsOnDisk().showControllerMappingApplyPrompts);
}

// The host checkboxes: tempo goes to the window, playback to the engine, saved.
TEST_F(CrashCourse, TheHostCheckboxesReachTheWindowAndTheEngine)
{
    hostedIn(juce::PluginHostType::BitwigStudio, 1);
    processor->engine.hostSyncEnabled.store(true);
    processor->engine.hostTransportEnabled = false;
    auto& c = make(false);
    c.open(false);
    EXPECT_TRUE(c.hostTempoToggle.getToggleState());
    EXPECT_FALSE(c.hostPlaybackToggle.getToggleState());
    c.controllerAnswer = Answer::Yes;
    goToStep(1);

    // Without the window's callback only the tick changes.
    clickWithMouse(c.hostTempoToggle);
    EXPECT_FALSE(c.hostTempoToggle.getToggleState());
    std::vector<bool> told;
    c.onTempoSyncChanged = [&](bool on) { told.push_back(on); };
    clickWithMouse(c.hostTempoToggle);
    EXPECT_EQ(told, std::vector<bool>{true});

    clickWithMouse(c.hostPlaybackToggle);
    EXPECT_TRUE(processor->engine.hostTransportEnabled);
    EXPECT_TRUE(settingsOnDisk().hostTransportEnabled);
}

// The lamp lights only for MIDI that arrives while the course shows.
TEST_F(CrashCourse, TheLampLightsOnlyForNewMidi)
{
    processor->midiMessagesReceived.store(10);
    auto& c = make(true);
    c.open(false);
    EXPECT_TRUE(c.midiLamp.isTimerRunning());
    c.midiLamp.timerCallback();
    EXPECT_FALSE(c.midiLamp.isLit());
    processor->midiMessagesReceived.fetch_add(1);
    c.midiLamp.timerCallback();
    EXPECT_TRUE(c.midiLamp.isLit());
    clickWithMouse(c.closeButton);
    EXPECT_FALSE(c.midiLamp.isTimerRunning());
    EXPECT_FALSE(c.midiLamp.isLit());
}

// ---- Painting ----------------------------------------------------------------------------------------------

// The dots: the current step's orange, the others grey; the rule under Yes/No only once answered Yes.
TEST_F(CrashCourse, PaintsTheCurrentDotAndTheAnswerRule)
{
    auto& c = make(true);
    c.open(false);
    c.controllerAnswer = Answer::Yes;
    for (int step = 0; step < 4; ++step)
    {
        SCOPED_TRACE(step);
        goToStep(step);
        const juce::Image image = c.createComponentSnapshot(c.getLocalBounds(), false, 1.0f);
        for (int dot = 0; dot < 4; ++dot)
        {
            const juce::Colour centre =
                image.getPixelAt(c.stepDotsBounds.getX() + 16 * dot + 4, c.stepDotsBounds.getCentreY());
            EXPECT_EQ(centre, juce::Colour(dot == step ? 0xFFFFA933 : 0xFF4F4D4A)) << dot;
        }
    }
    // Near the column's right end, where the keyboard note's text does not reach.
    for (const Answer answer : {Answer::Yes, Answer::No})
    {
        c.controllerAnswer = answer;
        goToStep(1);
        const juce::Image image = c.createComponentSnapshot(c.getLocalBounds(), false, 1.0f);
        const juce::Colour rule = image.getPixelAt(c.cardBounds.getRight() - 30, c.cardBounds.getY() + 122 + 68);
        EXPECT_EQ(rule == juce::Colour(0xFF353331), answer == Answer::Yes) << rule.toDisplayString(false);
    }
}

} // namespace
