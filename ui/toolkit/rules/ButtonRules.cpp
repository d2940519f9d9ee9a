/*
 * Looks up a button's metrics by size, divides its body between caption and status dot, and picks
 * its look and highlight. The content layout takes only the inset from the metrics; nothing here
 * keeps state.
 */
#include "ui/toolkit/rules/ButtonRules.h"

#include <algorithm>

namespace zavrin
{

ButtonMetrics resolveButtonMetrics(ButtonSize size)
{
    switch (size)
    {
    case ButtonSize::Large:
        return {40, 128, 16, 24, 12.0f};
    case ButtonSize::Medium:
        return {0, 0, 12, 12, 10.0f};
    case ButtonSize::Small:
        return {18, 0, 8, 8, 7.0f};
    case ButtonSize::Switch:
        return {12, 20, 0, 0, 8.0f};
    case ButtonSize::Tall:
        return {100, 60, 0, 0, 10.0f};
    }
    return {};
}

ButtonContentLayout resolveButtonContentLayout(int width, int height, const ButtonMetrics& metrics,
                                               ButtonLabelAlign align, bool hasDot)
{
    ButtonContentLayout layout;
    // Centred text without a dot ignores the inset and gets the whole body.
    if (align == ButtonLabelAlign::Centre && !hasDot)
    {
        layout.caption = {0, 0, std::max(0, width), std::max(0, height)};
        return layout;
    }

    int right = width - metrics.inset;
    if (hasDot)
    {
        layout.hasDot = true;
        layout.dot = {width - metrics.inset - 6, (height - 6) / 2, 6, 6};
        // Room for the 6 px dot and a 6 px gap: width 100 and inset 12 put the dot at 82 and end
        // the caption at 76.
        right -= 12;
    }
    const int left = align == ButtonLabelAlign::Left ? metrics.inset : 0;
    layout.caption = {left, 0, std::max(0, right - left), std::max(0, height)};
    return layout;
}

ButtonVisualState resolveButtonVisualState(ButtonVisualState state, bool on)
{
    if (state != ButtonVisualState::Normal)
        return state;
    return on ? ButtonVisualState::On : ButtonVisualState::Normal;
}

float gradedTintIntensity(int steps, bool up)
{
    // Widened first: negating the lowest int would overflow.
    const long long shift = up ? static_cast<long long>(steps) : -static_cast<long long>(steps);
    // The shift is positive only in this button's direction: steps of -2 with `up` false become 2
    // and give 0.66.
    if (shift <= 0)
        return 0.0f;
    if (shift == 1)
        return 0.35f;
    if (shift == 2)
        return 0.66f;
    return 1.0f;
}

} // namespace zavrin
