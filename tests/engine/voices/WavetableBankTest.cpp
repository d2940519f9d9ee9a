/*
 * Checks the wavetable bank from level selection through to the samples read in playback. The
 * helpers build a cycle from known sine parts, so the expected content of a mip level is computed
 * directly by leaving parts out, not by a second filter. Bank tests follow one order: size the
 * slots, install a cycle, then read it back through an increment that selects the level.
 * Increments are in cycles per sample, so 0.5 divided by the increment is the number of harmonics
 * that fit below Nyquist.
 */
#include "engine/voices/WavetableBank.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

using namespace zavrin;

namespace
{

constexpr double kTwoPi = 6.283185307179586;
constexpr int kN = kWavetableLength;
// What a float FFT round trip of a cycle of about unit level may change.
constexpr float kRoundTrip = 5e-5f;

using Table = std::array<float, kWavetableLength>;

double sine(int harmonic, int n)
{
    // Starting the product with the double keeps the whole expression in floating point; harmonic
    // * n / kN on its own would be an integer division.
    return std::sin(kTwoPi * harmonic * n / kN);
}

// DC, the fundamental, a 7th harmonic and a component at the table's Nyquist frequency, with the
// parts a level keeps selected by flags.
Table testCycle(bool seventh, bool nyquist, float gain = 1.0f)
{
    Table table{};
    for (int n = 0; n < kN; ++n)
    {
        double value = 0.3 + sine(1, n);
        if (seventh)
            value += 0.5 * sine(7, n);
        // Alternating signs are the fastest pattern the table can hold, a cosine at harmonic kN /
        // 2.
        if (nyquist)
            value += 0.25 * ((n & 1) == 0 ? 1.0 : -1.0);
        // Gain applies to the sum, DC included, so gain 0 gives an all-zero table.
        table[static_cast<std::size_t>(n)] = static_cast<float>(gain * value);
    }
    return table;
}

float maxDifference(const float* actual, const Table& expected)
{
    float worst = 0.0f;
    for (int n = 0; n < kN; ++n)
        worst = std::max(worst, std::fabs(actual[n] - expected[static_cast<std::size_t>(n)]));
    return worst;
}

// Magnitude of one harmonic of a cycle, as the amplitude of its sine.
double harmonicAmplitude(const float* cycle, int harmonic)
{
    double re = 0.0;
    double im = 0.0;
    for (int n = 0; n < kN; ++n)
    {
        re += cycle[n] * std::cos(kTwoPi * harmonic * n / kN);
        im -= cycle[n] * std::sin(kTwoPi * harmonic * n / kN);
    }
    return 2.0 * std::sqrt(re * re + im * im) / kN;
}

} // namespace

TEST(WavetableMip, LevelsHalveTheHarmonicsFrom1024To1)
{
    // Entry 0 belongs to level -1, hence the index level + 1. The outer entries pin the clamping:
    // -1 acts like level 0 and 11 like level 10.
    const int expected[] = {1024, 1024, 512, 256, 128, 64, 32, 16, 8, 4, 2, 1, 1};
    for (int level = -1; level <= 11; ++level)
    {
        SCOPED_TRACE(level);
        EXPECT_EQ(wavetableHarmonicCapForLevel(level), expected[level + 1]);
    }
}

TEST(WavetableMip, LevelForAnIncrementKeepsEveryHarmonicBelowNyquist)
{
    struct Case
    {
        const char* name;
        float increment;
        int level;
    };
    // The expected level is the first whose cap does not exceed 0.5 / increment. For 440 Hz at 48
    // kHz about 54.5 harmonics fit, so cap 64 is too many and cap 32, level 5, is chosen. A cap
    // that fits exactly is accepted: 64 harmonics stay on level 4.
    const Case cases[] = {
        {"zero", 0.0f, 0},
        {"negative", -0.01f, 0},
        {"not a number", std::numeric_limits<float>::quiet_NaN(), 0},
        {"20 Hz at 48 kHz", 20.0f / 48000.0f, 0},
        {"exactly 1024 harmonics", 0.5f / 1024.0f, 0},
        {"1023 harmonics", 0.5f / 1023.0f, 1},
        {"440 Hz at 48 kHz", 440.0f / 48000.0f, 5},
        {"64 harmonics", 0.5f / 64.0f, 4},
        {"63 harmonics", 0.5f / 63.5f, 5},
        {"two harmonics", 0.25f, 9},
        {"under two harmonics", 0.3f, 10},
        {"Nyquist", 0.5f, 10},
        {"beyond Nyquist", 3.0f, 10},
        {"infinite", std::numeric_limits<float>::infinity(), 10},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(wavetableMipLevelForInc(c.increment), c.level);
    }
}

TEST(WavetableBank, EachLevelKeepsDcAndTheHarmonicsUpToItsCap)
{
    const Table source = testCycle(true, true);
    WavetableBank bank;
    bank.resizePreservingContent(1);
    bank.installTable(0, source.data(), kN, 1.0f);

    struct Case
    {
        float increment;
        int level;
        bool seventh;
        bool nyquist;
    };
    // The 7th harmonic survives cap 8 at level 7 and is gone at cap 4, level 8. The Nyquist
    // component is lost from level 1 on, where the cap is 512.
    const Case cases[] = {
        {0.5f / 1024.0f, 0, true, true}, // level 0 is the input itself
        {0.5f / 1000.0f, 1, true, false}, {0.5f / 8.0f, 7, true, false}, {0.5f / 7.9f, 8, false, false},
        {0.25f, 9, false, false},         {0.5f, 10, false, false}, // DC and the fundamental only
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.level);
        // Confirms that the increment selects the intended level before its content is judged.
        ASSERT_EQ(wavetableMipLevelForInc(c.increment), c.level);
        const float* mip = bank.mipFor(0, c.increment);
        ASSERT_NE(mip, nullptr);
        EXPECT_LT(maxDifference(mip, testCycle(c.seventh, c.nyquist)), kRoundTrip);
    }
}

TEST(WavetableBank, BandLimitingCutsABroadbandCycleAtTheCap)
{
    // A naive saw: every harmonic h at amplitude 2 / (pi h).
    Table saw{};
    for (int n = 0; n < kN; ++n)
        saw[static_cast<std::size_t>(n)] = 1.0f - 2.0f * static_cast<float>(n) / kN;
    for (int cap : {512, 32, 3})
    {
        SCOPED_TRACE(cap);
        Table mip{};
        buildBandLimitedMip(saw.data(), cap, mip.data());
        // The cut is sharp and inclusive: the harmonic at the cap keeps its amplitude and the next
        // one vanishes.
        EXPECT_NEAR(harmonicAmplitude(mip.data(), cap), harmonicAmplitude(saw.data(), cap), 1e-5);
        EXPECT_NEAR(harmonicAmplitude(mip.data(), cap + 1), 0.0, 1e-5);
        EXPECT_NEAR(harmonicAmplitude(mip.data(), 2 * cap + 1), 0.0, 1e-5);
        // Proves there was something to remove. Even harmonic 513 of the saw is about 0.0012, far
        // above the 1e-5 tolerance.
        EXPECT_GT(harmonicAmplitude(saw.data(), cap + 1), 1e-4);
    }
}

TEST(WavetableBank, GainScalesEveryLevel)
{
    const Table source = testCycle(true, true);
    for (float gain : {2.0f, 0.0f, -0.5f})
    {
        SCOPED_TRACE(gain);
        WavetableBank bank;
        bank.resizePreservingContent(1);
        bank.installTable(0, source.data(), kN, gain);
        // The tolerance is doubled because a gain of 2 also doubles the round-trip error.
        EXPECT_LT(maxDifference(bank.mipFor(0, 0.0f), testCycle(true, true, gain)), 2.0f * kRoundTrip);
        EXPECT_LT(maxDifference(bank.mipFor(0, 440.0f / 48000.0f), testCycle(true, false, gain)),
                  2.0f * kRoundTrip);
        EXPECT_LT(maxDifference(bank.mipFor(0, 0.5f), testCycle(false, false, gain)), 2.0f * kRoundTrip);
    }
}

TEST(WavetableBank, RefusedInstallationsLeaveTheSlotAsItWas)
{
    const Table source = testCycle(true, false);
    // A constant 0.9 is unlike the installed cycle, so an accepted call would show up. The buffer
    // has 4096 samples so that it covers the longest length passed below.
    std::vector<float> longer(4096, 0.9f);
    WavetableBank bank;
    bank.resizePreservingContent(2);
    bank.installTable(0, source.data(), kN, 1.0f);

    bank.installTable(0, longer.data(), 2047, 1.0f);
    bank.installTable(0, longer.data(), 4096, 1.0f);
    bank.installTable(0, nullptr, kN, 1.0f);
    bank.installTable(-1, longer.data(), kN, 1.0f);
    bank.installTable(2, longer.data(), kN, 1.0f);
    EXPECT_LT(maxDifference(bank.mipFor(0, 0.0f), source), kRoundTrip);
    // Exact zero is expected, since a slot that was never filled has no rounding error.
    EXPECT_EQ(maxDifference(bank.mipFor(1, 0.0f), Table{}), 0.0f);

    EXPECT_EQ(bank.mipFor(-1, 0.01f), nullptr);
    EXPECT_EQ(bank.mipFor(2, 0.01f), nullptr);
}

TEST(WavetableBank, ResizingKeepsTheTablesThatRemainAndAddsSilentOnes)
{
    const Table source = testCycle(true, false);
    WavetableBank bank;
    bank.resizePreservingContent(1);
    bank.installTable(0, source.data(), kN, 1.0f);

    // Resizing to the current count must not clear the slot.
    bank.resizePreservingContent(1);
    EXPECT_LT(maxDifference(bank.mipFor(0, 0.0f), source), kRoundTrip);

    bank.resizePreservingContent(3);
    EXPECT_EQ(bank.slotCount(), 3);
    EXPECT_LT(maxDifference(bank.mipFor(0, 0.0f), source), kRoundTrip);
    for (int slot : {1, 2})
        for (float increment : {0.0f, 0.01f, 0.5f})
        {
            SCOPED_TRACE(slot);
            ASSERT_NE(bank.mipFor(slot, increment), nullptr);
            EXPECT_EQ(maxDifference(bank.mipFor(slot, increment), Table{}), 0.0f);
        }

    // A negative count is treated as zero slots.
    bank.resizePreservingContent(-1);
    EXPECT_EQ(bank.slotCount(), 0);
    EXPECT_EQ(bank.mipFor(0, 0.01f), nullptr);
}

TEST(WavetableBank, PlaybackReadsAllocateNothing)
{
    WavetableBank bank;
    bank.resizePreservingContent(2);
    const Table source = testCycle(true, true);
    bank.installTable(1, source.data(), kN, 1.0f);

    // Counting starts after the resize and installation, which may allocate. The loop below has no
    // SCOPED_TRACE, because that macro allocates itself.
    zavrin::test::AllocationScope scope;
    float sum = 0.0f;
    for (float increment : {0.0f, 0.001f, 0.01f, 0.1f, 0.5f})
    {
        sum += static_cast<float>(wavetableMipLevelForInc(increment));
        sum += bank.mipFor(1, increment)[100];
    }
    EXPECT_EQ(scope.count(), 0);
    // Using the sum keeps the reads from being optimised away. It cannot cancel to zero: the
    // levels add up to 0 + 2 + 5 + 8 + 10 = 25, while five samples of at most about 2.05 reach
    // only about 10.
    EXPECT_NE(sum, 0.0f);
}
