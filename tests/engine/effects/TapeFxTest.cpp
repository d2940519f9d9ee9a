#include "engine/effects/TapeFx.h"

#include "EffectTestSignals.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

using namespace zavrin;
using zavrin::test::amplitudeAt;
using zavrin::test::sineWave;
using zavrin::test::toDb;

namespace
{

// Runs both channels (the right one inverted) in blocks of 256; returns the left output.
std::vector<float> run(TapeFx& tape, const std::vector<float>& in, bool on = true)
{
    std::vector<float> left = in;
    std::vector<float> right(in.size());
    for (std::size_t i = 0; i < in.size(); ++i)
        right[i] = -in[i];
    for (std::size_t i = 0; i < in.size(); i += 256)
        tape.process(left.data() + i, right.data() + i,
                     static_cast<int>(std::min<std::size_t>(256, in.size() - i)), on);
    return left;
}

bool channelStateIsZero(const TapeFx::Channel& ch)
{
    const auto zero = [](const sympathetic::SvfState& s) { return s.ic1eq == 0.0f && s.ic2eq == 0.0f; };
    const auto zeroPath = [](const HalfbandPath& p)
    {
        for (int i = 0; i < p.sections; ++i)
            if (p.xPrevious[static_cast<std::size_t>(i)] != 0.0f ||
                p.yPrevious[static_cast<std::size_t>(i)] != 0.0f)
                return false;
        return true;
    };
    return ch.preInPrevious == 0.0f && ch.preOutPrevious == 0.0f && ch.deInPrevious == 0.0f &&
           ch.deOutPrevious == 0.0f && zero(ch.antiAliasState) && zero(ch.lowCutState) &&
           zero(ch.bumpState) && zero(ch.dipState) && zeroPath(ch.firstInterpolator.path0) &&
           zeroPath(ch.firstInterpolator.path1) && zeroPath(ch.secondInterpolator.path0) &&
           zeroPath(ch.secondDecimator.path1) && ch.firstDecimator.held == 0.0f &&
           ch.secondDecimator.held == 0.0f;
}

} // namespace

TEST(TapeFx, SmallSignalsKeepTheMidsAndGetATapeLowEndAtEveryRate)
{
    struct Band
    {
        double hz;
        double minDb;
        double maxDb;
    };
    const Band bands[] = {
        {10.0, -100.0, -12.0}, // the steep cut below about 23 Hz
        {35.0, 1.5, 2.5},      // the bump
        {100.0, -1.5, -0.5},   // the dip
        {1000.0, -0.1, 0.1},   // the emphasis pair and the curve cancel in the mids
        {15000.0, -0.6, -0.2}, // only the gentle anti-alias filter is left at the top
    };
    struct Rate
    {
        double sampleRate;
        bool fourTimes;
    };
    for (const Rate rate : {Rate{44100.0, true}, Rate{48000.0, true}, Rate{96000.0, false}})
    {
        SCOPED_TRACE(rate.sampleRate);
        for (const Band& b : bands)
        {
            SCOPED_TRACE(b.hz);
            TapeFx tape;
            tape.prepare(rate.sampleRate);
            EXPECT_EQ(tape.fourTimes, rate.fourTimes);
            const int count = static_cast<int>(3 * rate.sampleRate);
            const std::vector<float> out = run(tape, sineWave(b.hz, rate.sampleRate, count, 0.01f));
            const auto begin = static_cast<std::size_t>(count / 3);
            const double db = toDb(amplitudeAt(out, b.hz, rate.sampleRate, begin, out.size()) / 0.01);
            EXPECT_GT(db, b.minDb);
            EXPECT_LT(db, b.maxDb);
        }
    }
}

TEST(TapeFx, CurveIsCentredWithUnitySlopeAndMeetsItsLimitsUnevenly)
{
    TapeFx tape;
    EXPECT_EQ(TapeFx::curve(0.0f), tape.curveOffset);
    const float slope = (TapeFx::curve(1e-3f) - TapeFx::curve(-1e-3f)) / 2e-3f * tape.curveGain;
    EXPECT_NEAR(slope, 1.0f, 0.002f);

    struct Case
    {
        float u;
        bool atLimit;
    };
    const Case cases[] = {{3.163f, false}, {3.165f, true}, {-3.322f, false}, {-3.324f, true},
                          {1.0f, false},   {-1.0f, false}, {10.0f, true},    {-10.0f, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.u);
        const float v = TapeFx::curve(c.u);
        EXPECT_EQ(std::fabs(v) == 1.0f, c.atLimit);
        EXPECT_LE(std::fabs(v), 1.0f);
    }
    // The polynomial meets the limits with zero slope: no step where it hands over.
    EXPECT_NEAR(TapeFx::curve(3.1640f), 1.0f, 1e-6f);
}

TEST(TapeFx, ZeroInputGivesExactZeros)
{
    TapeFx tape;
    tape.prepare(48000.0);
    const std::vector<float> out = run(tape, std::vector<float>(48000, 0.0f));
    for (std::size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], 0.0f) << i;
}

TEST(TapeFx, TheFirstBlockFadesFromTheInputToTheTapeSoundInTwentyMilliseconds)
{
    TapeFx tape;
    tape.prepare(48000.0);
    TapeFx twin = tape; // the same stage without the fade, run one channel at a time

    const std::vector<float> in = sineWave(220.0, 48000.0, 2048, 0.8f);
    const std::vector<float> out = run(tape, in);
    for (std::size_t i = 0; i < in.size(); ++i)
    {
        const float y = twin.tapeChannel(twin.channels[0], in[i]);
        const float fade = std::min(1.0f, static_cast<float>(i + 1) / 960.0f);
        ASSERT_NEAR(out[i], in[i] + fade * (y - in[i]), 2e-5f) << i;
        if (i >= 960)
        {
            ASSERT_EQ(out[i], y) << i;
        }
    }
}

TEST(TapeFx, BothChannelsTogetherSoundBitForBitAsEachChannelAloneAtBothOversamplings)
{
    // Different signals on the two sides, loud enough to drive the curve into its flat ends, and
    // blocks of odd lengths: the machine keeps each channel's state apart across blocks.
    for (double rate : {48000.0, 96000.0})
    {
        SCOPED_TRACE(rate);
        TapeFx tape;
        tape.prepare(rate);
        TapeFx twin = tape;
        const std::vector<float> a = sineWave(97.0, rate, 6000, 2.5f);
        const std::vector<float> b = sineWave(3150.0, rate, 6000, 0.3f);
        std::vector<float> left = a;
        std::vector<float> right = b;
        for (std::size_t i = 0; i < right.size(); ++i)
            right[i] += i % 3 == 0 ? 0.2f : -0.1f;
        const std::vector<float> inRight = right;
        for (std::size_t i = 0; i < left.size(); i += 77)
            tape.process(left.data() + i, right.data() + i,
                         static_cast<int>(std::min<std::size_t>(77, left.size() - i)), true);
        // Past the 20 ms fade-in the output is the machine's own.
        const auto fadeLength = static_cast<std::size_t>(0.02 * rate);
        for (std::size_t i = 0; i < left.size(); ++i)
        {
            const float yL = twin.tapeChannel(twin.channels[0], a[i]);
            const float yR = twin.tapeChannel(twin.channels[1], inRight[i]);
            if (i < fadeLength)
                continue;
            ASSERT_EQ(left[i], yL) << i;
            ASSERT_EQ(right[i], yR) << i;
        }
    }
}

TEST(TapeFx, ASideFallingSilentBesideSoundFlushesItsFilterStatesAsThatChannelAlone)
{
    // The right side stops dead while the left keeps sounding, so the stage never parks: the
    // right side's filter states fade below the flush floor and are zeroed, lane by lane, while
    // the left side's lanes in the same vectors stay large. The tiny values reach the right output
    // (nothing rounds them away), so a flush missed or misplaced changes its bits.
    for (const bool wide : {true, false})
    {
        for (const int block : {64, 77})
        {
            SCOPED_TRACE(::testing::Message() << "blocks of " << block << (wide ? ", wide" : ", plain"));
            TapeFx tape;
            tape.wideInstructions = wide;
            TapeFx twin = tape;
            const std::vector<float> left = sineWave(440.0, 48000.0, 48000, 0.5f);
            std::vector<float> right = sineWave(97.0, 48000.0, 2000, 0.8f);
            right.resize(left.size(), 0.0f);
            std::vector<float> outLeft = left;
            std::vector<float> outRight = right;
            for (std::size_t i = 0; i < left.size(); i += static_cast<std::size_t>(block))
                tape.process(outLeft.data() + i, outRight.data() + i,
                             static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), left.size() - i)),
                             true);
            const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
            bool tinyOut = false;
            for (std::size_t i = 0; i < left.size(); ++i)
            {
                const float yL = twin.tapeChannel(twin.channels[0], left[i]);
                const float yR = twin.tapeChannel(twin.channels[1], right[i]);
                if (i < 960) // the 20 ms fade-in
                    continue;
                ASSERT_EQ(bits(outLeft[i]), bits(yL)) << i;
                ASSERT_EQ(bits(outRight[i]), bits(yR)) << i;
                tinyOut = tinyOut || (yR != 0.0f && std::fabs(yR) < 1e-20f);
            }
            // The fixture reaches what it is for: the right side's output passed through the tiny
            // range, and its fast anti-alias filter was flushed to zero beside a sounding left side.
            EXPECT_TRUE(tinyOut);
            EXPECT_EQ(tape.channels[1].antiAliasState.ic1eq, 0.0f);
            EXPECT_EQ(tape.channels[1].antiAliasState.ic2eq, 0.0f);
            EXPECT_NE(tape.channels[0].antiAliasState.ic2eq, 0.0f);
        }
    }
}

TEST(TapeFx, SwitchingOffFadesOutAndThenPassesBlocksUntouched)
{
    TapeFx tape;
    tape.prepare(48000.0);
    const std::vector<float> in = sineWave(330.0, 48000.0, 9600, 0.7f);
    run(tape, std::vector<float>(in.begin(), in.begin() + 4800));

    std::vector<float> left(in.begin() + 4800, in.end());
    std::vector<float> right(left.size(), 0.0f);
    tape.process(left.data(), right.data(), 2048, false); // 960 samples fade out, the block ends
    EXPECT_FALSE(tape.running);
    EXPECT_GT(std::fabs(left[100] - in[4900]), 1e-4f);
    EXPECT_EQ(left[1000], in[5800]); // faded out: the input itself
    tape.process(left.data() + 2048, right.data() + 2048, 2752, false);
    for (std::size_t i = 2048; i < left.size(); ++i)
        ASSERT_EQ(left[i], in[4800 + i]) << i;
}

TEST(TapeFx, QuietOutputOnSilentInputZeroesTheStateUntilSoundReturns)
{
    TapeFx tape;
    tape.prepare(48000.0);
    std::vector<float> left(48000, 0.0f);
    std::vector<float> right(48000, 0.0f);
    const std::vector<float> burst = sineWave(80.0, 48000.0, 4800, 0.9f);
    for (std::size_t i = 0; i < burst.size(); ++i)
    {
        left[i] = burst[i];
        right[i] = 0.5f * burst[i];
    }
    for (std::size_t i = 0; i < left.size(); i += 240)
        tape.process(left.data() + i, right.data() + i, 240, true);

    // Find where both outputs have stayed below 1e-7 for 2 ms (96 samples) of silent input.
    std::size_t quietRun = 0;
    std::size_t zeroedAt = 0;
    for (std::size_t i = 4800; i < left.size() && zeroedAt == 0; ++i)
    {
        quietRun = std::fabs(left[i]) < 1e-7f && std::fabs(right[i]) < 1e-7f ? quietRun + 1 : 0;
        if (quietRun == 96)
            zeroedAt = i;
    }
    ASSERT_GT(zeroedAt, 0u);
    EXPECT_NE(left[zeroedAt - 1], 0.0f); // quiet, but not yet zero
    for (std::size_t i = zeroedAt; i < left.size(); ++i)
    {
        ASSERT_EQ(left[i], 0.0f) << i;
        ASSERT_EQ(right[i], 0.0f) << i;
    }
    EXPECT_TRUE(tape.silenced);
    EXPECT_TRUE(channelStateIsZero(tape.channels[0]));
    EXPECT_TRUE(channelStateIsZero(tape.channels[1]));

    const std::vector<float> again = run(tape, sineWave(440.0, 48000.0, 480, 0.5f));
    EXPECT_FALSE(tape.silenced);
    EXPECT_GT(std::fabs(again.back()), 0.01f);
}

TEST(TapeFx, AParkedMachineSkipsNearSilentInputAndWakesOnSound)
{
    TapeFx tape;
    tape.prepare(48000.0);
    run(tape, sineWave(200.0, 48000.0, 2400, 0.8f));
    run(tape, std::vector<float>(48000, 0.0f));
    ASSERT_TRUE(tape.silenced);

    // Input far below hearing (1e-16, -320 dBFS) leaves the parked machine untouched and silent.
    const std::vector<float> out = run(tape, std::vector<float>(4800, 1e-16f));
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; }));
    EXPECT_TRUE(channelStateIsZero(tape.channels[0]));
    EXPECT_TRUE(channelStateIsZero(tape.channels[1]));
    EXPECT_TRUE(tape.silenced);

    const std::vector<float> again = run(tape, sineWave(440.0, 48000.0, 480, 0.5f));
    EXPECT_FALSE(tape.silenced);
    EXPECT_GT(std::fabs(again.back()), 0.01f);
}

TEST(TapeFx, SilenceAfterABurstLeavesCleanStateAndAllocatesNothing)
{
    for (double rate : {48000.0, 96000.0})
    {
        SCOPED_TRACE(rate);
        TapeFx tape;
        tape.prepare(rate);
        const auto total = static_cast<std::size_t>(rate * 10.1);
        std::vector<float> left(total, 0.0f);
        std::vector<float> right(total, 0.0f);
        for (std::size_t i = 0; i < static_cast<std::size_t>(rate / 10); ++i)
        {
            left[i] = i % 37 < 18 ? 0.98f : -0.98f;
            right[i] = -left[i];
        }
        zavrin::test::AllocationScope scope;
        for (std::size_t i = 0; i < total; i += 512)
            tape.process(left.data() + i, right.data() + i,
                         static_cast<int>(std::min<std::size_t>(512, total - i)), true);
        EXPECT_EQ(scope.count(), 0);

        zavrin::test::StateAudit audit;
        audit.addSamples("left", left);
        audit.addSamples("right", right);
        for (const TapeFx::Channel& ch : tape.channels)
        {
            audit.add("preIn", ch.preInPrevious);
            audit.add("preOut", ch.preOutPrevious);
            audit.add("deIn", ch.deInPrevious);
            audit.add("deOut", ch.deOutPrevious);
            audit.add("firstInterpolator", ch.firstInterpolator);
            audit.add("secondInterpolator", ch.secondInterpolator);
            audit.add("firstDecimator", ch.firstDecimator);
            audit.add("secondDecimator", ch.secondDecimator);
            audit.add("antiAlias", ch.antiAliasState);
            audit.add("lowCut", ch.lowCutState);
            audit.add("bump", ch.bumpState);
            audit.add("dip", ch.dipState);
        }
        EXPECT_EQ(audit.problems, "");
        EXPECT_EQ(left.back(), 0.0f);
        EXPECT_EQ(right.back(), 0.0f);
    }
}

TEST(TapeFx, SilenceSkippedWhileParkedSoundsBitForBitAsTheFullWork)
{
    // One tape hands a parked stretch of silence straight back, the other runs the machine's loop:
    // sound, a silence that parks it, zeros of both signs and far-below-hearing values, a switch
    // off and on (the fade moves, so the loop runs), then sound again; in blocks of several sizes.
    std::vector<float> in = sineWave(200.0, 48000.0, 4800, 0.8f);
    in.resize(in.size() + 60000, 0.0f);
    for (std::size_t i = 30000; i < 31000; ++i)
        in[i] = i % 2 == 0 ? -0.0f : 1e-16f;
    const std::vector<float> tail = sineWave(440.0, 48000.0, 4800, 0.5f);
    in.insert(in.end(), tail.begin(), tail.end());
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    for (const int block : {64, 13, 256})
    {
        SCOPED_TRACE(block);
        TapeFx quick;
        TapeFx full;
        full.skipSilence = false;
        std::vector<float> quickLeft = in;
        std::vector<float> quickRight(in.size());
        for (std::size_t i = 0; i < in.size(); ++i)
            quickRight[i] = -in[i];
        std::vector<float> fullLeft = quickLeft;
        std::vector<float> fullRight = quickRight;
        bool parked = false;
        for (std::size_t i = 0; i < in.size(); i += static_cast<std::size_t>(block))
        {
            const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), in.size() - i));
            const bool on = i < 40000 || i > 41000;
            quick.process(quickLeft.data() + i, quickRight.data() + i, n, on);
            full.process(fullLeft.data() + i, fullRight.data() + i, n, on);
            for (std::size_t k = i; k < i + static_cast<std::size_t>(n); ++k)
            {
                ASSERT_EQ(bits(quickLeft[k]), bits(fullLeft[k])) << k;
                ASSERT_EQ(bits(quickRight[k]), bits(fullRight[k])) << k;
            }
            ASSERT_TRUE(bits(quick.fade) == bits(full.fade) && quick.silenced == full.silenced &&
                        quick.silentSamples == full.silentSamples && quick.quietSamples == full.quietSamples &&
                        quick.running == full.running)
                << i;
            parked = parked || quick.silenced;
        }
        EXPECT_TRUE(parked);
        EXPECT_TRUE(channelStateIsZero(quick.channels[0]) == channelStateIsZero(full.channels[0]));
    }
}

namespace
{

// The stage one sample and one channel at a time, written out plainly: the fade, the parking on
// silence and the switch, around the one-channel machine (tapeChannel). Blocks as the stage gets them.
struct SampleBySampleTape
{
    TapeFx machine;
    bool running = false;
    float fade = 0.0f;
    int silentSamples = 0;
    int quietSamples = 0;
    bool silenced = false;

    void clear()
    {
        for (TapeFx::Channel& ch : machine.channels)
            ch.clearState();
    }

    void process(float* left, float* right, int count, bool on)
    {
        if (!running)
        {
            if (!on)
                return;
            clear();
            fade = 0.0f;
            silentSamples = 0;
            quietSamples = 0;
            silenced = false;
            running = true;
        }
        for (int i = 0; i < count; ++i)
        {
            const float xL = left[i];
            const float xR = right[i];
            const bool silentInput = std::fabs(xL) < 1e-15f && std::fabs(xR) < 1e-15f;
            const float step = machine.fadeStep;
            if (silenced && silentInput)
            {
                fade = on ? std::min(1.0f, fade + step) : std::max(0.0f, fade - step);
                left[i] = xL - fade * xL;
                right[i] = xR - fade * xR;
                continue;
            }
            const float yL = machine.tapeChannel(machine.channels[0], xL);
            const float yR = machine.tapeChannel(machine.channels[1], xR);
            fade = on ? std::min(1.0f, fade + step) : std::max(0.0f, fade - step);
            left[i] = fade < 1.0f ? xL + fade * (yL - xL) : yL;
            right[i] = fade < 1.0f ? xR + fade * (yR - xR) : yR;
            if (!silentInput)
            {
                silentSamples = 0;
                quietSamples = 0;
                silenced = false;
            }
            else if (!silenced)
            {
                ++silentSamples;
                const bool quiet = std::fabs(left[i]) < 1e-7f && std::fabs(right[i]) < 1e-7f;
                quietSamples = quiet ? quietSamples + 1 : 0;
                if (quietSamples >= machine.quietLimit || silentSamples >= machine.silenceLimit)
                {
                    clear();
                    left[i] = 0.0f;
                    right[i] = 0.0f;
                    silenced = true;
                }
            }
        }
        if (!on && fade <= 0.0f)
            running = false;
    }
};

void useDesign(TapeFx& tape, const HalfbandDesign& design)
{
    for (TapeFx::Channel& ch : tape.channels)
    {
        ch.firstInterpolator.setup(design);
        ch.firstDecimator.setup(design);
        ch.secondInterpolator.setup(design);
        ch.secondDecimator.setup(design);
    }
}

} // namespace

TEST(TapeFx, EveryBlockSizeSoundsBitForBitAsTheStageRunSampleBySample)
{
    // Sound on both sides, a silence that starts mid-block and parks the stage, zeros of both signs
    // and far-below-hearing values while parked, sound again, the switch fading out (and the stage
    // stopping) and back in, and a silence that is cut short before it parks.
    std::vector<float> left = sineWave(150.0, 48000.0, 4801, 0.9f);
    left.resize(left.size() + 30000, 0.0f);
    for (std::size_t i = 20000; i < 21000; ++i)
        left[i] = i % 2 == 0 ? -0.0f : 1e-16f;
    const std::vector<float> again = sineWave(523.0, 48000.0, 14000, 1.7f);
    left.insert(left.end(), again.begin(), again.end());
    left.resize(left.size() + 50, 0.0f);
    const std::vector<float> last = sineWave(61.0, 48000.0, 9000, 0.4f);
    left.insert(left.end(), last.begin(), last.end());
    left.resize(left.size() + 3000, 0.0f);
    std::vector<float> right(left.size());
    for (std::size_t i = 0; i < left.size(); ++i)
        right[i] = 0.5f * left[i] + (i % 5 == 0 && left[i] != 0.0f ? 0.01f : 0.0f);
    // Off for a while twice: once long enough to stop, once only part of the fade.
    const auto switchedOn = [](std::size_t i)
    { return (i < 36000 || i > 39000) && (i < 44000 || i > 44500); };
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };

    // The shipped half-band design, and a longer one whose section count the lanes learn at run time.
    struct Design
    {
        const char* name;
        HalfbandDesign design;
    };
    const Design designs[] = {{"shipped design", kHalfbandDesign}, {"ten coefficients", designHalfband(10)}};
    ASSERT_NE(designs[0].design.count, designs[1].design.count);
    // The stage's wider build where the processor has one, and its plain build.
    for (const bool wide : {true, false})
    {
        for (const Design& d : designs)
        {
            for (const double rate : {48000.0, 96000.0})
            {
                // Blocks of one to three samples end the stereo machine's run-ahead of its stages
                // at every point.
                for (const int block : {1, 2, 3, 7, 64, 512})
                {
                    SCOPED_TRACE(::testing::Message() << d.name << ", " << rate << " Hz, blocks of " << block
                                                      << (wide ? ", wide instructions" : ", plain instructions"));
                    TapeFx tape;
                    tape.prepare(rate);
                    tape.wideInstructions = wide;
                    useDesign(tape, d.design);
                    SampleBySampleTape model;
                    model.machine.prepare(rate);
                    useDesign(model.machine, d.design);
                    std::vector<float> tapeLeft = left;
                    std::vector<float> tapeRight = right;
                    std::vector<float> modelLeft = left;
                    std::vector<float> modelRight = right;
                    bool parked = false;
                    bool stopped = false;
                    for (std::size_t i = 0; i < left.size(); i += static_cast<std::size_t>(block))
                    {
                        const auto length = std::min<std::size_t>(static_cast<std::size_t>(block), left.size() - i);
                        const int n = static_cast<int>(length);
                        const bool on = switchedOn(i);
                        tape.process(tapeLeft.data() + i, tapeRight.data() + i, n, on);
                        model.process(modelLeft.data() + i, modelRight.data() + i, n, on);
                        for (std::size_t k = i; k < i + static_cast<std::size_t>(n); ++k)
                        {
                            ASSERT_EQ(bits(tapeLeft[k]), bits(modelLeft[k])) << k;
                            ASSERT_EQ(bits(tapeRight[k]), bits(modelRight[k])) << k;
                        }
                        ASSERT_TRUE(bits(tape.fade) == bits(model.fade) && tape.silenced == model.silenced &&
                                    tape.silentSamples == model.silentSamples &&
                                    tape.quietSamples == model.quietSamples && tape.running == model.running)
                            << i;
                        parked = parked || tape.silenced;
                        stopped = stopped || !tape.running;
                    }
                    EXPECT_TRUE(parked);
                    EXPECT_TRUE(stopped);
                }
            }
        }
    }
}

TEST(TapeFx, AParkedStageWakesForOneSampleAtTheFloorAnywhereInABlock)
{
    // A parked, fully-on stage hands a block back as silence only when every sample of both sides
    // is below the floor. One sample at the floor or above (or not a number), on either side, at
    // any place of a block (those taken four at a time and those after them), must make it run
    // the machine, exactly as a stage that never skips does.
    TapeFx parked;
    std::vector<float> sound = sineWave(300.0, 48000.0, 4800, 0.7f);
    sound.resize(sound.size() + 30000, 0.0f);
    run(parked, sound);
    ASSERT_TRUE(parked.silenced);
    ASSERT_EQ(parked.fade, 1.0f);
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    const float loud[] = {1e-15f, -1e-15f, 3e-9f, std::numeric_limits<float>::quiet_NaN(),
                          -std::numeric_limits<float>::infinity()};
    for (const int block : {13, 64})
        for (int at = 0; at < block; ++at)
            for (const bool onRight : {false, true})
                for (const float value : loud)
                {
                    SCOPED_TRACE(::testing::Message() << "block " << block << ", sample " << at
                                                      << (onRight ? " right " : " left ") << value);
                    TapeFx quick = parked;
                    TapeFx full = parked;
                    full.skipSilence = false;
                    std::vector<float> left(static_cast<std::size_t>(block));
                    std::vector<float> right(static_cast<std::size_t>(block));
                    for (int i = 0; i < block; ++i)
                    {
                        left[static_cast<std::size_t>(i)] = i % 2 == 0 ? -0.0f : 9e-16f;
                        right[static_cast<std::size_t>(i)] = i % 3 == 0 ? 1e-16f : -9e-16f;
                    }
                    (onRight ? right : left)[static_cast<std::size_t>(at)] = value;
                    std::vector<float> fullLeft = left;
                    std::vector<float> fullRight = right;
                    quick.process(left.data(), right.data(), block, true);
                    full.process(fullLeft.data(), fullRight.data(), block, true);
                    for (std::size_t i = 0; i < left.size(); ++i)
                    {
                        ASSERT_EQ(bits(left[i]), bits(fullLeft[i])) << i;
                        ASSERT_EQ(bits(right[i]), bits(fullRight[i])) << i;
                    }
                    ASSERT_TRUE(quick.silenced == full.silenced && quick.silentSamples == full.silentSamples &&
                                quick.quietSamples == full.quietSamples && bits(quick.fade) == bits(full.fade));
                }
}
