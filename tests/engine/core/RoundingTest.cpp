#include "engine/core/Rounding.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>

using namespace zavrin;

TEST(Rounding, RoundHalfAwayGivesWhatTheLibraryGivesForEveryKindOfFloat)
{
    // Halves both ways, the floats just below a half, the edge of the inline range, signed zeros,
    // subnormals, infinities and NaN; then a sweep over bit patterns of every exponent.
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    const std::initializer_list<float> groups[] = {
        {0.5f, -0.5f, 1.5f, -1.5f, 2.5f, -2.5f, 7.0f, -3.0f},
        {0.49999997f, -0.49999997f, 0.50000006f, 1.4999999f, -1.4999999f},
        {8388607.5f, -8388607.5f, 8388608.0f, -8388609.0f, 1e20f, -1e20f},
        {0.0f, -0.0f, 1e-45f, -1e-40f, kInfinity, std::numeric_limits<float>::quiet_NaN()},
    };
    for (const auto& group : groups)
        for (const float x : group)
            EXPECT_EQ(roundHalfAway(x), std::lround(x)) << x;
    for (std::uint32_t bits = 0; bits < 0xFF000000u; bits += 997)
    {
        const float x = std::bit_cast<float>(bits);
        if (!(std::fabs(x) < 1e18f)) // beyond a long, the library's result is not defined
            continue;
        ASSERT_EQ(roundHalfAway(x), std::lround(x)) << x;
        ASSERT_EQ(roundHalfAway(-x), std::lround(-x)) << -x;
    }
}
