/*
 * Drives banks of state variable filter bands and checks them in two ways: by gain measured on
 * sines, and by bit-for-bit comparison of runs that must agree. Bands are aimed at a centre, width
 * and gain, the count of aimed bands is set, and a tick then moves the glided values before
 * samples are processed. Most tests follow that order and also read the banks' inner arrays
 * directly. The later tests run several banks in vector lanes, where states are given back before
 * the banks tick and taken again afterwards. Noise comes from fixed seeds, so a failing sample
 * recurs at the same place.
 */
#include "engine/effects/SympatheticFilterBanks.h"

#include "EffectTestSignals.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <numbers>
#include <vector>

using namespace zavrin;
using zavrin::test::amplitudeAt;
using zavrin::test::sineWave;

namespace
{

// With the tick of 32 samples used throughout, this rate gives 1500 ticks per second.
constexpr double kRate = 48000.0;

// Runs control ticks without any audio, so glides finish while the filter states see no input. 400
// ticks of 32 samples are 12800 samples, about 0.27 s at 48 kHz, far longer than the 30 ms glide,
// so values reach their targets and snap onto them.
template <class Bank>
void settle(Bank& bank, int ticks = 400)
{
    for (int t = 0; t < ticks; ++t)
        bank.tick();
}

// Gain of a settled filter at `hz`, measured on a sine.
template <class Filter>
double gainAt(Filter& filter, double hz)
{
    // One second of sine is run and only its second half measured, so the filter's onset and
    // whatever an earlier call left in its states have died away. No tick happens here, which is
    // why the filter must be settled beforehand. Dividing by the input's amplitude cancels the
    // 0.25 level.
    const int count = 48000;
    std::vector<float> in = sineWave(hz, kRate, count, 0.25f);
    std::vector<float> out(in.size());
    for (std::size_t i = 0; i < in.size(); ++i)
        out[i] = filter.process(in[i]);
    return amplitudeAt(out, hz, kRate, 24000, 48000) / amplitudeAt(in, hz, kRate, 24000, 48000);
}

} // namespace

TEST(SympatheticFilterBanks, BandsShapeTheSpectrumAtTheirCentre)
{
    // The three banks are separate template types, so a table row picks its bank by this tag and
    // the loop branches on it.
    enum Kind
    {
        bell,
        notch,
        sum
    };
    struct Case
    {
        const char* name;
        Kind kind;
        // The unit depends on the kind: decibels for a bell, decibels of cut for a notch (positive
        // means deeper), and a linear weight for a band-pass in a sum.
        float gain;
        double measuredHz;
        // A linear amplitude ratio: 6 dB becomes 10^(6/20), about 1.995, and a 12 dB notch leaves
        // about 0.251. Away from the centre a bell or notch tends to 1, but a band-pass tends to
        // 0.
        double expected;
        double tolerance;
    };
    const Case cases[] = {
        {"bell boost at the centre", bell, 6.0f, 1000.0, std::pow(10.0, 6.0 / 20.0), 0.01},
        {"bell cut at the centre", bell, -6.0f, 1000.0, std::pow(10.0, -6.0 / 20.0), 0.01},
        {"bell far below the centre", bell, 6.0f, 100.0, 1.0, 0.02},
        {"bell far above the centre", bell, 6.0f, 10000.0, 1.0, 0.02},
        {"notch depth at the centre", notch, 12.0f, 1000.0, std::pow(10.0, -12.0 / 20.0), 0.01},
        {"notch far from the centre", notch, 12.0f, 8000.0, 1.0, 0.02},
        {"negative notch depth is a wire", notch, -3.0f, 1000.0, 1.0, 1e-6},
        {"band-pass weight at the centre", sum, 0.5f, 1000.0, 0.5, 0.01},
        {"band-pass far from the centre", sum, 0.5f, 10000.0, 0.0, 0.03},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        double gain = 0.0;
        if (c.kind == bell)
        {
            SvfBellBank<8> bank;
            bank.prepare(kRate, 32);
            bank.aim(0, 1000.0f, 4.0f, c.gain);
            bank.setActiveCount(1);
            settle(bank);
            gain = gainAt(bank, c.measuredHz);
        }
        else if (c.kind == notch)
        {
            SvfNotchBank<6> bank;
            bank.prepare(kRate, 32);
            bank.aim(0, 1000.0f, 4.0f, c.gain);
            bank.setActiveCount(1);
            settle(bank);
            // This holds for the row with negative depth too: that band counts as active although
            // its response is a wire, so being active does not imply that the signal changes.
            EXPECT_TRUE(bank.active[0]);
            gain = gainAt(bank, c.measuredHz);
        }
        else
        {
            SvfBandpassSum<6> bank;
            bank.prepare(kRate, 32);
            bank.aim(0, 1000.0f, 4.0f, c.gain);
            bank.setActiveCount(1);
            settle(bank);
            gain = gainAt(bank, c.measuredHz);
        }
        EXPECT_NEAR(gain, c.expected, c.tolerance);
    }
}

// In series the gains multiply, so a band far from the probe must contribute about 1; in a sum the
// outputs add, so it must contribute about 0. The tolerances leave room for the small leak of the
// other band.
TEST(SympatheticFilterBanks, BandsInSeriesAndInASumCombine)
{
    SvfBellBank<16> bells;
    bells.prepare(kRate, 32);
    bells.aim(0, 500.0f, 6.0f, 6.0f);
    bells.aim(1, 3000.0f, 6.0f, -6.0f);
    bells.setActiveCount(2);
    settle(bells);
    EXPECT_NEAR(gainAt(bells, 500.0), std::pow(10.0, 6.0 / 20.0), 0.02);
    // The states still ring with the 500 Hz sine of the previous call; the half second that gainAt
    // skips lets that fade before the measurement.
    EXPECT_NEAR(gainAt(bells, 3000.0), std::pow(10.0, -6.0 / 20.0), 0.01);

    SvfBandpassSum<6> sum;
    sum.prepare(kRate, 32);
    sum.aim(0, 500.0f, 8.0f, 0.25f);
    sum.aim(1, 3000.0f, 8.0f, 1.0f);
    sum.setActiveCount(2);
    settle(sum);
    EXPECT_NEAR(gainAt(sum, 500.0), 0.25, 0.01);
    EXPECT_NEAR(gainAt(sum, 3000.0), 1.0, 0.02);
}

TEST(SympatheticFilterBanks, FirstFrequencyAfterResetSnapsAndLaterOnesGlide)
{
    SvfBellBank<8> bank;
    bank.prepare(kRate, 32);
    const float smoothing = bank.smoothing;
    // The step closes all but exp(-3), about 5 %, of the distance in 30 ms. Here that is 1 -
    // exp(-96/1440), about 0.0645 per tick.
    EXPECT_NEAR(smoothing, 1.0 - std::exp(-3.0 * 32.0 / (0.03 * kRate)), 1e-6);

    bank.aim(0, 440.0f, 2.0f, 6.0f);
    bank.setActiveCount(1);
    // The centre is already in place before any tick, and the snap flag has been used up by it. A
    // glide from a stale frequency would otherwise sweep audibly as the band fades in.
    EXPECT_FLOAT_EQ(bank.bands[0].currentLogHz, std::log(440.0f));
    EXPECT_FALSE(bank.bands[0].snap);
    bank.tick();
    // Unlike the centre, the gain does not snap: it starts from 0 dB and the first tick brings it
    // to 6 * 0.0645, about 0.39 dB.
    EXPECT_FLOAT_EQ(bank.bands[0].currentGain, 6.0f * smoothing);

    bank.aim(0, 880.0f, 2.0f, 6.0f);
    bank.tick();
    const float start = std::log(440.0f);
    const float target = std::log(880.0f);
    // The glide runs on the logarithm of the frequency, so equal steps are equal musical
    // intervals. From 440 towards 880 Hz the first tick adds 0.693 * 0.0645, about 0.045, which
    // lands near 460 Hz rather than at the 468 Hz of a linear glide.
    EXPECT_NEAR(bank.bands[0].currentLogHz, start + (target - start) * smoothing, 1e-6);

    // The glide ends on the target exactly, through the snap tolerance.
    settle(bank);
    EXPECT_EQ(bank.bands[0].currentLogHz, target);
    EXPECT_EQ(bank.bands[0].currentGain, 6.0f);

    // Reset arms the snap again and drops the gain to zero, so the next aim below must jump to 220
    // Hz instead of gliding down from 880.
    bank.reset();
    EXPECT_TRUE(bank.bands[0].snap);
    EXPECT_EQ(bank.bands[0].currentGain, 0.0f);
    EXPECT_FALSE(bank.active[0]);
    bank.aim(0, 220.0f, 2.0f, 6.0f);
    EXPECT_FLOAT_EQ(bank.bands[0].currentLogHz, std::log(220.0f));
}

TEST(SympatheticFilterBanks, BandsNoLongerAimedFadeOutAndDropOut)
{
    SvfBellBank<8> bells;
    bells.prepare(kRate, 32);
    SvfBandpassSum<6> sum;
    sum.prepare(kRate, 32);
    for (int i = 0; i < 3; ++i)
    {
        bells.aim(i, 300.0f * static_cast<float>(i + 1), 3.0f, 6.0f);
        sum.aim(i, 300.0f * static_cast<float>(i + 1), 3.0f, 1.0f);
    }
    bells.setActiveCount(3);
    sum.setActiveCount(3);
    settle(bells);
    settle(sum);

    bells.setActiveCount(1); // bands 1 and 2 are no longer aimed
    sum.setActiveCount(0);
    // The settled gain of 6 dB is the start of the fade; one tick must leave 6 * (1 - 0.0645),
    // about 5.61 dB. Lowering the count therefore fades a band instead of cutting it off, which
    // would click.
    const float before = bells.bands[1].currentGain;
    bells.tick();
    sum.tick();
    EXPECT_NEAR(bells.bands[1].currentGain, before * (1.0f - bells.smoothing), 1e-5);
    // Band 0 is still within the count, so its gain must not move at all.
    EXPECT_EQ(bells.bands[0].currentGain, 6.0f);

    // Starts at 1 because one tick has already been run above.
    int ticks = 1;
    // The limit turns a fade that never finishes into a failed check instead of an endless loop.
    while (bells.active[1] && ticks < 1000)
    {
        bells.tick();
        sum.tick();
        ++ticks;
    }
    EXPECT_LT(ticks, 1000);
    EXPECT_EQ(bells.bands[1].currentGain, 0.0f);
    // Band 2 began its fade at the same gain and on the same tick as band 1, so it must have
    // dropped out by now as well.
    EXPECT_FALSE(bells.active[2]);
    EXPECT_TRUE(bells.active[0]);
    settle(sum); // the weights of a sum snap at a finer tolerance than decibels
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_FALSE(sum.active[i]) << i;
    // With no band on, a sum has nothing to add and gives exact silence, whereas the bells below,
    // being a chain, must hand the input through unchanged.
    for (float x : {0.5f, -0.25f, 1e-3f})
        EXPECT_EQ(sum.process(x), 0.0f);

    bells.setActiveCount(0);
    settle(bells);
    for (float x : {0.5f, -0.25f, 1e-3f})
        EXPECT_EQ(bells.process(x), x);
}

TEST(SympatheticFilterBanks, CentreFrequencyIsKeptWithinTheAudibleRange)
{
    struct Case
    {
        const char* name;
        float aimedHz;
        double sampleRate;
        float computedHz;
    };
    // The upper limit is the lower of 16 kHz and 0.45 of the rate. At 44.1 kHz the latter is 19845
    // Hz, so 16 kHz decides; at 32 kHz it is 14400 Hz and decides instead.
    const Case cases[] = {
        {"below 20 Hz", 10.0f, 48000.0, 20.0f},
        {"above 16 kHz", 20000.0f, 44100.0, 16000.0f},
        {"above 0.45 of a low rate", 20000.0f, 32000.0, 14400.0f},
        {"inside the range", 1234.0f, 48000.0, 1234.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SvfNotchBank<8> bank;
        bank.prepare(c.sampleRate, 32);
        // The depth must not be zero, since a band without gain stays off and has no coefficients
        // worked out. One tick is enough because the first centre snaps.
        bank.aim(0, c.aimedHz, 2.0f, 6.0f);
        bank.setActiveCount(1);
        bank.tick();
        const float fs = static_cast<float>(c.sampleRate);
        // In this filter a2 is g times a1, so their quotient recovers the prewarped frequency g
        // whatever the damping is. Comparing it with tan(pi * f / fs) reveals which centre the
        // design really used.
        const float g = bank.coeffs[0].a2 / bank.coeffs[0].a1;
        EXPECT_NEAR(g, std::tan(std::numbers::pi_v<float> * c.computedHz / fs), 1e-4f);
    }
}

TEST(SympatheticFilterBanks, BandActivatesWithCleanStateOnlyWhenItHasGain)
{
    SvfBellBank<8> bank;
    bank.prepare(kRate, 32);
    // The band is aimed and counted but has 0 dB of gain, so the tick must leave it off and spend
    // no work on its coefficients.
    bank.aim(0, 1000.0f, 2.0f, 0.0f);
    bank.setActiveCount(1);
    bank.tick();
    EXPECT_FALSE(bank.active[0]);
    EXPECT_FALSE(bank.coeffsValid[0]);

    // A stale state left in an inactive band must not leak into its first samples.
    bank.state[0] = {0.75f, -0.5f};
    bank.aim(0, 1000.0f, 2.0f, 6.0f);
    // This tick takes the band from off to on, and it is that change which has to clear the
    // planted state.
    bank.tick();
    EXPECT_TRUE(bank.active[0]);
    EXPECT_EQ(bank.state[0].ic1eq, 0.0f);
    EXPECT_EQ(bank.state[0].ic2eq, 0.0f);
    EXPECT_TRUE(bank.coeffsValid[0]);
}

TEST(SympatheticFilterBanks, SteadyTargetsDoNotRecomputeCoefficients)
{
    SvfBellBank<8> bank;
    bank.prepare(kRate, 32);
    bank.aim(0, 1000.0f, 2.0f, 6.0f);
    bank.setActiveCount(1);
    settle(bank);

    // Once glided in, rewriting the same aim leaves the coefficients alone: a marked value survives.
    bank.coeffs[0].a3 = 123.0f;
    // Aiming again and again with equal values is what a caller does on each control tick, so it
    // must not count as a change.
    for (int t = 0; t < 10; ++t)
    {
        bank.aim(0, 1000.0f, 2.0f, 6.0f);
        bank.tick();
    }
    EXPECT_EQ(bank.coeffs[0].a3, 123.0f);

    // A new aim moves the glided values, and the coefficients follow.
    bank.aim(0, 1200.0f, 2.0f, 6.0f);
    // A single tick suffices: the centre covers about 6 % of the way to 1200 Hz, and any movement
    // has to trigger a new design.
    bank.tick();
    EXPECT_NE(bank.coeffs[0].a3, 123.0f);
}

TEST(SympatheticFilterBanks, ShelfStartsAsAWireAndRampsItsMixAcrossTheTick)
{
    sympathetic::SvfShelf<true> shelf;
    shelf.prepare(kRate, 32);
    EXPECT_EQ(shelf.process(0.3f), 0.3f); // inactive: a wire

    // The shelf has no count to set; an aim with gain followed by a tick switches it on.
    shelf.aim(2000.0f, 6.0f);
    shelf.tick();
    ASSERT_TRUE(shelf.active);
    // The output is formed before the mix has moved away from the wire, so switching the shelf on
    // causes no jump. This call also takes the first of the 32 steps of the mix.
    EXPECT_EQ(shelf.process(0.3f), 0.3f); // the first sample after activation equals the input

    // The mix then moves in equal steps and lands on the target after one tick.
    sympathetic::SvfShelf<true>::Mix previous = shelf.mix;
    const sympathetic::SvfShelf<true>::Mix firstStep = shelf.step;
    // Starts at 1 because the sample above used the first step; the remaining 31 bring the mix to
    // its target.
    for (int i = 1; i < 32; ++i)
    {
        // The input does not matter here: it is the call itself that advances the mix.
        shelf.process(0.0f);
        EXPECT_NEAR(shelf.mix.m0 - previous.m0, firstStep.m0, 1e-6f);
        EXPECT_NEAR(shelf.mix.m2 - previous.m2, firstStep.m2, 1e-6f);
        previous = shelf.mix;
    }
    // Near rather than equal, because 32 float additions of the step gather rounding error.
    EXPECT_NEAR(shelf.mix.m0, shelf.target.m0, 1e-5f);
    EXPECT_NEAR(shelf.mix.m1, shelf.target.m1, 1e-5f);
    EXPECT_NEAR(shelf.mix.m2, shelf.target.m2, 1e-5f);

    // Settled: 0 dB at the bottom, the shelf gain at the top.
    for (int t = 0; t < 400; ++t)
    {
        shelf.tick();
        for (int i = 0; i < 32; ++i)
            shelf.process(0.0f);
    }
    EXPECT_EQ(shelf.band.currentGain, 6.0f);
    struct Probe
    {
        double hz;
        double expected;
    };
    for (const Probe p : {Probe{40.0, 1.0}, Probe{18000.0, std::pow(10.0, 6.0 / 20.0)}})
    {
        SCOPED_TRACE(p.hz);
        const int count = 48000;
        std::vector<float> in = sineWave(p.hz, kRate, count, 0.25f);
        std::vector<float> out(in.size());
        for (std::size_t i = 0; i < in.size(); ++i)
        {
            // Ticks keep coming at the interval given to prepare, as in real use, so the probe
            // also covers ticks that find the shelf at its target.
            if (i % 32 == 0)
                shelf.tick();
            out[i] = shelf.process(in[i]);
        }
        EXPECT_NEAR(amplitudeAt(out, p.hz, kRate, 24000, 48000) / amplitudeAt(in, p.hz, kRate, 24000, 48000),
                    p.expected, 0.03);
    }
}

TEST(SympatheticFilterBanks, ProcessingAllocatesNothingAndSilenceLeavesNoSubnormals)
{
    // Just six bands are aimed in each bank, so the larger ones also run with bands that were
    // never used.
    SvfBellBank<20> bells;
    SvfNotchBank<8> notches;
    SvfBandpassSum<6> sum;
    bells.prepare(kRate, 32);
    notches.prepare(kRate, 32);
    sum.prepare(kRate, 32);
    for (int i = 0; i < 6; ++i)
    {
        const float hz = 110.0f * static_cast<float>(i + 1);
        bells.aim(i, hz, 20.0f, 12.0f);
        notches.aim(i, hz * 1.5f, 20.0f, 12.0f);
        sum.aim(i, hz, 20.0f, 1.0f);
    }
    bells.setActiveCount(6);
    notches.setActiveCount(6);
    sum.setActiveCount(6);

    std::vector<float> out;
    // The whole output is reserved before counting starts, so push_back cannot allocate inside the
    // scope and spoil the count.
    out.reserve(48000 * 11);
    zavrin::test::AllocationScope scope;
    for (int n = 0; n < 48000 * 11; ++n)
    {
        if (n % 32 == 0)
        {
            bells.tick();
            notches.tick();
            sum.tick();
        }
        // The burst is a rough square wave with a period of 97 samples, about 495 Hz, lasting 0.1
        // s. The remaining 10.9 s give the narrow, slowly decaying bands time to ring down to
        // where subnormals would appear.
        const float x = n < 4800 ? (n % 97 < 48 ? 0.9f : -0.9f) : 0.0f; // a loud burst, then silence
        out.push_back(bells.process(x) + notches.process(x) + sum.process(x));
    }
    EXPECT_EQ(scope.count(), 0);

    // Created after the count has been checked, so the audit's own allocations do not matter.
    zavrin::test::StateAudit audit;
    audit.add("bells", bells);
    audit.add("notches", notches);
    audit.add("sum", sum);
    audit.addSamples("out", out);
    EXPECT_EQ(audit.problems, "");
    // Exactly zero, not merely small: the tails have to end instead of lingering at tiny values.
    EXPECT_EQ(out.back(), 0.0f);
}

TEST(SympatheticFilterBanks, SumOfTwoBanksInPairedLanesMatchesTheBanksBitForBit)
{
    // A left and a right sum (aimed at different frequencies, with the same weights) and their pair
    // in lanes hear different noise through layouts of bands that are on: every count from one to
    // all six, odd and even, and gaps of silent bands; the layouts glide into each other. Last, a
    // signal so quiet that the states sink to the floor where they are flushed.
    struct Layout
    {
        const char* name;
        std::array<float, 6> weights; // 0: the band is off
        // Scales the noise of both channels. It is lowered for the last layout alone, to bring the
        // states near the flush floor.
        float level = 1.0f;
    };
    const Layout layouts[] = {
        {"one", {0.8f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
        {"two", {0.8f, 0.3f, 0.0f, 0.0f, 0.0f, 0.0f}},
        {"three", {0.5f, 0.3f, 1.0f, 0.0f, 0.0f, 0.0f}},
        {"all six", {0.5f, 0.3f, 1.0f, 0.7f, 0.2f, 0.9f}},
        {"five with a gap", {0.5f, 0.0f, 1.0f, 0.7f, 0.2f, 0.9f}},
        {"gaps", {0.0f, 0.6f, 0.0f, 0.7f, 0.0f, 0.4f}},
        {"none", {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
        {"quiet", {0.5f, 0.3f, 1.0f, 0.7f, 0.2f, 0.9f}, 1e-20f},
    };
    // The first two banks are the reference and run alone; the other two get identical aims but
    // leave their filtering to the lanes.
    SvfBandpassSum<6> left;
    SvfBandpassSum<6> right;
    SvfBandpassSum<6> laneLeft;
    SvfBandpassSum<6> laneRight;
    for (SvfBandpassSum<6>* bank : {&left, &right, &laneLeft, &laneRight})
        bank->prepare(kRate, 32);
    SvfSumPairLanes<6> pairs;
    std::uint32_t seed = 12345u;
    const auto noise = [&seed]()
    {
        // A linear congruential step that wraps modulo 2^32, which is well defined for unsigned
        // integers. Read as signed and scaled by 2^-31, the result lies between -1 and 1.
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(static_cast<std::int32_t>(seed)) * (1.0f / 2147483648.0f);
    };
    std::size_t counted = 0;
    for (const Layout& layout : layouts)
    {
        SCOPED_TRACE(layout.name);
        for (int i = 0; i < 6; ++i)
        {
            const float w = layout.weights[static_cast<std::size_t>(i)];
            const float hz = 200.0f * static_cast<float>(i + 1);
            left.aim(i, hz, 4.0f, w);
            laneLeft.aim(i, hz, 4.0f, w);
            right.aim(i, 1.5f * hz, 4.0f, w);
            laneRight.aim(i, 1.5f * hz, 4.0f, w);
        }
        // All six bands are counted even where the weight is 0, so a band goes off because its
        // weight has faded out, not because it was left out of the count.
        for (SvfBandpassSum<6>* bank : {&left, &right, &laneLeft, &laneRight})
            bank->setActiveCount(6);
        // Bands fade in and out over many ticks, so a layout is not reached at once. This records
        // that it was reached, since otherwise the comparison might never have covered it.
        bool sawLayout = false;
        for (int t = 0; t < 400; ++t)
        {
            // The order matters: the lanes hold the current states, and a tick may clear the state
            // of a band that switches on. The states go back to the banks first, the banks tick,
            // and the lanes then take the new states and coefficients.
            pairs.give(laneLeft, laneRight);
            left.tick();
            right.tick();
            laneLeft.tick();
            laneRight.tick();
            pairs.take(laneLeft, laneRight);
            ASSERT_TRUE(pairs.ready) << t;
            std::size_t on = 0;
            for (std::size_t i = 0; i < 6; ++i)
                on += left.active[i] ? 1u : 0u;
            // Both channels have the same weights, so the left bank's number of active bands
            // speaks for the pair.
            ASSERT_EQ(pairs.count, on);
            bool matches = true;
            for (std::size_t i = 0; i < 6; ++i)
                matches = matches && left.active[i] == (layout.weights[i] != 0.0f);
            sawLayout = sawLayout || matches;
            for (int n = 0; n < 32; ++n)
            {
                const float l = layout.level * noise();
                // The right channel hears its own noise at half the level, so swapped or mixed
                // lanes cannot go unnoticed.
                const float r = 0.5f * layout.level * noise();
                const FloatLanes sums = pairs.run(FloatLanes{l, r, 0.0f, 0.0f});
                // Comparing bits tells +0 from -0 and leaves no rounding allowance. The assertion
                // evaluates its arguments once, so the reference bank advances by exactly one
                // sample here.
                ASSERT_EQ(std::bit_cast<std::uint32_t>(sums[0]),
                          std::bit_cast<std::uint32_t>(left.process(l)))
                    << t << " " << n;
                ASSERT_EQ(std::bit_cast<std::uint32_t>(sums[1]),
                          std::bit_cast<std::uint32_t>(right.process(r)))
                    << t << " " << n;
                // Counts samples with sound, so that the test cannot pass by comparing silence
                // with silence.
                counted += sums[0] != 0.0f ? 1u : 0u;
            }
        }
        EXPECT_TRUE(sawLayout);
    }
    EXPECT_GT(counted, 1000u);
    // The states given back are the banks' own.
    pairs.give(laneLeft, laneRight);
    for (std::size_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(laneLeft.state[i].ic1eq),
                  std::bit_cast<std::uint32_t>(left.state[i].ic1eq));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(laneRight.state[i].ic2eq),
                  std::bit_cast<std::uint32_t>(right.state[i].ic2eq));
    }
}

namespace
{

// Three banks of one kind in lanes 0, 1 and 3 (lane 2 unused) against three banks run one at a time,
// through layouts of bands that are on with gaps between them; after every tick the lanes give
// their states back, and every band's state must be the one its twin bank holds.
template <class Bank, SvfLaneMode M>
void expectLanesMatchTheBanks(float gain)
{
    const std::array<std::array<bool, 6>, 6> layouts = {{
        {true, true, true, true, true, true},
        {false, true, false, true, false, true},
        {true, false, false, false, false, true},
        {false, false, false, false, false, false},
        {false, false, true, true, false, false},
        {true, true, false, true, true, true},
    }};
    // Twins with identical aims: one set filters sample by sample, the other lends its states and
    // coefficients to the lanes.
    std::array<Bank, 3> alone{};
    std::array<Bank, 3> laned{};
    for (std::size_t b = 0; b < 3; ++b)
    {
        alone[b].prepare(kRate, 32);
        laned[b].prepare(kRate, 32);
    }
    // Lane 2 has no bank, so bank 2 sits in lane 3. A null in the middle shows that a lane, not a
    // running number, identifies a bank. Giving writes into the banks, while taking needs read
    // access alone, hence the second array.
    const std::array<Bank*, 4> lanes = {&laned[0], &laned[1], nullptr, &laned[2]};
    const std::array<const Bank*, 4> constLanes = {&laned[0], &laned[1], nullptr, &laned[2]};
    SvfBankLanes<6> bank;
    std::uint32_t seed = 777u;
    const auto noise = [&seed]()
    {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(static_cast<std::int32_t>(seed)) * (1.0f / 2147483648.0f);
    };
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    std::size_t laneRuns = 0;
    for (std::size_t l = 0; l < layouts.size(); ++l)
    {
        for (std::size_t b = 0; b < 3; ++b)
            for (int i = 0; i < 6; ++i)
            {
                // The banks' centres are spread by factors of 1, 1.2 and 1.4, so each lane needs
                // coefficients of its own.
                const float hz = 300.0f * static_cast<float>(i + 1) * (1.0f + 0.2f * static_cast<float>(b));
                const float g = layouts[l][static_cast<std::size_t>(i)] ? gain : 0.0f;
                alone[b].aim(i, hz, 3.0f, g);
                laned[b].aim(i, hz, 3.0f, g);
                alone[b].setActiveCount(6);
                laned[b].setActiveCount(6);
            }
        bool sawLayout = false;
        for (int t = 0; t < 400; ++t)
        {
            bank.give(lanes);
            for (std::size_t b = 0; b < 3; ++b)
                for (std::size_t i = 0; i < 6; ++i)
                {
                    // Checked between give and tick, because a tick may clear states and so hide a
                    // wrong one.
                    ASSERT_EQ(bits(laned[b].state[i].ic1eq), bits(alone[b].state[i].ic1eq)) << l << " " << t;
                    ASSERT_EQ(bits(laned[b].state[i].ic2eq), bits(alone[b].state[i].ic2eq)) << l << " " << t;
                }
            for (std::size_t b = 0; b < 3; ++b)
            {
                alone[b].tick();
                laned[b].tick();
            }
            // Cleared by hand so that the check below proves this take set it, not an earlier one.
            bank.ready = false;
            bank.template take<Bank>(constLanes);
            ASSERT_TRUE(bank.ready) << l << " " << t;
            bool matches = true;
            for (std::size_t i = 0; i < 6; ++i)
                matches = matches && laned[0].active[i] == layouts[l][i];
            sawLayout = sawLayout || matches;
            for (int n = 0; n < 32; ++n)
            {
                const std::array<float, 3> in = {noise(), 0.5f * noise(), 0.25f * noise()};
                const FloatLanes out = bank.template run<M>(FloatLanes{in[0], in[1], 0.0f, in[2]});
                // Lane 3 carries the third bank, so its output is picked from there and lane 2 is
                // ignored.
                const std::array<float, 3> outs = {out[0], out[1], out[3]};
                for (std::size_t b = 0; b < 3; ++b)
                    ASSERT_EQ(bits(outs[b]), bits(alone[b].process(in[b]))) << l << " " << t << " " << n;
                ++laneRuns;
            }
        }
        EXPECT_TRUE(sawLayout) << l;
    }
    // 6 layouts of 400 ticks of 32 samples make 76800 runs, including those of the layout with
    // every band off.
    EXPECT_EQ(laneRuns, layouts.size() * 400u * 32u);
}

} // namespace

TEST(SympatheticFilterBanks, BanksInLanesSkipTheBandsThatAreOffAndGiveEachBandItsOwnStates)
{
    {
        SCOPED_TRACE("bells");
        expectLanesMatchTheBanks<SvfBellBank<6>, SvfLaneMode::bells>(6.0f);
    }
    {
        SCOPED_TRACE("notches");
        expectLanesMatchTheBanks<SvfNotchBank<6>, SvfLaneMode::notches>(0.8f);
    }
}

TEST(SympatheticFilterBanks, ChainRunInQuartersAtOnceMatchesTheBanksBitForBit)
{
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    // A left and a right chain of bells then notches, in lanes and piped in quarters, against the
    // same banks one sample and one bank at a time. The layouts give chains of every length from
    // none to sixteen bands (so quarters of unequal length, quarters left empty, one band), and
    // pieces of one to three samples (shorter than the pipe is deep), odd lengths and whole ticks
    // cross the layouts' glides.
    struct Layout
    {
        const char* name;
        std::uint32_t bells;   // bit i: bell band i is on
        std::uint32_t notches; // bit i: notch band i is on
    };
    // The bits choose bands, for instance 0x29 turns on bells 0, 3 and 5, and 0x11 notches 0 and
    // 4, which makes the five with gaps.
    const Layout layouts[] = {
        {"all sixteen", 0xffu, 0xffu},     {"none", 0x00u, 0x00u},      {"one bell", 0x10u, 0x00u},
        {"one notch", 0x00u, 0x04u},       {"two", 0x01u, 0x80u},       {"three", 0x05u, 0x02u},
        {"four", 0x0fu, 0x00u},            {"five, gaps", 0x29u, 0x11u}, {"seven", 0x7fu, 0x00u},
        {"nine", 0xf0u, 0x1fu},            {"thirteen", 0xffu, 0x1fu},  {"fifteen", 0x7fu, 0xffu},
        {"six", 0x07u, 0x07u},             {"eight", 0x0fu, 0x0fu},      {"ten", 0x1fu, 0x1fu},
        {"eleven", 0x3fu, 0x1fu},          {"twelve", 0x3fu, 0x3fu},     {"fourteen", 0x7fu, 0x7fu},
    };
    std::array<SvfBellBank<8>, 2> bellsAlone{};
    std::array<SvfBellBank<8>, 2> bellsLaned{};
    std::array<SvfNotchBank<8>, 2> notchesAlone{};
    std::array<SvfNotchBank<8>, 2> notchesLaned{};
    for (std::size_t c = 0; c < 2; ++c)
    {
        bellsAlone[c].prepare(kRate, 32);
        bellsLaned[c].prepare(kRate, 32);
        notchesAlone[c].prepare(kRate, 32);
        notchesLaned[c].prepare(kRate, 32);
    }
    SvfBankLanes<8> bellLanes;
    SvfBankLanes<8> notchLanes;
    // Room for sixteen bands, the eight bells and eight notches of the fullest layout.
    SvfSeriesPipe<16> pipe;
    std::uint32_t seed = 777u;
    const auto noise = [&seed]()
    {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(static_cast<std::int32_t>(seed)) * (1.0f / 2147483648.0f);
    };
    const int pieces[] = {32, 1, 2, 3, 7, 5, 4, 17};
    std::size_t piped = 0;
    for (const Layout& layout : layouts)
    {
        SCOPED_TRACE(layout.name);
        for (std::size_t c = 0; c < 2; ++c)
        {
            for (int i = 0; i < 8; ++i)
            {
                // The right channel's centres lie 1.3 times higher, so a mix-up of the channels'
                // coefficients changes the output.
                const float hz = 230.0f * static_cast<float>(i + 1) * (c == 0 ? 1.0f : 1.3f);
                const float bellGain = (layout.bells >> i) & 1u ? 6.0f : 0.0f;
                const float notchDepth = (layout.notches >> i) & 1u ? 9.0f : 0.0f;
                bellsAlone[c].aim(i, hz, 3.0f, bellGain);
                bellsLaned[c].aim(i, hz, 3.0f, bellGain);
                notchesAlone[c].aim(i, 1.1f * hz, 5.0f, notchDepth);
                notchesLaned[c].aim(i, 1.1f * hz, 5.0f, notchDepth);
            }
            for (auto* bank : {&bellsAlone[c], &bellsLaned[c]})
                bank->setActiveCount(8);
            for (auto* bank : {&notchesAlone[c], &notchesLaned[c]})
                bank->setActiveCount(8);
        }
        for (int t = 0; t < 200; ++t)
        {
            bellLanes.give<SvfBellBank<8>>({&bellsLaned[0], &bellsLaned[1], nullptr, nullptr});
            notchLanes.give<SvfNotchBank<8>>({&notchesLaned[0], &notchesLaned[1], nullptr, nullptr});
            for (std::size_t c = 0; c < 2; ++c)
                for (std::size_t i = 0; i < 8; ++i)
                {
                    ASSERT_EQ(bits(bellsLaned[c].state[i].ic1eq), bits(bellsAlone[c].state[i].ic1eq)) << t;
                    ASSERT_EQ(bits(bellsLaned[c].state[i].ic2eq), bits(bellsAlone[c].state[i].ic2eq)) << t;
                    ASSERT_EQ(bits(notchesLaned[c].state[i].ic1eq), bits(notchesAlone[c].state[i].ic1eq))
                        << t;
                    ASSERT_EQ(bits(notchesLaned[c].state[i].ic2eq), bits(notchesAlone[c].state[i].ic2eq))
                        << t;
                }
            for (std::size_t c = 0; c < 2; ++c)
            {
                bellsAlone[c].tick();
                bellsLaned[c].tick();
                notchesAlone[c].tick();
                notchesLaned[c].tick();
            }
            bellLanes.take<SvfBellBank<8>>({&bellsLaned[0], &bellsLaned[1], nullptr, nullptr});
            notchLanes.take<SvfNotchBank<8>>({&notchesLaned[0], &notchesLaned[1], nullptr, nullptr});
            ASSERT_TRUE(bellLanes.ready && notchLanes.ready) << t;
            // Has no step of its own: the body advances by the length of the piece it ran.
            for (int start = 0; start < 32;)
            {
                // One piece length per tick, cut to what is left of the 32 samples. With 7 the
                // tick runs as 7, 7, 7, 7 and 4; with 17 as 17 and 15.
                const int n = std::min(pieces[static_cast<std::size_t>(t) % std::size(pieces)], 32 - start);
                float left[32];
                float right[32];
                float wantLeft[32];
                float wantRight[32];
                for (int k = 0; k < n; ++k)
                {
                    left[k] = noise();
                    right[k] = 0.5f * noise();
                    // Worked out before the pipe runs, since the pipe overwrites its input in
                    // place. The nesting, bells inside notches, is the same order as the appends
                    // below.
                    wantLeft[k] = notchesAlone[0].process(bellsAlone[0].process(left[k]));
                    wantRight[k] = notchesAlone[1].process(bellsAlone[1].process(right[k]));
                }
                // The chain is built anew for each piece. The next piece and the next give both
                // start from the lanes, so a run has to leave its advanced states there, and short
                // pieces must join up without a seam.
                pipe.clear();
                pipe.append<SvfLaneMode::bells>(bellLanes);
                pipe.append<SvfLaneMode::notches>(notchLanes);
                pipe.run(left, right, n);
                for (int k = 0; k < n; ++k)
                {
                    ASSERT_EQ(bits(left[k]), bits(wantLeft[k])) << t << " " << start + k;
                    ASSERT_EQ(bits(right[k]), bits(wantRight[k])) << t << " " << start + k;
                }
                // Counts samples that went through at least one band in either bank.
                piped += bellLanes.count + notchLanes.count > 0 ? static_cast<std::size_t>(n) : 0u;
                start += n;
            }
        }
    }
    // At least, not exactly: the layout without bands is left out of the product, but bands still
    // fading out from the layout before it add some samples.
    EXPECT_GE(piped, (std::size(layouts) - 1) * 200u * 32u);

    // Notches at rest keep a -0 input at -0 (a bell turns it into +0): quarters left empty must
    // leave the chain's output alone.
    for (const int count : {1, 2, 3, 5, 6})
    {
        SCOPED_TRACE(count);
        std::array<SvfNotchBank<8>, 2> quiet{};
        for (std::size_t c = 0; c < 2; ++c)
        {
            quiet[c].prepare(kRate, 32);
            for (int i = 0; i < count; ++i)
                quiet[c].aim(i, 400.0f * static_cast<float>(i + 1), 5.0f, 9.0f);
            quiet[c].setActiveCount(count);
            // One tick gives the notches enough depth to be on, while their states are still zero
            // because no sample has passed.
            quiet[c].tick();
        }
        SvfBankLanes<8> quietLanes;
        quietLanes.take<SvfNotchBank<8>>({&quiet[0], &quiet[1], nullptr, nullptr});
        ASSERT_TRUE(quietLanes.ready);
        // Five samples with both signs of zero mixed, so an added +0 anywhere in the pipe would
        // flip the sign of a -0.
        float left[5] = {-0.0f, -0.0f, 0.0f, -0.0f, -0.0f};
        float right[5] = {-0.0f, 0.0f, -0.0f, -0.0f, -0.0f};
        float wantLeft[5];
        float wantRight[5];
        for (int k = 0; k < 5; ++k)
        {
            // Taken before the run for the same reason as above: the arrays are overwritten.
            wantLeft[k] = quiet[0].process(left[k]);
            wantRight[k] = quiet[1].process(right[k]);
        }
        pipe.clear();
        pipe.append<SvfLaneMode::notches>(quietLanes);
        pipe.run(left, right, 5);
        for (int k = 0; k < 5; ++k)
        {
            EXPECT_EQ(bits(left[k]), bits(wantLeft[k])) << k;
            EXPECT_EQ(bits(right[k]), bits(wantRight[k])) << k;
        }
        // Pins the sign itself, since the comparison above would also pass if bank and pipe both
        // lost it.
        EXPECT_EQ(bits(left[0]), bits(-0.0f));
    }
}

namespace
{

// A bank with the same bands as `bank` whose coefficients are worked out afresh, with nothing
// remembered from earlier ticks: its bands are copied already glided, so its tick only designs.
template <class Bank>
Bank designedAfresh(const Bank& bank)
{
    Bank fresh;
    fresh.prepare(bank.sampleRate, 32);
    fresh.bands = bank.bands;
    for (auto& band : fresh.bands)
    {
        // With no snap pending and each target equal to its current value, the tick has nothing to
        // glide and designs for exactly the values the original holds.
        band.snap = false;
        band.targetLogHz = band.currentLogHz;
        band.targetGain = band.currentGain;
    }
    fresh.setActiveCount(bank.activeCount);
    fresh.tick();
    return fresh;
}

// Compares a running bank with a copy designed from scratch, so a remembered intermediate value
// that has gone stale shows up as a differing bit. It asserts fatally, which returns from this
// helper alone; the caller has to pass the failure on.
template <class Bank>
void expectSameDesignAsAfresh(const char* name, const Bank& bank, int tick)
{
    const Bank fresh = designedAfresh(bank);
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    for (std::size_t i = 0; i < Bank::kSize; ++i)
    {
        ASSERT_EQ(fresh.active[i], bank.active[i]) << name << " tick " << tick << " band " << i;
        // A band that is off does not filter, so its leftover coefficients may differ and are not
        // compared.
        if (!bank.active[i])
            continue;
        const SvfCoefficients& a = bank.coeffs[i];
        const SvfCoefficients& b = fresh.coeffs[i];
        ASSERT_TRUE(bits(a.k) == bits(b.k) && bits(a.a1) == bits(b.a1) && bits(a.a2) == bits(b.a2) &&
                    bits(a.a3) == bits(b.a3))
            << name << " tick " << tick << " band " << i;
        // Compiled in only for banks that have a mix per band; the others are fully described by
        // their coefficients.
        if constexpr (requires { bank.mix; })
        {
            ASSERT_EQ(bits(bank.mix[i]), bits(fresh.mix[i])) << name << " tick " << tick << " band " << i;
        }
    }
}

// Gains glide alone for a while (the banks reuse each band's prewarped centre), then the centres
// move and settle, then the bank is prepared at another rate and aimed at the same settled centres
// again: after every tick the coefficients are those worked out from scratch, and so are the
// filtered sines.
template <class Bank>
void checkRemembersPrewarpOnlyWhileCentreAndRateHold(const char* name)
{
    constexpr std::array<float, 4> kHz = {110.0f, 440.0f, 1500.0f, 5200.0f};
    Bank bank;
    bank.prepare(kRate, 32);
    // 6400 samples hold exactly 44 periods of 330 Hz, so reading the buffer round and round gives
    // no jump at the seam.
    std::vector<float> in = sineWave(330.0, kRate, 32 * 200, 0.25f);
    std::vector<float> afresh;
    std::vector<float> remembered;
    // Runs on across both rates while t starts again, so the centres stay at their final place
    // during the second pass.
    int tick = 0;
    for (const double rate : {kRate, 96000.0})
    {
        // Skipped on the first pass, where the bank is already prepared at this rate.
        if (rate != bank.sampleRate)
        {
            // The centres have settled where they are aimed: only the rate tells the new design.
            ASSERT_EQ(bank.bands[0].currentLogHz, bank.bands[0].targetLogHz) << name;
            bank.prepare(rate, 32);
        }
        for (int t = 0; t < 300; ++t, ++tick)
        {
            // Centres still for 50 ticks, moving up by a fifth over the next 20, then still.
            const float shift = 1.0f + 0.01f * static_cast<float>(std::clamp(tick - 49, 0, 20));
            // The gain cycles through 1, 1.5, 2 and 2.5, so it keeps changing while the centre
            // rests, which is when a remembered prewarp is put to use.
            const float gain = 1.0f + 0.5f * static_cast<float>((t / 8) % 4); // steps every 8 ticks
            for (int b = 0; b < 4; ++b)
                bank.aim(b, kHz[static_cast<std::size_t>(b)] * shift, 2.0f, gain);
            bank.setActiveCount(4);
            bank.tick();
            // Without this wrapper a fatal failure in the helper would leave the loop running on
            // and repeating it for later ticks.
            ASSERT_NO_FATAL_FAILURE(expectSameDesignAsAfresh(name, bank, tick));
            Bank twin = designedAfresh(bank);
            // The fresh copy starts with states of its own, so it takes over the bank's. Both then
            // filter the tick from the same point, and any difference can come from the design
            // alone.
            twin.state = bank.state;
            for (int s = 0; s < 32; ++s)
            {
                const float x = in[static_cast<std::size_t>((tick % 200) * 32 + s)];
                afresh.push_back(twin.process(x));
                remembered.push_back(bank.process(x));
            }
        }
    }
    // Makes sure that the two outputs compared below carry real sound.
    EXPECT_GT(test::rms(remembered, 0, remembered.size()), 0.01) << name;
    // The form with four iterators also fails when the lengths differ, and the bitwise test tells
    // the signs of zero apart.
    EXPECT_TRUE(std::equal(afresh.begin(), afresh.end(), remembered.begin(), remembered.end(),
                           [](float a, float b)
                           { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }))
        << name;
}

} // namespace

TEST(SympatheticFilterBanks, PrewarpIsRememberedOnlyWhileTheCentreAndRateHold)
{
    checkRemembersPrewarpOnlyWhileCentreAndRateHold<SvfBellBank<6>>("bells");
    checkRemembersPrewarpOnlyWhileCentreAndRateHold<SvfNotchBank<6>>("notches");
    checkRemembersPrewarpOnlyWhileCentreAndRateHold<SvfBandpassSum<6>>("band-pass sum");
}
