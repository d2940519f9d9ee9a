/*
 * Tests the geometry and row arithmetic of a dropdown with plain numbers, without a window. The
 * layout tests build their input through inputAt and check where the card goes, how it is cut and
 * whether it scrolls. The row tests work on lists of flags, tops and heights, where -1 means no
 * row. The last test covers the button box inside a card.
 */
#include "ui/toolkit/rules/DropdownRules.h"

#include <gtest/gtest.h>

#include <vector>

namespace zavrin
{
namespace
{

// A selector 120 x 28 in a window 400 x 400; four plain rows need 112 px.
DropdownLayoutInput inputAt(int x, int top, int contentWidth, int contentHeight)
{
    DropdownLayoutInput input;
    input.anchorX = x;
    input.anchorTop = top;
    // The bottom must follow the top: the room below is counted from here, less the gap. Top 250
    // leaves 400 - 278 - 2 = 120 px.
    input.anchorBottom = top + 28;
    input.anchorWidth = 120;
    input.containerWidth = 400;
    input.containerHeight = 400;
    input.contentWidth = contentWidth;
    input.contentHeight = contentHeight;
    input.gap = 2;
    input.minSpaceBelow = 112;
    return input;
}

TEST(DropdownRules, PlacesTheCardBesideTheSelector)
{
    struct Case
    {
        const char* name;
        DropdownLayoutInput input;
        DropdownLayout expected;
    };
    DropdownLayoutInput zero;
    DropdownLayoutInput belowTheWindow = inputAt(10, 420, 100, 100);
    DropdownLayoutInput noRoom = inputAt(10, 0, 100, 100);
    // The window now ends where the selector ends, so with the 2 px gap both sides have -2 px of
    // room. The tie opens below with height 0.
    noRoom.containerHeight = 28;
    // Expected layouts read x, y, width, height, scrollable, opens above. Below, y is the
    // selector's bottom plus the gap: 100 + 28 + 2 = 130. Above, the card ends at top minus gap:
    // 420 - 2 - 100 = 318. With top 186 both sides have 184 px, and the tie goes below. A card 120
    // wide at x 350 moves to 400 - 120 = 280.
    const Case cases[] = {
        // 50 px below, 298 above: the bottom of the card is 2 px above the selector.
        {"opens above", inputAt(10, 322, 100, 200), {10, 120, 120, 200, false, true}},
        {"opens above, cut and scrollable", inputAt(10, 322, 100, 500), {10, 0, 120, 320, true, true}},
        {"fits below", inputAt(10, 100, 100, 200), {10, 130, 120, 200, false, false}},
        // 120 px below (at least four rows) although 248 are above: below, cut, scrollable.
        {"enough room below wins over more above", inputAt(10, 250, 100, 300), {10, 280, 120, 120, true, false}},
        {"as wide as the selector at least", inputAt(30, 100, 50, 40), {30, 130, 120, 40, false, false}},
        {"wider content widens the card", inputAt(30, 100, 200, 40), {30, 130, 200, 40, false, false}},
        {"wider than the window: the window's width at x 0", inputAt(30, 100, 600, 40), {0, 130, 400, 40, false, false}},
        {"shifted left to end at the right edge", inputAt(350, 100, 50, 40), {280, 130, 120, 40, false, false}},
        {"equal room on both sides opens below", inputAt(10, 186, 100, 300), {10, 216, 120, 184, true, false}},
        {"an empty window", zero, {0, 0, 0, 0, false, false}},
        {"a selector below the window's bottom", belowTheWindow, {10, 318, 120, 100, false, true}},
        {"no room on either side", noRoom, {10, 30, 120, 0, true, false}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(computeDropdownLayout(c.input), c.expected);
    }
}

TEST(DropdownRules, NeverANegativeCard)
{
    // The content, 700 x 900, is larger than every window in the sweep, so both sizes must be cut
    // each time. Tops run from above the window to past its bottom.
    for (int top = -50; top <= 450; top += 7)
        for (const int containerHeight : {0, 10, 100, 400})
            for (const int containerWidth : {0, 50, 400})
            {
                // The remainder keeps its sign in C++, so the negative tops also give negative x
                // values, which the layout must bring back to 0 or more.
                DropdownLayoutInput input = inputAt(top % 300, top, 700, 900);
                input.containerHeight = containerHeight;
                input.containerWidth = containerWidth;
                const DropdownLayout layout = computeDropdownLayout(input);
                ASSERT_GE(layout.width, 0);
                ASSERT_GE(layout.height, 0);
                ASSERT_GE(layout.x, 0);
                ASSERT_LE(layout.width, containerWidth);
            }
}

TEST(DropdownRules, NearestSelectableRow)
{
    struct Case
    {
        const char* name;
        std::vector<bool> selectable;
        int from;
        int direction;
        int expected;
    };
    // The search starts one row past the given one, so that row itself is never the answer. From
    // row 0 going down, rows 1 and 2 are skipped and 3 is found.
    const Case cases[] = {
        {"down from nothing: the first selectable row", {false, false, true, true}, -1, 1, 2},
        {"down over a header and a separator", {true, false, false, true}, 0, 1, 3},
        {"up over them", {true, false, false, true}, 3, -1, 0},
        {"up from the first selectable row: none", {false, true, true}, 1, -1, -1},
        {"down from the last: none", {true, true}, 1, 1, -1},
        {"no rows", {}, -1, 1, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nearestSelectableRow(c.selectable, c.from, c.direction), c.expected);
    }
}

TEST(DropdownRules, RowsUnderAPointAndScrollingARowIntoView)
{
    // The rows touch: each top is the previous top plus its height, up to 109 + 28 = 137. A row
    // owns its top pixel but not its end, so 27 is row 0 and 28 is row 1.
    const std::vector<int> tops = {0, 28, 37, 65, 109};
    const std::vector<int> heights = {28, 9, 28, 44, 28};
    struct HitCase
    {
        int y;
        int expected;
    };
    // HitCase is spelled out on the first element because the bare braces after it have no type
    // from which the list could be deduced.
    for (const HitCase c : {HitCase{-1, -1}, {0, 0}, {27, 0}, {28, 1}, {36, 1}, {37, 2}, {108, 3}, {136, 4},
                            {137, -1}})
        EXPECT_EQ(rowAtY(tops, heights, c.y), c.expected) << c.y;

    struct ScrollCase
    {
        const char* name;
        int row;
        int viewTop;
        int expected;
    };
    // The view is 60 px high. Row 4 ends at 137, so the view must start at 77. Row 2 ends at 65
    // and still fits a view starting at 5. An index without a row returns the old position.
    const ScrollCase cases[] = {
        {"a row above the view: its top", 0, 30, 0},
        {"a row below the view: its bottom at the view's bottom", 4, 0, 137 - 60},
        {"a row in view: no scrolling", 2, 20, 20},
        {"a row just fitting at the bottom", 2, 5, 5},
        {"an index outside the rows", 7, 12, 12},
        {"a negative index", -1, 12, 12},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(scrollTopShowingRow(tops, heights, c.row, c.viewTop, 60), c.expected);
    }
}

TEST(DropdownRules, ActionButtonKeepsAnEightPixelMargin)
{
    // The margin comes off all four sides: 200 - 16 = 184 wide and 44 - 16 = 28 high. The right
    // and bottom edges, 192 and 136, are already outside. A 10 px card would give -6, which is
    // held at 0.
    const DropdownBox button = dropdownActionButton(200, 100, 44);
    EXPECT_EQ(button, (DropdownBox{8, 108, 184, 28}));
    EXPECT_TRUE(button.contains(8, 108));
    EXPECT_TRUE(button.contains(191, 135));
    EXPECT_FALSE(button.contains(7, 120));
    EXPECT_FALSE(button.contains(192, 120));
    EXPECT_FALSE(button.contains(100, 107));
    EXPECT_FALSE(button.contains(100, 136));
    EXPECT_EQ(dropdownActionButton(10, 0, 10), (DropdownBox{8, 8, 0, 0}));
}

} // namespace
} // namespace zavrin
