/*
 * Reads and edits notes stored as a start cell with a length, where the steps a note runs over
 * carry no mark of their own. Drawing and toggling therefore both find the note through
 * noteStartCovering(), and take its last step from noteEnd(), which stops at the end of the
 * phrase. The edits write cells directly and reset cleared ones to off with length 1.
 */
#include "ui/pads/rules/StepGridCells.h"

#include <algorithm>

namespace zavrin
{
namespace
{
bool validLane(int lane) noexcept { return lane >= 0 && lane < kPhraseRows; }
bool validStep(int step) noexcept { return step >= 0 && step < kPhraseSteps; }

const PhraseCell& cellOf(const Phrase& phrase, int lane, int step) noexcept
{
    return phrase.rows[std::size_t(lane)][std::size_t(step)];
}

PhraseCell& cellOf(Phrase& phrase, int lane, int step) noexcept
{
    return phrase.rows[std::size_t(lane)][std::size_t(step)];
}

// A stored length of 0 is not a note length a phrase keeps; it counts as one step.
int lengthOf(const PhraseCell& cell) noexcept { return std::max<int>(cell.dur, 1); }

// The last step the note starting at `start` sounds at.
int noteEnd(const Phrase& phrase, int lane, int start) noexcept
{
    return std::min(start + lengthOf(cellOf(phrase, lane, start)), kPhraseSteps) - 1;
}
} // namespace

int noteStartCovering(const Phrase& phrase, int lane, int step) noexcept
{
    if (!validLane(lane) || !validStep(step))
        return -1;
    // The nearest start at or before the step decides alone. With a note at 2 of length 6 and one
    // at 4 of length 1, step 5 gives -1, because the later note hides the earlier one.
    for (int k = step; k >= 0; --k)
        if (cellOf(phrase, lane, k).on)
            return step <= noteEnd(phrase, lane, k) ? k : -1;
    return -1;
}

StepCellFlags stepCellFlags(const Phrase& phrase, int lane, int step) noexcept
{
    const int start = noteStartCovering(phrase, lane, step);
    if (start < 0)
        return {};
    const int end = noteEnd(phrase, lane, start);
    const int loopStart = phrase.loopStart;
    const int loopEnd = phrase.loopEnd;
    // loopEnd is exclusive, so the cut falls after loopEnd - 1. A note over steps 2 to 9 with loop
    // 4 to 8 is drawn as 2-3, 4-7 and 8-9.
    const bool cutAfter = step == loopStart - 1 || step == loopEnd - 1;
    StepCellFlags flags;
    flags.covered = true;
    flags.startCap = step == start || step == loopStart || step == loopEnd;
    flags.endCap = step == end || cutAfter;
    flags.joinNext = step < end && !cutAfter;
    return flags;
}

StepGridFlags computeStepGridFlags(const Phrase& phrase) noexcept
{
    StepGridFlags flags{};
    for (int lane = 0; lane < kPhraseRows; ++lane)
        for (int step = 0; step < kPhraseSteps; ++step)
            flags[std::size_t(lane)][std::size_t(step)] = stepCellFlags(phrase, lane, step);
    return flags;
}

void toggleStepCell(Phrase& phrase, int lane, int step) noexcept
{
    if (!validLane(lane) || !validStep(step))
        return;
    const int start = noteStartCovering(phrase, lane, step);
    if (start < 0)
    {
        cellOf(phrase, lane, step) = {true, 1};
        return;
    }
    const int end = noteEnd(phrase, lane, start);
    // The whole span is cleared, including other notes that start inside it.
    for (int k = start; k <= end; ++k)
        cellOf(phrase, lane, k) = {false, 1};
}

void applyStepRange(Phrase& phrase, int lane, int anchorStep, int clickedStep) noexcept
{
    if (!validLane(lane))
        return;
    const int a = std::clamp(anchorStep, 0, kPhraseSteps - 1);
    const int b = std::clamp(clickedStep, 0, kPhraseSteps - 1);
    const int lo = std::min(a, b);
    const int hi = std::max(a, b);
    for (int k = 0; k < lo; ++k)
    {
        // Only the length changes, so the start survives: a note at 1 of length 5 with lo = 3
        // becomes length 2 and ends at step 2. Any part it had beyond hi is lost as well.
        PhraseCell& cell = cellOf(phrase, lane, k);
        if (cell.on && k + lengthOf(cell) > lo)
            cell.dur = std::uint8_t(lo - k);
    }
    cellOf(phrase, lane, lo) = {true, std::uint8_t(hi - lo + 1)};
    for (int k = lo + 1; k <= hi; ++k)
        cellOf(phrase, lane, k) = {false, 1};
}

bool velocityRowLit(int velocity, int row, int rows) noexcept
{
    // The bottom row needs level 1 and the top row needs level `rows`: with 4 rows, level 2 lights
    // rows 2 and 3.
    return phraseVoiceLevel(velocity, rows) >= rows - row;
}

} // namespace zavrin
