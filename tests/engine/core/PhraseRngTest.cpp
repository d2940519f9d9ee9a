/*
 * Pins the generator to exact numbers, so that a given seed keeps producing the same sequence.
 * Fixed tables check the seeding and the raw 32-bit output. The bounded and float draws are then
 * checked against a second generator with the same seed, whose raw output has to stay in step with
 * the one under test.
 */
#include "engine/core/PhraseRng.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

using namespace zavrin;

// One seed sets both fields. The increment is the seed shifted left once with the low bit set, so
// 42 gives 85 and 0 gives 1. The state is checked before the draws, since nextU32() changes it.
TEST(PhraseRng, SeedIsBothStateAndStream)
{
    struct Case
    {
        const char* name;
        std::uint64_t seed;
        std::uint64_t state;
        std::uint64_t inc;
        std::vector<std::uint32_t> draws;
    };
    const Case cases[] = {
        {"seed 0", 0, 0x5851f42d4c957f2eULL, 1, {0xe4c14788u, 0x379c6516u, 0x5c4ab3bbu, 0x601d23e0u}},
        {"first factory pad",
         0x9e3779b97f4a7c15ULL,
         0xdf713f88a2c8276bULL,
         0x3c6ef372fe94f82bULL,
         {0xc42153bdu, 0xa3865dc0u, 0x1979fa92u, 0x78c30e34u}},
        {"seed 42", 42, 0xd0a82278fe2a17a8ULL, 85, {0x40b29785u, 0x0a8b3706u, 0x2f091207u, 0x646baef9u}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PhraseRng rng(c.seed);
        EXPECT_EQ(rng.state, c.state);
        EXPECT_EQ(rng.inc, c.inc);
        for (const std::uint32_t expected : c.draws)
            EXPECT_EQ(rng.nextU32(), expected);
    }
}

// The output function against the published PCG32 stream for initial state 42 and stream 54, set up
// by hand because the generator's own seeding uses one value for both.
TEST(PhraseRng, OutputMatchesThePublishedStream)
{
    PhraseRng rng(0);
    rng.inc = (54u << 1u) | 1u;
    rng.state = 0;
    // From state 0 this step leaves just the increment, 54 * 2 + 1 = 109. Adding 42 makes 151, and
    // the second step mixes it. The order matters: adding 42 after both steps would start another
    // sequence.
    rng.state = rng.state * PhraseRng::kMultiplier + rng.inc;
    rng.state += 42;
    rng.state = rng.state * PhraseRng::kMultiplier + rng.inc;
    for (const std::uint32_t expected :
         {0xa15c02b7u, 0x7b47f409u, 0xba1d3330u, 0x83d2f293u, 0xbfa4784bu, 0xcbed606eu})
        EXPECT_EQ(rng.nextU32(), expected);
}

TEST(PhraseRng, NextBelowOfNothingDrawsNothing)
{
    for (const int n : {0, -3, INT_MIN})
    {
        SCOPED_TRACE(n);
        PhraseRng rng(77);
        // A twin with the same seed shows whether a draw was spent: both the fields and the next
        // output must still match.
        PhraseRng untouched(77);
        EXPECT_EQ(rng.nextBelow(n), 0);
        EXPECT_EQ(rng, untouched);
        EXPECT_EQ(rng.nextU32(), untouched.nextU32());
    }
}

TEST(PhraseRng, NextBelowIsTheRawDrawModuloN)
{
    for (const int n : {1, 3, 6, 1000, INT_MAX})
    {
        SCOPED_TRACE(n);
        PhraseRng rng(5);
        PhraseRng raw(5);
        for (int i = 0; i < 50; ++i)
        {
            const int value = rng.nextBelow(n);
            // One raw draw per call, reduced by a plain remainder. The division has to be
            // unsigned: for n = 6 a draw of 0xffffffff gives 3, while the same bits as a signed
            // int are -1 and would give -1.
            EXPECT_EQ(static_cast<std::uint32_t>(value), raw.nextU32() % static_cast<std::uint32_t>(n));
            EXPECT_GE(value, 0);
            EXPECT_LT(value, n);
        }
    }
}

TEST(PhraseRng, NextFloatScalesTheRawDrawAndCanReachOne)
{
    PhraseRng rng(0);
    rng.state = 0; // the next raw output is 0
    EXPECT_EQ(rng.nextFloat01(), 0.0f);

    // A state whose next raw output is 0xffffffff: rounding to float makes it exactly 1.
    rng.state = 0x07fffe0000000000ULL;
    // Copied after the state is set, so both generators produce the same next output.
    PhraseRng raw = rng;
    EXPECT_EQ(raw.nextU32(), 0xffffffffu);
    // 4294967295 has no exact float and rounds up to 4294967296, so dividing by 2^32 gives 1. The
    // upper end is therefore included, and a caller that scales the result to an index can reach
    // one past the last element.
    EXPECT_EQ(rng.nextFloat01(), 1.0f);

    PhraseRng a(9);
    PhraseRng b(9);
    for (int i = 0; i < 100; ++i)
    {
        const float f = a.nextFloat01();
        EXPECT_EQ(f, static_cast<float>(b.nextU32()) / 4294967296.0f);
        EXPECT_GE(f, 0.0f);
        EXPECT_LE(f, 1.0f);
    }
}
