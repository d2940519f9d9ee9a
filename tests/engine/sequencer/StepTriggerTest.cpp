/*
 * Drives a phrase sequencer one step at a time and checks what reaches the synthesiser: which
 * notes start, how loud, when, and how long their gates hold them. A typical case builds a fresh
 * rig, arms a chord, starts the phrase, sets the performance values, then triggers a step by hand,
 * so no state leaks between cases. Results are read from the probe's log of started notes, its
 * list of held voices and the sequencer's own gate slots. Time moves only through the rig's
 * advance calls, with a straight step lasting 6000 samples. The span and strum-slot tests need no
 * synthesiser and use a bare sequencer.
 */
#include "SequencerRig.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zavrin;
using namespace zavrin::test;

namespace
{

// Keeps the order in which notes started, so comparing the result with a literal list checks the
// voice order as well as the pitches.
std::vector<int> startedNotes(const SynthProbe& probe)
{
    std::vector<int> notes;
    for (const auto& n : probe.started())
        notes.push_back(n.note);
    return notes;
}

// Starts from a library chord and replaces only its notes and count, so everything else that marks
// it as a library chord stays. The note must fit a signed 8-bit value, at most 127.
Chord singleNoteLibraryChord(int note)
{
    Chord chord = libraryChord("C");
    chord.notes = {};
    chord.notes[0] = static_cast<std::int8_t>(note);
    chord.count = 1;
    return chord;
}

} // namespace

TEST(SequencerStepTrigger, AStepPlaysTheChordVoicesOfItsRows)
{
    const Chord c = libraryChord("C");
    const int c0 = c.notes[0], e0 = c.notes[1], g0 = c.notes[2];
    struct Case
    {
        const char* name;
        Chord chord;
        ChordInputSource source;
        PolyphonyCount voices;
        std::vector<int> rows;
        std::vector<int> expected;
    };
    // With a full chord, rows 0 to 3 run from voice 3 down to voice 0, while rows 4 and 5 are
    // voices 4 and 5 directly. A library triad from the chord pad is filled up an octave higher:
    // voice 3 is c0 + 12. Captured and piano chords are not filled, so row 0 of a captured triad
    // points at the absent voice 3 and stays silent.
    const Case cases[] = {
        {"a library triad fills four voices",
         c,
         ChordInputSource::chordPad,
         4,
         {0, 1, 2, 3},
         {c0, e0, g0, c0 + 12}},
        {"row 0 is the highest of four voices", c, ChordInputSource::chordPad, 4, {0}, {c0 + 12}},
        {"a library triad fills six voices",
         c,
         ChordInputSource::chordPad,
         6,
         {0, 1, 2, 3, 4, 5},
         {c0, e0, g0, c0 + 12, e0 + 12, g0 + 12}},
        {"rows 4 and 5 are voices 4 and 5", c, ChordInputSource::chordPad, 6, {4, 5}, {e0 + 12, g0 + 12}},
        {"a captured triad plays only its own notes",
         capturedChord({60, 64, 67}),
         ChordInputSource::chordPad,
         4,
         {0, 1, 2, 3},
         {60, 64, 67}},
        {"a captured triad reads rows 3, 2 and 1",
         capturedChord({60, 64, 67}),
         ChordInputSource::chordPad,
         4,
         {0},
         {}},
        {"a piano chord plays only its own notes",
         c,
         ChordInputSource::piano,
         6,
         {0, 1, 2, 3, 4, 5},
         {c0, e0, g0}},
        {"a one-note library chord reads its lowest row",
         singleNoteLibraryChord(62),
         ChordInputSource::chordPad,
         4,
         {0},
         {62}},
        {"a one-note library chord ignores the rows above",
         singleNoteLibraryChord(62),
         ChordInputSource::chordPad,
         4,
         {3},
         {}},
        {"rows beyond the chord size are not played", c, ChordInputSource::chordPad, 4, {4, 5}, {}},
    };
    for (const auto& tc : cases)
    {
        SCOPED_TRACE(tc.name);
        SequencerRig rig;
        rig.seq.voices = tc.voices;
        rig.arm(tc.chord, 0, nullptr, tc.source);
        rig.runPhrase();
        // Forgets whatever started while the rig was being set up, so the comparison below sees
        // only the notes of the triggered step.
        rig.probe.clearStarted();
        rig.trigger(phraseWith(tc.rows, {0}), 0);
        EXPECT_EQ(startedNotes(rig.probe), tc.expected);
        // One gate per started note; the count would also show a gate left over from arming the
        // chord.
        EXPECT_EQ(rig.activeGates(), static_cast<int>(tc.expected.size()));
    }
}

TEST(SequencerStepTrigger, DynamicsScaleTheStepVelocityAndQuietStepsRestOrHit)
{
    struct Case
    {
        const char* name;
        int stored;
        float dynamics;
        bool percussion;
        int expectedVelocity; // -1: nothing starts
        bool expectedPercussion;
        float expectedLevel; // chordVelocity: voice level / chord size
    };
    // Dynamics pull the stored velocity towards 127: 127 + (69 - 127) * 0.5 = 98. The chord level
    // follows the stored velocity alone, which is why it stays at 0.5 for 69 whatever the dynamics
    // are.
    const Case cases[] = {
        {"half dynamics lifts 69 to 98", 69, 0.5f, false, 98, false, 0.5f},
        {"full dynamics plays the stored velocity", 69, 1.0f, false, 69, false, 0.5f},
        {"no dynamics plays everything at 127", 69, 0.0f, false, 127, false, 0.5f},
        {"dynamics beyond 1 count as 1", 98, 3.0f, false, 98, false, 0.75f},
        {"a velocity-10 step rests without percussion", 10, 1.0f, false, -1, false, 0.0f},
        {"a velocity-10 step is a percussion hit at 37", 10, 1.0f, true, 37, true, 0.0f},
        {"percussion hits ignore the dynamics", 10, 0.0f, true, 37, true, 0.0f},
        {"an audible step with percussion on plays the synth", 127, 1.0f, true, 127, false, 1.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SequencerRig rig;
        rig.arm(libraryChord("C"));
        rig.runPhrase();
        rig.seq.performance.dynamics = c.dynamics;
        rig.seq.performance.percussionActive = c.percussion;
        Phrase phrase = phraseWith({0, 1, 2, 3}, {0});
        phrase.velocities[0] = static_cast<std::uint8_t>(c.stored);
        // An arbitrary value that no case expects, so the level check passes only if the trigger
        // really wrote the field. That includes a resting step, which must set it to 0.
        rig.synth.chordVelocity = 0.123f;
        // Parity is compared with its value before the trigger: a step that plays must flip it,
        // percussion hits included, and a rest must leave it alone.
        const bool parity = rig.synth.chordParity;
        rig.probe.clearStarted();
        rig.trigger(phrase, 0);

        const auto started = rig.probe.started();
        EXPECT_FLOAT_EQ(rig.synth.chordVelocity, c.expectedLevel);
        if (c.expectedVelocity < 0)
        {
            EXPECT_TRUE(started.empty());
            EXPECT_EQ(rig.synth.chordParity, parity);
            continue;
        }
        EXPECT_NE(rig.synth.chordParity, parity);
        // A failed ASSERT leaves the whole test, not just this case, so later table rows would not
        // run.
        ASSERT_EQ(started.size(), 4u);
        for (const auto& n : started)
        {
            EXPECT_FLOAT_EQ(n.velocity, static_cast<float>(c.expectedVelocity) / 127.0f);
        }
        // A percussion hit starts no synth voice; its gate holds a percussion-only handle.
        EXPECT_EQ(rig.probe.held().size(), c.expectedPercussion ? 0u : 4u);
        for (const auto& gate : rig.seq.gates)
        {
            if (gate.active)
            {
                EXPECT_EQ(noteHandleVoice(gate.handle) == kNoSynthVoice, c.expectedPercussion);
            }
        }
    }
}

TEST(SequencerStepTrigger, TheGateHoldsNotesForItsShareOfTheirSpan)
{
    struct Case
    {
        const char* name;
        float gate;
        int dur;
        int ratchets;
        double expectedRemaining;
        bool expectedTied;
    };
    // At gate 0.5 a single step holds 6000 * (0.5 * 0.95 + 0.05) = 3150 samples. Two ratchets
    // halve the 6000 to 3000 even though the note lasts two steps. A 16-step note from step 4 is
    // cut to the 4 steps before loop end 8, giving 24000.
    const Case cases[] = {
        {"gate 0 still holds 5 %", 0.0f, 1, 1, 300.0, false},
        {"gate 1 holds the full step", 1.0f, 1, 1, 6000.0, false},
        {"gate 0.5", 0.5f, 1, 1, 3150.0, false},
        {"a two-step note is tied and spans both steps", 1.0f, 2, 1, 12000.0, true},
        {"ratchets cut the gate to one ratchet", 1.0f, 2, 2, 3000.0, true},
        {"a note never spans past the loop end", 1.0f, 16, 1, 6000.0 * 4, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SequencerRig rig;
        rig.arm(libraryChord("C"));
        rig.runPhrase();
        rig.seq.performance.gate = c.gate;
        rig.seq.ratchetCount = c.ratchets;
        Phrase phrase = phraseWith({3}, {4}, c.dur);
        phrase.loopEnd = 8;
        rig.trigger(phrase, 4);
        // Reading slot 0 below relies on this: the triggered note must be the only one with a
        // gate.
        ASSERT_EQ(rig.activeGates(), 1);
        EXPECT_DOUBLE_EQ(rig.seq.gates[0].remaining, c.expectedRemaining);
        EXPECT_EQ(rig.seq.gates[0].tied, c.expectedTied);
        // This field covers a single plain step: neither the note's duration nor the ratchet count
        // changes it, unlike the remaining time of the gate.
        EXPECT_DOUBLE_EQ(rig.seq.gateSamples, 6000.0 * (c.gate * 0.95 + 0.05));

        // The note ends exactly when its gate runs out.
        rig.advance(c.expectedRemaining - 1.0);
        EXPECT_EQ(rig.probe.held().size(), 1u);
        rig.advance(1.0);
        EXPECT_TRUE(rig.probe.held().empty());
        EXPECT_EQ(rig.activeGates(), 0);
    }
}

TEST(SequencerStepTrigger, SwingAndLurchStretchTheSpanOfSteps)
{
    struct Case
    {
        const char* name;
        float swing;
        bool lurch;
        std::array<float, 4> lurchValues;
        int from;
        int steps;
        double expected;
    };
    // Swing moves half its value from odd to even steps: at 0.5, step 0 lasts 6000 * 1.25 = 7500
    // and step 1 lasts 4500, so a pair still adds up to 12000. A lurch of 1 moves the start of
    // step 1 by half a step, making step 0 9000 and step 1 3000. Asking for 5 steps from step 3
    // yields only step 3, as the loop ends at 4.
    const Case cases[] = {
        {"straight", 0.0f, false, {}, 0, 3, 18000.0},
        {"swing lengthens even steps", 0.5f, false, {}, 0, 1, 7500.0},
        {"swing shortens odd steps", 0.5f, false, {}, 1, 1, 4500.0},
        {"a swung pair keeps its length", 0.5f, false, {}, 2, 2, 12000.0},
        {"spans stop at the loop end", 0.5f, false, {}, 3, 5, 4500.0},
        {"no steps span nothing", 0.5f, false, {}, 0, 0, 0.0},
        {"lurch delays the second step of a beat", 0.0f, true, {0.0f, 1.0f, 0.0f, 0.0f}, 0, 1, 9000.0},
        {"and shortens it by as much", 0.0f, true, {0.0f, 1.0f, 0.0f, 0.0f}, 1, 1, 3000.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PhraseSequencer seq;
        PhrasePerformance perf;
        perf.swing = c.swing;
        perf.lurchPerBeat = c.lurch;
        perf.lurch = c.lurchValues;
        Phrase phrase;
        phrase.loopEnd = 4;
        EXPECT_DOUBLE_EQ(seq.spanSamplesFor(6000.0, phrase, c.from, c.steps, perf), c.expected);
    }
}

TEST(SequencerStepTrigger, ANoteCarriedIntoTheLoopStartSoundsAgainThere)
{
    SequencerRig rig;
    rig.arm(libraryChord("C"));
    rig.runPhrase();
    Phrase phrase = phraseWith({3}, {2}, 4); // voice 0 from step 2 to step 5
    phrase.loopStart = 4;
    phrase.loopEnd = 8;

    rig.trigger(phrase, 2); // before the loop: nothing
    EXPECT_EQ(rig.activeGates(), 0);
    rig.trigger(phrase, 4);
    ASSERT_EQ(rig.activeGates(), 1);
    EXPECT_DOUBLE_EQ(rig.seq.gates[0].remaining, 12000.0); // what is left of it: steps 4 and 5
    EXPECT_TRUE(rig.seq.gates[0].tied);
    // No time passes between these triggers, so the gate opened at step 4 is still running. A
    // second sounding of the note here would be the mistake to catch.
    rig.trigger(phrase, 5); // inside the loop the note is not carried
    EXPECT_EQ(rig.activeGates(), 1);
}

TEST(SequencerStepTrigger, AStrumSpacesItsNotesAndAccentsTheFirst)
{
    struct Case
    {
        const char* name;
        int direction;
        int ratchets;
        bool percussion;
        std::vector<int> expectedOffsets;
        std::vector<int> expectedOrder; // voices
        std::vector<float> expectedFactors;
    };
    // Strum 0.5 spreads four notes over half a step: 0.5 * 6000 / 4 = 750 samples apart. Direction
    // -1 reverses the voices, but the accents follow playing order, so the first note to sound is
    // still the loudest. Direction 0 or more than one ratchet drops both the spacing and the
    // accents.
    const Case cases[] = {
        {"upward", 1, 1, false, {0, 750, 1500, 2250}, {0, 1, 2, 3}, {1.0f, 0.9f, 0.8f, 0.7f}},
        {"downward", -1, 1, false, {0, 750, 1500, 2250}, {3, 2, 1, 0}, {1.0f, 0.9f, 0.8f, 0.7f}},
        {"no direction plays together", 0, 1, false, {0, 0, 0, 0}, {0, 1, 2, 3}, {1.0f, 1.0f, 1.0f, 1.0f}},
        {"ratchets play together", 1, 2, false, {0, 0, 0, 0}, {0, 1, 2, 3}, {1.0f, 1.0f, 1.0f, 1.0f}},
        {"percussion accents fall by 5 %",
         1,
         1,
         true,
         {0, 750, 1500, 2250},
         {0, 1, 2, 3},
         {1.0f, 0.95f, 0.9f, 0.85f}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SequencerRig rig;
        const Chord chord = libraryChord("C");
        const std::vector<int> voiceNotes = {chord.notes[0], chord.notes[1], chord.notes[2],
                                             chord.notes[0] + 12};
        rig.arm(chord);
        rig.runPhrase();
        rig.seq.performance.strumUnmodulated = 0.5f;
        rig.seq.performance.percussionActive = c.percussion;
        rig.seq.ratchetCount = c.ratchets;
        Phrase phrase = phraseWith({0, 1, 2, 3}, {0});
        // 127 is left unchanged by any dynamics setting, and 10 is quiet enough to become a
        // percussion hit, so the accent factors can be checked against a known base velocity.
        phrase.velocities[0] = c.percussion ? 10 : 127;
        phrase.strumDirections[0] = static_cast<std::int8_t>(c.direction);
        rig.probe.clearStarted();
        rig.trigger(phrase, 0);

        std::vector<int> offsets;
        std::size_t seen = 0;
        // Advances one sample at a time so each onset is logged at its exact offset. Time 0 is
        // examined before any advance, to catch notes the trigger starts itself; 3000 samples
        // reach past the last onset at 2250.
        for (int t = 0; t <= 3000; ++t)
        {
            if (t > 0)
                rig.advance(1.0);
            for (; seen < rig.probe.started().size(); ++seen)
                offsets.push_back(t);
        }
        EXPECT_EQ(offsets, c.expectedOffsets);
        const auto started = rig.probe.started();
        ASSERT_EQ(started.size(), c.expectedOrder.size());
        const float base = c.percussion ? 37.0f / 127.0f : 1.0f;
        for (std::size_t k = 0; k < started.size(); ++k)
        {
            EXPECT_EQ(started[k].note, voiceNotes[static_cast<std::size_t>(c.expectedOrder[k])]);
            EXPECT_NEAR(started[k].velocity, base * c.expectedFactors[k], 1e-6f);
        }
    }
}

TEST(SequencerStepTrigger, AccentTablesFollowTheChordSize)
{
    struct Case
    {
        PolyphonyCount voices;
        std::vector<float> factors;
    };
    // The accents fall evenly to 0.7 at the last note whatever the chord size: steps of 0.075 for
    // five voices and 0.06 for six.
    const Case cases[] = {
        {5, {1.0f, 0.925f, 0.85f, 0.775f, 0.7f}},
        {6, {1.0f, 0.94f, 0.88f, 0.82f, 0.76f, 0.7f}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.voices));
        SequencerRig rig;
        rig.seq.voices = c.voices;
        rig.arm(libraryChord("C"));
        rig.runPhrase();
        rig.seq.performance.strumUnmodulated = 1.0f;
        // Six rows are set for both sizes; with five voices the row beyond the chord is ignored,
        // so five notes start.
        Phrase phrase = phraseWith({0, 1, 2, 3, 4, 5}, {0});
        phrase.velocities[0] = 127;
        rig.probe.clearStarted();
        rig.trigger(phrase, 0);
        rig.advance(6000.0); // every onset falls inside the step: spacing 6000 / voices
        const auto started = rig.probe.started();
        ASSERT_EQ(started.size(), c.factors.size());
        for (std::size_t k = 0; k < started.size(); ++k)
            EXPECT_NEAR(started[k].velocity, c.factors[k], 1e-6f);
    }
}

TEST(SequencerStepTrigger, ARatchetRestartsTheNotesOfItsStep)
{
    SequencerRig rig;
    rig.arm(libraryChord("C"));
    rig.runPhrase();
    const Phrase phrase = phraseWith({0, 1, 2, 3}, {0});
    rig.trigger(phrase, 0);
    rig.probe.clearStarted();

    // The length passed in becomes the remaining time of each new gate. Four gates and four held
    // voices, not eight, show that the restart replaces the notes of the first trigger.
    rig.seq.retriggerRatchet(phrase, 0, 2000.0, rig.synth);
    EXPECT_EQ(rig.probe.started().size(), 4u);
    EXPECT_EQ(rig.activeGates(), 4);
    EXPECT_EQ(rig.probe.held().size(), 4u); // the earlier notes ended
    for (const auto& gate : rig.seq.gates)
    {
        if (gate.active)
        {
            EXPECT_DOUBLE_EQ(gate.remaining, 2000.0);
        }
    }

    // Steps outside the phrase, rests and a strike retrigger nothing.
    rig.probe.clearStarted();
    rig.seq.retriggerRatchet(phrase, 16, 2000.0, rig.synth);
    rig.seq.retriggerRatchet(phrase, -1, 2000.0, rig.synth);
    Phrase quiet = phrase;
    // Velocity 10 is a rest while percussion is off, so the ratchet has nothing to restart.
    quiet.velocities[0] = 10;
    rig.seq.retriggerRatchet(quiet, 0, 2000.0, rig.synth);
    EXPECT_TRUE(rig.probe.started().empty());
}

TEST(SequencerStepTrigger, AStolenGateEndsItsNoteSoNothingSticks)
{
    SequencerRig rig;
    // Three voices per chord note give the synthesiser 18 voices, as many as there are gate slots,
    // so both are full at the same time.
    rig.probe.setPolyphony(6);
    rig.seq.voices = 6;
    rig.runPhrase();
    rig.arm(libraryChord("C")); // armed under the running phrase: no chord is struck
    // Three steps of six long notes fill all 18 gate slots; then one short note needs a slot.
    Phrase phrase = phraseWith({0, 1, 2, 3, 4, 5}, {0, 1, 2}, 16);
    // Adds a one-step note on step 3 only, next to the 16-step notes, which are cut at the end of
    // the phrase.
    phrase.rows[3][3] = {true, 1};
    for (int s = 0; s < 3; ++s)
        rig.trigger(phrase, s);
    // The three steps repeat the same pitches without ending the earlier ones; held voices are
    // counted one by one, duplicates included. No time passes between triggers, so the notes have
    // 16, 15 and 14 steps left.
    ASSERT_EQ(rig.activeGates(), 18);
    ASSERT_EQ(rig.probe.held().size(), 18u);

    rig.trigger(phrase, 3);
    // The new note took the first of the slots closest to their end (step 2's, 14 steps left)...
    EXPECT_DOUBLE_EQ(rig.seq.gates[12].remaining, 6000.0);
    EXPECT_EQ(rig.activeGates(), 18);
    // ...and the note that slot held ended instead of sounding on without a gate.
    EXPECT_EQ(rig.probe.held().size(), 18u);

    rig.advance(6000.0);
    EXPECT_EQ(rig.probe.held().size(), 17u);
    // Long enough for the longest note, which had 16 steps left before the previous advance.
    rig.advance(16 * 6000.0);
    EXPECT_EQ(rig.activeGates(), 0);
    EXPECT_TRUE(rig.probe.held().empty());
}

TEST(SequencerStepTrigger, AFullStrumPoolGivesUpTheOnsetClosestToItsStart)
{
    PhraseSequencer seq;
    // Every slot is taken, with delays from 1000 upwards, so the two set to 10 below are the clear
    // minimum.
    for (std::size_t i = 0; i < seq.strums.size(); ++i)
    {
        seq.strums[i].active = true;
        seq.strums[i].delay = 1000.0 + static_cast<double>(i);
    }
    seq.strums[7].delay = 10.0;
    seq.strums[11].delay = 10.0;
    // Slots 7 and 11 tie, and the lower index wins.
    EXPECT_EQ(&seq.strumOnsetSlotFor(), &seq.strums[7]);
    // A free slot is preferred to taking one in use, even though its stored delay of 1003 is far
    // from the smallest.
    seq.strums[3].active = false;
    EXPECT_EQ(&seq.strumOnsetSlotFor(), &seq.strums[3]);
}

TEST(SequencerStepTrigger, NothingPlaysWithoutAChordOrUnderAStrike)
{
    SequencerRig rig;
    rig.runPhrase();
    const Phrase phrase = phraseWith({0, 1, 2, 3}, {0, 1});
    rig.seq.step = 1;
    // Without a chord the step is still recorded for display and its duration stored; only the
    // notes are left out.
    rig.seq.triggerStep(phrase, 5000.0, 6000.0, rig.synth, rig.mod);
    EXPECT_EQ(rig.seq.displayStep, 1);
    EXPECT_DOUBLE_EQ(rig.seq.stepDuration, 5000.0);
    EXPECT_TRUE(rig.probe.started().empty());

    // Arming while the phrase runs must strike nothing: the log is not cleared before the loop, so
    // a struck note would fail the checks there.
    rig.arm(libraryChord("C"));
    for (const int step : {-1, 16, 99})
    {
        SCOPED_TRACE(step);
        rig.trigger(phrase, step);
        EXPECT_EQ(rig.seq.displayStep, step);
        EXPECT_TRUE(rig.probe.started().empty());
    }

    rig.arm(libraryChord("C")); // the playing chord again: a strike
    ASSERT_TRUE(rig.seq.strikeSounding);
    // Clears the log after the strike so that only a note from the trigger could fill it. Step 0
    // is a step that would otherwise play.
    rig.probe.clearStarted();
    rig.trigger(phrase, 0);
    EXPECT_TRUE(rig.probe.started().empty());
}
