// The main window's poll and its answers to the processor's hooks, driven directly: engine and
// sequencer fields are set, pad notifications go through the processor's drain, and one call of
// `poll` is one tick of the window's timer.

#include "ui/main/PluginEditor.h"

#include "app/processor/ProcessorFixture.h"
#include "engine/core/FixedText.h"
#include "support/ControlTestSupport.h"
#include "support/MessageLoop.h"
#include "ui/main/rules/WindowPollRules.h"
#include "ui/toolkit/ZavrinKnob.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// Drives the editor's poll by hand against a real processor that runs no audio blocks. A test
// opens the window, writes engine or sequencer fields, calls `poll` or sends a pad notification,
// then reads the window's own state. Each test gets a fresh processor; the editor holds a
// reference to it, so it is created later and destroyed earlier. Tables of cases keep one
// processor but open a new window for each case, so engine fields a case changed carry over unless
// they are set again.
class WindowPoll : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        processor = std::make_unique<ZavrinAudioProcessor>();
        // The baseline is captured from the processor's own fresh state, so it describes the same
        // performance the test starts with.
        processor->performances.baseline = processor->captureCurrentPerformanceDoc();
    }

    void TearDown() override
    {
        // The editor refers to the processor, so it has to go first; the base fixture is torn down
        // last, mirroring the order in `SetUp`.
        editor.reset();
        processor.reset();
        ProcessorTest::TearDown();
    }

    ZavrinAudioProcessorEditor& openWindow()
    {
        // The new editor is built before the assignment destroys the old one. Loops therefore call
        // `editor.reset()` at the end of a case, so that two windows never share the processor.
        editor = std::make_unique<ZavrinAudioProcessorEditor>(*processor);
        return *editor;
    }

    // Returns the live sequencer, not a copy. In the plain `WindowPoll` tests no audio block runs,
    // so a field written through this keeps its value until the test changes it.
    zavrin::PhraseSequencer& seq() { return processor->engine.sequencer; }

    // A pad press or release as the audio thread reports it, delivered by the dispatcher's drain.
    void notify(bool isChord, int pad, bool pressed, bool quiet = false)
    {
        // A fatal assertion in a helper leaves only the helper: if the queue refuses the push, the
        // drain is skipped and the calling test carries on to its own checks.
        ASSERT_TRUE(processor->padNotifications.push({isChord, pad, pressed, quiet}));
        processor->drainMidiDispatch();
    }

    // Declared before the editor, so that members destroyed in reverse order would also let the
    // window go first.
    std::unique_ptr<ZavrinAudioProcessor> processor;
    std::unique_ptr<ZavrinAudioProcessorEditor> editor;
};

// Gives the lit pads as one string in rising order, so a single comparison also catches pads that
// should be dark. With pads 2 and 5 lit it returns "2,5"; with none lit, the empty string. It
// takes either grid, as both keep sixteen pads in `pads`.
std::string litPads(const auto& grid)
{
    std::string out;
    for (int i = 0; i < 16; ++i)
        if (grid.pads[static_cast<std::size_t>(i)]->lit)
            out += (out.empty() ? "" : ",") + std::to_string(i);
    return out;
}

TEST_F(WindowPoll, AChordSizeOtherThanFiveOrSixIsShownAsFour)
{
    auto& window = openWindow();
    // Pairs of stored size and shown size. The valid sizes 5 and 6 come just before 7 and 0, so a
    // poll that kept the last good value would show 5 or 6 where 4 is expected.
    const int cases[][2] = {{5, 5}, {7, 4}, {6, 6}, {0, 4}, {4, 4}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c[0]);
        processor->polyphony.store(static_cast<zavrin::PolyphonyCount>(c[0]));
        window.poll();
        EXPECT_EQ(window.lastPolyphony, c[1]);
        // The step grid keeps a polyphony of its own, which has to move in the same tick as the
        // window's remembered value.
        EXPECT_EQ(static_cast<int>(window.phraseEditor.stepGrid.polyphony), c[1]);
    }
}

TEST_F(WindowPoll, ThePlayheadAndTheLivePhraseShowOnlyOnThePadThatSteps)
{
    auto& window = openWindow();
    auto& grid = window.phraseEditor.stepGrid;
    // The edited phrase and `displayPad` must name the same pad for the playhead and the variation
    // to appear, so both are set to 3 before the first tick.
    window.phraseEditor.setEditedPhrase(3);
    seq().displayPad = 3;
    seq().displayStep = 5;
    seq().improvised = true;
    zavrin::copyFixedText(seq().livePhrase.name, "variation");
    window.poll();
    EXPECT_EQ(grid.playheadStep, 5);
    ASSERT_TRUE(grid.hasLivePhrase);
    EXPECT_EQ(std::string(zavrin::fixedTextView(grid.livePhrase.name)), "variation");

    // Nothing new: the live phrase is not copied again.
    zavrin::copyFixedText(seq().livePhrase.name, "changed unseen");
    // The name changed but `livePhraseRevision` did not, so this tick must leave the grid's copy
    // alone. The revision is what announces new content, not the content itself.
    window.poll();
    EXPECT_EQ(std::string(zavrin::fixedTextView(grid.livePhrase.name)), "variation");
    // Whoever changes the live phrase has to raise the revision as well; only then does the next
    // tick copy it.
    seq().livePhraseRevision.fetch_add(1);
    window.poll();
    EXPECT_EQ(std::string(zavrin::fixedTextView(grid.livePhrase.name)), "changed unseen");

    // The editor on another pad: no playhead, no live phrase.
    window.phraseEditor.setEditedPhrase(2);
    window.poll();
    EXPECT_EQ(grid.playheadStep, -1);
    EXPECT_FALSE(grid.hasLivePhrase);
    EXPECT_FALSE(window.phraseEditor.liveShown);

    // Back on the stepping pad, nothing new played meanwhile: the variation shows again.
    window.phraseEditor.setEditedPhrase(3);
    // The revision has not moved since the variation was hidden, so showing it again cannot depend
    // on the revision alone: hiding it must also make the next matching tick take it afresh.
    window.poll();
    EXPECT_EQ(grid.playheadStep, 5);
    EXPECT_TRUE(grid.hasLivePhrase);

    // Nothing stepping and no variation.
    seq().displayStep = -1;
    // The revision is raised together with clearing `improvised`, so the tick has a reason to look
    // again and then finds no variation to show.
    seq().livePhraseRevision.fetch_add(1);
    seq().improvised = false;
    window.poll();
    EXPECT_EQ(grid.playheadStep, -1);
    EXPECT_FALSE(grid.hasLivePhrase);
}

TEST_F(WindowPoll, AQueuedChordPressBreathesThenStrikesOrIsCancelled)
{
    struct Case
    {
        const char* name;
        bool cancelled;
        std::string lit;
    };
    const Case cases[] = {{"struck at its line", false, "5"}, {"released before its line", true, "2"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto& window = openWindow();
        // Nothing is queued yet, so this press lights pad 2 at once. It gives both cases an
        // earlier light that must either move to pad 5 or stay where it is.
        notify(true, 2, true);
        ASSERT_EQ(litPads(window.chordGrid), "2");

        // The queue flag and token are set before the notification, because the window decides
        // while answering the press whether the pad lights or waits. It is the token of this
        // moment, 7, that the later comparison goes by.
        seq().chordPressQueued = true;
        seq().chordQueueToken = 7;
        notify(true, 5, true);
        EXPECT_EQ(window.chordGrid.queuedPad, 5);
        auto& pad = *window.chordGrid.pads[5];
        float lowest = 1.0f;
        // The glow moves up and down, so its level after any one tick proves little. The lowest of
        // nine ticks, about 0.3 seconds at thirty ticks a second, shows whether it dipped.
        for (int i = 0; i < 9; ++i)
        {
            window.poll();
            lowest = std::min(lowest, pad.glowLevel);
        }
        EXPECT_TRUE(pad.queued);
        EXPECT_LT(lowest, 0.9f) << "the queued pad breathes";
        // While pad 5 waits, the chord that still sounds keeps its light.
        EXPECT_EQ(litPads(window.chordGrid), "2");

        // The queue empties in both cases, and only the token tells them apart. Still 7 means the
        // press struck, so the light moves to pad 5; 8 means it was cancelled, so pad 2 stays lit.
        seq().chordPressQueued = false;
        if (c.cancelled)
            seq().chordQueueToken = 8;
        window.poll();
        EXPECT_FALSE(pad.queued);
        EXPECT_EQ(window.chordGrid.queuedPad, -1);
        EXPECT_EQ(litPads(window.chordGrid), c.lit);
        editor.reset();
        // The processor outlives the case, so the token goes back to 0 before the next one starts.
        seq().chordQueueToken = 0;
    }
}

// The window over a prepared processor whose audio thread runs: a phrase latched on the phrase grid
// keeps stepping, so chord presses wait for their quantise line as they do for a player.
class PlayingPoll : public WindowPoll
{
protected:
    static constexpr double kRate = 48000.0;
    // At 48000 samples a second, one block of 512 is about 10.7 ms of audio.
    static constexpr int kBlock = 512;

    void SetUp() override
    {
        WindowPoll::SetUp();
        processor->prepareToPlay(kRate, kBlock);
        // The first block after `prepareToPlay` is used up here, so its reset cannot undo what a
        // test sets up afterwards.
        block(); // the start-up reset
    }

    // Runs one silent stereo block without MIDI input and then drains the dispatcher on the same
    // thread, so notifications the block raised have reached the window when this returns.
    void block()
    {
        juce::AudioBuffer<float> buffer(2, kBlock);
        juce::MidiBuffer midi;
        processor->processBlock(buffer, midi);
        processor->drainMidiDispatch();
    }

    // Blocks and ticks of the window, one tick per block, until the waiting chord press struck or was
    // dropped; false when four seconds of audio pass first.
    bool playUntilTheQueueEmpties(ZavrinAudioProcessorEditor& window)
    {
        // 4 × 48000 / 512 gives 375 blocks at most.
        for (int i = 0; i < static_cast<int>(4.0 * kRate / kBlock); ++i)
        {
            block();
            window.poll();
            // The flag is read after the tick, and no audio runs in between. When this returns
            // true, the window has therefore already seen the empty queue and its pads can be
            // checked without another poll.
            if (!seq().chordPressQueued.load())
                return true;
        }
        return false;
    }

    // Starts the transport, switches phrase hold on, then presses and releases pad 0. Hold has to
    // be on before the release, since it is what keeps the phrase running without a finger on the
    // pad. The block at the end lets the sequencer act on the press before its state is checked.
    void latchAPhrase(ZavrinAudioProcessorEditor& window)
    {
        {
            // The engine is changed under its lock, and the inner scope gives the lock back before
            // the processor and grid calls that follow.
            const zavrin::EngineLockGuard guard(processor->engineLock);
            processor->engine.setPlaying(true);
        }
        processor->setPhraseHold(true);
        window.phraseGrid.pressPad(0, {}, zavrin::ui::InputOrigin::Mouse);
        window.phraseGrid.releasePad(0);
        block();
        // On failure this leaves only the helper, so a test that needs the phrase still checks
        // `chordPressQueued` itself.
        ASSERT_TRUE(seq().runningOrPreviewing());
    }
};

TEST_F(PlayingPoll, AQueuedChordPadBreathesUntilItsLineThenLights)
{
    struct Case
    {
        const char* name;
        std::vector<int> pressed; // in order, before the line
        int queuedAtLine;         // the pad breathing just before the line
    };
    const Case cases[] = {{"one press", {2}, 2}, {"a newer press takes the waiting place", {2, 5}, 5}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto& window = openWindow();
        auto& grid = window.chordGrid;
        latchAPhrase(window);
        // No block runs between the presses, so in the second case both fall before the same line
        // and pad 5 takes the waiting place from pad 2.
        for (const int pad : c.pressed)
            grid.pressPad(pad, {}, zavrin::ui::InputOrigin::Mouse);
        ASSERT_TRUE(seq().chordPressQueued.load()) << "the press waits for its line";
        EXPECT_EQ(grid.queuedPad, c.queuedAtLine);
        // Looks at each of the sixteen pads, because a press that lost its place must also stop
        // breathing; `queuedPad` alone would not show a pad left behind.
        for (int pad = 0; pad < 16; ++pad)
            EXPECT_EQ(grid.pads[static_cast<std::size_t>(pad)]->queued, pad == c.queuedAtLine) << pad;
        // The latched phrase is lit on the phrase grid, so the chord grid is dark until the chord
        // strikes.
        EXPECT_EQ(litPads(grid), "");
        float lowest = 1.0f;
        // Ticks without blocks: audio time stands still, so the line cannot arrive while the
        // breathing is measured.
        for (int i = 0; i < 6; ++i)
        {
            window.poll();
            lowest = std::min(lowest, grid.pads[static_cast<std::size_t>(c.queuedAtLine)]->glowLevel);
        }
        EXPECT_LT(lowest, 0.9f) << "the waiting pad breathes";

        ASSERT_TRUE(playUntilTheQueueEmpties(window));
        EXPECT_EQ(grid.queuedPad, -1);
        EXPECT_EQ(litPads(grid), std::to_string(c.queuedAtLine)) << "lit on the strike";
        EXPECT_FALSE(grid.pads[static_cast<std::size_t>(c.queuedAtLine)]->queued);
        // The id ties the strike to the press on this very pad. In the second case it shows that
        // the press on pad 5 sounded, not the one on pad 2 that it replaced.
        EXPECT_EQ(seq().armedPressId, grid.heldPressIds[static_cast<std::size_t>(c.queuedAtLine)]);
        // The next case reuses the processor, so everything this one left running is undone: held
        // pads while the window still exists, then phrase hold, then the performance input under
        // the engine lock. The closing block lets the audio side take the changes in before the
        // next window opens.
        grid.releaseAllHeldPads();
        editor.reset();
        processor->setPhraseHold(false);
        {
            const zavrin::EngineLockGuard guard(processor->engineLock);
            processor->resetPerformanceInput(false, true);
        }
        block();
    }
}

TEST_F(PlayingPoll, AQueuedPressCancelledElsewhereStopsBreathingWithoutLighting)
{
    auto& window = openWindow();
    auto& grid = window.chordGrid;
    latchAPhrase(window);
    grid.pressPad(3, {}, zavrin::ui::InputOrigin::Mouse);
    ASSERT_EQ(grid.queuedPad, 3);
    window.poll();
    // A bank switch resets the chord input: the waiting press is gone and the sequencer's counter of
    // cancelled presses moves.
    {
        const zavrin::EngineLockGuard guard(processor->engineLock);
        processor->resetChordPerformanceInput(false);
    }
    // The press was queued under an older token. This difference is what lets the window tell a
    // cancelled press from a struck one once the queue is empty.
    ASSERT_NE(seq().chordQueueToken.load(), grid.queuedToken);
    // 2 × 48000 / 512 is 187.5, cut to 187 blocks. The phrase goes on stepping for almost two
    // seconds, in which a press that had survived the reset could strike and light its pad.
    for (int i = 0; i < static_cast<int>(2.0 * kRate / kBlock); ++i)
    {
        block();
        window.poll();
    }
    EXPECT_EQ(grid.queuedPad, -1);
    EXPECT_FALSE(grid.pads[3]->queued);
    EXPECT_EQ(litPads(grid), "") << "the cancelled press never struck";
}

TEST_F(WindowPoll, AStruckPhraseSwitchTakesThePhraseEditorAlong)
{
    auto& window = openWindow();
    window.phraseEditor.setEditedPhrase(0);
    // The queue's state is in place before the notification, so pad 4 is taken as waiting and not
    // as pressed and lit at once.
    seq().phraseSwitchQueued = true;
    seq().queuedPad = 4;
    seq().phraseQueueToken = 3;
    notify(false, 4, true);
    EXPECT_EQ(window.phraseGrid.queuedPad, 4);
    window.phraseEditor.setEditedPhrase(1); // the player looks at another phrase meanwhile
    window.poll();
    // A tick with the switch still queued changes nothing: the pad goes on waiting and the
    // player's choice of phrase 1 is left alone.
    EXPECT_EQ(window.phraseGrid.queuedPad, 4);

    // The token stays at 3, so the emptied queue counts as a strike. The next tick lights pad 4
    // and brings the editor from phrase 1 back to the phrase that now plays.
    seq().phraseSwitchQueued = false;
    window.poll();
    EXPECT_EQ(litPads(window.phraseGrid), "4");
    EXPECT_EQ(window.phraseEditor.editedPad, 4);
}

TEST_F(WindowPoll, MidiChordPressesLightTheirPadsAndHoldKeepsTheLight)
{
    struct Case
    {
        const char* name;
        bool latch;
        bool midiGate;
        std::string litAfterRelease;
    };
    const Case cases[] = {
        {"no hold: dark", false, false, ""},
        {"the on-screen latch keeps it", true, false, "9"},
        {"a MIDI hold gate keeps it", false, true, "9"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto& window = openWindow();
        // Both hold flags are written in each case, because the engine still has the values of the
        // case before.
        processor->engine.chordHoldLatch = c.latch;
        processor->engine.midiChordHold = c.midiGate;
        notify(true, 9, true);
        EXPECT_EQ(litPads(window.chordGrid), "9");
        EXPECT_EQ(window.chordGrid.heldPad, 9);
        notify(true, 9, false);
        EXPECT_EQ(litPads(window.chordGrid), c.litAfterRelease);
        // `heldPad` follows the press itself and is cleared by the release even when hold keeps
        // the light on.
        EXPECT_EQ(window.chordGrid.heldPad, -1);
        editor.reset();
    }
}

TEST_F(WindowPoll, MidiPhrasePressesAreCountedAndQuietOnesAreNot)
{
    auto& window = openWindow();
    // Two presses raise the count for pad 6 to 2. The first release brings it to 1 and the pad
    // stays lit; the second brings it to 0 and the pad goes dark.
    notify(false, 6, true);
    notify(false, 6, true);
    notify(false, 6, false);
    EXPECT_EQ(litPads(window.phraseGrid), "6") << "one of two presses still holds the pad";
    EXPECT_EQ(window.phraseGrid.midiPressCount[6], 1);
    notify(false, 6, false);
    EXPECT_EQ(litPads(window.phraseGrid), "");

    notify(false, 7, true, true);
    EXPECT_EQ(litPads(window.phraseGrid), "7") << "a quiet press still shows";
    EXPECT_EQ(window.phraseGrid.midiPressCount[7], 0);
    // The quiet press left the count at 0, and the release still has to darken the pad; a count
    // that is already zero must not swallow it.
    notify(false, 7, false);
    EXPECT_EQ(litPads(window.phraseGrid), "");

    processor->engine.phraseHoldLatch = true;
    notify(false, 8, true);
    notify(false, 8, false);
    EXPECT_EQ(litPads(window.phraseGrid), "8") << "phrase hold keeps it";
}

TEST_F(WindowPoll, OnlyPressesThatAreNotQuietAreReportedAsMidiGestures)
{
    // Declared before the scope object that installs it, so it is still alive when that object is
    // destroyed and the recording ends.
    zavrin::test::RecordingInteractionRecorder recorder;
    const zavrin::test::ScopedInteractionRecorder scoped(recorder);
    openWindow();
    // One quiet press for each grid, as chord and phrase notifications are reported under
    // different control ids.
    notify(false, 1, true, true);
    notify(true, 1, true, true);
    EXPECT_TRUE(recorder.gestures.empty());
    notify(false, 2, true);
    notify(true, 3, true);
    // Fatal, because the lines below index the first two entries. They come in the order of the
    // presses, the phrase pad before the chord pad.
    ASSERT_EQ(recorder.gestures.size(), 2u);
    EXPECT_EQ(recorder.gestures[0].controlId, static_cast<std::int32_t>(zavrin::ControlId::PhraseBankPad));
    EXPECT_EQ(recorder.gestures[1].controlId, static_cast<std::int32_t>(zavrin::ControlId::ChordBankPad));
    for (const auto& gesture : recorder.gestures)
        EXPECT_EQ(gesture.origin, static_cast<std::int32_t>(zavrin::ui::InputOrigin::Midi));
}

TEST_F(WindowPoll, PadNotificationsOutsideTheGridAreIgnored)
{
    auto& window = openWindow();
    // Pad 3 is held on both grids first, so that a stray notification has something to disturb.
    notify(true, 3, true);
    notify(false, 3, true);
    // 16 is the first index past the grid. The others would land on real pads if an index were
    // wrapped into range: 17 on pad 1, 100 on pad 4.
    for (const int pad : {16, 17, 100, -1, -16})
    {
        SCOPED_TRACE(pad);
        for (const bool isChord : {true, false})
            for (const bool pressed : {true, false})
                notify(isChord, pad, pressed);
        EXPECT_EQ(litPads(window.chordGrid), "3");
        EXPECT_EQ(litPads(window.phraseGrid), "3");
        // Each press in the loop is followed by its release, so a light set by mistake could be
        // gone again by now. The held pad would still give it away, as a release sets it to -1.
        EXPECT_EQ(window.chordGrid.heldPad, 3);
        EXPECT_EQ(window.phraseGrid.heldPad, 3);
    }
}

TEST_F(WindowPoll, ACaptureShowsHowManyNotesAreMissingThenTheSpelledChordAndNeverFadesMeanwhile)
{
    auto& window = openWindow();
    // Pads 0 and 2 spell with flats.
    for (const int pad : {0, 2})
    {
        zavrin::Chord padChord = processor->engine.chord(pad);
        // The chord is read as a copy, so the new spelling reaches the engine only through
        // `setChord`.
        padChord.spelling = zavrin::ChordSpelling::flats;
        processor->engine.setChord(pad, padChord);
    }

    zavrin::Engine::ChordCaptureUpdate update;
    update.active = true;
    update.remaining = 3;
    processor->onChordCaptureUpdate(2, update);
    EXPECT_TRUE(window.captureToast.isVisible());
    EXPECT_EQ(window.captureToast.message, "3 more notes required");
    EXPECT_EQ(window.captureToast.anchorArea, window.chordGrid.getBoundsInParent());
    // 150 ticks are five seconds at thirty a second, twice as long as an ordinary notice stays at
    // full strength.
    for (int i = 0; i < 150; ++i)
        window.poll();
    EXPECT_TRUE(window.captureToast.isVisible()) << "a held toast never ages";

    // The singular has its own wording, so one missing note is checked apart from three.
    update.remaining = 1;
    processor->onChordCaptureUpdate(2, update);
    EXPECT_EQ(window.captureToast.message, "1 more note required");

    update.remaining = 0;
    update.windowFull = true;
    // Root 1 is C sharp or D flat. The stored name says "C#m7", but pad 2 spells with flats, so
    // the root is written anew as "Db" and the rest, "m7", is kept.
    zavrin::copyFixedText(update.windowChord.name, "C#m7");
    update.windowChord.rootPc = 1;
    processor->onChordCaptureUpdate(2, update);
    EXPECT_EQ(window.captureToast.message, "Dbm7") << "spelled as pad 2 spells its chords";

    // A pad outside the grid reads no pad's chord: the captured chord's own spelling stands.
    update.windowChord.spelling = zavrin::ChordSpelling::sharps;
    // Had 16 been wrapped to pad 0, that pad's flats would have given "Dbm7"; "C#m7" shows that no
    // pad was asked.
    processor->onChordCaptureUpdate(16, update);
    EXPECT_EQ(window.captureToast.message, "C#m7");

    update.active = false;
    processor->onChordCaptureUpdate(2, update);
    EXPECT_FALSE(window.captureToast.isVisible());
    // Hiding is not enough: the held mark has to go too, or the next message in this toast would
    // never age.
    EXPECT_FALSE(window.captureToast.held);
}

TEST_F(WindowPoll, ANoticeShowsFullyForTwoAndAHalfSecondsThenFadesAndHides)
{
    auto& window = openWindow();
    window.noticeToast.layoutFor("Saved");
    ASSERT_TRUE(window.noticeToast.isVisible());
    // Ninety ticks cover three seconds, a little past the end of the fade. The limits below stop
    // just short of each change, so rounding in the summed time cannot decide the result.
    for (int tick = 1; tick <= 90; ++tick)
    {
        window.poll();
        const float seconds = static_cast<float>(tick) / 30.0f;
        SCOPED_TRACE(seconds);
        const float alpha = window.noticeToast.getAlpha();
        const bool visible = window.noticeToast.isVisible();
        // Tick 74 is at 2.47 seconds and must be at full strength. Tick 75 falls exactly on 2.5
        // seconds, where the fade begins, and its alpha is not checked.
        if (seconds <= 2.49f)
        {
            EXPECT_EQ(alpha, 1.0f);
        }
        // Tick 81 is at 2.7 seconds, halfway through a fade that runs from 2.5 to 2.9 seconds,
        // hence an alpha near 0.5.
        if (tick == 81)
        {
            EXPECT_NEAR(alpha, 0.5f, 0.02f);
        }
        // Tick 86, at 2.87 seconds, is the last that must be visible, and tick 88, at 2.93, the
        // first that must be hidden. Tick 87 falls on 2.9 itself and is left open.
        if (seconds < 2.89f)
        {
            EXPECT_TRUE(visible);
        }
        if (seconds > 2.91f)
        {
            EXPECT_FALSE(visible);
        }
    }
}

TEST_F(WindowPoll, RingsFollowTheMatrixAndAreClearedOneTickAfterItEmpties)
{
    auto& window = openWindow();
    zavrin::ui::ZavrinKnob cutoff;
    zavrin::ui::ZavrinKnob spreadWidth;
    // The registry keeps plain pointers to knobs that live on this test's stack. Here entry 20
    // shows the matrix's destination 0 and entry 93 its destination 18.
    window.modDisplayRegistry.knobs[20] = &cutoff;
    window.modDisplayRegistry.knobs[93] = &spreadWidth;
    auto& matrix = processor->engine.modMatrix;

    window.poll();
    // A negative value means that the knob draws no ring.
    EXPECT_LT(cutoff.modulatedValue, 0.0f);

    // A ring needs both parts: a routing amount that is not zero, which marks the destination as
    // modulated, and the modulated value, which says where the ring stands.
    matrix.amounts[0][0] = 0.5f;
    matrix.modulated[0].store(0.25f);
    matrix.amounts[0][18] = 0.5f;
    matrix.modulated[18].store(0.75f);
    window.poll();
    EXPECT_FLOAT_EQ(cutoff.modulatedValue, 0.25f);
    EXPECT_FLOAT_EQ(spreadWidth.modulatedValue, 0.75f) << "the panning ring is drawn on the spread width";
    EXPECT_NE(window.anyModulated, 0);

    {
        const zavrin::EngineLockGuard guard(processor->engineLock);
        matrix.clearAll();
        matrix.snapSmoothing();
    }
    // `anyModulated` is still set from the tick before, so the ring step runs once more although
    // the matrix is empty. That extra run takes the old rings off the knobs and then clears the
    // mark.
    window.poll();
    EXPECT_LT(cutoff.modulatedValue, 0.0f);
    EXPECT_LT(spreadWidth.modulatedValue, 0.0f);
    EXPECT_EQ(window.anyModulated, 0);

    // Then the ring step stops running: a value left on a knob is no longer touched.
    cutoff.modulatedValue = 0.4f;
    window.poll();
    EXPECT_FLOAT_EQ(cutoff.modulatedValue, 0.4f);
    // The window lives until `TearDown`, longer than the two knobs, so the registry must let go of
    // them before this function returns.
    window.modDisplayRegistry.knobs[20] = nullptr;
    window.modDisplayRegistry.knobs[93] = nullptr;
}

TEST_F(WindowPoll, TheHostsTempoIsShownOnlyInsideAHost)
{
    for (const bool standalone : {false, true})
    {
        SCOPED_TRACE(standalone ? "standalone" : "in a host");
        // The assignment below destroys the old processor, so the window that refers to it has to
        // be closed first.
        editor.reset();
        // JUCE hands this type to the next processor constructed on the thread, so it must be set
        // before the constructor runs. It is put back right afterwards, so that later processors
        // do not inherit it.
        juce::AudioProcessor::setTypeOfNextNewPlugin(standalone ? juce::AudioProcessor::wrapperType_Standalone
                                                                : juce::AudioProcessor::wrapperType_VST3);
        processor = std::make_unique<ZavrinAudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
        auto& window = openWindow();
        ASSERT_EQ(window.footer.hosted, !standalone);
        // The standalone case compares with the tempo shown before the tick, since there the
        // footer must ignore the host's values altogether.
        const double before = window.footer.tempoSelector.value;
        processor->engine.hostSyncEnabled.store(true);
        processor->engine.hostTempo.store(97.0);
        window.poll();
        if (standalone)
        {
            EXPECT_EQ(window.footer.tempoSelector.value, before);
            EXPECT_FALSE(window.footer.syncButton.getToggleState());
        }
        else
        {
            EXPECT_EQ(window.footer.tempoSelector.value, 97.0);
            EXPECT_TRUE(window.footer.syncButton.getToggleState());
        }
        processor->engine.hostSyncEnabled.store(false);
        editor.reset();
    }
}

TEST_F(WindowPoll, TheMeterTakesTheOutputPeakEachTick)
{
    auto& window = openWindow();
    processor->engine.outputPeak.store(0.5f); // about -6 dB
    window.poll();
    // The tick reads the peak and puts zero in its place, so the next tick measures only what has
    // sounded since.
    EXPECT_EQ(processor->engine.outputPeak.load(), 0.0f) << "taken whole";
    const float level = window.footer.outputSlider.meterLevel;
    EXPECT_GT(level, 0.0f);
    // Two seconds of ticks with the peak at zero. Only the direction is checked, so the test does
    // not depend on the exact speed of the fall.
    for (int i = 0; i < 60; ++i)
        window.poll();
    EXPECT_LT(window.footer.outputSlider.meterLevel, level) << "and falls back in silence";
}

TEST_F(WindowPoll, AStrumEditRequestSelectsTheStrumTabOnce)
{
    auto& window = openWindow();
    // Calls the panel's hook as its strum control would. Both tab buttons and the step grid's mode
    // have to change together, or the highlighted tab would not match the steps shown.
    window.performancePanel.onStrumEditRequested();
    EXPECT_EQ(window.phraseEditor.strumTab.visualState, zavrin::ButtonVisualState::Selected);
    EXPECT_EQ(window.phraseEditor.phraseTab.visualState, zavrin::ButtonVisualState::Normal);
    EXPECT_EQ(window.phraseEditor.stepGrid.mode, StepGridComponent::Mode::Strum);
}

// Collects the kind of each surface exit in order and ignores entries, so a test can tell how a
// dialog was closed and how often.
struct ExitRecorder : zavrin::ui::SurfaceObservationRecorder
{
    std::vector<std::int32_t> exits;
    void enterSurface(std::int32_t, std::int32_t, double) override {}
    void exitSurface(std::int32_t kind, double) override { exits.push_back(kind); }
};

TEST_F(WindowPoll, ASynthModeChangedElsewhereClosesTheModeQuestionAndFollowsTheMode)
{
    auto& window = openWindow();
    ASSERT_FALSE(window.lastSimplifiedMode);
    ExitRecorder recorder;
    // Installed only after the window is open, so exits reported while it was being built are not
    // counted.
    zavrin::ui::setSurfaceObservationRecorder(&recorder);
    window.modeMismatchModal.setVisible(true);
    int closed = 0;
    window.modeMismatchModal.onCancel = [&closed] { ++closed; };

    // The mode is changed in the engine alone, as a change from outside the window would be. The
    // window notices because the value differs from `lastSimplifiedMode`.
    processor->engine.simplifiedMode = true;
    window.poll();
    // The recorder is registered by plain pointer and lives on this stack. It is taken out before
    // the first fatal check, which could otherwise leave the function with the pointer still
    // registered.
    zavrin::ui::setSurfaceObservationRecorder(nullptr);

    EXPECT_FALSE(window.modeMismatchModal.isVisible());
    // The dialog's cancel callback runs as well, so whoever opened the question learns that it was
    // dropped.
    EXPECT_EQ(closed, 1);
    ASSERT_EQ(recorder.exits.size(), 1u);
    EXPECT_EQ(recorder.exits[0], static_cast<std::int32_t>(zavrin::ExitKind::Close));
    EXPECT_TRUE(window.lastSimplifiedMode);
    EXPECT_FALSE(window.modMatrixPanel.isVisible());
    EXPECT_EQ(window.settingsModal.simplifiedButton.visualState, zavrin::ButtonVisualState::On);
    EXPECT_EQ(window.settingsModal.advancedButton.visualState, zavrin::ButtonVisualState::Normal);

    // Nothing changes on the next tick: the dialog is not closed twice.
    window.poll();
    EXPECT_EQ(closed, 1);

    processor->engine.simplifiedMode = false;
    window.poll();
    EXPECT_TRUE(window.modMatrixPanel.isVisible());
    EXPECT_EQ(window.settingsModal.advancedButton.visualState, zavrin::ButtonVisualState::On);
}

TEST_F(WindowPoll, AnLfoTabChoosesTheMatrixCellOnlyWhileTheMatrixPageShows)
{
    auto& window = openWindow();
    auto& grid = window.modMatrixPanel.grid;
    ASSERT_FALSE(grid.destRows.empty());
    // Starts on the last row, so that a destination that is kept can be told from the fallback,
    // which is the first row.
    processor->modMatrixSelection = {0, static_cast<std::int32_t>(grid.destRows.back().dest)};

    window.modMatrixPanel.setVisible(false);
    window.lfoPanel.onLfoTabChosen(1);
    EXPECT_EQ(processor->modMatrixSelection.source, 0) << "the page is hidden: nothing changes";

    window.modMatrixPanel.setVisible(true);
    window.lfoPanel.onLfoTabChosen(1);
    EXPECT_EQ(processor->modMatrixSelection.source, static_cast<std::int32_t>(zavrin::ModSource::lfo2));
    EXPECT_EQ(processor->modMatrixSelection.destination, static_cast<std::int32_t>(grid.destRows.back().dest));
    // The grid has its own highlighted cell, which must move along with the processor's selection.
    EXPECT_EQ(grid.selectedSource, static_cast<int>(zavrin::ModSource::lfo2));

    // A destination the grid does not list gives way to its first row.
    processor->modMatrixSelection.destination = 99;
    window.lfoPanel.onLfoTabChosen(0);
    EXPECT_EQ(processor->modMatrixSelection.source, static_cast<std::int32_t>(zavrin::ModSource::lfo));
    EXPECT_EQ(processor->modMatrixSelection.destination, static_cast<std::int32_t>(grid.destRows.front().dest));
    EXPECT_EQ(grid.selectedDestination, static_cast<int>(grid.destRows.front().dest));
}

TEST_F(WindowPoll, RatchetButtonsLightWhileHeldByKeyOrMidiButNeverInEditMode)
{
    auto& window = openWindow();
    auto& grid = window.phraseGrid;
    window.poll();
    EXPECT_FALSE(grid.ratchetDupletButton.getToggleState());
    // The two buttons are lit by different routes: the duplet by a key flag in the grid, the
    // triplet by the processor's count of MIDI holders. Either route has to be enough.
    grid.dupletKeyHeld = true;
    processor->midiActionInputs.tripletHolders = 1;
    window.poll();
    EXPECT_TRUE(grid.ratchetDupletButton.getToggleState());
    EXPECT_TRUE(grid.ratchetTripletButton.getToggleState());
    // The key and the MIDI holder are both still down, so edit mode alone is what darkens the
    // buttons.
    grid.editMode = true;
    window.poll();
    EXPECT_FALSE(grid.ratchetDupletButton.getToggleState());
    EXPECT_FALSE(grid.ratchetTripletButton.getToggleState());
}

TEST_F(WindowPoll, UndoButtonsShowInEditModeWhileTheirHistoryHasEntries)
{
    auto& window = openWindow();
    auto& grid = window.chordGrid;
    window.poll();
    EXPECT_FALSE(grid.undoButton.isEnabled());
    // One saved copy of the chords is enough to give the history an entry. The button's enabled
    // and highlighted states follow the history; its visibility needs edit mode as well.
    processor->engine.chordUndoHistory.push_back(processor->engine.chords);
    window.poll();
    EXPECT_TRUE(grid.undoButton.isEnabled());
    EXPECT_EQ(grid.undoButton.visualState, zavrin::ButtonVisualState::Selected);
    EXPECT_FALSE(grid.undoButton.isVisible()) << "only in edit mode";
    grid.editMode = true;
    window.poll();
    EXPECT_TRUE(grid.undoButton.isVisible());
    // Edit mode is still on here, so the button disappears because the history is empty.
    processor->engine.chordUndoHistory.clear();
    window.poll();
    EXPECT_FALSE(grid.undoButton.isVisible());
    EXPECT_EQ(grid.undoButton.visualState, zavrin::ButtonVisualState::Normal);
}

TEST_F(WindowPoll, ChordEditContextFollowsTheSearchDialogAndTheGridsEditMode)
{
    auto& window = openWindow();
    window.setVisible(true);
    // A JUCE component counts as showing only when it is visible and sits in a native window. The
    // edit context is checked here with a window that really shows, so one is created for it.
    window.addToDesktop(0);
    ASSERT_TRUE(window.isShowing());

    window.chordGrid.editMode = true;
    window.chordGrid.selection.selected[4] = true;
    // The selection keeps its count apart from the flags, so it must be recounted after a flag is
    // written by hand and before the callback reads it.
    window.chordGrid.selection.recount();
    window.chordGrid.onSelectionChanged();
    EXPECT_TRUE(processor->chordEditActive.load());
    EXPECT_EQ(processor->chordEditPad.load(), 4);
    EXPECT_FALSE(processor->chordEditToSearch.load());

    window.chordGrid.selection.selected[5] = true;
    window.chordGrid.selection.recount();
    window.chordGrid.onSelectionChanged();
    EXPECT_EQ(processor->chordEditPad.load(), -1) << "two pads selected: none captures";

    // Opens the search for pad 7 while pads 4 and 5 are still selected. The dialog's pad wins over
    // the selection, so the pad for captures goes from -1 to 7.
    window.chordGrid.onEditChordRequested(7);
    window.refreshChordEditContext();
    EXPECT_TRUE(processor->chordEditToSearch.load()) << "the open search takes the capture";
    EXPECT_EQ(processor->chordEditPad.load(), 7);

    // Either the open search or edit mode keeps chord editing active, so both are switched off
    // before it is expected to end.
    window.chordSearchModal.setVisible(false);
    window.chordGrid.editMode = false;
    window.refreshChordEditContext();
    EXPECT_FALSE(processor->chordEditActive.load());
    window.removeFromDesktop();
}

TEST_F(WindowPoll, OpeningTheChordSearchOnAPadShowsItsChord)
{
    auto& window = openWindow();
    auto& search = window.chordSearchModal;
    int opened = 0;
    search.onOpened = [&opened] { ++opened; };

    zavrin::Chord chord = processor->engine.chord(3);
    // The name checked below needs a chord with notes; an empty pad would open with empty fields.
    ASSERT_GT(chord.count, 0);
    chord.spelling = zavrin::ChordSpelling::flats;
    zavrin::copyFixedText(chord.label, "My chord");
    // The search reads the pad from the engine when it opens, so the altered chord has to be
    // stored before the request.
    processor->engine.setChord(3, chord);
    window.chordGrid.onEditChordRequested(3);
    EXPECT_TRUE(search.isVisible());
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(search.pad, 3);
    // The search field shows the chord's name as derived with the pad's spelling, and the pad's
    // own label goes to the other field. "My chord" must therefore not appear here.
    const auto spelled = zavrin::spelledChordName(processor->engine.chord(3), zavrin::ChordSpelling::flats);
    EXPECT_EQ(search.searchInput.editor().getText().toStdString(), std::string(zavrin::fixedTextView(spelled)));
    EXPECT_EQ(search.labelInput.editor().getText(), "My chord");
    // Hidden first, so that the visibility check after the next request proves a second opening.
    search.setVisible(false);

    // An empty pad leaves both fields empty.
    processor->engine.setChord(5, zavrin::Chord{});
    window.chordGrid.onEditChordRequested(5);
    EXPECT_TRUE(search.isVisible());
    EXPECT_TRUE(search.searchInput.editor().getText().isEmpty());
    EXPECT_TRUE(search.labelInput.editor().getText().isEmpty());
}

TEST_F(WindowPoll, ThePhraseEditorStaysOnThePhraseThatStepsAndReloadsWhenItChanges)
{
    auto& window = openWindow();
    seq().displayPad = 6;
    seq().displayStep = 3;
    window.phraseGrid.onPadSelected(2);
    EXPECT_EQ(window.phraseEditor.editedPad, 6) << "a phrase steps: the editor stays on it";
    // With no step playing, the same selection is followed, although `displayPad` still says 6:
    // the step decides, not the pad.
    seq().displayStep = -1;
    window.phraseGrid.onPadSelected(2);
    EXPECT_EQ(window.phraseEditor.editedPad, 2);

    // Pad 2 changes in the engine; the editor shows it again only when told that pad 2 changed.
    zavrin::Phrase changedPhrase = window.phraseEditor.stepGrid.shownPhrase;
    changedPhrase.rows[0][5] = {true, 3};
    {
        const zavrin::EngineLockGuard guard(processor->engineLock);
        processor->engine.setPhrase(2, changedPhrase);
    }
    zavrin::PadSelection<16> changed;
    changed.selected[9] = true;
    changed.recount();
    // Cleared so that the next check shows the callback making the phrase grid active, even when
    // the edited pad is not among those that changed.
    window.activeGrid = nullptr;
    window.phraseGrid.onPadsChanged(changed);
    EXPECT_FALSE(window.phraseEditor.stepGrid.shownPhrase == changedPhrase) << "the edited phrase did not change";
    EXPECT_EQ(window.activeGrid, &window.phraseGrid);
    // Pad 2 joins pad 9 in the set, and now the editor loads the stored phrase again. It has to
    // look for its own pad in the set, not just at whether the set has entries.
    changed.selected[2] = true;
    changed.recount();
    window.phraseGrid.onPadsChanged(changed);
    EXPECT_EQ(window.phraseEditor.editedPad, 2);
    EXPECT_TRUE(window.phraseEditor.stepGrid.shownPhrase == changedPhrase);
}

TEST_F(WindowPoll, HoldSwitchedOffDarkensThePadsNoLongerHeld)
{
    auto& window = openWindow();
    notify(true, 4, true);
    notify(false, 5, true);
    // The latches go on between press and release: each release then finds hold active and leaves
    // its pad lit with nothing holding it.
    processor->engine.chordHoldLatch = true;
    processor->engine.phraseHoldLatch = true;
    notify(true, 4, false);
    notify(false, 5, false);
    ASSERT_EQ(litPads(window.chordGrid), "4");
    ASSERT_EQ(litPads(window.phraseGrid), "5");
    // The engine's latch flags are still set and no tick follows, so the pads go dark through
    // these two callbacks alone.
    window.performancePanel.onChordHoldReleased();
    window.performancePanel.onPhraseHoldReleased();
    EXPECT_EQ(litPads(window.chordGrid), "");
    EXPECT_EQ(litPads(window.phraseGrid), "");
}

// ---- The poll's pace -------------------------------------------------------------------------------

// Ticks the poll until it rests; false when it still runs at full pace after ten seconds of ticks (a
// meter falling back from a loud peak moves for a while).
bool pollUntilResting(ZavrinAudioProcessorEditor& window)
{
    // The state is checked before each tick, so a window already at rest is not ticked at all.
    for (int i = 0; i < 300 && !window.pollResting(); ++i)
        window.poll();
    return window.pollResting();
}

TEST_F(WindowPoll, ThePollRestsWhileNothingMovesAndRunsWhileAnythingDoes)
{
    struct Case
    {
        const char* name;
        std::function<void(ZavrinAudioProcessor&, ZavrinAudioProcessorEditor&)> move;
        std::function<void(ZavrinAudioProcessor&, ZavrinAudioProcessorEditor&)> stop;
    };
    const Case cases[] = {
        {"sound on the meter", [](auto& p, auto&) { p.engine.outputPeak.store(0.5f); },
         [](auto& p, auto&) { p.engine.outputPeak.store(0.0f); }},
        {"a phrase stepping", [](auto& p, auto&) { p.engine.sequencer.displayStep = 3; },
         [](auto& p, auto&) { p.engine.sequencer.displayStep = -1; }},
        {"a chord press waiting for its line", [](auto& p, auto&) { p.engine.sequencer.chordPressQueued = true; },
         [](auto& p, auto&) { p.engine.sequencer.chordPressQueued = false; }},
        {"the paused transport's glow", [](auto& p, auto&) { p.engine.playing.store(false); },
         [](auto& p, auto&) { p.engine.playing.store(true); }},
        {"a notice fading", [](auto&, auto& w) { w.noticeToast.setVisible(true); },
         [](auto&, auto& w) { w.noticeToast.setVisible(false); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto& window = openWindow();
        // A paused transport glows and so counts as movement, as one of the cases shows; without
        // this the window would never come to rest.
        processor->engine.playing.store(true);
        EXPECT_FALSE(window.pollResting()) << "a window opens at full pace";
        ASSERT_TRUE(pollUntilResting(window));
        EXPECT_EQ(window.pollIntervalMs(), zavrin::ui::kRestingPollIntervalMs);

        // The resting tick sees the movement and goes back to full pace for as long as it lasts.
        c.move(*processor, window);
        // Three times the quiet span that leads to rest. Movement seen only on the first tick
        // would let the poll fall back to its resting pace well before the end.
        for (int i = 0; i < 3 * zavrin::ui::kQuietTicksBeforeRest; ++i)
        {
            window.poll();
            // The first tick shows that the poll wakes at once, the last that steady movement has
            // kept it awake.
            if (i == 0 || i == 3 * zavrin::ui::kQuietTicksBeforeRest - 1)
            {
                EXPECT_EQ(window.pollIntervalMs(), zavrin::ui::kPollIntervalMs) << "tick " << i;
            }
            // The meter takes the peak whole each tick; the sound goes on.
            if (processor->engine.outputPeak.load() == 0.0f && std::string(c.name) == "sound on the meter")
                processor->engine.outputPeak.store(0.5f);
        }
        c.stop(*processor, window);
        EXPECT_TRUE(pollUntilResting(window)) << "rests again once it stopped";
        editor.reset();
    }
}

TEST_F(WindowPoll, MidiKeysAndThePointerWakeARestingPoll)
{
    struct Case
    {
        const char* name;
        std::function<void(ZavrinAudioProcessorEditor&)> wake;
    };
    const Case cases[] = {
        {"a MIDI pad press", [this](auto&) { notify(true, 3, true); }},
        {"a key", [](auto& w) { w.keyPressed(juce::KeyPress('x')); }},
        {"the pointer over a pad",
         [](auto& w) {
             auto& pad = *w.chordGrid.pads[0];
             // The window itself receives the event, with the pad as the component it happened on,
             // so moves over its children wake the poll too.
             w.mouseMove(zavrin::test::mouseEventAt(pad, pad.getLocalBounds().getCentre().toFloat()));
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto& window = openWindow();
        ASSERT_TRUE(pollUntilResting(window));
        c.wake(window);
        EXPECT_FALSE(window.pollResting());
        // Waking shortens the wait to 1 ms instead of ticking on the spot; the tick that follows
        // sets the ordinary full pace.
        EXPECT_EQ(window.pollIntervalMs(), 1) << "its next tick comes at once";
        window.poll();
        EXPECT_EQ(window.pollIntervalMs(), zavrin::ui::kPollIntervalMs);
        editor.reset();
    }
}

// A controller's message goes from the audio thread's block through the dispatcher to the message
// thread. Its pad light and its learned mapping show as the hooks deliver them, before the resting
// poll's next tick, and the poll is back at full pace for what follows (the light's breathing, the
// notice's fade).
TEST_F(PlayingPoll, AControllersPadLightAndLearnedMappingShowBeforeTheRestingPollTicks)
{
    if (!zavrin::test::messageLoopAvailable())
        GTEST_SKIP() << "the message loop already ran in this process (run each test on its own, as CTest does)";
    struct Case
    {
        const char* name;
        juce::MidiMessage message;
        std::function<void(ZavrinAudioProcessorEditor&)> prepare;
        std::function<bool(ZavrinAudioProcessorEditor&)> shown;
    };
    const Case cases[] = {
        {"a chord pad pressed by a note", juce::MidiMessage::noteOn(1, 36, 0.8f), [](auto&) {},
         [](auto& w) { return w.chordGrid.pads[0]->lit; }},
        {"a controller learned", juce::MidiMessage::controllerEvent(1, 74, 90),
         [this](auto& w) {
             w.setMidiLearnMode(true);
             processor->learnTarget = zavrin::MidiTarget::parameter("filterCutoff");
             w.midiLearnOverlay.armedControl = &w.footer;
         },
         [](auto& w) { return w.noticeToast.isVisible() && w.noticeToast.message.contains("CC74"); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto& window = openWindow();
        c.prepare(window);
        // The effect must not be visible yet, or the wait below would end without the message
        // having done anything.
        ASSERT_FALSE(c.shown(window));
        // What the set-up handed over (learn mode's reset) goes through the dispatcher first.
        ASSERT_EQ(zavrin::test::runMessageLoopUntil([&] { return !processor->midiDispatchPending.load(); }, 10000),
                  zavrin::test::MessageLoopResult::ConditionMet);
        ASSERT_TRUE(pollUntilResting(window));

        // Right after a resting tick the block runs, as the audio thread would run it, so that the
        // next tick is a whole resting interval away.
        int phase = 0;
        std::int64_t ticksAtBlock = -1;
        std::int64_t ticksAtShow = -1;
        bool restingAtShow = true;
        // Taken after the poll came to rest. The count has to move past this value before the
        // block runs, which shows that the window's own timer ticked.
        const std::int64_t ticksBefore = window.pollTicks;
        // The condition is evaluated again and again while real messages and timers run. Phase 0
        // waits for a resting tick and then runs the block; phase 1 waits for the result to show.
        // Returning false keeps the loop going.
        const auto result = zavrin::test::runMessageLoopUntil(
            [&] {
                if (phase == 0)
                {
                    if (window.pollTicks == ticksBefore)
                        return false;
                    // A fatal assertion needs a function that returns nothing, so inside this
                    // condition only the non-fatal kind can be used.
                    EXPECT_TRUE(window.pollResting());
                    juce::AudioBuffer<float> buffer(2, kBlock);
                    juce::MidiBuffer midi;
                    midi.addEvent(c.message, 0);
                    // Read before the block runs, so ticks that come during or after it are
                    // counted against it.
                    ticksAtBlock = window.pollTicks;
                    processor->processBlock(buffer, midi);
                    phase = 1;
                    return false;
                }
                if (!c.shown(window))
                    return false;
                // The tick count and the pace are noted in the same round in which the result is
                // first seen; later ticks would blur both.
                ticksAtShow = window.pollTicks;
                restingAtShow = window.pollResting();
                return true;
            },
            10000);
        ASSERT_EQ(result, zavrin::test::MessageLoopResult::ConditionMet) << "phase " << phase;
        // A tick already due in the round that ran the block may come before the drain; a resting
        // interval never passes.
        EXPECT_LE(ticksAtShow - ticksAtBlock, 1) << "shown without waiting for the resting poll";
        EXPECT_FALSE(restingAtShow) << "the poll woke with the message";
        editor.reset();
    }
}

// JUCE's text editor listens to the whole desktop's pointer, which keeps a 100 ms pointer poll
// running while any editor exists: the open window has none until something is typed.
TEST_F(WindowPoll, AnOpenWindowHoldsNoTextEditor)
{
    auto& window = openWindow();
    std::vector<juce::String> editors;
    // The function calls itself through the captured reference and goes down the whole component
    // tree. Hidden children are included, since an editor in a closed dialog counts as well. Each
    // find is noted as "parent/name", so a failure says where the editor sits.
    std::function<void(juce::Component&)> walk = [&](juce::Component& c) {
        if (dynamic_cast<juce::TextEditor*>(&c) != nullptr)
            editors.push_back(c.getParentComponent() != nullptr ? c.getParentComponent()->getName() + "/" + c.getName()
                                                                : c.getName());
        for (auto* child : c.getChildren())
            walk(*child);
    };
    walk(window);
    EXPECT_TRUE(editors.empty()) << editors.size() << " editors, the first in " << (editors.empty() ? "" : editors[0]);
}

} // namespace
