#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// How much screen the window may use; the automatic window scale is worked out from it.

namespace zavrin::ui
{

struct DisplayMetrics
{
    int width = 0;  // logical pixels
    int height = 0; // logical pixels
};

// The user area of the main display (without panels and docks), in whole logical pixels; nothing
// when there is no display marked as the main one or its area is empty.
std::optional<DisplayMetrics> displayMetrics();

namespace detail
{
// The first display marked main in a display list, as displayMetrics reads it.
std::optional<DisplayMetrics> mainDisplayMetrics(const juce::Array<juce::Displays::Display>& displays);

// A user area cut to whole pixels (toward zero); nothing when it is empty or not finite.
std::optional<DisplayMetrics> metricsForUserArea(double width, double height);
} // namespace detail

} // namespace zavrin::ui
