/*
 * Checks how a display's user area becomes an optional width and height in whole pixels, at three
 * levels: the bare conversion of two doubles, the choice of one display from a list built by hand,
 * and the result read from the real desktop. The first two levels need no screen. The last
 * compares with JUCE's own primary display and skips when there is none.
 */
#include "ui/toolkit/DisplayMetrics.h"

#include <gtest/gtest.h>

#include <limits>

namespace zavrin::ui
{
namespace
{

juce::Displays::Display display(bool isMain, juce::Rectangle<int> userArea)
{
    juce::Displays::Display d{};
    d.isMain = isMain;
    // The total area is 40 px taller than the user area, so reading the wrong one shows up: 1170
    // would become 1210.
    d.totalArea = userArea.withHeight(userArea.getHeight() + 40);
    d.userArea = userArea;
    d.scale = 1.0;
    d.dpi = 96.0;
    return d;
}

TEST(DisplayMetrics, UserAreaIsCutToWholePixels)
{
    struct Case
    {
        const char* name;
        double width;
        double height;
        std::optional<std::pair<int, int>> expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 0.9 is above zero but cuts to 0 pixels, so it counts as empty.
    const Case cases[] = {
        {"fractional", 800.6, 600.9, std::pair{800, 600}},
        {"whole", 1920.0, 1050.0, std::pair{1920, 1050}},
        {"empty width", 0.0, 600.0, std::nullopt},
        {"under a pixel", 0.9, 600.0, std::nullopt},
        {"negative", -800.0, 600.0, std::nullopt},
        {"NaN", nan, 600.0, std::nullopt},
        {"infinite", std::numeric_limits<double>::infinity(), 600.0, std::nullopt},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto metrics = detail::metricsForUserArea(c.width, c.height);
        ASSERT_EQ(metrics.has_value(), c.expected.has_value());
        if (metrics)
        {
            EXPECT_EQ(metrics->width, c.expected->first);
            EXPECT_EQ(metrics->height, c.expected->second);
        }
    }
}

TEST(DisplayMetrics, TakesTheFirstMainDisplay)
{
    juce::Array<juce::Displays::Display> displays;
    EXPECT_FALSE(detail::mainDisplayMetrics(displays));

    displays.add(display(false, {0, 0, 1280, 1000}));
    EXPECT_FALSE(detail::mainDisplayMetrics(displays)) << "no display marked main";

    // Two displays are marked main; the order in the array decides, so 1600 x 1170 wins over 640 x
    // 480.
    displays.add(display(true, {1280, 0, 1600, 1170}));
    displays.add(display(true, {0, 0, 640, 480}));
    const auto metrics = detail::mainDisplayMetrics(displays);
    ASSERT_TRUE(metrics);
    EXPECT_EQ(metrics->width, 1600);
    EXPECT_EQ(metrics->height, 1170);

    juce::Array<juce::Displays::Display> emptyMain;
    emptyMain.add(display(true, {0, 0, 0, 0}));
    EXPECT_FALSE(detail::mainDisplayMetrics(emptyMain));
}

TEST(DisplayMetrics, ReadsTheDesktopsMainDisplay)
{
    const juce::Displays::Display* primary = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    const auto metrics = displayMetrics();
    if (primary == nullptr || primary->userArea.isEmpty())
    {
        // Checked before the skip, so a run without a display still proves that the result is
        // empty.
        EXPECT_FALSE(metrics);
        GTEST_SKIP() << "no display (run under Xvfb, as scripts/test does)";
    }
    ASSERT_TRUE(metrics);
    EXPECT_EQ(metrics->width, primary->userArea.getWidth());
    EXPECT_EQ(metrics->height, primary->userArea.getHeight());
}

} // namespace
} // namespace zavrin::ui
