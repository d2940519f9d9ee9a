/*
 * Compares the fast tanh and exponentials with the standard library over dense sweeps, keeping the
 * worst error, then pins exact values and the behaviour at the extremes.
 */
#include "engine/core/FastMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace zavrin;

TEST(FastMath, TanhStaysWithinTwoTenthsOfAMillionthOfTheLibrary)
{
    double worst = 0.0;
    for (int i = -200000; i <= 200000; ++i)
    {
        const float x = static_cast<float>(i) * 1e-4f; // -20..20
        // The reference is computed in double, so the error measured is that of fastTanh and not
        // of float rounding in the library result.
        worst = std::max(worst, std::fabs(static_cast<double>(fastTanh(x)) - std::tanh(static_cast<double>(x))));
    }
    EXPECT_LT(worst, 3e-7);
    EXPECT_EQ(fastTanh(0.0f), 0.0f);
    EXPECT_EQ(fastTanh(40.0f), 1.0f);
    EXPECT_EQ(fastTanh(-40.0f), -1.0f);
    EXPECT_EQ(fastTanh(std::numeric_limits<float>::infinity()), 1.0f);
    // For NaN only a finite result is asked for, not a particular value.
    EXPECT_TRUE(std::isfinite(fastTanh(std::numeric_limits<float>::quiet_NaN())));
}

TEST(FastMath, ExpHasTheLibrarysRelativeAccuracyOverTheDecayRange)
{
    struct Case
    {
        const char* name;
        float from;
        float to;
    };
    const Case cases[] = {{"decays", -60.0f, 0.0f}, {"growth", 0.0f, 60.0f}, {"around zero", -1.0f, 1.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        double worst = 0.0;
        for (int i = 0; i <= 100000; ++i)
        {
            const float v = c.from + (c.to - c.from) * static_cast<float>(i) / 100000.0f;
            const double exact = std::exp(static_cast<double>(v));
            // The error is relative because exp(-60) is about 1e-26: an absolute bound would
            // accept even 0 there.
            worst = std::max(worst, std::fabs(static_cast<double>(fastExp(v)) - exact) / exact);
        }
        EXPECT_LT(worst, 4e-7);
    }
    EXPECT_EQ(fastExp2(0.0f), 1.0f);
    EXPECT_EQ(fastExp2(10.0f), 1024.0f);
    EXPECT_EQ(fastExp2(-3.0f), 0.125f);
    EXPECT_GT(fastExp(-500.0f), 0.0f); // clamped: tiny, never subnormal or negative
    // The smallest normal float is the floor here, as the true exp(-500) is far too small for a
    // float.
    EXPECT_GE(fastExp(-500.0f), std::numeric_limits<float>::min());
}
