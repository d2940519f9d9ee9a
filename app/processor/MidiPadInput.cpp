/*
 * Turns note and controller presses into pad events of one audio block and remembers which pad
 * each source holds, so that its release finds that pad again. A press or release passes through
 * schedule() to a chord or phrase method, which checks for room before it changes a table, appends
 * events and notifies the window. Phrase pads share one hold count across both kinds of source;
 * when the last hold ends, the phrase-input release is only recorded, and insertPendingPhraseOff()
 * places it later. After the render, keepPressIds() needs the same events in the same order,
 * because later chord releases send the ids it stores.
 */
#include "app/processor/MidiPadInput.h"

#include <algorithm>

namespace zavrin
{

namespace
{

// Events outside these three types count as phrase events in removeEvents(), the phrase-input
// release included.
bool isChordEvent(PerformanceEventType type) noexcept
{
    return type == PerformanceEventType::armChord || type == PerformanceEventType::disarmChordPress ||
           type == PerformanceEventType::refireChord;
}

// Chord and phrase pads share this bound, which also keeps a pad usable as an index into
// phrasePadHolds.
bool isPadInGrid(int pad) noexcept
{
    return pad >= 0 && pad < kPhrasePadCount;
}

// The source with the newest press stamp, skipping `skip`; the first index among equals. Returns
// the index (or -1 when no stamp is set) and the stamp in `newest`.
int newestStamp(const std::array<std::uint64_t, HeldPadTables::kCount>& stamps, std::size_t skip,
                std::uint64_t& newest) noexcept
{
    int index = -1;
    newest = 0;
    // The strict comparison starts from 0, so a source without a stamp can't win and a later equal
    // stamp doesn't replace the first.
    for (std::size_t i = 0; i < stamps.size(); ++i)
        if (i != skip && stamps[i] > newest)
        {
            newest = stamps[i];
            index = static_cast<int>(i);
        }
    return index;
}

} // namespace

// ---- BlockPadEvents ---------------------------------------------------------------------------------

PerformanceEvent& BlockPadEvents::append(PerformanceEventType type, std::int32_t offset,
                                         ScheduledEventSource source) noexcept
{
    // Writes at the count without a bounds check, so a full block must be refused beforehand. The
    // fields are reset because clear() only sets the count to 0 and leaves old events in the
    // slots.
    const auto index = static_cast<std::size_t>(schedule.count);
    PerformanceEvent& event = schedule.events[index];
    event.offset = offset;
    event.type = type;
    event.pad = -1;
    event.velocity = 1.0f;
    event.pressId = 0;
    event.gestureKey = 0;
    event.source.valid = false;
    sources[index] = source;
    ++schedule.count;
    return event;
}

bool BlockPadEvents::appendCopy(const PerformanceEvent& event, ScheduledEventSource source) noexcept
{
    if (full())
        return false;
    const auto index = static_cast<std::size_t>(schedule.count);
    schedule.events[index] = event;
    sources[index] = source;
    ++schedule.count;
    return true;
}

void BlockPadEvents::removeEvents(bool chordEvents, bool phraseEvents) noexcept
{
    // Compacts in place: kept trails i, so an event moves only to a slot already read. With arm,
    // phrase press, disarm and chordEvents set, the phrase press moves from index 1 to 0 and the
    // count becomes 1.
    std::int32_t kept = 0;
    for (std::int32_t i = 0; i < schedule.count; ++i)
    {
        const auto from = static_cast<std::size_t>(i);
        const bool chord = isChordEvent(schedule.events[from].type);
        if ((chord && chordEvents) || (!chord && phraseEvents))
            continue;
        if (kept != i)
        {
            schedule.events[static_cast<std::size_t>(kept)] = schedule.events[from];
            sources[static_cast<std::size_t>(kept)] = sources[from];
        }
        ++kept;
    }
    schedule.count = kept;
}

void PianoNoteBatch::add(std::uint32_t entry) noexcept
{
    // The first 128 entries stay as they are; later ones are dropped, and only the flag tells of
    // it.
    if (count >= kCapacity)
    {
        overflowed = true;
        return;
    }
    entries[static_cast<std::size_t>(count++)] = entry;
}

// ---- HeldPadTables ----------------------------------------------------------------------------------

void HeldPadTables::clearChords() noexcept
{
    // Pads are emptied with -1 because 0 is a valid pad. Ids, keys and stamps use 0 for none,
    // which is why the first press gets stamp 1.
    chordPad.fill(-1);
    chordPressId.fill(0);
    gestureKey.fill(0);
    velocity.fill(0);
    chordStamp.fill(0);
    chordStampCounter = 0;
}

void HeldPadTables::clearPhrases() noexcept
{
    phrasePad.fill(-1);
    phraseStamp.fill(0);
    phraseStampCounter = 0;
}

// ---- MidiPadInput -----------------------------------------------------------------------------------

bool MidiPadInput::tryScheduleNoteEvent(BlockPadEvents& events, PadTarget target, int sourceIndex, bool pressed,
                                        int velocity, int sampleOffset, PendingPhraseOff& pendingOff) noexcept
{
    // The velocity keeps its MIDI scale as a float; it is not scaled to 0..1.
    return schedule(notes, true, target, sourceIndex, pressed, static_cast<float>(velocity), sampleOffset, events,
                    pendingOff);
}

bool MidiPadInput::tryScheduleCcEvent(BlockPadEvents& events, PadTarget target, int sourceIndex, int value,
                                      int sampleOffset, PendingPhraseOff& pendingOff) noexcept
{
    // Each message is judged by itself, so a moving controller repeats its state. For values 70,
    // 90, 63 the first presses, the second finds the pad already held and adds nothing, and the
    // third releases.
    return schedule(controllers, false, target, sourceIndex, value >= 64, 127.0f, sampleOffset, events, pendingOff);
}

bool MidiPadInput::schedule(HeldPadTables& tables, bool isNote, PadTarget target, int sourceIndex, bool pressed,
                            float velocity, int sampleOffset, BlockPadEvents& events,
                            PendingPhraseOff& pendingOff) noexcept
{
    // A pad outside the grid (a damaged binding) or a source no message can have plays nothing.
    if (!isPadInGrid(target.pad) || !isMidiSourceIndex(sourceIndex))
        return true;
    const auto slot = static_cast<std::size_t>(sourceIndex);
    // A release uses only the kind of the target. The pad comes from the source's table entry, so
    // a source bound to another pad of the same kind while held still releases the pad it pressed.
    if (target.kind == PadTarget::kChordPad)
        return pressed ? pressChord(tables, isNote, target.pad, slot, velocity, sampleOffset, events)
                       : releaseChord(tables, isNote, slot, sampleOffset, events);
    if (target.kind == PadTarget::kPhrasePad)
        return pressed ? pressPhrase(tables, isNote, target.pad, slot, sampleOffset, events, pendingOff)
                       : releasePhrase(tables, isNote, slot, sampleOffset, events, pendingOff);
    return true;
}

bool MidiPadInput::pressChord(HeldPadTables& tables, bool isNote, int pad, std::size_t slot, float velocity,
                              int offset, BlockPadEvents& events) noexcept
{
    // A repeated press without a release keeps the first pad, key and place in the press order.
    if (tables.chordPad[slot] >= 0)
        return true;
    if (events.full())
        return false;
    tables.chordPad[slot] = pad;
    // The engine's id isn't known before the render, so 0 stands here until keepPressIds() fills
    // it in; the gesture key identifies the press meanwhile.
    tables.chordPressId[slot] = 0;
    tables.gestureKey[slot] = nextGestureKey();
    tables.chordStamp[slot] = ++tables.chordStampCounter;
    // Kept for a later refire, clamped and cut to a whole number; the event itself carries the
    // velocity as given.
    if (isNote)
        tables.velocity[slot] = static_cast<std::uint8_t>(std::clamp(velocity, 0.0f, 127.0f));
    PerformanceEvent& event =
        events.append(PerformanceEventType::armChord, offset, {isNote, static_cast<std::int32_t>(slot)});
    event.pad = pad;
    event.velocity = velocity;
    event.gestureKey = tables.gestureKey[slot];
    notify(true, pad, true, false);
    return true;
}

bool MidiPadInput::releaseChord(HeldPadTables& tables, bool isNote, std::size_t slot, int offset,
                                BlockPadEvents& events) noexcept
{
    const int pad = tables.chordPad[slot];
    if (pad < 0)
        return true;
    // The release may need a refire of the pad pressed before it as well.
    if (events.schedule.count > kMaxPerformanceEvents - 2)
        return false;
    PerformanceEvent& release =
        events.append(PerformanceEventType::disarmChordPress, offset, {isNote, static_cast<std::int32_t>(slot)});
    // Both are copied before the entry is emptied. A release in the same block as its press still
    // has press id 0, so the gesture key is what ties the two together.
    release.pressId = tables.chordPressId[slot];
    release.gestureKey = tables.gestureKey[slot];
    tables.chordPad[slot] = -1;
    tables.chordPressId[slot] = 0;
    notify(true, pad, false, false);

    // A zero stamp means releaseEverything() has wiped the press order, so no older pad may sound
    // again.
    const std::uint64_t released = tables.chordStamp[slot];
    if (released == 0)
        return true;
    tables.chordStamp[slot] = 0;
    std::uint64_t newest = 0;
    // Looks only in the table of the same kind, so a note never falls back to a controller. With
    // stamps 1, 2 and 3 held, releasing 3 finds 2 and refires it; releasing 1 finds 3, which is
    // newer and still playing, so nothing is refired.
    const int other = newestStamp(tables.chordStamp, slot, newest);
    if (other < 0 || newest > released)
        return true;
    const auto o = static_cast<std::size_t>(other);
    if (tables.chordPad[o] < 0)
        return true;
    PerformanceEvent& refire = events.append(PerformanceEventType::refireChord, offset, {isNote, other});
    refire.pad = tables.chordPad[o];
    refire.velocity = isNote ? static_cast<float>(tables.velocity[o]) : 127.0f;
    // The refire carries the older press's own id and key, and its stamp stays unchanged, so its
    // later release and its place in the order work as before.
    refire.pressId = tables.chordPressId[o];
    refire.gestureKey = tables.gestureKey[o];
    notify(true, tables.chordPad[o], true, true);
    return true;
}

bool MidiPadInput::pressPhrase(HeldPadTables& tables, bool isNote, int pad, std::size_t slot, int offset,
                               BlockPadEvents& events, PendingPhraseOff& pendingOff) noexcept
{
    if (tables.phrasePad[slot] >= 0)
        return true;
    const auto padSlot = static_cast<std::size_t>(pad);
    // Only the first source on a pad starts it. A second one raises the count from 1 to 2 without
    // an event, so it succeeds even in a full block.
    if (phrasePadHolds[padSlot] == 0)
    {
        if (events.full())
            return false;
        PerformanceEvent& event =
            events.append(PerformanceEventType::pressPhrasePad, offset, {isNote, static_cast<std::int32_t>(slot)});
        event.pad = pad;
        // A new phrase press in the same block replaces a pending phrase-input release.
        pendingOff.pending = false;
    }
    ++phrasePadHolds[padSlot];
    tables.phrasePad[slot] = pad;
    tables.phraseStamp[slot] = ++tables.phraseStampCounter;
    notify(false, pad, true, false);
    return true;
}

bool MidiPadInput::releasePhrase(HeldPadTables& tables, bool isNote, std::size_t slot, int offset,
                                 BlockPadEvents& events, PendingPhraseOff& pendingOff) noexcept
{
    const int pad = tables.phrasePad[slot];
    if (pad < 0)
        return true;
    const auto padSlot = static_cast<std::size_t>(pad);

    // Count the events first, so that a full block changes nothing.
    const std::uint64_t released = tables.phraseStamp[slot];
    std::uint64_t newest = 0;
    const int other = newestStamp(tables.phraseStamp, slot, newest);
    // The stamps are compared before anything is cleared, and the result is reused below, so the
    // events counted here are the ones appended later.
    const bool refires = released != 0 && other >= 0 && newest <= released &&
                         tables.phrasePad[static_cast<std::size_t>(other)] >= 0;
    // The last holder of a pad with an older pad to return to needs 2 events; one of two holders
    // with nothing to return to needs 0 and succeeds in a full block.
    const int needed = (phrasePadHolds[padSlot] == 1 ? 1 : 0) + (refires ? 1 : 0);
    if (events.schedule.count + needed > kMaxPerformanceEvents)
        return false;

    tables.phrasePad[slot] = -1;
    if (phrasePadHolds[padSlot] > 0)
        --phrasePadHolds[padSlot];
    // The pad's release is sent only when its last source lets go, whether note or controller.
    if (phrasePadHolds[padSlot] == 0)
    {
        PerformanceEvent& event =
            events.append(PerformanceEventType::releasePhrasePad, offset, {isNote, static_cast<std::int32_t>(slot)});
        event.pad = pad;
    }
    tables.phraseStamp[slot] = 0;

    // The counts cover both tables, so a pad held by a controller keeps the phrase input on after
    // the last note is up.
    const bool anyHeld =
        std::any_of(phrasePadHolds.begin(), phrasePadHolds.end(), [](std::uint16_t n) { return n > 0; });
    if (anyHeld)
    {
        if (refires)
        {
            const int otherPad = tables.phrasePad[static_cast<std::size_t>(other)];
            PerformanceEvent& event = events.append(PerformanceEventType::refirePhrasePad, offset, {isNote, other});
            event.pad = otherPad;
            notify(false, otherPad, true, true);
        }
    }
    else
    {
        // The index is the count after the pad's release was appended: if that went to index 4,
        // the count is 5 and the phrase-input release belongs at 5, directly behind it. No room is
        // reserved for it here.
        pendingOff = {true, events.schedule.count, offset, {isNote, static_cast<std::int32_t>(slot)}};
    }
    notify(false, pad, false, false);
    return true;
}

bool MidiPadInput::insertPendingPhraseOff(BlockPadEvents& events, const PendingPhraseOff& pendingOff) noexcept
{
    if (!pendingOff.pending)
        return true;
    if (events.full())
        return false;
    // The clamp keeps the place inside the filled part when events were dropped after it was
    // recorded.
    const int at = std::clamp<int>(pendingOff.scheduleIndex, 0, events.schedule.count);
    // Shifts from the back so that no event is overwritten before it is copied. With 4 events and
    // place 2, index 3 moves to 4 and 2 moves to 3, which frees 2.
    for (int i = events.schedule.count; i > at; --i)
    {
        events.schedule.events[static_cast<std::size_t>(i)] = events.schedule.events[static_cast<std::size_t>(i - 1)];
        events.sources[static_cast<std::size_t>(i)] = events.sources[static_cast<std::size_t>(i - 1)];
    }
    const int count = events.schedule.count;
    // append() writes at the count, so the count is lowered to the gap for that one call and then
    // set to include the new event. The pending flag is left set; a second call would insert
    // another release.
    events.schedule.count = at;
    events.append(PerformanceEventType::releasePhraseInput, pendingOff.sampleOffset, pendingOff.source);
    events.schedule.count = count + 1;
    return true;
}

bool MidiPadInput::releaseEverything(BlockPadEvents& events, int sampleOffset, PendingPhraseOff& pendingOff) noexcept
{
    // Without stamps, no release plays an older pad again.
    for (HeldPadTables* tables : {&notes, &controllers})
    {
        tables->chordStamp.fill(0);
        tables->phraseStamp.fill(0);
    }
    for (const bool isNote : {true, false})
    {
        HeldPadTables& tables = isNote ? notes : controllers;
        // A source can hold a chord pad and a phrase pad at once, so both are checked. After a
        // false return the pads already released are empty in the tables, so another call with a
        // fresh block goes on with the rest. releaseChord() wants two free places even though no
        // refire can follow here.
        for (std::size_t i = 0; i < HeldPadTables::kCount; ++i)
        {
            if (tables.chordPad[i] >= 0 && !releaseChord(tables, isNote, i, sampleOffset, events))
                return false;
            if (tables.phrasePad[i] >= 0 && !releasePhrase(tables, isNote, i, sampleOffset, events, pendingOff))
                return false;
        }
    }
    return true;
}

void MidiPadInput::keepPressIds(const BlockPadEvents& rendered, const ChordPressResult& results) noexcept
{
    for (std::int32_t i = 0; i < rendered.schedule.count; ++i)
    {
        const auto index = static_cast<std::size_t>(i);
        const PerformanceEvent& event = rendered.schedule.events[index];
        if (event.type != PerformanceEventType::armChord && event.type != PerformanceEventType::refireChord)
            continue;
        const ScheduledEventSource& source = rendered.sources[index];
        if (!isMidiSourceIndex(source.sourceIndex))
            continue;
        // The result at an index belongs to the event at that index. The key check matters when a
        // source was pressed, released and pressed again in one block: with keys 7 and 8, the
        // table holds 8 and the id for 7 is ignored.
        HeldPadTables& tables = source.isNote ? notes : controllers;
        const auto slot = static_cast<std::size_t>(source.sourceIndex);
        if (tables.chordPad[slot] >= 0 && tables.gestureKey[slot] == event.gestureKey)
            tables.chordPressId[slot] = results.entries[index].pressId;
    }
}

void MidiPadInput::resetChords() noexcept
{
    // The notifications must go out before the tables are cleared, since only the tables know the
    // held pads. No pad event is scheduled, so silencing the engine is left to the caller.
    for (const HeldPadTables* tables : {&notes, &controllers})
        for (const std::int32_t pad : tables->chordPad)
            if (pad >= 0)
                notify(true, pad, false, false);
    notes.clearChords();
    controllers.clearChords();
}

void MidiPadInput::resetPhrases() noexcept
{
    for (const HeldPadTables* tables : {&notes, &controllers})
        for (const std::int32_t pad : tables->phrasePad)
            if (pad >= 0)
                notify(false, pad, false, false);
    notes.clearPhrases();
    controllers.clearPhrases();
    // The counts must be emptied together with both tables; a leftover hold would make the next
    // press of that pad count up without sending its event.
    phrasePadHolds.fill(0);
}

void MidiPadInput::resetAll() noexcept
{
    resetChords();
    resetPhrases();
}

int MidiPadInput::heldChordPad(bool isNote, int sourceIndex) const noexcept
{
    if (!isMidiSourceIndex(sourceIndex))
        return -1;
    return (isNote ? notes : controllers).chordPad[static_cast<std::size_t>(sourceIndex)];
}

int MidiPadInput::heldPhrasePad(bool isNote, int sourceIndex) const noexcept
{
    if (!isMidiSourceIndex(sourceIndex))
        return -1;
    return (isNote ? notes : controllers).phrasePad[static_cast<std::size_t>(sourceIndex)];
}

std::uint32_t MidiPadInput::heldChordPressId(bool isNote, int sourceIndex) const noexcept
{
    // The result 0 has three meanings: a source out of range, no chord held, or a press whose id
    // hasn't been kept yet.
    if (!isMidiSourceIndex(sourceIndex))
        return 0;
    return (isNote ? notes : controllers).chordPressId[static_cast<std::size_t>(sourceIndex)];
}

int MidiPadInput::phrasePadHoldCount(int pad) const noexcept
{
    // The sum of note and controller sources on the pad; 0 for a pad outside the grid.
    return isPadInGrid(pad) ? phrasePadHolds[static_cast<std::size_t>(pad)] : 0;
}

std::uint64_t MidiPadInput::nextGestureKey() noexcept
{
    // One counter serves notes and controllers and keeps running through resets, so a new press
    // doesn't reuse an earlier key. On wrapping it skips 0, which marks an event or table entry
    // without a key.
    ++gestureCounter;
    if (gestureCounter == 0)
        ++gestureCounter;
    return gestureCounter;
}

void MidiPadInput::notify(bool isChord, int pad, bool pressed, bool quiet) noexcept
{
    // A full ring loses the notification; the window's glow then waits for the next one of that pad.
    (void)ring.push({isChord, pad, pressed, quiet});
}

} // namespace zavrin
