#include "ui/toolkit/rules/PeakMeterSmoother.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace zavrin
{
namespace
{

struct MeterMark
{
    float decibels;
    float position;
};

// Ascending decibel marks and where they sit on the meter.
constexpr MeterMark kMeterScale[] = {
    {-60.0f, 0.0f}, {-36.0f, 0.1f}, {-24.0f, 0.25f}, {-18.0f, 0.4f}, {-12.0f, 0.6f}, {-6.0f, 0.8f}, {0.0f, 1.0f},
};

} // namespace

float PeakMeterSmoother::targetFor(float peak)
{
    // NaN fails this test too, so it never reaches the logarithm or the table.
    if (!(peak > 0.0f))
        return 0.0f;
    if (std::isinf(peak))
        return 1.0f;
    const float decibels = 20.0f * std::log10(peak);
    if (decibels <= kMeterScale[0].decibels)
        return 0.0f;
    if (decibels >= 0.0f)
        return 1.0f;
    // Between the first and last marks, so a mark at or above it always exists.
    const auto* upper = std::find_if(std::begin(kMeterScale) + 1, std::end(kMeterScale),
                                     [decibels](const MeterMark& mark) { return mark.decibels >= decibels; });
    const MeterMark& high = *upper;
    const MeterMark& low = *(upper - 1);
    return low.position + (decibels - low.decibels) / (high.decibels - low.decibels) * (high.position - low.position);
}

float PeakMeterSmoother::update(float peak, float dt)
{
    const float target = targetFor(peak);
    if (target >= level)
        level = target;
    else if (std::isfinite(dt) && dt > 0.0f)
        level = std::max(target, level - kFallPerSecond * dt);
    return level;
}

} // namespace zavrin
