#pragma once

#include "engine/core/FloatLanes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace zavrin
{

// -1 dBFS: the output limiter's ceiling.
inline constexpr float kLimiterCeiling = 0.89125097f;

// One stereo sample through the output limiter: the gain reduction (0..1) jumps at once to what a
// peak above the ceiling needs and decays by `release` per sample; while it is above 0 the sample
// is scaled by (1 - reduction) and clamped to the ceiling.
inline void limitOutputSample(float& left, float& right, float& reduction, float release) noexcept
{
    reduction *= release;
    if (reduction < 1e-7f)
        reduction = 0.0f;
    const float peak = std::max(std::fabs(left), std::fabs(right));
    if (peak > kLimiterCeiling)
    {
        const float needed = 1.0f - kLimiterCeiling / peak;
        if (reduction < needed)
            reduction = needed;
    }
    if (reduction > 0.0f)
    {
        const float gain = 1.0f - reduction;
        left = std::clamp(left * gain, -kLimiterCeiling, kLimiterCeiling);
        right = std::clamp(right * gain, -kLimiterCeiling, kLimiterCeiling);
    }
}

// One stereo sample as it leaves: scaled by `gain`, a pair that is not finite silenced (whatever went
// wrong upstream, it does not stay in the limiter, so the reduction clears too), then limited.
// Returns the larger magnitude that leaves.
inline float guardAndLimitOutputSample(float& left, float& right, float gain, float& reduction,
                                       float release) noexcept
{
    left *= gain;
    right *= gain;
    if (!std::isfinite(left) || !std::isfinite(right))
    {
        left = 0.0f;
        right = 0.0f;
        reduction = 0.0f;
    }
    limitOutputSample(left, right, reduction, release);
    return std::max(std::fabs(left), std::fabs(right));
}

namespace limiterLanes
{
inline IntLanes bitsOf(FloatLanes v) noexcept
{
    return std::bit_cast<IntLanes>(v);
}
inline FloatLanes pick(IntLanes mask, FloatLanes ifSet, FloatLanes ifClear) noexcept
{
    return std::bit_cast<FloatLanes>((mask & bitsOf(ifSet)) | (~mask & bitsOf(ifClear)));
}
inline FloatLanes magnitude(FloatLanes v) noexcept
{
    return std::bit_cast<FloatLanes>(bitsOf(v) & 0x7FFFFFFF);
}
// std::max(a, b) lane by lane: b where a < b, else a.
inline FloatLanes larger(FloatLanes a, FloatLanes b) noexcept
{
    return pick(a < b, b, a);
}
} // namespace limiterLanes

// A stretch at one gain through the guard and the limiter, with the same float operations per
// sample as guardAndLimitOutputSample, so the same bits come out. Only the reduction is a
// recurrence from sample to sample: it runs alone, between a pass that scales the samples and
// works out what each one needs and a pass that applies the reductions, both free of it and so
// taken in lanes. Returns the largest magnitude that leaves.
inline float limitOutputStretch(float* left, float* right, int numSamples, float gain, float& reduction,
                                float release) noexcept
{
    using namespace limiterLanes;
    constexpr int kChunk = 64;
    constexpr int kLanes = 4;
    const FloatLanes gains = splatLanes(gain);
    const FloatLanes ceiling = splatLanes(kLimiterCeiling);
    const FloatLanes floor = splatLanes(-kLimiterCeiling);
    const FloatLanes ones = splatLanes(1.0f);
    const FloatLanes zeros = splatLanes(0.0f);
    const FloatLanes minusOnes = splatLanes(-1.0f);
    FloatLanes peaks = zeros;
    for (int start = 0; start < numSamples; start += kChunk)
    {
        const int count = std::min(kChunk, numSamples - start);
        const int laneCount = count / kLanes * kLanes;
        float* const l = left + start;
        float* const r = right + start;
        // What each sample needs: 1 - ceiling / peak above the ceiling, 0 within it (no reduction
        // is below 0), -1 for a pair that was not finite and now leaves as silence.
        float needed[kChunk];
        for (int k = 0; k < laneCount; k += kLanes)
        {
            const FloatLanes a = loadLanes(l + k) * gains;
            const FloatLanes b = loadLanes(r + k) * gains;
            const IntLanes finite =
                ((bitsOf(a) & 0x7F800000) != 0x7F800000) & ((bitsOf(b) & 0x7F800000) != 0x7F800000);
            const FloatLanes x = pick(finite, a, zeros);
            const FloatLanes y = pick(finite, b, zeros);
            const FloatLanes over = larger(magnitude(x), magnitude(y));
            const FloatLanes need = ones - ceiling / over;
            storeLanes(needed + k, pick(over > ceiling, need, pick(finite, zeros, minusOnes)));
            storeLanes(l + k, x);
            storeLanes(r + k, y);
        }
        for (int k = laneCount; k < count; ++k)
        {
            const float a = l[k] * gain;
            const float b = r[k] * gain;
            const bool finite = std::isfinite(a) && std::isfinite(b);
            const float x = finite ? a : 0.0f;
            const float y = finite ? b : 0.0f;
            const float over = std::max(std::fabs(x), std::fabs(y));
            needed[k] = over > kLimiterCeiling ? 1.0f - kLimiterCeiling / over : (finite ? 0.0f : -1.0f);
            l[k] = x;
            r[k] = y;
        }
        // The recurrence: decay, then the jump to what the sample needs.
        float reductions[kChunk];
        float running = reduction;
        for (int k = 0; k < count; ++k)
        {
            running *= release;
            if (running < 1e-7f)
                running = 0.0f;
            const float need = needed[k];
            if (need < 0.0f)
                running = 0.0f;
            else if (running < need)
                running = need;
            reductions[k] = running;
        }
        reduction = running;
        // The reductions applied, and the peak.
        for (int k = 0; k < laneCount; k += kLanes)
        {
            const FloatLanes applied = loadLanes(reductions + k);
            const FloatLanes g = ones - applied;
            const IntLanes active = applied > zeros;
            FloatLanes out[2] = {loadLanes(l + k), loadLanes(r + k)};
            for (FloatLanes& v : out)
            {
                const FloatLanes scaled = v * g;
                // std::clamp: the floor below it, the ceiling above it, else itself.
                const FloatLanes limited = pick(scaled < floor, floor, pick(ceiling < scaled, ceiling, scaled));
                v = pick(active, limited, v);
            }
            storeLanes(l + k, out[0]);
            storeLanes(r + k, out[1]);
            peaks = larger(peaks, larger(magnitude(out[0]), magnitude(out[1])));
        }
        for (int k = laneCount; k < count; ++k)
        {
            const float applied = reductions[k];
            if (applied > 0.0f)
            {
                const float g = 1.0f - applied;
                l[k] = std::clamp(l[k] * g, -kLimiterCeiling, kLimiterCeiling);
                r[k] = std::clamp(r[k] * g, -kLimiterCeiling, kLimiterCeiling);
            }
            peaks[0] = std::max(peaks[0], std::max(std::fabs(l[k]), std::fabs(r[k])));
        }
    }
    // Magnitudes that are all numbers: the largest is the same whatever the order.
    return std::max(std::max(peaks[0], peaks[1]), std::max(peaks[2], peaks[3]));
}
} // namespace zavrin
