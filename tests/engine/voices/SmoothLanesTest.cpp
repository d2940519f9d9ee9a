#include "engine/voices/SmoothLanes.h"

#include "engine/voices/PhaseLanes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace zavrin
{
namespace
{

constexpr int kLength = 64;

// One control one step at a time, as the voice's smoother steps it: it stops on reaching its
// target and holds there.
void smoothOneAtATime(float& value, float target, float snap, float coefficient, float* out, int count)
{
    for (int i = 0; i < count; ++i)
    {
        if (!(value == target))
        {
            value += (target - value) * coefficient;
            if (std::fabs(target - value) <= snap)
                value = target;
        }
        out[i] = value;
    }
}

TEST(SmoothLanes, EachLaneStepsAsTheOneAtATimeSmootherBitForBit)
{
    struct Case
    {
        const char* name;
        FloatLanes start;
        FloatLanes target;
        // Snapping distances relative to the targets.
        float snapScale;
        int count;
        float coefficient = 0.0125f;
    };
    const Case cases[] = {
        {"far from their targets", {20.0f, 0.0f, -1.0f, 0.7f}, {18000.0f, 0.25f, 1.0f, -0.3f}, 1e-4f, kLength},
        // Close enough for every lane to snap within the piece, each on another step, and the
        // rest held from a group of four on.
        {"snapping on different steps", {1001.2f, 0.2503f, 0.9985f, -0.3001f}, {1000.0f, 0.25f, 1.0f, -0.3f}, 1e-3f,
         kLength},
        // 0.75 of the way in one step leaves exactly the snapping distance, which snaps.
        {"a step landing on the snapping distance", {0.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 2.0f, 4.0f, 0.5f}, 0.25f,
         kLength, 0.75f},
        {"one lane already on its target", {0.5f, 440.0f, 0.1f, 0.9f}, {0.75f, 440.0f, 0.2f, 0.3f}, 1e-4f, kLength},
        {"a piece that is not a multiple of four", {1000.5f, 0.26f, 0.9f, 0.35f}, {1000.0f, 0.25f, 1.0f, 0.3f},
         1e-3f, 37},
        {"a single step", {1.0f, 2.0f, 3.0f, 4.0f}, {4.0f, 3.0f, 2.0f, 1.0f}, 1e-4f, 1},
        {"no steps", {1.0f, 2.0f, 3.0f, 4.0f}, {4.0f, 3.0f, 2.0f, 1.0f}, 1e-4f, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FloatLanes snap;
        for (std::size_t k = 0; k < 4; ++k)
            snap[k] = std::max(1e-6f, std::fabs(c.target[k]) * c.snapScale);
        // Lanes that the piece leaves alone past `count` keep what they held.
        std::array<std::array<float, kLength>, 4> lanes;
        for (auto& lane : lanes)
            lane.fill(-7.0f);
        const std::array<float*, 4> out = {lanes[0].data(), lanes[1].data(), lanes[2].data(), lanes[3].data()};
        const FloatLanes after = smoothLanes(c.start, c.target, snap, c.coefficient, out, c.count);
        // The same four lanes written for the first two only: the other two are stepped alike
        // but leave their outputs alone.
        std::array<std::array<float, kLength>, 4> pairLanes;
        for (auto& lane : pairLanes)
            lane.fill(-7.0f);
        const std::array<float*, 4> pairOut = {pairLanes[0].data(), pairLanes[1].data(), pairLanes[2].data(),
                                               pairLanes[3].data()};
        const FloatLanes pairAfter = smoothLanes<2>(c.start, c.target, snap, c.coefficient, pairOut, c.count);
        for (std::size_t k = 0; k < 4; ++k)
        {
            std::array<float, kLength> expected;
            expected.fill(-7.0f);
            float value = c.start[k];
            smoothOneAtATime(value, c.target[k], snap[k], c.coefficient, expected.data(), c.count);
            for (int i = 0; i < kLength; ++i)
            {
                const auto at = static_cast<std::size_t>(i);
                ASSERT_EQ(std::bit_cast<std::uint32_t>(lanes[k][at]), std::bit_cast<std::uint32_t>(expected[at]))
                    << "lane " << k << " step " << i;
                const float pairExpected = k < 2 ? expected[at] : -7.0f;
                ASSERT_EQ(std::bit_cast<std::uint32_t>(pairLanes[k][at]), std::bit_cast<std::uint32_t>(pairExpected))
                    << "two used lanes, lane " << k << " step " << i;
            }
            EXPECT_EQ(std::bit_cast<std::uint32_t>(after[k]), std::bit_cast<std::uint32_t>(value)) << k;
            EXPECT_EQ(std::bit_cast<std::uint32_t>(pairAfter[k]), std::bit_cast<std::uint32_t>(value)) << k;
        }
    }
}

// A chain stepped beside the lanes (the voice's phases beside its moving controls) takes each of
// the `count` steps once and in order, whether the lanes run to the end or all sit on their
// targets early and stop, and neither chain changes the other's floats.
TEST(SmoothLanes, AChainSteppedBesideTakesEveryStepOnceInOrderBitForBit)
{
    // Records the steps it is given.
    struct Recorder
    {
        std::vector<int> taken;
        void stepOnce(int i) { taken.push_back(i); }
        void steps(int from, int to)
        {
            for (int i = from; i < to; ++i)
                taken.push_back(i);
        }
    };
    struct Case
    {
        const char* name;
        FloatLanes start;
        FloatLanes target;
        int count;
    };
    const Case cases[] = {
        {"lanes moving to the end", {20.0f, 0.1f, 3000.0f, 0.9f}, {18000.0f, 0.25f, 1000.0f, 0.3f}, kLength},
        // Within the snapping distance after one step: every lane on its target by the first test
        // of a group of four, the chain stepped on alone from there.
        {"lanes on their targets after one step", {1000.01f, 0.25001f, 2.00001f, 0.5f}, {1000.0f, 0.25f, 2.0f, 0.5f},
         kLength},
        {"lanes on their targets from the start", {1.0f, 2.0f, 3.0f, 4.0f}, {1.0f, 2.0f, 3.0f, 4.0f}, 37},
        {"lanes snapping one by one, an odd count", {1001.2f, 0.2503f, 0.9985f, -0.3001f},
         {1000.0f, 0.25f, 1.0f, -0.3f}, 51},
        {"a single step", {1.0f, 2.0f, 3.0f, 4.0f}, {4.0f, 3.0f, 2.0f, 1.0f}, 1},
        {"no steps", {1.0f, 2.0f, 3.0f, 4.0f}, {4.0f, 3.0f, 2.0f, 1.0f}, 0},
    };
    constexpr float kCoefficient = 0.0125f;
    const FloatLanes phaseStart = {0.3f, 0.0f, 0.99999994f, 0.5f};
    const FloatLanes phaseStep = {0.1f, 1.0f / 3.0f, 0.0123f, 0.5f};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FloatLanes snap;
        for (std::size_t k = 0; k < 4; ++k)
            snap[k] = std::max(1e-6f, std::fabs(c.target[k]) * 1e-3f);
        const auto smoothed = [&](auto&& beside, std::array<std::array<float, kLength>, 4>& lanes)
        {
            for (auto& lane : lanes)
                lane.fill(-7.0f);
            const std::array<float*, 4> out = {lanes[0].data(), lanes[1].data(), lanes[2].data(), lanes[3].data()};
            return smoothLanes(c.start, c.target, snap, kCoefficient, out, c.count, beside);
        };

        Recorder recorder;
        std::array<std::array<float, kLength>, 4> recorded;
        smoothed(recorder, recorded);
        std::vector<int> expectedSteps(static_cast<std::size_t>(c.count));
        for (int i = 0; i < c.count; ++i)
            expectedSteps[static_cast<std::size_t>(i)] = i;
        EXPECT_EQ(recorder.taken, expectedSteps);

        // The phase chains beside the lanes, against each alone.
        std::array<FloatLanes, kLength> before{};
        PhaseLaneChains chains{phaseStart, phaseStep, before.data()};
        std::array<std::array<float, kLength>, 4> lanes;
        const FloatLanes after = smoothed(chains, lanes);
        std::array<FloatLanes, kLength> beforeAlone{};
        const FloatLanes phaseAlone = stepPhaseLanes(phaseStart, phaseStep, beforeAlone.data(), c.count);
        std::array<std::array<float, kLength>, 4> lanesAlone;
        const FloatLanes afterAlone = smoothed(NothingBeside{}, lanesAlone);
        for (std::size_t k = 0; k < 4; ++k)
        {
            EXPECT_EQ(std::bit_cast<std::uint32_t>(after[k]), std::bit_cast<std::uint32_t>(afterAlone[k])) << k;
            EXPECT_EQ(std::bit_cast<std::uint32_t>(chains.phase[k]), std::bit_cast<std::uint32_t>(phaseAlone[k]))
                << k;
            for (std::size_t i = 0; i < static_cast<std::size_t>(kLength); ++i)
            {
                ASSERT_EQ(std::bit_cast<std::uint32_t>(lanes[k][i]), std::bit_cast<std::uint32_t>(lanesAlone[k][i]))
                    << "lane " << k << " step " << i;
                ASSERT_EQ(std::bit_cast<std::uint32_t>(before[i][k]), std::bit_cast<std::uint32_t>(beforeAlone[i][k]))
                    << "phase " << k << " step " << i;
            }
        }
    }
}

} // namespace
} // namespace zavrin
