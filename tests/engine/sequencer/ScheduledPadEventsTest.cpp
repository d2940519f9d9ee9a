/*
 * Feeds hand-built schedules of chord and phrase events to a sequencer, without an audio engine,
 * and checks what each event reports and what is left sounding. The helpers build events, pack
 * them into a schedule and apply the whole schedule at once. The tests then read the sequencer's
 * public state, the per-event results and the notes held on the probe. Results sit at the index of
 * their event in the schedule, and a press id returned there is what later releases and refires
 * must name. Two tests go further: one renders random input through the step clock, the other
 * counts allocations.
 */
#include "SequencerRig.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

using namespace zavrin;
using namespace zavrin::test;

namespace
{

using T = PerformanceEventType;
using S = ChordPressStatus;

// Fills every field whatever the type, so a phrase event also carries a chord. A press id of 0
// names no earlier press; releases and refires of a known press must pass the id that press
// returned.
PerformanceEvent event(int offset, T type, int pad = 0, const char* chord = "C", std::uint32_t pressId = 0)
{
    PerformanceEvent e;
    e.offset = offset;
    e.type = type;
    e.pad = pad;
    e.chord = libraryChord(chord);
    e.velocity = 0.8f;
    e.pressId = pressId;
    return e;
}

// Keeps the order given and does not sort, so callers list events by rising offset. There is no
// bounds check: the list must fit in the schedule's event array.
PerformanceSchedule scheduleOf(const std::vector<PerformanceEvent>& events)
{
    PerformanceSchedule schedule;
    for (const auto& e : events)
        schedule.events[static_cast<std::size_t>(schedule.count++)] = e;
    return schedule;
}

// The defaults quantize chords to 4 divisions and leave phrases unquantized. A short initialiser
// changes only the leading fields: {0} makes chords immediate too, and {0, 1} makes phrase
// switches wait. With null results no outcomes are kept, and with a null handler the sequencer
// deals with chord events itself.
struct Dispatch
{
    int chordDivisions = 4;
    int phraseDivisions = 0;
    bool triggerMode = false;
    ChordPressResult* results = nullptr;
    ScheduledChordEventHandler* handler = nullptr;
};

// INT_MAX makes every event due whatever its offset, and the new cursor starts each call at the
// first event. Nothing is rendered in between, so a switch that was queued by one call still waits
// at the next.
void applyAll(SequencerRig& rig, const PerformanceSchedule& schedule, const Dispatch& d)
{
    ScheduledEventCursor cursor;
    rig.seq.applyDueScheduledEvents(INT_MAX, schedule, cursor, rig.synth, d.chordDivisions, d.phraseDivisions,
                                    d.triggerMode, d.results, d.handler);
}

// Stands in for the engine: arms what it is given through the sequencer and remembers every call.
struct RecordingHandler : ScheduledChordEventHandler
{
    // Held by reference, so the rig must outlive the handler.
    SequencerRig& rig;
    std::vector<T> seen;

    explicit RecordingHandler(SequencerRig& r) : rig(r) {}

    // The returned integer packs a press id with a status. Arming and refiring already return that
    // form, while disarmChordPress gives a bare status, which has to be joined with the id from
    // the event.
    std::uint64_t applyChordEvent(const PerformanceEvent& e, int divisions, bool triggerMode) override
    {
        // Recorded before the switch, so an event type that should not reach the handler would
        // still show up in the list, even though the default branch would treat it as a refire.
        seen.push_back(e.type);
        switch (e.type)
        {
        case T::armChord:
            return rig.seq.armChord(e.chord, rig.synth, divisions, triggerMode, e.velocity,
                                    ChordInputSource::chordPad, nullptr);
        case T::disarmChordPress:
            return makePressResult(e.pressId, rig.seq.disarmChordPress(e.pressId, rig.synth));
        default:
            return rig.seq.refireChord(e.chord, rig.synth, divisions, triggerMode, e.velocity, e.pressId,
                                       nullptr);
        }
    }
};

} // namespace

// A phrase start sets a new grid, and a chord pressed at that same offset belongs to its first
// step. With the phrase at 64, a chord at 64 is armed at once in either order, but a chord at 65
// has missed the start and is queued for the next line. Under host sync the grid is the host's, so
// even the chord at 64 is queued.
TEST(SequencerScheduledEvents, EventsAtOneOffsetStartTogether)
{
    struct Case
    {
        const char* name;
        std::vector<PerformanceEvent> events;
        bool hostSynced;
        S expectedChordStatus;
        bool expectedRunning;
    };
    const Case cases[] = {
        {"phrase press then chord press",
         {event(64, T::pressPhrasePad, 2), event(64, T::armChord, 0, "F")},
         false,
         S::armed,
         true},
        {"chord press then phrase press",
         {event(64, T::armChord, 0, "F"), event(64, T::pressPhrasePad, 2)},
         false,
         S::armed,
         true},
        {"a chord press at a later offset waits for the line",
         {event(64, T::pressPhrasePad, 2), event(65, T::armChord, 0, "F")},
         false,
         S::queued,
         true},
        {"under host sync the chord waits for the host's line",
         {event(64, T::pressPhrasePad, 2), event(64, T::armChord, 0, "F")},
         true,
         S::queued,
         true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SequencerRig rig;
        rig.seq.setPlaying(true, rig.synth, ResumeMode::fromStart, 0.0);
        rig.seq.hostSynced = c.hostSynced;
        ChordPressResult results;
        // Chords are quantized to 4 and phrases are not. Without the shared offset the chord would
        // have to wait, which is what makes an armed status meaningful here.
        applyAll(rig, scheduleOf(c.events), {4, 0, false, &results, nullptr});

        // Each case has exactly two events, so the chord is at index 1 whenever it is not at 0.
        const std::size_t chordIndex = c.events[0].type == T::armChord ? 0 : 1;
        EXPECT_EQ(results.entries[chordIndex].status, c.expectedChordStatus);
        // A queued press gets an id as well, so that its pad can be released before the line
        // arrives.
        EXPECT_NE(results.entries[chordIndex].pressId, 0u);
        EXPECT_EQ(rig.seq.phraseRunning(), c.expectedRunning);
        EXPECT_EQ(rig.seq.currentPad, 2);
        const bool armedNow = c.expectedChordStatus == S::armed;
        EXPECT_EQ(rig.seq.chordArmed, armedNow);
        EXPECT_EQ(rig.seq.queuedChordPending, !armedNow);
        if (armedNow)
        {
            // The press that came back armed owns the chord, and nothing was struck beside the phrase.
            EXPECT_EQ(rig.seq.armedPressId, results.entries[chordIndex].pressId);
            EXPECT_FALSE(rig.seq.chordSustaining);
            EXPECT_TRUE(rig.probe.held().empty());
        }
    }
}

// Runs one event of each kind, plus an unknown type, and checks the result slot of each. Both
// quantize settings are 0, so no press can come back queued.
TEST(SequencerScheduledEvents, EveryEventReportsAnOutcome)
{
    SequencerRig rig;
    const std::uint32_t held = pressResultId(rig.arm(libraryChord("C")));
    ChordPressResult results;
    // A marker that none of the expected outcomes match. Slots 0 to 7 must all be overwritten,
    // including those that report nothing, while slot 8 must still hold 77 afterwards.
    results.entries.fill({77, S::refireSkipped});
    const auto schedule = scheduleOf({
        event(0, T::disarmChordPress, 0, "C", held),
        event(1, T::armChord, 0, "F"),
        event(2, T::refireChord, 0, "F", 0),
        event(3, T::pressPhrasePad, 5),
        event(4, T::refirePhrasePad, 5),
        event(5, T::releasePhrasePad, 5),
        event(6, T::releasePhraseInput),
        event(7, static_cast<T>(42), 1),
    });
    applyAll(rig, schedule, {0, 0, false, &results, nullptr});

    struct Expected
    {
        S status;
        bool newPress;
    };
    const Expected expected[] = {
        {S::nothing, false}, // a release reports nothing without a handler, whatever it did
        {S::armed, true},    {S::armed, true},    {S::nothing, false}, {S::nothing, false},
        {S::nothing, false}, {S::nothing, false}, {S::nothing, false},
    };
    // Only the two chord presses return an id. The refire at index 2 names press 0, so it counts
    // as a new press and comes back armed with an id of its own.
    for (std::size_t i = 0; i < std::size(expected); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(results.entries[i].status, expected[i].status);
        EXPECT_EQ(results.entries[i].pressId != 0, expected[i].newPress);
    }
    // Entries beyond the schedule are left alone.
    EXPECT_EQ(results.entries[8].pressId, 77u);
    // The release did release the chord, and the later events did their work.
    EXPECT_EQ(std::string(fixedTextView(rig.seq.armedChord.name)), "F");
    // Releasing the pad clears the latch and the inputs but leaves currentPad at the last pad
    // pressed, so currentPad alone does not tell whether a phrase is running.
    EXPECT_EQ(rig.seq.currentPad, 5);
    EXPECT_FALSE(rig.seq.phraseLatched);
    EXPECT_EQ(rig.seq.phraseInputAny, 0);
}

TEST(SequencerScheduledEvents, AnUnknownEventChangesNothing)
{
    SequencerRig rig;
    rig.arm(libraryChord("C"));
    // Press ids are handed out from this counter. An ignored event must not use one up, or ids
    // would shift for the presses that follow.
    const auto before = rig.seq.nextPressId;
    for (const int type : {7, 8, 200, 255})
    {
        SCOPED_TRACE(type);
        // Calls the sequencer directly instead of through a schedule, so the packed return value
        // is read here with pressResultStatus and pressResultId.
        const auto result =
            rig.seq.applyPerformanceEvent(event(0, static_cast<T>(type), 3), rig.synth, 4, 4, false);
        EXPECT_EQ(pressResultStatus(result), S::nothing);
        EXPECT_EQ(pressResultId(result), 0u);
    }
    EXPECT_EQ(rig.seq.nextPressId, before);
    EXPECT_TRUE(rig.seq.chordArmed);
    EXPECT_FALSE(rig.seq.phraseLatched);
    EXPECT_EQ(rig.probe.held().size(), 4u);
}

// Scheduled events differ from a direct pressPhraseInput call, which moves a pad outside the bank
// to the nearest one. Here pad 16 must be dropped, not turned into pad 15.
TEST(SequencerScheduledEvents, PadsOutsideTheBankAreIgnored)
{
    for (const int pad : {-1, -3, 16, 1000, INT_MIN, INT_MAX})
    {
        SCOPED_TRACE(pad);
        SequencerRig rig;
        rig.seq.setPlaying(true, rig.synth, ResumeMode::fromStart, 0.0);
        // Pad 4 is held by the same source that scheduled events use. If a release with a bad pad
        // number were let through, it could take this hold away and stop the phrase, so the checks
        // below would notice.
        rig.seq.pressPhraseInput(4, rig.synth, 0, PhraseSequencer::scheduledMidi);
        const auto inputs = rig.seq.phraseInputs;
        applyAll(rig,
                 scheduleOf({event(0, T::pressPhrasePad, pad), event(0, T::refirePhrasePad, pad),
                             event(0, T::releasePhrasePad, pad)}),
                 {});
        EXPECT_EQ(rig.seq.phraseInputs, inputs);
        EXPECT_EQ(rig.seq.currentPad, 4);
        EXPECT_TRUE(rig.seq.phraseRunning());
    }
}

TEST(SequencerScheduledEvents, MidiPhraseEventsHoldAndReleaseTheirPads)
{
    SequencerRig rig;
    rig.arm(libraryChord("C"));
    rig.seq.setPlaying(true, rig.synth, ResumeMode::fromStart, 0.0);
    rig.seq.pressPhraseInput(1, rig.synth, 0, PhraseSequencer::padGrid);

    // A switch to pad 6 waits for the bar line; releasing pad 6 cancels it but keeps the phrase.
    applyAll(rig, scheduleOf({event(0, T::pressPhrasePad, 6)}), {0, 1});
    EXPECT_TRUE(rig.seq.queuedPhrasePending);
    applyAll(rig, scheduleOf({event(0, T::releasePhrasePad, 6)}), {0, 1});
    EXPECT_FALSE(rig.seq.queuedPhrasePending);
    EXPECT_EQ(rig.seq.droppedPhraseCount, 1u);
    EXPECT_TRUE(rig.seq.phraseRunning());
    // Cancelling the switch does not remove the MIDI source from phraseInputAny. The pad grid and
    // MIDI both still count as holding the phrase, and it takes the releasePhraseInput event below
    // to clear the MIDI part.
    EXPECT_EQ(rig.seq.phraseInputAny, PhraseSequencer::padGrid | PhraseSequencer::scheduledMidi);

    // The MIDI input letting go leaves the pad grid's phrase running.
    applyAll(rig, scheduleOf({event(0, T::releasePhraseInput)}), {0, 1});
    EXPECT_TRUE(rig.seq.phraseRunning());
    EXPECT_EQ(rig.seq.phraseInputAny, PhraseSequencer::padGrid);
}

TEST(SequencerScheduledEvents, ChordEventsGoThroughTheHandler)
{
    SequencerRig rig;
    RecordingHandler handler(rig);
    ChordPressResult results;
    // Press id 1 can be written out because the first press on a new rig gets id 1. The refire is
    // skipped and so leaves that press valid for the release after it.
    const auto schedule = scheduleOf({
        event(0, T::armChord, 0, "C"),
        event(0, T::refireChord, 0, "C", 1),
        event(0, T::disarmChordPress, 0, "C", 1),
        event(0, T::pressPhrasePad, 2),
        event(0, T::releasePhraseInput),
    });
    applyAll(rig, schedule, {0, 0, false, &results, &handler});
    // Phrase events bypass the handler and are applied by the sequencer itself, so only the three
    // chord events are recorded.
    EXPECT_EQ(handler.seen, (std::vector<T>{T::armChord, T::refireChord, T::disarmChordPress}));
    EXPECT_EQ(results.entries[0].status, S::armed);
    EXPECT_EQ(results.entries[1].status, S::refireSkipped); // no authored voicing to change to
    EXPECT_EQ(results.entries[2].status, S::released);      // the handler's own answer is kept
    EXPECT_EQ(results.entries[2].pressId, 1u);
    EXPECT_EQ(results.entries[3].status, S::nothing);
    EXPECT_FALSE(rig.seq.chordArmed);
}

TEST(SequencerScheduledEvents, EventsApplyInOrderUpToThePositionReached)
{
    SequencerRig rig;
    rig.seq.setPlaying(true, rig.synth, ResumeMode::fromStart, 0.0);
    // Phrase quantize is off in this test, so every press changes currentPad at once and that pad
    // shows which event was applied last.
    const auto schedule = scheduleOf({event(-5, T::pressPhrasePad, 1), event(0, T::pressPhrasePad, 2),
                                      event(10, T::pressPhrasePad, 3), event(10, T::pressPhrasePad, 4),
                                      event(20, T::pressPhrasePad, 5)});
    // Shared by all the calls below. It remembers the next event to apply, so moving to a later
    // position does not repeat earlier ones: after position 0 it is 2, and it stays there at 9
    // because the next offset is 10.
    ScheduledEventCursor cursor;
    const auto applyUpTo = [&](int position) {
        rig.seq.applyDueScheduledEvents(position, schedule, cursor, rig.synth, 0, 0, false, nullptr, nullptr);
    };
    applyUpTo(0); // events below 1 come first, in schedule order
    EXPECT_EQ(cursor.next, 2);
    EXPECT_EQ(rig.seq.currentPad, 2);
    applyUpTo(9);
    EXPECT_EQ(cursor.next, 2);
    applyUpTo(10); // both events at one offset, in schedule order
    EXPECT_EQ(cursor.next, 4);
    EXPECT_EQ(rig.seq.currentPad, 4);
    applyUpTo(1000);
    EXPECT_EQ(rig.seq.currentPad, 5);
    // Takes no position and so ignores offsets; false means that the cursor has passed the last
    // event.
    EXPECT_FALSE(rig.seq.applyNextScheduledEvent(schedule, cursor, rig.synth, 0, 0, false, nullptr, nullptr));
}

TEST(SequencerScheduledEvents, AScheduleCountOutsideItsRangeIsClamped)
{
    for (const int count : {-3, 0, 17, INT_MAX})
    {
        SCOPED_TRACE(count);
        SequencerRig rig;
        PerformanceSchedule schedule;
        // Every slot gets a valid press, so a count that is too high still finds real events up to
        // the end of the array.
        for (auto& e : schedule.events)
            e = event(0, T::pressPhrasePad, 9);
        schedule.count = count;
        ChordPressResult results;
        ScheduledEventCursor cursor;
        int applied = 0;
        while (rig.seq.applyNextScheduledEvent(schedule, cursor, rig.synth, 0, 0, false, &results, nullptr))
            ++applied;
        // Counts of 17 and INT_MAX both stop at kMaxPerformanceEvents, while -3 and 0 apply
        // nothing.
        EXPECT_EQ(applied, count > 0 ? kMaxPerformanceEvents : 0);
    }
}

// Each case starts from the same busy state, with six notes held by gates and strum onsets still
// to come, and ends it in a different way. Gates must drop to zero every time; what may remain is
// the chord sounding on its own.
TEST(SequencerScheduledEvents, StopsAndSwitchesLeaveNoNoteSounding)
{
    struct Case
    {
        const char* name;
        std::function<void(SequencerRig&)> action;
        std::size_t heldAfter; // the six notes of the chord sustaining on its own, or nothing
    };
    const Case cases[] = {
        {"phrase switch without quantize",
         [](SequencerRig& rig) { applyAll(rig, scheduleOf({event(0, T::pressPhrasePad, 3)}), {}); }, 0},
        {"transport stop",
         [](SequencerRig& rig) { rig.seq.setPlaying(false, rig.synth, ResumeMode::fromStart, 0.0); }, 0},
        {"last phrase input released",
         [](SequencerRig& rig) { applyAll(rig, scheduleOf({event(0, T::releasePhraseInput)}), {}); }, 6},
        {"phrase hold switched off after the pads were released",
         [](SequencerRig& rig)
         {
             // Hold has to be on before the release, otherwise the release itself would stop the
             // phrase and switching hold off would have nothing to end.
             rig.seq.setHold(true, rig.synth);
             applyAll(rig, scheduleOf({event(0, T::releasePhraseInput)}), {});
             rig.seq.setHold(false, rig.synth);
         },
         6},
        {"chord released",
         [](SequencerRig& rig)
         { applyAll(rig, scheduleOf({event(0, T::disarmChordPress, 0, "C", rig.seq.armedPressId)}), {}); },
         0},
        {"chord input reset", [](SequencerRig& rig) { rig.seq.resetChordInput(rig.synth); }, 0},
        {"the playing chord struck",
         [](SequencerRig& rig) { applyAll(rig, scheduleOf({event(0, T::armChord, 0, "C")}), {0}); }, 6},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SequencerRig rig;
        // The probe's polyphony and the sequencer's voice count are set to the same 6, so that all
        // six rows of the phrase below can sound.
        rig.probe.setPolyphony(6);
        rig.seq.voices = 6;
        rig.seq.performance.strumUnmodulated = 0.5f;
        rig.seq.setPlaying(true, rig.synth, ResumeMode::fromStart, 0.0);
        // Chord quantize is 4 here, yet the chord is armed at once because the phrase starts at
        // the same offset.
        applyAll(rig, scheduleOf({event(0, T::pressPhrasePad, 0), event(0, T::armChord, 0, "C")}), {});
        // Long notes and a strum whose later onsets still wait.
        const Phrase phrase = phraseWith({0, 1, 2, 3, 4, 5}, {0, 1}, 3);
        rig.trigger(phrase, 0);
        rig.advance(2000.0);
        rig.trigger(phrase, 1);
        // These use ASSERT because the action proves nothing unless notes are gated and a strum is
        // still waiting.
        ASSERT_EQ(rig.activeGates(), 6);
        ASSERT_TRUE(std::any_of(rig.seq.strums.begin(), rig.seq.strums.end(),
                                [](const StrumSlot& slot) { return slot.active; }));

        c.action(rig);
        EXPECT_EQ(rig.activeGates(), 0);
        EXPECT_EQ(rig.probe.held().size(), c.heldAfter);
        // No onset is left to start later.
        rig.probe.clearStarted();
        // The starts are cleared first because some actions strike the chord themselves. Only an
        // onset left over from the old strum could then be recorded during these 20000 samples.
        rig.advance(20000.0);
        EXPECT_TRUE(rig.probe.started().empty());
        EXPECT_EQ(rig.probe.held().size(), c.heldAfter);
    }
}

TEST(SequencerScheduledEvents, NothingRingsOnOnceEveryPadIsUpAndHoldIsOff)
{
    // Seeded random presses and releases of chord and phrase pads from MIDI and the pad grid,
    // refires, strikes, both holds and the transport, rendered through the step clock in blocks of
    // random sizes with chord and phrase quantize on or off. Once every pad is up and both holds
    // are off, no note may go on sounding.
    const char* chordNames[] = {"C", "F", "Am"};
    std::array<Phrase, kPhrasePadCount> phrases{};
    phrases[0] = phraseWith({0, 1, 2, 3}, {0, 2, 4, 6});
    phrases[1] = phraseWith({0, 1}, {0, 1, 2, 3, 4, 5, 6, 7}, 3); // notes tied over several steps
    phrases[2] = phraseWith({2, 3}, {0, 1, 2, 3});
    phrases[2].loop = false; // plays once and finishes
    phrases[2].loopEnd = 4;
    VoiceParams voiceParams;
    voiceParams.ampEnvAttack = 0.0005f;
    voiceParams.ampEnvRelease = 0.002f;
    const HostAnchor anchor;

    for (std::uint32_t seed = 1; seed <= 60; ++seed)
    {
        SCOPED_TRACE("seed " + std::to_string(seed));
        SequencerRig rig;
        std::mt19937 rng(seed);
        // Returns 0 to n - 1, so n must be above 0. Every draw moves the shared generator on, so
        // adding, removing or reordering a call changes everything a given seed does afterwards.
        const auto below = [&](int n) { return static_cast<int>(rng() % static_cast<std::uint32_t>(n)); };
        PhrasePerformance performance;
        performance.gateUnmodulated = -1.0f;
        performance.gate = 0.8f;
        performance.strum = below(2) == 0 ? 0.0f : 0.4f;
        performance.strumUnmodulated = performance.strum;
        // Ids of the chord presses whose pads are still down. The test plays the part of the
        // player, so the final release is complete only if this list misses no press that the
        // sequencer still knows.
        std::vector<std::uint32_t> heldPresses;
        rig.seq.setPlaying(true, rig.synth, ResumeMode::fromStart, 0.0);

        for (int op = 0; op < 80; ++op)
        {
            const int chordDivisions = below(2) == 0 ? 0 : 4;
            const int phraseDivisions = below(2) == 0 ? 0 : 4;
            const int block = 1 + below(1500);
            PerformanceSchedule schedule;
            // Replaces the offset given to event() with one from 0 to block - 1, so that the event
            // falls inside the block about to be rendered. Each operation adds at most one event,
            // which keeps the schedule within its array.
            const auto add = [&](PerformanceEvent e)
            {
                e.offset = below(block);
                schedule.events[static_cast<std::size_t>(schedule.count++)] = e;
            };
            const auto pickHeld = [&]() -> std::uint32_t
            {
                return heldPresses.empty() ? 0
                                           : heldPresses[static_cast<std::size_t>(
                                                 below(static_cast<int>(heldPresses.size())))];
            };
            switch (below(10))
            {
            case 0:
            case 1:
                add(event(0, T::armChord, 0, chordNames[below(3)]));
                break;
            case 2:
                // With no press held, pickHeld gives 0 and the operation adds no event, though its
                // block is still rendered.
                if (const std::uint32_t id = pickHeld(); id != 0)
                {
                    add(event(0, T::disarmChordPress, 0, "C", id));
                    std::erase(heldPresses, id);
                }
                break;
            case 3:
                if (const std::uint32_t id = pickHeld(); id != 0)
                {
                    add(event(0, T::refireChord, 0, chordNames[below(3)], id));
                    std::erase(heldPresses, id); // the refire's own result owns the pad now
                }
                break;
            case 4:
                add(event(0, T::pressPhrasePad, below(3)));
                break;
            case 5:
                add(below(2) == 0 ? event(0, T::releasePhraseInput)
                                  : event(0, T::releasePhrasePad, below(3)));
                break;
            case 6:
                // The pad grid calls the sequencer directly, so its change takes effect before the
                // block rather than at an offset inside it.
                if (below(2) == 0)
                    rig.seq.pressPhraseInput(below(3), rig.synth, phraseDivisions, PhraseSequencer::padGrid);
                else
                    rig.seq.releasePhraseInput(rig.synth, PhraseSequencer::padGrid);
                break;
            case 7:
                rig.seq.setChordHold(below(2) == 0, rig.synth);
                break;
            case 8:
                rig.seq.setHold(below(2) == 0, rig.synth);
                break;
            default:
                // Three times out of four this asks for a running transport, which may already be
                // running, so repeated starts are covered as well as stops.
                rig.seq.setPlaying(below(4) != 0, rig.synth, ResumeMode::fromStart, 0.0);
                break;
            }
            std::sort(schedule.events.begin(), schedule.events.begin() + schedule.count,
                      [](const PerformanceEvent& a, const PerformanceEvent& b)
                      { return a.offset < b.offset; });

            std::vector<float> left(static_cast<std::size_t>(block)), right(static_cast<std::size_t>(block));
            ChordPressResult results;
            rig.seq.renderAndAdvance(left.data(), right.data(), block, voiceParams, performance, 120.0f,
                                     rig.synth, phrases, chordDivisions, phraseDivisions, rig.mod, anchor,
                                     schedule, below(3) == 0, &results, nullptr);
            // A queued press is kept too, since its pad is down and must be released later. An id
            // taken out for a refire comes back here under whatever id the refire reports. A press
            // that was dropped while waiting holds nothing and is left out.
            for (int i = 0; i < schedule.count; ++i)
            {
                const PerformanceEvent& e = schedule.events[static_cast<std::size_t>(i)];
                const auto& outcome = results.entries[static_cast<std::size_t>(i)];
                const bool pressed = e.type == T::armChord || e.type == T::refireChord;
                if (pressed && outcome.pressId != 0 && outcome.status != S::waitingPressDropped)
                    heldPresses.push_back(outcome.pressId);
            }
        }

        // Every pad lets go, in a random order, and both holds go off, before or after.
        const bool holdsOffFirst = below(2) == 0;
        // Hold may outlast the pads or end before them. In the first order switching hold off has
        // to end the notes, in the second the pad releases do, so both are tried.
        if (holdsOffFirst)
        {
            rig.seq.setChordHold(false, rig.synth);
            rig.seq.setHold(false, rig.synth);
        }
        std::shuffle(heldPresses.begin(), heldPresses.end(), rng);
        for (std::uint32_t id : heldPresses)
            rig.seq.disarmChordPress(id, rig.synth);
        // Both phrase sources used in this test must let go, because the phrase runs on while
        // either still holds it.
        rig.seq.releasePhraseInput(rig.synth, PhraseSequencer::padGrid);
        rig.seq.releasePhraseInput(rig.synth, PhraseSequencer::scheduledMidi);
        if (!holdsOffFirst)
        {
            rig.seq.setChordHold(false, rig.synth);
            rig.seq.setHold(false, rig.synth);
        }
        std::vector<float> left(4800), right(4800);
        // Ten blocks of 4800 give 48000 samples for queued changes to reach their line and for
        // gates to run out. The transport stays as the last operation left it, so the result must
        // hold whether it is running or stopped.
        for (int b = 0; b < 10; ++b)
            rig.seq.renderAndAdvance(left.data(), right.data(), 4800, voiceParams, performance, 120.0f,
                                     rig.synth, phrases, 4, 4, rig.mod, anchor, PerformanceSchedule{}, false,
                                     nullptr, nullptr);
        EXPECT_TRUE(rig.probe.held().empty()) << rig.probe.held().size() << " notes ring on";
        EXPECT_FALSE(rig.seq.chordArmed);
    }
}

// Covers the paths that run during rendering: events, steps, gates, strums, ratchets, a voice
// change and a stop.
TEST(SequencerScheduledEvents, ApplyingEventsAndSteppingAllocateNothing)
{
    SequencerRig rig;
    rig.seq.voices = 6;
    const auto schedule = scheduleOf({event(0, T::pressPhrasePad, 2), event(0, T::armChord, 0, "C"),
                                      event(3, T::refireChord, 0, "F", 2), event(5, T::releasePhrasePad, 2),
                                      event(9, T::disarmChordPress, 0, "C", 3)});
    const Phrase phrase = phraseWith({0, 1, 2, 3, 4, 5}, {0, 1, 2}, 2);
    rig.seq.performance.strumUnmodulated = 0.5f;
    ChordPressResult results;
    rig.seq.setPlaying(true, rig.synth, ResumeMode::fromStart, 0.0);

    // Opened only after the schedule and the phrase exist, because building them uses vectors,
    // whose allocations would otherwise be counted.
    AllocationScope scope;
    ScheduledEventCursor cursor;
    // Position 0 applies only the two presses at offset 0. The same cursor goes on at position 100
    // after the steps, so the refire and both releases arrive while the phrase has already played.
    rig.seq.applyDueScheduledEvents(0, schedule, cursor, rig.synth, 4, 4, false, &results, nullptr);
    for (int s = 0; s < 3; ++s)
    {
        // No clock runs here, so the step is set by hand before each trigger.
        rig.seq.step = s;
        rig.seq.triggerStep(phrase, 6000.0, 6000.0, rig.synth, rig.mod);
        rig.seq.advanceGatesAndStrums(3000.0, rig.synth);
        rig.seq.retriggerRatchet(phrase, s, 1000.0, rig.synth);
    }
    rig.seq.applyDueScheduledEvents(100, schedule, cursor, rig.synth, 4, 4, false, &results, nullptr);
    rig.seq.polyphonyChanged(rig.synth);
    rig.seq.setPlaying(false, rig.synth, ResumeMode::fromStart, 0.0);
    rig.seq.resetChordInput(rig.synth);
    EXPECT_EQ(scope.count(), 0);
}
