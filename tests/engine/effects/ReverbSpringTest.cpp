/*
 * Checks the spring reverb from its derived settings up to its measured sound. Tests that need
 * audio install a synthetic response, call prepare for the running rate, and send a one-sample
 * click through process, so that the output can be read as the reverb's own impulse response.
 * Others call controlTick or the free functions for trimming and resampling directly and compare
 * the results with numbers worked out by hand. Many checks read internal fields of the spring and
 * its convolver, so changing how these are stored affects the tests even if the sound stays the
 * same.
 */
#include "engine/effects/ReverbSpring.h"

#include "ReverbTestSupport.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace zavrin;

namespace
{

// Returns void because ASSERT_TRUE leaves the function with a plain return on failure. That ends
// only this helper, not the calling test. The length comes from the left channel, so the right one
// must be at least as long.
void install(ReverbSpring& spring, const test::StereoSignal& ir, double rate)
{
    ASSERT_TRUE(
        spring.installImpulse(ir.left.data(), ir.right.data(), static_cast<int>(ir.left.size()), rate));
}

// Feeds inL and inR on sample 0 and zeros afterwards, so the result is the impulse response at
// that input level. Sound still ringing from an earlier call would be mixed in, which is why
// callers pass a freshly prepared spring.
test::StereoSignal respond(ReverbSpring& spring, std::size_t count, float inL, float inR,
                           float character = 0.5f)
{
    test::StereoSignal out;
    out.left.resize(count);
    out.right.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        spring.process(i == 0 ? inL : 0.0f, i == 0 ? inR : 0.0f, character, out.left[i], out.right[i]);
    return out;
}

// First index whose magnitude reaches `fraction` of the largest, on either channel.
std::size_t onset(const std::vector<float>& l, const std::vector<float>& r, float fraction)
{
    // Both channels share one peak, so a much quieter channel does not reach the threshold by its
    // own standard. If both are silent the peak stays 0, and 0 >= 0 makes index 0 the answer.
    float peak = 0.0f;
    for (std::size_t i = 0; i < l.size(); ++i)
        peak = std::max({peak, std::fabs(l[i]), std::fabs(r[i])});
    for (std::size_t i = 0; i < l.size(); ++i)
        if (std::fabs(l[i]) >= fraction * peak || std::fabs(r[i]) >= fraction * peak)
            return i;
    return l.size();
}

} // namespace

TEST(ReverbSpring, RateChoosesHalfRateConvolutionAndDriverOversampling)
{
    struct Case
    {
        double rate;
        bool halfRate;
        int driverMode;
        float processRate;
    };
    // Half rate is off at 39999 Hz and on at 44100 Hz, where processRate becomes 22050. The driver
    // mode falls as the rate rises: 2 up to 48 kHz, 1 at 96 kHz, 0 at 192 kHz.
    const Case cases[] = {
        {32000.0, false, 2, 32000.0f}, {44100.0, true, 2, 22050.0f},  {48000.0, true, 2, 24000.0f},
        {96000.0, true, 1, 48000.0f},  {192000.0, true, 0, 96000.0f}, {39999.0, false, 2, 39999.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rate);
        ReverbSpring spring;
        spring.prepare(c.rate);
        EXPECT_EQ(spring.halfRate, c.halfRate);
        EXPECT_EQ(spring.driver.mode, c.driverMode);
        EXPECT_EQ(spring.processRate, c.processRate);
        EXPECT_FALSE(spring.hasImpulse);
    }

    ReverbSpring spring;
    spring.prepare(48000.0);
    EXPECT_NEAR(spring.modDepth, 7.357f, 1e-3f);
    EXPECT_EQ(spring.baseDelay, 10.0f);
    EXPECT_EQ(spring.delayL.size(), 32u);
    EXPECT_EQ(ReverbSpring::measureHalfRateDelay(), 9.0f);
}

TEST(ReverbSpring, CharacterSetsTheExtraDecayAndTheWetTrim)
{
    struct Case
    {
        const char* name;
        float character;
        float rate60; // nepers per second of extra decay, before calibration
        float calibration;
        float trimDb;
    };
    // The extra decay is the target's rate minus the response's own, with ln 1000 = 6.9078 nepers
    // for 60 dB. For character 0 that is 6.9078 / 0.9 - 6.9078 / 4.8 = 7.6753 - 1.4391 = 6.2362.
    // Halfway aims at the geometric middle of 0.9 s and 4.8 s, about 2.08 s, whereas the trim is
    // linear in dB: (-2.5 - 7.9) / 2 = -5.2. A character below 0 must act like 0.
    const Case cases[] = {
        {"character 0 aims at 0.9 s", 0.0f, 6.2361684f, 0.865f, -2.5f},
        {"character 1 keeps the response's own 4.8 s", 1.0f, 0.0f, 0.866f, -7.9f},
        {"halfway", 0.5f, 6.9077554f * (1.0f / (0.9f * std::sqrt(5.3333335f)) - 0.20833333f), 0.918f, -5.2f},
        {"below the range", -0.2f, 6.2361684f, 0.865f, -2.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ReverbSpring spring;
        spring.prepare(48000.0);
        spring.controlTick(c.character);
        // decayRate counts per sample at the processing rate, which is 24 kHz here because 48 kHz
        // runs at half rate. Multiplying by 24000 turns it into nepers per second.
        EXPECT_NEAR(spring.convolver.decayRate * 24000.0f, c.rate60 * c.calibration, 1e-4f);
        EXPECT_NEAR(test::toDb(spring.wetGain), c.trimDb, 1e-3);
    }
}

TEST(ReverbSpring, WobbleDrawsANewRateEachCycleAndRepeatsAfterClear)
{
    ReverbSpring spring;
    spring.prepare(48000.0);
    const auto wobble = [&spring]
    {
        std::vector<float> rates;
        // One pass stands for a control tick of 32 samples, so 40 s at 48 kHz take 60000 passes.
        for (int tick = 0; tick < 48000 * 40 / 32; ++tick)
        {
            const float before = spring.lfoRate;
            spring.controlTick(0.5f);
            if (spring.lfoRate != before)
                rates.push_back(spring.lfoRate);
            EXPECT_LE(std::fabs(spring.delayOffset + 32.0f * spring.delayOffsetStep),
                      spring.modDepth + 1e-4f);
            // No audio runs here, so the test moves the offset as 32 samples of processing would.
            // Otherwise the bound above would be checked from a stale starting point.
            spring.delayOffset += 32.0f * spring.delayOffsetStep;
        }
        return rates;
    };
    const std::vector<float> first = wobble();
    // About 0.3 Hz on average: some ten cycles in 40 s.
    EXPECT_GE(first.size(), 8u);
    EXPECT_LE(first.size(), 16u);
    for (float r : first)
    {
        EXPECT_GE(r, 0.6f);
        EXPECT_LE(r, 1.4f);
    }
    spring.clear();
    EXPECT_EQ(spring.lfoRate, 1.0f);
    // The lists match only if clear also restarts the random sequence and the cycle; resetting
    // lfoRate alone would not be enough.
    EXPECT_EQ(wobble(), first);
}

TEST(ReverbSpring, LeadInTrimKeepsFiveMillisecondsBeforeTheFirstAudibleSample)
{
    struct Case
    {
        const char* name;
        std::size_t leftOnset;
        std::size_t rightOnset;
        float preEcho; // level of a quiet sample at index 50, relative to the peak
        double rate;
        std::size_t expectedCut;
    };
    // Five milliseconds at 48 kHz are 240 samples, so an onset at 1000 cuts 760 and one at 500
    // cuts 260, while an onset at 100 has too little before it to cut. The quiet sample at index
    // 50 is judged against the peak of 0.5: a level of 0.005 reaches 1 % and moves the onset to
    // 50, 0.0045 does not.
    const Case cases[] = {
        {"a long silent start", 1000, 1000, 0.0f, 48000.0, 760},
        {"the earlier channel decides", 1000, 500, 0.0f, 48000.0, 260},
        {"a start shorter than 5 ms stays", 100, 100, 0.0f, 48000.0, 0},
        {"a sound below 1 % of the peak does not count", 1000, 1000, 0.009f, 48000.0, 760},
        {"a sound at 1 % of the peak counts", 1000, 1000, 0.01f, 48000.0, 0},
        {"no rate, no trim", 1000, 1000, 0.0f, 0.0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<float> left(4000, 0.0f);
        std::vector<float> right(4000, 0.0f);
        left[c.leftOnset] = 0.5f;
        right[c.rightOnset] = -0.25f;
        left[50] = 0.5f * c.preEcho;
        const std::vector<float> originalLeft = left;
        trimImpulseLeadIn(left, right, c.rate);
        // Both channels lose the same number of samples even when their onsets differ, which
        // preserves the timing between left and right.
        ASSERT_EQ(left.size(), 4000 - c.expectedCut);
        ASSERT_EQ(right.size(), left.size());
        EXPECT_EQ(left[c.leftOnset - c.expectedCut], 0.5f);
        EXPECT_EQ(right[c.rightOnset - c.expectedCut], -0.25f);
    }

    std::vector<float> silentL(100, 0.0f);
    std::vector<float> silentR(100, 0.0f);
    trimImpulseLeadIn(silentL, silentR, 48000.0);
    EXPECT_EQ(silentL.size(), 100u);
}

TEST(ReverbSpring, InstallsOnceAndRepeatsAMonoResponseOnBothSides)
{
    ReverbSpring spring;
    EXPECT_FALSE(spring.hasInstalledImpulse());
    const test::StereoSignal ir = test::springLikeImpulse(24000.0, 0.2, 4.8, 3u, 480);
    // Rejected calls must not use up the single install: after a null left channel and a zero
    // length, the valid call still succeeds.
    EXPECT_FALSE(spring.installImpulse(nullptr, nullptr, 10, 24000.0));
    EXPECT_FALSE(spring.installImpulse(ir.left.data(), nullptr, 0, 24000.0));
    ASSERT_TRUE(spring.installImpulse(ir.left.data(), nullptr, static_cast<int>(ir.left.size()), 24000.0));
    ASSERT_NE(spring.impulseL, nullptr);
    ASSERT_NE(spring.impulseR, nullptr);
    EXPECT_EQ(*spring.impulseL, *spring.impulseR);
    EXPECT_EQ(spring.impulseL->size(), ir.left.size() - 360); // 480 silent samples, 120 kept
    EXPECT_EQ(spring.impulseRate, 24000.0);

    const test::StereoSignal other = test::springLikeImpulse(48000.0, 0.1, 4.8, 4u);
    EXPECT_FALSE(spring.installImpulse(other.left.data(), other.right.data(), 4800, 48000.0));
    EXPECT_EQ(spring.impulseRate, 24000.0);
}

TEST(ReverbSpring, ResponseStartsWhereTheTrimmedImpulseStartsAtEveryRate)
{
    // A response recorded at 48 kHz with 40 ms of silence: after the trim it starts 5 ms in,
    // and the driver, halfband and convolution delays are taken out of it again.
    const test::StereoSignal ir = test::springLikeImpulse(48000.0, 0.25, 4.8, 7u, 1920);
    // The response stays at 48 kHz while the spring's rate changes, so the same 5 ms must land at
    // sample 160 for 32 kHz and at 480 for 96 kHz.
    for (double rate : {32000.0, 44100.0, 48000.0, 96000.0})
    {
        SCOPED_TRACE(rate);
        ReverbSpring spring;
        install(spring, ir, 48000.0);
        spring.prepare(rate);
        ASSERT_TRUE(spring.hasImpulse);
        const test::StereoSignal out = respond(spring, static_cast<std::size_t>(0.1 * rate), 0.5f, 0.5f);
        const double expected = 0.005 * rate;
        EXPECT_NEAR(static_cast<double>(onset(out.left, out.right, 0.2f)), expected, 3.0);
    }
}

TEST(ReverbSpring, MeasuredDecayFollowsTheCharacter)
{
    // The response decays over 4.8 s by itself; the character adds a calibrated extra decay.
    const test::StereoSignal ir = test::springLikeImpulse(24000.0, 3.0, 4.8, 5u);
    struct Case
    {
        float character;
        double extra; // calibrated nepers per second added to ln 1000 / 4.8
    };
    // The decay rates add up. Character 0 gives 1.4391 + 5.3943 = 6.8334 nepers per second, so
    // about 1.01 s for 60 dB; character 0.5 gives 1.4391 + 1.7299 = 3.1690, about 2.18 s.
    const Case cases[] = {{0.0f, 6.2361684 * 0.865}, {0.5f, 1.88437 * 0.918}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.character);
        ReverbSpring spring;
        install(spring, ir, 24000.0);
        spring.prepare(48000.0);
        const test::StereoSignal out = respond(spring, 3 * 48000, 0.3f, 0.3f, c.character);
        const double expected = 6.9077554 / (6.9077554 / 4.8 + c.extra);
        EXPECT_NEAR(test::measureT60(out.left, out.right, 48000.0), expected, 0.08 * expected);
    }
}

TEST(ReverbSpring, MonoInputGivesStereoOutputAndSilenceEndsInZeros)
{
    const test::StereoSignal ir = test::springLikeImpulse(24000.0, 0.5, 4.8, 9u);
    ReverbSpring spring;
    install(spring, ir, 24000.0);
    spring.prepare(48000.0);

    test::StereoSignal out;
    out.left.resize(2 * 48000);
    out.right.resize(2 * 48000);
    // Opened after the buffers have their size, so that only allocations made while processing are
    // counted.
    zavrin::test::AllocationScope scope;
    for (std::size_t i = 0; i < out.left.size(); ++i)
        spring.process(i == 0 ? 0.8f : 0.0f, i == 0 ? 0.8f : 0.0f, 0.5f, out.left[i], out.right[i]);
    EXPECT_EQ(scope.count(), 0);

    double lr = 0.0;
    double ll = 0.0;
    double rr = 0.0;
    for (std::size_t i = 0; i < 24000; ++i)
    {
        lr += static_cast<double>(out.left[i]) * out.right[i];
        ll += static_cast<double>(out.left[i]) * out.left[i];
        rr += static_cast<double>(out.right[i]) * out.right[i];
    }
    EXPECT_GT(ll, 0.0);
    // A normalised correlation of 1 would mean identical channels. Both inputs get the same click,
    // so the difference must come from the response.
    EXPECT_LT(std::fabs(lr) / std::sqrt(ll * rr), 0.5);

    // The response lasts 0.5 s, and sample 60000 is at 1.25 s. From there the output must be
    // exactly zero; a tiny lingering residue fails too.
    for (std::size_t i = 60000; i < out.left.size(); ++i)
    {
        ASSERT_EQ(out.left[i], 0.0f) << "sample " << i;
        ASSERT_EQ(out.right[i], 0.0f) << "sample " << i;
    }
    test::ReverbAudit audit;
    audit.spring(spring);
    EXPECT_EQ(audit.problems(), "");
}

TEST(ReverbSpring, WithoutAUsableImpulseItIsSilent)
{
    ReverbSpring none;
    none.prepare(48000.0);
    const test::StereoSignal quiet = respond(none, 2000, 1.0f, 1.0f);
    EXPECT_EQ(test::rms(quiet.left, 0, 2000) + test::rms(quiet.right, 0, 2000), 0.0);
    EXPECT_EQ(none.tickCountdown, 0); // nothing ran

    // Ten samples are all taken by the latency compensation: both segments stay empty.
    ReverbSpring tiny;
    const std::vector<float> ten(10, 0.5f);
    ASSERT_TRUE(tiny.installImpulse(ten.data(), ten.data(), 10, 48000.0));
    tiny.prepare(48000.0);
    // hasImpulse reports an installed response, not an audible one, so the convolver has to cope
    // with segments of 0 partitions.
    EXPECT_TRUE(tiny.hasImpulse);
    EXPECT_EQ(tiny.convolver.headSegment.partitions, 0);
    EXPECT_EQ(tiny.convolver.tailSegment.partitions, 0);
    const test::StereoSignal out = respond(tiny, 2000, 1.0f, 1.0f);
    EXPECT_EQ(test::rms(out.left, 0, 2000) + test::rms(out.right, 0, 2000), 0.0);
}

TEST(ReverbSpring, ResamplingKeepsPitchAndLevel)
{
    struct Case
    {
        double from;
        double to;
    };
    const Case cases[] = {{48000.0, 24000.0}, {48000.0, 22050.0}, {24000.0, 48000.0}, {48000.0, 48000.0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.to);
        const std::vector<float> source = test::sineWave(1000.0, c.from, 4801, 0.5f);
        const std::vector<float> out = resampleImpulse(source, c.from, c.to);
        // Half samples round away from zero: 4801 samples going from 48 to 24 kHz make 2400.5,
        // hence 2401.
        EXPECT_EQ(out.size(), static_cast<std::size_t>(std::llround(4801 * c.to / c.from)));
        // The level is measured without the first and last eighth, where the source's abrupt ends
        // would disturb it.
        const std::size_t margin = out.size() / 8;
        EXPECT_NEAR(test::amplitudeAt(out, 1000.0, c.to, margin, out.size() - margin), 0.5, 0.005);
    }
    // A rate that is not positive, or an empty source, gives an empty result instead of a division
    // by zero or a bad length.
    EXPECT_TRUE(resampleImpulse({1.0f}, 0.0, 48000.0).empty());
    EXPECT_TRUE(resampleImpulse({1.0f}, 48000.0, -1.0).empty());
    EXPECT_TRUE(resampleImpulse({}, 48000.0, 24000.0).empty());

    EXPECT_DOUBLE_EQ(detail::reverbBesselI0(0.0), 1.0);
    EXPECT_NEAR(detail::reverbBesselI0(9.0), 1093.5883545113745, 1e-9);
}

TEST(ReverbSpring, TailTrimEndsWithTheLastWindowAboveTheFloor)
{
    struct Case
    {
        const char* name;
        std::size_t length;
        std::size_t lastLoud; // index of the last sample at 1e-3 (energy 1e-6 of the peak window)
        std::size_t expected;
    };
    // 10 ms windows of 480 samples at 48 kHz.
    const Case cases[] = {
        {"a loud tail keeps its window", 10000, 3000, 3360},
        {"a short last window is kept whole", 1000, 990, 1000},
        {"silence keeps one window", 5000, 0, 480},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<float> left(c.length, 0.0f);
        std::vector<float> right(c.length, 0.0f);
        if (c.lastLoud > 0)
        {
            // The peak is on the left and the late sound on the right, so the trim has to judge
            // both channels together and cut them to one length.
            left[0] = 1.0f;
            right[c.lastLoud] = 1e-3f;
            left[c.lastLoud + 1 < c.length ? c.lastLoud + 1 : 0] += 1e-5f; // below the 1e-8 floor
        }
        ReverbSpring::trimTail(left, right, 48000.0);
        EXPECT_EQ(left.size(), c.expected);
        EXPECT_EQ(right.size(), c.expected);
    }
}
