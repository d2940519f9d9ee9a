/*
 * Tests the measuring code on synthetic signals whose right answer is known in advance: pitch,
 * decay time, partials, end level, loudness and the root note derived from them. Most tests build
 * a signal sample by sample from a formula, pass it to one measuring function and compare the
 * result within a small tolerance. The noise comes from generators with fixed seeds, so each run
 * sees the same samples. The last test joins the parts, passing pitch results into measureRoot and
 * its root back into tuningError.
 */
#include "tools/LoudnessMeter.h"
#include "tools/resgen/Dsp.h"
#include "tools/resgen/SpringImpulse.h"
#include "tools/resgen/Tuning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace zavrin::resgen;

namespace
{

// measureRoot and tuningError are given no rate, so the tones made for them at this rate have to
// match the one they assume.
constexpr double kRate = 48000.0;

// Half a second of a harmonic tone: harmonic h (1-based) at amplitude amplitudes[h - 1].
std::vector<float> tone(double hz, const std::vector<double>& amplitudes, double seconds = 0.6)
{
    std::vector<float> samples(static_cast<size_t>(seconds * kRate));
    for (size_t i = 0; i < samples.size(); ++i)
    {
        double value = 0.0;
        // h counts from 0 here, so the frequency uses h + 1. Each harmonic starts 0.3 radians
        // after the one below it, which keeps their crests from lining up.
        for (size_t h = 0; h < amplitudes.size(); ++h)
            value += amplitudes[h] *
                     std::sin(2.0 * kPi * hz * static_cast<double>(h + 1) * static_cast<double>(i) / kRate +
                              0.3 * h);
        samples[i] = static_cast<float>(0.3 * value);
    }
    return samples;
}

// Positive when the measured pitch is sharp. An octave is 1200, so 220 against 440 gives -1200. A
// measured pitch of 0 would give minus infinity, which is why callers check for a pitch first.
double cents(double measured, double reference)
{
    return 1200.0 * std::log2(measured / reference);
}

} // namespace

TEST(PitchMeasurement, FindsTheFundamentalAndItsOctave)
{
    const double sharp = 440.0 * std::pow(2.0, 30.0 / 1200.0);
    struct Case
    {
        const char* name;
        double hz;
        std::vector<double> amplitudes;
        double expectedHz; // where the key says the sound should be
        double measuredHz;
    };
    // The expected pitch is only a hint and must not pull the result to its own octave: a 1760 Hz
    // sine with a hint of 440 has to come back as 1760. The 55 Hz tone has amplitude 0 at its
    // fundamental, so the pitch must follow from the spacing of the upper harmonics. The sharp
    // tone lies at about 447.7 Hz.
    const Case cases[] = {
        {"a sine", 440.0, {1.0}, 440.0, 440.0},
        {"a bright tone", 110.0, {1.0, 0.5, 0.33, 0.25, 0.2, 0.17, 0.14, 0.12}, 110.0, 110.0},
        {"a tone without its fundamental", 55.0, {0.0, 1.0, 0.8, 0.6, 0.5, 0.4, 0.3}, 55.0, 55.0},
        {"a low piano-like tone",
         27.5,
         {0.1, 0.6, 0.8, 1.0, 0.9, 0.8, 0.7, 0.6, 0.5, 0.4, 0.3, 0.2},
         27.5,
         27.5},
        {"30 cents sharp", sharp, {1.0, 0.4, 0.2}, 440.0, sharp},
        {"an octave above its key", 880.0, {1.0, 0.5, 0.3}, 440.0, 880.0},
        {"two octaves above its key", 1760.0, {1.0}, 440.0, 1760.0},
        {"an octave below its key", 220.0, {1.0, 0.6, 0.4, 0.3}, 440.0, 220.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto samples = tone(c.hz, c.amplitudes);
        const double measured = measurePitchHz(samples, 0, c.expectedHz, kRate);
        ASSERT_GT(measured, 0.0);
        // One cent at 440 Hz is about 0.25 Hz.
        EXPECT_NEAR(cents(measured, c.measuredHz), 0.0, 1.0);
    }
}

TEST(PitchMeasurement, NoiseHasNoPitch)
{
    XorShift32 random(7);
    std::vector<float> noise(static_cast<size_t>(0.6 * kRate));
    for (auto& sample : noise)
        sample = static_cast<float>(0.3 * random.nextBipolar());
    // Exactly 0 is the answer for "no pitch", not a small measured value, so it is compared
    // without a tolerance.
    EXPECT_EQ(measurePitchHz(noise, 0, 440.0, kRate), 0.0);
}

TEST(ReverberationTime, MeasuresTheSlopeOfAnExponentialDecay)
{
    for (double rt60 : {0.8, 2.0, 4.8})
    {
        SCOPED_TRACE(rt60);
        XorShift32 random(11);
        std::vector<float> response(static_cast<size_t>(6.0 * kRate));
        for (size_t i = 0; i < response.size(); ++i)
        {
            // Amplitude falls by 60 dB over rt60 seconds.
            const double envelope = std::pow(10.0, -3.0 * static_cast<double>(i) / kRate / rt60);
            response[i] = static_cast<float>(envelope * random.nextBipolar());
        }
        EXPECT_NEAR(schroederRt60(response, kRate), rt60, 0.02 * rt60);
    }
    EXPECT_EQ(schroederRt60(std::vector<float>(1000, 0.0f), kRate), 0.0) << "silence has no decay";
}

TEST(PartialFit, FindsTheFundamentalOfHarmonicAndStretchedSeries)
{
    struct Case
    {
        const char* name;
        double hz;
        double stretch;
        int partials;
    };
    const Case cases[] = {
        {"harmonic", 220.0 * std::pow(2.0, 8.0 / 1200.0), 0.0, 10},
        {"a piano-like stretch", 110.0, 0.0004, 14},
        {"a high note with two partials", 3520.0, 0.0, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<float> samples(static_cast<size_t>(1.5 * kRate));
        for (size_t i = 0; i < samples.size(); ++i)
        {
            double value = 0.0;
            // Partial k lies at k * hz * sqrt(1 + stretch * k * k), the stretch of a stiff string.
            // With 110 Hz and 0.0004, partial 14 sounds at about 1599 Hz instead of 1540, so a fit
            // that assumed pure multiples would come out sharp.
            for (int k = 1; k <= c.partials; ++k)
                value += std::sin(2.0 * kPi * k * c.hz * std::sqrt(1.0 + c.stretch * k * k) *
                                  static_cast<double>(i) / kRate) /
                         k;
            samples[i] = static_cast<float>(0.3 * value);
        }
        const double nominal = c.hz * std::pow(2.0, 20.0 / 1200.0); // the search starts 20 cents off
        const PartialFit fit = fitPartials(samples, 4800, 48000, nominal, kRate);
        ASSERT_GT(fit.hz, 0.0);
        EXPECT_NEAR(cents(fit.hz, c.hz), 0.0, 0.5);
        EXPECT_LT(fit.residualCents, 1.0);
        // The tolerance is a fifth of the true stretch, which would be zero for the harmonic
        // cases, so they are left out.
        if (c.stretch > 0.0)
        {
            EXPECT_NEAR(fit.stretch, c.stretch, 0.2 * c.stretch);
        }
    }
}

TEST(PartialFit, TheCentreOfAChorusedFundamentalSitsBetweenItsVoices)
{
    // Three voices 12 cents apart, the middle one loudest, all with a slow vibrato.
    const double middle = 261.63;
    std::vector<float> samples(static_cast<size_t>(3.5 * kRate));
    double phases[3] = {0.0, 0.0, 0.0};
    // The outer voices are equally loud and equally far from the middle one, so the centre should
    // stay on the middle voice.
    const double offsets[3] = {-12.0, 0.0, 12.0};
    const double amplitudes[3] = {0.6, 1.0, 0.6};
    for (size_t i = 0; i < samples.size(); ++i)
    {
        const double t = static_cast<double>(i) / kRate;
        double value = 0.0;
        for (int v = 0; v < 3; ++v)
        {
            // The vibrato swings by 15 cents five times a second. Adding v shifts its phase from
            // voice to voice, so they do not move in step.
            const double hz =
                middle * std::pow(2.0, (offsets[v] + 15.0 * std::sin(2.0 * kPi * 5.0 * t + v)) / 1200.0);
            // The frequency changes with each sample, so the phase is summed up step by step.
            // Multiplying the current frequency by the time would swing the pitch ever wider as
            // the time grows.
            phases[v] += 2.0 * kPi * hz / kRate;
            value += amplitudes[v] * std::sin(phases[v]);
        }
        samples[i] = static_cast<float>(0.2 * value);
    }
    // The search starts 1 percent high, about 17 cents, so returning the starting value would
    // fail.
    EXPECT_NEAR(cents(fundamentalCentreHz(samples, 4800, 144000, middle * 1.01, kRate), middle), 0.0, 2.0);
}

TEST(EndLevel, ACutShowsThroughItsFadeAndADecayDoesNot)
{
    struct Case
    {
        const char* name;
        double decaySeconds; // time constant of the tone's decay
        double fadeSeconds;  // raised-cosine fade at the end
        bool diedAway;
    };
    // Just before its fade the first tone has lost only about 2.6 dB after 1.5 s and the second
    // about 13 dB, so both were cut while sounding. The third falls by about 87 dB on its own, and
    // its 1 ms fade hardly matters.
    const Case cases[] = {
        {"cut with a 20 ms fade", 5.0, 0.02, false},
        {"cut with a 300 ms fade", 1.0, 0.3, false},
        {"decayed by itself", 0.15, 0.001, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<float> samples(static_cast<size_t>(1.5 * kRate));
        const auto fade = static_cast<size_t>(c.fadeSeconds * kRate);
        for (size_t i = 0; i < samples.size(); ++i)
        {
            const double t = static_cast<double>(i) / kRate;
            double value = std::exp(-t / c.decaySeconds) * std::sin(2.0 * kPi * 440.0 * t);
            // Runs down to 1 at the last sample. The fade factor is 1 where fromEnd equals the
            // fade length and almost 0 at the end.
            const size_t fromEnd = samples.size() - i;
            if (fromEnd <= fade)
                value *=
                    0.5 * (1.0 - std::cos(kPi * static_cast<double>(fromEnd) / static_cast<double>(fade)));
            samples[i] = static_cast<float>(value);
        }
        EXPECT_EQ(endLevelDb(samples, kRate) <= -50.0, c.diedAway) << endLevelDb(samples, kRate);
    }
}

TEST(Loudness, AFullScaleSineAtOneKilohertzReadsThreeBelowZero)
{
    std::vector<float> sine(static_cast<size_t>(2.0 * kRate));
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = static_cast<float>(std::sin(2.0 * kPi * 997.0 * static_cast<double>(i) / kRate));
    // A sine of amplitude 1 has a mean square of one half, which is -3.01 dB, and near 1 kHz the
    // weighting leaves that reading as it is.
    EXPECT_NEAR(zavrin::loudness::maxMomentaryLufs(sine, kRate), -3.01, 0.1);
    // The low cut of the weighting: 30 Hz reads several dB softer than 1 kHz at the same level.
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = static_cast<float>(std::sin(2.0 * kPi * 30.0 * static_cast<double>(i) / kRate));
    EXPECT_LT(zavrin::loudness::maxMomentaryLufs(sine, kRate), -5.0);
}

TEST(RootMeasurement, TrustsAgreeingJudgementsAndOtherwiseKeepsTheKey)
{
    const double sharp = 440.0 * std::pow(2.0, 8.0 / 1200.0);
    const auto clean = tone(sharp, {1.0, 0.5, 0.33, 0.25, 0.2}, 1.5);
    // The fifth argument of agreement comes from outside: the pitch found by the period search is
    // handed in as a second judgement beside the partials.
    const RootMeasurement root =
        measureRoot(clean, PitchKind::Harmonic, 69, measurePitchHz(clean, 0, 440.0, kRate));
    EXPECT_TRUE(root.measured);
    // 8 cents are 0.08 of a semitone, so the root lies at 69.08.
    EXPECT_NEAR(root.note, 69.08, 0.005);
    // Played through its own measured root the recording comes out in tune, because the 8 cents
    // are cancelled.
    EXPECT_NEAR(tuningError(clean, PitchKind::Harmonic, 69, root.note).cents, 0.0, 0.5);
    // Played through the key instead, the same recording is 8 cents out; two octaves up, 2400.
    EXPECT_NEAR(tuningError(clean, PitchKind::Harmonic, 69, 69.0).cents, 8.0, 0.5);
    EXPECT_NEAR(tuningError(tone(1760.0, {1.0, 0.3}, 1.5), PitchKind::Harmonic, 69, 69.0).cents, 2400.0, 0.5);

    // With too few partials to stand on their own, a period search that disagrees by more than
    // 5 cents leaves the key.
    const auto plain = tone(sharp, {1.0, 0.5}, 1.5);
    EXPECT_TRUE(measureRoot(plain, PitchKind::Harmonic, 69, sharp).measured);
    // The partials put this tone 8 cents above the 440 Hz passed in, more than the 5 allowed.
    const RootMeasurement doubted = measureRoot(plain, PitchKind::Harmonic, 69, 440.0);
    EXPECT_FALSE(doubted.measured);
    // An exact comparison: a doubted measurement must hand back the key itself, not a value near
    // it.
    EXPECT_EQ(doubted.note, 69.0);
    // Tubes keep their key whatever sounds.
    EXPECT_FALSE(measureRoot(clean, PitchKind::Nominal, 69, sharp).measured);
    EXPECT_FALSE(tuningError(clean, PitchKind::Nominal, 69, 69.0).measured);
}
