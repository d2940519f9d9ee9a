// What a voice derives from its seed and sample rate: the vintage card, the drifts, the start phases,
// its random state and the timing constants.

#include "VoiceRendering.h"

#include "engine/voices/SynthEngine.h"
#include "engine/voices/SynthVoice.h"
#include "engine/voices/ThermalDrift.h"
#include "engine/voices/VintageCard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

using namespace zavrin;

namespace
{

// One-pole smoothing coefficient for a corner at hz when the filter is stepped 200 times a second,
// whatever the audio rate is. For 0.04 Hz the exponent is -0.0012566 and the result about
// 0.0012558.
float coefficientFor(float hz)
{
    return 1.0f - std::exp(-2.0f * std::numbers::pi_v<float> * hz / 200.0f);
}

} // namespace

TEST(VintageCard, IsFixedBySeedAndSpreadLikeAClampedGaussian)
{
    EXPECT_EQ(makeVintageCardSeeds(1), makeVintageCardSeeds(1));
    EXPECT_NE(makeVintageCardSeeds(1), makeVintageCardSeeds(1001));
    EXPECT_NE(makeVintageCardSeeds(1), makeVintageCardSeeds(2));

    // Over many voices every entry is centred on 0 with a standard deviation of about sqrt(0.33),
    // a little less for the clamping at +-1.
    constexpr int kSeeds = 4000;
    for (int entry = 0; entry < kVintageCardSize; ++entry)
    {
        SCOPED_TRACE(entry);
        double sum = 0.0;
        double squares = 0.0;
        for (int seed = 1; seed <= kSeeds; ++seed)
        {
            const float v =
                makeVintageCardSeeds(static_cast<std::uint32_t>(seed))[static_cast<std::size_t>(entry)];
            ASSERT_GE(v, -1.0f);
            ASSERT_LE(v, 1.0f);
            sum += v;
            squares += static_cast<double>(v) * v;
        }
        // The variance is the mean square less the squared mean. Without clamping the deviation
        // would be near 0.574, so the window from 0.50 to 0.58 leaves room for the clamp. Over
        // 4000 seeds the mean strays by roughly 0.574 / sqrt(4000) = 0.009, well inside 0.04.
        const double mean = sum / kSeeds;
        const double deviation = std::sqrt(squares / kSeeds - mean * mean);
        EXPECT_NEAR(mean, 0.0, 0.04);
        EXPECT_GT(deviation, 0.50);
        EXPECT_LT(deviation, 0.58);
    }
}

TEST(ThermalDrift, SettlesToAThirdStandardDeviationWithinItsRange)
{
    ThermalDrift drift;
    drift.prepare(48000.0, 7, 0.04f);
    EXPECT_EQ(drift.sampleRate, 48000);
    EXPECT_FLOAT_EQ(drift.coefficient, coefficientFor(0.04f));

    double sum = 0.0;
    double squares = 0.0;
    // At 200 updates a second this is 10,000 seconds of wander. Successive values are strongly
    // correlated, with a time constant near 1 / 0.0012558 = 796 updates, so a short run would
    // estimate the mean and deviation poorly.
    constexpr int kUpdates = 2000000;
    float previousCurrent = drift.current;
    for (int i = 0; i < kUpdates; ++i)
    {
        drift.update();
        // update() has to hand its old value to previous, which leaves the pair as the two ends of
        // one step.
        ASSERT_EQ(drift.previous, previousCurrent);
        ASSERT_GE(drift.current, -1.0f);
        ASSERT_LE(drift.current, 1.0f);
        previousCurrent = drift.current;
        sum += drift.current;
        squares += static_cast<double>(drift.current) * drift.current;
    }
    const double mean = sum / kUpdates;
    EXPECT_NEAR(std::sqrt(squares / kUpdates - mean * mean), 1.0 / 3.0, 0.04);
    EXPECT_NEAR(mean, 0.0, 0.06);
}

TEST(ThermalDrift, RoundsTheRateAndTakesFortyEightKilohertzForNoRate)
{
    struct Case
    {
        const char* name;
        double rate;
        int expected;
    };
    // Zero, negative and NaN rates take the 48000 fallback, and the others go to the nearest
    // integer. NaN needs catching before the conversion, because casting it to an integer is
    // undefined in C++.
    const Case cases[] = {
        {"zero", 0.0, 48000},
        {"negative", -44100.0, 48000},
        {"not a number", std::nan(""), 48000},
        {"rounded down", 44100.4, 44100},
        {"rounded up", 95999.6, 96000},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ThermalDrift drift;
        drift.prepare(c.rate, 3, 0.02f);
        EXPECT_EQ(drift.sampleRate, c.expected);
        EXPECT_FLOAT_EQ(drift.inverseSampleRate, 1.0f / static_cast<float>(c.expected));
        EXPECT_EQ(drift.counter, 0u);
    }

    // The warm-up depends on the seed alone: the same seed gives the same wander at any rate.
    ThermalDrift a;
    ThermalDrift b;
    a.prepare(48000.0, 11, 0.02f);
    b.prepare(44100.0, 11, 0.02f);
    EXPECT_EQ(a.current, b.current);
    EXPECT_EQ(a.state, b.state);
    b.prepare(48000.0, 12, 0.02f);
    EXPECT_NE(a.current, b.current);
}

TEST(SynthVoicePrepare, DerivesTheSameIdentityFromTheSameSeedAtAnyRate)
{
    auto a = std::make_unique<SynthVoice>();
    auto b = std::make_unique<SynthVoice>();
    a->prepare(48000.0, 1, VoiceLane::main);
    b->prepare(96000.0, 1, VoiceLane::main);
    EXPECT_EQ(a->card(), b->card());
    EXPECT_EQ(a->card(), makeVintageCardSeeds(1));
    for (int s = 0; s < 2; ++s)
    {
        SCOPED_TRACE(s);
        // The coefficient is tied to the 200 Hz update rate and not to the audio rate, so doubling
        // the sample rate must leave it exactly equal.
        EXPECT_EQ(a->drift(s).coefficient, b->drift(s).coefficient);
        EXPECT_EQ(a->drift(s).current, b->drift(s).current);
        EXPECT_EQ(a->driftStartPhase(s), b->driftStartPhase(s));
        // Each drift wanders at its own rate between 0.015 and 0.04 Hz.
        EXPECT_GE(a->drift(s).coefficient, coefficientFor(0.015f) * 0.9999f);
        // The factors 0.9999 and 1.0001 leave room for float rounding at the two ends of the
        // range.
        EXPECT_LE(a->drift(s).coefficient, coefficientFor(0.04f) * 1.0001f);
        EXPECT_GE(a->driftStartPhase(s), 0.0f);
        EXPECT_LT(a->driftStartPhase(s), 1.0f);
        EXPECT_EQ(a->driftPhase(s), a->driftStartPhase(s));
    }
    EXPECT_NE(a->drift(0).coefficient, a->drift(1).coefficient);
    EXPECT_EQ(a->laneRandomState(), b->laneRandomState());

    // A twin's seed gives it a card and drift of its own.
    b->prepare(48000.0, 1001, VoiceLane::pair);
    EXPECT_NE(a->card(), b->card());
    EXPECT_NE(a->drift(0).coefficient, b->drift(0).coefficient);
    EXPECT_NE(a->driftStartPhase(0), b->driftStartPhase(0));
    EXPECT_EQ(b->voiceLane(), VoiceLane::pair);
}

TEST(SynthVoicePrepare, RandomStateComesFromTheSeedAndIsNeverZero)
{
    struct Case
    {
        std::uint32_t seed;
        std::uint32_t expected;
    };
    // Each state is the seed times 0x9E3779B1 in wrapping 32-bit arithmetic, XORed with 0x5249.
    // Seed 0 makes the product 0, and the XOR alone lifts the state to 0x5249. For seed 1001 the
    // product wraps to 2800407833 before the XOR.
    const Case cases[] = {
        {0, 0x5249u},
        {1, 0x9E3779B1u ^ 0x5249u},
        {1001, (1001u * 0x9E3779B1u) ^ 0x5249u},
    };
    auto voice = std::make_unique<SynthVoice>();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.seed);
        voice->prepare(48000.0, c.seed, VoiceLane::main);
        EXPECT_EQ(voice->laneRandomState(), c.expected);
    }
}

TEST(SynthVoicePrepare, TimingConstantsFollowTheSampleRate)
{
    struct Case
    {
        double rate;
        int declick;
        int pairHold;
        int filterRamp;
        int delayLine;
    };
    // The columns are 4 ms, 30 ms, 10 ms, and 100 ms plus 8 samples. At 44.1 kHz, 4 ms is 176.4
    // samples and gives 176, while the delay line is 4410 + 8 = 4418.
    const Case cases[] = {
        {48000.0, 192, 1440, 480, 4808},
        {44100.0, 176, 1323, 441, 4418},
        {96000.0, 384, 2880, 960, 9608},
    };
    auto engine = std::make_unique<SynthEngine>();
    // The engine holds the 48 kHz length even before prepare() has run.
    EXPECT_EQ(engine->pairFadeLength, 1440);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.rate);
        // One engine is prepared again for each rate, so a length kept from the previous rate
        // would show.
        engine->prepare(c.rate);
        const SynthVoice& voice = engine->voices[0];
        EXPECT_EQ(voice.declickLength(), c.declick);
        EXPECT_EQ(voice.pairHoldLength(), c.pairHold);
        EXPECT_EQ(engine->pairFadeLength, c.pairHold);
        EXPECT_EQ(voice.voiceFilter().crossfadeSamples(), c.filterRamp);
        EXPECT_EQ(voice.voiceFilter().delayLineLength(), c.delayLine);
        // A full slew from 0 to 1 takes 10 ms, a step of 1 / 480 at 48 kHz. The smoothing on the
        // next line has a time constant of 160 samples there, giving about 0.00623.
        EXPECT_FLOAT_EQ(voice.slewStepPerSample(), static_cast<float>(1.0 / (0.01 * c.rate)));
        EXPECT_NEAR(voice.smoothing(), 1.0 - std::exp(-1.0 / (0.0033333 * c.rate)), 1e-7);
        EXPECT_EQ(voice.ampStage(), EnvelopeStage::idle);
        EXPECT_EQ(voice.currentNote(), -1);
    }
    // Main voice i has seed i + 1, its twin 1001 + i.
    EXPECT_EQ(engine->voices[4].card(), makeVintageCardSeeds(5));
    EXPECT_EQ(engine->pairVoices[4].card(), makeVintageCardSeeds(1005));
    EXPECT_EQ(engine->pairVoices[4].voiceLane(), VoiceLane::pair);
}
