#pragma once

#include <span>
#include <vector>

// The geometry and navigation rules of the selector's dropdown list, free of JUCE: where the card
// goes beside its selector, which row a key or the pointer lands on, and how far to scroll so a row
// shows.

namespace zavrin
{

// All in the coordinates of the window the list opens in.
struct DropdownLayoutInput
{
    int anchorX = 0;         // the selector's left edge
    int anchorTop = 0;       // its top
    int anchorBottom = 0;    // its bottom
    int anchorWidth = 0;     // its width
    int containerWidth = 0;  // the window's size
    int containerHeight = 0;
    int contentWidth = 0;    // what the rows need
    int contentHeight = 0;
    int gap = 0;             // between selector and card
    int minSpaceBelow = 0;   // room below that is always enough to open downward
};

struct DropdownLayout
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool scrollable = false; // the rows need more height than the card has
    bool opensAbove = false;

    bool operator==(const DropdownLayout&) const = default;
};

// The card: at least as wide as the selector and at most as wide as the window, shifted left to end
// at the window's right edge (never left of 0); below the selector unless the room below is both
// less than above and less than `minSpaceBelow`; cut to the room on its side (never a negative
// height), and then scrollable.
DropdownLayout computeDropdownLayout(const DropdownLayoutInput& input);

// The nearest row after `from` in `direction` (+1 or -1) whose flag in `selectable` is set; -1 when
// there is none before the end of the rows.
int nearestSelectableRow(const std::vector<bool>& selectable, int from, int direction);

// The row whose span top <= y < top + height holds y; -1 outside every row.
int rowAtY(std::span<const int> rowTops, std::span<const int> rowHeights, int y);

// The visible top that brings a row into a view of `viewHeight` whose top is `viewTop`: its top when
// the row starts above the view, its bottom minus the view height when it ends below it, else the
// current top. The current top for a row index outside the rows.
int scrollTopShowingRow(std::span<const int> rowTops, std::span<const int> rowHeights, int row, int viewTop,
                        int viewHeight);

// The button of an action row of width w and height h whose top is y: an 8 px margin on each side.
struct DropdownBox
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool contains(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
    bool operator==(const DropdownBox&) const = default;
};

DropdownBox dropdownActionButton(int rowWidth, int rowTop, int rowHeight);

} // namespace zavrin
