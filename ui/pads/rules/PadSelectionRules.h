#pragma once

#include "engine/core/PadSelection.h"

#include <array>

namespace zavrin
{

// The selection after a pad is pressed in edit mode. With Shift the pad's flag toggles; without it an
// unselected pad becomes the only selected one, and pressing a pad that is already selected keeps the
// whole selection (so a multiple selection survives the press that starts a drag). A pad outside
// 0..15 changes nothing.
PadSelection<16> selectionAfterPress(const PadSelection<16>& current, int pad, bool shift);

// The selection while a marquee covers the slots marked in `hits`: added to the selection the marquee
// started from when it is additive (it never removes), else exactly the hit slots, so that pads leave
// the selection again when the rectangle shrinks off them.
PadSelection<16> selectionFromMarquee(const PadSelection<16>& snapshot, const std::array<bool, 16>& hits,
                                      bool additive);

} // namespace zavrin
