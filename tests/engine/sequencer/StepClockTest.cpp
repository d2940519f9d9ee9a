#include "ClockRig.h"
#include "SequencerRig.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

using namespace zavrin;
using namespace zavrin::test;

TEST(SequencerStepClock, SixteenthStepsLast6000SamplesAndSwingMovesTheOffbeats)
{
    struct Case
    {
        const char* name;
        float swing;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"straight", 0.0f, {0, 6000, 12000, 18000, 24000}},
        {"swing 0.5: long even steps, short odd ones", 0.5f, {0, 7500, 12000, 19500, 24000}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClockRig r;
        r.performance.swing = c.swing;
        r.performance.gate = 0.3f;
        r.startPhrase(phraseWith({0}, {0, 1, 2, 3, 4}));
        r.rig.probe.clearStarted();
        r.render(27000, 32);
        std::vector<int> onsets = r.onsets();
        ASSERT_EQ(onsets.size(), c.expected.size());
        for (std::size_t i = 0; i < onsets.size(); ++i)
            EXPECT_EQ(onsets[i] - onsets[0], c.expected[i]) << "note " << i;
        EXPECT_EQ(r.startedCount(), 5);
    }
}

TEST(SequencerStepClock, TimingDependsOnNeitherSampleRateNorBlockSize)
{
    // Notes on uneven steps, with swing, so that step lengths are fractional at some rates.
    const Phrase phrase = phraseWith({0}, {0, 1, 3, 6, 7, 10, 12, 15});
    const float swing = 0.3f;
    const float bpm = 117.0f;
    // Musical positions (beats) of the notes: with swing 0.3 the even step of each pair of
    // sixteenths lasts 0.2875 beat and the odd one 0.2125.
    const std::vector<double> expectedBeats = {0.0, 0.2875, 0.7875, 1.5, 1.7875, 2.5, 3.0, 3.7875};

    const double rates[] = {44100.0, 48000.0, 96000.0};
    const int blocks[] = {1, 7, 32, 512, 8192};
    for (double rate : rates)
    {
        for (int block : blocks)
        {
            SCOPED_TRACE(::testing::Message() << rate << " Hz, blocks of " << block);
            ClockRig r(rate);
            r.bpm = bpm;
            r.performance.swing = swing;
            r.performance.gate = 0.3f;
            r.startPhrase(phrase);
            r.rig.probe.clearStarted();
            const double samplesPerBeat = 60.0 * rate / bpm;
            r.render(static_cast<int>(4.0 * samplesPerBeat) - 100, block);
            EXPECT_EQ(r.startedCount(), static_cast<int>(expectedBeats.size()));
            const std::vector<int> onsets = r.onsets(static_cast<int>(0.01 * rate));
            ASSERT_EQ(onsets.size(), expectedBeats.size());
            for (std::size_t i = 0; i < onsets.size(); ++i)
            {
                const double expected = expectedBeats[i] * samplesPerBeat;
                EXPECT_LE(std::abs((onsets[i] - onsets[0]) - expected), 1.0) << "note " << i;
            }
        }
    }
}

TEST(SequencerStepClock, APressOnAQuantizeLineIsTakenByThatLine)
{
    // Chord and phrase quantize at 1/4: lines every 24000 samples. Each press lands exactly on the
    // line of sample 24000, once where a block ends there and once inside a block, with the clock's
    // own grid and with the grid a host leads.
    enum class Press
    {
        newChord,
        samePhraseChordAgain,
        otherPhrasePad,
    };
    struct Case
    {
        const char* name;
        Press press;
        int offset; // of the press (and the line) inside the block that holds it
    };
    const Case cases[] = {
        {"a new chord, at a block edge", Press::newChord, 0},
        {"a new chord, inside a block", Press::newChord, 100},
        {"a strike of the playing chord, at a block edge", Press::samePhraseChordAgain, 0},
        {"a strike of the playing chord, inside a block", Press::samePhraseChordAgain, 100},
        {"a phrase pad switch, at a block edge", Press::otherPhrasePad, 0},
        {"a phrase pad switch, inside a block", Press::otherPhrasePad, 100},
    };
    const Chord fSharp = libraryChord("F#"); // no pitch class in common with C
    for (const bool synced : {false, true})
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(synced ? "host sync" : "own clock");
            ClockRig r;
            r.anchor.synced = synced;
            r.anchor.barStartKnown = synced;
            r.chordQuantize = 4;
            r.phraseQuantize = 4;
            r.phrases[1] = phraseWith({0}, {0, 1, 2, 3, 4, 5, 6, 7}); // one voice where pad 1 plays four
            r.startPhrase(phraseWith({0, 1, 2, 3}, {0, 1, 2, 3, 4, 5, 6, 7}), libraryChord("C"));
            r.render(24000 - c.offset, 32);

            PerformanceEvent press;
            press.offset = c.offset;
            press.velocity = 0.8f;
            press.type = c.press == Press::otherPhrasePad ? PerformanceEventType::pressPhrasePad
                                                          : PerformanceEventType::armChord;
            press.pad = c.press == Press::otherPhrasePad ? 1 : 0;
            press.chord = c.press == Press::newChord ? fSharp : libraryChord("C");
            r.schedule.events[0] = press;
            r.schedule.count = 1;
            r.rig.probe.clearStarted();
            r.render(c.offset + 200, c.offset + 200);

            // The step that starts on the line already plays what was pressed there.
            const auto& started = r.rig.probe.started();
            switch (c.press)
            {
            case Press::newChord:
                EXPECT_EQ(r.seq().armedChord.notes, fSharp.notes);
                EXPECT_FALSE(started.empty());
                for (const StartedNote& note : started)
                    EXPECT_TRUE(note.note % 12 == 6 || note.note % 12 == 10 || note.note % 12 == 1)
                        << note.note;
                break;
            case Press::samePhraseChordAgain:
                EXPECT_TRUE(r.seq().strikeSounding);
                EXPECT_FALSE(r.seq().strikePending);
                break;
            case Press::otherPhrasePad:
                EXPECT_EQ(r.seq().currentPad, 1);
                EXPECT_EQ(started.size(), 1u);
                break;
            }
            EXPECT_FALSE(r.seq().chordPressQueued);
            EXPECT_FALSE(r.seq().phraseSwitchQueued);
        }
}

TEST(SequencerStepClock, LoopWrapsInsideItsRangeAndCutsTiedNotes)
{
    ClockRig r;
    Phrase phrase = phraseWith({0}, {4, 5, 6});
    phrase.rows[0][7] = {true, 2}; // tied over the loop end
    phrase.rows[1][7] = {true, 1};
    phrase.loopStart = 4;
    phrase.loopEnd = 8;
    r.performance.gate = 1.0f;
    r.startPhrase(phrase);
    r.render(6000 * 3 + 10, 1);
    ASSERT_EQ(r.seq().displayStep, 7);
    // Stretch both gates of step 7 well past the wrap: only the tied one is cut there.
    int stretched = 0;
    for (auto& gate : r.seq().gates)
        if (gate.active)
        {
            gate.remaining += 100000.0;
            ++stretched;
        }
    ASSERT_EQ(stretched, 2);
    r.render(6000 - 10 + 5, 32);
    int tiedActive = 0, plainActive = 0;
    for (const auto& gate : r.seq().gates)
        if (gate.active)
            (gate.tied ? tiedActive : plainActive) += 1;
    EXPECT_EQ(tiedActive, 0);
    EXPECT_EQ(plainActive, 2); // the stretched plain note of step 7 and the new one of step 4
    r.render(6000 * 4, 32);
    const std::vector<int> expectedSteps = {4, 5, 6, 7, 4, 5, 6, 7, 4};
    EXPECT_EQ(r.steps, expectedSteps);
}

TEST(SequencerStepClock, AOneShotPhrasePlaysOnceAndFinishes)
{
    ClockRig r;
    Phrase phrase = phraseWith({0}, {0, 1, 2, 3});
    phrase.loopEnd = 4;
    phrase.loop = false;
    r.startPhrase(phrase);
    r.rig.probe.clearStarted();
    r.render(6000 * 4 + 50, 32);
    EXPECT_EQ(r.startedCount(), 4);
    EXPECT_TRUE(r.seq().phraseFinished);
    EXPECT_EQ(r.seq().displayStep, -1);
    r.render(6000 * 8, 32);
    EXPECT_EQ(r.startedCount(), 4);

    // Arming a chord again restarts it.
    r.rig.arm(libraryChord("F"));
    r.render(6000 * 2, 32);
    EXPECT_GT(r.startedCount(), 4);
    EXPECT_FALSE(r.seq().phraseFinished);
}

TEST(SequencerStepClock, ImprovisationDrawsOneVariationPerLoopPass)
{
    ClockRig r;
    Phrase phrase = phraseWith({0, 1, 2, 3}, {0, 1, 2, 3});
    phrase.loopEnd = 4;
    r.performance.improvise = 1.0f;
    r.startPhrase(phrase);
    std::vector<Phrase> passes;
    std::vector<std::uint32_t> revisions;
    for (int pass = 0; pass < 4; ++pass)
    {
        r.render(pass == 0 ? 100 : 12000, 32);
        ASSERT_TRUE(r.seq().improvised);
        EXPECT_EQ(r.seq().sourcePhrase, phrase);
        passes.push_back(r.seq().livePhrase);
        revisions.push_back(r.seq().livePhraseRevision.load());
        // Within the pass the variation stays.
        r.render(12000, 32);
        EXPECT_EQ(r.seq().livePhrase, passes.back());
    }
    int distinct = 0;
    for (std::size_t i = 1; i < passes.size(); ++i)
        distinct += passes[i] == passes[i - 1] ? 0 : 1;
    EXPECT_GE(distinct, 2);
    for (std::size_t i = 1; i < revisions.size(); ++i)
        EXPECT_EQ(revisions[i] - revisions[i - 1], 2u); // dropped at the wrap, drawn again

    // Improvise back to 0 in the middle of a pass: the stored phrase plays from the next step.
    r.performance.improvise = 0.0f;
    r.render(6000, 32);
    EXPECT_FALSE(r.seq().improvised);
}

TEST(SequencerStepClock, HostSyncRestartsTheRunningPhraseOnTheHostGrid)
{
    struct Case
    {
        const char* name;
        int phraseQuantize;
        int restartAfter; // samples after sync engages
    };
    // Host at beat 1.5 of a 4-beat bar: the next bar line is 2.5 beats = 60000 samples away.
    const Case cases[] = {{"one-bar phrase quantize waits for the bar line", 1, 60000},
                          {"without phrase quantize it restarts at once", 0, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClockRig r;
        r.phraseQuantize = c.phraseQuantize;
        r.startPhrase(phraseWith({0}, {0, 4, 8, 12}));
        r.render(5000, 32);
        const std::uint32_t restarts = r.seq().phraseRestartCount;

        r.anchor.synced = true;
        r.anchor.beatPosition = 1.5;
        r.anchor.barStartKnown = true;
        r.anchor.barStartBeat = 0.0;
        if (c.restartAfter > 0)
        {
            r.render(c.restartAfter - 32, 32);
            EXPECT_EQ(r.seq().phraseRestartCount, restarts);
            EXPECT_TRUE(r.seq().resyncPending);
        }
        r.rig.probe.clearStarted();
        r.render(64, 32);
        EXPECT_EQ(r.seq().phraseRestartCount, restarts + 1);
        EXPECT_FALSE(r.seq().resyncPending);
        EXPECT_EQ(r.seq().displayStep, 0);
        EXPECT_EQ(r.startedCount(), 1);
    }
}

TEST(SequencerStepClock, ChordPreviewLoopsQuarterHitsWithTheTransportStopped)
{
    ClockRig r;
    r.performance.strumUnmodulated = 1.0f;
    r.performance.strum = 1.0f;
    r.performance.improvise = 1.0f;
    r.seq().metronomeEnabled = true;
    r.seq().startChordPreview(libraryChord("C"), r.rig.synth);
    ASSERT_FALSE(r.seq().playing);
    r.rig.probe.clearStarted();
    r.render(96000 * 2 - 50, 32);
    // Four voices on each quarter, two bars, all together (no strum), never improvised, no clicks.
    EXPECT_EQ(r.startedCount(), 4 * 4 * 2);
    EXPECT_EQ(r.onsets().size(), 8u);
    EXPECT_FALSE(r.seq().improvised);
    EXPECT_TRUE(r.clicks.empty());
}

TEST(SequencerStepClock, MetronomeClicksFollowThePhrase)
{
    for (int block : {7, 32, 4096})
    {
        SCOPED_TRACE(block);
        ClockRig r;
        r.seq().metronomeEnabled = true;
        r.startPhrase(phraseWith({0}, {0}));
        r.render(96000 * 2, block);
        std::vector<int> offsets;
        std::vector<bool> accents;
        for (const auto& c : r.clicks)
        {
            offsets.push_back(c.offset);
            accents.push_back(c.accent);
        }
        const std::vector<int> expectedOffsets = {0, 24000, 48000, 72000, 96000, 120000, 144000, 168000};
        const std::vector<bool> expectedAccents = {true, false, false, false, true, false, false, false};
        EXPECT_EQ(offsets, expectedOffsets);
        EXPECT_EQ(accents, expectedAccents);
    }
}

TEST(SequencerStepClock, RatchetsRetriggerInsideTheStep)
{
    struct Case
    {
        int ratchets;
        std::vector<int> expected;
    };
    const Case cases[] = {{2, {0, 3000, 6000, 9000}}, {3, {0, 2000, 4000, 6000, 8000, 10000}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.ratchets);
        ClockRig r;
        r.seq().ratchetCount = c.ratchets;
        r.performance.gate = 0.3f;
        r.startPhrase(phraseWith({0}, {0, 1}));
        r.render(11900, 32);
        const std::vector<int> onsets = r.onsets(200);
        ASSERT_EQ(onsets.size(), c.expected.size());
        for (std::size_t i = 0; i < onsets.size(); ++i)
            EXPECT_EQ(onsets[i] - onsets[0], c.expected[i]);
    }
}

// Onsets of `r` relative to its first one.
std::vector<int> relativeOnsets(const ClockRig& r, int quiet = 500)
{
    std::vector<int> onsets = r.onsets(quiet);
    for (std::size_t i = onsets.size(); i-- > 0;)
        onsets[i] -= onsets.front();
    return onsets;
}

TEST(SequencerStepClock, SwingAndLurchCountFromTheLoopStartNotFromStepZero)
{
    // A loop that starts on the odd step 1: its first step is the long one of the swing pair, and
    // the lurch pattern's first entry belongs to it.
    struct Case
    {
        const char* name;
        float swing;
        bool lurchPerBeat;
        std::array<float, 4> lurch;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"swing 0.5", 0.5f, false, {}, {0, 7500, 12000, 19500, 24000}},
        {"lurch on the loop's second step", 0.0f, true, {0.0f, 0.5f, 0.0f, 0.0f}, {0, 7500, 12000, 18000, 24000}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClockRig r;
        r.performance.swing = c.swing;
        r.performance.lurchPerBeat = c.lurchPerBeat;
        r.performance.lurch = c.lurch;
        r.performance.gate = 0.3f;
        Phrase phrase = phraseWith({0}, {1, 2, 3, 4, 5});
        phrase.loopStart = 1;
        phrase.loopEnd = 9;
        r.startPhrase(phrase);
        r.render(27000, 32);
        EXPECT_EQ(relativeOnsets(r), c.expected);
    }
}

TEST(SequencerStepClock, RatchetsSwitchedOnInsideAStepRetriggerOnTheNextRatchetLine)
{
    // Sixteenth steps of 6000 samples, duplet lines every 3000: a switch-on exactly on a line
    // retriggers there, one between lines waits for the next line, one after the step's last line
    // waits for the next step.
    struct Case
    {
        const char* name;
        int switchAt;
        std::vector<int> expected; // onsets within the first two steps
    };
    const Case cases[] = {
        {"on the middle line", 3000, {0, 3000, 6000, 9000}},
        {"before the middle line", 1000, {0, 3000, 6000, 9000}},
        {"after the middle line", 4000, {0, 6000, 9000}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClockRig r;
        r.performance.gate = 0.3f;
        r.startPhrase(phraseWith({0}, {0, 1}));
        r.render(c.switchAt, 8);
        r.seq().ratchetEngaged = r.seq().ratchetCount < 2; // as the engine's setRatchets does
        r.seq().ratchetCount = 2;
        r.render(11900 - c.switchAt, 32);
        EXPECT_EQ(relativeOnsets(r, 200), c.expected);
    }
}

TEST(SequencerStepClock, ResumingTheTransportContinuesThePhraseClockWhereTheHostSays)
{
    // Notes on every step. The transport stops 2.5 steps in and resumes with the clock moved on by
    // `shift` samples (the time the host's position moved while it stood): the next step comes
    // that much earlier.
    struct Case
    {
        double shift;
        int nextOnset; // samples after the resume
        int nextStep;
    };
    const Case cases[] = {{0.0, 3000, 3}, {1500.0, 1500, 3}, {4500.0, 4500, 4}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.shift);
        ClockRig r;
        r.performance.gate = 0.3f;
        r.startPhrase(phraseWith({0}, {0, 1, 2, 3, 4, 5, 6, 7}));
        r.render(15000, 32);
        r.seq().setPlaying(false, r.rig.synth, ResumeMode::fromStart, 0.0);
        r.render(4000, 32); // silence while it stands
        const std::size_t resumedAt = r.left.size();
        r.seq().setPlaying(true, r.rig.synth, ResumeMode::resume, c.shift);
        ASSERT_TRUE(r.seq().resumePending);
        r.render(c.nextOnset + 64, 32);
        int first = -1;
        for (std::size_t i = resumedAt; i < r.left.size(); ++i)
            if (r.left[i] != 0.0f)
            {
                first = static_cast<int>(i - resumedAt);
                break;
            }
        EXPECT_EQ(first, c.nextOnset + 1); // a note's first sample is the envelope's 0
        EXPECT_EQ(r.seq().displayStep, c.nextStep);
    }
}

TEST(SequencerStepClock, RenderingAPhraseAllocatesNothing)
{
    ClockRig r;
    r.performance.improvise = 0.5f;
    r.seq().metronomeEnabled = true;
    r.startPhrase(phraseWith({0, 1, 2, 3}, {0, 2, 4, 6, 8}));
    r.left.reserve(200000);
    r.right.reserve(200000);
    r.render(10, 1);
    zavrin::test::AllocationScope scope;
    r.render(96000, 32);
    EXPECT_EQ(scope.count(), 0);
}
