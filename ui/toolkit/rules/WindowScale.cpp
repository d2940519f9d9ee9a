#include "ui/toolkit/rules/WindowScale.h"

#include <algorithm>
#include <cmath>

namespace zavrin::ui
{

namespace
{

// Room the automatic choice leaves for the title bar, the dock and the display edges.
constexpr int kAutoMarginHeight = 76;
constexpr int kAutoMarginWidth = 48;
// A fixed choice only leaves room for a title bar.
constexpr int kFixedMarginHeight = 28;
constexpr float kSmallestScale = 0.7f;
constexpr float kLargestAutoScale = 1.0f;

bool reportsArea(const std::optional<DisplaySize>& display)
{
    return display.has_value() && display->width > 0 && display->height > 0;
}

} // namespace

float fixedWindowScale(int uiScale)
{
    switch (uiScale)
    {
    case 2: return 0.9f;
    case 3: return 0.8f;
    case 4: return 0.7f;
    case 5: return 1.1f;
    case 6: return 1.2f;
    case 7: return 1.3f;
    default: return 1.0f;
    }
}

float computeWindowScale(int uiScale, std::optional<DisplaySize> display)
{
    const bool known = reportsArea(display);
    if (uiScale == 0)
    {
        if (!known)
            return 1.0f;
        const float byHeight = static_cast<float>(display->height - kAutoMarginHeight)
                               / static_cast<float>(kWindowBaseHeight);
        const float byWidth = static_cast<float>(display->width - kAutoMarginWidth)
                              / static_cast<float>(kWindowBaseWidth);
        return std::clamp(std::min(byHeight, byWidth), kSmallestScale, kLargestAutoScale);
    }

    const float chosen = fixedWindowScale(uiScale);
    if (!known)
        return chosen;
    const float byHeight = static_cast<float>(display->height - kFixedMarginHeight)
                           / static_cast<float>(kWindowBaseHeight);
    const float byWidth = static_cast<float>(display->width) / static_cast<float>(kWindowBaseWidth);
    const float cap = std::max(std::min(byHeight, byWidth), kSmallestScale);
    return std::min(chosen, cap);
}

std::array<WindowScaleItem, 8> windowScaleItems(std::optional<DisplaySize> display)
{
    // Menu order: largest first after Auto; the stored "uiScale" of each is its item id minus 1.
    constexpr std::array<int, 8> kMenuScales{0, 7, 6, 5, 1, 2, 3, 4};
    // Single precision and the default rounding mode, which rounds halves to the even neighbour.
    const auto percent = [](float scale) { return static_cast<int>(std::nearbyint(100.0f * scale)); };
    std::array<WindowScaleItem, 8> items;
    for (std::size_t i = 0; i < items.size(); ++i)
    {
        const int uiScale = kMenuScales[i];
        const float effective = computeWindowScale(uiScale, display);
        WindowScaleItem& item = items[i];
        item.itemId = uiScale + 1;
        if (uiScale == 0)
        {
            item.text = "Auto (" + std::to_string(percent(effective)) + "%)";
            continue;
        }
        const float nominal = fixedWindowScale(uiScale);
        item.text = std::to_string(percent(nominal)) + "%";
        if (effective < nominal - 0.005f)
            item.text += " (fit " + std::to_string(percent(effective)) + "%)";
    }
    return items;
}

} // namespace zavrin::ui
