/*
 * Checks a halfband filter that handles left and right together in one four-lane vector against
 * separate scalar filters for each channel, for doubling and for halving the rate. Both sides get
 * the same noise and must agree in every bit after every sample, so an error in the filter state
 * cannot hide behind a tolerance. Resetting and the refusal of an unsuitable design are checked as
 * well.
 */
#include "engine/effects/StereoHalfband.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>

using namespace zavrin;

namespace
{

// Comparing bit patterns tells +0 from -0, which a float comparison would treat as equal.
std::uint32_t bits(float x)
{
    return std::bit_cast<std::uint32_t>(x);
}

} // namespace

TEST(StereoHalfband, BothChannelsInLanesMatchEachChannelsOwnFilters)
{
    // Every design of equal paths, noise with loud and tiny stretches; the interpolating and the
    // decimating use against one filter per channel, bit for bit.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (int count = 2; count <= 12; count += 2)
    {
        SCOPED_TRACE(count);
        const HalfbandDesign design = designHalfband(count);
        ASSERT_TRUE(StereoHalfband::fits(design));
        StereoHalfband up(design);
        StereoHalfband down(design);
        HalfbandInterpolator upLeft(design), upRight(design);
        HalfbandDecimator downLeft(design), downRight(design);
        for (int i = 0; i < 4000; ++i)
        {
            // The level switches every 500 samples, so the filters' decaying state from loud input
            // meets input near 1e-30.
            const float scale = (i / 500) % 2 == 0 ? 1.0f : 1e-30f;
            const float left = scale * noise(random);
            const float right = scale * noise(random);
            float a = 0.0f, b = 0.0f, c = 0.0f, d = 0.0f;
            upLeft.process(left, a, b);
            upRight.process(right, c, d);
            // Lanes 0 and 1 hold the two left outputs in time order, lanes 2 and 3 the two right
            // ones.
            const FloatLanes lanes = up.interpolate(left, right);
            ASSERT_EQ(bits(lanes[0]), bits(a)) << i;
            ASSERT_EQ(bits(lanes[1]), bits(b)) << i;
            ASSERT_EQ(bits(lanes[2]), bits(c)) << i;
            ASSERT_EQ(bits(lanes[3]), bits(d)) << i;

            const FloatLanes pairs{left, noise(random), right, noise(random)};
            // Halving takes the same lane order and leaves its results in lanes 0 and 2.
            const FloatLanes halved = down.decimate(pairs);
            ASSERT_EQ(bits(halved[0]), bits(downLeft.process(pairs[0], pairs[1]))) << i;
            ASSERT_EQ(bits(halved[2]), bits(downRight.process(pairs[2], pairs[3]))) << i;
        }
        up.reset();
        down.reset();
        // Only the two scalar filters used below are reset; the other pair is finished.
        upLeft.reset();
        downRight.reset();
        float a = 0.0f, b = 0.0f;
        upLeft.process(0.5f, a, b);
        EXPECT_EQ(bits(up.interpolate(0.5f, 0.0f)[1]), bits(b));
        EXPECT_EQ(bits(down.decimate(FloatLanes{0.0f, 0.0f, 0.25f, 0.5f})[2]),
                  bits(downRight.process(0.25f, 0.5f)));
    }
    // An odd count cannot be split into two equal paths, so it must be refused.
    EXPECT_FALSE(StereoHalfband::fits(designHalfband(5)));
}
