#pragma once

#include "engine/chords/Chord.h"
#include "engine/chords/ChordCapture.h"

#include <array>
#include <cstdint>

namespace zavrin
{

// One voice of the keyboard chord.
struct PianoVoice
{
    int note = -1;
    int velocity = 0;
    int slot = -1;
};

// What one key event did to the keyboard chord; the defaults describe an event that changed nothing.
struct PianoChordInputUpdate
{
    int note = -1;        // note of the voice started by a press
    int velocity = 0;     // its velocity, 0..127
    int slot = -1;        // its voice lane
    int droppedNote = -1; // a voice that ended: pushed out by a press, or the released key's own
    bool changed = false; // the set of voices changed
    Chord chord;          // the voices as a chord, notes ascending
    float averageVelocity = 0.0f;
    bool allReleased = false; // a release lifted the last held key
};

// The chord held on a MIDI keyboard in piano mode. Every key down is remembered, but only the most
// recent ones, at most `limit`, are voices, each with its velocity and voice lane. Key events may
// come from the audio thread, so everything lives in fixed storage: nothing here allocates, locks
// or waits. The owner serialises the calls.
struct PianoChordInput
{
    std::array<std::int8_t, 256> held{}; // every key down, ascending, each once
    std::int32_t heldCount = 0;
    std::array<std::int8_t, 6> voiceNotes{}; // oldest first; entries beyond voiceCount are 0
    std::array<std::uint8_t, 6> voiceVelocities{};
    std::array<std::int8_t, 6> voiceSlots{};
    std::int32_t voiceCount = 0;
    std::int32_t nextSlot = 0; // lanes are given out from this counter
    std::int32_t limit = 4;    // most voices at once, 4..6

    PianoChordInputUpdate noteOn(int note, int velocity) noexcept;
    PianoChordInputUpdate noteOff(int note) noexcept;

    // Follows a polyphony change: the oldest voices beyond the new limit end (the rest keep their
    // lanes) and their notes are returned, oldest first. Held keys stay held.
    DroppedNotes setLimit(int newLimit) noexcept;

    // Renumbers the lanes 0, 1, 2 ... in voice order, for when every voice is sounded afresh.
    void compactSlots() noexcept;

    // Forgets every key and voice; the limit stays.
    void reset() noexcept;

    // The voices as a chord without name, root or form.
    Chord currentChord() const noexcept;

    // Voice `index`, 0 the oldest; an index outside the voices gives note -1, velocity 0, slot -1.
    PianoVoice voiceAt(int index) const noexcept;

private:
    void removeVoiceAt(int index) noexcept;
    void fillSelection(PianoChordInputUpdate& update) const noexcept;
};

} // namespace zavrin
