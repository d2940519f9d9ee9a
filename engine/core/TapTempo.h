#pragma once

#include <optional>

namespace zavrin
{

// Turns taps on the TAP button (or the "transport.tap" MIDI action) into a tempo: the mean of the last
// three intervals. A pause of more than two seconds starts over. Each caller owns one estimator and uses
// it from one thread.
struct TapTempoEstimator
{
    double lastTapMs = -1.0;
    double intervalsMs[3] = {0.0, 0.0, 0.0};
    int count = 0;
    int writeIndex = 0;

    // `nowMs` is a monotonic millisecond clock. Returns the tempo in bpm (whole, 30..300) once at least
    // one interval is known; the first tap, and a tap after a long pause, only set the reference.
    std::optional<float> tap(double nowMs) noexcept;
};

} // namespace zavrin
