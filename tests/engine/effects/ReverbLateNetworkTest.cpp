/*
 * Drives the late reverb network, with its sixteen delay lines and the loss in their loops, and
 * checks both its state and its sound. The caller sets the pace: controlTick hands over the
 * settings and process then makes one sample per call, so a tick has to come before the first
 * sample. The early tests read lengths and fade flags after a few ticks, the middle ones measure
 * loss, level and decay. The last three run two networks on one input, one of them with a faster
 * route switched off, and compare bits, so even reordering a float sum in one route can fail them.
 */
#include "engine/effects/ReverbLateNetwork.h"

#include "ReverbTestSupport.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

using namespace zavrin;
using zavrin::test::TestNoise;

namespace
{

constexpr double kRate = 48000.0;

// Gives every line the same length, so a test may look at whichever index it likes and expect one
// answer. Fields not set here keep their defaults until a test changes them.
ReverbLateNetwork::Settings uniformSettings(float delay)
{
    ReverbLateNetwork::Settings s;
    s.delays.fill(delay);
    s.t60 = 1.0f;
    return s;
}

// The plate's line lengths at 48 kHz, mutually prime enough for a smooth tail.
ReverbLateNetwork::Settings plateLikeSettings()
{
    ReverbLateNetwork::Settings s;
    const float ms[16] = {17.58f, 19.86f, 22.62f, 25.14f, 27.78f, 31.26f, 35.22f, 39.66f,
                          18.66f, 21.18f, 23.82f, 26.70f, 29.46f, 33.18f, 37.38f, 42.54f};
    // The fixed factor of 48 samples per millisecond ties these settings to kRate. The first line
    // gets 17.58 x 48 = 843.84 samples, a fraction that the network itself rounds to 844.
    for (std::size_t j = 0; j < 16; ++j)
        s.delays[j] = ms[j] * 48.0f;
    s.t60 = 1.0f;
    return s;
}

// Runs `count` samples, ticking every 32; returns both outputs.
test::StereoSignal render(ReverbLateNetwork& net, const ReverbLateNetwork::Settings& s, std::size_t count,
                          const std::vector<float>& inL, const std::vector<float>& inR)
{
    test::StereoSignal out;
    out.left.resize(count);
    out.right.resize(count);
    for (std::size_t i = 0; i < count; ++i)
    {
        // At i = 0 this ticks before any audio, which gives the network its lengths and losses.
        // Code that carries on from a render keeps the rhythm by starting at a multiple of 32.
        if (i % 32 == 0)
            net.controlTick(s);
        // An input shorter than the render is continued with zeros, so {1.0f} is a single impulse
        // and {} a silent channel.
        const float l = i < inL.size() ? inL[i] : 0.0f;
        const float r = i < inR.size() ? inR[i] : 0.0f;
        net.process(l, r, out.left[i], out.right[i]);
    }
    return out;
}

// |g LS(e^jw) HS(e^jw)| of a designed loss at `hz`.
double lossMagnitude(const ReverbLoopLoss& l, double hz, double rate)
{
    // One sample of delay is a turn by -w on the unit circle, and two samples are its square. The
    // sums run in double, so what the tests see is the error of the float coefficients and not
    // that of this evaluation.
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * hz / rate);
    const std::complex<double> z2 = z1 * z1;
    const std::complex<double> low =
        (static_cast<double>(l.lowB0) + static_cast<double>(l.lowB1) * z1 +
         static_cast<double>(l.lowB2) * z2) /
        (1.0 + static_cast<double>(l.lowA1) * z1 + static_cast<double>(l.lowA2) * z2);
    const std::complex<double> high = (static_cast<double>(l.highB0) + static_cast<double>(l.highB1) * z1) /
                                      (1.0 + static_cast<double>(l.highA1) * z1);
    return std::abs(static_cast<double>(l.gain) * low * high);
}

} // namespace

// A length is rounded to whole samples and then held between 4 and maxDelay - 4 - modDepth, so
// that a wandering read cannot leave the line. A wish for 30000 samples ends at 19200 - 4 = 19196,
// and at 19186 when the read may wander by 10.
TEST(ReverbLateNetwork, LineLengthsAreRoundedAndKeptInsideTheLines)
{
    ReverbLateNetwork net;
    net.prepare(kRate);
    // The limits in the table are worked out from this maxDelay, 0.4 s at 48 kHz, so the test
    // stops here if it differs. 32768 is the next power of two above 19200.
    ASSERT_EQ(net.maxDelay, 19200.0f);
    ASSERT_EQ(net.lineLength, 32768u);

    struct Case
    {
        const char* name;
        float nominal;
        float modDepth;
        float expected;
    };
    const Case cases[] = {
        {"below four samples", 2.2f, 0.0f, 4.0f},
        {"a half rounds away from zero", 100.5f, 0.0f, 101.0f},
        {"below a half rounds down", 100.4f, 0.0f, 100.0f},
        {"longer than the line", 30000.0f, 0.0f, 19196.0f},
        {"room is left for the modulation", 30000.0f, 10.0f, 19186.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The first tick after a reset takes its lengths directly. Without the reset the second
        // case would be a move away from the 4 samples of the first: it would start a crossfade
        // and leave the old value in currentDelays.
        net.reset();
        ReverbLateNetwork::Settings s = uniformSettings(c.nominal);
        s.modDepth = c.modDepth;
        net.controlTick(s);
        EXPECT_EQ(net.currentDelays[0], c.expected);
        EXPECT_EQ(net.currentDelays[15], c.expected);
        EXPECT_FALSE(net.fading);
    }
}

// Two rules decide when a new length starts a crossfade. A move of more than three percent fades
// in the very tick that brings it; a smaller one waits for a tick whose settings equal those of
// the tick before, and then needs a rounded length at least half a sample away. From 1000 samples
// the first limit is 30, so 1020 waits and 1040 does not.
TEST(ReverbLateNetwork, LengthMovesWaitForThreePercentWhileMovingAndHalfASampleWhenSettled)
{
    struct Case
    {
        const char* name;
        float next; // nominal length after 1000
        bool fadeWhileMoving;
        bool fadeOnceSettled;
    };
    // The last two rows sit on either side of the rounding: 1000.4 becomes 1000, which is already
    // the current length, while 1000.6 becomes 1001 and is worth a fade once the settings rest.
    const Case cases[] = {
        {"a 2 % move waits until the settings stop", 1020.0f, false, true},
        {"a 4 % move fades at once", 1040.0f, true, true},
        {"a move that rounds to the same length never fades", 1000.4f, false, false},
        {"a one-sample move fades once settled", 1000.6f, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ReverbLateNetwork net;
        net.prepare(kRate);
        // A fresh network adopts 1000 at once, so each case starts from a known length with no
        // fade running.
        net.controlTick(uniformSettings(1000.0f));
        net.controlTick(uniformSettings(c.next));
        EXPECT_EQ(net.fading, c.fadeWhileMoving);
        // Repeating the same lengths is what tells the network that the settings have stopped
        // moving.
        net.controlTick(uniformSettings(c.next));
        EXPECT_EQ(net.fading, c.fadeOnceSettled);
        if (net.fading)
        {
            EXPECT_EQ(net.nextDelays[3], std::round(c.next));
        }
        // No sample has been processed yet, so even a fade that has begun has not advanced, and
        // the old length is still the current one.
        EXPECT_EQ(net.currentDelays[3], 1000.0f);
    }
}

// A crossfade advances with the processed samples, not with the ticks. While it runs, a tick with
// other lengths leaves its target alone, and the new wish is taken up by a tick after the fade has
// ended.
TEST(ReverbLateNetwork, ALengthCrossfadeTakesTwoHundredMillisecondsAndLaterMovesWait)
{
    ReverbLateNetwork net;
    net.prepare(kRate);
    net.controlTick(uniformSettings(1000.0f));
    net.controlTick(uniformSettings(1100.0f));
    ASSERT_TRUE(net.fading);

    float l = 0.0f;
    float r = 0.0f;
    int samples = 0;
    // The bound of 20000 keeps a fade that does not end from hanging the test; the count checked
    // below then fails instead.
    while (net.fading && samples < 20000)
    {
        if (samples % 32 == 0)
            net.controlTick(uniformSettings(samples < 4000 ? 1100.0f : 1300.0f)); // a move during the fade
        net.process(0.0f, 0.0f, l, r);
        ++samples;
    }
    // 0.2 s at 48 kHz are 9600 samples. Two samples of slack allow for rounding in the fade's
    // step.
    EXPECT_NEAR(samples, 0.2 * kRate, 2.0);
    // Ticks have asked for 1300 since sample 4000, so a fade that changed its target on the way
    // would show up here.
    EXPECT_EQ(net.currentDelays[0], 1100.0f);
    // From 1100 to 1300 is about 18 %, above the three percent limit, so this single tick is
    // enough to start the next fade.
    net.controlTick(uniformSettings(1300.0f));
    EXPECT_TRUE(net.fading);
    EXPECT_EQ(net.nextDelays[0], 1300.0f);
}

// Steady noise keeps the tail at a constant level, so the level before the move can serve as the
// reference for the level during the fade.
TEST(ReverbLateNetwork, ACrossfadeOfTheLengthsKeepsTheTailLevel)
{
    ReverbLateNetwork net;
    net.prepare(kRate);
    ReverbLateNetwork::Settings s = plateLikeSettings();
    s.t60 = 2.0f;
    TestNoise gen(21u);
    std::vector<float> out;
    for (int i = 0; i < 72000; ++i)
    {
        // The lengths are changed ahead of the tick check, and 48000 is a multiple of 32, so the
        // same sample's tick sees the jump. The fade therefore starts exactly where the measuring
        // windows below start.
        if (i == 48000)
            for (float& d : s.delays)
                d *= 1.2f; // lengths jump: a 200 ms crossfade between uncorrelated reads
        if (i % 32 == 0)
            net.controlTick(s);
        float l = 0.0f;
        float r = 0.0f;
        net.process(0.1f * gen.next(), 0.1f * gen.next(), l, r);
        out.push_back(l);
    }
    const double before = test::rms(out, 36000, 48000);
    double quietest = 1e9;
    // Ten windows of 960 samples, 20 ms each, cover the 200 ms fade. Keeping the quietest one
    // finds a short dip that an average over the whole fade would hide.
    for (std::size_t start = 48000; start < 48000 + 9600; start += 960)
        quietest = std::min(quietest, test::rms(out, start, start + 960));
    // A plain linear crossfade would dip by about 3 dB halfway.
    EXPECT_GT(test::toDb(quietest / before), -1.5);
}

TEST(ReverbLateNetwork, LoopLossMeetsTheDecayTimesOfItsThreeBands)
{
    struct Case
    {
        const char* name;
        double rate;
        float delay;
        float t60;
        float bassRatio;
        float highRatio;
        float compensation;
    };
    const Case cases[] = {
        {"flat", 48000.0, 1000.0f, 2.0f, 1.0f, 1.0f, 1.0f},
        {"dark plate", 48000.0, 1200.0f, 1.8f, 1.0f, 0.9f, 0.97f},
        {"large room", 44100.0, 3000.0f, 12.0f, 0.55f, 0.85f, 0.96f},
        {"short room", 96000.0, 700.0f, 0.9f, 1.0f, 0.45f, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ReverbLoopLoss loss;
        loss.design(static_cast<float>(c.rate), c.delay, c.t60, c.bassRatio, c.highRatio, c.compensation);
        // 6.9077554 is ln 1000, a fall of 60 dB. A trip round the loop lasts delay / rate seconds
        // and must keep exp(-ln 1000 x trip / t60) of the level: 1000 samples at 48 kHz with a
        // decay of 2 s give about 0.9306.
        const auto target = [&](double t) { return std::exp(-6.9077554 * c.delay / c.rate / t); };
        // For the rates in the table 0.45 x rate lies above 8 kHz, so 8 kHz is measured in each
        // case. The limit would take over below a rate of about 17.8 kHz and keep the frequency
        // under half the rate.
        const double highHz = std::min(0.45 * c.rate, 8000.0);
        EXPECT_NEAR(lossMagnitude(loss, 160.0, c.rate) / target(c.bassRatio * c.t60), 1.0, 2e-3);
        EXPECT_NEAR(lossMagnitude(loss, 700.0, c.rate) / target(c.t60), 1.0, 2e-3);
        // The high band is raised by 1 / compensation. The dark plate makes a trip of 0.025 s with
        // a high decay of 0.9 x 1.8 = 1.62 s, so the loss there must be 0.8989 / 0.97, about
        // 0.927.
        EXPECT_NEAR(lossMagnitude(loss, highHz, c.rate) / (target(c.highRatio * c.t60) / c.compensation), 1.0,
                    2e-3);
    }
}

TEST(ReverbLateNetwork, LoopLossNeverLetsTheHighBandRingForeverNorTakesAZeroDecay)
{
    ReverbLoopLoss endless;
    // Dividing by the compensation can lift a loop above unity: 500 samples at 1000 s keep
    // 0.99993, and 0.99993 / 0.9 = 1.11 would be a tail that grows. The design has to hold the
    // high band near 0.9995.
    endless.design(48000.0f, 500.0f, 1000.0f, 1.0f, 1.0f, 0.9f);
    EXPECT_NEAR(lossMagnitude(endless, 8000.0, 48000.0), 0.9995, 1e-3);
    // Checked separately, because the tolerance above reaches up to 1.0005 and would let a growing
    // loop pass.
    EXPECT_LT(lossMagnitude(endless, 8000.0, 48000.0), 1.0);

    ReverbLoopLoss instant;
    // A decay of zero counts as 0.001 s, which avoids a division by zero. The 48 samples also last
    // 1 ms, so the expected gain is exp(-6.9077554) = 0.001.
    instant.design(48000.0f, 48.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    EXPECT_TRUE(std::isfinite(instant.gain));
    EXPECT_NEAR(lossMagnitude(instant, 700.0, 48000.0), std::exp(-6.9077554 * 48.0 / 48000.0 / 0.001), 1e-4);
}

TEST(ReverbLateNetwork, TailDecaysAtItsT60AndCrossfeedJoinsTheGroups)
{
    struct Case
    {
        const char* name;
        float crossfeed;
        bool rightSounds;
    };
    const Case cases[] = {{"separate groups", 0.0f, false}, {"rotated by 45 degrees", 1.0f, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ReverbLateNetwork net;
        net.prepare(kRate);
        ReverbLateNetwork::Settings s = plateLikeSettings();
        s.crossfeed = c.crossfeed;
        // An impulse on the left alone for 1.5 s: whatever the right output carries must have come
        // through the crossfeed.
        const test::StereoSignal out = render(net, s, 72000, {1.0f}, {});
        const double leftEnergy = test::rms(out.left, 0, out.left.size());
        const double rightEnergy = test::rms(out.right, 0, out.right.size());
        if (c.rightSounds)
        {
            EXPECT_GT(rightEnergy, 0.5 * leftEnergy);
        }
        else
        {
            // Exactly zero rather than merely quiet, since without crossfeed no signal path leads
            // from the left input to the right output.
            EXPECT_EQ(rightEnergy, 0.0);
        }
        // The 1 s set in plateLikeSettings must be met with either crossfeed, as a rotation only
        // moves energy between the groups and must not change how fast it decays.
        EXPECT_NEAR(test::measureT60(out.left, out.right, kRate), 1.0, 0.06);
    }
}

TEST(ReverbLateNetwork, ResetRestartsTheModulationSoTheSameInputRendersTheSame)
{
    ReverbLateNetwork net;
    net.prepare(kRate);
    ReverbLateNetwork::Settings s = plateLikeSettings();
    s.modDepth = 17.0f;
    s.modRate = 3.0f; // several random rate draws within the render
    const test::StereoSignal first = render(net, s, 24000, {1.0f}, {0.5f});
    // Shows that the render has moved the random generator on. If it had stayed put, equal renders
    // would say nothing about reset restoring it.
    EXPECT_NE(net.randomState, 625341585u);
    net.reset();
    EXPECT_EQ(net.lfoPhases[4], 0.25f);
    EXPECT_EQ(net.lfoRates[9], 1.0f);
    const test::StereoSignal second = render(net, s, 24000, {1.0f}, {0.5f});
    // Whole vectors are compared for exact equality, so a phase, rate or random state left over
    // from the first render would fail here.
    EXPECT_EQ(first.left, second.left);
    EXPECT_EQ(first.right, second.right);
    // The drawn rates are factors around the 1.0 that reset restores, and each must stay within
    // 0.4 of it.
    for (float rate : net.lfoRates)
    {
        EXPECT_GE(rate, 0.6f);
        EXPECT_LE(rate, 1.4f);
    }
}

TEST(ReverbLateNetwork, ASilentTailFadesFarBelowHearingWithoutSubnormalsAndAllocatesNothing)
{
    ReverbLateNetwork net;
    net.prepare(kRate);
    ReverbLateNetwork::Settings s = plateLikeSettings();
    s.t60 = 0.3f;
    s.modDepth = 5.0f;
    s.modRate = 0.5f;
    // 64 samples are two full ticks, so the loop below can go on at i = 64 without disturbing the
    // rhythm. The vectors that render allocates are also made before counting starts.
    render(net, s, 64, {1.0f}, {1.0f}); // the first tick designs outside the counted part

    zavrin::test::AllocationScope scope;
    float loudest = 0.0f;
    for (int i = 64; i < 6 * 48000; ++i)
    {
        if (i % 32 == 0)
            net.controlTick(s);
        float l = 0.0f;
        float r = 0.0f;
        net.process(0.0f, 0.0f, l, r);
        // Only the last second is measured. After 5 s at a decay of 0.3 s the impulse itself would
        // be some 1000 dB down, so what is left is the floor.
        if (i >= 5 * 48000)
            loudest = std::max({loudest, std::fabs(l), std::fabs(r)});
    }
    // The count is read before the audit is built, so nothing the audit might allocate is added to
    // it.
    EXPECT_EQ(scope.count(), 0);
    // What is left circulates around the 1e-20 floor of the flushed states, some 380 dB down.
    EXPECT_LT(loudest, 1e-15f);
    test::ReverbAudit audit;
    audit.late("late", net);
    EXPECT_EQ(audit.problems(), "");
}

TEST(ReverbLateNetwork, LinesReadAheadForATickSoundBitForBitAsSampleBySample)
{
    // Two networks hear the same noise bursts while their lengths move (crossfades, one ending
    // inside a tick), the reads wander and, for a while, the lines are too short to read a tick
    // ahead; one reads each tick's samples at its start where it can, the other sample by sample.
    // Ticks of 40 samples read the samples beyond the first 32 one at a time.
    struct Case
    {
        const char* name;
        int tickLength;
    };
    const Case cases[] = {{"ticks of 32", 32}, {"ticks of 40", 40}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto ahead = std::make_unique<ReverbLateNetwork>();
        auto plain = std::make_unique<ReverbLateNetwork>();
        ahead->prepare(kRate);
        plain->prepare(kRate);
        plain->readAhead = false;
        TestNoise noise(5);
        const int n = static_cast<int>(1.6 * kRate);
        int aheadTicks = 0;
        int ticks = 0;
        double energy = 0.0;
        for (int i = 0; i < n; ++i)
        {
            if (i % c.tickLength == 0)
            {
                const double t = static_cast<double>(i) / kRate;
                ReverbLateNetwork::Settings s = plateLikeSettings();
                // Each jump is large enough to fade at once, and the next comes at least 0.25 s
                // later, after the 0.2 s fade is over. A jump during a fade would have to wait and
                // would shift the schedule.
                const float scale = t < 0.3 ? 1.0f : t < 0.7 ? 1.31f : t < 1.0 ? 1.0f : 0.5f;
                for (std::size_t j = 0; j < 16; ++j)
                    s.delays[j] *= scale;
                // With a length of 20 and a wander of 6 samples, a read late in the tick needs
                // input that has not been written when the tick starts. This line therefore forces
                // the sample-by-sample route.
                if (t >= 1.25)
                    s.delays[3] = 20.0f; // one line too short to read ahead
                s.modDepth = 6.0f;
                s.modRate = 0.7f;
                s.crossfeed = 0.4f;
                ahead->controlTick(s);
                plain->controlTick(s);
                ++ticks;
                // Read straight after the tick, where the network has just decided whether this
                // tick can be read ahead.
                aheadTicks += ahead->aheadValid ? 1 : 0;
            }
            const float burst = std::fmod(static_cast<double>(i) / kRate, 0.2) < 0.02 ? 0.4f : 0.0f;
            // The two draws are separate statements, which fixes their order, and both networks
            // get the same stored values.
            const float inL = burst * noise.next();
            const float inR = burst * noise.next();
            float l1 = 0.0f, r1 = 0.0f, l2 = 0.0f, r2 = 0.0f;
            ahead->process(inL, inR, l1, r1);
            plain->process(inL, inR, l2, r2);
            energy += static_cast<double>(l1) * l1;
            // Bits are compared because == treats 0.0 and -0.0 as equal and would miss a
            // difference between the routes.
            ASSERT_EQ(std::bit_cast<std::uint32_t>(l1), std::bit_cast<std::uint32_t>(l2)) << i;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(r1), std::bit_cast<std::uint32_t>(r2)) << i;
        }
        EXPECT_FALSE(plain->aheadValid);
        // Guards the comparison itself: two silent networks would also agree bit for bit.
        EXPECT_GT(energy / n, 1e-5);
        // Reading ahead must happen in more than half of the ticks but not in all of them,
        // otherwise one of the two routes, or the change between them, went uncompared.
        EXPECT_GT(aheadTicks, ticks / 2);
        EXPECT_LT(aheadTicks, ticks);
    }
}

TEST(ReverbLateNetwork, LinesInLanesSoundBitForBitAsLineByLine)
{
    // Two networks hear the same noise bursts while their lengths, decay and crossfeed move (the
    // losses are redesigned, crossfades run) and the reads wander; halfway both are reset. One runs
    // the losses, mixes and writes four lines at a time in lanes, the other line by line. The tail
    // at the end sinks to the flushed floor, so the flush of tiny values is compared too.
    auto lanes = std::make_unique<ReverbLateNetwork>();
    auto plain = std::make_unique<ReverbLateNetwork>();
    lanes->prepare(kRate);
    plain->prepare(kRate);
    plain->useLanes = false;
    TestNoise noise(11);
    const int n = static_cast<int>(6.0 * kRate);
    for (int i = 0; i < n; ++i)
    {
        const double t = static_cast<double>(i) / kRate;
        // Sample 43200 is a multiple of 32, so the tick below follows the reset in the same pass
        // and both networks have fresh settings before they process audio.
        if (i == static_cast<int>(0.9 * kRate))
        {
            lanes->reset();
            plain->reset();
        }
        if (i % 32 == 0)
        {
            ReverbLateNetwork::Settings s = plateLikeSettings();
            const float scale = t < 0.3 ? 1.0f : t < 0.6 ? 1.31f : 0.7f;
            for (std::size_t j = 0; j < 16; ++j)
                s.delays[j] *= scale;
            // The shorter decay lets the tail reach the floor in time: the last burst ends at 1.42
            // s, and even the bass, at 1.6 x 0.25 = 0.4 s, has about 4.5 s left to fall.
            s.t60 = t < 0.5 ? 1.0f : 0.25f;
            s.bassRatio = t < 0.4 ? 1.0f : 1.6f;
            s.highRatio = 0.5f;
            s.modDepth = t < 1.2 ? 6.0f : 0.0f;
            s.modRate = 0.7f;
            s.crossfeed = t < 0.7 ? 0.4f : 1.0f;
            lanes->controlTick(s);
            plain->controlTick(s);
        }
        const float burst = t < 1.5 && std::fmod(t, 0.2) < 0.02 ? 0.4f : 0.0f;
        const float inL = burst * noise.next();
        const float inR = burst * noise.next();
        float l1 = 0.0f, r1 = 0.0f, l2 = 0.0f, r2 = 0.0f;
        lanes->process(inL, inR, l1, r1);
        plain->process(inL, inR, l2, r2);
        ASSERT_EQ(std::bit_cast<std::uint32_t>(l1), std::bit_cast<std::uint32_t>(l2)) << i;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(r1), std::bit_cast<std::uint32_t>(r2)) << i;
    }
    // Shows that the two networks really took different routes, without which the equal bits above
    // would prove nothing.
    EXPECT_TRUE(lanes->lanesHoldLoss);
    EXPECT_FALSE(plain->lanesHoldLoss);
    // The stored lines are compared as well, because a difference in them may not yet have reached
    // the output when the render ends.
    for (std::size_t j = 0; j < lanes->buffer.size(); ++j)
        ASSERT_EQ(std::bit_cast<std::uint32_t>(lanes->buffer[j]), std::bit_cast<std::uint32_t>(plain->buffer[j])) << j;
}

TEST(ReverbLateNetwork, AWholeTickInEightLineLanesSoundsBitForBitAsSampleBySample)
{
    // Two networks are run a tick at a time on the same noise bursts while their lengths, decay and
    // crossfeed move (the losses are redesigned, crossfades run and the tick path waits them out),
    // the reads wander, one line is for a while too short to read ahead, and halfway both are
    // reset; the writes wrap round the lines several times. One runs each whole tick in lanes of
    // eight lines, the other sample by sample. The tail at the end sinks to the flushed floor.
    auto wide = std::make_unique<ReverbLateNetwork>();
    auto plain = std::make_unique<ReverbLateNetwork>();
    wide->prepare(kRate);
    plain->prepare(kRate);
    plain->tickInLanes = false;
    TestNoise noise(23);
    constexpr int kTick = ReverbLateNetwork::kTick;
    // 5 s are 240000 samples, more than seven times round a line of 32768, and the division drops
    // any incomplete tick because processTick works on whole ones.
    const int ticks = static_cast<int>(5.0 * kRate) / kTick;
    int wideTicks = 0;
    double energy = 0.0;
    for (int tick = 0; tick < ticks; ++tick)
    {
        const double t = static_cast<double>(tick * kTick) / kRate;
        // Truncating division picks the tick that contains 0.9 s, so the reset falls on a tick
        // border ahead of controlTick.
        if (tick == static_cast<int>(0.9 * kRate) / kTick)
        {
            wide->reset();
            plain->reset();
        }
        ReverbLateNetwork::Settings s = plateLikeSettings();
        const float scale = t < 0.3 ? 1.0f : t < 0.6 ? 1.31f : 0.7f;
        for (std::size_t j = 0; j < 16; ++j)
            s.delays[j] *= scale;
        // 24 samples less a wander of 6 is too short for reading a tick ahead, and both the way
        // there and the way back also cost a crossfade.
        if (t >= 1.1 && t < 1.3)
            s.delays[5] = 24.0f;
        s.t60 = t < 0.5 ? 1.0f : 0.25f;
        s.bassRatio = t < 0.4 ? 1.0f : 1.6f;
        s.highRatio = 0.5f;
        s.modDepth = t < 1.2 ? 6.0f : 0.0f;
        s.modRate = 0.7f;
        s.crossfeed = t < 0.7 ? 0.4f : 1.0f;
        wide->controlTick(s);
        plain->controlTick(s);
        // The lane route needs both conditions, valid read-ahead and no running crossfade, so only
        // such ticks are counted.
        wideTicks += wide->aheadValid && !wide->fading ? 1 : 0;

        std::array<float, kTick> inL{}, inR{}, l1{}, r1{}, l2{}, r2{};
        // The burst is decided per sample and not per tick, so its edges may fall inside a tick.
        for (int k = 0; k < kTick; ++k)
        {
            const double tk = static_cast<double>(tick * kTick + k) / kRate;
            const float burst = tk < 1.5 && std::fmod(tk, 0.2) < 0.02 ? 0.4f : 0.0f;
            inL[static_cast<std::size_t>(k)] = burst * noise.next();
            inR[static_cast<std::size_t>(k)] = burst * noise.next();
        }
        wide->processTick(inL.data(), inR.data(), l1.data(), r1.data());
        plain->processTick(inL.data(), inR.data(), l2.data(), r2.data());
        for (std::size_t k = 0; k < static_cast<std::size_t>(kTick); ++k)
        {
            energy += static_cast<double>(l1[k]) * l1[k];
            ASSERT_EQ(std::bit_cast<std::uint32_t>(l1[k]), std::bit_cast<std::uint32_t>(l2[k])) << tick << " " << k;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(r1[k]), std::bit_cast<std::uint32_t>(r2[k])) << tick << " " << k;
        }
    }
    EXPECT_GT(energy / (ticks * kTick), 1e-6);
    EXPECT_GT(wideTicks, ticks / 2);
    EXPECT_LT(wideTicks, ticks);
    // Position, modulation offsets and stored samples must agree too, or the two would drift apart
    // in a later tick although their outputs matched so far.
    EXPECT_EQ(wide->writeIndex, plain->writeIndex);
    for (std::size_t j = 0; j < 16; ++j)
        ASSERT_EQ(std::bit_cast<std::uint32_t>(wide->lfoOffsets[j]), std::bit_cast<std::uint32_t>(plain->lfoOffsets[j]));
    for (std::size_t j = 0; j < wide->buffer.size(); ++j)
        ASSERT_EQ(std::bit_cast<std::uint32_t>(wide->buffer[j]), std::bit_cast<std::uint32_t>(plain->buffer[j])) << j;
}
