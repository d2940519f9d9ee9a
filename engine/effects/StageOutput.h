#pragma once

namespace zavrin
{

// One channel of what a stage that can be switched on and off hands on: its processed signal mixed
// into the dry input, scaled by the stage's gain and, while the stage fades in or out, crossfaded
// from the dry input. Once fully on the fade drops out of the arithmetic altogether.
inline float fadedStageOutput(float dry, float processed, float mix, float gain, float fade) noexcept
{
    const float mixed = (dry + (processed - dry) * mix) * gain;
    return fade >= 1.0f ? mixed : dry + (mixed - dry) * fade;
}

} // namespace zavrin
