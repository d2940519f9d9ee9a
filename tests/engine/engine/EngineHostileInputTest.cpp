// What a host may hand the engine that it must survive: absurd tempos and sample rates, values that
// are not finite, a NaN somewhere in the chain. Each case renders a few seconds of a busy
// performance; a case that hangs the render fails by the test run's timeout.

#include "EngineRig.h"

#include "engine/engine/OutputLimiter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zavrin
{
namespace
{

using test::armEvent;
using test::EngineRig;
using test::rms;
using test::scheduleOf;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A phrase under a chord, with the LFO routed, the delay and reverb on: every clock of the engine runs.
void startBusyPerformance(EngineRig& rig)
{
    rig.set(ParamID::fxDelayMix, 0.4f);
    rig.set(ParamID::fxReverbMix, 0.5f);
    rig.engine.modMatrix.setCell(ModSource::lfo, ModDest::filterCutoff, 0.4f);
    rig.engine.modMatrix.setCell(ModSource::lfo2, ModDest::fxReverbMix, 0.3f);
    rig.startPhrase(0, 512);
    rig.render(512, scheduleOf({armEvent(0, 1, 100.0f)}));
}

double peakOf(const std::vector<float>& samples)
{
    double peak = 0.0;
    for (float v : samples)
        peak = std::max(peak, static_cast<double>(std::fabs(v)));
    return peak;
}

TEST(EngineHostileInput, HostileTempoAndSampleRateRenderInBoundedTimeWithFiniteSound)
{
    struct Case
    {
        const char* name;
        double sampleRate;
        double hostTempo; // followed when above -1e300; NaN and the infinities included
        bool followHost;
        float tempoParameter;
    };
    const Case cases[] = {
        {"host tempo +inf", 48000.0, kInf, true, 120.0f},
        {"host tempo -inf", 48000.0, -kInf, true, 120.0f},
        {"host tempo NaN", 48000.0, kNaN, true, 120.0f},
        {"host tempo 0", 48000.0, 0.0, true, 120.0f},
        {"host tempo negative", 48000.0, -120.0, true, 120.0f},
        {"host tempo 1e30", 48000.0, 1e30, true, 120.0f},
        {"tempo parameter 1e30", 48000.0, 0.0, false, 1e30f},
        {"tempo parameter -1e30", 48000.0, 0.0, false, -1e30f},
        {"tempo parameter NaN", 48000.0, 0.0, false, std::numeric_limits<float>::quiet_NaN()},
        {"tempo parameter inf", 48000.0, 0.0, false, std::numeric_limits<float>::infinity()},
        {"sample rate 0", 0.0, 0.0, false, 120.0f},
        {"sample rate NaN", kNaN, 0.0, false, 120.0f},
        {"sample rate negative", -44100.0, 0.0, false, 120.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EngineRig rig(c.sampleRate);
        rig.set(ParamID::globalTempo, c.tempoParameter);
        rig.engine.hostSyncEnabled = c.followHost;
        rig.engine.hostPlaying = c.followHost;
        rig.engine.hostBeatKnown = c.followHost;
        rig.engine.hostTempo = c.hostTempo;
        startBusyPerformance(rig);
        // The host moves on by what the engine predicted, as a playing host does.
        for (int done = 0; done < 3 * 48000; done += 512)
        {
            rig.engine.hostBeat = rig.engine.hostPredictedBeat;
            rig.render(512);
        }

        EXPECT_TRUE(test::allFinite(rig.recorded[0]));
        EXPECT_TRUE(test::allFinite(rig.recorded[1]));
        // It still plays: the chord sounds through the phrase, within the limiter's ceiling.
        EXPECT_GT(rms(rig.recorded[0]), 0.005);
        EXPECT_LE(peakOf(rig.recorded[0]), kLimiterCeiling);
        EXPECT_GE(rig.engine.barBeat, 0.0);
        EXPECT_LT(rig.engine.barBeat, 4.0);
        EXPECT_GE(rig.engine.resolvedTempo, kMinTempoBpm);
        EXPECT_LE(rig.engine.resolvedTempo, kMaxTempoBpm);
    }
}

TEST(EngineHostileInput, TempoIsResolvedIntoASaneRange)
{
    struct Case
    {
        const char* name;
        bool followHost;
        double hostTempo;
        float parameter;
        float expected;
    };
    const Case cases[] = {
        {"parameter", false, 90.0, 133.0f, 133.0f},
        {"host followed", true, 90.0, 133.0f, 90.0f},
        {"host NaN falls back to the parameter", true, kNaN, 133.0f, 133.0f},
        {"host infinite falls back to the parameter", true, kInf, 133.0f, 133.0f},
        {"host zero falls back to the parameter", true, 0.0, 133.0f, 133.0f},
        {"host negative falls back to the parameter", true, -60.0, 133.0f, 133.0f},
        {"host absurd is clamped", true, 1e30, 133.0f, kMaxTempoBpm},
        {"host crawling is clamped", true, 1e-6, 133.0f, kMinTempoBpm},
        {"parameter NaN", false, 0.0, std::numeric_limits<float>::quiet_NaN(), 120.0f},
        {"parameter absurd", false, 0.0, 1e30f, kMaxTempoBpm},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(resolveTempoBpm(c.followHost, c.hostTempo, c.parameter), c.expected);
    }
}

TEST(EngineHostileInput, ANaNMasterVolumeWriteDoesNotSilenceLaterBlocks)
{
    EngineRig rig;
    startBusyPerformance(rig);
    rig.engine.params.setTarget(ParamID::masterVolume, std::numeric_limits<float>::quiet_NaN());
    rig.engine.params.setImmediate(ParamID::masterVolume, std::numeric_limits<float>::quiet_NaN());
    rig.renderFor(4800);
    rig.engine.params.setTarget(ParamID::masterVolume, 0.7f);
    rig.renderFor(48000);
    EXPECT_TRUE(test::allFinite(rig.recorded[0]));
    const std::size_t end = rig.recorded[0].size();
    EXPECT_GT(rms(rig.recorded[0], end - 24000, end), 0.005);
}

TEST(EngineHostileInput, ANonFiniteSampleLeavesAsSilenceAndTheSoundComesBack)
{
    EngineRig rig;
    startBusyPerformance(rig);
    rig.renderFor(48000);
    ASSERT_GT(rms(rig.recorded[0], rig.recorded[0].size() - 24000), 0.005);

    // Force an infinite gain into the chain, past the glide store's checks: every sample of the
    // chain becomes infinite or NaN.
    const auto master = static_cast<std::size_t>(ParamID::masterVolume);
    rig.engine.params.current[master].store(std::numeric_limits<float>::infinity());
    rig.engine.params.target[master].store(std::numeric_limits<float>::infinity());
    rig.engine.params.lastTarget[master].store(std::numeric_limits<float>::infinity());
    const std::size_t poisonedFrom = rig.recorded[0].size();
    rig.renderFor(2048);
    EXPECT_TRUE(test::allFinite(rig.recorded[0]));
    EXPECT_TRUE(test::allFinite(rig.recorded[1]));
    EXPECT_EQ(rms(rig.recorded[0], poisonedFrom), 0.0);
    EXPECT_EQ(rig.engine.limiterReduction, 0.0f);

    // A good value again: the sound is back at once, not held down by the limiter.
    rig.set(ParamID::masterVolume, 0.8f);
    const std::size_t healedFrom = rig.recorded[0].size();
    rig.renderFor(24000);
    EXPECT_TRUE(test::allFinite(rig.recorded[0]));
    EXPECT_GT(rms(rig.recorded[0], healedFrom), 0.005);
}

} // namespace
} // namespace zavrin
