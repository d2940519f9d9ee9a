#include "engine/core/TapTempo.h"

#include <algorithm>
#include <cmath>

namespace zavrin
{

namespace
{
constexpr double kMaxTapGapMs = 2000.0;
}

std::optional<float> TapTempoEstimator::tap(double nowMs) noexcept
{
    const double previous = lastTapMs;
    lastTapMs = nowMs;
    if (previous < 0.0 || nowMs - previous > kMaxTapGapMs)
    {
        count = 0;
        writeIndex = 0;
        return std::nullopt;
    }

    intervalsMs[writeIndex] = nowMs - previous;
    writeIndex = (writeIndex + 1) % 3;
    count = std::min(count + 1, 3);

    double sum = 0.0;
    for (int i = 0; i < count; ++i)
        sum += intervalsMs[i];
    const double mean = sum / count;
    // Two taps at the same instant give no usable interval; the fastest tempo stands for it.
    if (!(mean > 0.0))
        return 300.0f;
    const float bpm = static_cast<float>(60000.0 / mean);
    return std::clamp(std::round(bpm), 30.0f, 300.0f);
}

} // namespace zavrin
