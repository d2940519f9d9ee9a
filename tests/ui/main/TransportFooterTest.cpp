/*
 * Works the real footer against a real processor and follows each action to its ends: the
 * control's own state, the engine flag or parameter behind it, and the settings file on disk. The
 * fixture builds a hosted or a standalone footer, and tests that need a starting state set the
 * processor's flags before they construct the footer themselves. The footer is built on a
 * reference to the processor, so loops that build several drop the footer first and the processor
 * after it. Tap times come from a replaceable clock, while the flash test needs the real message
 * loop.
 */
#include "FooterFixture.h"

#include "support/ControlTestSupport.h"
#include "support/MessageLoop.h"
#include "ui/toolkit/Theme.h"

#include <cmath>
#include <limits>
#include <vector>

using zavrin::test::clickWithMouse;

namespace
{

// A component without the property gives an empty string here, so the tests for missing tags ask
// the property set itself.
juce::String learnTag(const juce::Component& component)
{
    return component.getProperties()["midiLearnTarget"].toString();
}

} // namespace

TEST_F(FooterTest, HostedFooterShowsSyncNotTheMetronomeAndPlacesTheRow)
{
    auto& f = build(true);
    EXPECT_TRUE(f.hosted);
    EXPECT_EQ(f.syncButton.getParentComponent(), &f);
    // The metronome switch exists as a member in a hosted footer too, but is not added as a child.
    // Code that reaches it there must not assume a parent.
    EXPECT_EQ(f.metronomeToggle.getParentComponent(), nullptr);
    EXPECT_EQ(f.playPauseButton.getBounds(), juce::Rectangle<int>(18, 18, 68, 28));
    EXPECT_EQ(f.syncButton.getBounds(), juce::Rectangle<int>(96, 18, 60, 28));
    EXPECT_EQ(f.midiLearnButton.getX(), 166);
    // The caption's width depends on the font, so it is compared with the button's own measurement
    // instead of a fixed number.
    EXPECT_EQ(f.midiLearnButton.getWidth(), f.midiLearnButton.preferredBounds().getWidth());
    EXPECT_EQ(f.tempoSelector.getBounds(), juce::Rectangle<int>(762 - 257, 18, 120, 28));
    EXPECT_EQ(f.outputLabel.getX(), 1227);
    EXPECT_EQ(f.outputSlider.getBounds(), juce::Rectangle<int>(1291, 18, 145, 28));
    EXPECT_EQ(f.outputDbLabel.getX(), 1444);
}

TEST_F(FooterTest, StandaloneFooterShowsTheMetronomeInAWiderCentreGroup)
{
    auto& f = build(false);
    EXPECT_FALSE(f.hosted);
    EXPECT_EQ(f.syncButton.getParentComponent(), nullptr);
    // A control that is not shown must not be offered to MIDI learn either.
    EXPECT_FALSE(f.syncButton.getProperties().contains("midiLearnTarget"));
    EXPECT_EQ(f.metronomeToggle.getParentComponent(), &f);
    EXPECT_EQ(f.midiLearnButton.getX(), 96);
    // Measured the way the checkbox measures itself, so the centre group's expected width holds
    // with whatever font is in use.
    const int checkbox = zavrin::ui::modal::CheckboxLookAndFeel::preferredWidth("Metronome");
    const int group = 524 + checkbox;
    EXPECT_EQ(f.tempoSelector.getX(), 762 - group / 2);
    EXPECT_EQ(f.metronomeToggle.getWidth(), checkbox);
    EXPECT_EQ(f.metronomeToggle.getRight(), f.tempoSelector.getX() + group);
    EXPECT_TRUE(f.tempoSelector.isEnabled());
    EXPECT_TRUE(f.tapButton.isEnabled());
}

TEST_F(FooterTest, ChildrenStackInTheOrderTheyWereShown)
{
    for (const bool hosted : {true, false})
    {
        SCOPED_TRACE(hosted ? "hosted" : "standalone");
        auto& f = build(hosted);
        std::vector<juce::Component*> expected{&f.playPauseButton};
        if (hosted)
            expected.push_back(&f.syncButton);
        // The output label comes before the tempo although it sits far to the right: this is the
        // order of adding, not of position.
        for (juce::Component* c : std::initializer_list<juce::Component*>{
                 &f.midiLearnButton, &f.pianoModeButton, &f.outputLabel, &f.tempoSelector, &f.tapButton,
                 &f.chordQuantizeSelector, &f.phraseQuantizeSelector})
            expected.push_back(c);
        if (!hosted)
            expected.push_back(&f.metronomeToggle);
        expected.push_back(&f.outputSlider);
        expected.push_back(&f.outputDbLabel);
        std::vector<juce::Component*> actual;
        for (auto* child : f.getChildren())
            actual.push_back(child);
        // Comparing whole lists also catches an extra, a missing or a repeated child, not just a
        // wrong order.
        EXPECT_EQ(actual, expected);
        footer.reset();
        processor.reset();
    }
}

TEST_F(FooterTest, TagsWhatMidiLearnCanFind)
{
    auto& f = build(true);
    EXPECT_EQ(learnTag(f.playPauseButton), "action:transport.playPause");
    EXPECT_EQ(learnTag(f.syncButton), "action:transport.sync");
    EXPECT_EQ(learnTag(f.tapButton), "action:transport.tap");
    EXPECT_EQ(learnTag(f.tempoSelector), "globalTempo");
    EXPECT_EQ(learnTag(f.chordQuantizeSelector), "quantize");
    EXPECT_EQ(learnTag(f.phraseQuantizeSelector), "phraseQuantize");
    EXPECT_EQ(learnTag(f.outputSlider), "masterVolume");
    for (const juce::Component* untagged : {static_cast<juce::Component*>(&f.midiLearnButton),
                                            static_cast<juce::Component*>(&f.pianoModeButton),
                                            static_cast<juce::Component*>(&f.metronomeToggle)})
        EXPECT_FALSE(untagged->getProperties().contains("midiLearnTarget"));
}

TEST_F(FooterTest, EachControlReportsItsGestureUnderItsOwnId)
{
    // Declared outside the loop so that it outlives both footers and the scoped installations that
    // point to it.
    zavrin::test::RecordingInteractionRecorder recorder;
    for (const bool hosted : {true, false})
    {
        SCOPED_TRACE(hosted ? "hosted" : "standalone");
        auto& f = build(hosted);
        // After the processor, which installs its own recorder.
        const zavrin::test::ScopedInteractionRecorder installed(recorder);
        struct Case
        {
            const char* name;
            // Null for controls that both modes show. Otherwise the row is skipped when this
            // component has no parent, so each mode runs nine of the ten rows.
            juce::Component* shownOnlyIfParented;
            std::function<void()> gesture;
            std::int32_t controlId;
        };
        // The ids are written as numbers, so renumbering a control fails here even if the code
        // stays consistent with itself. The fader row calls stoppedDragging directly, which stands
        // for the end of a drag without any mouse movement.
        const Case cases[] = {
            {"transport", nullptr, [&] { clickWithMouse(f.playPauseButton); }, 120},
            {"midi learn", nullptr, [&] { clickWithMouse(f.midiLearnButton); }, 122},
            {"piano mode", nullptr, [&] { clickWithMouse(f.pianoModeButton); }, 123},
            {"tempo", nullptr, [&] { f.tempoSelector.step(1); }, 124},
            {"tap", nullptr, [&] { clickWithMouse(f.tapButton); }, 125},
            {"chord quantize", nullptr, [&] { f.chordQuantizeSelector.step(1); }, 126},
            {"phrase quantize", nullptr, [&] { f.phraseQuantizeSelector.step(1); }, 127},
            {"fader", nullptr, [&] { f.outputSlider.stoppedDragging(); }, 128},
            {"metronome", &f.metronomeToggle, [&] { clickWithMouse(f.metronomeToggle); }, 240},
            // Last: SYNC on disables tempo and TAP.
            {"sync", &f.syncButton, [&] { clickWithMouse(f.syncButton); }, 121},
        };
        for (const auto& c : cases)
        {
            if (c.shownOnlyIfParented != nullptr && c.shownOnlyIfParented->getParentComponent() == nullptr)
                continue;
            SCOPED_TRACE(c.name);
            // Cleared before each gesture, so a count of one means that this control reported
            // exactly once and set off no report from another.
            recorder.gestures.clear();
            c.gesture();
            ASSERT_EQ(recorder.gestures.size(), 1u);
            EXPECT_EQ(recorder.gestures.back().controlId, c.controlId);
        }
        footer.reset();
        processor.reset();
    }
}

TEST_F(FooterTest, SyncDisablesTempoAndTapAndTurningItOffShowsTheTempoParameter)
{
    auto& f = build(true);
    ASSERT_FALSE(f.syncButton.getToggleState());
    EXPECT_TRUE(f.tempoSelector.isEnabled());

    clickWithMouse(f.syncButton);
    EXPECT_TRUE(f.syncButton.getToggleState());
    EXPECT_TRUE(processor->engine.hostSyncEnabled.load());
    EXPECT_FALSE(f.tempoSelector.isEnabled());
    EXPECT_FALSE(f.tapButton.isEnabled());
    EXPECT_TRUE(settingsOnDisk().tempoSyncEnabled);

    // While synced the window shows the host's tempo in the selector.
    setRawValue("global_tempo", 95.0f);
    // Set after the parameter, so the two differ when SYNC goes off: the selector holds 141 and
    // the parameter 95. Reading 95 afterwards shows that the footer took the value from the
    // parameter again.
    f.tempoSelector.value = 141.0;

    clickWithMouse(f.syncButton);
    EXPECT_FALSE(processor->engine.hostSyncEnabled.load());
    EXPECT_TRUE(f.tempoSelector.isEnabled());
    EXPECT_TRUE(f.tapButton.isEnabled());
    EXPECT_DOUBLE_EQ(f.tempoSelector.value, 95.0);
    EXPECT_FALSE(settingsOnDisk().tempoSyncEnabled);
}

TEST_F(FooterTest, SyncStateSetFromElsewhereOnlyShowsIt)
{
    auto& f = build(true);
    // The path for a change that began outside the footer: the button and the two tempo controls
    // follow, but nothing is written back to the engine.
    f.refreshSyncState(true);
    EXPECT_TRUE(f.syncButton.getToggleState());
    EXPECT_FALSE(f.tempoSelector.isEnabled());
    EXPECT_FALSE(f.tapButton.isEnabled());
    EXPECT_FALSE(processor->engine.hostSyncEnabled.load()); // the caller owns the flag
}

TEST_F(FooterTest, HostedFooterStartsWithTempoDisabledWhileSyncIsOn)
{
    makeProcessor(true);
    // Set before the footer exists, because this test is about what the constructor reads. That is
    // why it does not use build().
    processor->engine.hostSyncEnabled = true;
    footer = std::make_unique<TransportFooterComponent>(*processor);
    EXPECT_TRUE(footer->syncButton.getToggleState());
    EXPECT_FALSE(footer->tempoSelector.isEnabled());
    EXPECT_FALSE(footer->tapButton.isEnabled());
}

TEST_F(FooterTest, TransportCaptionAndItsPulse)
{
    const auto& t = zavrin::ui::theme();
    auto& f = build(false);
    // The caption tells what the phrase sequencer does, from the first frame on.
    ASSERT_TRUE(processor->engine.playing.load());
    EXPECT_TRUE(processor->engine.sequencer.playing);
    EXPECT_EQ(f.playPauseButton.getButtonText(), "PAUSE");
    EXPECT_EQ(f.playPauseButton.highlightAmount, 0.0f);

    clickWithMouse(f.playPauseButton);
    EXPECT_FALSE(processor->engine.playing.load());
    // The click has to reach both flags. If the sequencer's flag lagged behind the engine's, the
    // caption would be wrong until a later refresh.
    EXPECT_FALSE(processor->engine.sequencer.playing);
    EXPECT_EQ(f.playPauseButton.getButtonText(), "PAUSED");
    EXPECT_EQ(f.playPauseButton.highlightColour, t.accentTeal);

    // One poll tick a 30th of a second: the glow swells and fades between 0.3 and 1.0 every 0.6 s.
    std::vector<float> levels{f.playPauseButton.highlightAmount};
    for (int tick = 0; tick < 36; ++tick)
    {
        f.refreshPlayPauseButton();
        levels.push_back(f.playPauseButton.highlightAmount);
    }
    const auto [low, high] = std::minmax_element(levels.begin(), levels.end());
    EXPECT_NEAR(*low, 0.3f, 0.02f);
    EXPECT_NEAR(*high, 1.0f, 0.02f);
    // Each sample is compared with the one a full period later, which shows that the pulse repeats
    // without drifting.
    for (std::size_t i = 0; i + 18 < levels.size(); ++i)
        EXPECT_NEAR(levels[i], levels[i + 18], 1e-4f) << "tick " << i;
    // Nine ticks are half a period. A difference above 0.5, out of a swing of 0.7, means the pulse
    // starts near one of its extremes.
    EXPECT_GT(std::abs(levels[0] - levels[9]), 0.5f);

    clickWithMouse(f.playPauseButton);
    EXPECT_TRUE(processor->engine.playing.load());
    EXPECT_TRUE(processor->engine.sequencer.playing);
    EXPECT_EQ(f.playPauseButton.getButtonText(), "PAUSE");
    // Resuming must clear the glow at once, or the button would stay lit at whatever level the
    // pulse had reached.
    EXPECT_EQ(f.playPauseButton.highlightAmount, 0.0f);
    EXPECT_EQ(f.playPauseButton.highlightColour, t.accentAmber);
}

TEST_F(FooterTest, DbReadoutFromTheFader)
{
    auto& f = build(true);
    EXPECT_EQ(f.outputDbLabel.getText(), "-1.9 dB"); // the default 0.8
    struct Case
    {
        double gain;
        const char* text;
    };
    // The readout is 20 * log10(gain) with one decimal: 0.5 gives -6.02, shown as -6.0. A gain of
    // 0.0001 is exactly -80 dB and already counts as silence, while 0.00011 still reads -79.2. The
    // last row rounds to zero from below and must not show a minus sign.
    const Case cases[] = {{0.0, "-inf dB"}, {0.0001, "-inf dB"}, {0.00011, "-79.2 dB"}, {0.5, "-6.0 dB"},
                          {0.8, "-1.9 dB"},  {1.0, "0.0 dB"},     {0.99999, "0.0 dB"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.gain);
        // Moves away first, so that each row is a real change. Otherwise the 0.0001 row could pass
        // on the "-inf dB" left by the row before it.
        f.outputSlider.setValue(0.3, juce::sendNotificationSync);
        f.outputSlider.setValue(c.gain, juce::sendNotificationSync);
        EXPECT_EQ(f.outputDbLabel.getText(), c.text);
    }
}

TEST_F(FooterTest, DbReadoutOfValuesOutsideTheRangeReadsSilence)
{
    auto& f = build(true);
    // A slider without the attachment's limits, as a faulty range or host could leave it.
    f.masterVolumeAttachment.reset();
    f.outputSlider.setRange(-2.0, 2.0);
    // NaN compares false with every number, so a plain "at or below the threshold" check would not
    // treat it as silence.
    for (const double gain : {-0.5, std::numeric_limits<double>::quiet_NaN()})
    {
        SCOPED_TRACE(gain);
        f.outputSlider.setValue(0.5, juce::sendNotificationSync);
        // Set silently, so the readout has to change through the direct refresh below and not
        // through a slider callback.
        f.outputSlider.setValue(gain, juce::dontSendNotification);
        f.refreshOutputDbLabel();
        EXPECT_EQ(f.outputDbLabel.getText(), "-inf dB");
    }
}

TEST_F(FooterTest, TapsEveryHalfSecondSetTheTempoAndALongPauseStartsAgain)
{
    auto& f = build(false);
    double now = 10000.0;
    // Replaces the footer's time source with a variable, so the intervals are exact and the test
    // does not wait. The lambda refers to a local, so taps must stay within this test.
    f.tapClockMs = [&] { return now; };
    setRawValue("global_tempo", 90.0f);

    clickWithMouse(f.tapButton);
    EXPECT_FLOAT_EQ(rawValue("global_tempo"), 90.0f); // the first tap only flashes
    for (int tap = 0; tap < 3; ++tap)
    {
        // An interval of 500 ms gives 60000 / 500 = 120 beats a minute, and the second tap is
        // already enough to set it.
        now += 500.0;
        clickWithMouse(f.tapButton);
        EXPECT_FLOAT_EQ(rawValue("global_tempo"), 120.0f);
        EXPECT_DOUBLE_EQ(f.tempoSelector.value, 120.0);
    }
    EXPECT_EQ(f.tempoSelector.numericText(), "120");

    // Moved away from 120 so that the next tap can be seen to write nothing: after a pause this
    // long it counts as a first tap.
    setRawValue("global_tempo", 100.0f);
    now += 2001.0;
    clickWithMouse(f.tapButton);
    EXPECT_FLOAT_EQ(rawValue("global_tempo"), 100.0f);
    now += 250.0; // a new count: only this interval counts
    clickWithMouse(f.tapButton);
    // 60000 / 250 = 240. If the earlier taps still counted, their longer intervals would pull the
    // tempo down.
    EXPECT_FLOAT_EQ(rawValue("global_tempo"), 240.0f);
}

TEST_F(FooterTest, QuantiseItemsWriteTheChoiceAtTheirPosition)
{
    auto& f = build(true);
    struct Case
    {
        zavrin::ui::Selector* selector;
        const char* treeId;
    };
    for (const Case& c : {Case{&f.chordQuantizeSelector, "quantize"}, Case{&f.phraseQuantizeSelector, "phrase_quantize"}})
    {
        SCOPED_TRACE(c.treeId);
        EXPECT_EQ(c.selector->combo.getText(), "1/16"); // the default choice 2
        // The zero-based item index is written to the parameter unchanged: item 4 becomes 4.0.
        // Reordering the items would therefore change what stored values mean.
        c.selector->combo.setSelectedItemIndex(4, juce::sendNotificationSync);
        EXPECT_EQ(c.selector->combo.getText(), "1/8");
        EXPECT_FLOAT_EQ(rawValue(c.treeId), 4.0f);
        // The other direction: a parameter changed from outside must select the matching item.
        setRawValue(c.treeId, 7.0f);
        EXPECT_EQ(c.selector->combo.getText(), "1 bar");
    }
}

TEST_F(FooterTest, SwitchHooksGetTheNewStateAndSwitchesWithoutHooksOnlyToggle)
{
    auto& f = build(true);
    // No hook is set yet. Calling an empty std::function throws, so the footer has to check for
    // one before it calls.
    clickWithMouse(f.midiLearnButton);
    clickWithMouse(f.pianoModeButton);
    EXPECT_TRUE(f.midiLearnButton.getToggleState());
    EXPECT_TRUE(f.pianoModeButton.getToggleState());

    std::vector<bool> learn;
    std::vector<bool> piano;
    f.onMidiLearnToggled = [&](bool on) { learn.push_back(on); };
    f.onPianoModeToggled = [&](bool on) { piano.push_back(on); };
    clickWithMouse(f.midiLearnButton);
    clickWithMouse(f.pianoModeButton);
    clickWithMouse(f.pianoModeButton);
    // Both switches were left on by the first clicks, so the first state a hook receives is false.
    // The hook gets the state after the click.
    EXPECT_EQ(learn, std::vector<bool>{false});
    // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(piano, (std::vector<bool>{false, true}));
}

TEST_F(FooterTest, PianoModeSwitchStartsFromTheProcessorsFlag)
{
    makeProcessor(false);
    processor->pianoMode = true;
    // Like the piano flag, this has to be set before the constructor runs, because the switches
    // take their first state from there.
    processor->engine.metronomeEnabled = true;
    footer = std::make_unique<TransportFooterComponent>(*processor);
    EXPECT_TRUE(footer->pianoModeButton.getToggleState());
    EXPECT_TRUE(footer->metronomeToggle.getToggleState());
}

TEST_F(FooterTest, MetronomeSwitchesTheEngineAndSavesTheSettings)
{
    auto& f = build(false);
    // The file is read back after each click, so the save has to be finished when the click
    // returns.
    clickWithMouse(f.metronomeToggle);
    EXPECT_TRUE(processor->engine.metronomeEnabled.load());
    EXPECT_TRUE(settingsOnDisk().metronomeEnabled);
    clickWithMouse(f.metronomeToggle);
    EXPECT_FALSE(processor->engine.metronomeEnabled.load());
    EXPECT_FALSE(settingsOnDisk().metronomeEnabled);
}

TEST_F(FooterTest, FaderCommitSavesTheOutputLevelAndCarriesTheChordSize)
{
    auto& f = build(false);
    // Another instance wrote a chord size and an output level since this one loaded the file.
    {
        // A second object on the same file plays the other instance. The footer's processor does
        // not hear of this write, so its own copy of the settings is now out of date.
        zavrin::ui::GlobalSettingsFile other(processor->globalSettingsFile.file);
        auto doc = zavrin::blankGlobalSettingsDoc();
        doc.polyphony = 5;
        doc.params["masterVolume"] = 0.3f;
        ASSERT_TRUE(other.save(doc).ok());
    }

    f.outputSlider.setValue(0.6, juce::sendNotificationSync); // not a commit: nothing saved
    EXPECT_FLOAT_EQ(settingsOnDisk().params.at("masterVolume"), 0.3f);

    // An arrow key is a complete edit: it moves the fader one step up from 0.6 and commits, which
    // is what triggers the save. The parameter is called master_volume, its entry in the file
    // masterVolume.
    ASSERT_TRUE(f.outputSlider.keyPressed(juce::KeyPress(juce::KeyPress::rightKey)));
    const float committed = rawValue("master_volume");
    EXPECT_GT(committed, 0.6f);
    auto disk = settingsOnDisk();
    EXPECT_FLOAT_EQ(disk.params.at("masterVolume"), committed);
    // The save has to keep the other instance's 5. Writing out the settings as loaded at the start
    // would lose it.
    EXPECT_EQ(disk.polyphony, 5);

    // The switches' saves carry the output level the file holds.
    clickWithMouse(f.metronomeToggle);
    disk = settingsOnDisk();
    EXPECT_TRUE(disk.metronomeEnabled);
    EXPECT_FLOAT_EQ(disk.params.at("masterVolume"), committed);
    EXPECT_EQ(disk.polyphony, 5);
}

TEST_F(FooterTest, TapFlashLastsUntilAfterTheNewestTapAndOutlivesNoFooter)
{
    // The flash ends through a timer, which needs a running message loop, so the test is skipped
    // where that loop has already been used.
    if (!zavrin::test::messageLoopAvailable())
        GTEST_SKIP() << "the message loop already ran in this process";
    auto& f = build(false);

    // A footer that goes while its flash is pending.
    {
        // This footer is destroyed before the loop runs. Its pending flash comes due inside the
        // loop below and must not touch the dead component.
        auto gone = std::make_unique<TransportFooterComponent>(*processor);
        gone->flashTapButton();
    }

    const double firstTap = juce::Time::getMillisecondCounterHiRes();
    f.flashTapButton();
    EXPECT_EQ(f.tapButton.visualState, zavrin::ButtonVisualState::On);
    double secondTap = 0.0;
    double litAfterFirstFlashEnded = 0.0;
    double endedAt = 0.0;
    const auto result = zavrin::test::runMessageLoopUntil(
        [&] {
            const double now = juce::Time::getMillisecondCounterHiRes();
            // Zero means that the second tap has not happened yet, so this branch runs once, at
            // least 50 ms after the first tap while the first flash should still be lit.
            if (secondTap == 0.0 && now - firstTap >= 50.0)
            {
                secondTap = now;
                f.flashTapButton();
            }
            // Keeps the first moment, 140 ms or more after the first tap, at which TAP is still
            // lit. By then the first flash is over, so the light can only come from the second.
            if (secondTap > 0.0 && now - firstTap >= 140.0 && litAfterFirstFlashEnded == 0.0 &&
                f.tapButton.visualState == zavrin::ButtonVisualState::On)
                litAfterFirstFlashEnded = now;
            if (f.tapButton.visualState == zavrin::ButtonVisualState::Normal)
            {
                endedAt = now;
                return true;
            }
            return false;
        },
        2000);
    ASSERT_EQ(result, zavrin::test::MessageLoopResult::ConditionMet);
    EXPECT_GT(litAfterFirstFlashEnded, 0.0) << "the first flash's end put TAP out";
    // The second flash, not the first, puts TAP out. Measured from the first tap: a timer the
    // framework starts while its thread has been idle can fire some milliseconds early under load,
    // so the second flash's own length is no exact yardstick.
    EXPECT_GE(endedAt - firstTap, 140.0);
    // Counted for each footer: two flashes here, without the one started on the footer that is
    // gone.
    EXPECT_EQ(f.flashGeneration, 2);
}

TEST_F(FooterTest, AFailedSaveLeavesTheSwitchesAndTheFaderAsTheUserSetThem)
{
    auto& f = build(true);
    // A folder where the settings file belongs: nothing can be written there.
    const std::filesystem::path settings = processor->globalSettingsFile.file;
    std::filesystem::remove(settings);
    // create_directories returns true only when it creates something, so this also proves that the
    // file was out of the way.
    ASSERT_TRUE(std::filesystem::create_directories(settings));

    clickWithMouse(f.syncButton);
    EXPECT_TRUE(processor->engine.hostSyncEnabled.load());
    EXPECT_TRUE(f.syncButton.getToggleState());
    // The failed save must not undo the switch: engine flag, button and disabled TAP still agree
    // with each other.
    EXPECT_FALSE(f.tapButton.isEnabled());

    ASSERT_TRUE(f.outputSlider.keyPressed(juce::KeyPress(juce::KeyPress::leftKey)));
    // One step down from the default of 0.8. The parameter keeps the new level although the commit
    // could not be stored.
    EXPECT_LT(rawValue("master_volume"), 0.8f);
    // The failed saves must also leave the folder in place and not replace it with a file.
    EXPECT_TRUE(std::filesystem::is_directory(settings));
}
