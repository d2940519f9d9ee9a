#pragma once

#include "engine/core/Vec2.h"

#include <cmath>

namespace zavrin
{

// Eases a two-dimensional position towards a target, frame-rate independent: each update moves
// the share 1 - e^(-rate * dt) of the remaining way. The owner may write `value` to snap it.
struct ExpSmoother2D
{
    float rate = 0.0f; // per second
    Vec2 value;

    Vec2 update(Vec2 target, float dt) noexcept
    {
        const float share = 1.0f - std::exp(-rate * dt);
        value.x += share * (target.x - value.x);
        value.y += share * (target.y - value.y);
        return value;
    }
};

} // namespace zavrin
