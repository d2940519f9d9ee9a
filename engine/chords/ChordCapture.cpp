/*
 * Follows key presses and releases and commits a chord whenever its window of recent notes is
 * full. The held notes show where a gesture begins and ends, while the window keeps captured notes
 * in press order and gives up its oldest when full. A commit outlives the release of its keys and
 * is dropped by the first key of the next gesture. After a cancel with keys down, capture stays
 * blocked until all are up, so held notes are tracked even then.
 */
#include "engine/chords/ChordCapture.h"

#include "engine/chords/HeldNotes.h"

#include <algorithm>

namespace zavrin
{

namespace
{

// The window is six bytes whatever `capacity` holds, so every index uses a size in the valid range.
int windowSize(std::int32_t capacity) noexcept
{
    return std::clamp<int>(capacity, 4, 6);
}

int indexInWindow(const ChordCapture& capture, int note) noexcept
{
    for (int i = 0; i < capture.windowCount; ++i)
        if (capture.window[static_cast<std::size_t>(i)] == note)
            return i;
    return -1;
}

// Closes the gap so that index 0 stays the oldest note. The index must be a valid one.
void removeFromWindow(ChordCapture& capture, int index) noexcept
{
    for (int i = index + 1; i < capture.windowCount; ++i)
        capture.window[static_cast<std::size_t>(i - 1)] = capture.window[static_cast<std::size_t>(i)];
    --capture.windowCount;
    capture.window[static_cast<std::size_t>(capture.windowCount)] = 0;
}

} // namespace

CaptureNoteResult ChordCapture::noteOn(int note) noexcept
{
    CaptureNoteResult result;
    if (!isMidiNote(note))
        return result;

    // The first key of a new gesture discards what the previous gesture left to commit.
    if (heldCount == 0)
        hasCommitted = false;
    insertHeldNote(held, heldCount, note);

    // A note already in the window is neither added nor reported again.
    if (blocked || indexInWindow(*this, note) >= 0)
        return result;

    const int size = windowSize(capacity);
    windowCount = std::clamp<std::int32_t>(windowCount, 0, 6);
    if (windowCount >= size)
    {
        result.stopNote = window[0];
        removeFromWindow(*this, 0);
    }

    window[static_cast<std::size_t>(windowCount++)] = static_cast<std::int8_t>(note);
    result.note = note;
    // The double modulo keeps the slot in range for a negative counter too: -1 with size 4 gives
    // 3.
    result.slot = ((pressCounter % size) + size) % size;
    ++pressCounter;

    if (windowCount >= size)
    {
        committed.fill(0);
        std::copy_n(window.begin(), windowCount, committed.begin());
        // Sorts the copy only; the window needs its press order to know which note to drop.
        std::sort(committed.data(), committed.data() + windowCount);
        committedCount = windowCount;
        hasCommitted = true;
    }
    return result;
}

CaptureNoteResult ChordCapture::noteOff(int note) noexcept
{
    CaptureNoteResult result;
    if (!isMidiNote(note))
        return result;

    // Read before the removal, so a stray note-off with no keys down does not report a release.
    const bool keysWereHeld = heldCount > 0;
    removeHeldNote(held, heldCount, note);

    if (blocked)
    {
        // A cancelled gesture ends without committing anything.
        if (heldCount == 0)
            blocked = false;
        return result;
    }

    const int index = indexInWindow(*this, note);
    // A note pushed out earlier is no longer found here; noteOn already reported it as the one to
    // stop.
    if (index >= 0)
    {
        removeFromWindow(*this, index);
        result.stopNote = note;
    }
    result.allReleased = keysWereHeld && heldCount == 0;
    return result;
}

// `out` is left untouched when there is nothing to commit.
bool ChordCapture::committable(std::array<std::int8_t, 6>& out) const noexcept
{
    if (!hasCommitted)
        return false;
    out = committed;
    return true;
}

// Returns the notes still in the window, which are forgotten here, so the caller can deal with
// them. Held keys are kept, since they decide whether to block.
DroppedNotes ChordCapture::cancel() noexcept
{
    DroppedNotes dropped;
    dropped.count = std::clamp<std::int32_t>(windowCount, 0, 6);
    std::copy_n(window.begin(), dropped.count, dropped.notes.begin());

    window.fill(0);
    windowCount = 0;
    committed.fill(0);
    committedCount = 0;
    hasCommitted = false;
    pressCounter = 0;
    blocked = heldCount > 0;
    return dropped;
}

// Unlike cancel, this forgets the held keys as well, so the next press is captured at once.
void ChordCapture::reset() noexcept
{
    held.fill(0);
    heldCount = 0;
    window.fill(0);
    windowCount = 0;
    committed.fill(0);
    committedCount = 0;
    hasCommitted = false;
    pressCounter = 0;
    blocked = false;
}

} // namespace zavrin
