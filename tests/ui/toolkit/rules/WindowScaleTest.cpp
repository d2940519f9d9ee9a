/*
 * Checks how large the window is drawn for a stored scale choice and a display, and what the scale
 * menu says about each choice. The expected figures are fractions of the base size, 1524 by 1082,
 * so a new base size means reworking the tables as well as the two static asserts. The menu tests
 * rest on the same arithmetic as the scale tests, shown as rounded percentages.
 */
#include "ui/toolkit/rules/WindowScale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace zavrin::ui
{
namespace
{

TEST(WindowScale, BaseSizeIsFixedAtCompileTime)
{
    static_assert(kWindowBaseWidth == 1524);
    static_assert(kWindowBaseHeight == 1082);
}

TEST(WindowScale, ChoicesWithAndWithoutDisplay)
{
    struct Case
    {
        const char* name;
        int uiScale;
        std::optional<DisplaySize> display;
        float expected;
    };
    const DisplaySize big{3840, 2400};
    // Automatic leaves a margin of 48 across and 76 down, takes the tighter side and holds it to
    // 0.7..1.0: 1600x1000 gives (1000 - 76) / 1082. A fixed choice is capped by the full width and
    // the height less 28, so 130 % on 1920x1080 becomes 1052 / 1082. That cap is itself never
    // below 0.7, which is why 100 % on 800x600 gives 0.7 and not 0.53. Choices outside the table
    // count as 100 %, and an empty display counts as none.
    const Case cases[] = {
        {"automatic fits a laptop display", 0, DisplaySize{1600, 1000}, 924.0f / 1082.0f},
        {"automatic never grows past 1.0", 0, DisplaySize{2560, 1440}, 1.0f},
        {"automatic never shrinks below 0.7", 0, DisplaySize{1024, 700}, 0.7f},
        {"automatic limited by width", 0, DisplaySize{1400, 1400}, (1400.0f - 48.0f) / 1524.0f},
        {"automatic without display", 0, std::nullopt, 1.0f},
        {"automatic with an empty display report", 0, DisplaySize{0, 0}, 1.0f},
        {"100 %", 1, big, 1.0f},
        {"90 %", 2, big, 0.9f},
        {"80 %", 3, big, 0.8f},
        {"70 %", 4, big, 0.7f},
        {"110 %", 5, big, 1.1f},
        {"120 %", 6, big, 1.2f},
        {"130 %", 7, big, 1.3f},
        {"130 % capped by a 1080p display", 7, DisplaySize{1920, 1080}, 1052.0f / 1082.0f},
        {"fixed cap limited by width", 6, DisplaySize{1600, 2400}, 1600.0f / 1524.0f},
        {"fixed cap raised to 0.7 on a small display", 4, DisplaySize{800, 600}, 0.7f},
        {"100 % on a small display takes the raised cap", 1, DisplaySize{800, 600}, 0.7f},
        {"fixed without display", 7, std::nullopt, 1.3f},
        {"hand-edited value above the table", 8, big, 1.0f},
        {"hand-edited negative value", -3, big, 1.0f},
        {"hand-edited value capped like 100 %", 99, DisplaySize{1024, 700}, 0.7f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(computeWindowScale(c.uiScale, c.display), c.expected);
    }
}

TEST(WindowScale, RoundedFiguresPeopleSee)
{
    // These repeat two rows of the table as decimals, so the fractions there are checked against a
    // readable figure.
    EXPECT_NEAR(computeWindowScale(0, DisplaySize{1600, 1000}), 0.854f, 0.0005f);
    EXPECT_NEAR(computeWindowScale(7, DisplaySize{1920, 1080}), 0.972f, 0.0005f);
}

TEST(WindowScale, ChoiceTextsSayWhatTheDisplayAllows)
{
    struct Case
    {
        const char* name;
        std::optional<DisplaySize> display;
        std::array<const char*, 8> texts; // menu order: Auto, 130% .. 70%
    };
    // A "fit" note appears only where the display's cap is below the choice. On 1440x900 the cap
    // is 872 / 1082, about 0.806, so 90% is marked and 80% is not. Auto can show less than the fit
    // figure because its margins are larger: 824 / 1082 is 76%.
    const Case cases[] = {
        {"full HD", DisplaySize{1920, 1080},
         {"Auto (93%)", "130% (fit 97%)", "120% (fit 97%)", "110% (fit 97%)", "100% (fit 97%)", "90%", "80%", "70%"}},
        {"laptop", DisplaySize{1440, 900},
         {"Auto (76%)", "130% (fit 81%)", "120% (fit 81%)", "110% (fit 81%)", "100% (fit 81%)", "90% (fit 81%)", "80%",
          "70%"}},
        {"small: Auto held at 70", DisplaySize{1280, 800},
         {"Auto (70%)", "130% (fit 71%)", "120% (fit 71%)", "110% (fit 71%)", "100% (fit 71%)", "90% (fit 71%)",
          "80% (fit 71%)", "70%"}},
        {"large", DisplaySize{2560, 1440}, {"Auto (100%)", "130%", "120%", "110%", "100%", "90%", "80%", "70%"}},
        {"no display", std::nullopt, {"Auto (100%)", "130%", "120%", "110%", "100%", "90%", "80%", "70%"}},
        {"a display without area", DisplaySize{0, 0}, {"Auto (100%)", "130%", "120%", "110%", "100%", "90%", "80%", "70%"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto items = windowScaleItems(c.display);
        for (std::size_t i = 0; i < items.size(); ++i)
            EXPECT_EQ(items[i].text, c.texts[i]) << i;
    }
    // The ids and the texts above are arrays of eight, so a longer menu needs both enlarged first.
    std::array<int, 8> ids{};
    const auto items = windowScaleItems(std::nullopt);
    std::transform(items.begin(), items.end(), ids.begin(), [](const WindowScaleItem& item) { return item.itemId; });
    // Each id is the stored choice plus one, in menu order: Auto is choice 0 and has id 1, 130% is
    // choice 7 and has id 8, 100% is choice 1 and has id 2.
    EXPECT_EQ(ids, (std::array<int, 8>{1, 8, 7, 6, 2, 3, 4, 5}));
}

} // namespace
} // namespace zavrin::ui
