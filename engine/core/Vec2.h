#pragma once

namespace zavrin
{

// A two-dimensional value: the joystick position, a smoothed screen position.
struct Vec2
{
    float x = 0.0f;
    float y = 0.0f;
};

} // namespace zavrin
