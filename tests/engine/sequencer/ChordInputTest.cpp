/*
 * Drives the sequencer's chord input through a SequencerRig and checks which press owns the armed
 * chord, the waiting chord and the strike, meaning the playing chord pressed again over a running
 * phrase. A table of scenarios covers arming, refiring and releasing by press id, and separate
 * tests cover id wrap-around, trigger mode, piano chords, hold, preview, reset and the trigger
 * queue. Each press returns a packed result whose id is later handed back to release exactly that
 * press. The usual order is to arm a chord, start the phrase, press again, then let a quantize
 * line pass or release the press. Outcomes are read from the sequencer's public state and from the
 * rig's probe, which reports held and started notes.
 */
#include "SequencerRig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zavrin;
using namespace zavrin::test;

namespace
{

using S = ChordPressStatus;

// One thing done to the sequencer's chord input. Presses are numbered in the order they were made;
// press 0 is the chord armed before the scenario starts.
struct Action
{
    enum Kind
    {
        arm,     // press `chord`
        refire,  // press `chord` again as press `press` (same authored voicing unless `variant`)
        release, // release press `press` (-1: press id 0, -2: an id never handed out)
        line,    // a chord-quantize line passes
        holdOn,  // chord hold on
        holdOff, // chord hold off
        stop,    // the phrase pad is let go: the phrase stops stepping
    } kind;
    // Library name of the chord, read by arm and refire; the other kinds ignore it.
    const char* chord = "";
    // Index into the ids collected while the scenario runs, not an id itself. Refire and release
    // read it.
    int press = 0;
    bool variant = false;
    S expected = S::nothing; // for arm, refire and release
};

// One row of the table: the starting state, the actions in order, and the state expected once all
// of them have run.
struct Scenario
{
    const char* name;
    const char* initial; // chord armed before the phrase starts ("" for none)
    bool phraseRuns;
    // Quantize setting passed with each arm and refire action. In the rows below, 4 makes a press
    // wait while a phrase runs and 0 lets it act at once.
    int divisions;
    std::vector<Action> actions;
    const char* armedAfter; // "" when no chord is armed at the end
    bool strikeAfter;
    // Expected droppedChordCount. A waiting F that is released counts 1, while a waiting strike of
    // the playing C counts 0, because no new chord was lost.
    std::uint32_t droppedAfter;
};

// Only the inversion changes, so the voicing differs while the name stays. That is why a refired
// variant of C can still end with armedAfter "C".
Chord variantOf(const Chord& chord)
{
    Chord inverted = chord;
    inverted.inversion = 1;
    return inverted;
}

// Plays one row on a rig of its own, so no state leaks between rows. Statuses are checked as each
// action runs, the sequencer's state and the held notes only at the end.
void runScenario(const Scenario& sc)
{
    SCOPED_TRACE(sc.name);
    SequencerRig rig;
    // Ids by press number. Arm and refire both append, whatever status they return, so the index
    // stays in step with the numbering in the table. With an initial chord the first action press
    // is number 1; without one it is number 0.
    std::vector<std::uint32_t> presses;
    // Holds the initial chord's source for the whole scenario. Nothing is added after that one
    // element, so the address passed to arm cannot be moved by the vector growing.
    std::vector<AuthoredChordSource> sources;
    if (std::string(sc.initial).size() > 0)
    {
        const Chord chord = libraryChord(sc.initial);
        sources.push_back(authoredFrom(chord));
        // Divisions 0 here, whatever the row says, so the initial chord is armed at once and never
        // waits.
        const auto result = rig.arm(chord, 0, &sources.back());
        // A failure leaves this function only; the caller's loop goes on with the next row.
        ASSERT_EQ(pressResultStatus(result), S::armed);
        presses.push_back(pressResultId(result));
    }
    // The phrase starts after the initial chord is armed, so that first press is not handled as a
    // strike or a queued change.
    if (sc.phraseRuns)
        rig.runPhrase();

    for (std::size_t i = 0; i < sc.actions.size(); ++i)
    {
        const Action& a = sc.actions[i];
        SCOPED_TRACE("action " + std::to_string(i));
        const auto pressIdOf = [&](int p) -> std::uint32_t
        {
            if (p == -1)
                return 0;
            // Rows make only a handful of presses on a fresh rig, so the counter does not come
            // near this value.
            if (p == -2)
                return 0xDEAD;
            // at() throws for a press number that was never made, so a mistake in a row fails the
            // test instead of reading a stray id.
            return presses.at(static_cast<std::size_t>(p));
        };
        switch (a.kind)
        {
        case Action::arm:
        {
            const Chord chord = libraryChord(a.chord);
            const AuthoredChordSource source = authoredFrom(chord);
            const auto result = rig.arm(chord, sc.divisions, &source);
            EXPECT_EQ(pressResultStatus(result), a.expected);
            presses.push_back(pressResultId(result));
            break;
        }
        case Action::refire:
        {
            const Chord base = libraryChord(a.chord);
            const Chord chord = a.variant ? variantOf(base) : base;
            const AuthoredChordSource source = authoredFrom(chord);
            const auto result =
                rig.seq.refireChord(chord, rig.synth, sc.divisions, false, 0.8f, pressIdOf(a.press), &source);
            EXPECT_EQ(pressResultStatus(result), a.expected);
            // A skipped refire takes a number too. In the strike rows, the refire of press 1
            // becomes press 2, and releasing press 2 then ends the strike.
            presses.push_back(pressResultId(result));
            break;
        }
        case Action::release:
            EXPECT_EQ(rig.seq.disarmChordPress(pressIdOf(a.press), rig.synth), a.expected);
            break;
        case Action::line:
            rig.seq.applyChordQuantizeLine(rig.synth);
            break;
        case Action::holdOn:
            rig.seq.setChordHold(true, rig.synth);
            break;
        case Action::holdOff:
            rig.seq.setChordHold(false, rig.synth);
            break;
        case Action::stop:
            rig.seq.releasePhraseInput(rig.synth, PhraseSequencer::padGrid);
            break;
        }
    }

    EXPECT_EQ(rig.seq.chordArmed, std::string(sc.armedAfter).size() > 0);
    if (rig.seq.chordArmed)
    {
        // Compared only while a chord is armed; after a release the stored name is not part of
        // what is checked.
        EXPECT_EQ(std::string(fixedTextView(rig.seq.armedChord.name)), sc.armedAfter);
    }
    EXPECT_EQ(rig.seq.strikeSounding, sc.strikeAfter);
    EXPECT_EQ(rig.seq.droppedChordCount, sc.droppedAfter);
    // No step is triggered here: with no chord armed and no strike, nothing may sound.
    if (!rig.seq.chordArmed && !rig.seq.strikeSounding)
    {
        EXPECT_TRUE(rig.probe.held().empty());
    }
    // Without a phrase stepping, the armed chord sustains on its own and nothing else is held.
    if (!sc.phraseRuns)
    {
        // The library chords used here sound four notes, so a sustaining chord holds exactly four.
        // A larger count would mean that notes of an earlier chord were left on.
        EXPECT_EQ(rig.probe.held().size(), rig.seq.chordArmed ? 4u : 0u);
        EXPECT_EQ(rig.seq.chordSustaining, rig.seq.chordArmed);
    }
}

} // namespace

TEST(SequencerChordInput, PressesAndReleasesGiveTheirStatuses)
{
    using A = Action;
    // Take the row where a second strike press takes over. Press 0 arms C, press 1 strikes at the
    // line, press 2 is C again and press 3 is F. Releasing 3 drops F and counts 1. Releasing 1
    // gives nothing, because press 2 now owns the strike; releasing 2 ends the strike, and
    // releasing 0 releases the chord.
    const Scenario scenarios[] = {
        {"quantize waits only while a phrase runs",
         "",
         false,
         4,
         {{A::arm, "C", 0, false, S::armed}},
         "C",
         false,
         0},
        {"a quantized press while a phrase runs waits for the line",
         "C",
         true,
         4,
         {{A::arm, "F", 0, false, S::queued}, {A::line}},
         "F",
         false,
         0},
        {"without quantize a new chord is armed at once",
         "C",
         true,
         0,
         {{A::arm, "F", 0, false, S::armed}},
         "F",
         false,
         0},
        {"a queued press released before the line is dropped",
         "C",
         true,
         4,
         {{A::arm, "F", 0, false, S::queued}, {A::release, "", 1, false, S::waitingPressDropped}, {A::line}},
         "C",
         false,
         1},
        {"chord hold keeps a queued release and the chord still arrives",
         "C",
         true,
         4,
         {{A::holdOn},
          {A::arm, "F", 0, false, S::queued},
          {A::release, "", 1, false, S::releaseHeld},
          {A::line}},
         "F",
         false,
         0},
        {"releasing the armed press releases the chord",
         "C",
         false,
         0,
         {{A::release, "", 0, false, S::released}},
         "",
         false,
         0},
        {"press id 0, a second release and an unknown id do nothing",
         "C",
         false,
         0,
         {{A::release, "", -1, false, S::nothing},
          {A::release, "", 0, false, S::released},
          {A::release, "", 0, false, S::nothing},
          {A::release, "", -2, false, S::nothing}},
         "",
         false,
         0},
        {"chord hold keeps the armed chord until it is switched off",
         "C",
         false,
         0,
         {{A::holdOn}, {A::release, "", 0, false, S::releaseHeld}, {A::holdOff}},
         "",
         false,
         0},
        {"the playing chord pressed again strikes at once",
         "C",
         true,
         0,
         {{A::arm, "C", 0, false, S::armed}},
         "C",
         true,
         0},
        {"releasing the strike ends it and the phrase goes on with the chord",
         "C",
         true,
         0,
         {{A::arm, "C", 0, false, S::armed}, {A::release, "", 1, false, S::released}},
         "C",
         false,
         0},
        {"a quantized strike sounds at the line",
         "C",
         true,
         4,
         {{A::arm, "C", 0, false, S::queued}, {A::line}},
         "C",
         true,
         0},
        {"a quantized strike released before the line is dropped",
         "C",
         true,
         4,
         {{A::arm, "C", 0, false, S::queued}, {A::release, "", 1, false, S::waitingPressDropped}, {A::line}},
         "C",
         false,
         0},
        {"a quantized strike released under hold sounds and ends at the line",
         "C",
         true,
         4,
         {{A::holdOn},
          {A::arm, "C", 0, false, S::queued},
          {A::release, "", 1, false, S::releaseHeld},
          {A::line}},
         "C",
         false,
         0},
        {"a refire of the same authored voicing is skipped",
         "C",
         false,
         0,
         {{A::refire, "C", 0, false, S::refireSkipped}, {A::release, "", 0, false, S::released}},
         "",
         false,
         0},
        {"a refire with another voicing arms it under a new press",
         "C",
         true,
         0,
         {{A::refire, "C", 0, true, S::armed}, {A::release, "", 0, false, S::nothing}},
         "C",
         false,
         0},
        {"a sounding strike keeps its press when another chord is pressed and dropped",
         "C",
         true,
         4,
         {{A::arm, "C", 0, false, S::queued},
          {A::line},
          {A::arm, "F", 0, false, S::queued},
          {A::release, "", 2, false, S::waitingPressDropped},
          {A::release, "", 1, false, S::released},
          {A::release, "", 0, false, S::released}},
         "",
         false,
         1},
        {"a second strike press takes over the sounding strike and keeps it",
         "C",
         true,
         4,
         {{A::arm, "C", 0, false, S::queued},
          {A::line},
          {A::arm, "C", 0, false, S::queued},
          {A::arm, "F", 0, false, S::queued},
          {A::release, "", 3, false, S::waitingPressDropped},
          {A::release, "", 1, false, S::nothing},
          {A::release, "", 2, false, S::released},
          {A::release, "", 0, false, S::released}},
         "",
         false,
         1},
        {"a refire of the strike's press with its voicing is skipped",
         "C",
         true,
         4,
         {{A::arm, "C", 0, false, S::queued},
          {A::line},
          {A::refire, "C", 1, false, S::refireSkipped},
          {A::release, "", 2, false, S::released},
          {A::release, "", 0, false, S::released}},
         "",
         false,
         0},
        {"a refire of the strike's press with another voicing ends the strike",
         "C",
         true,
         4,
         {{A::arm, "C", 0, false, S::queued},
          {A::line},
          {A::refire, "C", 1, true, S::queued},
          {A::release, "", 2, false, S::waitingPressDropped},
          {A::release, "", 0, false, S::released}},
         "",
         false,
         1},
        {"the phrase stopping ends a strike whose chord was released",
         "C",
         true,
         0,
         {{A::arm, "C", 0, false, S::armed}, {A::release, "", 0, false, S::released}, {A::stop}},
         "",
         false,
         0},
        {"a waiting press still held when the phrase stops owns the chord that sustains",
         "C",
         true,
         4,
         {{A::holdOn},
          {A::release, "", 0, false, S::releaseHeld},
          {A::arm, "F", 0, false, S::queued},
          {A::holdOff},
          {A::stop},
          {A::release, "", 1, false, S::released}},
         "",
         false,
         1},
        {"a refire of a queued press with its voicing is skipped",
         "C",
         true,
         4,
         {{A::arm, "F", 0, false, S::queued}, {A::refire, "F", 1, false, S::refireSkipped}, {A::line}},
         "F",
         false,
         0},
    };
    for (const auto& sc : scenarios)
        runScenario(sc);
}

TEST(SequencerChordInput, PressIdsSkipZeroWhenTheCounterWraps)
{
    SequencerRig rig;
    // The id is the counter's value after it is advanced: 0xFFFFFFFE gives 0xFFFFFFFF, and the
    // next step would give 0 and moves on to 1. Zero must be skipped because releasing press id 0
    // does nothing, so a press with that id could not be released.
    rig.seq.nextPressId = 0xFFFFFFFEu;
    const std::uint32_t last = pressResultId(rig.arm(libraryChord("C")));
    const std::uint32_t wrapped = pressResultId(rig.arm(libraryChord("F")));
    EXPECT_EQ(last, 0xFFFFFFFFu);
    EXPECT_EQ(wrapped, 1u);
    // The wrapped id still names the press it was handed to.
    EXPECT_EQ(rig.seq.disarmChordPress(wrapped, rig.synth), S::released);
}

TEST(SequencerChordInput, PressResultCarriesTheIdLowAndTheStatusAbove)
{
    // The id fills the low 32 bits and the status starts at bit 32: status 6 over 0xCAFEF00D gives
    // 0x06CAFEF00D. The literal also pins refireSkipped to 6, so renumbering the statuses fails
    // here. The id has its top bit set, which would show up if it were sign-extended into the
    // status.
    const std::uint64_t result = makePressResult(0xCAFEF00Du, S::refireSkipped);
    EXPECT_EQ(result, 0x06CAFEF00Dull);
    EXPECT_EQ(pressResultId(result), 0xCAFEF00Du);
    EXPECT_EQ(pressResultStatus(result), S::refireSkipped);
}

TEST(SequencerChordInput, ANewChordWithoutQuantizeGoesOnOrRestartsByTriggerMode)
{
    for (const bool triggerMode : {false, true})
    {
        SCOPED_TRACE(triggerMode ? "trigger mode" : "legato");
        SequencerRig rig;
        rig.arm(libraryChord("C"));
        rig.runPhrase();
        // Cleared by hand so that, if the flag is set at the end, the armChord call below must
        // have set it.
        rig.seq.restartPending = false; // the phrase has started stepping
        rig.seq.step = 5;
        // Called directly rather than through rig.arm, to pass the trigger mode explicitly.
        // Divisions 0 makes the change immediate.
        const auto result = rig.seq.armChord(libraryChord("F"), rig.synth, 0, triggerMode, 0.8f,
                                             ChordInputSource::chordPad, nullptr);
        EXPECT_EQ(pressResultStatus(result), S::armed);
        EXPECT_EQ(rig.seq.restartPending, triggerMode);
        // A running phrase plays the chord through its steps: the chord itself is not struck.
        EXPECT_FALSE(rig.seq.chordSustaining);
        EXPECT_TRUE(rig.probe.held().empty());
    }
}

TEST(SequencerChordInput, AStrikeSilencesTheStepsUntilItsPadIsReleased)
{
    SequencerRig rig;
    const Chord c = libraryChord("C");
    rig.arm(c);
    rig.runPhrase();
    const Phrase phrase = phraseWith({0, 1, 2, 3}, {0, 1, 2, 3});
    rig.trigger(phrase, 0);
    // The strike can only be shown to take over if the step's four notes are sounding first.
    ASSERT_EQ(rig.activeGates(), 4);

    // The same chord without quantize over a running phrase is a strike. Its id differs from that
    // of the first press, which goes on owning the armed chord.
    const std::uint32_t strike = pressResultId(rig.arm(c));
    EXPECT_TRUE(rig.seq.strikeSounding);
    EXPECT_EQ(rig.activeGates(), 0); // the strike took over from the step's notes
    // With no step gates left, these four notes belong to the strike itself.
    EXPECT_EQ(rig.probe.held().size(), 4u);

    // Forget the strike's own note starts, so that the next check sees only what step 1 starts.
    rig.probe.clearStarted();
    rig.trigger(phrase, 1);
    EXPECT_TRUE(rig.probe.started().empty());

    EXPECT_EQ(rig.seq.disarmChordPress(strike, rig.synth), S::released);
    // Step 1 was silenced, so ending the strike leaves nothing held. The chord is still armed, and
    // step 2 sounds its four notes again.
    EXPECT_TRUE(rig.probe.held().empty());
    rig.trigger(phrase, 2);
    EXPECT_EQ(rig.probe.started().size(), 4u);
}

TEST(SequencerChordInput, APianoChordIsReleasedOnlyByThePiano)
{
    SequencerRig rig;
    rig.arm(libraryChord("C"));

    // The keyboard letting go leaves a pad chord alone, whichever way it says so.
    rig.seq.releasePianoChord(rig.synth);
    rig.seq.disarmChord(rig.synth, ChordInputSource::piano);
    EXPECT_TRUE(rig.seq.chordArmed);
    EXPECT_EQ(rig.probe.held().size(), 4u);

    // The first pass replaces the pad's C, which is still armed, and the second starts with no
    // chord armed. Both ways of letting go must release a chord that came from the piano.
    for (const bool byDisarm : {false, true})
    {
        SCOPED_TRACE(byDisarm ? "disarmChord" : "releasePianoChord");
        rig.arm(libraryChord("Am"), 0, nullptr, ChordInputSource::piano);
        ASSERT_EQ(rig.seq.armedSource, ChordInputSource::piano);
        if (byDisarm)
            rig.seq.disarmChord(rig.synth, ChordInputSource::piano);
        else
            rig.seq.releasePianoChord(rig.synth);
        EXPECT_FALSE(rig.seq.chordArmed);
        EXPECT_TRUE(rig.probe.held().empty());
    }
}

TEST(SequencerChordInput, AQueuedPianoChordIsDroppedWhenTheKeysAreReleased)
{
    SequencerRig rig;
    rig.arm(libraryChord("C"));
    rig.runPhrase();
    // C is playing under a phrase, so F with divisions 4 waits, and it is marked as coming from
    // the piano.
    rig.arm(libraryChord("F"), 4, nullptr, ChordInputSource::piano);
    ASSERT_TRUE(rig.seq.queuedChordPending);

    rig.seq.releasePianoChord(rig.synth);
    EXPECT_FALSE(rig.seq.queuedChordPending);
    EXPECT_FALSE(rig.seq.chordPressQueued);
    EXPECT_EQ(rig.seq.droppedChordCount, 1u);
    // A line after the drop must not bring F back: C stays armed.
    rig.seq.applyChordQuantizeLine(rig.synth);
    EXPECT_EQ(std::string(fixedTextView(rig.seq.armedChord.name)), "C");
}

TEST(SequencerChordInput, ChordHoldOffReleasesOnlyWhenNoPadIsHeld)
{
    SequencerRig rig;
    rig.seq.setChordHold(true, rig.synth);
    const std::uint32_t press = pressResultId(rig.arm(libraryChord("C")));
    // Pressing a chord while hold is on latches it.
    EXPECT_TRUE(rig.seq.chordHoldLatched);

    // Hold off while the pad is still down: the chord stays.
    rig.seq.setChordHold(false, rig.synth);
    EXPECT_TRUE(rig.seq.chordArmed);
    // With hold off again, the release takes effect at once instead of returning releaseHeld.
    EXPECT_EQ(rig.seq.disarmChordPress(press, rig.synth), S::released);

    // Hold on, press and release (kept), then hold off: released.
    rig.seq.setChordHold(true, rig.synth);
    const std::uint32_t second = pressResultId(rig.arm(libraryChord("F")));
    EXPECT_EQ(rig.seq.disarmChordPress(second, rig.synth), S::releaseHeld);
    EXPECT_EQ(rig.probe.held().size(), 4u);
    // The pad is already up, so hold was all that kept F sounding, and switching it off releases
    // the chord.
    rig.seq.setChordHold(false, rig.synth);
    EXPECT_FALSE(rig.seq.chordArmed);
    EXPECT_TRUE(rig.probe.held().empty());
}

TEST(SequencerChordInput, UpdatedNotesSoundAgainWhileTheChordSustains)
{
    SequencerRig rig;
    rig.arm(libraryChord("C"));
    const Chord voiced = capturedChord({48, 55, 64, 67});
    rig.seq.updateArmedChordNotes(voiced, rig.synth);
    // The whole list is compared, so a note of the old voicing left on would fail as well as a
    // missing new one.
    EXPECT_EQ(rig.probe.held(), (std::vector<int>{48, 55, 64, 67}));

    // Nothing is armed: nothing sounds.
    SequencerRig idle;
    idle.seq.updateArmedChordNotes(voiced, idle.synth);
    EXPECT_FALSE(idle.seq.chordArmed);
    EXPECT_TRUE(idle.probe.held().empty());
}

TEST(SequencerChordInput, APreviewPlaysThroughItsPhraseAndStopsCleanly)
{
    SequencerRig rig;
    rig.seq.startChordPreview(libraryChord("Am"), rig.synth);
    EXPECT_TRUE(rig.seq.previewActive);
    EXPECT_TRUE(rig.seq.chordArmed);
    EXPECT_TRUE(rig.seq.restartPending);
    EXPECT_FLOAT_EQ(rig.seq.armedVelocity, 1.0f);
    EXPECT_TRUE(rig.probe.held().empty()); // the preview phrase sounds the chord, not a sustain

    // A chord press while previewing waits for the line like one under a running phrase.
    EXPECT_EQ(pressResultStatus(rig.arm(libraryChord("F"), 4)), S::queued);

    const Phrase preview = phraseWith({0, 1, 2, 3}, {0, 1, 2, 3});
    rig.trigger(preview, 0);
    EXPECT_EQ(rig.probe.held().size(), 4u);
    rig.seq.updateChordPreview(libraryChord("Dm"), rig.synth);
    EXPECT_EQ(std::string(fixedTextView(rig.seq.armedChord.name)), "Dm");

    rig.seq.stopChordPreview(rig.synth);
    EXPECT_FALSE(rig.seq.previewActive);
    // Stopping leaves no chord armed, even though F was pressed and queued during the preview.
    EXPECT_FALSE(rig.seq.chordArmed);
    EXPECT_EQ(rig.seq.displayStep, -1);
    EXPECT_TRUE(rig.probe.held().empty());
}

TEST(SequencerChordInput, ResetClearsEveryPressAndSilencesEverything)
{
    SequencerRig rig;
    // The setup fills every kind of state that the reset must clear: a latched hold, an armed
    // chord, sounding step notes and a waiting press.
    rig.seq.setChordHold(true, rig.synth);
    const std::uint32_t armed = pressResultId(rig.arm(libraryChord("C")));
    rig.runPhrase();
    rig.trigger(phraseWith({0, 1, 2, 3}, {0}, 4), 0);
    const std::uint32_t queued = pressResultId(rig.arm(libraryChord("F"), 4));
    // Something must be sounding first, or the silence checked after the reset would prove
    // nothing.
    ASSERT_FALSE(rig.probe.held().empty());

    rig.seq.resetChordInput(rig.synth);
    EXPECT_FALSE(rig.seq.chordArmed);
    EXPECT_FALSE(rig.seq.chordSustaining);
    EXPECT_FALSE(rig.seq.chordHoldLatched);
    EXPECT_FALSE(rig.seq.queuedChordPending);
    EXPECT_FALSE(rig.seq.chordPressQueued);
    EXPECT_EQ(rig.activeGates(), 0);
    EXPECT_TRUE(rig.probe.held().empty());
    // The ids from before the reset no longer name a press, so a pad let go late cannot affect a
    // chord armed afterwards.
    EXPECT_EQ(rig.seq.disarmChordPress(armed, rig.synth), S::nothing);
    EXPECT_EQ(rig.seq.disarmChordPress(queued, rig.synth), S::nothing);
}

TEST(SequencerChordInput, ClearingTheTriggerQueueCountsWhatItDrops)
{
    SequencerRig rig;
    rig.arm(libraryChord("C"));
    rig.runPhrase();
    rig.arm(libraryChord("F"), 4);
    // Pressed while the phrase runs, so the phrase switch waits beside the queued F and the clear
    // has one of each to drop.
    rig.seq.pressPhraseInput(3, rig.synth, 1, PhraseSequencer::padGrid);
    ASSERT_TRUE(rig.seq.queuedPhrasePending);

    rig.seq.clearTriggerQueue();
    EXPECT_EQ(rig.seq.droppedChordCount, 1u);
    EXPECT_EQ(rig.seq.droppedPhraseCount, 1u);
    EXPECT_FALSE(rig.seq.chordPressQueued);
    EXPECT_FALSE(rig.seq.phraseSwitchQueued);
    // Only waiting presses are dropped; the chord already armed stays.
    EXPECT_EQ(std::string(fixedTextView(rig.seq.armedChord.name)), "C");

    // Nothing waits any more: a second clear counts nothing.
    rig.seq.clearTriggerQueue();
    EXPECT_EQ(rig.seq.droppedChordCount, 1u);
    EXPECT_EQ(rig.seq.droppedPhraseCount, 1u);
}
