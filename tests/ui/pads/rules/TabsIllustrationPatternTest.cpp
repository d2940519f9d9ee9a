// The tabs illustration's example pattern and panel width.

#include "ui/pads/rules/TabsIllustrationPattern.h"

#include <gtest/gtest.h>

namespace
{

using namespace zavrin;

TEST(TabsIllustrationPattern, NotesCoverTheCellsTheExampleDescribes)
{
    const MiniGridFlags flags = miniGridFlags();
    // Rows 0 and 1: step 0 and a two-step note on 2..3; row 2: steps 0, 1 and 2..3; row 3: 0 and 1.
    const bool covered[4][4] = {{1, 0, 1, 1}, {1, 0, 1, 1}, {1, 1, 1, 1}, {1, 1, 0, 0}};
    for (int row = 0; row < 4; ++row)
        for (int step = 0; step < 4; ++step)
            EXPECT_EQ(flags[std::size_t(row)][std::size_t(step)].covered, covered[row][step])
                << row << "," << step;
    EXPECT_EQ(flags[0][2], (StepCellFlags{true, true, false, true}));
    EXPECT_EQ(flags[0][3], (StepCellFlags{true, false, true, false}));
    EXPECT_EQ(flags[2][1], (StepCellFlags{true, true, true, false}));
    EXPECT_FALSE(miniStepStartsNote(3));
    EXPECT_TRUE(miniStepStartsNote(1));
}

TEST(TabsIllustrationPattern, PanelsAre189WideAt668)
{
    EXPECT_EQ(illustrationPanelWidth(668), 189);
    EXPECT_EQ(illustrationPanelWidth(100), 0);
}

} // namespace
