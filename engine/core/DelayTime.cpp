/*
 * Turns a control position into a delay time: position to beats, beats to milliseconds at the
 * tempo, then a limit of 1..8000 ms.
 */
#include "engine/core/DelayTime.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace zavrin
{

DelayTimeTarget delayTimeTargetFor(float control, double bpm) noexcept
{
    DelayTimeTarget out;
    const float d = std::isfinite(control) ? std::clamp(control, 0.0f, 1.0f) : 0.5f;
    const double position = d;

    for (std::size_t i = 0; i < kDelayDivisionPositions.size(); ++i)
        if (std::fabs(position - static_cast<double>(kDelayDivisionPositions[i])) <= 1e-6)
        {
            out.division = static_cast<int>(i);
            break;
        }

    const double beatMs = std::isfinite(bpm) && bpm > 0.0 ? 60000.0 / bpm : 500.0;

    // Up to 0.1 the length doubles every 0.05: 0.0625 beats at 0, 0.125 at 0.05, 0.25 at 0.1.
    double beats = 0.0;
    if (out.division >= 0)
        beats = kDelayDivisionBeats[static_cast<std::size_t>(out.division)];
    else if (position <= static_cast<double>(kDelayDivisionPositions[0]))
        beats = 0.0625 * std::exp2(2.0 * position / 0.1);
    else
    {
        // The search stops at the last segment so that i + 1 stays in range. Position 0.7 lies a
        // third of the way from 0.65 to 0.8, giving about 1.667 beats, or 833 ms at 120 bpm.
        std::size_t i = 0;
        while (i + 2 < kDelayDivisionPositions.size() &&
               position > static_cast<double>(kDelayDivisionPositions[i + 1]))
            ++i;
        const double p0 = kDelayDivisionPositions[i];
        const double p1 = kDelayDivisionPositions[i + 1];
        const double b0 = kDelayDivisionBeats[i];
        const double b1 = kDelayDivisionBeats[i + 1];
        beats = b0 + (position - p0) / (p1 - p0) * (b1 - b0);
    }

    double ms = beatMs * beats;
    if (ms > 8000.0)
    {
        ms = 8000.0;
        out.clamped = true;
    }
    else if (ms < 1.0)
    {
        ms = 1.0;
        out.clamped = true;
    }
    out.ms = static_cast<float>(ms);
    // Tested on the clamped value, so a negative control counts as the minimum too.
    out.atMinimum = d == 0.0f;
    return out;
}

} // namespace zavrin
