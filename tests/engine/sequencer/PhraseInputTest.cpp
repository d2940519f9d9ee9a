#include "SequencerRig.h"

#include <gtest/gtest.h>

#include <climits>

using namespace zavrin;
using namespace zavrin::test;

namespace
{

constexpr auto grid = PhraseSequencer::padGrid;
constexpr auto midi = PhraseSequencer::scheduledMidi;
constexpr auto mapped = PhraseSequencer::mappedMidi;

// A chord armed and a phrase stepping on pad 0 with notes in every voice row.
struct RunningRig : SequencerRig
{
    Phrase phrase = phraseWith({0, 1, 2, 3, 4, 5}, {0, 2, 4, 6, 8, 10, 12, 14}, 2);

    explicit RunningRig(int pad = 0)
    {
        arm(libraryChord("C"));
        runPhrase(pad);
        seq.restartPending = false;
        trigger(phrase, 0);
    }
};

} // namespace

TEST(SequencerPhraseInput, PadsOutsideTheBankPressTheNearestPad)
{
    struct Case
    {
        int pad;
        int expected;
    };
    for (const Case c : {Case{20, 15}, Case{-3, 0}, Case{7, 7}, Case{INT_MIN, 0}, Case{INT_MAX, 15}})
    {
        SCOPED_TRACE(c.pad);
        SequencerRig rig;
        rig.seq.pressPhraseInput(c.pad, rig.synth, 0, grid);
        EXPECT_EQ(rig.seq.currentPad, c.expected);
        EXPECT_EQ(rig.seq.displayPad, c.expected);
        EXPECT_EQ(rig.seq.phraseInputs[static_cast<std::size_t>(c.expected)], grid);
    }
}

TEST(SequencerPhraseInput, ReleasingAPadNeverIndexesOutsideTheBank)
{
    SequencerRig rig;
    rig.seq.pressPhraseInput(0, rig.synth, 0, grid);
    const auto before = rig.seq.phraseInputs;
    for (const int pad : {-1, -3, 16, 1000, INT_MIN, INT_MAX})
    {
        SCOPED_TRACE(pad);
        EXPECT_EQ(rig.seq.releaseQueuedPhraseInput(pad, grid), 0);
    }
    EXPECT_EQ(rig.seq.phraseInputs, before);
}

TEST(SequencerPhraseInput, AQuantizedSwitchWaitsAndIsCancelledOrKeptOnRelease)
{
    struct Case
    {
        const char* name;
        bool hold;
        int releaseResult;
        bool switchStillWaits;
    };
    const Case cases[] = {
        {"released before the line: cancelled", false, 1, false},
        {"released under hold: kept", true, 2, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        RunningRig rig;
        rig.seq.setHold(c.hold, rig.synth);
        rig.seq.pressPhraseInput(3, rig.synth, 1, grid);
        EXPECT_TRUE(rig.seq.queuedPhrasePending);
        EXPECT_TRUE(rig.seq.phraseSwitchQueued);
        EXPECT_EQ(rig.seq.currentPad, 0); // the old phrase plays until the bar line
        EXPECT_EQ(rig.activeGates(), 4);

        EXPECT_EQ(rig.seq.releaseQueuedPhraseInput(3, grid), c.releaseResult);
        EXPECT_EQ(rig.seq.queuedPhrasePending, c.switchStillWaits);
        EXPECT_EQ(rig.seq.droppedPhraseCount, c.switchStillWaits ? 0u : 1u);
        EXPECT_EQ(rig.seq.currentPad, 0);
        // A second release of the same pad has nothing left to do.
        EXPECT_EQ(rig.seq.releaseQueuedPhraseInput(3, grid), 0);
    }
}

TEST(SequencerPhraseInput, ThePhraseRunsWhileAnySourceHoldsItsPad)
{
    RunningRig rig;
    rig.seq.pressPhraseInput(0, rig.synth, 0, midi); // the MIDI note on the same pad
    EXPECT_EQ(rig.seq.phraseInputs[0], grid | midi);

    rig.seq.releasePhraseInput(rig.synth, grid);
    EXPECT_TRUE(rig.seq.phraseRunning());
    EXPECT_EQ(rig.seq.phraseInputAny, midi);

    // A source that holds nothing lets go of nothing.
    rig.seq.releasePhraseInput(rig.synth, mapped);
    EXPECT_TRUE(rig.seq.phraseRunning());

    rig.seq.releasePhraseInput(rig.synth, midi);
    EXPECT_FALSE(rig.seq.phraseRunning());
    EXPECT_EQ(rig.seq.phraseInputAny, 0);
}

TEST(SequencerPhraseInput, TheLastReleaseStopsTheStepsAndTheChordSoundsOnItsOwn)
{
    for (const bool hold : {false, true})
    {
        SCOPED_TRACE(hold ? "hold on" : "hold off");
        RunningRig rig;
        rig.seq.setHold(hold, rig.synth);
        rig.seq.releaseAllPhraseInput(rig.synth);
        EXPECT_FALSE(rig.seq.phraseLatched);
        EXPECT_EQ(rig.seq.phraseRunning(), hold);
        if (hold)
        {
            EXPECT_EQ(rig.activeGates(), 4);
            continue;
        }
        EXPECT_EQ(rig.activeGates(), 0);
        EXPECT_EQ(rig.seq.displayStep, -1);
        EXPECT_TRUE(rig.seq.chordSustaining);
        // Only the chord is held now: the step's notes all ended and the chord was struck.
        const Chord& c = rig.seq.armedChord;
        EXPECT_EQ(rig.probe.held(), (std::vector<int>{c.notes[0], c.notes[1], c.notes[2], c.notes[0] + 12}));
    }
}

TEST(SequencerPhraseInput, HoldOffStopsAPhraseWhosePadsWereReleased)
{
    RunningRig rig;
    rig.seq.setHold(true, rig.synth);
    rig.seq.releaseAllPhraseInput(rig.synth);
    ASSERT_TRUE(rig.seq.phraseRunning());

    rig.seq.setHold(false, rig.synth);
    EXPECT_FALSE(rig.seq.phraseRunning());
    EXPECT_EQ(rig.activeGates(), 0);
    EXPECT_TRUE(rig.seq.chordSustaining);
}

TEST(SequencerPhraseInput, StoppingAndStartingTheTransportResumesOrRestarts)
{
    struct Case
    {
        const char* name;
        ResumeMode mode;
        bool finished; // the phrase had played its single pass
        bool expectResume;
    };
    const Case cases[] = {
        {"resume", ResumeMode::resume, false, true},
        {"from the start", ResumeMode::fromStart, false, false},
        {"resume after a single pass restarts", ResumeMode::resume, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        RunningRig rig;
        rig.seq.step = 5;
        rig.seq.phraseFinished = c.finished;
        const auto restarts = rig.seq.phraseRestartCount;

        rig.seq.setPlaying(false, rig.synth, ResumeMode::fromStart, 0.0);
        EXPECT_FALSE(rig.seq.playing);
        EXPECT_EQ(rig.seq.resumable, !c.finished);
        EXPECT_EQ(rig.activeGates(), 0);
        EXPECT_TRUE(rig.probe.held().empty());
        EXPECT_TRUE(rig.seq.phraseWaiting);
        EXPECT_TRUE(rig.seq.phraseLatched); // it starts again with the transport

        rig.seq.setPlaying(true, rig.synth, c.mode, 1234.0);
        EXPECT_EQ(rig.seq.resumePending, c.expectResume);
        EXPECT_EQ(rig.seq.restartPending, !c.expectResume);
        EXPECT_EQ(rig.seq.phraseRestartCount, restarts + (c.expectResume ? 0u : 1u));
        if (c.expectResume)
        {
            EXPECT_DOUBLE_EQ(rig.seq.resumePosition, 1234.0);
            EXPECT_EQ(rig.seq.displayStep, 5);
        }
        EXPECT_FALSE(rig.seq.phraseWaiting);
        EXPECT_FALSE(rig.seq.chordWaiting);
    }
}

TEST(SequencerPhraseInput, AChordArmedWhileStoppedEndsWhenThePhraseResumes)
{
    RunningRig rig;
    rig.seq.setPlaying(false, rig.synth, ResumeMode::fromStart, 0.0);
    EXPECT_TRUE(rig.seq.chordWaiting); // armed, silent until the transport runs

    rig.arm(libraryChord("F")); // sounds on its own while the transport stands
    rig.seq.updateWaitingForPlay();
    EXPECT_EQ(rig.probe.held().size(), 4u);
    EXPECT_FALSE(rig.seq.chordWaiting);

    rig.seq.setPlaying(true, rig.synth, ResumeMode::resume, 0.0);
    ASSERT_TRUE(rig.seq.resumePending);
    EXPECT_FALSE(rig.seq.chordSustaining);
    EXPECT_TRUE(rig.probe.held().empty());

    // The chord is the phrase's now, and releasing its pad leaves nothing behind.
    rig.trigger(rig.phrase, 6);
    EXPECT_EQ(rig.seq.disarmChordPress(rig.seq.armedPressId, rig.synth), ChordPressStatus::released);
    EXPECT_TRUE(rig.probe.held().empty());
}

TEST(SequencerPhraseInput, StartingTheTransportSoundsAnArmedChordWithoutAPhrase)
{
    SequencerRig rig;
    rig.arm(libraryChord("C"));
    rig.seq.setPlaying(false, rig.synth, ResumeMode::fromStart, 0.0);
    EXPECT_TRUE(rig.probe.held().empty());
    EXPECT_TRUE(rig.seq.chordWaiting);
    EXPECT_FALSE(rig.seq.phraseWaiting);

    rig.seq.setPlaying(true, rig.synth, ResumeMode::fromStart, 0.0);
    EXPECT_TRUE(rig.seq.chordSustaining);
    EXPECT_EQ(rig.probe.held().size(), 4u);
}

TEST(SequencerPhraseInput, UnderHostSyncAFirstStartWaitsForTheHostGrid)
{
    struct Case
    {
        const char* name;
        bool holdBeforeRelease;
        int releaseResult;
        bool stillWaits;
    };
    const Case cases[] = {
        {"released: cancelled", false, 1, false},
        {"held by phrase hold: kept", true, 2, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SequencerRig rig;
        rig.arm(libraryChord("C"));
        rig.seq.setPlaying(true, rig.synth, ResumeMode::fromStart, 0.0);
        rig.seq.hostSynced = true;
        rig.seq.pressPhraseInput(2, rig.synth, 4, midi);
        EXPECT_TRUE(rig.seq.queuedStartPending);
        EXPECT_TRUE(rig.seq.phraseSwitchQueued);
        EXPECT_FALSE(rig.seq.phraseRunning());
        EXPECT_TRUE(rig.seq.chordSustaining); // the chord sounds until the phrase starts

        if (c.holdBeforeRelease)
            rig.seq.setHold(true, rig.synth);
        EXPECT_EQ(rig.seq.releaseQueuedPhraseInput(2, midi), c.releaseResult);
        EXPECT_EQ(rig.seq.queuedStartPending, c.stillWaits);
        if (!c.stillWaits)
            continue;

        rig.seq.startQueuedPhrase(rig.synth);
        EXPECT_TRUE(rig.seq.phraseRunning());
        EXPECT_TRUE(rig.seq.phraseHeld);
        EXPECT_EQ(rig.seq.currentPad, 2);
        EXPECT_FALSE(rig.seq.phraseSwitchQueued);
        EXPECT_FALSE(rig.seq.chordSustaining);
        EXPECT_TRUE(rig.probe.held().empty());
    }
}

TEST(SequencerPhraseInput, RefiringAPadPressesItOnlyWhenSomethingMustChange)
{
    RunningRig rig;
    // The pad that plays: nothing to change.
    EXPECT_EQ(rig.seq.refirePhraseInput(0, rig.synth, 1, grid), 2);

    // Another pad: pressed again, waiting for the line.
    EXPECT_EQ(rig.seq.refirePhraseInput(4, rig.synth, 1, grid), 1);
    EXPECT_EQ(rig.seq.queuedPad, 4);
    // ...and once it waits, a refire of it changes nothing.
    EXPECT_EQ(rig.seq.refirePhraseInput(4, rig.synth, 1, grid), 2);

    // The playing pad again while the switch waits: the switch is cancelled.
    EXPECT_EQ(rig.seq.refirePhraseInput(0, rig.synth, 1, grid), 2);
    EXPECT_FALSE(rig.seq.queuedPhrasePending);
    EXPECT_EQ(rig.seq.droppedPhraseCount, 1u);

    // Without quantize the other pad starts at once.
    EXPECT_EQ(rig.seq.refirePhraseInput(4, rig.synth, 0, grid), 0);
    EXPECT_EQ(rig.seq.currentPad, 4);
}

TEST(SequencerPhraseInput, LoweringThePolyphonyEndsTheNotesOfTheVoicesGone)
{
    RunningRig rig;
    rig.seq.voices = 6;
    rig.seq.releaseAllGates(rig.synth);
    rig.trigger(rig.phrase, 2);
    ASSERT_EQ(rig.activeGates(), 6);
    const auto chord = rig.seq.armedChord;

    rig.seq.voices = 4;
    rig.seq.polyphonyChanged(rig.synth);
    EXPECT_EQ(rig.activeGates(), 4);
    for (const auto& gate : rig.seq.gates)
    {
        if (gate.active)
        {
            EXPECT_LT(gate.voice, 4);
        }
    }
    // Voices 0..3 of C major on six voices: C E G C+12 stay; voices 4 and 5 (E+12, G+12) end.
    const std::vector<int> expected = {chord.notes[0], chord.notes[1], chord.notes[2], chord.notes[0] + 12};
    EXPECT_EQ(rig.probe.held(), expected);
}

TEST(SequencerPhraseInput, AStartNowReplacesAHostSyncedStartThatWaited)
{
    // A host-synced start waits on pad 2; quantise then goes off and pad 5 starts at once. The waiting
    // start must be gone (and its glow told so), or it would later restart the phrase on pad 2.
    SequencerRig rig;
    rig.arm(libraryChord("C"));
    rig.seq.setPlaying(true, rig.synth, ResumeMode::fromStart, 0.0);
    rig.seq.hostSynced = true;
    rig.seq.pressPhraseInput(2, rig.synth, 4, midi);
    ASSERT_TRUE(rig.seq.queuedStartPending);
    const std::int32_t token = rig.seq.phraseQueueToken.load();

    rig.seq.pressPhraseInput(5, rig.synth, 0, midi);
    EXPECT_EQ(rig.seq.currentPad, 5);
    EXPECT_FALSE(rig.seq.queuedStartPending);
    EXPECT_FALSE(rig.seq.phraseSwitchQueued);
    EXPECT_NE(rig.seq.phraseQueueToken.load(), token);
}
