#pragma once

#include "engine/core/FloatLanes.h"
#include "engine/voices/FilterStateLimit.h"

#include <array>
#include <numbers>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace zavrin
{

// The soft clipper of the analogue-modelled cores: c(c^2 + 27) / (9c^2 + 27) with c = v limited
// to +-3, so it has unit slope at 0 and reaches +-1 at +-3.
inline float otaSaturate(float v) noexcept
{
    const float c = v > 3.0f ? 3.0f : (v < -3.0f ? -3.0f : v);
    const float c2 = c * c;
    return c * (c2 + 27.0f) / (9.0f * c2 + 27.0f);
}

// `v > hi ? hi : (v < lo ? lo : v)` on four values, for lo < hi: a NaN passes through, as does a
// zero's sign. The x86 max and min take their second operand when the comparison fails, which is
// exactly that choice, in two instructions instead of two masked blends.
inline FloatLanes limitLanes(FloatLanes v, FloatLanes lo, FloatLanes hi) noexcept
{
#if defined(__SSE__) || defined(__x86_64__)
    return reinterpret_cast<FloatLanes>(_mm_min_ps(
        reinterpret_cast<__m128>(hi), _mm_max_ps(reinterpret_cast<__m128>(lo), reinterpret_cast<__m128>(v))));
#else
    return v > hi ? hi : (v < lo ? lo : v);
#endif
}

// The magnitudes of four values, for comparisons only: the sign bit cleared, so -0 gives +0 and a
// NaN stays a NaN (and so fails every comparison, as it would have).
inline FloatLanes magnitudeLanes(FloatLanes v) noexcept
{
    return reinterpret_cast<FloatLanes>(reinterpret_cast<IntLanes>(v) &
                                        IntLanes{0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff});
}

// otaSaturate on four values at once, lane for lane the same operations (a NaN passes the limit
// as it does there).
inline FloatLanes otaSaturateLanes(FloatLanes v) noexcept
{
    const FloatLanes c = limitLanes(v, splatLanes(-3.0f), splatLanes(3.0f));
    const FloatLanes c2 = c * c;
    return c * (c2 + splatLanes(27.0f)) / (splatLanes(9.0f) * c2 + splatLanes(27.0f));
}

// limitFilterState on four values at once: tiny values and NaN to 0, then limited to +-8.
inline FloatLanes limitFilterStateLanes(FloatLanes v) noexcept
{
    const FloatLanes limited = limitLanes(v, splatLanes(-8.0f), splatLanes(8.0f));
    return magnitudeLanes(v) >= splatLanes(1e-20f) ? limited : splatLanes(0.0f);
}

// Coefficients of the four-stage ladder at one cutoff: a = g / (1 + g) with g = tan(pi fc / rate),
// k the resonance feedback, norm = 1 / (1 + k a^4) resolves the zero-delay feedback loop.
struct OtaLadderCoeffs
{
    float a = 0.0f;
    float k = 0.0f;
    float a2 = 0.0f;
    float a3 = 0.0f;
    float norm = 1.0f;
    float inputGain = 1.0f;
    float outputGain = 1.0f;
};

OtaLadderCoeffs makeOtaLadderCoeffs(float cutoffHz, float rate, float k, float inputGain,
                                    float outputGain) noexcept;

// What makeOtaLadderCoeffs takes the tangent of, pi fc / rate, and the coefficients once that
// tangent is known: callers that make several sets at once take their tangents together in lanes.
inline float otaLadderTanArgument(float cutoffHz, float rate) noexcept
{
    return std::numbers::pi_v<float> * cutoffHz / rate;
}
OtaLadderCoeffs makeOtaLadderCoeffsFromTan(float g, float k, float inputGain, float outputGain) noexcept;

// The ladder's responses, in the order of OtaLadderTap.
enum OtaLadderTap : int
{
    kOtaLowpass12 = 0,
    kOtaLowpass24 = 1,
    kOtaBandpass6 = 2,
    kOtaBandpass12 = 3,
    kOtaHighpass12 = 4,
    kOtaHighpass24 = 5,
};

using OtaLadderOut = std::array<float, 6>;

// Resonance values at which the feedback of each response is tabulated, and the feedback there.
// Between anchors the feedback is interpolated linearly; the highpass responses only start to
// resonate above 0.25, where their feedback jumps to the value that makes the peak audible.
inline constexpr std::array<float, 5> kOtaKneeAnchors{0.0f, 0.25f, 0.5f, 0.65f, 0.765f};
inline constexpr std::array<std::array<float, 5>, 6> kOtaKneeTable{{
    {0.0f, 0.12f, 0.38f, 0.74f, 1.19f},
    {0.14f, 0.31f, 0.6f, 0.95f, 1.42f},
    {0.0f, 0.24f, 0.62f, 0.99f, 1.42f},
    {0.0f, 0.24f, 0.63f, 1.0f, 1.44f},
    {0.0f, 0.0f, 2.08f, 2.46f, 2.86f},
    {0.0f, 0.0f, 2.9f, 3.04f, 3.24f},
}};

// The feedback of a response (an OtaLadderTap, clamped to the table) for a shaped resonance,
// clamped to 0..0.765.
float otaKneeFeedback(int tap, float resonance) noexcept;

// Four saturating one-pole stages (trapezoidal form) with the resonance fed back from the last
// stage without a unit delay.
struct OtaLadder4
{
    float s1 = 0.0f;
    float s2 = 0.0f;
    float s3 = 0.0f;
    float s4 = 0.0f;

    void reset() noexcept { s1 = s2 = s3 = s4 = 0.0f; }

    OtaLadderOut process(float x, const OtaLadderCoeffs& c) noexcept
    {
        const float a = c.a;
        const float u = (x * c.inputGain - c.k * (1.0f - a) * (c.a3 * s1 + c.a2 * s2 + a * s3 + s4)) * c.norm;
        // The four states are clipped side by side; only the chain through the stages is serial.
        const FloatLanes states{s1, s2, s3, s4};
        const FloatLanes clippedStates = otaSaturateLanes(states);
        const float y1 = s1 + a * (otaSaturate(u) - clippedStates[0]);
        const float y2 = s2 + a * (otaSaturate(y1) - clippedStates[1]);
        const float y3 = s3 + a * (otaSaturate(y2) - clippedStates[2]);
        const float y4 = s4 + a * (otaSaturate(y3) - clippedStates[3]);
        const FloatLanes next = limitFilterStateLanes(splatLanes(2.0f) * FloatLanes{y1, y2, y3, y4} - states);
        s1 = next[0];
        s2 = next[1];
        s3 = next[2];
        s4 = next[3];
        const float g = c.outputGain;
        return {y2 * g,
                y4 * g,
                2.0f * (y1 - y2) * g,
                4.0f * (y2 - 2.0f * y3 + y4) * g,
                (u - 2.0f * y1 + y2) * g,
                (u - 4.0f * y1 + 6.0f * y2 - 4.0f * y3 + y4) * g};
    }
};

// The coefficients of up to four ladders, one per lane.
struct OtaLadderCoeffLanes
{
    FloatLanes a{};
    FloatLanes k{};
    FloatLanes a2{};
    FloatLanes a3{};
    FloatLanes norm{};
    FloatLanes inputGain{};
    FloatLanes outputGain{};
    FloatLanes feedbackScale{}; // k (1 - a), the first product of the feedback, made once per set

    void set(int lane, const OtaLadderCoeffs& c) noexcept
    {
        a[lane] = c.a;
        k[lane] = c.k;
        feedbackScale[lane] = c.k * (1.0f - c.a);
        a2[lane] = c.a2;
        a3[lane] = c.a3;
        norm[lane] = c.norm;
        inputGain[lane] = c.inputGain;
        outputGain[lane] = c.outputGain;
    }

    OtaLadderCoeffs get(int lane) const noexcept
    {
        return {a[lane], k[lane], a2[lane], a3[lane], norm[lane], inputGain[lane], outputGain[lane]};
    }

    // makeOtaLadderCoeffsFromTan and set() for the lanes where `where` is set, from the tangents
    // `g`: lane for lane the same operations in the same order, so the same floats.
    void setFromTan(IntLanes where, FloatLanes g, FloatLanes newK, FloatLanes newInputGain,
                    FloatLanes newOutputGain) noexcept
    {
        const FloatLanes one = splatLanes(1.0f);
        const FloatLanes newA = g / (one + g);
        const FloatLanes newA2 = newA * newA;
        const FloatLanes newA3 = newA2 * newA;
        const FloatLanes newNorm = one / (one + newK * newA2 * newA2);
        a = where ? newA : a;
        k = where ? newK : k;
        feedbackScale = where ? newK * (one - newA) : feedbackScale;
        a2 = where ? newA2 : a2;
        a3 = where ? newA3 : a3;
        norm = where ? newNorm : norm;
        inputGain = where ? newInputGain : inputGain;
        outputGain = where ? newOutputGain : outputGain;
    }
};

// Up to four OtaLadder4 side by side, one per lane: each lane does the operations of
// OtaLadder4::process in the same order, so a lane's states and responses are that ladder's.
struct OtaLadder4Lanes
{
    FloatLanes s1{};
    FloatLanes s2{};
    FloatLanes s3{};
    FloatLanes s4{};

    void load(int lane, const OtaLadder4& ladder) noexcept
    {
        s1[lane] = ladder.s1;
        s2[lane] = ladder.s2;
        s3[lane] = ladder.s3;
        s4[lane] = ladder.s4;
    }
    void store(int lane, OtaLadder4& ladder) const noexcept
    {
        ladder.s1 = s1[lane];
        ladder.s2 = s2[lane];
        ladder.s3 = s3[lane];
        ladder.s4 = s4[lane];
    }

    // One step; returns the response `tap` (an OtaLadderTap).
    FloatLanes process(FloatLanes x, const OtaLadderCoeffLanes& c, int tap) noexcept
    {
        const FloatLanes a = c.a;
        const FloatLanes feedback = c.feedbackScale * (c.a3 * s1 + c.a2 * s2 + a * s3 + s4);
        const FloatLanes u = (x * c.inputGain - feedback) * c.norm;
        const FloatLanes y1 = s1 + a * (otaSaturateLanes(u) - otaSaturateLanes(s1));
        const FloatLanes y2 = s2 + a * (otaSaturateLanes(y1) - otaSaturateLanes(s2));
        const FloatLanes y3 = s3 + a * (otaSaturateLanes(y2) - otaSaturateLanes(s3));
        const FloatLanes y4 = s4 + a * (otaSaturateLanes(y3) - otaSaturateLanes(s4));
        const FloatLanes two = splatLanes(2.0f);
        s1 = limitFilterStateLanes(two * y1 - s1);
        s2 = limitFilterStateLanes(two * y2 - s2);
        s3 = limitFilterStateLanes(two * y3 - s3);
        s4 = limitFilterStateLanes(two * y4 - s4);
        const FloatLanes g = c.outputGain;
        const FloatLanes four = splatLanes(4.0f);
        switch (tap)
        {
        case kOtaLowpass12:
            return y2 * g;
        case kOtaLowpass24:
            return y4 * g;
        case kOtaBandpass6:
            return two * (y1 - y2) * g;
        case kOtaBandpass12:
            return four * (y2 - two * y3 + y4) * g;
        case kOtaHighpass12:
            return (u - two * y1 + y2) * g;
        default:
            return (u - four * y1 + splatLanes(6.0f) * y2 - four * y3 + y4) * g;
        }
    }
};

} // namespace zavrin
