/*
 * Turns key presses and releases into a small set of voices with velocities and lanes. Two
 * collections run side by side: the sorted set of keys that are down, and the voices in order of
 * age, which may be fewer because a press beyond the limit pushes out the oldest. Each event
 * updates the held keys first, then the voices, and returns the resulting chord if the voices
 * changed. The counts and the limit are public fields, so they are clamped in many places before
 * they serve as indexes.
 */
#include "engine/chords/PianoChordInput.h"

#include "engine/chords/HeldNotes.h"

#include <algorithm>

namespace zavrin
{

namespace
{

// The voice arrays hold six entries whatever `limit` holds, so every index uses a size in range.
int voiceLimit(std::int32_t limit) noexcept
{
    return std::clamp<int>(limit, 4, 6);
}

} // namespace

// Closes the gap by moving younger voices down, which keeps index 0 the oldest, and zeroes the
// freed entry. The index must name an existing voice.
void PianoChordInput::removeVoiceAt(int index) noexcept
{
    for (int i = index + 1; i < voiceCount; ++i)
    {
        const auto to = static_cast<std::size_t>(i - 1);
        const auto from = static_cast<std::size_t>(i);
        voiceNotes[to] = voiceNotes[from];
        voiceVelocities[to] = voiceVelocities[from];
        voiceSlots[to] = voiceSlots[from];
    }
    --voiceCount;
    const auto last = static_cast<std::size_t>(voiceCount);
    voiceNotes[last] = 0;
    voiceVelocities[last] = 0;
    voiceSlots[last] = 0;
}

void PianoChordInput::fillSelection(PianoChordInputUpdate& update) const noexcept
{
    // Pairs keep each velocity with its note while sorting; notes are distinct, so no ties.
    struct Pair
    {
        std::int8_t note;
        std::uint8_t velocity;
    };
    std::array<Pair, 6> pairs{};
    const int count = std::clamp<int>(voiceCount, 0, 6);
    for (int i = 0; i < count; ++i)
        pairs[static_cast<std::size_t>(i)] = {voiceNotes[static_cast<std::size_t>(i)],
                                              voiceVelocities[static_cast<std::size_t>(i)]};
    std::sort(pairs.data(), pairs.data() + count,
              [](const Pair& a, const Pair& b) { return a.note < b.note; });

    update.chord = Chord{};
    update.chord.count = count;
    int velocitySum = 0;
    for (int i = 0; i < count; ++i)
    {
        update.chord.notes[static_cast<std::size_t>(i)] = pairs[static_cast<std::size_t>(i)].note;
        velocitySum += pairs[static_cast<std::size_t>(i)].velocity;
    }
    update.averageVelocity = count > 0 ? static_cast<float>(velocitySum) / static_cast<float>(count) : 0.0f;
}

PianoChordInputUpdate PianoChordInput::noteOn(int note, int velocity) noexcept
{
    PianoChordInputUpdate update;
    // A repeated press of a held key, or a number outside 0..127, ends here with the default
    // update and no voice touched.
    if (!insertHeldNote(held, heldCount, note))
        return update;

    const int size = voiceLimit(limit);
    voiceCount = std::clamp<std::int32_t>(voiceCount, 0, 6);
    // Making room first leaves at most five voices, so the append below stays within the six
    // entries.
    if (voiceCount >= size)
    {
        update.droppedNote = voiceNotes[0];
        removeVoiceAt(0);
    }

    // A velocity of 0 still starts a voice; it is not treated as a release.
    const int clampedVelocity = std::clamp(velocity, 0, 127);
    // With a limit of 4 and no releases, five presses get lanes 0, 1, 2, 3, 0, the fifth reusing
    // the lane of the voice it pushed out. The second remainder keeps the lane in range for a
    // negative counter.
    const int slot = ((nextSlot % size) + size) % size;
    ++nextSlot;
    const auto at = static_cast<std::size_t>(voiceCount++);
    voiceNotes[at] = static_cast<std::int8_t>(note);
    voiceVelocities[at] = static_cast<std::uint8_t>(clampedVelocity);
    voiceSlots[at] = static_cast<std::int8_t>(slot);

    update.note = note;
    update.velocity = clampedVelocity;
    update.slot = slot;
    update.changed = true;
    fillSelection(update);
    return update;
}

PianoChordInputUpdate PianoChordInput::noteOff(int note) noexcept
{
    PianoChordInputUpdate update;
    if (!isMidiNote(note))
        return update;

    // Taken before the removal, so a stray release with no keys down does not report allReleased.
    const bool keysWereHeld = heldCount > 0;
    removeHeldNote(held, heldCount, note);

    // A key whose voice was pushed out earlier only leaves the held set: no older key comes back.
    for (int i = 0; i < voiceCount; ++i)
    {
        if (voiceNotes[static_cast<std::size_t>(i)] != note)
            continue;
        removeVoiceAt(i);
        update.droppedNote = note;
        update.changed = true;
        fillSelection(update);
        // Notes are distinct among the voices, so there is no second match to look for.
        break;
    }
    // Depends on the keys, not the voices: releasing a key whose voice was pushed out earlier can
    // set this while `changed` stays false.
    update.allReleased = keysWereHeld && heldCount == 0;
    return update;
}

DroppedNotes PianoChordInput::setLimit(int newLimit) noexcept
{
    DroppedNotes dropped;
    limit = voiceLimit(newLimit);
    voiceCount = std::clamp<std::int32_t>(voiceCount, 0, 6);
    // At most two voices go, from six down to four. Survivors keep their lanes, so lanes 0..5 cut
    // to four voices leave 2..5, beyond the new limit until compactSlots runs.
    while (voiceCount > limit)
    {
        dropped.notes[static_cast<std::size_t>(dropped.count++)] = voiceNotes[0];
        removeVoiceAt(0);
    }
    return dropped;
}

void PianoChordInput::compactSlots() noexcept
{
    for (int i = 0; i < voiceCount; ++i)
        voiceSlots[static_cast<std::size_t>(i)] = static_cast<std::int8_t>(i);
    // The next press continues after the renumbered lanes; with four voices at limit 4 it wraps to
    // lane 0, that of the oldest voice, which the same press pushes out.
    nextSlot = voiceCount;
}

// Returns nothing, so voices cleared here are not reported as dropped.
void PianoChordInput::reset() noexcept
{
    held.fill(0);
    heldCount = 0;
    voiceNotes.fill(0);
    voiceVelocities.fill(0);
    voiceSlots.fill(0);
    voiceCount = 0;
    nextSlot = 0;
}

Chord PianoChordInput::currentChord() const noexcept
{
    Chord chord;
    chord.count = std::clamp<int>(voiceCount, 0, 6);
    // Copies all six entries and relies on those beyond voiceCount being 0; only the live ones are
    // sorted.
    chord.notes = voiceNotes;
    std::sort(chord.notes.data(), chord.notes.data() + chord.count);
    return chord;
}

PianoVoice PianoChordInput::voiceAt(int index) const noexcept
{
    if (index < 0 || index >= voiceCount || index >= 6)
        return {};
    const auto i = static_cast<std::size_t>(index);
    return {voiceNotes[i], voiceVelocities[i], voiceSlots[i]};
}

} // namespace zavrin
