#pragma once

#include <array>
#include <optional>
#include <string>

// The main window's logical size and the rule that picks the scale it is drawn at, kept free of
// JUCE so that the rule is tested as a table (and in the sanitizer pass). The window hands in the
// player's "uiScale" choice and, when the display reports it, the usable display size.

namespace zavrin::ui
{

// The window's logical size. Both are compile-time constants: the settings dialog's scale caption
// reads the height from another unit, and a value written during static initialisation could be
// read before it was set.
inline constexpr int kWindowBaseWidth = 1524;
inline constexpr int kWindowBaseHeight = 1082;

// The usable area of the main display, in logical pixels.
struct DisplaySize
{
    int width = 0;
    int height = 0;
};

// The fixed scale of a "uiScale" choice 1 to 7; 0 (automatic) and any value the settings file may
// hold by hand outside 0..7 give 1.0.
float fixedWindowScale(int uiScale);

// The window scale for a "uiScale" choice. Automatic (0) fits the window into the display with a
// margin and stays within 0.7..1.0; a fixed choice is capped by what the display can show, the cap
// never below 0.7. Without display information (or with a display that reports no area) automatic
// gives 1.0 and a fixed choice its own value.
float computeWindowScale(int uiScale, std::optional<DisplaySize> display);

// One entry of the window-scale choice as the settings dialog lists it.
struct WindowScaleItem
{
    int itemId = 0;   // the stored "uiScale" plus 1
    std::string text; // "Auto (93%)", "100%", "100% (fit 97%)"
};

// The eight window-scale choices in menu order (Auto, then 130% down to 70%), labelled with what the
// window would really be drawn at on this display: Auto names its percentage, a fixed choice the
// display cannot hold adds the scale it is held to. Percentages round halves to even. The texts
// follow computeWindowScale, so they say what the window does.
std::array<WindowScaleItem, 8> windowScaleItems(std::optional<DisplaySize> display);

} // namespace zavrin::ui
