#include "ui/toolkit/DisplayMetrics.h"

#include <cmath>

namespace zavrin::ui
{
namespace detail
{

std::optional<DisplayMetrics> metricsForUserArea(double width, double height)
{
    if (!std::isfinite(width) || !std::isfinite(height))
        return std::nullopt;
    const double wholeWidth = std::trunc(width);
    const double wholeHeight = std::trunc(height);
    // A main display with no usable area is as good as none: the caller then does without a scale.
    if (wholeWidth < 1.0 || wholeHeight < 1.0 || wholeWidth > 1.0e9 || wholeHeight > 1.0e9)
        return std::nullopt;
    return DisplayMetrics{static_cast<int>(wholeWidth), static_cast<int>(wholeHeight)};
}

std::optional<DisplayMetrics> mainDisplayMetrics(const juce::Array<juce::Displays::Display>& displays)
{
    for (const auto& display : displays)
        if (display.isMain)
            return metricsForUserArea(display.userArea.getWidth(), display.userArea.getHeight());
    return std::nullopt;
}

} // namespace detail

std::optional<DisplayMetrics> displayMetrics()
{
    return detail::mainDisplayMetrics(juce::Desktop::getInstance().getDisplays().displays);
}

} // namespace zavrin::ui
