/*
 * Steps a wrapped phase and maps it through a cosine to the pulse level.
 */
#include "ui/toolkit/rules/ZavrinAnimator.h"

#include <cmath>
#include <numbers>

namespace zavrin
{

float ZavrinAnimator::update(float dt)
{
    if (std::isfinite(dt))
    {
        phase = std::fmod(phase + dt, kPeriod);
        // fmod keeps the dividend's sign, so a backward step can leave a negative phase.
        if (phase < 0.0f)
            phase += kPeriod;
    }
    return 0.3f + 0.7f * (0.5f + 0.5f * std::cos(2.0f * std::numbers::pi_v<float> * phase / kPeriod));
}

} // namespace zavrin
