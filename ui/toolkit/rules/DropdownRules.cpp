/*
 * Computes where a dropdown card goes and how keys, the pointer and scrolling relate to its rows.
 * Every result depends on the arguments alone. The pointer and scroll functions read parallel
 * lists of row tops and heights, and a returned row of -1 means no row.
 */
#include "ui/toolkit/rules/DropdownRules.h"

#include <algorithm>
#include <cstdint>

namespace zavrin
{

DropdownLayout computeDropdownLayout(const DropdownLayoutInput& input)
{
    DropdownLayout layout;
    const int containerWidth = std::max(0, input.containerWidth);
    const int contentHeight = std::max(0, input.contentHeight);
    layout.width = std::max(0, std::min(std::max(input.contentWidth, input.anchorWidth), containerWidth));
    // An anchor at 300 with a card 200 wide in a container 400 wide ends up at x 200.
    layout.x = input.anchorX + layout.width <= containerWidth ? input.anchorX : containerWidth - layout.width;
    layout.x = std::max(0, layout.x);

    const int below = input.containerHeight - (input.anchorBottom + input.gap);
    const int above = input.anchorTop - input.gap;
    // With 100 below, 300 above and a minimum of 120 the card opens above; with a minimum of 80 it
    // stays below.
    layout.opensAbove = below < above && below < input.minSpaceBelow;

    int room = 0;
    if (layout.opensAbove)
    {
        layout.height = std::max(0, std::min(contentHeight, above));
        layout.y = input.anchorTop - (input.gap + layout.height);
        room = above;
    }
    else
    {
        layout.height = std::max(0, std::min(contentHeight, below));
        layout.y = input.anchorBottom + input.gap;
        room = below;
    }
    layout.scrollable = room < contentHeight;
    return layout;
}

int nearestSelectableRow(const std::vector<bool>& selectable, int from, int direction)
{
    if (direction == 0)
        return -1;
    const auto count = static_cast<std::int64_t>(selectable.size());
    // The 64-bit index keeps `from` plus a step from overflowing. A `from` of -1 with direction +1
    // starts at row 0.
    for (std::int64_t i = std::int64_t(from) + direction; i >= 0 && i < count; i += direction)
        if (selectable[static_cast<std::size_t>(i)])
            return static_cast<int>(i);
    return -1;
}

int rowAtY(std::span<const int> rowTops, std::span<const int> rowHeights, int y)
{
    // The shorter list sets the limit, so lists of unequal length are not read past their end.
    const std::size_t count = std::min(rowTops.size(), rowHeights.size());
    for (std::size_t i = 0; i < count; ++i)
        if (rowTops[i] <= y && y < rowTops[i] + rowHeights[i])
            return static_cast<int>(i);
    return -1;
}

int scrollTopShowingRow(std::span<const int> rowTops, std::span<const int> rowHeights, int row, int viewTop,
                        int viewHeight)
{
    if (row < 0 || std::size_t(row) >= std::min(rowTops.size(), rowHeights.size()))
        return viewTop;
    const int top = rowTops[std::size_t(row)];
    const int bottom = top + rowHeights[std::size_t(row)];
    if (top < viewTop)
        return top;
    // A view of height 100 at top 0 moves to 20 for a row from 90 to 120.
    if (bottom > viewTop + viewHeight)
        return bottom - viewHeight;
    return viewTop;
}

DropdownBox dropdownActionButton(int rowWidth, int rowTop, int rowHeight)
{
    return {8, rowTop + 8, std::max(0, rowWidth - 16), std::max(0, rowHeight - 16)};
}

} // namespace zavrin
