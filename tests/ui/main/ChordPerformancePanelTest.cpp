/*
 * Checks the side panel's hold buttons, MIDI learn buttons and joystick against a real processor.
 * Tests act through a synthetic mouse, an arrow-key vector or the processor's MIDI setters, then
 * read the outcome back from the processor, the settings file, the buttons' lit state and the
 * puck. The fixture starts with both holds off and counts the callbacks that report a hold's
 * release. The joystick's spring and the poll of the hold buttons are driven by hand, so a test
 * decides exactly what happens between two steps.
 */
#include "PanelFixture.h"

#include "support/SyntheticMouse.h"
#include "ui/main/ChordPerformancePanel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

using R = juce::Rectangle<int>;

class SidePanelTest : public PanelTest
{
public:
    void SetUp() override
    {
        // The base set-up comes first because the next lines already use the processor.
        PanelTest::SetUp();
        processor->setChordHold(false);
        processor->setPhraseHold(false);
        panel = std::make_unique<ChordPerformancePanel>(*processor, &registry);
        panel->onChordHoldReleased = [this] { ++chordReleases; };
        panel->onPhraseHoldReleased = [this] { ++phraseReleases; };
        panel->setSize(350, 303);
        panel->refreshHoldButtons();
        // Cleared last, so a release reported while the panel is being set up is not counted and
        // the tests start from zero.
        chordReleases = 0;
        phraseReleases = 0;
    }

    void destroyPanels() override { panel.reset(); }

    zavrin::Vec2 axes() const { return {processor->joystickAxes.x.load(), processor->joystickAxes.y.load()}; }
    // Who holds each axis, x first. The tests below meet 0 for nobody, 1 for the mouse, 2 for the
    // arrow keys and 3 for MIDI.
    std::pair<int, int> owners() const
    {
        return {processor->joystickAxes.xSource.load(), processor->joystickAxes.ySource.load()};
    }
    // The values modulation reads, kept apart from the axes above: a change of the joystick has to
    // reach both, so the tests compare both.
    zavrin::Vec2 modSources() const
    {
        return {processor->engine.modMatrix.source(zavrin::ModSource::joystick1x),
                processor->engine.modMatrix.source(zavrin::ModSource::joystick1y)};
    }

    // Runs the spring to its end without waiting for real time. The step limit ends the loop even
    // if the spring never settles, and the checks after it then fail instead of the test hanging.
    void stepUntilReturned(int maxSteps = 20)
    {
        for (int i = 0; i < maxSteps && panel->joystick.isReturning(); ++i)
            panel->joystick.stepReturn();
    }

    // Declared before the panel, which is given its address: members are destroyed in reverse
    // order, so the registry outlives the panel.
    zavrin::ui::ModDisplayRegistry registry;
    std::unique_ptr<ChordPerformancePanel> panel;
    int chordReleases = 0;
    int phraseReleases = 0;
};

// The lower row fills the 350 px width as 16 + 103 + 12 + 88 + 12 + 103 + 16. The two learn
// buttons and their 8 px gap span the joystick's 88 px and end at y = 199, where it begins, so
// showing them moves nothing.
TEST_F(SidePanelTest, ChildrenAtTheMainWindowSizeWithAndWithoutLearnButtons)
{
    EXPECT_EQ(panel->phrasePanel.getBounds(), R(0, 0, 350, 171));
    EXPECT_EQ(panel->holdChordButton.getBounds(), R(16, 199, 103, 88));
    EXPECT_EQ(panel->joystick.getBounds(), R(131, 199, 88, 88));
    EXPECT_EQ(panel->holdPhraseButton.getBounds(), R(231, 199, 103, 88));
    EXPECT_FALSE(panel->learnXButton.isVisible());
    EXPECT_FALSE(panel->learnYButton.isVisible());

    panel->setJoystickLearnButtonsVisible(true);
    EXPECT_TRUE(panel->learnXButton.isVisible());
    EXPECT_TRUE(panel->learnYButton.isVisible());
    EXPECT_EQ(panel->learnXButton.getBounds(), R(131, 175, 40, 24));
    EXPECT_EQ(panel->learnYButton.getBounds(), R(179, 175, 40, 24));
    EXPECT_EQ(panel->joystick.getBounds(), R(131, 199, 88, 88));

    panel->setJoystickLearnButtonsVisible(false);
    EXPECT_FALSE(panel->learnXButton.isVisible());

    // With the phrase grid on the left, each hold button moves to its own grid's side.
    panel->setHoldChordOnLeft(false);
    EXPECT_EQ(panel->holdPhraseButton.getBounds(), R(16, 199, 103, 88));
    EXPECT_EQ(panel->holdChordButton.getBounds(), R(231, 199, 103, 88));
}

TEST_F(SidePanelTest, ControlsCarryTheirLearnTargetsCaptionsAndTips)
{
    struct Case
    {
        const char* name;
        zavrin::ui::Button* button;
        const char* caption;
        const char* target;
        const char* tipTitle;
    };
    const Case cases[] = {
        {"hold chord", &panel->holdChordButton, "HOLD\nCHORD", "action:hold.chord",
         "<title>Hold Chord</title>"},
        {"hold phrase", &panel->holdPhraseButton, "HOLD\nPHRASE", "action:hold.phrase",
         "<title>Hold Phrase</title>"},
        {"learn x", &panel->learnXButton, "LEARN X", "action:joystick.x", ""},
        {"learn y", &panel->learnYButton, "LEARN Y", "action:joystick.y", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.button->getButtonText(), c.caption);
        EXPECT_EQ(c.button->getProperties()["midiLearnTarget"].toString(), c.target);
        EXPECT_TRUE(c.button->markup.startsWith(c.tipTitle));
    }
    EXPECT_EQ(panel->holdChordButton.size, zavrin::ButtonSize::Tall);
    EXPECT_EQ(panel->learnXButton.size, zavrin::ButtonSize::Small);
    EXPECT_EQ(panel->holdPhraseButton.highlightColour, zavrin::ui::theme().accentTeal);
}

// Each click has to change the engine's latch, the button and the file on disk together. The
// release callback runs only when a hold ends, so the counts stay at 0 while holds are switched
// on. Ending the chord hold must leave the phrase latch in the file alone.
TEST_F(SidePanelTest, HoldClicksReachTheProcessorAndTheSettingsFile)
{
    zavrin::test::clickWithMouse(panel->holdChordButton);
    EXPECT_TRUE(processor->engine.chordHoldLatch);
    EXPECT_TRUE(processor->engine.sequencer.chordHold);
    EXPECT_TRUE(panel->holdChordButton.getToggleState());
    EXPECT_TRUE(settingsOnDisk().chordHoldLatch);
    EXPECT_EQ(chordReleases, 0);

    zavrin::test::clickWithMouse(panel->holdPhraseButton);
    EXPECT_TRUE(processor->engine.phraseHoldLatch);
    EXPECT_TRUE(panel->holdPhraseButton.getToggleState());
    EXPECT_TRUE(settingsOnDisk().phraseHoldLatch);

    zavrin::test::clickWithMouse(panel->holdChordButton);
    EXPECT_FALSE(processor->engine.chordHoldLatch);
    EXPECT_FALSE(processor->engine.sequencer.chordHold);
    EXPECT_FALSE(panel->holdChordButton.getToggleState());
    EXPECT_FALSE(settingsOnDisk().chordHoldLatch);
    EXPECT_TRUE(settingsOnDisk().phraseHoldLatch);
    EXPECT_EQ(chordReleases, 1);

    zavrin::test::clickWithMouse(panel->holdPhraseButton);
    EXPECT_FALSE(processor->engine.phraseHoldLatch);
    EXPECT_FALSE(settingsOnDisk().phraseHoldLatch);
    EXPECT_EQ(phraseReleases, 1);
}

// The chord button shows the latch or the MIDI gate, whichever is on, while the phrase button
// ignores its gate. A chord release is therefore reported when the button goes dark, not when the
// latch alone is cleared.
TEST_F(SidePanelTest, MidiGatesLightHoldChordButNotHoldPhrase)
{
    processor->setMidiChordHold(true);
    processor->setMidiPhraseHold(true);
    panel->refreshHoldButtons();
    EXPECT_TRUE(panel->holdChordButton.getToggleState());
    EXPECT_FALSE(panel->holdPhraseButton.getToggleState());

    // Clicking Hold Chord off while MIDI still holds the chord leaves it lit and releases nothing.
    processor->setChordHold(true);
    panel->refreshHoldButtons();
    zavrin::test::clickWithMouse(panel->holdChordButton);
    EXPECT_FALSE(processor->engine.chordHoldLatch);
    EXPECT_TRUE(panel->holdChordButton.getToggleState());
    EXPECT_EQ(chordReleases, 0);

    // The gate closing is noticed by the next poll.
    processor->setMidiChordHold(false);
    panel->refreshHoldButtons();
    EXPECT_FALSE(panel->holdChordButton.getToggleState());
    EXPECT_EQ(chordReleases, 1);
    // A second poll finds the button already dark, so one release is reported once.
    panel->refreshHoldButtons();
    EXPECT_EQ(chordReleases, 1);
}

// Arming y replaces x, as there is a single learn target. An action target leaves the parameter id
// empty and the pad at -1.
TEST_F(SidePanelTest, LearnButtonsArmTheJoystickAxesAsActionTargets)
{
    panel->setJoystickLearnButtonsVisible(true);
    zavrin::test::clickWithMouse(panel->learnXButton);
    EXPECT_EQ(processor->learnTarget.type, zavrin::MidiTargetType::action);
    EXPECT_EQ(processor->learnTarget.actionId, "joystick.x");
    EXPECT_EQ(processor->learnTarget.paramId, "");
    EXPECT_EQ(processor->learnTarget.pad, -1);
    zavrin::test::clickWithMouse(panel->learnYButton);
    EXPECT_EQ(processor->learnTarget, zavrin::MidiTarget::action("joystick.y"));
}

TEST_F(SidePanelTest, ArrowKeysDriveTheJoystickAndLettingGoSpringsBack)
{
    zavrin::test::RecordingInteractionRecorder recorder;
    const zavrin::test::ScopedInteractionRecorder scoped(recorder);
    // Both keys together give (1, 1), which is scaled to length 1: 1 / 1.414 = 0.707 on each axis.
    // The gesture is recorded on letting go, so none exists yet.
    panel->setJoystickKeyboardVector(1.0f, 1.0f);
    EXPECT_NEAR(axes().x, 0.70710677f, 1e-6f);
    EXPECT_NEAR(axes().y, 0.70710677f, 1e-6f);
    EXPECT_EQ(owners(), std::make_pair(2, 2));
    EXPECT_NEAR(modSources().x, 0.70710677f, 1e-6f);
    EXPECT_NEAR(modSources().y, 0.70710677f, 1e-6f);
    EXPECT_NEAR(panel->joystick.shownPosition.x, 0.70710677f, 1e-6f);
    EXPECT_TRUE(recorder.gestures.empty());

    panel->setJoystickKeyboardVector(0.0f, 0.0f);
    // Fatal on a wrong count, because the next lines index the first gesture.
    ASSERT_EQ(recorder.gestures.size(), 1u);
    EXPECT_EQ(recorder.gestures[0].controlId,
              static_cast<std::int32_t>(zavrin::ControlId::PerformanceSynthJoystick));
    EXPECT_EQ(recorder.gestures[0].origin, static_cast<std::int32_t>(zavrin::ui::InputOrigin::Keyboard));
    EXPECT_TRUE(panel->joystick.isReturning());
    stepUntilReturned();
    EXPECT_FALSE(panel->joystick.isReturning());
    EXPECT_EQ(axes().x, 0.0f);
    EXPECT_EQ(axes().y, 0.0f);
    EXPECT_EQ(modSources().x, 0.0f);
    // A second (0, 0) reports nothing more.
    panel->setJoystickKeyboardVector(0.0f, 0.0f);
    EXPECT_EQ(recorder.gestures.size(), 1u);
}

TEST_F(SidePanelTest, NonFiniteKeyboardVectorsCountAsZero)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    // The NaN becomes 0 before the vector is scaled, so (0, 1) already has length 1 and y stays
    // exactly 1.
    panel->setJoystickKeyboardVector(nan, 1.0f);
    EXPECT_EQ(axes().x, 0.0f);
    EXPECT_EQ(axes().y, 1.0f);
    panel->setJoystickKeyboardVector(std::numeric_limits<float>::infinity(), nan);
    // Both count as 0: the arrow keys let go.
    EXPECT_TRUE(panel->joystick.isReturning());
    EXPECT_TRUE(std::isfinite(modSources().x) && std::isfinite(modSources().y));
}

TEST_F(SidePanelTest, AnAxisHeldByMidiStaysWhileTheOtherSpringsBack)
{
    zavrin::test::MouseGesture mouse(panel->joystick);
    // The centre is at (44, 44) and y grows downwards on screen, so 26 px right and 26 px up
    // pushes both axes positive.
    mouse.press(44.0f + 26.0f, 44.0f - 26.0f); // clamped to (0.707, 0.707)
    EXPECT_EQ(owners(), std::make_pair(1, 1));
    mouse.release(70.0f, 18.0f);
    // MIDI takes x after the mouse lets go but before the first spring step. From then on the
    // spring may move only y, which the mouse held last.
    processor->setMidiJoystickAxis(true, 0.5f);
    stepUntilReturned();
    EXPECT_EQ(axes().x, 0.5f);
    EXPECT_EQ(axes().y, 0.0f);
    EXPECT_EQ(owners().first, 3);
    EXPECT_EQ(modSources().x, 0.5f);
    EXPECT_EQ(modSources().y, 0.0f);
    // The puck shows where the processor is, not where the spring went.
    EXPECT_EQ(panel->joystick.shownPosition.x, 0.5f);
    EXPECT_EQ(panel->joystick.shownPosition.y, 0.0f);
}

// A hurried release skips the spring and clears only what the keyboard still owns: x goes to 0
// with no owner, while y keeps MIDI's -0.25. It still counts as one finished gesture.
TEST_F(SidePanelTest, HidingTheWindowZeroesKeyboardAxesAtOnce)
{
    zavrin::test::RecordingInteractionRecorder recorder;
    const zavrin::test::ScopedInteractionRecorder scoped(recorder);
    panel->setJoystickKeyboardVector(1.0f, 0.0f);
    processor->setMidiJoystickAxis(false, -0.25f); // y taken by MIDI
    panel->releaseJoystickKeyboard(true);
    EXPECT_FALSE(panel->joystick.isReturning());
    EXPECT_EQ(axes().x, 0.0f);
    EXPECT_EQ(owners().first, 0);
    EXPECT_EQ(axes().y, -0.25f);
    EXPECT_EQ(owners().second, 3);
    EXPECT_EQ(modSources().x, 0.0f);
    EXPECT_EQ(panel->joystick.shownPosition.x, 0.0f);
    EXPECT_EQ(panel->joystick.shownPosition.y, -0.25f);
    EXPECT_EQ(recorder.gestures.size(), 1u);
}

// The unhurried release only starts the spring, so y is still -1 until the first step.
TEST_F(SidePanelTest, ReleasingTheKeyboardWithoutHurrySpringsBack)
{
    panel->setJoystickKeyboardVector(0.0f, -1.0f);
    panel->releaseJoystickKeyboard(false);
    EXPECT_TRUE(panel->joystick.isReturning());
    EXPECT_EQ(axes().y, -1.0f); // the spring, not the release, brings it home
    stepUntilReturned();
    EXPECT_EQ(axes().y, 0.0f);
}

} // namespace
