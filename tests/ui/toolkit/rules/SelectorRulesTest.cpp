/*
 * Checks the stateless rules behind a selector control: which look it takes, where its boxes lie,
 * how wide it wants to be, how a list steps, and how a number is read, limited, compared and
 * written. All tests but one run a table of rows through a free function; the other sweeps sizes.
 * They share only the two constants below, so they can run in any order. The number rules fit
 * together: parseLeadingDecimal may return an infinity, limitToRange brings that to a finite
 * limit, and acceptedNumber passes on a value only when it is finite and differs from the current
 * one.
 */
#include "ui/toolkit/rules/SelectorRules.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace zavrin
{
namespace
{

constexpr double kInf = std::numeric_limits<double>::infinity();
// std::nan is not constexpr, so this is a plain const, unlike the infinity above.
const double kNaN = std::nan("");

TEST(SelectorRules, EffectiveVariant)
{
    struct Case
    {
        const char* name;
        // When this is empty the look follows from the other two inputs: no items, or an ascending
        // list, gives LabelledDropdown, and any other list gives Dropdown.
        std::optional<SelectorVariant> explicitVariant;
        int items;
        bool ascending;
        SelectorVariant expected;
    };
    const Case cases[] = {
        {"a number field has stacked arrows", std::nullopt, 0, false, SelectorVariant::LabelledDropdown},
        {"a list is a plain dropdown", std::nullopt, 3, false, SelectorVariant::Dropdown},
        {"an ascending list has stacked arrows", std::nullopt, 3, true, SelectorVariant::LabelledDropdown},
        {"the explicit look wins for a list", SelectorVariant::Stepper, 3, true, SelectorVariant::Stepper},
        {"the explicit look wins for a number", SelectorVariant::Dropdown, 0, false, SelectorVariant::Dropdown},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(effectiveSelectorVariant(c.explicitVariant, c.items, c.ascending), c.expected);
    }
}

TEST(SelectorRules, GeometryOfEachLook)
{
    using V = SelectorVariant;
    using D = ChevronDirection;
    struct Case
    {
        const char* name;
        int width;
        int height;
        // Holds, in order, the look, the two caption widths, whether there are items, and whether
        // the items carry marks. The marks count only when there are items as well.
        SelectorContent content;
        SelectorGeometry expected;
    };
    // Boxes are x, y, width, height, and {} is a part the look does not have. The Dropdown with
    // captions adds up from both edges: 8 margin, 30 caption and 8 gap put the value at 46; from
    // the right, 8 margin, 16 chevron and 8 gap end the second caption at 168, so it starts at 148
    // and the value stops at 140, 94 wide. Item marks take 18 more from the value, 160 to 142. At
    // height 29 the stacked arrows split 14 and 15, the odd pixel going to the lower one. At 30 px
    // the two 24 px step areas overlap and the value is held at 0 wide.
    const Case cases[] = {
        {"Stepper 100 px: value at 24, 52 wide; captions ignored",
         100, 28, {V::Stepper, 30, 20, true, true},
         {{24, 0, 52, 28}, {}, {}, {}, {0, 0, 24, 28}, {76, 0, 24, 28}, {8, 6, 16, 16}, {76, 6, 16, 16},
          D::Left, D::Right}},
        {"LargeStepper 100 px: value at 36, 28 wide",
         100, 28, {V::LargeStepper, 0, 0, false, false},
         {{36, 0, 28, 28}, {}, {}, {}, {0, 0, 28, 28}, {72, 0, 28, 28}, {8, 4, 20, 20}, {72, 4, 20, 20},
          D::Left, D::Right}},
        {"LabelledDropdown: stacked arrows in the right 24 px",
         200, 29, {V::LabelledDropdown, 0, 0, false, false},
         {{8, 0, 160, 29}, {}, {}, {}, {176, 0, 24, 14}, {176, 14, 24, 15}, {179, 4, 10, 10}, {179, 14, 10, 10},
          D::Up, D::Down}},
        {"Dropdown with both captions",
         200, 28, {V::Dropdown, 30, 20, false, false},
         {{46, 0, 94, 28}, {8, 0, 30, 28}, {148, 0, 20, 28}, {176, 6, 16, 16}, {}, {}, {}, {}, D::Up, D::Down}},
        {"Dropdown keeps room for item marks",
         200, 28, {V::Dropdown, 0, 0, true, true},
         {{8, 0, 142, 28}, {}, {}, {176, 6, 16, 16}, {}, {}, {}, {}, D::Up, D::Down}},
        {"marks without items keep no room",
         200, 28, {V::Dropdown, 0, 0, false, true},
         {{8, 0, 160, 28}, {}, {}, {176, 6, 16, 16}, {}, {}, {}, {}, D::Up, D::Down}},
        {"Stepper of 30 px has no room for a value",
         30, 20, {V::Stepper, 0, 0, false, false},
         {{24, 0, 0, 20}, {}, {}, {}, {0, 0, 24, 20}, {6, 0, 24, 20}, {8, 2, 16, 16}, {6, 2, 16, 16},
          D::Left, D::Right}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const SelectorGeometry g = computeSelectorGeometry(c.width, c.height, c.content);
        // Each box is compared on its own, so a failure names the part that moved and not just the
        // row.
        EXPECT_EQ(g.value, c.expected.value);
        EXPECT_EQ(g.leadingLabel, c.expected.leadingLabel);
        EXPECT_EQ(g.trailingLabel, c.expected.trailingLabel);
        EXPECT_EQ(g.chevron, c.expected.chevron);
        EXPECT_EQ(g.stepPlusArea, c.expected.stepPlusArea);
        EXPECT_EQ(g.stepMinusArea, c.expected.stepMinusArea);
        EXPECT_EQ(g.stepPlusIcon, c.expected.stepPlusIcon);
        EXPECT_EQ(g.stepMinusIcon, c.expected.stepMinusIcon);
        EXPECT_EQ(g.stepPlusDirection, c.expected.stepPlusDirection);
        EXPECT_EQ(g.stepMinusDirection, c.expected.stepMinusDirection);
    }
}

TEST(SelectorRules, NoSizeGivesANegativeBox)
{
    // The sweep starts below zero and runs past the point where captions of 40 and 30 px plus the
    // margins fit, so the subtractions in every look get a chance to go negative.
    for (const auto variant : {SelectorVariant::Dropdown, SelectorVariant::LabelledDropdown, SelectorVariant::Stepper,
                               SelectorVariant::LargeStepper})
        for (int width = -4; width <= 80; ++width)
            for (const int height : {-3, 0, 1, 9, 16, 28})
            {
                const SelectorGeometry g = computeSelectorGeometry(width, height, {variant, 40, 30, true, true});
                for (const SelectorBox& box : {g.value, g.leadingLabel, g.trailingLabel, g.chevron, g.stepPlusArea,
                                               g.stepMinusArea, g.stepPlusIcon, g.stepMinusIcon})
                {
                    // An assertion that ends the test at the first bad box keeps one mistake from
                    // printing a failure for hundreds of sizes. The look is cast to int so that it
                    // can be streamed.
                    ASSERT_GE(box.width, 0) << int(variant) << " " << width << "x" << height;
                    ASSERT_GE(box.height, 0) << int(variant) << " " << width << "x" << height;
                }
            }
}

TEST(SelectorRules, PreferredWidthNeverBelow170)
{
    using V = SelectorVariant;
    struct Case
    {
        const char* name;
        SelectorContent content;
        int items;
        int widest;
        int expected;
    };
    // The width is the widest item plus what the look puts around it, raised to 170 if less.
    // Stepper adds two 24 px areas (200 + 48 = 248), LargeStepper two of 28 with 8 px gaps (200 +
    // 72 = 272). The dropdowns add 40, each caption its width plus 8, and marks 18. Short items
    // give 50 + 40 = 90, which becomes 170. A number field has no items to measure and takes 170
    // whatever its captions.
    const Case cases[] = {
        {"a number field", {V::LabelledDropdown, 300, 300, false, false}, 0, 0, 170},
        {"Stepper ignores captions", {V::Stepper, 300, 300, true, true}, 4, 200, 248},
        {"LargeStepper", {V::LargeStepper, 0, 0, true, false}, 4, 200, 272},
        {"Dropdown with captions", {V::Dropdown, 30, 20, true, false}, 4, 150, 150 + 40 + 38 + 28},
        {"LabelledDropdown with marks", {V::LabelledDropdown, 0, 0, true, true}, 4, 150, 150 + 40 + 18},
        {"short items", {V::Dropdown, 0, 0, true, false}, 4, 50, 170},
        {"short stepper items", {V::Stepper, 0, 0, true, false}, 4, 20, 170},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(selectorPreferredWidth(c.content, c.items, c.widest), c.expected);
    }
}

TEST(SelectorRules, ListStepsSkipUnselectableItemsAndStopAtTheEnds)
{
    struct Case
    {
        const char* name;
        std::vector<bool> selectable;
        // An index of -1 stands for no selection here, and for nowhere to go in the result.
        int current;
        int direction;
        int expected;
    };
    // The search starts at current plus direction and gives up once it leaves the list. From -1, a
    // step forward therefore lands on 0 and a step back finds nothing; from 10 in a list of three,
    // a step back reaches 9, which is still outside, and does not fall back to the last item. A
    // direction of 2 moves two places, and 0 must return at once, as it would never leave its
    // place.
    const Case cases[] = {
        {"nothing selected, forward: the first item", {true, true, true}, -1, 1, 0},
        {"nothing selected, back: nothing", {true, true, true}, -1, -1, -1},
        {"nothing selected, forward past a disabled first item", {false, true, true}, -1, 1, 1},
        {"no wrap at the start", {true, true, true}, 0, -1, -1},
        {"no wrap at the end", {true, true, true}, 2, 1, -1},
        {"skips over unselectable items", {true, false, false, true}, 0, 1, 3},
        {"skips backwards", {true, false, false, true}, 3, -1, 0},
        {"only unselectable items beyond: nothing", {true, true, false, false}, 1, 1, -1},
        {"every item unselectable", {false, false, false}, -1, 1, -1},
        {"an empty list", {}, -1, 1, -1},
        {"two at a time", {true, true, true, true, true}, 0, 2, 2},
        {"no direction", {true, true, true}, 1, 0, -1},
        {"a current index past the end", {true, true, true}, 10, -1, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nextSelectableIndex(c.selectable, c.current, c.direction), c.expected);
    }
}

TEST(SelectorRules, ApproximateEquality)
{
    constexpr double eps = std::numeric_limits<double>::epsilon();
    struct Case
    {
        const char* name;
        double a;
        double b;
        bool expected;
    };
    // The tolerance is relative, so 1e300 and its neighbour are equal although they lie about
    // 2e284 apart. Relative tolerance shrinks to nothing beside zero, which is why a difference of
    // up to DBL_MIN also counts as equal. Infinities match only themselves, and NaN matches
    // nothing, not even NaN.
    const Case cases[] = {
        {"same", 1.0, 1.0, true},
        {"one epsilon apart", 1.0, 1.0 + eps, true},
        {"four epsilons apart", 1.0, 1.0 + 4 * eps, false},
        {"relative at large magnitudes", 1e300, 1e300 * (1.0 + eps), true},
        {"zero and the smallest normal", 0.0, DBL_MIN, true},
        {"zero and twice the smallest normal", 0.0, 2 * DBL_MIN, false},
        {"a real step", 0.1, 0.2, false},
        {"infinity and itself", kInf, kInf, true},
        {"the two infinities", kInf, -kInf, false},
        {"infinity and the largest double", kInf, DBL_MAX, false},
        {"NaN and NaN", kNaN, kNaN, false},
        {"NaN and a number", kNaN, 0.0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(approximatelyEqual(c.a, c.b), c.expected);
        // Swapping the arguments must not change the answer, so a tolerance scaled by just one of
        // them would be caught here.
        EXPECT_EQ(approximatelyEqual(c.b, c.a), c.expected);
    }
}

TEST(SelectorRules, LimitingToTheRange)
{
    struct Case
    {
        const char* name;
        double value;
        double minimum;
        double maximum;
        double expected;
    };
    // With the limits crossed, the minimum is tested first: 3 in 5..1 is below 5 and gives 5,
    // while 9 is not below 5 but is above 1 and gives 1. std::clamp is undefined for such limits,
    // so it cannot simply replace this function.
    const Case cases[] = {
        {"inside", 0.5, 0.0, 1.0, 0.5},
        {"below", -3.0, 0.0, 1.0, 0.0},
        {"above", 7.0, 0.0, 1.0, 1.0},
        {"plus infinity", kInf, 0.0, 1.0, 1.0},
        {"minus infinity", -kInf, 0.0, 1.0, 0.0},
        {"minimum above maximum, below both", 0.0, 5.0, 1.0, 5.0},
        {"minimum above maximum, above both", 9.0, 5.0, 1.0, 1.0},
        {"minimum above maximum, between", 3.0, 5.0, 1.0, 5.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(limitToRange(c.value, c.minimum, c.maximum), c.expected);
    }
    // NaN passes through unchanged, and it needs its own check because NaN never compares equal in
    // the table's EXPECT_EQ.
    EXPECT_TRUE(std::isnan(limitToRange(kNaN, 0.0, 1.0)));
}

TEST(SelectorRules, AcceptedNumbersAreFiniteAndNew)
{
    struct Case
    {
        const char* name;
        double current;
        double candidate;
        double minimum;
        double maximum;
        std::optional<double> expected;
    };
    // The candidate is limited first and compared afterwards: 50 becomes 10, which is news to a
    // current value of 1 but not to one of 10. The comparison is approximate, since 0.1 + 0.2 is
    // not exactly 0.3 in doubles. Finiteness is judged after limiting, so an infinity is accepted
    // as 10 but rejected when the maximum itself is infinite.
    const Case cases[] = {
        {"a new value", 1.0, 2.0, 0.0, 10.0, 2.0},
        {"the same value", 2.0, 2.0, 0.0, 10.0, std::nullopt},
        {"a rounding away from the same value", 0.3, 0.1 + 0.2, 0.0, 10.0, std::nullopt},
        {"limited to the top", 1.0, 50.0, 0.0, 10.0, 10.0},
        {"limited to what it already is", 10.0, 50.0, 0.0, 10.0, std::nullopt},
        {"an infinity is limited like any number", 1.0, kInf, 0.0, 10.0, 10.0},
        {"minus infinity too", 1.0, -kInf, 0.0, 10.0, 0.0},
        {"NaN is ignored", 1.0, kNaN, 0.0, 10.0, std::nullopt},
        {"an infinite limit never reaches the value", 1.0, kInf, 0.0, kInf, std::nullopt},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(acceptedNumber(c.current, c.candidate, c.minimum, c.maximum), c.expected);
    }
}

TEST(SelectorRules, TypedTextReadsItsLongestLeadingNumber)
{
    struct Case
    {
        const char* text;
        double expected;
    };
    // Reading stops at the first character that cannot continue the number, and text without a
    // leading number gives 0. An exponent counts only if it has digits, so "1e+" is 1. The size is
    // judged on the whole number: 0.0001e400 is 1e396 and overflows, while 0.000e999 stays 0. The
    // words inf and nan are not numbers here.
    const Case cases[] = {
        {"12.5.3", 12.5}, {".", 0.0},         {"", 0.0},           {"abc", 0.0},      {"7abc", 7.0},
        {".5", 0.5},      {"12.", 12.0},      {"-3.5", -3.5},      {"+2", 2.0},       {"00012", 12.0},
        {"1e3", 1000.0},  {"1e", 1.0},        {"1e+", 1.0},        {"2E-2", 0.02},    {"1e-999", 0.0},
        {"1e999", kInf},  {"-1e999", -kInf},  {"0.0001e400", kInf}, {"0.000e999", 0.0}, {"inf", 0.0},
        {"nan", 0.0},     {"-", 0.0},         {"120 BPM", 120.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseLeadingDecimal(c.text), c.expected);
    }
    const std::string manyNines(400, '9');
    EXPECT_EQ(parseLeadingDecimal(manyNines), kInf) << "digits beyond the doubles read as infinite";
    // This is 1e-401, far below the smallest double, and reads as 0.
    EXPECT_EQ(parseLeadingDecimal("0." + std::string(400, '0') + "1"), 0.0);
}

TEST(SelectorRules, WholeNumbersRoundHalvesAwayFromZero)
{
    struct Case
    {
        double value;
        const char* expected;
    };
    // The halves rule out printf's "%.0f", which gives 2 for 2.5 in the default rounding mode.
    // Values that round to zero must not keep a minus sign, and 1e20 does not fit a 64-bit
    // integer, so converting through one would fail.
    const Case cases[] = {
        {2.5, "3"}, {-2.5, "-3"}, {0.5, "1"}, {-0.5, "-1"}, {-0.4, "0"}, {0.0, "0"}, {-0.0, "0"},
        {1234567.49, "1234567"}, {1e20, "100000000000000000000"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(formatWholeNumber(c.value), c.expected);
    }
    EXPECT_EQ(formatWholeNumber(1e300).size(), 301u) << "plain decimal, no exponent";
}

} // namespace
} // namespace zavrin
