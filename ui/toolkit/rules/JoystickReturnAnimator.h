#pragma once

#include "engine/core/Vec2.h"

namespace zavrin
{

// Springs the let-go joystick back to its centre (0, 0) over 0.18 s with an ease-out.
class JoystickReturnAnimator
{
public:
    // Begins a return from (x, y); a return in progress starts over from there. A position that is
    // not finite is taken as the centre.
    void start(float x, float y);

    // Advances by dt seconds and returns the position for this step; the step that reaches 0.18 s
    // returns the centre and ends the return. Without a return in progress: the centre. A step
    // that is negative or not finite moves nothing.
    Vec2 advance(float dt);

    bool isActive() const noexcept { return active; }

    static constexpr float kDuration = 0.18f;

private:
    Vec2 position() const;

    float startX = 0.0f;
    float startY = 0.0f;
    float elapsed = 0.0f;
    bool active = false;
};

} // namespace zavrin
