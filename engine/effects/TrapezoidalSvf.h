#pragma once

#include <cmath>
#include <numbers>

namespace zavrin::sympathetic
{

// Damping of a Butterworth (Q = 1/sqrt 2) response.
inline constexpr float kButterworthK = 1.4142135f;

// Below this a filter or delay state is taken for silence and set to 0, so that a decaying tail
// never reaches the subnormal range.
inline constexpr float kStateFloor = 1e-20f;

inline float flushTiny(float value) noexcept
{
    return std::fabs(value) < kStateFloor ? 0.0f : value;
}

// Coefficients of the linear trapezoidal-integrated (zero-delay-feedback) state-variable filter:
// k is the damping (1/Q), a1..a3 follow from the prewarped gain g = tan(pi fc / fs).
struct SvfCoefficients
{
    float k = 1.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
    float a3 = 0.0f;
};

// The two integrator states of one filter.
struct SvfState
{
    float ic1eq = 0.0f;
    float ic2eq = 0.0f;
};

struct SvfOutput
{
    float bp = 0.0f; // band-pass; k * bp has unity gain at the centre
    float lp = 0.0f; // low-pass
};

inline SvfCoefficients svfCoefficients(float g, float k) noexcept
{
    SvfCoefficients c;
    c.k = k;
    c.a1 = 1.0f / (1.0f + g * (g + k));
    c.a2 = g * c.a1;
    c.a3 = g * c.a2;
    return c;
}

// Coefficients for a cutoff in Hz; the caller keeps the cutoff below the Nyquist frequency.
inline SvfCoefficients svfCoefficientsAt(float cutoffHz, float sampleRate, float k) noexcept
{
    return svfCoefficients(std::tan(std::numbers::pi_v<float> * cutoffHz / sampleRate), k);
}

// One step of the filter on the input w. The high-pass output, where wanted, is w - k bp - lp.
inline SvfOutput svfStep(const SvfCoefficients& c, SvfState& s, float w) noexcept
{
    const float s1 = s.ic1eq;
    const float s2 = s.ic2eq;
    const float d = w - s2;
    const float bp = c.a1 * s1 + c.a2 * d;
    const float lp = s2 + c.a2 * s1 + c.a3 * d;
    s.ic1eq = flushTiny(2.0f * bp - s1);
    s.ic2eq = flushTiny(2.0f * lp - s2);
    return {bp, lp};
}

inline float svfHighpass(const SvfCoefficients& c, SvfState& s, float w) noexcept
{
    const SvfOutput o = svfStep(c, s, w);
    return w - c.k * o.bp - o.lp;
}

} // namespace zavrin::sympathetic
