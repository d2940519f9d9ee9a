#pragma once

namespace zavrin
{

// Turns the output peak into the position of the level meter: the peak is mapped through a table of
// decibel marks, and the meter rises at once but falls by at most 1.6 full scales a second.
class PeakMeterSmoother
{
public:
    // Takes the linear peak of the last tick and the tick's length in seconds; returns the meter
    // position, 0 to 1. A NaN peak reads as silence and an infinite one as full scale; a step that is
    // negative or not finite leaves the meter where it is (a louder peak still lifts it).
    float update(float peak, float dt);

    // Where a peak sits on the meter, before the ballistics.
    static float targetFor(float peak);

    float currentLevel() const noexcept { return level; }

    static constexpr float kFallPerSecond = 1.6f;

private:
    float level = 0.0f;
};

} // namespace zavrin
