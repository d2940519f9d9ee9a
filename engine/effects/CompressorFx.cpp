#include "engine/effects/CompressorFx.h"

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

float CompressorFx::curveDb(float level) const noexcept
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

void CompressorFx::processSample(float& left, float& right, float attack, float release, float reduction,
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
    }

    const float peak = std::max(std::fabs(left), std::fabs(right));
    envelope += (peak - envelope) * (peak <= envelope ? releaseCoef : attackCoef);
    // The release tail would otherwise decay into the subnormal range during long silence.
    envelope = sympathetic::flushTiny(envelope);

    if (envelope <= 0.0001f)
        holdCounter = holdSamples;
    else if (holdCounter > 0)
    {
        --holdCounter;
        slowLevel = envelope;
    }
    else
        slowLevel += (envelope - slowLevel) * (envelope <= slowLevel ? slowFallCoef : slowRiseCoef);

    if (reduction <= 0.0f)
        return;
    // Silence stays silence: a zero of either sign times the finite positive gain is itself, so
    // the two level curves are not worked out.
    if (envelope == 0.0f && left == 0.0f && right == 0.0f &&
        std::isfinite(slowLevel + thresholdDb + kneeDb + depth + ratio))
        return;

    const float changeDb = depth * (curveDb(envelope) - curveDb(slowLevel));
    const float gain = changeDb < -18.0f ? kFloorGain : std::pow(10.0f, std::min(changeDb, 6.0f) / 20.0f);
    left *= gain;
    right *= gain;
}

void CompressorFx::processBlock(float* left, float* right, int count, float attack, float release,
                                float reduction, double bpm) noexcept
{
    if (count <= 0)
        return;
    // The first sample brings the coefficients up to date; with the controls constant, the rest of
    // the run keeps them, so they and the envelopes are held in locals (the samples written could
    // otherwise be the members, as far as the compiler knows).
    processSample(left[0], right[0], attack, release, reduction, bpm);
    const float attackStep = attackCoef;
    const float releaseStep = releaseCoef;
    const float riseStep = slowRiseCoef;
    const float fallStep = slowFallCoef;
    const int holdLength = holdSamples;
    float env = envelope;
    float slow = slowLevel;
    int hold = holdCounter;
    const auto follow = [&](float l, float r) noexcept
    {
        const float peak = std::max(std::fabs(l), std::fabs(r));
        env += (peak - env) * (peak <= env ? releaseStep : attackStep);
        env = sympathetic::flushTiny(env);
        if (env <= 0.0001f)
            hold = holdLength;
        else if (hold > 0)
        {
            --hold;
            slow = env;
        }
        else
            slow += (env - slow) * (env <= slow ? fallStep : riseStep);
    };

    if (reduction <= 0.0f)
    {
        // No shaping: only the levels move.
        for (int i = 1; i < count; ++i)
            follow(left[i], right[i]);
    }
    else
    {
        for (int i = 1; i < count; ++i)
        {
            const float l = left[i];
            const float r = right[i];
            follow(l, r);
            if (env == 0.0f && l == 0.0f && r == 0.0f &&
                std::isfinite(slow + thresholdDb + kneeDb + depth + ratio))
                continue;
            const float changeDb = depth * (curveDb(env) - curveDb(slow));
            const float gain =
                changeDb < -18.0f ? kFloorGain : std::pow(10.0f, std::min(changeDb, 6.0f) / 20.0f);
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
