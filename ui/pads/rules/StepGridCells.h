#pragma once

#include "engine/phrases/Phrase.h"

#include <array>

// What the step grid draws and edits of a phrase's notes: the drawing flags of every cell, the
// note toggle of a click and the note range of two shift-clicks.

namespace zavrin
{

// How one cell of one phrase row is drawn.
struct StepCellFlags
{
    bool covered = false; // a note of this row sounds at this step
    bool startCap = true; // the drawn shape begins here (rounded left corners)
    bool endCap = true;   // the drawn shape ends here (rounded right corners)
    bool joinNext = false; // the shape goes on into the next step across the gap
    bool operator==(const StepCellFlags&) const = default;
};

using StepGridFlags = std::array<std::array<StepCellFlags, kPhraseSteps>, kPhraseRows>;

// The first step of the note of `lane` that sounds at `step`, or -1 when none does.
int noteStartCovering(const Phrase& phrase, int lane, int step) noexcept;

// A long note is one joined shape, cut where a loop boundary runs through it so the loop reads at a
// glance.
StepCellFlags stepCellFlags(const Phrase& phrase, int lane, int step) noexcept;
StepGridFlags computeStepGridFlags(const Phrase& phrase) noexcept;

// A click on a cell: a note sounding there is removed whole, anywhere else a one-step note starts.
// Steps or lanes out of range change nothing.
void toggleStepCell(Phrase& phrase, int lane, int step) noexcept;

// Two shift-clicks in one row: one note from the smaller to the larger step (each clamped to 0..15),
// notes starting inside it removed and an earlier note reaching into it cut short before it.
void applyStepRange(Phrase& phrase, int lane, int anchorStep, int clickedStep) noexcept;

// Whether visual row `row` of `rows` is lit by a step velocity: the bar of voice levels grows from
// the bottom row.
bool velocityRowLit(int velocity, int row, int rows) noexcept;

} // namespace zavrin
