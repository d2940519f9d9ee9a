#pragma once

#include "engine/core/ModMatrix.h"

// The numbers analytics reports for a modulation-matrix cell and the few rules a depth control of a
// single source needs. Shared by the simplified page's modulation pairs and the matrix grid, so both
// report a cell alike. Pure, without JUCE.

namespace zavrin::ui
{

// The cell number of a source 0..5 and a destination 0..24: the destination skips one number after
// the first three (k = dest + 1 from dest 3 on), rows up to k = 23 take 24 numbers per source and
// the last two destinations follow from 144 with two numbers per source. 0..155; -1 for a source or
// a destination outside the matrix.
int modCellNumber(int source, int destination) noexcept;

// Whether a source's depth spans -100 %..+100 % (velocity, aftertouch, the LFOs) rather than
// 0 %..100 % (the joystick axes). A source outside the matrix counts as bipolar.
bool isBipolarModSource(int source) noexcept;

// The depth knob's position at zero depth: its centre for a bipolar source, its start otherwise.
float zeroDepthPosition(int source) noexcept;

} // namespace zavrin::ui
