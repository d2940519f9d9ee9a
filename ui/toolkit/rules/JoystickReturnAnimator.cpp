/*
 * Cubic ease-out towards (0, 0): start() stores the point and resets the clock, and each advance()
 * adds time and scales both coordinates by one factor, so the path stays straight.
 */
#include "ui/toolkit/rules/JoystickReturnAnimator.h"

#include <cmath>

namespace zavrin
{

void JoystickReturnAnimator::start(float x, float y)
{
    startX = std::isfinite(x) ? x : 0.0f;
    startY = std::isfinite(y) ? y : 0.0f;
    elapsed = 0.0f;
    active = true;
}

Vec2 JoystickReturnAnimator::advance(float dt)
{
    if (!active)
        return {};
    if (std::isfinite(dt) && dt > 0.0f)
        elapsed += dt;
    if (elapsed >= kDuration)
    {
        active = false;
        return {};
    }
    return position();
}

Vec2 JoystickReturnAnimator::position() const
{
    const float remaining = 1.0f - elapsed / kDuration;
    // At 0.09 s remaining is 0.5 and share 0.125, so seven eighths of the way is already covered.
    const float share = remaining * remaining * remaining;
    return {startX * share, startY * share};
}

} // namespace zavrin
