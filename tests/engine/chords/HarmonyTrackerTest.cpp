/*
 * Feeds HarmonyTracker one audio tick at a time and reads its public frame, analysis, pending
 * chord and counters after each step. Held notes must stay the same for 20 ms before they become
 * the latched chord; once the keys are up, that chord lasts for the release hold and then its
 * analysis is cleared. Time advances through the sample counts passed to update(), so the tests
 * count ticks and often check the one just before a limit as well as the one that reaches it.
 * prepare() has to come first, since it sets the sample rate and wipes the state.
 */
#include "engine/chords/HarmonyTracker.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zavrin;

namespace
{

// Notes keep the order given and all get the same weight. A test passes no more notes than the
// list's arrays hold, each within the int8_t range.
HeldNoteList held(std::vector<int> notes, float weight = 1.0f)
{
    HeldNoteList list;
    list.count = static_cast<int>(notes.size());
    for (std::size_t i = 0; i < notes.size(); ++i)
    {
        list.notes[i] = static_cast<std::int8_t>(notes[i]);
        list.weights[i] = weight;
    }
    return list;
}

// Copies just the first count entries; array slots behind them are not part of the chord.
std::vector<int> notesOf(const HeldNoteList& list)
{
    return std::vector<int>(list.notes.begin(), list.notes.begin() + list.count);
}

// A tracker at 48 kHz fed 32-sample ticks with the default hold and harmonic limit.
struct HarmonyTrackerTicks : testing::Test
{
    HarmonyTracker tracker;
    HarmonyTiming timing;
    std::uint32_t noteOns = 0;
    // In seconds. At 48 kHz, 2.0 is 96000 samples or 3000 ticks of 32. It is passed with each
    // update(), so a test may change it between ticks.
    float releaseHold = 2.0f;
    int harmonicLimit = 8;

    void SetUp() override { tracker.prepare(48000.0); }

    void tick(const HeldNoteList& notes, int root = 0, int ticks = 1, int tickSamples = 32)
    {
        for (int i = 0; i < ticks; ++i)
            tracker.update(notes, root, noteOns, timing, releaseHold, harmonicLimit, tickSamples);
    }

    // 30 ticks of 32 samples are 960 samples, exactly 20 ms at 48 kHz and so the fewest that latch
    // a new chord.
    void commit(const HeldNoteList& notes, int root = 0) { tick(notes, root, 30); }
};

} // namespace

TEST(HarmonyTracker, CommitsANewChordAfterTwentyMilliseconds)
{
    struct Case
    {
        double sampleRate;
        int tickSamples;
        int commitTick;
    };
    // 960 samples at 48 kHz (the 30th tick); 882 at 44.1 kHz needs 28 ticks of 32.
    for (const Case c :
         {Case{48000.0, 32, 30}, Case{44100.0, 32, 28}, Case{96000.0, 64, 30}, Case{48000.0, 960, 1}})
    {
        SCOPED_TRACE(testing::Message() << c.sampleRate << " Hz, ticks of " << c.tickSamples);
        HarmonyTracker tracker;
        tracker.prepare(c.sampleRate);
        const HeldNoteList chord = held({60, 64, 67});
        for (int t = 1; t <= c.commitTick; ++t)
        {
            tracker.update(chord, 0, 3, HarmonyTiming{}, 2.0f, 8, c.tickSamples);
            // active follows the keys from the first tick, while latched and valid wait for the
            // commit.
            EXPECT_TRUE(tracker.frame.active);
            EXPECT_EQ(tracker.frame.latched, t == c.commitTick) << "tick " << t;
            EXPECT_EQ(tracker.analysis.valid, t == c.commitTick) << "tick " << t;
        }
        EXPECT_EQ(tracker.frame.changeCount, 1);
        EXPECT_EQ(notesOf(tracker.frame.heldNotes), (std::vector<int>{60, 64, 67}));
        EXPECT_EQ(tracker.frame.pitchClassMask, 0b000010010001);
        EXPECT_EQ(tracker.frame.rootPitchClass, 0);
        // A commit also empties the pending chord and its timer, so the next change starts
        // counting from zero.
        EXPECT_EQ(tracker.pending.count, 0);
        EXPECT_EQ(tracker.pendingSamples, 0.0);
        EXPECT_NEAR(tracker.analysis.roughness, 0.083333f, 1e-5);
    }
}

TEST_F(HarmonyTrackerTicks, AChangeWithinTheDebounceRestartsTheWait)
{
    // The two sets last 39 ticks together, more than the 30 needed, yet nothing is latched by
    // then: the wait counts from the last change of the set. The 30th tick of the full triad
    // commits it.
    tick(held({60, 64}), 0, 10);
    tick(held({60, 64, 67}), 0, 29);
    EXPECT_FALSE(tracker.frame.latched);
    tick(held({60, 64, 67}));
    EXPECT_TRUE(tracker.frame.latched);
    EXPECT_EQ(notesOf(tracker.frame.heldNotes), (std::vector<int>{60, 64, 67}));
    EXPECT_EQ(tracker.frame.changeCount, 1) << "the first set never settled";
}

TEST_F(HarmonyTrackerTicks, TheCurrentChordStaysWhileTheNextSettles)
{
    commit(held({60, 64, 67}));
    // One tick short of the commit, the new root is held back along with the new notes, so the
    // frame still pairs the old chord with its own root 0.
    tick(held({57, 60, 64}), 9, 29);
    EXPECT_EQ(notesOf(tracker.frame.heldNotes), (std::vector<int>{60, 64, 67}));
    EXPECT_EQ(tracker.frame.rootPitchClass, 0);
    EXPECT_TRUE(tracker.analysis.valid);
    EXPECT_NEAR(tracker.analysis.lowestHz, 261.626f, 1e-3);

    tick(held({57, 60, 64}), 9);
    EXPECT_EQ(notesOf(tracker.frame.heldNotes), (std::vector<int>{57, 60, 64}));
    EXPECT_EQ(tracker.frame.changeCount, 2);
    EXPECT_EQ(tracker.frame.rootPitchClass, 9);
    EXPECT_NEAR(tracker.analysis.lowestHz, 220.0f, 1e-3);
    // rootHz is not the played A: 55 Hz lies two octaves below note 57 at 220 Hz.
    EXPECT_NEAR(tracker.analysis.rootHz, 55.0f, 1e-4);
}

TEST_F(HarmonyTrackerTicks, ReleaseHoldKeepsTheChordThenClearsTheAnalysis)
{
    struct Case
    {
        float holdSeconds;
        int holdTicks;
    };
    // Ticks are seconds times 48000 over 32: 0.5 s is 24000 samples or 750 ticks, and 0.01 s is
    // 480 samples or 15 ticks.
    for (const Case c : {Case{2.0f, 3000}, Case{0.5f, 750}, Case{0.01f, 15}})
    {
        SCOPED_TRACE(c.holdSeconds);
        tracker.prepare(48000.0);
        releaseHold = c.holdSeconds;
        commit(held({60, 64, 67}));
        tick(held({}), -1, c.holdTicks - 1);
        EXPECT_FALSE(tracker.frame.active);
        EXPECT_TRUE(tracker.frame.latched);
        EXPECT_TRUE(tracker.analysis.valid);

        tick(held({}), -1);
        EXPECT_FALSE(tracker.frame.latched);
        EXPECT_FALSE(tracker.analysis.valid);
        EXPECT_EQ(tracker.analysis.registerHeight, 0.5f);
        // 0 differs from the limits these tests pass in, so a cleared analysis cannot be taken for
        // a cached one.
        EXPECT_EQ(tracker.analyzedHarmonicLimit, 0);
        EXPECT_EQ(notesOf(tracker.frame.heldNotes), (std::vector<int>{60, 64, 67})) << "the notes stay";
    }
}

TEST_F(HarmonyTrackerTicks, TheSameChordAgainIsNotANewChange)
{
    commit(held({60, 64, 67}));
    // 1000 of the 3000 hold ticks pass, so the chord is still latched when the keys return.
    tick(held({}), -1, 1000);
    // Struck again within the hold: current at once, no new commit.
    ++noteOns;
    tick(held({60, 64, 67}, 0.5f));
    EXPECT_EQ(tracker.frame.changeCount, 1);
    EXPECT_TRUE(tracker.frame.active);
    EXPECT_EQ(tracker.frame.noteOnCount, 1u);
    EXPECT_EQ(tracker.releaseSamples, 0.0) << "holding notes restarts the release";
    // Had the earlier 1000 ticks still counted, the chord would be gone after 2000 more. It
    // survives 2999, so the release timer did start again from zero.
    tick(held({}), -1, 2999);
    EXPECT_TRUE(tracker.frame.latched);

    // After the hold has run out the same notes are a new chord again.
    tick(held({}), -1);
    EXPECT_FALSE(tracker.frame.latched);
    commit(held({60, 64, 67}));
    EXPECT_EQ(tracker.frame.changeCount, 2);
    EXPECT_TRUE(tracker.analysis.valid);
}

TEST_F(HarmonyTrackerTicks, AnalysisIsRedoneOnlyWhenItsInputsChange)
{
    commit(held({60, 64, 67}));
    const float rootHz = tracker.analysis.rootHz;
    // A value the analysis would never produce shows whether the next tick recomputed it.
    tracker.analysis.roughness = 42.0f;
    // The weights drop from 1.0 to 0.3 and the marker survives, so a change of weight alone does
    // not trigger a new analysis.
    tick(held({60, 64, 67}, 0.3f), 0, 5);
    EXPECT_EQ(tracker.analysis.roughness, 42.0f) << "same chord, root and limit: cached";

    struct Step
    {
        const char* name;
        int root;
        int harmonicLimit;
    };
    // The steps build on each other so that each changes a single input: first the root goes from
    // 0 to 7, then the limit from 8 to 3 while the root stays 7.
    for (const Step step : {Step{"root change", 7, 8}, Step{"harmonic limit change", 7, 3}})
    {
        SCOPED_TRACE(step.name);
        tracker.analysis.roughness = 42.0f;
        harmonicLimit = step.harmonicLimit;
        // One tick is enough here, because the note set is unchanged and nothing has to settle.
        tick(held({60, 64, 67}), step.root);
        EXPECT_NEAR(tracker.analysis.roughness, 0.083333f, 1e-5);
        EXPECT_EQ(tracker.frame.changeCount, 1) << "a root or limit change is not a new chord";
        EXPECT_EQ(tracker.analyzedRootPitchClass, step.root);
        EXPECT_EQ(tracker.analyzedHarmonicLimit, step.harmonicLimit);
    }
    EXPECT_NE(tracker.analysis.rootHz, rootHz);
    // 3 is the limit left by the last step. A direct call on the tracker's own frame must give the
    // same partials, which shows that the new limit reached the analysis.
    const HarmonyAnalysis expected = analyzeHarmony(tracker.frame, 3, 48000.0);
    EXPECT_EQ(tracker.analysis.partialCount, expected.partialCount);
    EXPECT_EQ(tracker.analysis.partialWeights, expected.partialWeights);
}

TEST_F(HarmonyTrackerTicks, FrameCarriesTimingAndNoteStartsEveryTick)
{
    timing.phraseRunning = true;
    timing.stepLengthSamples = 6000.0;
    timing.stepPositionSamples = 128.0;
    timing.gateLengthSamples = 3000.0;
    timing.tempoBpm = 96.0f;
    noteOns = 17;
    // No key is down and no chord is latched, yet timing and the note-on count must reach the
    // frame, since they do not wait for a commit.
    tick(held({}), -1);
    EXPECT_TRUE(tracker.frame.timing.phraseRunning);
    EXPECT_EQ(tracker.frame.timing.stepLengthSamples, 6000.0);
    EXPECT_EQ(tracker.frame.timing.stepPositionSamples, 128.0);
    EXPECT_EQ(tracker.frame.timing.gateLengthSamples, 3000.0);
    EXPECT_EQ(tracker.frame.timing.tempoBpm, 96.0f);
    EXPECT_EQ(tracker.frame.noteOnCount, 17u);
    EXPECT_FALSE(tracker.frame.active);
    EXPECT_FALSE(tracker.frame.latched);
}

TEST_F(HarmonyTrackerTicks, PrepareForgetsEverything)
{
    commit(held({60, 64, 67}));
    // Five ticks of a second chord leave pending notes and a running timer. Without them the
    // pending checks below would prove nothing, as a commit has already emptied both.
    tick(held({62, 65}), 2, 5);
    tracker.prepare(44100.0);
    EXPECT_EQ(tracker.sampleRate, 44100.0);
    EXPECT_EQ(tracker.frame.heldNotes.count, 0);
    EXPECT_EQ(tracker.frame.pitchClassMask, 0);
    EXPECT_EQ(tracker.frame.rootPitchClass, -1);
    EXPECT_FALSE(tracker.frame.active);
    EXPECT_FALSE(tracker.frame.latched);
    EXPECT_EQ(tracker.frame.changeCount, 0);
    EXPECT_EQ(tracker.frame.noteOnCount, 0u);
    EXPECT_EQ(tracker.frame.timing.tempoBpm, 120.0f);
    EXPECT_FALSE(tracker.analysis.valid);
    EXPECT_EQ(tracker.analysis.registerHeight, 0.5f);
    EXPECT_EQ(tracker.pending.count, 0);
    EXPECT_EQ(tracker.pendingSamples, 0.0);
    EXPECT_EQ(tracker.releaseSamples, 0.0);
    EXPECT_EQ(tracker.analyzedHarmonicLimit, 0);
    EXPECT_EQ(tracker.analyzedRootPitchClass, -1);
    EXPECT_EQ(tracker.analyzedChangeCount, 0);
}

TEST_F(HarmonyTrackerTicks, AllocatesNothingAfterConstruction)
{
    // Built before the scope opens, because held() takes a std::vector and that allocates.
    const HeldNoteList chords[] = {
        held({60, 64, 67}),
        held({36, 43, 48, 52, 55, 58, 60, 62, 64, 67, 70, 72}),
        held({57, 60, 64, 69}),
        held({}),
    };
    zavrin::test::AllocationScope scope;
    int changes = 0;
    for (int round = 0; round < 3; ++round)
        for (const HeldNoteList& chord : chords)
        {
            // The limit runs 2, 5, 8 and the root 0, 1, 2, so the inputs change each round. 40
            // ticks exceed the 30 for a commit, while the empty list stays far below the 3000
            // ticks of the hold.
            harmonicLimit = 2 + (round * 3);
            tick(chord, round, 40);
            // Kept here because prepare() sets changeCount back to 0.
            changes = tracker.frame.changeCount;
        }
    tracker.prepare(44100.0);
    EXPECT_EQ(scope.count(), 0);
    EXPECT_GT(changes, 3) << "the ticks did commit chords and run the analysis";
}
