/*
 * Pins down the pure rules behind a button's look as tables of input and expected result: its
 * metrics by size, the boxes for caption and dot, the visual state and the strength of a graded
 * tint. The layout test takes its metrics from resolveButtonMetrics, so a changed inset in the
 * size table also shifts the expected boxes there. The other tests stand alone.
 */
#include "ui/toolkit/rules/ButtonRules.h"

#include <gtest/gtest.h>

#include <climits>

namespace zavrin
{
namespace
{

TEST(ButtonRules, MetricsOfEachSizeAndZerosOutsideTheEnumeration)
{
    struct Case
    {
        const char* name;
        ButtonSize size;
        ButtonMetrics expected;
    };
    // The two casts step just outside the enumeration on either side. Both must give
    // value-initialised metrics, so a bad size yields zeros instead of another size's numbers.
    const Case cases[] = {
        {"Large", ButtonSize::Large, {40, 128, 16, 24, 12.0f}},
        {"Medium", ButtonSize::Medium, {0, 0, 12, 12, 10.0f}},
        {"Small", ButtonSize::Small, {18, 0, 8, 8, 7.0f}},
        {"Switch", ButtonSize::Switch, {12, 20, 0, 0, 8.0f}},
        {"Tall", ButtonSize::Tall, {100, 60, 0, 0, 10.0f}},
        {"one past the end", static_cast<ButtonSize>(5), {}},
        {"negative", static_cast<ButtonSize>(-1), {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(resolveButtonMetrics(c.size), c.expected);
    }
}

TEST(ButtonRules, ContentLayoutPlacesCaptionAndDotAndNeverGoesNegative)
{
    const ButtonMetrics medium = resolveButtonMetrics(ButtonSize::Medium); // inset 12
    const ButtonMetrics large = resolveButtonMetrics(ButtonSize::Large);   // inset 16
    struct Case
    {
        const char* name;
        int width;
        int height;
        ButtonMetrics metrics;
        ButtonLabelAlign align;
        bool dot;
        ButtonBox caption;
        bool hasDot;
        ButtonBox dotBox;
    };
    // The dot is 6 px square and ends one inset from the right: 100 - 12 - 6 = 82, with y (30 - 6)
    // / 2 = 12. The caption stops 6 px before it, at 76, so a left caption starting at 12 is 64
    // wide. Only the caption's width is held at zero: in a body 10 wide the dot still lands at 10
    // - 18 = -8.
    const Case cases[] = {
        {"centred, no dot: the whole body", 100, 30, medium, ButtonLabelAlign::Centre, false, {0, 0, 100, 30}, false, {}},
        {"left, no dot: inset on both sides", 100, 30, medium, ButtonLabelAlign::Left, false, {12, 0, 76, 30}, false, {}},
        {"centred with dot", 100, 30, medium, ButtonLabelAlign::Centre, true, {0, 0, 76, 30}, true, {82, 12, 6, 6}},
        {"left with dot", 100, 30, medium, ButtonLabelAlign::Left, true, {12, 0, 64, 30}, true, {82, 12, 6, 6}},
        {"odd height halves toward zero", 100, 31, large, ButtonLabelAlign::Left, true, {16, 0, 56, 31}, true, {78, 12, 6, 6}},
        {"dot in a body lower than the dot", 100, 1, medium, ButtonLabelAlign::Centre, true, {0, 0, 76, 1}, true, {82, -2, 6, 6}},
        // An alignment without a name narrows only the right side.
        {"unnamed alignment", 100, 30, medium, static_cast<ButtonLabelAlign>(7), false, {0, 0, 88, 30}, false, {}},
        {"tiny body, left", 10, 4, medium, ButtonLabelAlign::Left, false, {12, 0, 0, 4}, false, {}},
        {"tiny body with dot", 10, 4, medium, ButtonLabelAlign::Centre, true, {0, 0, 0, 4}, true, {-8, -1, 6, 6}},
        {"zero body", 0, 0, medium, ButtonLabelAlign::Centre, false, {0, 0, 0, 0}, false, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ButtonContentLayout layout = resolveButtonContentLayout(c.width, c.height, c.metrics, c.align, c.dot);
        EXPECT_EQ(layout.caption, c.caption);
        EXPECT_EQ(layout.hasDot, c.hasDot);
        EXPECT_EQ(layout.dot, c.dotBox);
    }
}

TEST(ButtonRules, VisualStateKeepsTheOwnersChoiceAndOtherwiseFollowsOn)
{
    struct Case
    {
        ButtonVisualState state;
        bool on;
        ButtonVisualState expected;
    };
    // Only Normal gives way to the on flag. Selected stays Selected while on, and an explicit On
    // stays On although the flag is false.
    const Case cases[] = {
        {ButtonVisualState::Normal, false, ButtonVisualState::Normal},
        {ButtonVisualState::Normal, true, ButtonVisualState::On},
        {ButtonVisualState::Selected, false, ButtonVisualState::Selected},
        {ButtonVisualState::Selected, true, ButtonVisualState::Selected},
        {ButtonVisualState::On, false, ButtonVisualState::On},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.state) * 10 + int(c.on));
        EXPECT_EQ(resolveButtonVisualState(c.state, c.on), c.expected);
    }
}

TEST(ButtonRules, GradedTintGlowsBrighterTheFurtherTheShiftInTheButtonsDirection)
{
    struct Case
    {
        int steps;
        bool up;
        float expected;
    };
    // Steps count only in the button's own direction: -2 on a down button is a distance of 2 and
    // gives 0.66, on an up button it gives 0. From 3 steps the tint is full. INT_MIN is listed
    // because its negation does not fit in an int.
    const Case cases[] = {
        {0, true, 0.0f},         {0, false, 0.0f},      {1, true, 0.35f},      {2, true, 0.66f},
        {3, true, 1.0f},         {9, true, 1.0f},       {2, false, 0.0f},      {-1, false, 0.35f},
        {-2, false, 0.66f},      {-5, false, 1.0f},     {-3, true, 0.0f},      {INT_MAX, true, 1.0f},
        {INT_MIN, false, 1.0f},  {INT_MIN, true, 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.steps << (c.up ? " up" : " down"));
        EXPECT_FLOAT_EQ(gradedTintIntensity(c.steps, c.up), c.expected);
    }
}

} // namespace
} // namespace zavrin
