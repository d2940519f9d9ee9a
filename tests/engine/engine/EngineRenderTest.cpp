#include "EngineRig.h"

#include "engine/engine/OutputLimiter.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <link.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace zavrin
{
namespace
{

using test::armEvent;
using test::disarmEvent;
using test::EngineRig;
using test::phrasePressEvent;
using test::rms;
using test::scheduleOf;

bool bitIdentical(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

float glidedCutoffAfterTicks(int ticks)
{
    // 9000 -> 1000 over 960 samples at 48 kHz: 8000/960 Hz per sample.
    return 9000.0f - static_cast<float>(ticks * 32) * (8000.0f / 960.0f);
}

TEST(EngineRender, PiecesFollowTheControlTickAcrossBlocks)
{
    EngineRig rig;
    Engine& engine = rig.engine;
    engine.params.setTarget(ParamID::filterCutoff, 1000.0f);
    engine.tickPhase = 20;

    // 48 samples from phase 20: pieces of 12, 32 and 4, with a tick before the second and third.
    rig.render(48);
    EXPECT_EQ(engine.tickPhase, 4);
    EXPECT_NEAR(engine.params.currentValue(ParamID::filterCutoff), glidedCutoffAfterTicks(2), 0.05f);
    EXPECT_EQ(engine.playedSamples, 48u);

    // The next block starts inside that tick: no tick until 28 more samples have passed.
    rig.render(28);
    EXPECT_EQ(engine.tickPhase, 0);
    EXPECT_NEAR(engine.params.currentValue(ParamID::filterCutoff), glidedCutoffAfterTicks(2), 0.05f);
    rig.render(1);
    EXPECT_EQ(engine.tickPhase, 1);
    EXPECT_NEAR(engine.params.currentValue(ParamID::filterCutoff), glidedCutoffAfterTicks(3), 0.05f);
}

TEST(EngineRender, EngineClockAdvancesOnlyWhilePlaying)
{
    EngineRig rig;
    Engine& engine = rig.engine;
    rig.renderFor(48000); // one second at 120 bpm: two beats
    EXPECT_EQ(engine.playedSamples, 48000u);
    EXPECT_NEAR(engine.barBeat, 2.0, 1e-6);
    rig.renderFor(48000);
    // Wrapped at the bar: just below 4 or just above 0, whichever way the sum rounded.
    EXPECT_GE(engine.barBeat, 0.0);
    EXPECT_LT(engine.barBeat, 4.0);
    EXPECT_NEAR(std::min(engine.barBeat, 4.0 - engine.barBeat), 0.0, 1e-6);

    engine.playing = false;
    rig.renderFor(4800);
    EXPECT_EQ(engine.playedSamples, 96000u);
}

TEST(EngineRender, OverlongBlockRendersInStretchesAndKeepsEveryEvent)
{
    // A block longer than the work buffers: the chord armed at its start sounds, and its release
    // near the end, beyond the first 8192 samples, still reaches the sequencer.
    EngineRig rig;
    ChordPressResult results;
    const PerformanceSchedule schedule = scheduleOf({armEvent(0, 0, 100.0f, 7), disarmEvent(8500, 0, 7)});
    rig.render(9000, schedule, &results);

    EXPECT_EQ(results.entries[0].status, ChordPressStatus::armed);
    EXPECT_NE(results.entries[0].pressId, 0u);
    EXPECT_EQ(results.entries[1].status, ChordPressStatus::nothing);
    EXPECT_FALSE(rig.engine.sequencer.chordArmed);
    EXPECT_GT(rms(rig.left(), 0, 8192), 1e-3);
    EXPECT_GT(rms(rig.left(), 8192, 8500), 1e-3);
    EXPECT_EQ(rig.engine.tickPhase, 9000 % 32);

    // The same as the two blocks a host with smaller buffers would have sent.
    EngineRig split;
    ChordPressResult first;
    ChordPressResult second;
    split.render(8192, scheduleOf({armEvent(0, 0, 100.0f, 7)}), &first);
    split.render(808, scheduleOf({disarmEvent(8500 - 8192, first.entries[0].pressId)}), &second);
    EXPECT_TRUE(bitIdentical(rig.left(), split.left()));
    EXPECT_TRUE(bitIdentical(rig.recorded[1], split.recorded[1]));
}

TEST(EngineRender, BlockOf8193SamplesSoundsAndDeliversEventsBeyondItsEnd)
{
    EngineRig rig;
    ChordPressResult results;
    // The second arm lies past the block's end: it acts at the end of the last stretch.
    rig.render(8193, scheduleOf({armEvent(0, 1), armEvent(9000, 2)}), &results);

    EXPECT_GT(rms(rig.left()), 1e-3);
    EXPECT_EQ(results.entries[0].status, ChordPressStatus::armed);
    EXPECT_EQ(results.entries[1].status, ChordPressStatus::armed);
    EXPECT_TRUE(rig.engine.currentChord == rig.engine.chords[2]);
    EXPECT_EQ(rig.engine.tickPhase, 1);
}

TEST(EngineRender, EventsBeyondTheBlockEndActAtTheEndOfItsLastPiece)
{
    EngineRig rig;
    rig.engine.tickPhase = 30; // pieces of 2, 32 and 6 samples
    ChordPressResult results;
    rig.render(40, scheduleOf({armEvent(1, 1), armEvent(500, 4)}), &results);
    EXPECT_EQ(results.entries[0].status, ChordPressStatus::armed);
    EXPECT_EQ(results.entries[1].status, ChordPressStatus::armed);
    EXPECT_TRUE(rig.engine.currentChord == rig.engine.chords[4]);
    EXPECT_EQ(rig.engine.tickPhase, 6);
}

TEST(EngineRender, ChordEventsForPadsOutsideTheBankAreIgnored)
{
    for (int pad : {16, 20, -1, -100})
    {
        SCOPED_TRACE(pad);
        EngineRig rig;
        ChordPressResult results;
        rig.render(512, scheduleOf({armEvent(0, pad)}), &results);
        EXPECT_EQ(results.entries[0].status, ChordPressStatus::nothing);
        EXPECT_EQ(results.entries[0].pressId, 0u);
        EXPECT_FALSE(rig.engine.sequencer.chordArmed);
        EXPECT_EQ(rms(rig.left()), 0.0);
    }

    EngineRig rig;
    ChordPressResult results;
    rig.render(512, scheduleOf({armEvent(0, 15)}), &results);
    EXPECT_EQ(results.entries[0].status, ChordPressStatus::armed);
    EXPECT_TRUE(rig.engine.currentChord == rig.engine.chords[15]);
}

TEST(EngineRender, ArmedChordIsVoicedFromThePadWithCurvedVelocity)
{
    struct Case
    {
        float midiVelocity;
        float dynamics;
        int expected; // of 127
    };
    const Case cases[] = {{64.0f, 0.5f, 96},   {64.0f, 0.0f, 127}, {64.0f, 1.0f, 64},
                          {200.0f, 1.0f, 127}, {-3.0f, 1.0f, 0},   {63.6f, 1.0f, 64}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.midiVelocity << " at dynamics " << c.dynamics);
        EngineRig rig;
        rig.set(ParamID::phraseDynamics, c.dynamics);
        PerformanceSchedule schedule = scheduleOf({armEvent(0, 5, c.midiVelocity)});
        const PerformanceSchedule untouched = schedule;
        rig.render(64, schedule);

        EXPECT_FLOAT_EQ(rig.engine.synth.chordVelocity, static_cast<float>(c.expected) / 127.0f);
        EXPECT_FLOAT_EQ(rig.engine.sequencer.armedVelocity, static_cast<float>(c.expected) / 127.0f);
        EXPECT_EQ(schedule.events[0].velocity, untouched.events[0].velocity); // the caller's copy
        EXPECT_FALSE(schedule.events[0].source.valid);
    }

    EngineRig rig;
    rig.render(64, scheduleOf({armEvent(0, 5)}));
    EXPECT_TRUE(rig.engine.currentChord == rig.engine.chords[5]);
    EXPECT_TRUE(rig.engine.sequencer.armedAuthored.valid);
    EXPECT_TRUE(rig.engine.sequencer.armedAuthored.chord == rig.engine.chords[5]);
    EXPECT_TRUE(rig.engine.voicer.hasPrevious || rig.engine.voicer.lastOutputValid);
}

TEST(EngineRender, QuantizeChoicesGiveGridCellsPerBar)
{
    struct Case
    {
        float choice;
        int divisions;
    };
    const Case cases[] = {{0.0f, 0},
                          {1.0f, 32},
                          {2.0f, 16},
                          {3.0f, 12},
                          {4.0f, 8},
                          {5.0f, 4},
                          {6.0f, 2},
                          {7.0f, 1},
                          {4.4f, 8},
                          {4.6f, 4},
                          {-3.0f, 0},
                          {12.0f, 1},
                          {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.choice);
        EXPECT_EQ(quantizeDivisionsForChoice(c.choice), c.divisions);
    }
}

TEST(EngineRender, ReleaseInTheSameBlockUsesThePressIdOfItsGesture)
{
    EngineRig rig;
    ChordPressResult results;
    rig.render(256, scheduleOf({armEvent(0, 0, 100.0f, 42), disarmEvent(100, 0, 42)}), &results);

    EXPECT_EQ(results.entries[0].status, ChordPressStatus::armed);
    EXPECT_FALSE(rig.engine.sequencer.chordArmed);
    // A disarm always reports nothing, whatever the sequencer did with it.
    EXPECT_EQ(results.entries[1].status, ChordPressStatus::nothing);
    EXPECT_EQ(results.entries[1].pressId, 0u);
    // The armed chord ended, so the voicer starts afresh.
    EXPECT_FALSE(rig.engine.voicer.hasPrevious);

    // Without the gesture key the release names no press and the chord stays.
    EngineRig other;
    other.render(256, scheduleOf({armEvent(0, 0, 100.0f), disarmEvent(100, 0)}));
    EXPECT_TRUE(other.engine.sequencer.chordArmed);
}

TEST(EngineRender, RefireOfTheSameVoicingIsSkippedAndAnotherPadArmsIt)
{
    EngineRig rig;
    ChordPressResult armed;
    rig.render(128, scheduleOf({armEvent(0, 0)}), &armed);
    const std::uint32_t pressId = armed.entries[0].pressId;
    ASSERT_NE(pressId, 0u);

    ChordPressResult same;
    rig.render(128, scheduleOf({test::refireEvent(0, 0, pressId)}), &same);
    EXPECT_EQ(same.entries[0].status, ChordPressStatus::refireSkipped);
    EXPECT_EQ(same.entries[0].pressId, pressId);
    EXPECT_TRUE(rig.engine.currentChord == rig.engine.chords[0]);

    // Pad 1's chord under the same press replaces the armed one.
    ChordPressResult other;
    rig.render(128, scheduleOf({test::refireEvent(0, 1, pressId)}), &other);
    EXPECT_EQ(other.entries[0].status, ChordPressStatus::armed);
    EXPECT_TRUE(rig.engine.currentChord == rig.engine.chords[1]);
    EXPECT_TRUE(rig.engine.sequencer.armedAuthored.chord == rig.engine.chords[1]);

    // A release of a press nobody holds changes nothing and keeps the voicing memory.
    ChordPressResult stray;
    rig.render(128, scheduleOf({disarmEvent(0, 12345u)}), &stray);
    EXPECT_EQ(stray.entries[0].status, ChordPressStatus::nothing);
    EXPECT_TRUE(rig.engine.sequencer.chordArmed);
    EXPECT_TRUE(rig.engine.voicer.lastOutputValid);
}

TEST(EngineRender, ResultsOfEventsInLaterPiecesLandAtTheirScheduleIndex)
{
    EngineRig rig;
    rig.engine.tickPhase = 10; // the block is cut into several pieces
    ChordPressResult results;
    for (auto& entry : results.entries)
        entry = {99u, ChordPressStatus::armed};
    rig.render(100, scheduleOf({armEvent(5, 0, 100.0f, 1), armEvent(60, 3, 100.0f, 2)}), &results);

    EXPECT_EQ(results.entries[0].status, ChordPressStatus::armed);
    EXPECT_EQ(results.entries[1].status, ChordPressStatus::armed);
    EXPECT_NE(results.entries[0].pressId, results.entries[1].pressId);
    EXPECT_EQ(results.entries[2].pressId, 99u); // entries without an event are not written
    EXPECT_TRUE(rig.engine.currentChord == rig.engine.chords[3]);
}

TEST(EngineRender, OutputLimiterHoldsTheCeilingAndReleases)
{
    // The release the engine prepares, measured: after one over, quiet samples keep being turned
    // down while the reduction falls to 1/e in 33.3 ms and to -60 dB of it in 230 ms.
    struct Case
    {
        double sampleRate;
        int samplesToOneOverE; // 33.3 ms
        int samplesToMinus60dB; // 6.9 time constants: 230 ms
    };
    const Case cases[] = {{48000.0, 1600, 11052}, {44100.0, 1470, 10154}, {96000.0, 3200, 22104}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.sampleRate);
        EngineRig rig(c.sampleRate);
        const float release = rig.engine.limiterRelease;
        float reduction = 0.0f;
        float left = 1.5f;
        float right = -0.3f;
        limitOutputSample(left, right, reduction, release);
        EXPECT_FLOAT_EQ(reduction, 1.0f - kLimiterCeiling / 1.5f);
        EXPECT_FLOAT_EQ(left, kLimiterCeiling);
        EXPECT_FLOAT_EQ(right, -0.3f * (1.0f - reduction));

        const float start = reduction;
        int oneOverE = -1;
        int minus60 = -1;
        for (int i = 1; i <= 48000 && minus60 < 0; ++i)
        {
            left = 0.5f;
            right = 0.5f;
            limitOutputSample(left, right, reduction, release);
            EXPECT_NEAR(left, 0.5f * (1.0f - reduction), 1e-6f);
            if (oneOverE < 0 && reduction <= start / std::exp(1.0f))
                oneOverE = i;
            if (reduction <= start * 1e-3f)
                minus60 = i;
        }
        EXPECT_NEAR(oneOverE, c.samplesToOneOverE, 2);
        EXPECT_NEAR(minus60, c.samplesToMinus60dB, 0.005 * c.samplesToMinus60dB);

        // Far below 1e-7 the reduction stops at 0 and samples pass untouched.
        for (int i = 0; i < 4 * static_cast<int>(c.sampleRate); ++i)
        {
            left = 0.25f;
            right = -0.25f;
            limitOutputSample(left, right, reduction, release);
        }
        EXPECT_EQ(reduction, 0.0f);
        EXPECT_EQ(left, 0.25f);
        EXPECT_EQ(right, -0.25f);
    }
}

TEST(EngineRender, OutputLimiterLimitsAnOverOnEitherChannelAndKeepsTheImageLinked)
{
    struct Case
    {
        const char* name;
        float left;
        float right;
    };
    const Case cases[] = {{"left only", 1.8f, 0.2f},  {"right only", 0.2f, 1.8f},
                          {"right only, negative", -0.1f, -2.5f}, {"both", 1.2f, -1.6f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        float reduction = 0.0f;
        float left = c.left;
        float right = c.right;
        limitOutputSample(left, right, reduction, 0.999f);
        const float over = std::max(std::fabs(c.left), std::fabs(c.right));
        EXPECT_NEAR(std::max(std::fabs(left), std::fabs(right)), kLimiterCeiling, 1e-6f);
        // Both channels get the same gain, so the quieter one is turned down by as much.
        EXPECT_NEAR(left, c.left * kLimiterCeiling / over, 1e-6f);
        EXPECT_NEAR(right, c.right * kLimiterCeiling / over, 1e-6f);
    }
}

TEST(EngineRender, OutputLimiterOverAStretchGivesTheBitsOfTheSamplePath)
{
    // The sample path as the render ran it before: scale, silence a pair that is not finite (and
    // clear the reduction), limit, take the peak.
    const auto samplePath = [](std::vector<float>& left, std::vector<float>& right, float gain,
                               float& reduction, float release)
    {
        float peak = 0.0f;
        for (std::size_t k = 0; k < left.size(); ++k)
            peak = std::max(peak, guardAndLimitOutputSample(left[k], right[k], gain, reduction, release));
        return peak;
    };
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float denormal = std::numeric_limits<float>::denorm_min() * 7.0f;
    // Sample k of each fixture, for either channel.
    struct Case
    {
        const char* name;
        float gain;
        float reductionBefore;
        float (*left)(int);
        float (*right)(int);
    };
    const Case cases[] = {
        {"quiet, limiter at rest", 0.8f, 0.0f, [](int k) { return 0.3f * std::sin(0.05f * k); },
         [](int k) { return -0.2f * std::cos(0.07f * k); }},
        {"quiet while a reduction decays", 1.0f, 0.4f, [](int k) { return 0.6f * std::sin(0.11f * k); },
         [](int k) { return 0.5f * std::sin(0.13f * k + 1.0f); }},
        {"decay through 1e-7 to 0", 1.0f, 1.2e-7f, [](int k) { return k % 2 == 0 ? 0.5f : -0.5f; },
         [](int) { return 0.25f; }},
        {"overs on either side and at the ceiling", 1.3f, 0.0f,
         [](int k) { return k % 5 == 0 ? 1.7f : (k % 7 == 0 ? kLimiterCeiling / 1.3f : 0.4f * std::sin(0.3f * k)); },
         [](int k) { return k % 3 == 0 ? -1.1f - 0.01f * k : 0.2f; }},
        {"pairs that are not finite", 0.9f, 0.25f,
         [](int k) { return k % 9 == 4 ? nan : (k % 11 == 2 ? 2.0f : 0.5f); },
         [](int k) { return k % 13 == 6 ? -inf : (k % 17 == 1 ? inf : -0.7f); }},
        {"overflow by the gain, signed zeros, denormals", 4.0f, 0.0f,
         [](int k) { return k % 4 == 0 ? 3.0e38f : (k % 4 == 1 ? -0.0f : denormal); },
         [](int k) { return k % 6 == 0 ? -denormal : 0.0f; }},
    };
    const int lengths[] = {1, 3, 4, 5, 63, 64, 65, 130, 4096};
    const float release = 0.9995f;
    for (const Case& c : cases)
        for (const int length : lengths)
        {
            SCOPED_TRACE(testing::Message() << c.name << ", " << length << " samples");
            std::vector<float> left(static_cast<std::size_t>(length));
            std::vector<float> right(left.size());
            for (int k = 0; k < length; ++k)
            {
                left[static_cast<std::size_t>(k)] = c.left(k);
                right[static_cast<std::size_t>(k)] = c.right(k);
            }
            std::vector<float> expectedLeft = left;
            std::vector<float> expectedRight = right;
            float expectedReduction = c.reductionBefore;
            const float expectedPeak = samplePath(expectedLeft, expectedRight, c.gain, expectedReduction, release);
            float reduction = c.reductionBefore;
            const float peak = limitOutputStretch(left.data(), right.data(), length, c.gain, reduction, release);
            EXPECT_EQ(std::memcmp(left.data(), expectedLeft.data(), left.size() * sizeof(float)), 0);
            EXPECT_EQ(std::memcmp(right.data(), expectedRight.data(), right.size() * sizeof(float)), 0);
            EXPECT_EQ(std::bit_cast<std::uint32_t>(reduction), std::bit_cast<std::uint32_t>(expectedReduction));
            EXPECT_EQ(std::bit_cast<std::uint32_t>(peak), std::bit_cast<std::uint32_t>(expectedPeak));
            // The fixture reaches what it is for: the ceiling holds whatever came in.
            EXPECT_LE(peak, kLimiterCeiling);
        }
}

TEST(EngineRender, MasterVolumeGlidesSamplePerSampleAcrossABlock)
{
    // Two engines play the same chord; one turns the master volume from 0.5 to 0.1 mid-play. The
    // ratio of their outputs is the gain itself: it must fall a little at every sample over 20 ms
    // (960 samples), not in steps at control ticks or blocks.
    EngineRig steady;
    EngineRig turned;
    for (EngineRig* rig : {&steady, &turned})
    {
        rig->set(ParamID::masterVolume, 0.5f);
        rig->render(512, scheduleOf({armEvent(0, 0, 100.0f)}));
        rig->renderFor(4096);
    }
    turned.engine.params.setTarget(ParamID::masterVolume, 0.1f);
    const std::size_t from = steady.left().size();
    steady.renderFor(1024, 512);
    turned.renderFor(1024, 512);

    int compared = 0;
    for (std::size_t k = from; k < from + 1024; ++k)
    {
        const float reference = steady.left()[k];
        if (std::fabs(reference) < 1e-3f)
            continue;
        const std::size_t n = k - from + 1; // samples of glide applied
        const float expectedGain = n >= 960 ? 0.1f : 0.5f - 0.4f * static_cast<float>(n) / 960.0f;
        EXPECT_NEAR(turned.left()[k] / reference, expectedGain / 0.5f, 2e-3f) << "sample " << n;
        ++compared;
    }
    EXPECT_GT(compared, 800);
}

TEST(EngineRender, LoudOutputNeverExceedsTheLimiterCeiling)
{
    EngineRig rig;
    rig.set(ParamID::masterVolume, 1.0f);
    rig.set(ParamID::voice1Volume, 1.0f);
    rig.set(ParamID::voice2Volume, 1.0f);
    rig.set(ParamID::fxSatEnable, 1.0f);
    rig.set(ParamID::fxSatMix, 1.0f);
    rig.set(ParamID::fxSatCtrl2, 1.0f);
    rig.engine.polyphony = 6;
    rig.engine.synth.setChordSize(6);
    rig.engine.sequencer.voices = 6;
    rig.render(4096, scheduleOf({armEvent(0, 0, 127.0f)}));
    rig.renderFor(24000);

    float peak = 0.0f;
    for (const auto& channel : rig.recorded)
        for (float v : channel)
            peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.05f);
    EXPECT_LE(peak, kLimiterCeiling);
    EXPECT_GT(rig.engine.outputPeak.load(), 0.0f);
    EXPECT_LE(rig.engine.outputPeak.load(), peak);
}

TEST(EngineRender, MonoGetsTheAverageAndExtraChannelsAlternateLeftAndRight)
{
    const auto perform = [](EngineRig& rig)
    {
        rig.set(ParamID::spreadMode, 2.0f);
        rig.set(ParamID::spreadWidth, 1.0f);
        rig.render(512, scheduleOf({armEvent(0, 2)}));
        rig.renderFor(4096);
    };
    EngineRig stereo(48000.0, 512, 2);
    EngineRig mono(48000.0, 512, 1);
    EngineRig quad(48000.0, 512, 4);
    perform(stereo);
    perform(mono);
    perform(quad);

    const std::vector<float>& left = stereo.recorded[0];
    const std::vector<float>& right = stereo.recorded[1];
    ASSERT_GT(rms(left), 1e-3);
    ASSERT_EQ(mono.recorded[0].size(), left.size());
    for (std::size_t i = 0; i < left.size(); ++i)
        ASSERT_EQ(mono.recorded[0][i], (left[i] + right[i]) * 0.5f) << i;
    EXPECT_TRUE(bitIdentical(quad.recorded[0], left));
    EXPECT_TRUE(bitIdentical(quad.recorded[1], right));
    EXPECT_TRUE(bitIdentical(quad.recorded[2], left));
    EXPECT_TRUE(bitIdentical(quad.recorded[3], right));

    float monoPeak = 0.0f;
    for (float v : mono.recorded[0])
        monoPeak = std::max(monoPeak, std::fabs(v));
    EXPECT_EQ(mono.engine.outputPeak.load(), monoPeak);
}

// A chord progression over a running phrase with every effect on.
void playBusyPerformance(EngineRig& rig, int blocks, int blockSize = 256)
{
    rig.set(ParamID::fxCompEnable, 1.0f);
    rig.set(ParamID::fxCompMix, 0.5f);
    rig.set(ParamID::fxSatMix, 0.4f);
    rig.set(ParamID::fxCrushMix, 0.3f);
    rig.set(ParamID::fxDelayMix, 0.4f);
    rig.set(ParamID::fxReverbMix, 0.5f);
    rig.set(ParamID::voice2Volume, 0.5f);
    rig.set(ParamID::phraseStrum, 0.3f);
    rig.engine.modMatrix.setCell(ModSource::lfo, ModDest::filterCutoff, 0.4f);
    rig.startPhrase(0, blockSize);
    std::uint32_t pressId = 0;
    for (int b = 0; b < blocks; ++b)
    {
        if (b % 40 == 0)
        {
            ChordPressResult results;
            const int pad = (b / 40) % 4;
            rig.render(blockSize, scheduleOf({disarmEvent(3, pressId), armEvent(17, pad, 90.0f)}), &results);
            pressId = results.entries[1].pressId;
        }
        else
        {
            rig.render(blockSize);
        }
    }
}

TEST(EngineRender, ChordProgressionOverAPhraseSoundsAndDecaysToCleanSilence)
{
    EngineRig rig;
    playBusyPerformance(rig, 400); // about two seconds
    const std::vector<float>& played = rig.recorded[0];
    EXPECT_GT(rms(played), 0.01);
    EXPECT_TRUE(test::allFinite(played));
    EXPECT_TRUE(test::allFinite(rig.recorded[1]));
    EXPECT_TRUE(rig.engine.sequencer.phraseRunning());
    EXPECT_GT(rig.engine.sequencer.phraseRestartCount, 0u);

    // Stop everything and let the tails ring out.
    rig.render(256, scheduleOf({test::releasePhrasesEvent(0)}));
    rig.engine.sequencer.setPlaying(false, rig.engine.synth, ResumeMode::fromStart, 0.0);
    rig.engine.sequencer.resetChordInput(rig.engine.synth);
    rig.renderFor(48000 * 12);

    const std::size_t tailStart = rig.recorded[0].size() - 4800;
    std::vector<float> tail(rig.recorded[0].begin() + static_cast<std::ptrdiff_t>(tailStart),
                            rig.recorded[0].end());
    EXPECT_LT(rms(tail), 1e-4);
    EXPECT_TRUE(test::allFinite(tail));
    EXPECT_EQ(test::subnormalCount(tail), 0);
    EXPECT_EQ(test::subnormalCount(rig.recorded[1]), 0);
}

TEST(EngineRender, BusyRenderAllocatesNothingAfterWarmUp)
{
    EngineRig rig;
    playBusyPerformance(rig, 100);

    // Pre-size the rig's own buffers so that only the engine could allocate.
    rig.render(512);
    for (auto& channel : rig.recorded)
        channel.reserve(channel.size() + 64 * 512);
    test::AllocationScope scope;
    for (int b = 0; b < 60; ++b)
    {
        const int pad = b % 16;
        const PerformanceSchedule schedule =
            b % 3 == 0 ? scheduleOf({armEvent(b % 200, pad, 100.0f, 100 + b), disarmEvent(300, 0, 100 + b),
                                     phrasePressEvent(400, b % 4)})
                       : PerformanceSchedule{};
        ChordPressResult results;
        rig.render(512, schedule, &results);
    }
    EXPECT_EQ(scope.count(), 0);
}

TEST(EngineRender, SamePerformanceRendersBitIdentically)
{
    EngineRig first;
    EngineRig second;
    playBusyPerformance(first, 200);
    playBusyPerformance(second, 200);
    ASSERT_GT(rms(first.recorded[0]), 0.01);
    EXPECT_TRUE(bitIdentical(first.recorded[0], second.recorded[0]));
    EXPECT_TRUE(bitIdentical(first.recorded[1], second.recorded[1]));
}

TEST(EngineRender, ShortcutsAtRestGiveTheFullWorkingBitForBit)
{
    // The shortcuts taken at rest (settled glides, empty matrix columns, the increments of silent
    // voices, an output the limiter leaves alone) against the full working: a busy stretch, a master
    // volume glide, the tails ringing out into silence, and after it a loud chord that drives the
    // limiter.
    EngineRig quick;
    EngineRig full;
    full.engine.params.restShortcut = false;
    full.engine.modMatrix.shortcuts = false;
    full.engine.quietOutputShortcut = false;
    full.engine.synth.silentShortcut = false;
    for (auto* voices : {&full.engine.synth.voices, &full.engine.synth.pairVoices})
        for (SynthVoice& voice : *voices)
        {
            voice.silentIncrementMemo = false;
            voice.driftsInLanes = false;
        }
    std::array<float, 2> largestReduction{};
    // Every block's output peak, taken as the window takes it.
    std::array<std::vector<float>, 2> peaks;
    for (EngineRig* rig : {&quick, &full})
    {
        std::vector<float>& blockPeaks = peaks[rig == &quick ? 0 : 1];
        const auto run = [&](int blocks)
        {
            for (int b = 0; b < blocks; ++b)
            {
                rig->render(256);
                blockPeaks.push_back(rig->engine.outputPeak.exchange(0.0f));
            }
        };
        playBusyPerformance(*rig, 150);
        rig->engine.params.setTarget(ParamID::masterVolume, 1.0f);
        rig->render(256, scheduleOf({test::releasePhrasesEvent(0)}));
        rig->engine.sequencer.setPlaying(false, rig->engine.synth, ResumeMode::fromStart, 0.0);
        rig->engine.sequencer.resetChordInput(rig->engine.synth);
        run(48000 * 4 / 256);

        // Master gains past the range (stored around the range check): a chord far over the
        // ceiling, then quiet while the reduction falls back, then silence and a chord struck at
        // gains that take its peaks just over the ceiling.
        const auto setMaster = [rig](float gain)
        {
            const auto master = static_cast<std::size_t>(ParamID::masterVolume);
            for (auto* value : {&rig->engine.params.target[master], &rig->engine.params.current[master],
                                &rig->engine.params.lastTarget[master]})
                value->store(gain);
        };
        float& largest = largestReduction[rig == &quick ? 0 : 1];
        for (const float loud : {8.0f, 3.5f, 4.5f})
        {
            setMaster(loud);
            rig->render(256, scheduleOf({armEvent(40, 0, 127.0f)}));
            for (int b = 0; b < 40; ++b)
            {
                run(1);
                largest = std::max(largest, rig->engine.limiterReduction);
            }
            setMaster(0.5f);
            run(40);
            rig->engine.sequencer.resetChordInput(rig->engine.synth);
            run(48000 / 256);
        }
    }
    float peak = 0.0f;
    for (const auto& channel : quick.recorded)
        for (float v : channel)
            peak = std::max(peak, std::fabs(v));
    EXPECT_LE(peak, kLimiterCeiling);
    EXPECT_GT(largestReduction[0], 0.0f);
    EXPECT_EQ(largestReduction[0], largestReduction[1]);
    ASSERT_GT(rms(quick.recorded[0]), 0.01);
    EXPECT_TRUE(bitIdentical(quick.recorded[0], full.recorded[0]));
    EXPECT_TRUE(bitIdentical(quick.recorded[1], full.recorded[1]));
    EXPECT_EQ(peaks[0], peaks[1]);
}

TEST(EngineRender, MetronomeClicksJoinAfterTheTapeStage)
{
    // The tape stage runs over several control-rate pieces at once, and only up to a piece a click
    // falls in before the click is added: the clicks never pass through it. At a master volume of 1
    // and a limiter at rest, the output with voices and clicks is then the voices' output plus the
    // clicks alone, bit for bit; a click that went through the tape would be coloured with them.
    const auto play = [](bool voices, bool clicks)
    {
        auto rig = std::make_unique<EngineRig>();
        rig->set(ParamID::masterVolume, 1.0f);
        rig->set(ParamID::voice1Volume, 0.15f);
        rig->set(ParamID::voice2Volume, 0.15f);
        rig->engine.metronomeEnabled = clicks;
        // Without voices the same performance runs the clock with every source switched off.
        if (!voices)
            for (ParamID id : {ParamID::voice1Enable, ParamID::voice2Enable, ParamID::percEnable})
                rig->set(id, 0.0f);
        rig->startPhrase(0, 256);
        rig->render(256, scheduleOf({armEvent(17, 0, 90.0f)}));
        for (int b = 0; b < 48000 * 2 / 256; ++b)
            rig->render(256);
        return rig;
    };
    const auto both = play(true, true);
    const auto voicesOnly = play(true, false);
    const auto clicksOnly = play(false, true);
    ASSERT_GT(rms(voicesOnly->recorded[0]), 0.01);
    ASSERT_GT(rms(clicksOnly->recorded[0]), 0.001);
    float loudest = 0.0f;
    for (const auto& channel : both->recorded)
        for (float v : channel)
            loudest = std::max(loudest, std::fabs(v));
    ASSERT_LT(loudest, kLimiterCeiling);
    for (std::size_t ch = 0; ch < 2; ++ch)
    {
        std::vector<float> sum = voicesOnly->recorded[ch];
        for (std::size_t i = 0; i < sum.size(); ++i)
            sum[i] += clicksOnly->recorded[ch][i];
        EXPECT_TRUE(bitIdentical(both->recorded[ch], sum));
    }
}

TEST(EngineRender, SyncedHostAnchorsPiecesAndPredictsTheNextBlock)
{
    EngineRig rig;
    Engine& engine = rig.engine;
    engine.hostSyncEnabled = true;
    engine.hostPlaying = true;
    engine.hostBeatKnown = true;
    engine.hostTempo = 90.0;
    engine.hostBeat = 8.0;
    engine.hostRestartPending = true;
    rig.render(480);

    EXPECT_NEAR(engine.hostPredictedBeat, 8.0 + 90.0 * 480.0 / (48000.0 * 60.0), 1e-9);
    EXPECT_EQ(engine.hostPredictedSamples, 480);
    EXPECT_FALSE(engine.hostRestartPending);
    EXPECT_EQ(engine.resolvedTempo, 90.0f);
    EXPECT_TRUE(engine.sequencer.hostSynced);

    engine.hostTempo = 0.0; // no tempo from the host: not synced, the prediction stays
    rig.render(480);
    EXPECT_FALSE(engine.sequencer.hostSynced);
    EXPECT_EQ(engine.hostPredictedSamples, 480);
}

} // namespace
} // namespace zavrin

namespace zavrin
{
namespace
{

// Whether the program was linked to resolve its library symbols at load (BIND_NOW), read from its
// own dynamic section.
bool programBindsSymbolsAtLoad()
{
    bool now = false;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data)
        {
            for (int i = 0; i < info->dlpi_phnum; ++i)
            {
                if (info->dlpi_phdr[i].p_type != PT_DYNAMIC)
                    continue;
                const auto* entry = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
                for (; entry->d_tag != DT_NULL; ++entry)
                    if (entry->d_tag == DT_BIND_NOW || (entry->d_tag == DT_FLAGS && (entry->d_un.d_val & DF_BIND_NOW)) ||
                        (entry->d_tag == DT_FLAGS_1 && (entry->d_un.d_val & DF_1_NOW)))
                        *static_cast<bool*>(data) = true;
            }
            return 1; // the first object is the program itself
        },
        &now);
    return now;
}

TEST(EngineRender, FirstBlocksAfterPrepareFindEverythingReady)
{
    // A fresh engine straight from prepare, every stage on: the first blocks (a chord strike and a
    // phrase start on the first one) allocate nothing, and no library function is looked up on
    // its first call from the audio thread.
    EXPECT_TRUE(programBindsSymbolsAtLoad());

    auto engine = std::make_unique<Engine>();
    engine->setDefaultParams();
    engine->prepare(48000.0, 256);
    auto set = [&](ParamID id, float value) { engine->params.setImmediate(id, value); };
    for (ParamID id : {ParamID::fxCompEnable, ParamID::fxSatEnable, ParamID::fxCrushEnable, ParamID::fxDelayEnable,
                       ParamID::fxReverbEnable, ParamID::percEnable})
        set(id, 1.0f);
    set(ParamID::fxCompMix, 0.5f);
    set(ParamID::fxSatMix, 0.4f);
    set(ParamID::fxCrushMix, 0.3f);
    set(ParamID::fxDelayMix, 0.4f);
    set(ParamID::fxReverbMix, 0.5f);
    set(ParamID::voice2Volume, 0.5f);
    set(ParamID::voice1Drift, 1.0f);
    set(ParamID::voice1Thicken, 0.8f);
    set(ParamID::spreadMode, 2.0f);
    set(ParamID::filterMode, 9.0f);
    set(ParamID::filterDrive, 1.0f);
    EffectsLabParams lab = engine->labSettings;
    lab.splinterOn = 1.0f;
    lab.imprintOn = 1.0f;
    engine->setLabSettings(lab);
    engine->setPlaying(true);

    std::vector<float> left(256, 0.0f);
    std::vector<float> right(256, 0.0f);
    std::array<float*, 2> channels{left.data(), right.data()};
    AudioBlock block;
    block.channels = channels.data();
    block.numChannels = 2;
    block.numSamples = 256;
    const PerformanceSchedule first = scheduleOf({armEvent(10, 0, 100.0f), phrasePressEvent(10, 0)});
    const PerformanceSchedule none;
    ChordPressResult results;
    double energy = 0.0;

    test::AllocationScope scope;
    engine->render(block, first, &results);
    for (int b = 0; b < 40; ++b)
    {
        engine->render(block, none, nullptr);
        for (float x : left)
            energy += static_cast<double>(x) * x;
    }
    EXPECT_EQ(scope.count(), 0);
    EXPECT_GT(energy, 0.0);
}

} // namespace
} // namespace zavrin
