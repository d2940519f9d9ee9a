/*
 * Prepares the ladder's numbers outside its per-sample step: the stage coefficient with its powers
 * and loop normaliser, and the feedback k that a resonance setting stands for at a given tap.
 */
#include "engine/voices/OtaLadder.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zavrin
{

OtaLadderCoeffs makeOtaLadderCoeffs(float cutoffHz, float rate, float k, float inputGain,
                                    float outputGain) noexcept
{
    return makeOtaLadderCoeffsFromTan(std::tan(otaLadderTanArgument(cutoffHz, rate)), k, inputGain, outputGain);
}

OtaLadderCoeffs makeOtaLadderCoeffsFromTan(float g, float k, float inputGain, float outputGain) noexcept
{
    OtaLadderCoeffs c;
    c.a = g / (1.0f + g);
    c.k = k;
    c.a2 = c.a * c.a;
    c.a3 = c.a2 * c.a;
    c.norm = 1.0f / (1.0f + k * c.a2 * c.a2);
    c.inputGain = inputGain;
    c.outputGain = outputGain;
    return c;
}

float otaKneeFeedback(int tap, float resonance) noexcept
{
    const auto& row = kOtaKneeTable[static_cast<std::size_t>(std::clamp(tap, 0, 5))];
    const auto& anchors = kOtaKneeAnchors;
    // NaN reads as no resonance.
    const float r = resonance > 0.0f ? std::min(resonance, anchors[4]) : 0.0f;
    // The last segment is the default, so e + 1 never passes anchor 4. For tap 4 at 0.375, e is 1
    // and the result is 2.08 * 0.125 / 0.25 = 1.04.
    std::size_t e = 3;
    if (r <= anchors[1])
        e = 0;
    else if (r <= anchors[2])
        e = 1;
    else if (r <= anchors[3])
        e = 2;
    return row[e] + (row[e + 1] - row[e]) * (r - anchors[e]) / (anchors[e + 1] - anchors[e]);
}

} // namespace zavrin
