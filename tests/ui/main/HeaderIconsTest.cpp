/*
 * Checks the header's icon paths by geometry instead of by picture: fill rule, outline points,
 * bounds and whether chosen points lie inside. The gear is centred on (50, 50), so a probe's
 * distance from there tells which part of it is tested.
 */
#include "ui/main/HeaderIcons.h"

#include <gtest/gtest.h>

namespace zavrin::ui
{
namespace
{

TEST(HeaderIcons, GearHasEightTeethAndAHole)
{
    const juce::Path gear = makeGearPath();
    // Even-odd filling leaves a hole inside the outline empty whichever way round it is drawn.
    EXPECT_FALSE(gear.isUsingNonZeroWinding());

    juce::Path::Iterator it(gear);
    ASSERT_TRUE(it.next());
    EXPECT_EQ(it.elementType, juce::Path::Iterator::startNewSubPath);
    EXPECT_NEAR(it.x1, 82.93183f, 1.0e-4f);
    EXPECT_NEAR(it.y1, 41.544544f, 1.0e-4f);
    // Starts at 1 for the sub-path's first point; 31 lines then make 32 points, four for each of
    // the eight teeth.
    int outlinePoints = 1;
    while (it.next() && it.elementType == juce::Path::Iterator::lineTo)
        ++outlinePoints;
    EXPECT_EQ(outlinePoints, 32);

    struct Case
    {
        const char* name;
        float x, y;
        bool filled;
    };
    // Distances from the centre: 15 is still hole, 20 is solid, 45 is a tooth's tip and 46 is
    // outside. The gap is probed at 40, turned 22.5 degrees, halfway between two teeth.
    const Case cases[] = {
        {"centre is the hole", 50.0f, 50.0f, false},
        {"inside the hole near its rim", 50.0f, 35.0f, false},
        {"ring between hole and teeth", 50.0f, 30.0f, true},
        {"tip of the top tooth", 50.0f, 5.0f, true},
        {"just above the top tooth's rim", 50.0f, 4.0f, false},
        {"between two teeth", 50.0f + 40.0f * 0.9239f, 50.0f + 40.0f * 0.3827f, false},
        {"tip of the right tooth", 95.0f, 50.0f, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gear.contains(c.x, c.y), c.filled);
    }
}

TEST(HeaderIcons, ArrowPointsRightWithRoundedStroke)
{
    const juce::Path arrow = makeRightArrowPath();
    const auto bounds = arrow.getBounds();
    EXPECT_NEAR(bounds.getX(), 7.0f, 0.5f);
    EXPECT_NEAR(bounds.getRight(), 93.0f, 1.5f);
    EXPECT_NEAR(bounds.getY(), 19.0f, 2.5f);
    EXPECT_NEAR(bounds.getBottom(), 81.0f, 2.5f);
    // The shaft runs along y = 50: 4 units below is inside its stroke, 7 is outside.
    EXPECT_TRUE(arrow.contains(40.0f, 50.0f));
    EXPECT_TRUE(arrow.contains(40.0f, 54.0f));
    EXPECT_FALSE(arrow.contains(40.0f, 57.0f));
    EXPECT_TRUE(arrow.contains(72.0f, 37.0f)); // on the head's upper stroke
    EXPECT_FALSE(arrow.contains(60.0f, 65.0f) && arrow.contains(60.0f, 35.0f) && arrow.contains(30.0f, 35.0f));
}

TEST(HeaderIcons, QuestionMarkIsABoldGlyphOutline)
{
    const juce::Path mark = makeQuestionMarkPath();
    ASSERT_FALSE(mark.isEmpty());
    EXPECT_TRUE(mark.isUsingNonZeroWinding());
    const auto bounds = mark.getBounds();
    // A glyph of a 100 px face: taller than wide, well below the baseline origin's cap.
    EXPECT_GT(bounds.getHeight(), 50.0f);
    EXPECT_LT(bounds.getWidth(), bounds.getHeight());
    EXPECT_GE(bounds.getX(), 0.0f);
}

} // namespace
} // namespace zavrin::ui
