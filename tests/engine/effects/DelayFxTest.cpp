/*
 * Checks a stereo delay effect by feeding it bursts, tones and seeded noise and measuring the
 * output, or by reading its state directly. Most tests go through a rig that hands over the
 * settings at each 32-sample tick, processes samples in place and records both channels, so an
 * index into the recording is a time in samples. Echoes are then located by energy centroid, peak
 * or tone amplitude. The last four tests instead compare two ways of computing the same thing and
 * require identical bits.
 */
#include "engine/effects/DelayFx.h"

#include "EffectTestSignals.h"
#include "HarmonyTestFrames.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

using namespace zavrin;
using zavrin::test::amplitudeAt;
using zavrin::test::analysisOf;
using zavrin::test::chordFrame;
using zavrin::test::rms;
using zavrin::test::sineWave;
using zavrin::test::toDb;

namespace
{

// Drives a delay the way the rack does: the time target (and the chord-tuned stage's settings) at
// every 32-sample tick start, then the samples.
struct DelayRig
{
    DelayFx fx;
    // The rig passes control, bpm and revision on at the next tick start, so a change made in
    // mid-tick has no effect for up to 31 samples.
    float control = 0.5f;
    double bpm = 120.0;
    unsigned revision = 0;
    float repeats = 0.0f;
    // Fully wet by default, so the recording holds echoes alone and the dry input cannot mask
    // them.
    float mix = 1.0f;
    bool on = true;
    // While this is false the rig never calls setTick; a chord test has to set it as well as
    // tuned.enabled and a chord.
    bool driveStage = false;
    DelaySympathySettings tuned;
    HarmonyFrame frame;
    HarmonyAnalysis analysis;
    // Position inside the current tick. It carries over between run and silence calls, so ticks do
    // not restart with each call.
    int tickPhase = 0;
    std::vector<float> left;
    std::vector<float> right;

    // Preparing here gives fx its sample rate before setChord reads it.
    explicit DelayRig(double sampleRate = 48000.0) { fx.prepare(sampleRate); }

    // Keeps the frame and the analysis derived from it together, because setTick takes both and
    // they must describe the same chord. The stage sees them at the next tick start.
    void setChord(const HarmonyFrame& f)
    {
        frame = f;
        analysis = analysisOf(f, fx.sampleRate);
    }

    void step(float l, float r)
    {
        // The settings go in ahead of the tick's first sample, so that sample already runs with
        // them.
        if (tickPhase == 0)
        {
            fx.setTimeTarget(control, bpm, revision);
            if (driveStage)
                fx.sympathize.setTick(tuned, analysis, frame);
        }
        fx.processSample(l, r, repeats, mix, on);
        tickPhase = (tickPhase + 1) % 32;
        // processSample has overwritten l and r by now, so these are outputs. One entry is stored
        // per step, also while the effect is idle or switched off.
        left.push_back(l);
        right.push_back(r);
    }

    void run(const std::vector<float>& in)
    {
        for (float x : in)
            step(x, x);
    }

    void silence(int count)
    {
        for (int i = 0; i < count; ++i)
            step(0.0f, 0.0f);
    }
};

// A Hann-windowed tone burst of `length` samples.
std::vector<float> burst(std::initializer_list<double> hz, int length, float amplitude,
                         double sampleRate = 48000.0)
{
    // The tones are summed without scaling, so the peak can approach amplitude times the number of
    // frequencies.
    std::vector<float> out(static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i)
    {
        // The half-sample offset makes the window symmetric about (length - 1) / 2, which is where
        // the tests expect a burst's centre: 47.5 for 96 samples.
        const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (i + 0.5) / length);
        double v = 0.0;
        for (double f : hz)
            v += std::sin(2.0 * std::numbers::pi * f * i / sampleRate);
        out[static_cast<std::size_t>(i)] = static_cast<float>(amplitude * w * v);
    }
    return out;
}

// Energy centroid (in samples) of x over [begin, end).
double centroid(const std::vector<float>& x, std::size_t begin, std::size_t end)
{
    // Weights each index by the squared sample, so the result gives an echo's arrival to a
    // fraction of a sample. The end is clamped to the recording, and a stretch with no energy
    // gives -1, which no real position can equal.
    double weighted = 0.0;
    double sum = 0.0;
    for (std::size_t i = begin; i < std::min(end, x.size()); ++i)
    {
        const double e = static_cast<double>(x[i]) * x[i];
        weighted += e * static_cast<double>(i);
        sum += e;
    }
    return sum > 0.0 ? weighted / sum : -1.0;
}

// Largest absolute sample over [begin, end), with the end clamped to the recording; an empty range
// gives 0.
double peak(const std::vector<float>& x, std::size_t begin, std::size_t end)
{
    float p = 0.0f;
    for (std::size_t i = begin; i < std::min(end, x.size()); ++i)
        p = std::max(p, std::fabs(x[i]));
    return p;
}

// Repeatable noise in [-amplitude, amplitude): the same seed gives the same samples, which lets
// two delays hear the same input and keeps failures reproducible.
std::vector<float> noise(int count, float amplitude, std::uint32_t seed = 12345u)
{
    std::vector<float> out(static_cast<std::size_t>(count));
    for (float& v : out)
    {
        // The unsigned multiplication wraps by design. Dropping the low 8 bits leaves 24, which a
        // float holds exactly; dividing by 2^23 gives [0, 2), and subtracting 1 centres it.
        seed = seed * 1664525u + 1013904223u;
        v = amplitude * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
    }
    return out;
}

} // namespace

TEST(DelayFx, EchoArrivesAfterTheDelayTime)
{
    struct Case
    {
        const char* name;
        double sampleRate;
        float control;
        double bpm;
        int delaySamples;
    };
    // At 120 bpm a quarter lasts 500 ms, 24000 samples at 48 kHz, and a 1/64 note is a sixteenth
    // of that, 1500. A bar at 20 bpm would last 12 s, so the 8 s limit decides: 8 * 48000 =
    // 384000.
    const Case cases[] = {
        {"quarter at 120", 48000.0, 0.5f, 120.0, 24000},
        {"between divisions", 48000.0, 0.4f, 120.0, 19200},
        {"1/64 note", 48000.0, 0.0f, 120.0, 1500},
        {"a bar at 20 bpm is held to 8 s", 48000.0, 1.0f, 20.0, 384000},
        {"quarter at 120 at 96 kHz", 96000.0, 0.5f, 120.0, 48000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DelayRig rig(c.sampleRate);
        rig.control = c.control;
        rig.bpm = c.bpm;
        // Keeps the burst at 2 ms whatever the rate: 96 samples at 48 kHz, 192 at 96 kHz.
        const int length = static_cast<int>(96 * c.sampleRate / 48000.0);
        const std::vector<float> b = burst({1000.0}, length, 0.5f, c.sampleRate);
        rig.run(b);
        // Runs 1000 samples past the delay, so the whole echo falls inside the windows measured
        // below.
        rig.silence(c.delaySamples + 1000);

        const auto d = static_cast<std::size_t>(c.delaySamples);
        const double middle = (length - 1) / 2.0;
        // Works out at 2.4 samples at 48 kHz and 4.8 at 96 kHz.
        const double tolerance = 0.05e-3 * c.sampleRate; // the output filters' group delay
        EXPECT_LT(peak(rig.left, 0, d - 200), 1e-6);     // fully wet: nothing before the echo
        EXPECT_NEAR(centroid(rig.left, d - 200, d + 1000), c.delaySamples + middle, tolerance);
        EXPECT_NEAR(centroid(rig.right, d - 200, d + 1000), c.delaySamples + middle, tolerance);
        EXPECT_GT(peak(rig.left, d - 200, d + 1000), 0.9 * peak(b, 0, b.size()));
    }
}

TEST(DelayFx, TapsInterpolateTheLineExactlyForCubicSignals)
{
    // Four-point Lagrange interpolation reproduces any cubic: reading a cubic ramp at a fractional
    // delay must give the value written that long ago, across the end of the line as well.
    DelayFx fx;
    fx.prepare(48000.0);
    auto value = [](double t) { return static_cast<float>(std::pow((t - 1000.0) / 1000.0, 3.0)); };
    // Writes the ramp for sample numbers from up to to, without restarting the line. Repeats and
    // mix are 0, so no echo is fed back into what is recorded.
    auto feed = [&](int from, int to)
    {
        for (int i = from; i < to; ++i)
        {
            float l = value(i);
            // The right line gets the negated ramp, so reading the wrong line would show up as a
            // wrong sign.
            float r = -l;
            fx.processSample(l, r, 0.0f, 0.0f, true);
        }
    };
    struct Case
    {
        const char* name;
        int written;
        double delay;
    };
    // 384488 is the line length at 48 kHz. With 20 samples written past one full turn, a delay of
    // 21.5 points 1.5 slots before the line's first slot, so its four points lie on both sides of
    // the seam.
    const Case cases[] = {
        {"whole delay", 3000, 100.0},
        {"fraction", 3000, 100.25},
        {"near the shortest read", 3000, 3.7},
        {"straddling the end of the line", 384488 + 20, 21.5},
    };
    int fed = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Only the samples still lacking are written; the cases must therefore be ordered by
        // written, and cases sharing the same count add nothing.
        feed(fed, c.written);
        fed = c.written;
        const DelayFx::Tap tap = fx.makeTap(c.delay);
        // A delay of 1 is the newest sample, number written - 1. With 3000 written, a delay of 100
        // reads sample 2900, whose value is 1.9 cubed, 6.859.
        const float expected = value(c.written - c.delay);
        EXPECT_NEAR(fx.readTap(fx.lineLeft, tap), expected, 2e-5f);
        EXPECT_NEAR(fx.readTap(fx.lineRight, tap), -expected, 2e-5f);
    }
}

TEST(DelayFx, UnwrittenSamplesReadAsSilence)
{
    DelayFx fx;
    fx.prepare(48000.0);
    for (int i = 0; i < 10; ++i)
    {
        float l = 1.0f;
        float r = 1.0f;
        fx.processSample(l, r, 0.0f, 0.0f, true);
    }
    // Delays 9 and 10 were written, 11 and 12 were not: the lines' old contents never leak in.
    fx.lineLeft.assign(fx.lineLeft.size(), 1.0f);
    EXPECT_NEAR(fx.readTap(fx.lineLeft, fx.makeTap(8.0)), 1.0f, 1e-6f);
    // At a whole delay the interpolation puts its entire weight on one sample, so the unwritten
    // neighbours of the oldest sample take nothing away from it.
    EXPECT_NEAR(fx.readTap(fx.lineLeft, fx.makeTap(10.0)), 1.0f, 1e-6f);
    EXPECT_EQ(fx.readTap(fx.lineLeft, fx.makeTap(12.0)), 0.0f);
}

TEST(DelayFx, MixZeroLeavesTheInputUntouchedWhileTheLinesRun)
{
    DelayRig rig;
    rig.mix = 0.0f;
    rig.repeats = 0.7f;
    // Longer than the default delay of 24000 samples, so echoes are already being read, though not
    // heard, by the time the mix goes up.
    const std::vector<float> in = noise(30000, 0.5f);
    rig.run(in);
    // Exact equality: at mix 0 the dry path may not even round the input.
    for (std::size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ(rig.left[i], in[i]) << "sample " << i;
    EXPECT_EQ(rig.fx.writtenCount, 30000);

    // The echo was recorded all along: raising the mix makes it audible at once.
    rig.mix = 1.0f;
    rig.silence(2000);
    // Samples 30000 to 32000 carry the echo of input samples 6000 to 8000, which was recorded
    // while the mix was at 0.
    EXPECT_GT(rms(rig.left, 30000, 32000), 0.05);
}

TEST(DelayFx, RepeatsSetTheLoopGainUpTo092)
{
    struct Case
    {
        const char* name;
        float repeats;
        float gain;
    };
    // The gain is not one straight line: a quarter and a half follow 0.85 times repeats (0.25 *
    // 0.85 = 0.2125), while full gives 0.92 and not 0.85.
    const Case cases[] = {
        {"none", 0.0f, 0.0f},
        {"quarter", 0.25f, 0.2125f},
        {"half", 0.5f, 0.425f},
        {"full", 1.0f, 0.92f},
        {"above full is full", 2.0f, 0.92f},
        {"not finite counts as half", std::numeric_limits<float>::quiet_NaN(), 0.425f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The direct call is made for finite repeats up to 1. The values 2.0 and NaN are checked
        // through the echo levels alone, where processSample has to bring them into range.
        if (std::isfinite(c.repeats) && c.repeats <= 1.0f)
        {
            EXPECT_NEAR(DelayFx::feedbackGain(c.repeats), c.gain, 1e-6f);
        }

        DelayRig rig;
        rig.control = 0.1f; // 125 ms, 6000 samples
        rig.repeats = c.repeats;
        rig.run(burst({1000.0}, 96, 0.5f));
        // Leaves room for three echoes, starting at 6000, 12000 and 18000; each window below
        // reaches 1000 samples to either side of one start.
        rig.silence(3 * 6000 + 2000);
        const double first = peak(rig.left, 5000, 7000);
        const double second = peak(rig.left, 11000, 13000);
        const double third = peak(rig.left, 17000, 19000);
        // Stops here if the first echo is missing, since the ratios below divide by its level.
        ASSERT_GT(first, 0.4);
        if (c.gain == 0.0f)
        {
            // Without feedback there is no second echo, and third / second would compare nothing
            // with nothing.
            EXPECT_LT(second, 1e-6);
            continue;
        }
        // The loop's filters and saturation only take away.
        EXPECT_LE(second / first, c.gain * 1.01);
        // The band is wide on the low side because of those losses: for a gain of 0.425 a ratio
        // between about 0.32 and 0.43 passes.
        EXPECT_GT(second / first, c.gain * 0.75);
        EXPECT_LE(third / second, c.gain * 1.01);
        EXPECT_GT(third / second, c.gain * 0.75);
    }
}

TEST(DelayFx, AgeingEchoesGetDarkerAndStartToWaver)
{
    DelayRig rig;
    rig.control = 0.1f; // 6000 samples
    rig.repeats = 1.0f;
    rig.run(burst({500.0, 3000.0}, 480, 0.3f));
    double youngWow = 0.0;
    double oldWow = 0.0;
    // Stepped by hand and not through silence, so that the wow offset can be looked at after each
    // sample. The first 6500 samples cover the input and its first echo; the stretch from there to
    // 30000 counts for neither maximum.
    for (int i = 480; i < 9 * 6000; ++i)
    {
        rig.step(0.0f, 0.0f);
        if (i < 6500)
            youngWow = std::max(youngWow, std::fabs(rig.fx.wowOffset));
        else if (i > 5 * 6000)
            oldWow = std::max(oldWow, std::fabs(rig.fx.wowOffset));
    }
    // Level of the 3 kHz tone relative to the 500 Hz tone within one echo. Taking the ratio
    // cancels the loop gain, which lowers both tones alike. Echo n starts at n * 6000, and the
    // window holds the whole 480-sample burst.
    auto brightness = [&](int generation)
    {
        const auto begin = static_cast<std::size_t>(generation * 6000 - 300);
        const auto end = static_cast<std::size_t>(generation * 6000 + 900);
        return toDb(amplitudeAt(rig.left, 3000.0, 48000.0, begin, end) /
                    amplitudeAt(rig.left, 500.0, 48000.0, begin, end));
    };
    EXPECT_GT(brightness(1), -1.0);
    // A one-pole filter with its corner at 1 kHz takes about 10 dB at 3 kHz but 1 dB at 500 Hz, so
    // each pass widens the gap by roughly 9 dB; 20 dB over seven more passes is a loose bound.
    EXPECT_LT(brightness(8), brightness(1) - 20.0);
    EXPECT_GT(rig.fx.echoAge, 6.0f);
    // The loop's one-pole low-pass: -3 dB at 1 kHz, flat at 100 Hz, -10 dB at 3 kHz.
    const auto loopGainDb = [&](double hz)
    {
        const double a = rig.fx.loopLpCoef;
        // This is a delay of one sample, e to the minus j omega, so the next line is the response
        // of y += a * (x - y).
        const std::complex<double> z = std::polar(1.0, -2.0 * std::numbers::pi * hz / 48000.0);
        return 20.0 * std::log10(std::abs(a / (1.0 - (1.0 - a) * z)));
    };
    EXPECT_NEAR(loopGainDb(1000.0), -3.0, 0.1);
    EXPECT_NEAR(loopGainDb(100.0), 0.0, 0.1);
    EXPECT_LT(loopGainDb(3000.0), -8.0);
    EXPECT_EQ(youngWow, 0.0);
    EXPECT_GT(oldWow, 1.0);
}

TEST(DelayFx, SuccessiveGenerationsLeanToAlternateSides)
{
    DelayRig rig;
    rig.control = 0.1f; // 6000 samples
    rig.repeats = 1.0f;
    rig.run(burst({1000.0}, 96, 0.5f));
    rig.silence(4 * 6000);
    // Each pass moves the channels 0.15 ms apart, then back.
    const double spread = 2.0 * 0.15 * 48.0;
    struct Case
    {
        int generation;
        double leftMinusRight;
    };
    // The first echo is still centred. The second has the left channel 14.4 samples later than the
    // right, and the third gets the opposite shift, which cancels it.
    for (const Case c : {Case{1, 0.0}, Case{2, spread}, Case{3, 0.0}})
    {
        SCOPED_TRACE(c.generation);
        const auto begin = static_cast<std::size_t>(c.generation * 6000 - 1000);
        const auto end = static_cast<std::size_t>(c.generation * 6000 + 1500);
        EXPECT_NEAR(centroid(rig.left, begin, end) - centroid(rig.right, begin, end), c.leftMinusRight, 2.0);
    }
}

TEST(DelayFx, TimeChangesGlideOrCrossFade)
{
    struct Case
    {
        const char* name;
        float fromControl;
        double fromBpm;
        float toControl;
        double toBpm;
        unsigned toRevision;
        bool crossfades;
    };
    // The two tempo cases bracket the limit for a tempo change between divisions: 120 to 120.5 bpm
    // still glides, 120 to 121 cross-fades. A new revision cross-fades even though control and
    // tempo stay the same.
    const Case cases[] = {
        {"division to division", 0.5f, 120.0, 0.65f, 120.0, 0, true},
        {"small move between divisions", 0.45f, 120.0, 0.46f, 120.0, 0, false},
        {"onto a division from between", 0.45f, 120.0, 0.5f, 120.0, 0, false},
        {"tempo up by 0.83 %", 0.45f, 120.0, 0.45f, 121.0, 0, true},
        {"tempo up by 0.42 %", 0.45f, 120.0, 0.45f, 120.5, 0, false},
        {"more than twice as long", 0.3f, 120.0, 0.7f, 120.0, 0, true},
        {"less than half as long", 0.7f, 120.0, 0.3f, 120.0, 0, true},
        {"a state was loaded", 0.5f, 120.0, 0.5f, 120.0, 1, true},
        {"nothing changed", 0.5f, 120.0, 0.5f, 120.0, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DelayRig rig;
        rig.control = c.fromControl;
        rig.bpm = c.fromBpm;
        // 4800 is a whole number of 32-sample ticks, so the rig stands at a tick start when the
        // change is made below.
        rig.run(noise(4800, 0.1f));
        const double before = rig.fx.delaySmooth2;
        // 48 samples per millisecond at the rig's default rate.
        const double target = 48.0 * delayTimeTargetFor(c.toControl, std::max(c.toBpm, 1.0)).ms;
        ASSERT_FALSE(rig.fx.crossfading);

        // Called directly and not through the rig, so the decision can be inspected before any
        // sample has moved the state.
        rig.fx.setTimeTarget(c.toControl, c.toBpm, c.toRevision);
        EXPECT_EQ(rig.fx.crossfading, c.crossfades);
        EXPECT_NEAR(rig.fx.delayTarget, target, 1e-6 * target);
        if (c.crossfades)
        {
            EXPECT_EQ(rig.fx.delaySmooth2, rig.fx.delayTarget); // read at once at the new time
            EXPECT_EQ(rig.fx.crossfadeFrom, before);
            rig.control = c.toControl;
            rig.bpm = c.toBpm;
            // The rig repeats the target at every tick. Leaving the old revision in place would
            // look like yet another loaded state.
            rig.revision = c.toRevision;
            // With the single sample that follows this makes 960, exactly 20 ms at 48 kHz, which
            // pins the sample on which the cross-fade ends. The repeated calls at each tick must
            // not restart it.
            rig.run(noise(959, 0.1f, 7u));
            EXPECT_TRUE(rig.fx.crossfading);
            rig.run(noise(1, 0.1f, 8u));
            EXPECT_FALSE(rig.fx.crossfading); // 20 ms
            continue;
        }
        // A glide leaves the current delay alone until samples run.
        EXPECT_EQ(rig.fx.delaySmooth2, before);
        rig.control = c.toControl;
        rig.bpm = c.toBpm;
        rig.run(noise(48, 0.1f, 7u));
        // With no change both sides of the comparison would be 0 and the strict bound would fail.
        if (target != before)
        {
            EXPECT_LT(std::fabs(rig.fx.delaySmooth2 - before), 0.05 * std::fabs(target - before));
        }
        // 750 ms is enough for the glide to settle to within a twentieth of a sample.
        rig.run(noise(36000, 0.1f, 9u));
        EXPECT_NEAR(rig.fx.delaySmooth2, target, 0.05);
    }
}

// The old and the new read both carry the tone by the time of the change: at sample 48000 the
// delays of 24000 and 36000 samples reach back to inputs 24000 and 12000.
TEST(DelayFx, CrossFadeMovesBetweenTheTwoReadsWithoutAClick)
{
    DelayRig rig;
    rig.control = 0.5f;
    const float amplitude = 0.5f;
    // 250 ms apart, a 210 Hz tone is in antiphase at the two times: the worst case for a jump.
    const std::vector<float> tone = sineWave(210.0, 48000.0, 72000, amplitude);
    for (std::size_t i = 0; i < tone.size(); ++i)
    {
        // 48000 is a multiple of 32, so the new time is taken on this very sample and the fade
        // runs to 48960, inside the range searched below.
        if (i == 48000)
            rig.control = 0.65f;
        rig.step(tone[i], tone[i]);
    }
    // Steepest step of the plain tone, about 0.0137 per sample. A hard switch between reads in
    // antiphase could jump by up to 1.0, far over the limit of 1.2 times this.
    const double slope = amplitude * 2.0 * std::numbers::pi * 210.0 / 48000.0;
    double largestStep = 0.0;
    for (std::size_t i = 47000; i < 52000; ++i)
        largestStep = std::max(largestStep, static_cast<double>(std::fabs(rig.left[i] - rig.left[i - 1])));
    EXPECT_LT(largestStep, 1.2 * slope);
    EXPECT_GT(rms(rig.left, 52000, 72000), 0.25); // the new read carries the tone
}

TEST(DelayFx, ChangesDuringACrossFadeWaitForItsEnd)
{
    struct Case
    {
        const char* name;
        float queuedControl;
        unsigned queuedRevision;
        bool crossfadesAgain;
    };
    // The first change goes to 0.65. The queued one is judged against that time, so 0.66 counts as
    // a small move, and a new revision cross-fades even to the same time.
    const Case cases[] = {
        {"another division cross-fades again", 0.8f, 0, true},
        {"a small move glides", 0.66f, 0, false},
        {"a loaded state cross-fades again", 0.65f, 1, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DelayRig rig;
        rig.control = 0.5f;
        rig.run(noise(4800, 0.1f));
        rig.control = 0.65f;
        // This run and the two after it are 320 samples each, whole ticks that add up to the 960
        // of the cross-fade.
        rig.run(noise(320, 0.1f, 3u)); // a third of the way through the cross-fade
        ASSERT_TRUE(rig.fx.crossfading);
        const double firstTarget = rig.fx.delayTarget;

        rig.control = c.queuedControl;
        rig.revision = c.queuedRevision;
        rig.run(noise(320, 0.1f, 4u));
        EXPECT_TRUE(rig.fx.pendingValid);
        EXPECT_EQ(rig.fx.delayTarget, firstTarget); // the running cross-fade is not disturbed

        // The last tick start of this run comes at sample 928 of the fade, while it is still
        // going. The queued change is therefore taken up by processSample as the fade ends, not by
        // a later setTimeTarget.
        rig.run(noise(320, 0.1f, 5u));
        EXPECT_FALSE(rig.fx.pendingValid);
        EXPECT_EQ(rig.fx.crossfading, c.crossfadesAgain);
        const double queued = 48.0 * delayTimeTargetFor(c.queuedControl, 120.0).ms;
        EXPECT_NEAR(rig.fx.delayTarget, queued, 1e-6 * queued);
        EXPECT_EQ(rig.fx.current.division, delayTimeTargetFor(c.queuedControl, 120.0).division);
    }
}

TEST(DelayFx, SleepsOnceTheTailIsGoneAndWakesCleanAtTheCurrentTime)
{
    DelayRig rig;
    rig.control = 0.5f; // 24000 samples
    rig.repeats = 0.0f;
    rig.run(burst({1000.0}, 96, 0.5f));
    // -1 means not asleep yet and also keeps the loop going, so the first idle sample is the one
    // recorded.
    int sleptAt = -1;
    for (int i = 96; i < 40000 && sleptAt < 0; ++i)
    {
        rig.step(0.0f, 0.0f);
        if (rig.fx.idle)
            sleptAt = i;
    }
    // Silence for the delay time plus the 20 ms cross-fade plus 64 samples after the last write.
    EXPECT_EQ(sleptAt, 95 + 24000 + 960 + 64);
    EXPECT_GT(peak(rig.left, 23900, 24200), 0.4); // the echo was heard first
    EXPECT_EQ(rig.fx.writtenCount, 0);
    EXPECT_EQ(rig.fx.duckGain, 1.0f);

    // Asleep, silence costs nothing and moves nothing.
    const int writeIndex = rig.fx.writeIndex;
    rig.silence(1000);
    EXPECT_TRUE(rig.fx.idle);
    EXPECT_EQ(rig.fx.writeIndex, writeIndex);

    // A time chosen while asleep applies at once on the next note, without a glide.
    rig.control = 0.46f; // 460 ms
    // 32 samples contain one tick start wherever the tick stands, so the new time is sure to be
    // handed over before the burst.
    rig.silence(32);
    const std::size_t wake = rig.left.size();
    rig.run(burst({1000.0}, 96, 0.5f));
    EXPECT_FALSE(rig.fx.idle);
    EXPECT_NEAR(rig.fx.delaySmooth2, 22080.0, 1e-3);
    // The echo of the new burst is due 22080 samples after wake; an old one surviving in the lines
    // would show up in the first 21000.
    rig.silence(23000);
    EXPECT_LT(peak(rig.left, wake, wake + 21000), 1e-6); // clean lines: no old echo
    EXPECT_NEAR(centroid(rig.left, wake + 21000, wake + 23000), static_cast<double>(wake) + 22080 + 47.5,
                2.0);
}

TEST(DelayFx, SwitchedOffItPassesTheInputAndResumesWhereItStopped)
{
    DelayRig rig;
    rig.control = 0.5f;
    rig.repeats = 0.5f;
    rig.run(burst({1000.0}, 96, 0.5f));
    // Stops 10000 samples in, with the echo recorded but still 14000 samples away.
    rig.silence(10000 - 96);

    rig.on = false;
    const int writeIndex = rig.fx.writeIndex;
    const double smooth = rig.fx.delaySmooth2;
    const std::vector<float> in = noise(50000, 0.3f);
    const std::size_t offStart = rig.left.size();
    // 50000 samples is more than twice the delay, so lines that kept running would have played the
    // echo out, and overwritten time would show in the checks below.
    rig.run(in);
    for (std::size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ(rig.left[offStart + i], in[i]);
    EXPECT_EQ(rig.fx.writeIndex, writeIndex);
    EXPECT_EQ(rig.fx.delaySmooth2, smooth);

    rig.on = true;
    const std::size_t resume = rig.left.size();
    rig.silence(16000);
    // The time spent switched off does not count: the echo is centred at 24000 + 47.5 - 10000 =
    // 14047.5 samples after resuming.
    EXPECT_NEAR(centroid(rig.left, resume, resume + 16000), static_cast<double>(resume) + 14047.5, 2.0);
}

TEST(DelayFx, ResetForgetsTheLinesAndTheTime)
{
    DelayRig rig;
    rig.control = 0.5f;
    rig.repeats = 0.9f;
    rig.run(burst({1000.0}, 96, 0.5f));
    rig.silence(1000);
    rig.fx.reset();
    EXPECT_FALSE(rig.fx.timeReady);

    // The next time is taken at once, with no cross-fade from the old one.
    rig.control = 0.65f;
    // Long enough for the old burst to come back at either the old delay (24000) or the new one
    // (36000), had the lines kept it.
    rig.silence(40000);
    EXPECT_FALSE(rig.fx.crossfading);
    EXPECT_EQ(rig.fx.delaySmooth2, 36000.0);
    EXPECT_EQ(peak(rig.left, 1096, rig.left.size()), 0.0);
}

TEST(DelayFx, EchoDucksUnderAFreshNote)
{
    // Plays one echo with or without a second note on top. Returns the echo's 1 kHz level and
    // reports the lowest duck gain through smallestGain.
    auto run = [](bool secondNote, double& smallestGain)
    {
        DelayRig rig;
        rig.control = 0.5f;
        rig.repeats = 0.5f;
        rig.run(burst({1000.0}, 2400, 0.5f));
        // The echo spans 24000 to 26400, so the note enters 480 samples into it.
        rig.silence(24480 - 2400);
        const std::vector<float> note = sineWave(300.0, 48000.0, 4800, 0.05f);
        smallestGain = 1.0;
        for (float x : note)
        {
            rig.step(secondNote ? x : 0.0f, secondNote ? x : 0.0f);
            smallestGain = std::min(smallestGain, static_cast<double>(rig.fx.duckGain));
        }
        // Twenty whole cycles of 1 kHz and six of the 300 Hz note, so the note would not count
        // towards this level even if it were heard.
        return amplitudeAt(rig.left, 1000.0, 48000.0, 24960, 25920);
    };
    double quietGain = 0.0;
    double duckedGain = 0.0;
    const double alone = run(false, quietGain);
    const double ducked = run(true, duckedGain);
    // The echo on its own must not trigger ducking; that takes fresh input.
    EXPECT_GT(quietGain, 0.999);
    EXPECT_LT(duckedGain, 0.6);
    EXPECT_LT(toDb(ducked / alone), -3.0);
}

TEST(DelayFx, ChordChangeThinsTheDepartedNoteOutOfTheRepeats)
{
    // G3 and C4 are echoed under a held C major; switching to A minor loses G, which is notched out
    // of the loop for about one echo, while C stays.
    auto gOverC = [](bool changeToAm)
    {
        DelayRig rig;
        rig.control = 0.1f; // 125 ms
        rig.repeats = 0.8f;
        rig.driveStage = true;
        rig.tuned.enabled = true;
        rig.tuned.echoMix = 0.0f; // leave the echo bands out, so only the loop notches act
        rig.tuned.echoSeconds = 0.125f;
        rig.setChord(chordFrame({48, 52, 55}, 1));
        rig.run(burst({196.0, 261.63}, 2400, 0.25f));
        // The chord changes after the burst has been recorded and before its first echo at 6000,
        // so the notches are there for the repeats.
        rig.silence(3000 - 2400);
        if (changeToAm)
            rig.setChord(chordFrame({45, 48, 52}, 2));
        rig.silence(4 * 6000);
        // The fourth echo starts at 24000, and the window holds all 2400 samples of it.
        const std::size_t begin = 4 * 6000 - 200;
        const std::size_t end = 4 * 6000 + 2600;
        // Measuring G against C cancels the loss both notes share on each pass, leaving what the
        // notch took.
        return toDb(amplitudeAt(rig.left, 196.0, 48000.0, begin, end) /
                    amplitudeAt(rig.left, 261.63, 48000.0, begin, end));
    };
    const double kept = gOverC(false);
    const double changed = gOverC(true);
    EXPECT_LT(changed, kept - 3.0);
}

TEST(DelayFx, LongSilentTailsStayFiniteWithoutSubnormalsAndEndAsleep)
{
    DelayRig rig;
    rig.control = 0.1f;
    rig.repeats = 1.0f;
    rig.driveStage = true;
    rig.tuned.enabled = true;
    rig.setChord(chordFrame({48, 52, 55}, 1));
    const std::vector<float> in = noise(24000, 0.8f);

    // The recording would otherwise grow inside the allocation scope and be counted as the
    // effect's. 60 s covers the 24000 samples of noise plus at most 58 s of silence.
    rig.left.reserve(48000 * 60);
    rig.right.reserve(48000 * 60);
    zavrin::test::AllocationScope scope;
    rig.run(in);
    rig.setChord(chordFrame({45, 48, 52}, 2));
    int sleptAt = -1;
    for (int i = 0; i < 48000 * 58 && sleptAt < 0; ++i)
    {
        rig.step(0.0f, 0.0f);
        if (rig.fx.idle)
            sleptAt = i;
    }
    // Read before the audit starts, so nothing the audit allocates is counted.
    EXPECT_EQ(scope.count(), 0);
    EXPECT_GT(sleptAt, 0);

    // Filter memories and envelopes fade by constant factors and would drift into the subnormal
    // range, where arithmetic can be slow, so the state left after parking is checked as well as
    // the output.
    zavrin::test::StateAudit audit;
    audit.addSamples("left", rig.left);
    audit.addSamples("right", rig.right);
    const DelayFx& fx = rig.fx;
    audit.addSamples("lineLeft", fx.lineLeft);
    audit.addSamples("lineRight", fx.lineRight);
    audit.addSamples("lineLevel", fx.lineLevel);
    audit.addSamples("lineAgeLevel", fx.lineAgeLevel);
    for (std::size_t c = 0; c < 2; ++c)
    {
        audit.add("loopHp", fx.loopHp[c]);
        audit.add("loopLp", fx.loopLp[c]);
        audit.add("outHp", fx.outHp[c]);
        audit.add("outLp", fx.outLp[c]);
    }
    audit.add("loopEnvelope", fx.loopEnvelope);
    audit.add("envFast", fx.envFast);
    audit.add("envSlow", fx.envSlow);
    audit.add("envEcho", fx.envEcho);
    audit.add("envHeld", fx.envHeld);
    audit.add("levelAvg", fx.levelAvg);
    audit.add("ageLevelAvg", fx.ageLevelAvg);
    audit.add("bandsLeft", fx.sympathize.bandsLeft);
    audit.add("notchLeft", fx.sympathize.notchLeft);
    audit.add("energyIn", fx.sympathize.loudness.energyIn);
    audit.add("energyOut", fx.sympathize.loudness.energyOut);
    EXPECT_EQ(audit.problems, "");
}

TEST(DelayFx, PrepareSizesTheLinesForEightSecondsAndChange)
{
    struct Case
    {
        double sampleRate;
        int lineLength;
        int crossfadeLength;
    };
    // Each length is 8 s plus 10 ms plus 8 samples: 384000 + 480 + 8 at 48 kHz and 352800 + 441 +
    // 8 at 44.1 kHz. The cross-fade is 20 ms.
    for (const Case c : {Case{48000.0, 384488, 960}, Case{44100.0, 353249, 882}, Case{96000.0, 768968, 1920}})
    {
        SCOPED_TRACE(c.sampleRate);
        DelayFx fx;
        fx.prepare(c.sampleRate);
        EXPECT_EQ(fx.lineLength, c.lineLength);
        EXPECT_EQ(static_cast<int>(fx.lineLeft.size()), c.lineLength);
        EXPECT_EQ(static_cast<int>(fx.lineAgeLevel.size()), c.lineLength);
        EXPECT_EQ(fx.crossfadeLength, c.crossfadeLength);

        // The longest time fits the line.
        fx.setTimeTarget(1.0f, 1.0, 0);
        EXPECT_NEAR(fx.delayTarget, 8.0 * c.sampleRate, 1e-6 * c.sampleRate);
        EXPECT_LE(fx.delayTarget, c.lineLength - 8);
    }
}

TEST(DelayFx, ParksOnceItsEchoesHaveFallenBelowMinus120dBFSInsteadOfRingingOn)
{
    // A long ringing loop: echoes every 4800 samples that lose little on each pass.
    DelayRig rig;
    rig.control = 0.1f;
    rig.repeats = 0.8f;
    rig.run(burst({500.0}, 480, 0.9f));
    int sleptAt = -1;
    for (int i = 0; i < 48000 * 120 && sleptAt < 0; ++i)
    {
        rig.step(0.0f, 0.0f);
        if (rig.fx.idle)
            sleptAt = static_cast<int>(rig.left.size()) - 1;
    }
    // Must hold before going on, because sleptAt is converted to an unsigned index below, where -1
    // would become a huge number.
    ASSERT_GT(sleptAt, 0);
    // The echoes were heard for a while, and what parking cut off was about -120 dBFS: the last
    // output at that level came within about two echo periods of parking.
    EXPECT_GT(peak(rig.left, 48000, 96000), 1e-3);
    // Last sample at or above 1e-6, which is -120 dBFS, in either channel. It cannot lie after
    // sleptAt, since recording stopped there, so the subtraction does not wrap.
    std::size_t lastLoud = 0;
    for (std::size_t i = 0; i < rig.left.size(); ++i)
        if (std::fabs(rig.left[i]) >= 1e-6f || std::fabs(rig.right[i]) >= 1e-6f)
            lastLoud = i;
    EXPECT_LT(static_cast<std::size_t>(sleptAt) - lastLoud, 2u * 4800u + 960u + 64u);
    // A little headroom over 1e-6: the tail cut off by parking may lie around that level but not
    // clearly above it.
    EXPECT_LT(peak(rig.left, static_cast<std::size_t>(sleptAt) - 4800, static_cast<std::size_t>(sleptAt)),
              1.8e-6);
}

TEST(DelayFx, ChordTunedBanksInLanesSoundBitForBitAsOneAtATime)
{
    // Two delays hear the same stereo noise (the channels differ) through chord changes, so the
    // echo bands glide and notches open for the notes that left; one runs both channels' banks in
    // the lanes of one vector, the other one bank at a time.
    DelayRig lanes;
    DelayRig plain;
    // The only difference between the two delays; everything set in the loop below is the same for
    // both.
    plain.fx.sympathize.useLanes = false;
    for (DelayRig* rig : {&lanes, &plain})
    {
        rig->control = 0.1f;
        rig->repeats = 0.8f;
        rig->driveStage = true;
        rig->tuned.enabled = true;
        rig->setChord(chordFrame({48, 52, 55}, 1));
    }
    const std::vector<float> a = noise(48000, 0.5f, 7u);
    const std::vector<float> b = noise(48000, 0.5f, 99u);
    bool bandsInLanes = false;
    bool notchesInLanes = false;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        if (i == 12000 || i == 30000)
        {
            const HarmonyFrame next = i == 12000 ? chordFrame({45, 48, 52}, 2) : chordFrame({43, 47, 50}, 3);
            lanes.setChord(next);
            plain.setChord(next);
        }
        // Input stops at 40000, and the last 8000 samples compare the echoes alone, over more than
        // one delay time of 6000.
        const float inL = i < 40000 ? a[i] : 0.0f;
        const float inR = i < 40000 ? b[i] : 0.0f;
        lanes.step(inL, inR);
        plain.step(inL, inR);
        // Comparing bits is stricter than comparing floats, as it also tells -0 from +0.
        ASSERT_EQ(std::bit_cast<std::uint32_t>(lanes.left[i]), std::bit_cast<std::uint32_t>(plain.left[i])) << i;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(lanes.right[i]), std::bit_cast<std::uint32_t>(plain.right[i])) << i;
        // These flags stay set once the lanes have run with an active band or notch. Without them
        // the test could pass with both delays on the same code path.
        bandsInLanes = bandsInLanes || (lanes.fx.sympathize.bandLanes.ready && lanes.fx.sympathize.bandsLeft.active[0]);
        notchesInLanes =
            notchesInLanes || (lanes.fx.sympathize.notchLanes.ready && lanes.fx.sympathize.notchLeft.active[0]);
        ASSERT_FALSE(plain.fx.sympathize.bandLanes.ready);
    }
    EXPECT_TRUE(bandsInLanes);
    EXPECT_TRUE(notchesInLanes);
    EXPECT_GT(rms(lanes.left, 0, lanes.left.size()), 0.01);
}

TEST(DelayFx, TapsMadeThreeAtOnceAreTheTapsMadeOneAtATime)
{
    DelayFx fx;
    fx.prepare(48000.0);
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    // Line states: partly written (positions reaching past what was written read
    // as silence), and fully written with the write index just past the start, so
    // that taps wrap around the end.
    struct Line
    {
        const char* name;
        int writeIndex;
        int writtenCount;
    };
    const Line lines[] = {{"partly written", 20000, 20000}, {"wrapping", 2, fx.lineLength}};
    // Longest position tried, four samples short of the full line.
    const double top = static_cast<double>(fx.lineLength - 4);
    // Values just above and below whole numbers test the split into whole and fraction. Those
    // around 20000 lie at the edge of what the first line state has written.
    const double positions[] = {3.0,     3.0000000001, 4.999999999, 5.5,          1234.125,  12000.25,
                                19997.0, 19997.75,     19998.5,     20000.000001, top - 0.3, top};
    std::vector<float> ramp(static_cast<std::size_t>(fx.lineLength));
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = std::sin(0.001f * static_cast<float>(i)) + 0.25f;
    // readTap indexes this line directly, so the replacement has the same length as the one it
    // replaces.
    fx.lineLeft = ramp;
    for (const Line& line : lines)
    {
        fx.writeIndex = line.writeIndex;
        fx.writtenCount = line.writtenCount;
        const std::size_t n = std::size(positions);
        for (std::size_t i = 0; i < n; ++i)
        {
            // Each position in every lane, beside others.
            const std::array<double, 3> three = {positions[i], positions[(i + 5) % n],
                                                 positions[(i + 7) % n]};
            std::array<DelayFx::Tap, 3> taps;
            fx.makeTaps(three, taps);
            for (std::size_t t = 0; t < 3; ++t)
            {
                const DelayFx::Tap one = fx.makeTap(three[t]);
                const DelayFx::Tap& lane = taps[t];
                SCOPED_TRACE(testing::Message() << line.name << ", position " << three[t] << ", lane " << t);
                EXPECT_EQ(std::bit_cast<std::uint64_t>(lane.delaySamples),
                          std::bit_cast<std::uint64_t>(one.delaySamples));
                EXPECT_EQ(lane.whole, one.whole);
                EXPECT_EQ(lane.start, one.start);
                for (std::size_t k = 0; k < 4; ++k)
                    EXPECT_EQ(bits(lane.weights[k]), bits(one.weights[k])) << "weight " << k;
                EXPECT_EQ(bits(fx.readTap(fx.lineLeft, lane)), bits(fx.readTap(fx.lineLeft, one)));
            }
        }
    }
    // And many positions spread over the line, where a weight worked out in any other order would
    // show somewhere after its rounding to float.
    std::uint32_t seed = 12345u;
    // Draws positions in [3, top) from 24 random bits. The line is still in the wrapping state
    // left by the loop above.
    const auto next = [&]
    {
        seed = seed * 1664525u + 1013904223u;
        return 3.0 + (top - 3.0) * static_cast<double>(seed >> 8) / static_cast<double>(1u << 24);
    };
    // Mismatches are counted, not reported one by one, so a failure gives a single number for
    // 60000 taps.
    int differing = 0;
    for (int i = 0; i < 20000; ++i)
    {
        const std::array<double, 3> three = {next(), next(), next()};
        std::array<DelayFx::Tap, 3> taps;
        fx.makeTaps(three, taps);
        for (std::size_t t = 0; t < 3; ++t)
        {
            const DelayFx::Tap one = fx.makeTap(three[t]);
            for (std::size_t k = 0; k < 4; ++k)
                differing += bits(taps[t].weights[k]) != bits(one.weights[k]) ? 1 : 0;
            differing += taps[t].whole != one.whole || taps[t].start != one.start ? 1 : 0;
        }
    }
    EXPECT_EQ(differing, 0);
    // The cases reach both read paths and the silence past what was written.
    fx.writeIndex = 2;
    fx.writtenCount = fx.lineLength;
    // From write index 2, a delay of 3 needs samples on both sides of the line's end, while those
    // for 1234.125 lie together. The sign of start tells the two kinds of read apart.
    EXPECT_LT(fx.makeTap(3.0).start, 0);
    EXPECT_GE(fx.makeTap(1234.125).start, 0);
    fx.writeIndex = 20000;
    fx.writtenCount = 20000;
    EXPECT_EQ(fx.readTap(fx.lineLeft, fx.makeTap(top)), 0.0f);
}

TEST(DelayFx, PiecesInTwoPassesSoundBitForBitAsOneSampleAtATime)
{
    // Two delays hear the same stereo signal with the same controls: one a sample at a time, the
    // other in pieces of assorted lengths (one sample, runs longer than its two-pass span) whose
    // loop pass runs ahead of the output pass. The signal and controls take both through glides,
    // cross-fades, the chord-tuned stage, ducking onsets, switching off and on inside a piece,
    // parking on silence and waking inside a piece; one case keeps the delay shorter than a piece.
    // Runs whose reads can all go ahead of their writes take that path, the others (short delays,
    // a tail about to park) read in turn.
    struct Case
    {
        const char* name;
        double sampleRate;
        double bpm;
        float control;
        float glideTo;
        float jumpTo;
    };
    // At 3750 bpm a 1/64 note is 60000 / 3750 / 16 = 1 ms, 16 samples at 16 kHz, which brings the
    // delay below kMaxPiece.
    const Case cases[] = {
        {"tempo delays at 48 kHz", 48000.0, 120.0, 0.3f, 0.32f, 0.05f},
        {"delays shorter than a piece at 16 kHz", 16000.0, 3750.0, 0.0f, 0.02f, 0.5f},
    };
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DelayFx one;
        DelayFx pieces;
        one.prepare(c.sampleRate);
        pieces.prepare(c.sampleRate);
        DelaySympathySettings tuned;
        tuned.enabled = true;
        tuned.echoMix = 0.3f;
        HarmonyFrame frame = chordFrame({48, 52, 55}, 1);
        HarmonyAnalysis analysis = analysisOf(frame, c.sampleRate);

        constexpr int kTick = 64;
        constexpr int kTotal = 96000;
        const std::vector<float> noiseLeft = noise(kTotal, 0.5f, 3u);
        const std::vector<float> noiseRight = noise(kTotal, 0.5f, 77u);
        const int lengths[] = {32, 7, 25, 1, 45, 13, 19};
        std::size_t nextLength = 0;
        // These flags record which situations the run has reached. They are checked at the end, so
        // that a change to the signal or the lengths cannot quietly empty the test.
        bool crossfaded = false;
        bool parked = false;
        bool wokeAfterParking = false;
        bool ducked = false;
        float minDuck = 1.0f;
        bool shortDelay = false;
        bool switchedOffInsideAPiece = false;
        bool readAhead = false;
        bool readInTurn = false;
        for (int tick = 0; tick < kTotal; tick += kTick)
        {
            // Glide, then jump, then back; a chord change on the way.
            float control = c.control;
            if (tick >= 8000)
                control = c.control + (c.glideTo - c.control) * std::min(1.0f, (tick - 8000) / 6000.0f);
            if (tick >= 45000)
                control = c.jumpTo;
            if (tick >= 46000)
                control = c.glideTo;
            // Must be a multiple of 64 (313 * 64), or the equality would never hold and the chord
            // would never change.
            if (tick == 20032)
            {
                frame = chordFrame({45, 48, 52}, 2);
                analysis = analysisOf(frame, c.sampleRate);
            }
            for (DelayFx* fx : {&one, &pieces})
            {
                fx->setTimeTarget(control, c.bpm, 0);
                fx->sympathize.setTick(tuned, analysis, frame);
            }

            std::array<float, kTick> left{};
            std::array<float, kTick> right{};
            std::array<float, kTick> repeats{};
            std::array<float, kTick> mix{};
            std::array<bool, kTick> on{};
            for (int k = 0; k < kTick; ++k)
            {
                const int i = tick + k;
                const auto at = static_cast<std::size_t>(k);
                // Bursts with sharp onsets over gaps; a long silence with the repeats down (parks);
                // the signal back in the middle of a piece.
                const int phase = i % 24000;
                // Sound comes at the start and end of each 24000-sample stretch until 50000. It
                // returns at 80013, 13 samples into a tick, so that the wake does not fall on a
                // tick start.
                const bool sounding = (i < 50000 && (phase < 2400 || phase >= 20000)) || i >= 80013;
                const float gain = phase < 2400 ? 1.0f : 0.15f;
                left[at] = sounding ? gain * noiseLeft[static_cast<std::size_t>(i)] : 0.0f;
                right[at] = sounding ? gain * noiseRight[static_cast<std::size_t>(i)] : 0.0f;
                // Repeats and mix ramp within the tick, so a piece that used one value for all its
                // samples would differ from the single-sample delay.
                repeats[at] = i >= 50000 && i < 80000 ? 0.0f : 0.8f + 0.2f * static_cast<float>(k) / kTick;
                mix[at] = 0.4f + 0.6f * static_cast<float>(k) / kTick;
                // Neither end falls on a tick start: 40010 is 10 samples into its tick and 40333
                // is 13.
                on[at] = !(i >= 40010 && i < 40333);
            }
            // Both calls work in place, so the single-sample delay gets its own copy of the input.
            std::array<float, kTick> oneLeft = left;
            std::array<float, kTick> oneRight = right;
            for (std::size_t k = 0; k < kTick; ++k)
                one.processSample(oneLeft[k], oneRight[k], repeats[k], mix[k], on[k]);
            for (int start = 0; start < kTick;)
            {
                // nextLength runs on across ticks, so the cuts fall in different places each time.
                // A piece ends with its tick at the latest, because the settings may change there.
                const int n = std::min(lengths[nextLength++ % std::size(lengths)], kTick - start);
                const auto at = static_cast<std::size_t>(start);
                // Taken before processPiece, which changes the idle state and overwrites the
                // input.
                const bool wasIdle = pieces.idle;
                const bool startsSilent = left[at] == 0.0f && right[at] == 0.0f;
                for (int k = 1; k < n; ++k)
                    switchedOffInsideAPiece = switchedOffInsideAPiece || on[at] != on[at + static_cast<std::size_t>(k)];
                if (!pieces.idle && on[at])
                {
                    // Asked before the piece is processed, since the answer depends on the delay's
                    // present state, and for at most kMaxPiece samples.
                    const bool ahead = pieces.canReadAhead(std::min(n, DelayFx::kMaxPiece));
                    readAhead = readAhead || ahead;
                    readInTurn = readInTurn || !ahead;
                }
                pieces.processPiece(left.data() + start, right.data() + start, n, repeats.data() + start,
                                    mix.data() + start, on.data() + start);
                // The piece began idle on a silent sample and ended awake, so the wake came from a
                // later sample within it.
                wokeAfterParking = wokeAfterParking || (parked && wasIdle && startsSilent && !pieces.idle);
                ducked = ducked || pieces.duckGain < 0.8f;
                minDuck = std::min(minDuck, pieces.duckGain);
                start += n;
            }
            for (std::size_t k = 0; k < kTick; ++k)
            {
                ASSERT_EQ(bits(left[k]), bits(oneLeft[k])) << "left at " << tick + static_cast<int>(k);
                ASSERT_EQ(bits(right[k]), bits(oneRight[k])) << "right at " << tick + static_cast<int>(k);
            }
            crossfaded = crossfaded || pieces.crossfading;
            parked = parked || pieces.idle;
            shortDelay = shortDelay || pieces.delaySmooth2 < DelayFx::kMaxPiece;
            ASSERT_TRUE(pieces.sympathize.isActive() || pieces.idle);
        }
        EXPECT_TRUE(crossfaded);
        EXPECT_TRUE(parked);
        EXPECT_TRUE(wokeAfterParking);
        EXPECT_TRUE(ducked) << minDuck;
        EXPECT_TRUE(switchedOffInsideAPiece);
        EXPECT_TRUE(readAhead);
        EXPECT_TRUE(readInTurn);
        // Checked in both directions: the 16 kHz case must reach such a short delay, and the 48
        // kHz case must not.
        EXPECT_EQ(shortDelay, c.sampleRate < 20000.0);
        EXPECT_FALSE(pieces.idle);
    }
}

TEST(DelayFx, SilentPiecesRingOutBitForBitAsOneSampleAtATime)
{
    // A burst, then silent input handed over in blocks (shorter and longer than a piece) while the
    // echoes ring out, cross-fade to a new time and finally park: processSilence must give what
    // processSample gives on each sample, and park on the same sample.
    DelayFx one;
    DelayFx blocks;
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    const std::vector<float> in = noise(4800, 0.5f, 9u);
    constexpr float kRepeats = 0.6f;
    constexpr float kMix = 0.7f;
    for (DelayFx* fx : {&one, &blocks})
    {
        fx->setTimeTarget(0.25f, 120.0, 0);
        for (std::size_t i = 0; i < in.size(); ++i)
        {
            float l = in[i];
            // The right channel is inverted and halved, so swapped or merged channels would not
            // match.
            float r = -0.5f * in[i];
            fx->processSample(l, r, kRepeats, kMix, true);
        }
    }
    const int lengths[] = {64, 7, 33, 1, 100};
    std::size_t nextLength = 0;
    int done = 0;
    int parkedAt = -1;
    bool crossfaded = false;
    float ringing = 0.0f;
    // Runs until the reference delay parks, with a limit of 60 s in case it never does.
    while (parkedAt < 0 && done < 48000 * 60)
    {
        const int n = lengths[nextLength++ % std::size(lengths)];
        // The same target is given again before every later block, so repeating it must leave the
        // running cross-fade alone.
        if (done >= 24000)
            for (DelayFx* fx : {&one, &blocks})
                fx->setTimeTarget(0.6f, 120.0, 0);
        std::vector<float> left(static_cast<std::size_t>(n), 0.0f);
        std::vector<float> right(static_cast<std::size_t>(n), 0.0f);
        std::vector<float> oneLeft = left;
        std::vector<float> oneRight = right;
        for (std::size_t k = 0; k < left.size(); ++k)
        {
            // The reference goes first, one sample at a time, and notes the exact sample on which
            // it parks, counted from the start of the silence.
            one.processSample(oneLeft[k], oneRight[k], kRepeats, kMix, true);
            if (one.idle && parkedAt < 0)
                parkedAt = done + static_cast<int>(k);
        }
        // The buffers go in filled with zeros and come back holding the echoes.
        blocks.processSilence(left.data(), right.data(), n, kRepeats, kMix, true);
        for (std::size_t k = 0; k < left.size(); ++k)
        {
            ASSERT_EQ(bits(left[k]), bits(oneLeft[k])) << "left at " << done + static_cast<int>(k);
            ASSERT_EQ(bits(right[k]), bits(oneRight[k])) << "right at " << done + static_cast<int>(k);
            ringing = std::max(ringing, std::fabs(left[k]));
        }
        // Both must agree on being parked at every block end, so a block that parks too early or
        // too late stops the test at once.
        ASSERT_EQ(blocks.idle, one.idle) << done;
        crossfaded = crossfaded || blocks.crossfading;
        done += n;
    }
    EXPECT_TRUE(crossfaded);
    // Guards against comparing silence with silence.
    EXPECT_GT(ringing, 0.05f);
    // Parking has to come after the time change at 24000, or the cross-fade would not have been
    // part of the comparison.
    EXPECT_GT(parkedAt, 24000);
}
