#pragma once

// The linear trapezoidal-integrated (zero-delay-feedback) state-variable filter every stage of the
// engine uses: the voice filter's cores, the simplified mode's lowpass and highpass, and the
// effects' tone, crossover and resonator filters. One step gives the band-pass and the low-pass;
// the high-pass follows as w - k bp - lp.
//
// What happens to a state after a step is the caller's choice of guard: the effects only flush
// tiny values (a decaying tail never reaches the subnormal range), the voices also bound the state,
// so that a core driven into nonsense or fed a NaN comes back to silence.

#include <cmath>
#include <numbers>

namespace zavrin
{

// k is the damping (1/Q); a1..a3 follow from the prewarped gain g = tan(pi fc / fs).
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

// Zero below 1e-20 in magnitude (NaN included); otherwise unchanged.
inline float flushFilterState(float v) noexcept
{
    return std::fabs(v) >= 1e-20f ? v : 0.0f;
}

// As flushFilterState, then limited to +-8 (an infinity becomes +-8).
inline float limitFilterState(float v) noexcept
{
    if (!(std::fabs(v) >= 1e-20f))
        return 0.0f;
    return v > 8.0f ? 8.0f : (v < -8.0f ? -8.0f : v);
}

// The state guards a step can apply.
struct SvfFlushTiny // zero below 1e-20 in magnitude; a NaN passes through
{
    float operator()(float v) const noexcept { return std::fabs(v) < 1e-20f ? 0.0f : v; }
};

struct SvfLimitState // zero below 1e-20 or NaN, bounded to +-8
{
    float operator()(float v) const noexcept { return limitFilterState(v); }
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

// One step of the filter on the input w.
template <typename Guard = SvfFlushTiny>
inline SvfOutput svfStep(const SvfCoefficients& c, SvfState& s, float w, Guard guard = {}) noexcept
{
    const float s1 = s.ic1eq;
    const float s2 = s.ic2eq;
    const float d = w - s2;
    const float bp = c.a1 * s1 + c.a2 * d;
    const float lp = s2 + c.a2 * s1 + c.a3 * d;
    s.ic1eq = guard(2.0f * bp - s1);
    s.ic2eq = guard(2.0f * lp - s2);
    return {bp, lp};
}

template <typename Guard = SvfFlushTiny>
inline float svfHighpass(const SvfCoefficients& c, SvfState& s, float w, Guard guard = {}) noexcept
{
    const SvfOutput o = svfStep(c, s, w, guard);
    return w - c.k * o.bp - o.lp;
}

} // namespace zavrin
