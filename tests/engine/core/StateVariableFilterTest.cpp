/*
 * Checks the state-variable filter in two ways: how its outputs respond to frequency, and what its
 * integrator states hold after extreme input. gainAt runs one second of a sine through a fresh
 * state and returns the peak of whichever output the given lambda picks. The second test takes a
 * single step from rest per case, with or without the SvfLimitState argument that selects the
 * limiting overload.
 */
#include "engine/core/StateVariableFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

using namespace zavrin;

namespace
{

// The steady-state gain of a sine through one output of the filter.
template <typename Output>
double gainAt(double hz, const SvfCoefficients& c, Output output)
{
    SvfState state;
    double peak = 0.0;
    const double rate = 48000.0;
    for (int i = 0; i < 48000; ++i)
    {
        const float x = static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * i / rate));
        const float y = output(c, state, x);
        // The first half second is left out so that the start-up transient can't raise the
        // measured peak.
        if (i >= 24000)
            peak = std::max(peak, std::fabs(static_cast<double>(y)));
    }
    return peak;
}

} // namespace

TEST(StateVariableFilter, LowpassBandpassAndHighpassMeetTheirCorner)
{
    const SvfCoefficients c = svfCoefficientsAt(1000.0f, 48000.0f, 1.4142135f); // Butterworth
    const auto low = [](const SvfCoefficients& k, SvfState& s, float x) { return svfStep(k, s, x).lp; };
    // The raw band output peaks at 1/k, so multiplying by k brings the gain at the corner to 1.
    const auto band = [](const SvfCoefficients& k, SvfState& s, float x) { return k.k * svfStep(k, s, x).bp; };
    const auto high = [](const SvfCoefficients& k, SvfState& s, float x) { return svfHighpass(k, s, x); };
    EXPECT_NEAR(gainAt(1000.0, c, low), std::sqrt(0.5), 0.01);
    EXPECT_NEAR(gainAt(1000.0, c, high), std::sqrt(0.5), 0.01);
    EXPECT_NEAR(gainAt(1000.0, c, band), 1.0, 0.01);
    EXPECT_NEAR(gainAt(50.0, c, low), 1.0, 0.01);
    // Three octaves above the corner, a second-order slope leaves about (1/8)^2 = 0.016.
    EXPECT_LT(gainAt(8000.0, c, low), 0.02);
    EXPECT_LT(gainAt(50.0, c, high), 0.01);
}

TEST(StateVariableFilter, GuardsFlushTinyStatesAndTheLimitBoundsThem)
{
    struct Case
    {
        const char* name;
        float input;
        bool limited;
        float expectedState; // what both integrators hold after one step from rest
        bool nan;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // From rest the states become 2 * a2 and 2 * a3 times the input, so 1e6 gives about 666667
    // unless the limit holds it at 8.
    const SvfCoefficients c = svfCoefficients(1.0f, 1.0f); // a2 = 1/3, a3 = 1/3
    const Case cases[] = {
        {"tiny flushed", 1e-22f, false, 0.0f, false},
        {"tiny flushed, limited", 1e-22f, true, 0.0f, false},
        {"huge kept", 1e6f, false, 2.0f * 1e6f / 3.0f, false},
        {"huge bounded", 1e6f, true, 8.0f, false},
        {"NaN passes the flush", nan, false, 0.0f, true},
        {"NaN cleared by the limit", nan, true, 0.0f, false},
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.name);
        SvfState s;
        if (k.limited)
            svfStep(c, s, k.input, SvfLimitState{});
        else
            svfStep(c, s, k.input);
        // NaN equals nothing, itself included, so the comparisons below would fail; expectedState
        // is ignored for this case.
        if (k.nan)
        {
            EXPECT_TRUE(std::isnan(s.ic2eq));
            continue;
        }
        EXPECT_FLOAT_EQ(s.ic1eq, k.expectedState);
        EXPECT_FLOAT_EQ(s.ic2eq, k.expectedState);
    }
}
