#include "engine/effects/CompressorFx.h"

#include "engine/core/FloatLanes.h"

#include "engine/effects/TrapezoidalSvf.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>

namespace zavrin
{

namespace
{

// One-pole factor that covers 95 % of a step in `seconds`.
float onePole(float seconds, float sampleRate)
{
    return 1.0f - std::exp(-1.0f / (seconds * sampleRate));
}

} // namespace

void CompressorFx::prepare(double newSampleRate) noexcept
{
    sampleRate = static_cast<float>(newSampleRate);
    reset();
}

void CompressorFx::reset() noexcept
{
    envelope = 0.0f;
    slowLevel = 0.0f;
    holdCounter = 0;
    lastAttack = -1.0f;
    lastRelease = -1.0f;
    lastBpm = -1.0;
    lastReduction = -1.0f;
}

ZAVRIN_WIDE_CLONES float CompressorFx::curveDb(float level) const noexcept
{
    const float x = 20.0f * std::log10(std::max(level, 0.000001f)) - thresholdDb;
    const float slope = 1.0f / ratio - 1.0f;
    if (2.0f * x < -kneeDb)
        return 0.0f;
    if (2.0f * std::fabs(x) <= kneeDb)
    {
        const float over = x + kneeDb / 2.0f;
        return slope * over * over / (2.0f * kneeDb);
    }
    return slope * x;
}

// curveDb gives exactly 0 for a level whose dB value lies below the knee's lower end. The bound
// sits 0.01 dB below that end: the float arithmetic of curveDb (log10f within an ulp, the scaling
// and the threshold's subtraction) errs by less than 0.0001 dB, so every level under the bound
// takes that branch there too, and the logarithm need not be worked out.
void CompressorFx::updateQuietBound() noexcept
{
    quietBelow = 0.0f;
    if (!std::isfinite(thresholdDb) || !std::isfinite(kneeDb) || !(kneeDb >= 0.0f))
        return;
    const double edgeDb = static_cast<double>(thresholdDb) - 0.5 * static_cast<double>(kneeDb) - 0.01;
    quietBelow = static_cast<float>(std::pow(10.0, edgeDb / 20.0));
}

// One sample's step of the fast envelope, the hold and the slow level; the state is passed in so
// that a run can keep it in locals.
[[gnu::always_inline]] inline void CompressorFx::followLevels(float left, float right, float& env, float& slow,
                                                              int& hold) const noexcept
{
    const float peak = std::max(std::fabs(left), std::fabs(right));
    env += (peak - env) * (peak <= env ? releaseCoef : attackCoef);
    // The release tail would otherwise decay into the subnormal range during long silence.
    env = sympathetic::flushTiny(env);

    if (env <= 0.0001f)
        hold = holdSamples;
    else if (hold > 0)
    {
        --hold;
        slow = env;
    }
    else
        slow += (env - slow) * (env <= slow ? slowFallCoef : slowRiseCoef);
}

// Silence stays silence: a zero of either sign times the finite positive gain is itself, so the two
// level curves need not be worked out.
[[gnu::always_inline]] inline bool CompressorFx::keepsSilence(float env, float slow, float left,
                                                              float right) const noexcept
{
    return env == 0.0f && left == 0.0f && right == 0.0f &&
           std::isfinite(slow + thresholdDb + kneeDb + depth + ratio);
}

[[gnu::always_inline]] inline float CompressorFx::gainFor(float env, float slow) const noexcept
{
    const float changeDb = depth * (curveDbFast(env) - curveDbFast(slow));
    if (changeDb == 0.0f)
        return 1.0f; // 10 to the power of a zero of either sign
    return changeDb < -18.0f ? kFloorGain : std::pow(10.0f, std::min(changeDb, 6.0f) / 20.0f);
}

ZAVRIN_WIDE_CLONES void CompressorFx::processSample(float& left, float& right, float attack, float release, float reduction,
                                 double bpm) noexcept
{
    if (attack != lastAttack)
    {
        lastAttack = attack;
        const float attackMs = 1.0f + 149.0f * attack;
        attackCoef = onePole(attackMs * 0.001f / 3.0f, sampleRate);
    }

    if (release != lastRelease || bpm != lastBpm)
    {
        lastRelease = release;
        lastBpm = bpm;
        const long division = std::clamp(std::lround(5.0f * release), 0L, 5L);
        const float releaseMs = kBeatsPerDivision[static_cast<std::size_t>(division)] * 60000.0f /
                                std::max(20.0f, static_cast<float>(bpm));
        releaseCoef = onePole(releaseMs * 0.001f / 3.0f, sampleRate);
        holdSamples = static_cast<int>(releaseMs * 0.001f * sampleRate);
        slowRiseCoef = onePole(std::clamp(16.0f * releaseMs, 100.0f, 2000.0f) * 0.001f / 3.0f, sampleRate);
        slowFallCoef = onePole(std::clamp(releaseMs, 100.0f, 8000.0f) * 0.001f / 3.0f, sampleRate);
    }

    if (reduction != lastReduction)
    {
        lastReduction = reduction;
        thresholdDb = -6.0f - 30.0f * std::pow(reduction, 0.75f);
        ratio = std::min(std::exp2(3.0f * reduction), 8.0f);
        kneeDb = 10.0f - 7.0f * reduction;
        depth = 1.0f + 2.0f * reduction;
        updateQuietBound();
    }

    followLevels(left, right, envelope, slowLevel, holdCounter);
    if (reduction <= 0.0f || keepsSilence(envelope, slowLevel, left, right))
        return;
    const float gain = gainFor(envelope, slowLevel);
    left *= gain;
    right *= gain;
}

void CompressorFx::processBlock(float* left, float* right, int count, float attack, float release,
                                float reduction, double bpm) noexcept
{
    if (count <= 0)
        return;
    // The first sample brings the coefficients up to date; with the controls constant, the rest of
    // the run keeps them. The envelopes are held in locals (the samples written could otherwise be
    // the members, as far as the compiler knows).
    processSample(left[0], right[0], attack, release, reduction, bpm);
    float env = envelope;
    float slow = slowLevel;
    int hold = holdCounter;

    if (reduction <= 0.0f)
    {
        // No shaping: only the levels move.
        for (int i = 1; i < count; ++i)
            followLevels(left[i], right[i], env, slow, hold);
    }
    else
    {
        for (int i = 1; i < count; ++i)
        {
            const float l = left[i];
            const float r = right[i];
            followLevels(l, r, env, slow, hold);
            if (keepsSilence(env, slow, l, r))
                continue;
            const float gain = gainFor(env, slow);
            left[i] = l * gain;
            right[i] = r * gain;
        }
    }
    envelope = env;
    slowLevel = slow;
    holdCounter = hold;
}

void CompressorFx::processSilence(float* left, float* right, int count, float attack, float release,
                                  float reduction, double bpm) noexcept
{
    if (count <= 0)
        return;
    // The first sample brings the coefficients up to date and moves the envelope.
    processSample(left[0], right[0], attack, release, reduction, bpm);
    // From an envelope of +0 the envelope stays +0, the hold is re-armed on every sample, the
    // trailing level is untouched and the zeros pass unchanged (see processSample).
    const bool rests = std::bit_cast<std::uint32_t>(envelope) == 0u &&
                       (reduction <= 0.0f || std::isfinite(slowLevel + thresholdDb + kneeDb + depth + ratio));
    if (rests)
    {
        if (count > 1)
            holdCounter = holdSamples;
        return;
    }
    processBlock(left + 1, right + 1, count - 1, attack, release, reduction, bpm);
}

} // namespace zavrin
