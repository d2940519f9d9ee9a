// The step grid's geometry: beat groups, cell and row positions, the hit test with its edges, the
// voice-to-row map and the strum arrows.

#include "ui/pads/rules/StepGridGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{

using namespace zavrin;

// Three-step groups belong to subdivisions 1, 3 and 5 alone. Subdivision 7 is odd as well but
// groups by four, so parity is not the rule and the expected list spells out each value.
TEST(StepGridGeometry, GroupsStepsByBeatWithTripletsInThrees)
{
    // 0..7 are the subdivisions; 8 and above are not, and group by four.
    const std::vector<int> expected = {4, 3, 4, 3, 4, 3, 4, 4, 4, 4, 4};
    for (int subdivision = 0; subdivision < int(expected.size()); ++subdivision)
        EXPECT_EQ(stepGroupSize(subdivision), expected[std::size_t(subdivision)]) << subdivision;
}

TEST(StepGridGeometry, PlacesCellsWithWideGapsBetweenBeats)
{
    // Four to a beat: three 12 px gaps and twelve 8 px gaps take 132 px of 1000.
    const StepGridGeometry g = computeStepGridGeometry(1000.0f, 124.0f, 4, 2);
    // The cells share what the gaps leave: (1000 - 132) / 16 = 54.25 px each.
    EXPECT_FLOAT_EQ(g.cellWidth, 54.25f);
    EXPECT_FLOAT_EQ(g.stepX[0], 0.0f);
    EXPECT_FLOAT_EQ(g.stepX[1], 54.25f + 8.0f);
    // Step 4 opens the second beat, so it lies four cells, three 8 px gaps and one 12 px gap from
    // the left: 217 + 24 + 12 = 253.
    EXPECT_FLOAT_EQ(g.stepX[4], 4 * 54.25f + 12.0f + 3 * 8.0f);
    EXPECT_FLOAT_EQ(g.stepX[15] + g.cellWidth, 1000.0f) << "the last cell ends at the right edge";

    // Three to a beat: five beat gaps, 140 px in all.
    const StepGridGeometry t = computeStepGridGeometry(1000.0f, 124.0f, 4, 3);
    EXPECT_FLOAT_EQ(t.cellWidth, 53.75f);
    // With three to a beat the wide gap comes before step 3, and the gap between steps 3 and 4 is
    // an ordinary one inside the second beat.
    EXPECT_FLOAT_EQ(t.stepX[3] - (t.stepX[2] + t.cellWidth), 12.0f);
    EXPECT_FLOAT_EQ(t.stepX[4] - (t.stepX[3] + t.cellWidth), 8.0f);
    EXPECT_FLOAT_EQ(t.stepX[15] + t.cellWidth, 1000.0f);

    // Rows: 25 high with 8 between, scaled to fill the height.
    EXPECT_FLOAT_EQ(g.scale, 1.0f);
    EXPECT_FLOAT_EQ(g.rowTop(3) + g.rowHeight(), 124.0f);
    // Six rows need 6 * 25 + 5 * 8 = 190 px, so a height of 380 doubles every vertical measure.
    // Row 1 then starts at 33 * 2 = 66. The connector starts 8 unscaled px below that and is 9
    // unscaled px high, which centres it in the 25 px row.
    const StepGridGeometry six = computeStepGridGeometry(1000.0f, 380.0f, 6, 2);
    EXPECT_FLOAT_EQ(six.scale, 2.0f);
    EXPECT_FLOAT_EQ(six.connectorTop(1), 66.0f + 16.0f);
    EXPECT_FLOAT_EQ(six.connectorHeight(), 18.0f);
    // A grid not laid out yet is measured at 124 px.
    EXPECT_FLOAT_EQ(computeStepGridGeometry(1000.0f, 0.0f, 4, 2).height, 124.0f);
}

TEST(StepGridGeometry, HitTestGivesGapsToTheNextStepAndTheRowBelow)
{
    const float w = 1000.0f, h = 124.0f;
    const StepGridGeometry g = computeStepGridGeometry(w, h, 4, 2);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        float x, y;
        bool hit;
        int row, step;
    };
    // A gap belongs to what follows it: step 0 ends at 54.25 and step 1 starts at 62.25, so x 58
    // gives step 1; rows 0 and 1 are parted from y 25 to 33, so y 28 gives row 1. The right and
    // bottom edges are exclusive. Row and step are placeholders in the cases that miss.
    const Case cases[] = {
        {"first cell", 1, 1, true, 0, 0},
        {"cell's last pixel", 54.0f, 24.9f, true, 0, 0},
        {"gap after step 0", 58.0f, 10, true, 0, 1},
        {"beat gap before step 4", 250.0f, 10, true, 0, 4},
        {"row gap", 10, 28.0f, true, 1, 0},
        {"bottom right", 999.5f, 123.5f, true, 3, 15},
        {"right edge", 1000.0f, 10, false, 0, 0},
        {"bottom edge", 10, 124.0f, false, 0, 0},
        {"left of it", -0.5f, 10, false, 0, 0},
        {"above it", 10, -1, false, 0, 0},
        {"x not a number", nan, 10, false, 0, 0},
        {"y not a number", 10, nan, false, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The cell starts at values no case expects, so a hit that reports true without writing
        // the cell can't pass as row 0, step 0.
        StepGridCell cell{-7, -7};
        EXPECT_EQ(stepGridCellAt(g, w, h, c.x, c.y, cell), c.hit);
        if (c.hit)
        {
            EXPECT_EQ(cell.row, c.row);
            EXPECT_EQ(cell.step, c.step);
        }
    }
}

TEST(StepGridGeometry, AGridTooNarrowOrFlatHasNothingToHit)
{
    StepGridCell cell;
    // At 132 px the gaps take the whole width. There and below, the cell width must be exactly 0
    // rather than negative, and the hit test must refuse even a point inside the given bounds.
    for (const float width : {0.0f, 100.0f, 132.0f})
    {
        const StepGridGeometry g = computeStepGridGeometry(width, 124.0f, 4, 2);
        EXPECT_EQ(g.cellWidth, 0.0f) << width;
        EXPECT_FALSE(stepGridCellAt(g, width, 124.0f, 1.0f, 1.0f, cell)) << width;
    }
    // Triplets need 140 px for their gaps.
    EXPECT_EQ(computeStepGridGeometry(139.0f, 124.0f, 4, 1).cellWidth, 0.0f);
    // The same 139 px suffice for four to a beat: 139 - 132 leaves 7 px, about 0.44 px a cell.
    EXPECT_GT(computeStepGridGeometry(139.0f, 124.0f, 4, 2).cellWidth, 0.0f);
    // The geometry falls back to 124 px, so its cells do have a width here. The hit test must
    // still go by the height of 0 it is given and refuse y 0.
    const StepGridGeometry flat = computeStepGridGeometry(500.0f, 0.0f, 4, 2);
    EXPECT_FALSE(stepGridCellAt(flat, 500.0f, 0.0f, 1.0f, 0.0f, cell));
}

TEST(StepGridGeometry, NearestCellClampsPointsIntoTheGrid)
{
    const StepGridGeometry g = computeStepGridGeometry(1000.0f, 124.0f, 4, 2);
    // Each axis clamps by itself: x 5000 goes to the last step while y -50 goes to the top row.
    const StepGridCell right = stepGridCellNearest(g, 1000.0f, 124.0f, 5000.0f, -50.0f);
    EXPECT_EQ(right.step, 15);
    EXPECT_EQ(right.row, 0);
    const StepGridCell left = stepGridCellNearest(g, 1000.0f, 124.0f, -3.0f, 900.0f);
    EXPECT_EQ(left.step, 0);
    EXPECT_EQ(left.row, 3);
}

TEST(StepGridGeometry, MapsRowsToPhraseRowsAsTheSequencerPlaysThem)
{
    struct Case
    {
        int polyphony;
        std::vector<int> lanesTopToBottom;
    };
    // Lanes 0 to 3 keep their order at the bottom and lanes 4 and 5 stack above them, highest
    // first. The row count is held to 1..6: a polyphony of 0 still shows one row, which is lane 3,
    // and 9 shows six.
    const Case cases[] = {
        {4, {0, 1, 2, 3}}, {5, {4, 0, 1, 2, 3}}, {6, {5, 4, 0, 1, 2, 3}},
        {0, {3}},          {9, {5, 4, 0, 1, 2, 3}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.polyphony);
        const int rows = shownRowCount(c.polyphony);
        ASSERT_EQ(rows, int(c.lanesTopToBottom.size()));
        for (int row = 0; row < rows; ++row)
        {
            EXPECT_EQ(laneForRow(row, rows), c.lanesTopToBottom[std::size_t(row)]);
            EXPECT_EQ(rowForLane(c.lanesTopToBottom[std::size_t(row)], rows), row);
        }
    }
    // A lane that the current row count doesn't show has no row: lane 4 needs five rows and lane 5
    // needs six.
    EXPECT_EQ(rowForLane(4, 4), -1);
    EXPECT_EQ(rowForLane(5, 5), -1);
}

TEST(StepGridGeometry, StrumArrowsPointUpInTheBottomRowAndDownInTheTopRow)
{
    const StepGridGeometry g = computeStepGridGeometry(1000.0f, 124.0f, 4, 2);
    // t = min(0.3 * 54.25, 0.4 * 25) = 10.
    const StrumTriangle up = strumTriangle(g, 0, +1);
    // The tip is centred on the cell, 54.25 / 2. The bottom row starts at 99, so its middle is
    // 111.5; the arrow reaches t / 2 = 5 px above and below that, and its base is 4t / 3 wide.
    EXPECT_FLOAT_EQ(up.tipX, 27.125f);
    EXPECT_FLOAT_EQ(up.tipY, 99.0f + 12.5f - 5.0f);
    EXPECT_FLOAT_EQ(up.baseY, 99.0f + 12.5f + 5.0f);
    EXPECT_FLOAT_EQ(up.baseRightX - up.baseLeftX, 40.0f / 3.0f);
    // A direction of -1 moves the arrow to the top row, whose middle is 12.5, and turns it over:
    // the base is at 7.5 and the tip lies below it.
    const StrumTriangle down = strumTriangle(g, 5, -1);
    EXPECT_GT(down.tipY, down.baseY);
    EXPECT_FLOAT_EQ(down.baseY, 12.5f - 5.0f);
    EXPECT_FLOAT_EQ(down.tipX, g.stepX[5] + g.cellWidth / 2);
}

} // namespace
