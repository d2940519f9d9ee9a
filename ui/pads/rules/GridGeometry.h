#pragma once

#include <array>
#include <cstdint>

namespace zavrin
{

// A pad grid's cells as numbers, in the grid component's coordinates. Slots run row by row (slot =
// row * columns + column); the cell of column c and row r starts at origin + (c, r) * pitch and is
// cellWidth by cellHeight; the pitch is the cell plus the gap.
struct GridGeometry
{
    float originX = 0.0f;
    float originY = 0.0f;
    float pitchX = 0.0f;
    float pitchY = 0.0f;
    float cellWidth = 0.0f;
    float cellHeight = 0.0f;
    std::int32_t columns = 0;
    std::int32_t rows = 0;
};

inline constexpr int kGridSlots = 16;

// The slot under a point, or -1. A point up to edgeMargin pitches outside the grid counts for the
// nearest edge slot; a point stays in currentSlot's column (row) until it is more than a quarter
// pitch beyond it. The gap right of and below a cell belongs to that cell. A geometry without
// positive finite pitch, columns or rows, or a point that is not finite, hits nothing.
std::int32_t slotIndexAt(float x, float y, const GridGeometry& g, int currentSlot, float edgeMargin);

// Marks the slots whose cell overlaps the rectangle (touching an edge does not count; the gaps never
// count). Writes columns * rows flags to `out` (at least that many), all false first; a rectangle
// without positive size or with a coordinate that is not finite selects nothing.
void slotsInRect(float x, float y, float width, float height, const GridGeometry& g, bool* out);

// Where the pad of every home slot shows while the pad of fromSlot is shown at toSlot: the pads
// between shift one slot towards the vacated place, unless an empty slot on the way absorbs the
// shift (the empty pad then takes the vacated slot). The identity when nothing moves or either slot
// lies outside the first min(slotCount, 16) slots.
std::array<std::int32_t, kGridSlots> computeDisplaySlots(int fromSlot, int toSlot,
                                                         const std::array<bool, kGridSlots>& emptySlots,
                                                         int slotCount);

} // namespace zavrin
