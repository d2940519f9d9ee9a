/*
 * Works out pad selections by value: each function edits a copy, leaves its input untouched, and
 * calls recount() after the last flag is written.
 */
#include "ui/pads/rules/PadSelectionRules.h"

namespace zavrin
{

PadSelection<16> selectionAfterPress(const PadSelection<16>& current, int pad, bool shift)
{
    if (pad < 0 || pad >= 16)
        return current;
    PadSelection<16> next = current;
    auto& flag = next.selected[static_cast<std::size_t>(pad)];
    if (shift)
        flag = !flag;
    else if (!flag)
    {
        // The order matters: flag refers into next.selected, so filling after setting it would
        // deselect the pressed pad.
        next.selected.fill(false);
        flag = true;
    }
    next.recount();
    return next;
}

PadSelection<16> selectionFromMarquee(const PadSelection<16>& snapshot, const std::array<bool, 16>& hits,
                                      bool additive)
{
    PadSelection<16> next = additive ? snapshot : PadSelection<16>{};
    for (std::size_t i = 0; i < hits.size(); ++i)
        if (hits[i])
            next.selected[i] = true;
    next.recount();
    return next;
}

} // namespace zavrin
