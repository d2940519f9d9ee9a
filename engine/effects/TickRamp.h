#pragma once

#include <algorithm>

namespace zavrin
{

// A value that moves linearly to its target across one control tick. It stops at the target, so a
// tick that runs longer than planned holds the value instead of overshooting it.
struct TickRamp
{
    float current = 0.0f;
    float target = 0.0f;
    float step = 0.0f;

    void snap(float value) noexcept
    {
        current = value;
        target = value;
        step = 0.0f;
    }

    // Plans the move from the current value to `newTarget` over `samples` samples.
    void aim(float newTarget, int samples) noexcept
    {
        target = newTarget;
        step = (target - current) / static_cast<float>(samples > 0 ? samples : 1);
    }

    void advance() noexcept
    {
        current += step;
        if ((step > 0.0f && current > target) || (step < 0.0f && current < target))
            current = target;
    }

    // `samples` advances. Without a step the value is settled after the first (which may turn a
    // -0 into +0), so the rest are left out.
    void advanceBy(int samples) noexcept
    {
        const int n = step == 0.0f ? std::min(samples, 1) : samples;
        for (int i = 0; i < n; ++i)
            advance();
    }
};

} // namespace zavrin
