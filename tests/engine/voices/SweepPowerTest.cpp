#include "engine/voices/SweepPower.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace zavrin
{
namespace
{

// The distance from `value` to the exact power, in units of the float spacing at the exact power.
double ulpsFromExact(float value, float x, float y)
{
    const long double exact = std::pow(static_cast<long double>(x), static_cast<long double>(y));
    const float nearest = static_cast<float>(exact);
    const double spacing = std::nextafter(std::fabs(nearest), std::numeric_limits<float>::infinity()) -
                           static_cast<double>(std::fabs(nearest));
    return static_cast<double>(std::fabs(static_cast<long double>(value) - exact) / spacing);
}

TEST(SweepPower, EachLaneRoundsTheExactPowerOverTheSweepsRanges)
{
    struct Range
    {
        const char* name;
        float xLow;
        float xHigh;
        float yLow;
        float yHigh;
    };
    // Up towards 20 kHz from any cutoff down to 20 Hz, down towards 20 Hz from cutoffs up to
    // 80 kHz, and the depths from a barely open envelope to a full one.
    const Range ranges[] = {
        {"sweeping up", 1.0f, 1000.0f, 1e-6f, 1.0f},
        {"sweeping down", 20.0f / 80000.0f, 1.0f, 1e-6f, 1.0f},
        {"shallow depths", 0.5f, 2.0f, 1e-9f, 1e-3f},
        {"wide inputs", 1e-30f, 1e30f, 0.01f, 1.0f},
    };
    std::mt19937 random(11);
    for (const Range& range : ranges)
    {
        SCOPED_TRACE(range.name);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        double worst = 0.0;
        int exactlyRounded = 0;
        constexpr int kGroups = 50000;
        for (int g = 0; g < kGroups; ++g)
        {
            FloatLanes x;
            FloatLanes y;
            for (int k = 0; k < 4; ++k)
            {
                const double low = std::log(static_cast<double>(range.xLow));
                const double high = std::log(static_cast<double>(range.xHigh));
                x[k] = static_cast<float>(std::exp(low + (high - low) * static_cast<double>(unit(random))));
                y[k] = std::max(range.yLow, range.yHigh * unit(random));
            }
            ASSERT_TRUE(sweepPowerFits(x, y));
            const FloatLanes power = sweepPowerLanes(x, y);
            for (int k = 0; k < 4; ++k)
            {
                const double ulps = ulpsFromExact(power[k], x[k], y[k]);
                worst = std::max(worst, ulps);
                if (ulps <= 0.5)
                    ++exactlyRounded;
                // One at a time, the same float as in its lane.
                ASSERT_EQ(std::bit_cast<std::uint32_t>(sweepPower(x[k], y[k])),
                          std::bit_cast<std::uint32_t>(power[k]))
                    << x[k] << " ^ " << y[k];
            }
        }
        // Never as far as one unit from the exact power; almost always the nearest float.
        EXPECT_LT(worst, 0.5001);
        EXPECT_GE(exactlyRounded, 4 * kGroups - 4);
    }
}

TEST(SweepPower, ExactPowersAndInputsOutsideTheSweep)
{
    // The powers with an exact answer, in lanes of their own.
    const FloatLanes power = sweepPowerLanes(FloatLanes{1.0f, 1000.0f, 0.00025f, 4.0f},
                                             FloatLanes{0.37f, 1.0f, 1.0f, 0.5f});
    EXPECT_EQ(power[0], 1.0f);
    EXPECT_EQ(power[1], 1000.0f);
    EXPECT_EQ(power[2], 0.00025f);
    EXPECT_EQ(power[3], 2.0f);

    // What the sweep never gives takes the library's power.
    struct Case
    {
        const char* name;
        float x;
        float y;
    };
    const float infinity = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"zero", 0.0f, 0.5f},
        {"subnormal", 1e-40f, 0.5f},
        {"infinite", infinity, 0.5f},
        {"negative", -2.0f, 1.0f},
        {"depth 0", 3.0f, 0.0f},
        {"depth above 1", 3.0f, 1.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(sweepPowerFits(FloatLanes{2.0f, c.x, 2.0f, 2.0f}, FloatLanes{0.5f, c.y, 0.5f, 0.5f}));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(sweepPower(c.x, c.y)),
                  std::bit_cast<std::uint32_t>(std::pow(c.x, c.y)));
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(sweepPowerFits(FloatLanes{nan, 2.0f, 2.0f, 2.0f}, splatLanes(0.5f)));
    EXPECT_TRUE(std::isnan(sweepPower(nan, 0.5f)));
}

} // namespace
} // namespace zavrin
