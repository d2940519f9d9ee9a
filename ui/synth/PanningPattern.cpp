#include "ui/synth/PanningPattern.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zavrin
{

namespace
{

// The raw pattern at each knob step, and the knob step of each raw pattern.
constexpr std::array<int, kPanningPatternCount> kRawAtStep{0, 5, 1, 2, 3, 4};
constexpr std::array<int, kPanningPatternCount> kStepOfRaw{0, 2, 3, 4, 5, 1};

// Half away from zero, limited to 0..top before rounding so that no value overflows.
int roundedIndex(float value, int top) noexcept
{
    if (std::isnan(value))
        return 0;
    return static_cast<int>(std::lround(std::clamp(value, 0.0f, static_cast<float>(top))));
}

} // namespace

float panningRawFromVisual(float position) noexcept
{
    const float scaled = std::isnan(position) ? 0.0f : std::clamp(position, 0.0f, 1.0f) * 5.0f;
    return static_cast<float>(kRawAtStep[static_cast<std::size_t>(roundedIndex(scaled, 5))]);
}

float panningVisualFromRaw(float raw) noexcept
{
    return static_cast<float>(kStepOfRaw[static_cast<std::size_t>(panningPatternIndex(raw))]) / 5.0f;
}

int panningPatternIndex(float raw) noexcept
{
    return roundedIndex(raw, kPanningPatternCount - 1);
}

} // namespace zavrin
