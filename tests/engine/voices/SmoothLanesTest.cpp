#include "engine/voices/SmoothLanes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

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

} // namespace
} // namespace zavrin
