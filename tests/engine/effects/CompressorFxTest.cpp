#include "engine/effects/CompressorFx.h"

#include "EffectTestSignals.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <vector>

using namespace zavrin;

namespace
{

constexpr double kRate = 48000.0;

struct Controls
{
    float attack = 0.0f;
    float release = 0.5f;
    float reduction = 1.0f;
    double bpm = 120.0;
};

// Runs a mono signal through both channels; returns the gain applied to each sample (NaN where
// the input is 0).
std::vector<float> gains(CompressorFx& comp, const std::vector<float>& in, const Controls& c)
{
    std::vector<float> out(in.size());
    for (std::size_t i = 0; i < in.size(); ++i)
    {
        float l = in[i];
        float r = -0.5f * in[i];
        comp.processSample(l, r, c.attack, c.release, c.reduction, c.bpm);
        out[i] = in[i] == 0.0f ? NAN : l / in[i];
    }
    return out;
}

std::vector<float> constant(float level, int count)
{
    return std::vector<float>(static_cast<std::size_t>(count), level);
}

std::vector<float> join(std::vector<float> a, const std::vector<float>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST(CompressorFx, NoReductionPassesTheSignalBitForBit)
{
    const Controls cases[] = {
        {0.0f, 0.0f, 0.0f, 120.0},
        {1.0f, 1.0f, 0.0f, 60.0},
        {0.3f, 0.6f, 0.0f, 200.0},
        {0.5f, 0.5f, -0.2f, 5.0},
    };
    for (const Controls& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "attack " << c.attack << " release " << c.release << " bpm " << c.bpm);
        CompressorFx comp;
        comp.prepare(kRate);
        std::vector<float> in = zavrin::test::sineWave(220.0, kRate, 24000, 0.9f);
        for (int i = 0; i < 6000; ++i)
            in[static_cast<std::size_t>(i)] *= 0.01f; // a quiet start, then a jump
        for (std::size_t i = 0; i < in.size(); ++i)
        {
            float l = in[i];
            float r = 0.7f * in[i];
            comp.processSample(l, r, c.attack, c.release, c.reduction, c.bpm);
            ASSERT_EQ(std::memcmp(&l, &in[i], sizeof(float)), 0) << i;
            const float expectedRight = 0.7f * in[i];
            ASSERT_EQ(std::memcmp(&r, &expectedRight, sizeof(float)), 0) << i;
        }
        EXPECT_GT(comp.envelope, 0.5f); // the envelopes still ran
    }
}

TEST(CompressorFx, ASteadyLevelEndsAtUnityGain)
{
    for (float reduction : {0.25f, 0.6f, 1.0f})
    {
        SCOPED_TRACE(reduction);
        CompressorFx comp;
        comp.prepare(kRate);
        const Controls c{0.2f, 0.5f, reduction, 120.0};
        const std::vector<float> g = gains(comp, join(constant(0.02f, 48000), constant(0.8f, 6 * 48000)), c);
        EXPECT_LT(*std::min_element(g.begin(), g.end()), 0.9f); // the step was pulled down at first
        // Within 0.05 dB: in single precision the slowest trailing level stops a hair short of the
        // envelope.
        EXPECT_NEAR(zavrin::test::toDb(g.back()), 0.0, 0.05);
    }
}

TEST(CompressorFx, ASharpRiseIsHeldAtTheEighteenDecibelFloor)
{
    CompressorFx comp;
    comp.prepare(kRate);
    const Controls c{0.0f, 0.5f, 1.0f, 120.0};
    // A quiet level long past the hold, then a jump of 40 dB.
    const std::vector<float> g = gains(comp, join(constant(0.01f, 2 * 48000), constant(1.0f, 48000)), c);
    const std::vector<float> jump(g.begin() + 2 * 48000, g.end());
    EXPECT_EQ(*std::min_element(jump.begin(), jump.end()), CompressorFx::kFloorGain);
    EXPECT_GT(std::count(jump.begin(), jump.end(), CompressorFx::kFloorGain), 100);
    for (float v : g)
        ASSERT_GE(v, CompressorFx::kFloorGain);
}

TEST(CompressorFx, AFallIsLiftedByAtMostSixDecibels)
{
    CompressorFx comp;
    comp.prepare(kRate);
    const Controls c{0.0f, 0.0f, 1.0f, 120.0};
    const std::vector<float> g = gains(comp, join(constant(1.0f, 4 * 48000), constant(0.05f, 2 * 48000)), c);
    const float most = *std::max_element(g.begin(), g.end());
    EXPECT_LE(most, 1.9952624f);
    EXPECT_GT(most, 1.99f); // the lift reaches the limit
}

TEST(CompressorFx, TheFirstNoteAfterSilencePassesWithoutGainChange)
{
    CompressorFx comp;
    comp.prepare(kRate);
    const Controls c{0.0f, 0.5f, 1.0f, 120.0};
    gains(comp, join(constant(0.9f, 48000), constant(0.0f, 48000)), c);
    ASSERT_EQ(comp.holdSamples, 12000);

    // For one release time the trailing level copies the envelope: no gain change at all.
    const std::vector<float> g = gains(comp, constant(0.9f, 11000), c);
    for (std::size_t i = 0; i < g.size(); ++i)
        ASSERT_EQ(g[i], 1.0f) << i;
}

TEST(CompressorFx, ReleaseTimeFollowsTheTempoDivision)
{
    struct Case
    {
        float release;
        double bpm;
        int holdSamples;
    };
    const Case cases[] = {
        {0.0f, 120.0, 3000},  // an eighth of a beat at 120 bpm: 62.5 ms
        {0.4f, 120.0, 8000},  // a third of a beat
        {0.5f, 120.0, 12000}, // 2.5 rounds away from zero: half a beat
        {0.6f, 120.0, 12000}, // 3 as well
        {1.0f, 120.0, 24000}, // one beat
        {1.0f, 10.0, 144000}, // tempos below 20 bpm count as 20
        {1.5f, 120.0, 24000}, // the division is clamped to the longest
        {-0.5f, 120.0, 3000}, // and to the shortest
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "release " << c.release << " bpm " << c.bpm);
        CompressorFx comp;
        comp.prepare(kRate);
        float l = 0.0f;
        float r = 0.0f;
        comp.processSample(l, r, 0.5f, c.release, 0.5f, c.bpm);
        EXPECT_EQ(comp.holdSamples, c.holdSamples);
        // Within the release time the release follower covers 95 % of its way: what is left of the
        // distance is -26 dB (e^-3).
        double left = 1.0;
        for (int i = 0; i < c.holdSamples; ++i)
            left *= 1.0 - static_cast<double>(comp.releaseCoef);
        EXPECT_NEAR(left, 0.0498, 0.0005);
    }
}

TEST(CompressorFx, PrepareAndResetRecomputeEveryCoefficient)
{
    CompressorFx comp;
    comp.prepare(kRate);
    float l = 0.5f;
    float r = 0.5f;
    comp.processSample(l, r, 0.5f, 0.5f, 0.5f, 120.0);
    const float attack48 = comp.attackCoef;
    ASSERT_EQ(comp.holdSamples, 12000);

    // The same controls at a new rate: nothing is taken from the cache.
    comp.prepare(96000.0);
    EXPECT_EQ(comp.envelope, 0.0f);
    comp.processSample(l, r, 0.5f, 0.5f, 0.5f, 120.0);
    EXPECT_EQ(comp.holdSamples, 24000);
    EXPECT_LT(comp.attackCoef, attack48);

    // Reset keeps the rate and clears the envelopes.
    comp.holdSamples = 1;
    comp.thresholdDb = 0.0f;
    comp.reset();
    EXPECT_EQ(comp.envelope, 0.0f);
    EXPECT_EQ(comp.slowLevel, 0.0f);
    EXPECT_EQ(comp.holdCounter, 0);
    comp.processSample(l, r, 0.5f, 0.5f, 0.5f, 120.0);
    EXPECT_EQ(comp.sampleRate, 96000.0f);
    EXPECT_EQ(comp.holdSamples, 24000);
    EXPECT_NEAR(comp.thresholdDb, -6.0f - 30.0f * std::pow(0.5f, 0.75f), 1e-5f);
}

TEST(CompressorFx, GainCurveHasASoftKneeAroundTheThreshold)
{
    CompressorFx comp;
    comp.prepare(kRate);
    float l = 0.0f;
    float r = 0.0f;
    comp.processSample(l, r, 0.5f, 0.5f, 1.0f, 120.0); // threshold -36 dB, ratio 8, knee 3 dB
    ASSERT_NEAR(comp.thresholdDb, -36.0f, 1e-5f);
    ASSERT_EQ(comp.ratio, 8.0f);
    ASSERT_NEAR(comp.kneeDb, 3.0f, 1e-6f);
    struct Case
    {
        float levelDb;
        float expectedDb;
    };
    const float slope = 1.0f / 8.0f - 1.0f;
    const Case cases[] = {
        {-60.0f, 0.0f},                       // well below the knee
        {-37.5f, 0.0f},                       // the knee's lower edge
        {-36.0f, slope * 1.5f * 1.5f / 6.0f}, // the threshold, inside the knee
        {-34.5f, slope * 1.5f},               // the knee's upper edge meets the line
        {0.0f, slope * 36.0f},                // well above
        {-200.0f, 0.0f},                      // levels are floored at -120 dB
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.levelDb);
        EXPECT_NEAR(comp.curveDb(std::pow(10.0f, c.levelDb / 20.0f)), c.expectedDb, 1e-3f);
    }
}

TEST(CompressorFx, SilenceAfterABurstLeavesCleanStateAndAllocatesNothing)
{
    CompressorFx comp;
    comp.prepare(kRate);
    std::vector<float> out(static_cast<std::size_t>(48000 * 10 + 4800));
    zavrin::test::AllocationScope scope;
    for (std::size_t i = 0; i < out.size(); ++i)
    {
        float l = i < 4800 ? (i % 61 < 30 ? 0.95f : -0.95f) : 0.0f;
        float r = -l;
        comp.processSample(l, r, 0.1f, 0.9f, 0.8f, 128.0);
        out[i] = l;
    }
    EXPECT_EQ(scope.count(), 0);
    zavrin::test::StateAudit audit;
    audit.add("envelope", comp.envelope);
    audit.add("slowLevel", comp.slowLevel);
    audit.addSamples("out", out);
    EXPECT_EQ(audit.problems, "");
    EXPECT_EQ(comp.envelope, 0.0f);
    EXPECT_EQ(out.back(), 0.0f);
}

TEST(CompressorFx, SilenceHandedOverInPiecesMatchesTheStageSampleBySample)
{
    // One compressor is handed every all-zero piece (zeros of both signs) at once, the other runs
    // sample by sample: a burst, a silence long enough for the envelope to reach zero, a tempo and
    // release change inside it, then the burst again; the hold count and envelopes must agree.
    struct Case
    {
        const char* name;
        float reduction;
        int piece;
    };
    const std::vector<float> burst = constant(0.8f, 4000);
    const std::vector<float> in = join(join(burst, constant(0.0f, 70000)), burst);
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    for (const Case c : {Case{"no reduction", 0.0f, 32}, Case{"some reduction", 0.6f, 7},
                         Case{"full reduction", 1.0f, 64}})
    {
        SCOPED_TRACE(c.name);
        CompressorFx quick;
        CompressorFx full;
        quick.prepare(kRate);
        full.prepare(kRate);
        bool rested = false;
        for (std::size_t start = 0; start < in.size(); start += static_cast<std::size_t>(c.piece))
        {
            const std::size_t n = std::min(static_cast<std::size_t>(c.piece), in.size() - start);
            Controls k;
            k.release = start < 50000 ? 0.0f : 0.2f;
            k.bpm = start < 50000 ? 120.0 : 90.0;
            k.reduction = c.reduction;
            std::vector<float> quickLeft(in.begin() + static_cast<std::ptrdiff_t>(start),
                                         in.begin() + static_cast<std::ptrdiff_t>(start + n));
            std::vector<float> quickRight(n);
            for (std::size_t i = 0; i < n; ++i)
                quickRight[i] = -0.5f * quickLeft[i];
            std::vector<float> fullLeft = quickLeft;
            std::vector<float> fullRight = quickRight;
            for (std::size_t i = 0; i < n; ++i)
                full.processSample(fullLeft[i], fullRight[i], k.attack, k.release, k.reduction, k.bpm);
            const bool silent = std::all_of(quickLeft.begin(), quickLeft.end(), [](float x) { return x == 0.0f; });
            rested = rested || (silent && quick.envelope == 0.0f);
            if (silent)
                quick.processSilence(quickLeft.data(), quickRight.data(), static_cast<int>(n), k.attack, k.release,
                                     k.reduction, k.bpm);
            else
                for (std::size_t i = 0; i < n; ++i)
                    quick.processSample(quickLeft[i], quickRight[i], k.attack, k.release, k.reduction, k.bpm);
            for (std::size_t i = 0; i < n; ++i)
            {
                ASSERT_EQ(bits(quickLeft[i]), bits(fullLeft[i])) << start + i;
                ASSERT_EQ(bits(quickRight[i]), bits(fullRight[i])) << start + i;
            }
            ASSERT_TRUE(bits(quick.envelope) == bits(full.envelope) && bits(quick.slowLevel) == bits(full.slowLevel) &&
                        quick.holdCounter == full.holdCounter && quick.releaseCoef == full.releaseCoef)
                << start;
        }
        EXPECT_TRUE(rested);
    }
}

TEST(CompressorFx, PiecesWithConstantControlsMatchTheStageSampleBySample)
{
    // One compressor takes each piece whole (the rack's path for controls that hold over a piece;
    // all-zero pieces go to processSilence), the other runs sample by sample. Swells and drops move
    // both envelopes both ways and re-arm the hold; a silence lets the envelope die out, zeros of
    // both signs and tiny values follow, and the controls change between pieces.
    std::vector<float> in;
    for (int i = 0; i < 30000; ++i)
    {
        const float swell = 0.5f + 0.45f * std::sin(static_cast<float>(i) * 0.0007f);
        in.push_back(swell * std::sin(static_cast<float>(i) * 0.05f) * (i % 9000 < 6000 ? 1.0f : 0.05f));
    }
    in.resize(in.size() + 40000, 0.0f);
    for (std::size_t i = 60000; i < 61000; ++i)
        in[i] = i % 3 == 0 ? -0.0f : (i % 3 == 1 ? 1e-30f : 0.0f);
    const std::vector<float> tail = constant(0.3f, 3000);
    in.insert(in.end(), tail.begin(), tail.end());
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };

    struct Case
    {
        const char* name;
        float reduction;
    };
    const Case cases[] = {{"no reduction", 0.0f}, {"some reduction", 0.6f}, {"full reduction", 1.0f}};
    for (const Case& c : cases)
    {
        for (const int piece : {1, 7, 64, 512})
        {
            SCOPED_TRACE(::testing::Message() << c.name << ", pieces of " << piece);
            CompressorFx whole;
            CompressorFx single;
            whole.prepare(kRate);
            single.prepare(kRate);
            bool held = false;
            for (std::size_t start = 0; start < in.size(); start += static_cast<std::size_t>(piece))
            {
                const std::size_t n = std::min(static_cast<std::size_t>(piece), in.size() - start);
                Controls k;
                k.attack = start < 20000 ? 0.1f : 0.7f;
                k.release = start < 45000 ? 0.0f : 0.4f;
                k.bpm = start < 45000 ? 140.0 : 80.0;
                k.reduction = c.reduction;
                std::vector<float> wholeLeft(in.begin() + static_cast<std::ptrdiff_t>(start),
                                             in.begin() + static_cast<std::ptrdiff_t>(start + n));
                std::vector<float> wholeRight(n);
                for (std::size_t i = 0; i < n; ++i)
                    wholeRight[i] = (i % 2 == 0 ? -0.7f : 0.4f) * wholeLeft[i];
                std::vector<float> singleLeft = wholeLeft;
                std::vector<float> singleRight = wholeRight;
                for (std::size_t i = 0; i < n; ++i)
                    single.processSample(singleLeft[i], singleRight[i], k.attack, k.release, k.reduction,
                                         k.bpm);
                const bool silent =
                    std::all_of(wholeLeft.begin(), wholeLeft.end(), [](float x) { return x == 0.0f; });
                if (silent)
                    whole.processSilence(wholeLeft.data(), wholeRight.data(), static_cast<int>(n), k.attack,
                                         k.release, k.reduction, k.bpm);
                else
                    whole.processBlock(wholeLeft.data(), wholeRight.data(), static_cast<int>(n), k.attack,
                                       k.release, k.reduction, k.bpm);
                for (std::size_t i = 0; i < n; ++i)
                {
                    ASSERT_EQ(bits(wholeLeft[i]), bits(singleLeft[i])) << start + i;
                    ASSERT_EQ(bits(wholeRight[i]), bits(singleRight[i])) << start + i;
                }
                ASSERT_TRUE(bits(whole.envelope) == bits(single.envelope) &&
                            bits(whole.slowLevel) == bits(single.slowLevel) &&
                            whole.holdCounter == single.holdCounter)
                    << start;
                held = held || (whole.holdCounter > 0 && whole.holdCounter < whole.holdSamples);
            }
            EXPECT_TRUE(held);
        }
    }
}

// Below the knee the gain curve is skipped; it must give exactly the curve's float for every level
// around the bound, at every reduction (each moves the threshold and the knee).
TEST(CompressorFx, TheQuietShortcutGivesTheCurveBitForBit)
{
    for (const float reduction : {0.05f, 0.3f, 0.5f, 0.77f, 1.0f})
    {
        SCOPED_TRACE(reduction);
        CompressorFx comp;
        comp.prepare(kRate);
        float l = 0.0f;
        float r = 0.0f;
        comp.processSample(l, r, 0.5f, 0.5f, reduction, 120.0);
        ASSERT_GT(comp.quietBelow, 0.0f);
        // Every float from 2 % under the bound to 2 % over it, then a coarse sweep of all levels.
        std::vector<float> levels;
        for (float v = comp.quietBelow * 0.98f; v < comp.quietBelow * 1.02f; v = std::nextafter(v, 1.0f))
            levels.push_back(v);
        for (float db = -200.0f; db < 10.0f; db += 0.01f)
            levels.push_back(std::pow(10.0f, db / 20.0f));
        int mismatches = 0;
        int shortcuts = 0;
        for (const float v : levels)
        {
            shortcuts += std::max(v, 0.000001f) < comp.quietBelow ? 1 : 0;
            mismatches += std::bit_cast<std::uint32_t>(comp.curveDbFast(v)) !=
                                  std::bit_cast<std::uint32_t>(comp.curveDb(v))
                              ? 1
                              : 0;
        }
        EXPECT_EQ(mismatches, 0);
        EXPECT_GT(shortcuts, 1000);
    }
}
