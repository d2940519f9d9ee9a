#pragma once

#include "engine/effects/TrapezoidalSvf.h"

#include <algorithm>
#include <cmath>

namespace zavrin
{

// Keeps a processed signal at the loudness of its input: both mean squares are tracked with a
// 300 ms time constant and, every 32 samples, the makeup gain becomes the square root of their
// ratio, held within the stage's limits.
struct LoudnessMatch
{
    float minGain = 1.0f;
    float maxGain = 1.0f;
    float energyCoef = 0.0f;
    float energyIn = 0.0f;
    float energyOut = 0.0f;
    float makeupGain = 1.0f;
    int energyCounter = 0;

    void prepare(double sampleRate, float newMinGain, float newMaxGain) noexcept
    {
        minGain = newMinGain;
        maxGain = newMaxGain;
        energyCoef = static_cast<float>(1.0 - std::exp(-3.0 / (0.3 * sampleRate)));
        clear();
    }

    void clear() noexcept
    {
        energyIn = 0.0f;
        energyOut = 0.0f;
        energyCounter = 0;
        makeupGain = std::clamp(1.0f, minGain, maxGain);
    }

    // One stereo sample before (in) and after (out) the processing.
    void track(float inLeft, float inRight, float outLeft, float outRight) noexcept
    {
        const float in = 0.5f * (inLeft * inLeft + inRight * inRight);
        const float out = 0.5f * (outLeft * outLeft + outRight * outRight);
        energyIn = sympathetic::flushTiny(energyIn + (in - energyIn) * energyCoef);
        energyOut = sympathetic::flushTiny(energyOut + (out - energyOut) * energyCoef);
        if (++energyCounter < 32)
            return;
        energyCounter = 0;
        if (energyIn >= 1e-9f)
            makeupGain = std::clamp(std::sqrt(energyIn / std::max(energyOut, 1e-20f)), minGain, maxGain);
    }
};

} // namespace zavrin
