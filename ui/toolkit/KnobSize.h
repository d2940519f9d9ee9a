#pragma once

#include <cstdint>

namespace zavrin::ui
{

// The three knob sizes the panels place; the number is what layouts store.
enum class KnobSize : std::int32_t
{
    Small = 0,
    Large = 1,
    Medium = 2,
};

// The knob's diameter and its caption line for a size class. Any other number gets the diameter of
// Large and the caption of Small.
struct KnobSizeMetrics
{
    int diameter;       // px
    int captionGap;     // px between knob and caption
    int captionHeight;  // px
    float captionFontPt;
};

constexpr KnobSizeMetrics knobSizeMetrics(KnobSize size)
{
    switch (size)
    {
    case KnobSize::Small:
        return {43, 0, 16, 8.0f};
    case KnobSize::Large:
        return {82, 0, 16, 8.0f};
    case KnobSize::Medium:
        return {55, 2, 14, 12.0f};
    }
    return {82, 0, 16, 8.0f};
}

} // namespace zavrin::ui
