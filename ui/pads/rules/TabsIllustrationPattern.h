#pragma once

#include "ui/pads/rules/StepGridCells.h"

#include <array>

// The fixed four-voice, four-step example the phrase editor's tabs illustration draws three times,
// once per tab, and where its panels sit.

namespace zavrin
{

inline constexpr int kMiniGridSteps = 4;
inline constexpr int kMiniGridRows = 4;

struct MiniPatternStep
{
    int voiceMask = 0; // bit b: row b plays, row 0 at the top
    int length = 0;    // note length in steps
    int velocityLevel = 0; // 0..4 lit cells from the bottom
    int strumDirection = 0;
};

inline constexpr std::array<MiniPatternStep, kMiniGridSteps> kPattern = {{
    {15, 1, 4, +1},
    {12, 1, 2, -1},
    {7, 2, 3, +1},
    {0, 0, 3, -1},
}};

using MiniGridFlags = std::array<std::array<StepCellFlags, kMiniGridSteps>, kMiniGridRows>; // [row][step]

// The step grid's drawing flags for the example's notes, each note cut at the fourth step.
MiniGridFlags miniGridFlags() noexcept;

// Whether any row starts a note at a step; the velocity panel pales the bar of a step that starts
// none, even where an earlier note still sounds.
bool miniStepStartsNote(int step) noexcept;

// Panel p (0..2) of a drawing `width` wide starts at p * (panelWidth + 50).
int illustrationPanelWidth(int width) noexcept;

} // namespace zavrin
