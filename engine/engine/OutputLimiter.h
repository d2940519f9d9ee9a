#pragma once

#include <algorithm>
#include <cmath>

namespace zavrin
{

// -1 dBFS: the output limiter's ceiling.
inline constexpr float kLimiterCeiling = 0.89125097f;

// One stereo sample through the output limiter: the gain reduction (0..1) jumps at once to what a
// peak above the ceiling needs and decays by `release` per sample; while it is above 0 the sample
// is scaled by (1 - reduction) and clamped to the ceiling.
inline void limitOutputSample(float& left, float& right, float& reduction, float release) noexcept
{
    reduction *= release;
    if (reduction < 1e-7f)
        reduction = 0.0f;
    const float peak = std::max(std::fabs(left), std::fabs(right));
    if (peak > kLimiterCeiling)
    {
        const float needed = 1.0f - kLimiterCeiling / peak;
        if (reduction < needed)
            reduction = needed;
    }
    if (reduction > 0.0f)
    {
        const float gain = 1.0f - reduction;
        left = std::clamp(left * gain, -kLimiterCeiling, kLimiterCeiling);
        right = std::clamp(right * gain, -kLimiterCeiling, kLimiterCeiling);
    }
}

} // namespace zavrin
