#include "engine/effects/SympatheticFilterBanks.h"

#include "EffectTestSignals.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using namespace zavrin;
using zavrin::test::amplitudeAt;
using zavrin::test::sineWave;

namespace
{

constexpr double kRate = 48000.0;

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
        float gain;
        double measuredHz;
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

TEST(SympatheticFilterBanks, BandsInSeriesAndInASumCombine)
{
    SvfBellBank<16> bells;
    bells.prepare(kRate, 32);
    bells.aim(0, 500.0f, 6.0f, 6.0f);
    bells.aim(1, 3000.0f, 6.0f, -6.0f);
    bells.setActiveCount(2);
    settle(bells);
    EXPECT_NEAR(gainAt(bells, 500.0), std::pow(10.0, 6.0 / 20.0), 0.02);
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
    EXPECT_NEAR(smoothing, 1.0 - std::exp(-3.0 * 32.0 / (0.03 * kRate)), 1e-6);

    bank.aim(0, 440.0f, 2.0f, 6.0f);
    bank.setActiveCount(1);
    EXPECT_FLOAT_EQ(bank.bands[0].currentLogHz, std::log(440.0f));
    EXPECT_FALSE(bank.bands[0].snap);
    bank.tick();
    EXPECT_FLOAT_EQ(bank.bands[0].currentGain, 6.0f * smoothing);

    bank.aim(0, 880.0f, 2.0f, 6.0f);
    bank.tick();
    const float start = std::log(440.0f);
    const float target = std::log(880.0f);
    EXPECT_NEAR(bank.bands[0].currentLogHz, start + (target - start) * smoothing, 1e-6);

    // The glide ends on the target exactly, through the snap tolerance.
    settle(bank);
    EXPECT_EQ(bank.bands[0].currentLogHz, target);
    EXPECT_EQ(bank.bands[0].currentGain, 6.0f);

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
    const float before = bells.bands[1].currentGain;
    bells.tick();
    sum.tick();
    EXPECT_NEAR(bells.bands[1].currentGain, before * (1.0f - bells.smoothing), 1e-5);
    EXPECT_EQ(bells.bands[0].currentGain, 6.0f);

    int ticks = 1;
    while (bells.active[1] && ticks < 1000)
    {
        bells.tick();
        sum.tick();
        ++ticks;
    }
    EXPECT_LT(ticks, 1000);
    EXPECT_EQ(bells.bands[1].currentGain, 0.0f);
    EXPECT_FALSE(bells.active[2]);
    EXPECT_TRUE(bells.active[0]);
    settle(sum); // the weights of a sum snap at a finer tolerance than decibels
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_FALSE(sum.active[i]) << i;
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
        bank.aim(0, c.aimedHz, 2.0f, 6.0f);
        bank.setActiveCount(1);
        bank.tick();
        const float fs = static_cast<float>(c.sampleRate);
        const float g = bank.coeffs[0].a2 / bank.coeffs[0].a1;
        EXPECT_NEAR(g, std::tan(std::numbers::pi_v<float> * c.computedHz / fs), 1e-4f);
    }
}

TEST(SympatheticFilterBanks, BandActivatesWithCleanStateOnlyWhenItHasGain)
{
    SvfBellBank<8> bank;
    bank.prepare(kRate, 32);
    bank.aim(0, 1000.0f, 2.0f, 0.0f);
    bank.setActiveCount(1);
    bank.tick();
    EXPECT_FALSE(bank.active[0]);
    EXPECT_FALSE(bank.coeffsValid[0]);

    // A stale state left in an inactive band must not leak into its first samples.
    bank.state[0] = {0.75f, -0.5f};
    bank.aim(0, 1000.0f, 2.0f, 6.0f);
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
    for (int t = 0; t < 10; ++t)
    {
        bank.aim(0, 1000.0f, 2.0f, 6.0f);
        bank.tick();
    }
    EXPECT_EQ(bank.coeffs[0].a3, 123.0f);

    // A new aim moves the glided values, and the coefficients follow.
    bank.aim(0, 1200.0f, 2.0f, 6.0f);
    bank.tick();
    EXPECT_NE(bank.coeffs[0].a3, 123.0f);
}

TEST(SympatheticFilterBanks, ShelfStartsAsAWireAndRampsItsMixAcrossTheTick)
{
    sympathetic::SvfShelf<true> shelf;
    shelf.prepare(kRate, 32);
    EXPECT_EQ(shelf.process(0.3f), 0.3f); // inactive: a wire

    shelf.aim(2000.0f, 6.0f);
    shelf.tick();
    ASSERT_TRUE(shelf.active);
    EXPECT_EQ(shelf.process(0.3f), 0.3f); // the first sample after activation equals the input

    // The mix then moves in equal steps and lands on the target after one tick.
    sympathetic::SvfShelf<true>::Mix previous = shelf.mix;
    const sympathetic::SvfShelf<true>::Mix firstStep = shelf.step;
    for (int i = 1; i < 32; ++i)
    {
        shelf.process(0.0f);
        EXPECT_NEAR(shelf.mix.m0 - previous.m0, firstStep.m0, 1e-6f);
        EXPECT_NEAR(shelf.mix.m2 - previous.m2, firstStep.m2, 1e-6f);
        previous = shelf.mix;
    }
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
        const float x = n < 4800 ? (n % 97 < 48 ? 0.9f : -0.9f) : 0.0f; // a loud burst, then silence
        out.push_back(bells.process(x) + notches.process(x) + sum.process(x));
    }
    EXPECT_EQ(scope.count(), 0);

    zavrin::test::StateAudit audit;
    audit.add("bells", bells);
    audit.add("notches", notches);
    audit.add("sum", sum);
    audit.addSamples("out", out);
    EXPECT_EQ(audit.problems, "");
    EXPECT_EQ(out.back(), 0.0f);
}
