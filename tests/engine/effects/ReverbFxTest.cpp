#include "engine/effects/ReverbFx.h"

#include "ReverbTestSupport.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

using namespace zavrin;
using test::StereoSignal;

namespace
{

constexpr double kRate = 48000.0;

struct Controls
{
    ReverbFamily family = ReverbFamily::room;
    float space = 0.5f;
    float character = 0.5f;
    float mix = 1.0f;
};

// Processes a signal in place through the frame with fixed controls.
void run(ReverbFx& fx, StereoSignal& s, const Controls& c, std::size_t begin = 0, std::size_t end = SIZE_MAX)
{
    end = std::min(end, s.left.size());
    for (std::size_t i = begin; i < end; ++i)
        fx.processSample(s.left[i], s.right[i], c.family, c.space, c.character, c.mix, 0.0f, 0.0f);
}

StereoSignal silence(std::size_t count)
{
    StereoSignal s;
    s.left.assign(count, 0.0f);
    s.right.assign(count, 0.0f);
    return s;
}

StereoSignal noiseBurst(std::size_t count, std::size_t burst, float level, std::uint32_t seed)
{
    StereoSignal s = silence(count);
    test::TestNoise gen(seed);
    for (std::size_t i = 0; i < burst && i < count; ++i)
    {
        s.left[i] = level * gen.next();
        s.right[i] = level * gen.next();
    }
    return s;
}

// A short spring response, so that the spring family sounds in the frame tests.
void installSpring(ReverbFx& fx, double seconds = 0.5)
{
    const StereoSignal ir = test::springLikeImpulse(24000.0, seconds, 4.8, 31u);
    ASSERT_TRUE(
        fx.installSpringImpulse(ir.left.data(), ir.right.data(), static_cast<int>(ir.left.size()), 24000.0));
}

// Runs whole ticks of silence with the given request; returns after `ticks` x 32 samples.
void runTicks(ReverbFx& fx, int ticks, const Controls& c)
{
    float l = 0.0f;
    float r = 0.0f;
    for (int i = 0; i < ticks * 32; ++i)
        fx.processSample(l, r, c.family, c.space, c.character, c.mix, 0.0f, 0.0f);
}

} // namespace

TEST(ReverbFx, AMixOfZeroFromTheStartLeavesTheSignalAndTheStateAlone)
{
    ReverbFx fx;
    fx.prepare(kRate);
    StereoSignal s = noiseBurst(4800, 4800, 0.9f, 3u);
    const StereoSignal in = s;
    Controls c;
    c.mix = 0.0f;
    run(fx, s, c);
    EXPECT_EQ(s.left, in.left);
    EXPECT_EQ(s.right, in.right);
    EXPECT_TRUE(fx.idle);
    EXPECT_EQ(fx.tickCountdown, 0);
    EXPECT_EQ(fx.ducker.peak, 0.0f);
    EXPECT_EQ(fx.room->predelay.writeIndex, 0u);
}

TEST(ReverbFx, TheFirstActiveSampleTakesTheRequestedFamilyWithoutAFade)
{
    for (ReverbFamily family : {ReverbFamily::spring, ReverbFamily::plate, ReverbFamily::room})
    {
        SCOPED_TRACE(static_cast<int>(family));
        ReverbFx fx;
        fx.prepare(kRate);
        Controls c;
        c.family = family;
        c.mix = 0.3f;
        runTicks(fx, 1, c);
        EXPECT_FALSE(fx.idle);
        EXPECT_EQ(fx.currentFamily, family);
        EXPECT_FALSE(fx.fading);
    }
}

TEST(ReverbFx, ParksThreeQuartersOfASecondAfterTheTailFallsSilentWhileTheMixIsZero)
{
    // Two frames see the same input; one turns its mix to 0 after the burst, the other stays
    // fully wet and so shows the tail that the first no longer lets through.
    ReverbFx parked;
    ReverbFx reference;
    parked.prepare(kRate);
    reference.prepare(kRate);
    Controls wet;
    wet.space = 0.25f; // the shortest room
    Controls dry = wet;
    dry.mix = 0.0f;

    const std::size_t burst = 4800;
    StereoSignal a = noiseBurst(4 * 48000, burst, 0.3f, 5u);
    StereoSignal b = a;
    run(parked, a, wet, 0, burst);
    run(reference, b, wet, 0, burst);

    std::size_t parkedAt = 0;
    for (std::size_t i = burst; i < a.left.size() && parkedAt == 0; ++i)
    {
        parked.processSample(a.left[i], a.right[i], dry.family, dry.space, dry.character, dry.mix, 0.0f,
                             0.0f);
        reference.processSample(b.left[i], b.right[i], wet.family, wet.space, wet.character, wet.mix, 0.0f,
                                0.0f);
        ASSERT_EQ(a.left[i], 0.0f); // the tail rings on but is not heard
        if (parked.idle)
            parkedAt = i;
    }
    ASSERT_GT(parkedAt, 0u);
    std::size_t lastAudible = burst;
    for (std::size_t i = burst; i <= parkedAt; ++i)
        if (std::fabs(b.left[i]) >= 1e-6f || std::fabs(b.right[i]) >= 1e-6f)
            lastAudible = i;
    EXPECT_GT(lastAudible, burst + 4800);
    EXPECT_EQ(parkedAt, lastAudible + 36000);

    // Parked, nothing moves any more.
    const std::size_t writeIndex = parked.room->predelay.writeIndex;
    StereoSignal quiet = noiseBurst(4800, 4800, 0.5f, 6u);
    const StereoSignal original = quiet;
    run(parked, quiet, dry);
    EXPECT_EQ(parked.room->predelay.writeIndex, writeIndex);
    EXPECT_EQ(quiet.left, original.left);
}

TEST(ReverbFx, MixedInItSleepsOnceInputAndTailHaveBeenSilentAndWakesOnSound)
{
    ReverbFx fx;
    fx.prepare(kRate);
    Controls c;
    c.space = 0.25f; // the shortest room
    c.mix = 0.5f;
    StereoSignal s = noiseBurst(6 * 48000, 4800, 0.3f, 7u);
    std::size_t asleepAt = 0;
    for (std::size_t i = 0; i < s.left.size() && asleepAt == 0; ++i)
    {
        fx.processSample(s.left[i], s.right[i], c.family, c.space, c.character, c.mix, 0.0f, 0.0f);
        if (fx.asleep)
            asleepAt = i;
    }
    ASSERT_GT(asleepAt, 4800u);
    // The tail had fallen below -120 dBFS for the three quarters of a second before.
    for (std::size_t i = asleepAt - 36000 + 1; i <= asleepAt; ++i)
        ASSERT_LT(std::fabs(s.left[i]), 1e-6f) << i;

    // Asleep, the reverb passes the dry share of what comes in and its state stays cleared.
    const std::size_t writeIndex = fx.room->predelay.writeIndex;
    StereoSignal quiet = silence(4800);
    quiet.left[100] = 1e-16f;
    run(fx, quiet, c);
    EXPECT_TRUE(fx.asleep);
    EXPECT_EQ(fx.room->predelay.writeIndex, writeIndex);
    for (float v : quiet.left)
        ASSERT_LT(std::fabs(v), 1e-15f);

    // The first sound wakes it and it rings again.
    StereoSignal again = noiseBurst(9600, 2400, 0.3f, 8u);
    run(fx, again, c);
    EXPECT_FALSE(fx.asleep);
    double tail = 0.0;
    for (std::size_t i = 4800; i < again.left.size(); ++i)
        tail = std::max(tail, static_cast<double>(std::fabs(again.left[i])));
    EXPECT_GT(tail, 1e-3);
}

TEST(ReverbFx, GoingBackDuringAFamilyFadeTurnsTheFadeRoundFromWhereItStands)
{
    ReverbFx fx;
    fx.prepare(kRate);
    ASSERT_EQ(fx.fadeTicks, 120);
    Controls room;
    Controls plate;
    plate.family = ReverbFamily::plate;
    runTicks(fx, 2, room);
    runTicks(fx, 10, plate);
    ASSERT_TRUE(fx.fading);
    EXPECT_EQ(fx.currentFamily, ReverbFamily::plate);
    EXPECT_EQ(fx.fadeStep, 10);

    // Back to the room: the gains go on from where they are, and the fade ends as many ticks
    // later as it had run, not after a whole fade.
    float largestStep = 0.0f;
    float lastCurrent = fx.previousGain; // the room's gain, still the one fading out
    float lastPrevious = fx.currentGain;
    int ticks = 0;
    float l = 0.0f;
    float r = 0.0f;
    while (fx.fading && ticks < 200)
    {
        for (int i = 0; i < 32; ++i)
        {
            fx.processSample(l, r, room.family, room.space, room.character, room.mix, 0.0f, 0.0f);
            const float current = fx.currentFamily == ReverbFamily::room ? fx.currentGain : fx.previousGain;
            const float previous = fx.currentFamily == ReverbFamily::room ? fx.previousGain : fx.currentGain;
            if (fx.fading)
            {
                largestStep = std::max(
                    {largestStep, std::fabs(current - lastCurrent), std::fabs(previous - lastPrevious)});
                EXPECT_NEAR(current * current + previous * previous, 1.0f, 1e-3f);
            }
            lastCurrent = current;
            lastPrevious = previous;
        }
        ++ticks;
    }
    EXPECT_EQ(fx.currentFamily, ReverbFamily::room);
    EXPECT_EQ(ticks, 11); // ten ticks back, one to close the fade
    EXPECT_LT(largestStep, 0.002f);
    // The plate was cleared when the fade closed.
    EXPECT_FALSE(fx.plate->rampsPrimed);
}

TEST(ReverbFx, AThirdFamilyWaitsForTheRunningFadeToEnd)
{
    ReverbFx fx;
    fx.prepare(kRate);
    Controls c;
    runTicks(fx, 2, c);
    c.family = ReverbFamily::plate;
    runTicks(fx, 5, c);
    c.family = ReverbFamily::spring;
    runTicks(fx, 1, c);
    EXPECT_EQ(fx.currentFamily, ReverbFamily::plate);
    EXPECT_EQ(fx.previousFamily, ReverbFamily::room);
    runTicks(fx, 114, c); // the plate fade has run its 120 ticks
    EXPECT_EQ(fx.currentFamily, ReverbFamily::plate);
    EXPECT_TRUE(fx.room->rampsPrimed);
    runTicks(fx, 1, c);
    EXPECT_EQ(fx.currentFamily, ReverbFamily::spring);
    EXPECT_EQ(fx.previousFamily, ReverbFamily::plate);
    EXPECT_EQ(fx.fadeStep, 1);
    EXPECT_FALSE(fx.room->rampsPrimed); // the room, faded out, was cleared
}

TEST(ReverbFx, WetAndDryFollowAnEqualPowerLaw)
{
    struct Case
    {
        float mix;
        float dry;
        float wet;
    };
    const Case cases[] = {
        {0.5f, 0.8660254f, 0.5f}, {1.0f, 0.0f, 1.0f}, {1.5f, 0.0f, 1.0f}, {0.2f, 0.9797959f, 0.2f}};
    const StereoSignal in = noiseBurst(9600, 4800, 0.2f, 8u);
    ReverbFx full;
    full.prepare(kRate);
    StereoSignal wetOnly = in;
    run(full, wetOnly, Controls{});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mix);
        ReverbFx fx;
        fx.prepare(kRate);
        StereoSignal out = in;
        Controls controls;
        controls.mix = c.mix;
        run(fx, out, controls);
        float worst = 0.0f;
        for (std::size_t i = 0; i < in.left.size(); ++i)
        {
            worst = std::max(worst, std::fabs(out.left[i] - (c.dry * in.left[i] + c.wet * wetOnly.left[i])));
            worst =
                std::max(worst, std::fabs(out.right[i] - (c.dry * in.right[i] + c.wet * wetOnly.right[i])));
        }
        EXPECT_LT(worst, 1e-6f);
    }
}

TEST(ReverbFx, TheSendsAreTakenOutOfWhatTheFamilyHears)
{
    ReverbFx fx;
    fx.prepare(kRate);
    StereoSignal s = noiseBurst(9600, 9600, 0.3f, 9u);
    const StereoSignal in = s;
    for (std::size_t i = 0; i < s.left.size(); ++i)
        fx.processSample(s.left[i], s.right[i], ReverbFamily::room, 0.5f, 0.5f, 0.5f, in.left[i],
                         in.right[i]);
    for (std::size_t i = 0; i < s.left.size(); ++i)
    {
        ASSERT_FLOAT_EQ(s.left[i], 0.8660254f * in.left[i]);
        ASSERT_FLOAT_EQ(s.right[i], 0.8660254f * in.right[i]);
    }
}

TEST(ReverbFx, DuckerReducesAboveMinusFifteenDecibelsWithASoftKneeAndACap)
{
    struct Case
    {
        const char* name;
        float peakDb;
        float reductionDb;
    };
    const Case cases[] = {
        {"below the knee", -18.5f, 0.0f},
        {"at the threshold, inside the knee", -15.0f, 0.375f},
        {"above the knee at 2:1", -3.0f, 6.0f},
        {"capped", 12.0f, 12.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ReverbDucker ducker;
        ducker.prepare(kRate);
        const std::vector<float> sine =
            test::sineWave(1000.0, kRate, 24000, std::pow(10.0f, c.peakDb / 20.0f));
        float gain = 1.0f;
        for (float x : sine)
            gain = ducker.process(x, -x);
        EXPECT_NEAR(-test::toDb(gain), c.reductionDb, 0.02);
        EXPECT_EQ(ducker.active, c.reductionDb > 0.0f);
    }
}

TEST(ReverbFx, DuckerHoldsThePeakForTwelveMillisecondsAndThenRecovers)
{
    ReverbDucker ducker;
    ducker.prepare(kRate);
    ASSERT_EQ(ducker.holdSamples, 576);
    for (int i = 0; i < 4800; ++i)
        ducker.process(0.8f, 0.8f);
    EXPECT_LT(ducker.gain, 0.6f);
    for (int i = 0; i < 576; ++i)
        ducker.process(0.0f, 0.0f);
    EXPECT_EQ(ducker.peak, 0.8f);
    ducker.process(0.0f, 0.0f);
    EXPECT_LT(ducker.peak, 0.8f);
    float gain = 0.0f;
    for (int i = 0; i < 48000; ++i)
        gain = ducker.process(0.0f, 0.0f);
    EXPECT_EQ(gain, 1.0f);
    EXPECT_FALSE(ducker.active);
    EXPECT_EQ(ducker.peak, 0.0f);
}

TEST(ReverbFx, TheWetLowEndIsMono)
{
    struct Case
    {
        double hz;
        double minRightToLeftDb;
        double maxRightToLeftDb;
    };
    // The plate keeps its channels apart; only the frame's side high-pass joins them. At 40 Hz
    // what is left of the side signal (-24 dB) decides which channel is slightly louder.
    const Case cases[] = {{40.0, -1.5, 1.5}, {2000.0, -100.0, -20.0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.hz);
        ReverbFx fx;
        fx.prepare(kRate);
        StereoSignal s;
        s.left = test::sineWave(c.hz, kRate, 4 * 48000, 0.1f);
        s.right.assign(s.left.size(), 0.0f);
        Controls plate;
        plate.family = ReverbFamily::plate;
        run(fx, s, plate);
        const std::size_t begin = 2 * 48000;
        const double left = test::amplitudeAt(s.left, c.hz, kRate, begin, s.left.size());
        const double right = test::amplitudeAt(s.right, c.hz, kRate, begin, s.right.size());
        ASSERT_GT(left, 1e-5);
        EXPECT_GE(test::toDb(right / left), c.minRightToLeftDb);
        EXPECT_LE(test::toDb(right / left), c.maxRightToLeftDb);
    }
}

TEST(ReverbFx, RoomPositionIsKeptWhileAnotherFamilyIsRequested)
{
    ReverbFx fx;
    fx.prepare(kRate);
    Controls c;
    c.space = 0.7f;
    runTicks(fx, 1, c);
    EXPECT_NEAR(fx.roomAmount, 0.6f, 1e-6f);
    c.family = ReverbFamily::plate;
    c.space = 0.1f;
    runTicks(fx, 3, c);
    EXPECT_NEAR(fx.roomAmount, 0.6f, 1e-6f);
    c.family = ReverbFamily::room;
    c.space = 0.0f;
    runTicks(fx, 1, c);
    EXPECT_EQ(fx.roomAmount, 0.0f);
}

TEST(ReverbFx, EachFamilyDecaysAtItsDefaultTime)
{
    struct Case
    {
        const char* name;
        ReverbFamily family;
        double bandHz; // 0 for the whole band
        double t60;
    };
    const Case cases[] = {
        // Room at space 0.5: 2.1 s x (4 / 2.1)^(0.0833 / 0.3).
        {"room", ReverbFamily::room, 700.0, 2.512},
        // Plate at character 0.5: 5 s x 0.14^0.5 x 0.97.
        {"plate", ReverbFamily::plate, 700.0, 1.815},
        // The 4.8 s test response shortened towards 0.9 x 5.333^0.5 = 2.08 s, with the
        // calibration of the extra decay.
        {"spring", ReverbFamily::spring, 0.0, 6.9077554 / (6.9077554 / 4.8 + 1.88437 * 0.918)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ReverbFx fx;
        installSpring(fx, 3.0);
        fx.prepare(kRate);
        StereoSignal s = silence(static_cast<std::size_t>(1.4 * c.t60 * kRate));
        s.left[0] = 0.1f; // quiet enough that the ducker stays out of it
        s.right[0] = 0.1f;
        Controls controls;
        controls.family = c.family;
        run(fx, s, controls);
        if (c.bandHz > 0.0)
        {
            s.left = test::bandPassed(s.left, c.bandHz, kRate);
            s.right = test::bandPassed(s.right, c.bandHz, kRate);
        }
        EXPECT_NEAR(test::measureT60(s.left, s.right, kRate), c.t60, 0.1 * c.t60);
    }
}

TEST(ReverbFx, ATenseChordLowersTheLateRoomAndTheMakeupGivesSomeOfItBack)
{
    ReverbFx plain;
    ReverbFx tuned;
    plain.prepare(kRate);
    tuned.prepare(kRate);
    ReverbSympathySettings settings;
    settings.enabled = true;
    HarmonyAnalysis tense;
    tense.valid = true;
    tense.tension = 1.0f;
    tense.registerHeight = 0.5f;

    StereoSignal a = noiseBurst(2 * 48000, 9600, 0.1f, 12u);
    StereoSignal b = a;
    for (std::size_t i = 0; i < a.left.size(); ++i)
    {
        if (i % 32 == 0)
            tuned.sympathize.setTick(settings, tense);
        plain.processSample(a.left[i], a.right[i], ReverbFamily::room, 0.5f, 0.5f, 1.0f, 0.0f, 0.0f);
        tuned.processSample(b.left[i], b.right[i], ReverbFamily::room, 0.5f, 0.5f, 1.0f, 0.0f, 0.0f);
    }
    // Below the shelf, late in the tail: -7.2 dB on the late part, +2.4 dB makeup.
    const std::vector<float> plainMid = test::bandPassed(a.left, 500.0, kRate);
    const std::vector<float> tunedMid = test::bandPassed(b.left, 500.0, kRate);
    const double ratio = test::rms(tunedMid, 24000, 72000) / test::rms(plainMid, 24000, 72000);
    EXPECT_NEAR(test::toDb(ratio), -4.8, 1.0);
}

TEST(ReverbFx, SilentTailsStayFreeOfSubnormalsAndProcessingAllocatesNothing)
{
    ReverbFx fx;
    installSpring(fx);
    fx.prepare(kRate);
    StereoSignal s = noiseBurst(9 * 48000, 24000, 0.9f, 13u);
    ReverbSympathySettings settings;
    settings.enabled = true;
    HarmonyAnalysis chord;
    chord.valid = true;
    chord.tension = 0.6f;

    // Every family gets the burst in turn, with crossfades between them, the chord-tuned stage
    // running; then seconds of silence at full mix.
    const ReverbFamily order[] = {ReverbFamily::spring, ReverbFamily::plate, ReverbFamily::room};
    zavrin::test::AllocationScope scope;
    for (std::size_t i = 0; i < s.left.size(); ++i)
    {
        if (i % 32 == 0)
            fx.sympathize.setTick(settings, chord);
        const ReverbFamily family = order[std::min<std::size_t>(2, i / 8000)];
        fx.processSample(s.left[i], s.right[i], family, 0.25f, 0.0f, 1.0f, 0.0f, 0.0f);
    }
    EXPECT_EQ(scope.count(), 0);

    float loudest = 0.0f;
    for (std::size_t i = s.left.size() - 48000; i < s.left.size(); ++i)
        loudest = std::max({loudest, std::fabs(s.left[i]), std::fabs(s.right[i])});
    EXPECT_LT(loudest, 1e-15f); // some 300 dB down: only the floor of the flushed states is left
    test::ReverbAudit audit;
    audit.frame(fx);
    EXPECT_EQ(audit.problems(), "");
}

TEST(ReverbFx, ASpringResponseInstalledAfterPreparationIsReadyAtOnceAndInstalledOnlyOnce)
{
    ReverbFx fx;
    fx.prepare(kRate);
    EXPECT_FALSE(fx.spring->hasImpulse);
    installSpring(fx, 0.3);
    EXPECT_TRUE(fx.spring->hasImpulse);
    EXPECT_GT(fx.spring->convolver.tailSegment.partitions, 0);

    const StereoSignal other = test::springLikeImpulse(48000.0, 0.3, 4.8, 2u);
    EXPECT_FALSE(fx.installSpringImpulse(other.left.data(), other.right.data(), 14400, 48000.0));
    EXPECT_EQ(fx.spring->impulseRate, 24000.0);

    // The spring now sounds through the frame.
    StereoSignal s = silence(9600);
    s.left[0] = 0.1f;
    s.right[0] = 0.1f;
    Controls spring;
    spring.family = ReverbFamily::spring;
    run(fx, s, spring);
    EXPECT_GT(test::rms(s.left, 0, s.left.size()), 1e-4);
    EXPECT_GT(test::rms(s.right, 0, s.right.size()), 1e-4);
}

TEST(ReverbFx, APieceGivesTheSameBitsAsItsSamplesOneByOne)
{
    // A burst into each family with the chord-tuned stage fading out and in, controls that move on
    // every sample, the mix going to 0 until the reverb parks, mixed in again until it sleeps, and a
    // loud burst (the ducker) that wakes it; pieces of many lengths (one sample, parts of a tick,
    // more than the diffusion's longest run, runs across the allpass lines' wraps).
    struct Case
    {
        ReverbFamily family;
        bool sympathize;
    };
    const Case cases[] = {{ReverbFamily::room, true},
                          {ReverbFamily::room, false},
                          {ReverbFamily::plate, true},
                          {ReverbFamily::spring, true}};
    const int pieces[] = {32, 7, 1, 64, 100, 25, 3, 65, 31, 200};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.family));
        ReverbFx one;
        ReverbFx piece;
        for (ReverbFx* fx : {&one, &piece})
        {
            installSpring(*fx);
            fx->prepare(kRate);
        }
        ReverbSympathySettings on;
        on.enabled = c.sympathize;
        const ReverbSympathySettings off;
        HarmonyAnalysis chord;
        chord.valid = true;
        chord.tension = 0.3f;
        chord.registerHeight = 0.6f;
        test::TestNoise noise(21u);

        // 0: a quiet burst at full mix; 1: the mix falls to 0, kept there until parked; 2: mixed in
        // until asleep; 3: a loud burst, then its tail; 4: done.
        int phase = 0;
        std::size_t phaseStart = 0;
        const std::size_t deadline = 40 * 48000; // the phases end long before this
        std::size_t at = 0;
        double tailPower = 0.0;
        std::size_t firstDifference = SIZE_MAX;
        for (std::size_t p = 0; phase < 4 && at < deadline; ++p)
        {
            const auto n = static_cast<std::size_t>(pieces[p % std::size(pieces)]);
            std::array<float, 200> l{};
            std::array<float, 200> r{};
            std::array<float, 200> sendL{};
            std::array<float, 200> sendR{};
            std::array<float, 200> space{};
            std::array<float, 200> character{};
            std::array<float, 200> mix{};
            for (std::size_t k = 0; k < n; ++k)
            {
                const std::size_t i = at + k;
                const std::size_t inPhase = i - phaseStart;
                const float t = static_cast<float>(i) / 48000.0f;
                const float level = phase == 0 && inPhase < 4800   ? 0.02f
                                    : phase == 3 && inPhase < 4800 ? 0.9f
                                                                   : 0.0f;
                l[k] = level * noise.next();
                r[k] = level * noise.next();
                sendL[k] = 0.25f * l[k];
                sendR[k] = -0.1f * r[k];
                space[k] = 0.3f + 0.2f * std::sin(3.0f * t);
                character[k] = 0.5f + 0.4f * std::sin(5.0f * t);
                mix[k] = phase == 1   ? std::max(0.0f, 1.0f - static_cast<float>(inPhase) / 4800.0f)
                         : phase == 2 ? std::min(0.7f, static_cast<float>(inPhase) / 4800.0f)
                                      : 1.0f;
            }
            // The stage fades out from 0.3 s to 0.5 s of the first burst's tail.
            const bool enabled = !(phase == 0 && at > 14400 && at < 24000);
            for (ReverbFx* fx : {&one, &piece})
                fx->sympathize.setTick(enabled ? on : off, chord);
            std::array<float, 200> pl = l;
            std::array<float, 200> pr = r;
            for (std::size_t k = 0; k < n; ++k)
                one.processSample(l[k], r[k], c.family, space[k], character[k], mix[k], sendL[k], sendR[k]);
            piece.processPiece(pl.data(), pr.data(), static_cast<int>(n), c.family, space.data(),
                               character.data(), mix.data(), sendL.data(), sendR.data());
            for (std::size_t k = 0; k < n; ++k)
            {
                if (firstDifference == SIZE_MAX &&
                    (std::bit_cast<std::uint32_t>(l[k]) != std::bit_cast<std::uint32_t>(pl[k]) ||
                     std::bit_cast<std::uint32_t>(r[k]) != std::bit_cast<std::uint32_t>(pr[k])))
                    firstDifference = at + k;
                if (phase == 0 && at - phaseStart >= 9600)
                    tailPower += static_cast<double>(pl[k]) * pl[k];
            }
            at += n;
            const std::size_t elapsed = at - phaseStart;
            const bool next = (phase == 0 && elapsed >= 24000) || (phase == 1 && one.idle) ||
                              (phase == 2 && one.asleep) || (phase == 3 && elapsed >= 24000);
            if (next)
            {
                EXPECT_EQ(piece.idle, one.idle);
                EXPECT_EQ(piece.asleep, one.asleep);
                ++phase;
                phaseStart = at;
            }
        }
        EXPECT_EQ(phase, 4) << "stuck in phase " << phase;
        EXPECT_EQ(firstDifference, SIZE_MAX) << "first different sample " << firstDifference;
        EXPECT_EQ(one.sympathize.allpassPositions, piece.sympathize.allpassPositions);
        EXPECT_EQ(one.sympathize.allpassBuffer, piece.sympathize.allpassBuffer);
        EXPECT_FALSE(piece.asleep); // the loud burst woke it
        // The reverb sounds: its tail after the quiet burst is some 40 dB below the burst at most.
        EXPECT_GT(std::sqrt(tailPower / 14400.0), 1e-4);
    }
}
