#pragma once

namespace zavrin
{

// The pulsing highlight (the paused play button, glowing pads): a level that falls from 1.0 to 0.3
// and back over 0.6 s. Its owner steps it from its own timer with the tick's length.
class ZavrinAnimator
{
public:
    // Advances by dt seconds (negative steps go back) and returns the level, 0.3 to 1.0. A step that
    // is not finite leaves the phase where it is.
    float update(float dt);

    // Starts a new period: the next update begins at full level again.
    void reset() { phase = 0.0f; }

    static constexpr float kPeriod = 0.6f;

private:
    float phase = 0.0f; // seconds into the current period
};

} // namespace zavrin
