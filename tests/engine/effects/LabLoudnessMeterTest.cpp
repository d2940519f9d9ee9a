/*
 * Plays generated sines and silence into a loudness meter and compares its momentary, short-term
 * and band readings with values worked out by hand. The tests construct their own meters, push
 * samples through `feed`, then read the results straight from the meter's public fields. Except in
 * the chunking test, which uses meters as constructed, `prepare` comes before any samples because
 * the block counts of the windows follow from the sample rate. A reading of exactly -120 is the
 * floor, so silence can be compared with equality while tones need a tolerance.
 */
#include "engine/effects/LabLoudnessMeter.h"

#include "EffectTestSignals.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace zavrin;
using zavrin::test::sineWave;

namespace
{

// Feeds the meter in blocks of `chunk` samples.
void feed(LabLoudnessMeter& meter, const std::vector<float>& left, const std::vector<float>& right,
          int chunk = 256)
{
    // The length of `left` alone bounds the loop, so `right` must be at least as long, and `chunk`
    // must be positive or `i` never advances. The last block may be shorter.
    for (std::size_t i = 0; i < left.size(); i += static_cast<std::size_t>(chunk))
    {
        const int n = static_cast<int>(std::min(left.size() - i, static_cast<std::size_t>(chunk)));
        meter.process(left.data() + i, right.data() + i, n);
    }
}

std::vector<float> zeros(std::size_t n)
{
    return std::vector<float>(n, 0.0f);
}

} // namespace

TEST(LabLoudnessMeter, FullScale1kHzSineReadsAsTheStandardSays)
{
    struct Case
    {
        const char* name;
        double sampleRate;
        bool bothChannels;
        float lufs;
    };
    // A full-scale sine has a mean square of 0.5, and 10 * log10(0.5) is -3.01. Channel powers are
    // summed, so the same tone on both gives 1.0, which is 0 LUFS.
    const Case cases[] = {
        {"one channel at 48 kHz", 48000.0, false, -3.01f},
        {"one channel at 44.1 kHz", 44100.0, false, -3.01f},
        {"one channel at 96 kHz", 96000.0, false, -3.01f},
        {"both channels add", 48000.0, true, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto meter = std::make_unique<LabLoudnessMeter>();
        meter->prepare(c.sampleRate);
        // 3.2 s outlasts the 3 s short-term window, so both windows hold nothing but tone and the
        // filters' onset has dropped out.
        const auto n = static_cast<std::size_t>(3.2 * c.sampleRate);
        const std::vector<float> tone = sineWave(1000.0, c.sampleRate, static_cast<int>(n));
        feed(*meter, tone, c.bothChannels ? tone : zeros(n));
        EXPECT_NEAR(meter->momentaryLufs, c.lufs, 0.03f);
        EXPECT_NEAR(meter->shortTermLufs, c.lufs, 0.03f);
    }
}

TEST(LabLoudnessMeter, MomentaryReadingIsReadyAfter600Blocks)
{
    auto meter = std::make_unique<LabLoudnessMeter>();
    meter->prepare(48000.0);
    EXPECT_EQ(meter->momentaryLufs, -120.0f);
    // 600 blocks of 32 samples are 19200 samples, exactly 400 ms at 48 kHz.
    const std::vector<float> tone = sineWave(1000.0, 48000.0, 600 * 32);
    feed(*meter, tone, zeros(tone.size()), 32);
    EXPECT_EQ(meter->blocksSeen, 600);
    EXPECT_NEAR(meter->momentaryLufs, -3.01f, 0.03f);
}

TEST(LabLoudnessMeter, WindowsCoverTheirOwnLengthsOfBlocks)
{
    struct Case
    {
        double sampleRate;
        int momentaryBlocks;
        int shortTermBlocks;
        double limitedRate;
    };
    // Blocks are 32 samples: 0.4 s at 44.1 kHz is 551.25 blocks, kept as 551, and 3 s is 4134.375,
    // kept as 4134. Rates above 192 kHz are limited to it, so 384 kHz gets the 192 kHz counts.
    for (const Case c : {Case{48000.0, 600, 4500, 48000.0}, Case{44100.0, 551, 4134, 44100.0},
                         Case{8000.0, 100, 750, 8000.0}, Case{192000.0, 2400, 18000, 192000.0},
                         Case{384000.0, 2400, 18000, 192000.0}})
    {
        SCOPED_TRACE(c.sampleRate);
        auto meter = std::make_unique<LabLoudnessMeter>();
        meter->prepare(c.sampleRate);
        EXPECT_EQ(meter->momentaryBlocks, c.momentaryBlocks);
        EXPECT_EQ(meter->shortTermBlocks, c.shortTermBlocks);
        EXPECT_EQ(meter->sampleRate, c.limitedRate);
    }
}

TEST(LabLoudnessMeter, MomentaryForgetsAfter400msAndShortTermAfter3s)
{
    auto meter = std::make_unique<LabLoudnessMeter>();
    meter->prepare(48000.0);
    const std::vector<float> tone = sineWave(1000.0, 48000.0, 48000);
    feed(*meter, tone, zeros(tone.size()));

    // Half a second of silence: the momentary window is empty, the short-term one is half tone.
    feed(*meter, zeros(24000), zeros(24000));
    EXPECT_EQ(meter->momentaryLufs, -120.0f);
    // One second of tone in the 1.5 s heard so far gives -3.01 - 1.76 = -4.77. The mean is taken
    // over the blocks seen, not over the full 3 s, which would read about -7.78.
    EXPECT_NEAR(meter->shortTermLufs, -3.01f - 10.0f * std::log10(1.5f), 0.05f);

    // A little over three seconds after the tone ended (its filter ringing included), it has left
    // the short-term window as well.
    feed(*meter, zeros(124800), zeros(124800));
    EXPECT_EQ(meter->shortTermLufs, -120.0f);
    EXPECT_EQ(meter->bandDb, -120.0f);
}

TEST(LabLoudnessMeter, BandLevelFollowsTheBandAround5700Hz)
{
    struct Case
    {
        double hz;
        float minDb;
        float maxDb;
    };
    // The tone is on both channels, yet the in-band case expects -3.01 and not 0: unlike the
    // loudness readings, the band level does not rise when a second identical channel is added.
    for (const Case c :
         {Case{5657.0, -3.11f, -2.91f}, Case{1000.0, -100.0f, -18.0f}, Case{18000.0, -100.0f, -10.0f}})
    {
        SCOPED_TRACE(c.hz);
        auto meter = std::make_unique<LabLoudnessMeter>();
        meter->prepare(48000.0);
        const std::vector<float> tone = sineWave(c.hz, 48000.0, 48000);
        feed(*meter, tone, tone);
        EXPECT_GT(meter->bandDb, c.minDb);
        EXPECT_LT(meter->bandDb, c.maxDb);
    }
}

TEST(LabLoudnessMeter, SilenceAndResetReadMinus120)
{
    auto meter = std::make_unique<LabLoudnessMeter>();
    meter->prepare(48000.0);
    feed(*meter, zeros(48000), zeros(48000));
    EXPECT_EQ(meter->momentaryLufs, -120.0f);
    EXPECT_EQ(meter->shortTermLufs, -120.0f);
    EXPECT_EQ(meter->bandDb, -120.0f);

    // Far below the floor reads the floor too.
    const std::vector<float> faint = sineWave(1000.0, 48000.0, 48000, 1e-7f);
    // Both channels at amplitude 1e-7 add up to about -140, well under the floor.
    feed(*meter, faint, faint);
    EXPECT_EQ(meter->momentaryLufs, -120.0f);

    const std::vector<float> tone = sineWave(1000.0, 48000.0, 48000);
    feed(*meter, tone, tone);
    // Without a loud reading first, the checks after `reset` would pass even if it did nothing.
    ASSERT_GT(meter->momentaryLufs, -10.0f);
    meter->reset();
    EXPECT_EQ(meter->momentaryLufs, -120.0f);
    EXPECT_EQ(meter->shortTermLufs, -120.0f);
    EXPECT_EQ(meter->bandDb, -120.0f);
    EXPECT_EQ(meter->blocksSeen, 0);
    // Nothing of the tone is left in the filters.
    feed(*meter, zeros(64), zeros(64));
    EXPECT_EQ(meter->momentaryLufs, -120.0f);
}

TEST(LabLoudnessMeter, ResultsDoNotDependOnHowTheSamplesAreChunked)
{
    const std::vector<float> left = sineWave(440.0, 48000.0, 60000, 0.7f);
    const std::vector<float> right = sineWave(6000.0, 48000.0, 60000, 0.2f);
    auto reference = std::make_unique<LabLoudnessMeter>();
    // 60000 samples are exactly 1875 blocks of 32, so the reference never splits a block across
    // calls. Chunks of 1, 7 and 100 do, so the meter has to carry a partial block from one call to
    // the next, and 4096 packs 128 blocks into one call.
    feed(*reference, left, right, 32);
    for (int chunk : {1, 7, 100, 4096})
    {
        SCOPED_TRACE(chunk);
        auto meter = std::make_unique<LabLoudnessMeter>();
        // Opened after the meter is built, so only allocations made while processing are counted.
        zavrin::test::AllocationScope scope;
        feed(*meter, left, right, chunk);
        EXPECT_EQ(scope.count(), 0);
        // Exact equality is intended: chunking must not change the order of the arithmetic, not
        // even by a rounding error.
        EXPECT_EQ(meter->momentaryLufs, reference->momentaryLufs);
        EXPECT_EQ(meter->shortTermLufs, reference->shortTermLufs);
        EXPECT_EQ(meter->bandDb, reference->bandDb);
    }
}
