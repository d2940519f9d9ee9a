/*
 * Checks the pad grid's geometry in three parts: finding the slot under a point, finding the slots
 * a marquee overlaps, and working out where each pad is shown during a drag. The first two share
 * kGrid, whose cells are smaller than its pitch, so gaps matter: a point in a gap still hits a
 * slot, while a marquee inside one selects nothing. The third works on slot numbers alone. Small
 * helpers build the expected arrays, and bad numbers must give "no hit" or an unchanged order.
 */
#include "ui/pads/rules/GridGeometry.h"

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <limits>

namespace zavrin
{
namespace
{

// Cells 92 wide and 68 high with 8 px gaps, starting at (16, 60).
constexpr GridGeometry kGrid{16.0f, 60.0f, 100.0f, 76.0f, 92.0f, 68.0f, 4, 4};
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// With the 0.5 passed here, a point counts up to half a pitch outside the grid: x = -30 is 46 left
// of the origin and hits column 0, x = -40 is 56 left and misses. With a current slot, its column
// and row each hold on for a quarter pitch more. Slot 5 is in column 1, so column 2 begins at dx
// 225 instead of 200: 220 stays, 226 moves on.
TEST(SlotIndexAt, EdgeMarginHysteresisAndGapsAlongEachAxis)
{
    struct Case
    {
        const char* name;
        float x, y;
        int current;
        int expected;
    };
    // Huge and non-finite points must be rejected before any conversion to int, since converting a
    // float that does not fit is undefined behaviour in C++.
    const Case cases[] = {
        {"inside slot 0", 20, 64, -1, 0},
        {"gap right of a cell belongs to it", 16 + 95, 64, -1, 0},
        {"gap below a cell belongs to it", 20, 60 + 72, -1, 0},
        {"less than half a pitch left: column 0", -30, 64, -1, 0},
        {"more than half a pitch left: outside", -40, 64, -1, -1},
        {"just past the right edge: last column", 16 + 400 + 20, 64, -1, 3},
        {"half a pitch past the right edge: outside", 16 + 400 + 50, 64, -1, -1},
        {"below the grid within the margin: last row", 20, 60 + 304 + 30, -1, 12},
        {"above the grid beyond the margin", 20, 60 - 39, -1, -1},
        {"hysteresis keeps column 1 at dx 220", 16 + 220, 64, 5, 1},
        {"a quarter pitch beyond: column 2 at dx 226", 16 + 226, 64, 5, 2},
        {"no current slot: dx 220 is column 2", 16 + 220, 64, -1, 2},
        {"hysteresis per axis: column kept, row changes", 16 + 220, 60 + 76 * 2 + 40, 5, 9},
        {"hysteresis on rows", 16 + 120, 60 + 76 + 76 + 10, 5, 5},
        {"a far point does not wrap", 1e30f, 64, -1, -1},
        {"a far negative point", -1e30f, -1e30f, 5, -1},
        {"NaN", kNaN, 64, -1, -1},
        {"infinite", kInf, 64, 3, -1},
        {"negative infinite", 20, -kInf, 3, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(slotIndexAt(c.x, c.y, kGrid, c.current, 0.5f), c.expected);
    }
}

TEST(SlotIndexAt, AGeometryWithoutPitchOrCellsHitsNothing)
{
    // Zero, negative or NaN pitches, cell counts below one and an infinite origin are all refused.
    // The second check passes a current slot to show that hysteresis cannot bring back a hit.
    for (GridGeometry g : {GridGeometry{0, 0, 0, 76, 92, 68, 4, 4}, GridGeometry{0, 0, 100, -1, 92, 68, 4, 4},
                           GridGeometry{0, 0, 100, 76, 92, 68, 0, 4}, GridGeometry{0, 0, 100, 76, 92, 68, 4, -2},
                           GridGeometry{0, 0, kNaN, 76, 92, 68, 4, 4}, GridGeometry{kInf, 0, 100, 76, 92, 68, 4, 4}})
    {
        EXPECT_EQ(slotIndexAt(10, 10, g, -1, 0.5f), -1);
        EXPECT_EQ(slotIndexAt(10, 10, g, 5, 0.5f), -1);
    }
}

std::array<bool, 16> marquee(float x, float y, float w, float h)
{
    std::array<bool, 16> out;
    out.fill(true); // every flag must be written
    slotsInRect(x, y, w, h, kGrid, out.data());
    return out;
}

std::array<bool, 16> flags(std::initializer_list<int> slots)
{
    std::array<bool, 16> out{};
    for (const int s : slots)
        out[static_cast<std::size_t>(s)] = true;
    return out;
}

// Overlap is strict, so a shared edge does not count. Column 0 spans x 16 to 108 and column 1
// starts at 116: a marquee from 100 to 130 takes both, one from 109 to 114 takes neither. Empty,
// negative or non-finite rectangles still have to write false to every flag.
TEST(SlotsInRect, SelectsOverlappedCellsButNeverGapsOrTouchingEdges)
{
    struct Case
    {
        const char* name;
        float x, y, w, h;
        std::array<bool, 16> expected;
    };
    const Case cases[] = {
        {"one cell", 20, 64, 10, 10, flags({0})},
        {"across two rows and columns", 100, 120, 30, 30, flags({0, 1, 4, 5})},
        {"wholly inside a gap", 16 + 93, 64, 5, 40, flags({})},
        {"touching a cell's right edge only", 16 + 92, 64, 5, 40, flags({})},
        {"touching its left edge from outside", 0, 64, 16, 40, flags({})},
        {"zero width clears everything", 20, 64, 0, 40, flags({})},
        {"negative height", 20, 64, 10, -5, flags({})},
        {"the whole grid", 0, 0, 500, 500, flags({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15})},
        {"NaN corner", kNaN, 64, 10, 10, flags({})},
        {"infinite size", 20, 64, kInf, 10, flags({})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(marquee(c.x, c.y, c.w, c.h), c.expected);
    }
}

using Slots = std::array<std::int32_t, 16>;

// Builds the identity order and overrides single entries. The index is the pad's own slot and the
// value is the slot it is shown at, so {0, 3} means pad 0 appears in slot 3.
Slots slotsWith(std::initializer_list<std::pair<int, int>> moved)
{
    Slots d{};
    for (int i = 0; i < 16; ++i)
        d[static_cast<std::size_t>(i)] = i;
    for (const auto& [slot, shownAt] : moved)
        d[static_cast<std::size_t>(slot)] = shownAt;
    return d;
}

// The dragged pad takes the target, and the shift runs from there back towards the source until it
// meets an empty slot. For 0 to 3 with slot 2 empty, pad 3 moves to 2, the empty pad 2 goes to 0
// and pad 1 stays put. An empty target is thus a plain swap. Invalid indices give the identity
// order, and the slot count is capped at the array's 16.
TEST(ComputeDisplaySlots, ShiftsThePadsBetweenUnlessAnEmptySlotAbsorbsTheShift)
{
    struct Case
    {
        const char* name;
        int from, to;
        std::array<bool, 16> empty;
        int slotCount;
        Slots expected;
    };
    const Case cases[] = {
        {"0 to 3: pads 1-3 shift left", 0, 3, flags({}), 16, slotsWith({{0, 3}, {1, 0}, {2, 1}, {3, 2}})},
        {"3 to 0: pads 0-2 shift right", 3, 0, flags({}), 16, slotsWith({{0, 1}, {1, 2}, {2, 3}, {3, 0}})},
        {"empty slot 2 absorbs", 0, 3, flags({2}), 16, slotsWith({{0, 3}, {2, 0}, {3, 2}})},
        {"empty target: a swap", 5, 12, flags({12}), 16, slotsWith({{5, 12}, {12, 5}})},
        {"empty target backwards: a swap", 12, 5, flags({5, 6}), 16, slotsWith({{5, 12}, {12, 5}})},
        {"dragging an empty pad shifts the rest", 1, 3, flags({1}), 16, slotsWith({{1, 3}, {2, 1}, {3, 2}})},
        {"outside the grid", 4, -1, flags({}), 16, slotsWith({})},
        {"home slot", 4, 4, flags({}), 16, slotsWith({})},
        {"target past the slot count", 4, 16, flags({}), 16, slotsWith({})},
        {"from past the slot count", 16, 2, flags({}), 16, slotsWith({})},
        {"negative from", -1, 2, flags({}), 16, slotsWith({})},
        {"fewer slots in use", 0, 9, flags({}), 8, slotsWith({})},
        {"slot count above 16 counts as 16", 15, 14, flags({}), 1 << 30, slotsWith({{14, 15}, {15, 14}})},
        {"large target", 0, 1 << 30, flags({}), 16, slotsWith({})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(computeDisplaySlots(c.from, c.to, c.empty, c.slotCount), c.expected);
    }
}

} // namespace
} // namespace zavrin
