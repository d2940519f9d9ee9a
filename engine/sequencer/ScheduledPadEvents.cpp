// Pad presses that arrive with an audio block at sample offsets: chord events go back to the engine,
// which voices the chord first; phrase events act on the phrase input of the MIDI source.

#include "engine/sequencer/PhraseSequencer.h"

#include <algorithm>

namespace zavrin
{

namespace
{

// Turns a schedule of performance events into calls on the sequencer, one event at a time. The
// stepping code calls applyDueScheduledEvents with a position in the stretch, and it drains what
// is due through applyNextScheduledEvent. That method sends chord events to the handler when there
// is one and the rest to applyPerformanceEvent, then stores the press result. The cursor carries
// the next index and the same-offset start flag from call to call, so one cursor must serve the
// whole schedule.
constexpr std::uint64_t kNothing = makePressResult(0, ChordPressStatus::nothing);

bool validPad(int pad) noexcept
{
    return pad >= 0 && pad < kPhrasePadCount;
}

// Decides what the handler gets to see: a type not listed here goes straight to
// applyPerformanceEvent even when a handler is set.
bool isChordEvent(PerformanceEventType type) noexcept
{
    return type == PerformanceEventType::armChord || type == PerformanceEventType::disarmChordPress ||
           type == PerformanceEventType::refireChord;
}

} // namespace

std::uint64_t PhraseSequencer::applyPerformanceEvent(const PerformanceEvent& event, SynthEngine& engine,
                                                     int chordQuantizeDivisions, int phraseQuantizeDivisions,
                                                     bool triggerMode) noexcept
{
    // Points into the event rather than copying, so it is good only as long as the event is; null
    // stands for a chord without a valid source.
    const AuthoredChordSource* authored = event.source.valid ? &event.source : nullptr;
    switch (event.type)
    {
    case PerformanceEventType::armChord:
        return armChord(event.chord, engine, chordQuantizeDivisions, triggerMode, event.velocity,
                        ChordInputSource::chordPad, authored);
    case PerformanceEventType::disarmChordPress:
        disarmChordPress(event.pressId, engine);
        return kNothing;
    case PerformanceEventType::refireChord:
        return refireChord(event.chord, engine, chordQuantizeDivisions, triggerMode, event.velocity,
                           event.pressId, authored);
    case PerformanceEventType::pressPhrasePad:
        // Pads outside the bank come from a damaged or foreign MIDI map: they press nothing.
        if (validPad(event.pad))
            pressPhraseInput(event.pad, engine, phraseQuantizeDivisions, scheduledMidi);
        return kNothing;
    case PerformanceEventType::releasePhraseInput:
        releasePhraseInput(engine, scheduledMidi);
        return kNothing;
    case PerformanceEventType::refirePhrasePad:
        if (validPad(event.pad))
            refirePhraseInput(event.pad, engine, phraseQuantizeDivisions, scheduledMidi);
        return kNothing;
    case PerformanceEventType::releasePhrasePad:
        // Lets go of this pad only; whether the phrase stays latched is up to the input release.
        releaseQueuedPhraseInput(event.pad, scheduledMidi);
        return kNothing;
    }
    // Reached only by a type value outside the cases above, which counts as no press.
    return kNothing;
}

bool PhraseSequencer::applyNextScheduledEvent(const PerformanceSchedule& schedule,
                                              ScheduledEventCursor& cursor, SynthEngine& engine,
                                              int chordQuantizeDivisions, int phraseQuantizeDivisions,
                                              bool triggerMode, ChordPressResult* results,
                                              ScheduledChordEventHandler* handler) noexcept
{
    // Bounds the index by the array size, so a negative or oversized count cannot read past the
    // events.
    const int count = std::clamp<int>(schedule.count, 0, kMaxPerformanceEvents);
    if (cursor.next < 0 || cursor.next >= count)
        return false;
    const int index = cursor.next++;
    const PerformanceEvent& event = schedule.events[static_cast<std::size_t>(index)];

    // The start flag lasts for one offset: with a phrase start at 64, a chord at 64 joins it,
    // while one at 65 waits for its line.
    if (cursor.anyApplied && event.offset != cursor.lastOffset)
        cursor.startFlag = false;
    cursor.anyApplied = true;
    cursor.lastOffset = event.offset;

    // Must be read before the event is applied, since the event itself may start the phrase or
    // preview.
    const bool wasIdle = !runningOrPreviewing();
    std::uint64_t result = handler != nullptr && isChordEvent(event.type)
                               ? handler->applyChordEvent(event, chordQuantizeDivisions, triggerMode)
                               : applyPerformanceEvent(event, engine, chordQuantizeDivisions,
                                                       phraseQuantizeDivisions, triggerMode);

    // A host-synced phrase does not set the flag, so its chords keep waiting for the host's grid;
    // a preview sets it either way.
    if (wasIdle && (previewActive || (phraseRunning() && !hostSynced)))
        cursor.startFlag = true;

    // A phrase started at this offset: a chord pressed with it starts together instead of waiting
    // for the next chord-quantize line.
    if (cursor.startFlag && event.type == PerformanceEventType::armChord &&
        pressResultStatus(result) == ChordPressStatus::queued)
    {
        // Crossing the line takes up the queued chord at once, so the result keeps its press id
        // but changes from queued to armed.
        applyChordQuantizeLine(engine);
        result = makePressResult(pressResultId(result), ChordPressStatus::armed);
    }

    // Stored under the event's own schedule index, so results match events one to one.
    if (results != nullptr)
        results->entries[static_cast<std::size_t>(index)] = {pressResultId(result),
                                                             pressResultStatus(result)};
    return true;
}

void PhraseSequencer::applyDueScheduledEvents(int position, const PerformanceSchedule& schedule,
                                              ScheduledEventCursor& cursor, SynthEngine& engine,
                                              int chordQuantizeDivisions, int phraseQuantizeDivisions,
                                              bool triggerMode, ChordPressResult* results,
                                              ScheduledChordEventHandler* handler) noexcept
{
    const int count = std::clamp<int>(schedule.count, 0, kMaxPerformanceEvents);
    // Stops at the first later event, so the schedule must be sorted by offset: with offsets 0,
    // 32, 32, 90 and position 32, three are applied. Overdue events are taken too, and a position
    // of INT_MAX drains the rest.
    while (cursor.next >= 0 && cursor.next < count &&
           schedule.events[static_cast<std::size_t>(cursor.next)].offset <= position)
        applyNextScheduledEvent(schedule, cursor, engine, chordQuantizeDivisions, phraseQuantizeDivisions,
                                triggerMode, results, handler);
}

} // namespace zavrin
