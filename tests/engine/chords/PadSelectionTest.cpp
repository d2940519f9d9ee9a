/*
 * Checks that recount() rebuilds count and onlyIndex from the selected flags: onlyIndex is the
 * position of the single selected entry, and -1 when none or several are selected.
 */
#include "engine/core/PadSelection.h"

#include <gtest/gtest.h>

using zavrin::PadSelection;

TEST(PadSelection, RecountDerivesCountAndOnlyIndex)
{
    PadSelection<16> selection;
    selection.recount();
    EXPECT_EQ(selection.count, 0);
    EXPECT_EQ(selection.onlyIndex, -1);

    selection.selected[15] = true;
    selection.recount();
    EXPECT_EQ(selection.count, 1);
    EXPECT_EQ(selection.onlyIndex, 15);

    selection.selected[3] = true;
    selection.recount();
    EXPECT_EQ(selection.count, 2);
    EXPECT_EQ(selection.onlyIndex, -1);

    selection.selected.fill(true);
    selection.recount();
    EXPECT_EQ(selection.count, 16);
    EXPECT_EQ(selection.onlyIndex, -1);
}
