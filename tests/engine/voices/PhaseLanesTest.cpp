/*
 * Checks that four phase chains advanced together hold the same bits as each chain advanced alone,
 * and which starts and steps are accepted for that. The first test confirms its inputs with
 * phaseLanesFit, runs stepPhaseLanes once, then replays each lane through the scalar wrapped and
 * compares the phase before every step and the one left at the end. The second test puts a single
 * value pair into each lane in turn and checks the verdict of phaseLanesFit.
 */
#include "engine/voices/PhaseLanes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace zavrin
{
namespace
{

// One chain one step at a time: the sum wrapped into [0, 1) by its floor.
float wrapped(float phase, float step)
{
    const float sum = phase + step;
    const float w = sum - std::floor(sum);
    // A tiny negative sum has floor -1, and adding 1 can round to exactly 1.0f, outside the range,
    // so that becomes 0. For sums in [0, 2) the subtraction is exact and stays below 1.
    return w < 1.0f ? w : 0.0f;
}

TEST(PhaseLanes, EachLaneStepsAsTheOneAtATimeChainBitForBit)
{
    struct Case
    {
        const char* name;
        FloatLanes start;
        FloatLanes step;
    };
    const Case cases[] = {
        // Dyadic steps land on exactly 1, which wraps to 0.
        {"steps that land on exactly one", {0.0f, 0.0f, 0.5f, 0.875f}, {0.125f, 0.25f, 0.5f, 0.125f}},
        {"steps that do not divide one", {0.3f, 0.0f, 0.7f, 0.123f}, {0.1f, 1.0f / 3.0f, 0.7071f, 0.0123f}},
        {"largest and smallest steps", {0.99999994f, 0.0f, 0.5f, 0.25f},
         {0.99999994f, std::numeric_limits<float>::min(), 1e-7f, 0.99999f}},
        {"starting just under one", {0.99999994f, 0.99999994f, 0.99999994f, 0.99999994f},
         {0.5f, 0.00001f, 0.99999994f, 0.25f}},
    };
    // An odd count too, which ends on a single step.
    for (const int count : {3000, 2999})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(count);
            ASSERT_TRUE(phaseLanesFit(c.start, c.step));
            // Entry i holds the four phases before step i, so entry 0 is the start itself; the
            // phases after the last step come back only in the return value.
            std::vector<FloatLanes> before(static_cast<std::size_t>(count));
            const FloatLanes after = stepPhaseLanes(c.start, c.step, before.data(), count);
            for (int lane = 0; lane < 4; ++lane)
            {
                float phase = c.start[lane];
                int wraps = 0;
                for (int i = 0; i < count; ++i)
                {
                    // Comparing bits rather than floats also tells 0.0f from -0.0f.
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(before[static_cast<std::size_t>(i)][lane]),
                              std::bit_cast<std::uint32_t>(phase))
                        << "lane " << lane << " sample " << i;
                    const float next = wrapped(phase, c.step[lane]);
                    wraps += next < phase ? 1 : 0;
                    phase = next;
                }
                ASSERT_EQ(std::bit_cast<std::uint32_t>(after[lane]), std::bit_cast<std::uint32_t>(phase)) << lane;
                // The chains go round as often as their steps say (a step near one, seen as a small
                // step back, is left out).
                if (c.step[lane] <= 0.5f)
                {
                    // From 0 with step 0.125, 3000 steps cover 375 rounds and 2999 cover 374.875,
                    // so 374 wraps. The tolerance of one allows for rounding gathered over the
                    // steps, which can move a wrap across the end.
                    EXPECT_NEAR(wraps, std::floor(c.start[lane] + count * static_cast<double>(c.step[lane])), 1.0);
                }
            }
        }
    }
}

TEST(PhaseLanes, FitOnlyPhasesInTheUnitAndStepsBetweenZeroAndOne)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        float start;
        float step;
        bool fits;
    };
    // The smallest normal float passes as a step in the test above, while the subnormal 1e-40f
    // must be refused here.
    const Case cases[] = {
        {"inside", 0.5f, 0.01f, true},
        {"phase zero", 0.0f, 0.01f, true},
        {"phase one", 1.0f, 0.01f, false},
        {"negative phase", -0.1f, 0.01f, false},
        {"NaN phase", nan, 0.01f, false},
        {"step zero", 0.5f, 0.0f, false},
        {"subnormal step", 0.5f, 1e-40f, false},
        {"negative step", 0.5f, -0.01f, false},
        {"step one", 0.5f, 1.0f, false},
        {"NaN step", 0.5f, nan, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The odd value in one lane, the others fitting.
        for (int lane = 0; lane < 4; ++lane)
        {
            // Since the other three lanes fit, a check that skipped a lane would accept a bad
            // value there and fail this test.
            FloatLanes start = splatLanes(0.25f);
            FloatLanes step = splatLanes(0.125f);
            start[lane] = c.start;
            step[lane] = c.step;
            EXPECT_EQ(phaseLanesFit(start, step), c.fits) << lane;
        }
    }
}

} // namespace
} // namespace zavrin
