/*
 * Checks how a press and a marquee change the pad selection. Both take a selection and return a
 * new one, and the results are compared with selections built by selectionOf, which sets the flags
 * and then calls recount so that count and onlyIndex match them.
 */
#include "ui/pads/rules/PadSelectionRules.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace zavrin
{
namespace
{

PadSelection<16> selectionOf(std::initializer_list<int> pads)
{
    PadSelection<16> s;
    for (const int pad : pads)
        s.selected[static_cast<std::size_t>(pad)] = true;
    s.recount();
    return s;
}

// Without shift, pressing an already selected pad leaves the whole group selected; pressing an
// unselected one replaces it. Shift toggles just the pressed pad, which may leave nothing
// selected.
TEST(PadSelectionRules, PressSelectsTogglesOrKeeps)
{
    struct Case
    {
        const char* name;
        std::initializer_list<int> before;
        int pad;
        bool shift;
        std::initializer_list<int> after;
    };
    const Case cases[] = {
        {"a press selects the pad alone", {1, 2}, 5, false, {5}},
        {"a press of a selected pad keeps the selection", {1, 2}, 2, false, {1, 2}},
        {"shift adds a pad", {1}, 2, true, {1, 2}},
        {"shift removes the only pad", {3}, 3, true, {}},
        {"a pad outside the grid changes nothing (16)", {4}, 16, false, {4}},
        {"a pad outside the grid changes nothing (-1)", {4}, -1, true, {4}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const PadSelection<16> got = selectionAfterPress(selectionOf(c.before), c.pad, c.shift);
        const PadSelection<16> want = selectionOf(c.after);
        EXPECT_EQ(got.selected, want.selected);
        // The derived fields are compared too, since correct flags with a stale count or onlyIndex
        // would otherwise pass.
        EXPECT_EQ(got.count, want.count);
        EXPECT_EQ(got.onlyIndex, want.onlyIndex);
    }
}

TEST(PadSelectionRules, MarqueeAddsOrReplacesAndLetsPadsGoWhenItShrinks)
{
    // Each marquee result is worked out from this snapshot and not from the previous result. That
    // is what lets pad 6 go when the marquee shrinks while pads 0 and 15 stay.
    const PadSelection<16> snapshot = selectionOf({0, 15});
    std::array<bool, 16> wide{};
    wide[5] = wide[6] = true;
    std::array<bool, 16> narrow{};
    narrow[5] = true;

    EXPECT_EQ(selectionFromMarquee(snapshot, wide, true).selected, selectionOf({0, 5, 6, 15}).selected);
    // Shrinking an additive marquee off pad 6 lets go of it, but never of the snapshot's pads.
    EXPECT_EQ(selectionFromMarquee(snapshot, narrow, true).selected, selectionOf({0, 5, 15}).selected);
    EXPECT_EQ(selectionFromMarquee(snapshot, wide, false).selected, selectionOf({5, 6}).selected);
    const PadSelection<16> shrunk = selectionFromMarquee(snapshot, narrow, false);
    EXPECT_EQ(shrunk.selected, selectionOf({5}).selected);
    EXPECT_EQ(shrunk.onlyIndex, 5);
    // A marquee that touches nothing clears a replacing selection.
    EXPECT_EQ(selectionFromMarquee(snapshot, {}, false).count, 0);
}

} // namespace
} // namespace zavrin
