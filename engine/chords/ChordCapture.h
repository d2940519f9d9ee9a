#pragma once

#include <array>
#include <cstdint>

namespace zavrin
{

// What one key event did to a capture.
struct CaptureNoteResult
{
    int note = -1;            // the note taken into the window, -1 none
    int slot = -1;            // its voice lane, 0..capacity-1, -1 none
    int stopNote = -1;        // a note whose sounding must end now, -1 none
    bool allReleased = false; // this release lifted the last held key
};

// Notes that left the sounding set at once (oldest first).
struct DroppedNotes
{
    std::array<std::int8_t, 6> notes{};
    std::int32_t count = 0;
};

// Turns notes played on a MIDI keyboard into the notes of a captured chord. It follows the held
// keys and keeps a window of the most recently pressed notes, as many as the chord should have;
// once a gesture has filled the window, the last full window is offered for commit when every key
// is up. The owner reads the members directly and sets `capacity`; there is no locking here.
struct ChordCapture
{
    std::array<std::int8_t, 256> held{}; // every key down, ascending, each once
    std::int32_t heldCount = 0;
    std::array<std::int8_t, 6> window{}; // notes pressed since the capture began, oldest first
    std::int32_t windowCount = 0;
    std::array<std::int8_t, 6> committed{}; // the last full window, ascending
    std::int32_t committedCount = 0;
    bool hasCommitted = false;
    std::int32_t capacity = 4; // window size, 4..6
    bool blocked = false;      // after a cancel with keys down: ignore presses until all are up
    std::int32_t pressCounter = 0;

    CaptureNoteResult noteOn(int note) noexcept;
    CaptureNoteResult noteOff(int note) noexcept;

    // Copies all six bytes of `committed` into `out` when a full window is waiting; the caller
    // reads `committedCount`. The window stays committable until the next gesture, cancel or reset.
    bool committable(std::array<std::int8_t, 6>& out) const noexcept;

    // Abandons the capture and returns the window's notes so their sounding can be ended.
    DroppedNotes cancel() noexcept;

    // Forgets everything but `capacity`.
    void reset() noexcept;
};

} // namespace zavrin
