#pragma once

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
};

} // namespace zavrin
