#pragma once

#include "engine/core/FloatLanes.h"

#include <bit>
#include <cmath>
#include <numbers>

namespace zavrin
{

// A biquad in transposed direct form II that remembers what it was designed for, so that callers
// can ask for a design every control tick and pay for it only when the corner or the rate moved.
// Outputs and states that fall below 1e-20 are set to 0, so a decaying tail never turns subnormal.
struct ReverbBiquad
{
    float cutoffHz = -1.0f;
    float designRate = -1.0f;
    bool designed = false;
    float b0 = 1.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
    float z1 = 0.0f;
    float z2 = 0.0f;

    static constexpr float kQ = 0.70710677f;

    static float flush(float v) noexcept { return std::fabs(v) < 1e-20f ? 0.0f : v; }

    bool needsDesign(float hz, float rate) const noexcept
    {
        return !designed || hz != cutoffHz || rate != designRate;
    }

    // Every design keys the cache on the requested corner and keeps the corner used below 0.45 of
    // the rate.
    void designHighpass(float hz, float rate) noexcept
    {
        if (!needsDesign(hz, rate))
            return;
        const float w = 2.0f * std::numbers::pi_v<float> * std::fmin(hz, 0.45f * rate) / rate;
        const float cosW = std::cos(w);
        const float alpha = kQ * std::sin(w);
        const float a0 = 1.0f + alpha;
        b0 = (1.0f + cosW) / 2.0f / a0;
        b1 = -(1.0f + cosW) / a0;
        b2 = b0;
        a1 = -2.0f * cosW / a0;
        a2 = (1.0f - alpha) / a0;
        remember(hz, rate);
    }

    void designLowpass(float hz, float rate) noexcept
    {
        if (!needsDesign(hz, rate))
            return;
        const float w = 2.0f * std::numbers::pi_v<float> * std::fmin(hz, 0.45f * rate) / rate;
        const float cosW = std::cos(w);
        const float alpha = kQ * std::sin(w);
        const float a0 = 1.0f + alpha;
        b0 = (1.0f - cosW) / 2.0f / a0;
        b1 = (1.0f - cosW) / a0;
        b2 = b0;
        a1 = -2.0f * cosW / a0;
        a2 = (1.0f - alpha) / a0;
        remember(hz, rate);
    }

    // A peaking bell of amplitude `a` (10^(dB/40)); alpha = sin w / alphaDivisor, where the
    // divisor is 2Q.
    void designPeaking(float hz, float rate, float a, float alphaDivisor) noexcept
    {
        if (!needsDesign(hz, rate))
            return;
        const float w = 2.0f * std::numbers::pi_v<float> * std::fmin(hz, 0.45f * rate) / rate;
        const float cosW = std::cos(w);
        const float alpha = std::sin(w) / alphaDivisor;
        const float a0 = 1.0f + alpha / a;
        b0 = (1.0f + alpha * a) / a0;
        b1 = -2.0f * cosW / a0;
        b2 = (1.0f - alpha * a) / a0;
        a1 = b1;
        a2 = (1.0f - alpha / a) / a0;
        remember(hz, rate);
    }

    void clearState() noexcept
    {
        z1 = 0.0f;
        z2 = 0.0f;
    }

    float process(float x) noexcept
    {
        const float y = flush(b0 * x + z1);
        z1 = flush(b1 * x - a1 * y + z2);
        z2 = flush(b2 * x - a2 * y);
        return y;
    }

private:
    void remember(float hz, float rate) noexcept
    {
        cutoffHz = hz;
        designRate = rate;
        designed = true;
    }
};

// Up to four biquads side by side, one per lane, each lane doing exactly what ReverbBiquad::process
// does for its filter. The designs stay with the ReverbBiquads (take copies their coefficients);
// the states live here. Lanes never taken stay at rest with zero coefficients.
struct ReverbBiquadLanes
{
    FloatLanes b0{};
    FloatLanes b1{};
    FloatLanes b2{};
    FloatLanes a1{};
    FloatLanes a2{};
    FloatLanes z1{};
    FloatLanes z2{};

    // ReverbBiquad::flush on each lane: a NaN passes, anything below the floor becomes +0.
    static FloatLanes flush(FloatLanes v) noexcept
    {
        const auto bits = std::bit_cast<IntLanes>(v);
        const IntLanes tiny = std::bit_cast<FloatLanes>(bits & 0x7fffffff) < 1e-20f;
        return std::bit_cast<FloatLanes>(bits & ~tiny);
    }

    void take(int lane, const ReverbBiquad& f) noexcept
    {
        b0[lane] = f.b0;
        b1[lane] = f.b1;
        b2[lane] = f.b2;
        a1[lane] = f.a1;
        a2[lane] = f.a2;
    }

    void clearState() noexcept
    {
        z1 = FloatLanes{};
        z2 = FloatLanes{};
    }

    FloatLanes process(FloatLanes x) noexcept
    {
        const FloatLanes y = flush(b0 * x + z1);
        z1 = flush(b1 * x - a1 * y + z2);
        z2 = flush(b2 * x - a2 * y);
        return y;
    }
};

} // namespace zavrin
