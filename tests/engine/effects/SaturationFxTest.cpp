#include "engine/effects/SaturationFx.h"

#include "EffectTestSignals.h"
#include "engine/core/LaneTanh.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace zavrin;
using zavrin::test::amplitudeAt;
using zavrin::test::sineWave;
using zavrin::test::toDb;

namespace
{

struct Controls
{
    float tight = 0.0f;
    float harmonics = 0.5f;
    float drive = 0.5f;
    float wet = 1.0f;
};

// Mono in (the right channel carries the same signal), left channel out.
std::vector<float> run(SaturationFx& fx, const std::vector<float>& in, const Controls& c)
{
    std::vector<float> out(in.size());
    for (std::size_t i = 0; i < in.size(); ++i)
    {
        float l = in[i];
        float r = in[i];
        fx.processDriveMix(l, r, c.tight, c.harmonics, c.drive, c.wet);
        out[i] = l;
    }
    return out;
}

std::vector<float> plus(std::vector<float> a, float offset)
{
    for (float& v : a)
        v += offset;
    return a;
}

double mean(const std::vector<float>& x, std::size_t begin, std::size_t end)
{
    double sum = 0.0;
    for (std::size_t i = begin; i < end; ++i)
        sum += x[i];
    return sum / static_cast<double>(end - begin);
}

// Two chords for the chord-tuned stage: a triad with two combination tones and five partials, then
// a fifth with `combinations` combination tones (3 or 4: odd and even chains) and nine partials.
HarmonyAnalysis firstTunedChord()
{
    HarmonyAnalysis first;
    first.valid = true;
    first.noteCount = 3;
    first.noteHz = {220.0f, 277.2f, 329.6f};
    first.noteWeights = {1.0f, 0.8f, 0.6f};
    first.combinationCount = 2;
    first.combinationHz = {57.2f, 109.6f};
    first.combinationWeights = {1.0f, 0.5f};
    first.partialCount = 5;
    first.partialHz = {440.0f, 554.4f, 659.2f, 880.0f, 1108.8f};
    first.partialWeights = {1.0f, 0.7f, 0.5f, 0.4f, 0.3f};
    return first;
}

HarmonyAnalysis secondTunedChord(int combinations)
{
    HarmonyAnalysis second = firstTunedChord();
    second.noteCount = 2;
    second.noteHz = {196.0f, 293.7f};
    second.combinationCount = combinations;
    second.combinationHz = {97.7f, 391.3f, 40.0f, 150.0f};
    second.combinationWeights = {0.9f, 0.4f, 0.3f, 0.2f};
    second.partialCount = 9;
    second.partialHz = {392.0f, 587.3f, 784.0f, 880.0f, 981.0f, 1174.7f, 1370.0f, 1568.0f, 1762.0f};
    second.partialWeights = {1.0f, 0.8f, 0.6f, 0.5f, 0.4f, 0.35f, 0.3f, 0.25f, 0.2f};
    return second;
}

} // namespace

TEST(SaturationFx, WithoutWetItLeavesTheSignalUntouchedAndStaysIdle)
{
    for (float drive : {0.0f, 0.5f, 1.0f})
    {
        SCOPED_TRACE(drive);
        SaturationFx fx;
        fx.prepare(48000.0);
        const std::vector<float> in = sineWave(440.0, 48000.0, 4800, 0.9f);
        const std::vector<float> out = run(fx, in, {1.0f, 1.0f, drive, 0.0f});
        for (std::size_t i = 0; i < in.size(); ++i)
            ASSERT_EQ(std::memcmp(&out[i], &in[i], sizeof(float)), 0) << i;
        EXPECT_FALSE(fx.running);
        EXPECT_FALSE(fx.drive.valid); // not even the controls were looked at
    }
}

TEST(SaturationFx, OversamplesFourTimesUpToFiftyKilohertzAndKeepsAliasesLow)
{
    struct Case
    {
        double sampleRate;
        bool fourTimes;
        double oversampledRate;
    };
    const Case cases[] = {
        {44100.0, true, 176400.0},  {48000.0, true, 192000.0},  {50000.0, true, 200000.0},
        {88200.0, false, 176400.0}, {96000.0, false, 192000.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.sampleRate);
        SaturationFx fx;
        fx.prepare(c.sampleRate);
        EXPECT_EQ(fx.fourTimes, c.fourTimes);
        EXPECT_EQ(fx.oversampledRate, static_cast<float>(c.oversampledRate));

        // A driven 9 kHz tone: its harmonics above the Nyquist frequency must not fold back into
        // the audible band (at 44.1 or 48 kHz two times would leave them near -30 dB).
        const int count = static_cast<int>(c.sampleRate);
        const double tone = 9000.0;
        const std::vector<float> out =
            run(fx, sineWave(tone, c.sampleRate, 2 * count, 0.5f), {0.0f, 0.5f, 0.75f, 1.0f});
        const auto begin = static_cast<std::size_t>(count);
        const double fundamental = amplitudeAt(out, tone, c.sampleRate, begin, out.size());
        EXPECT_GT(fundamental, 0.1);
        const double nyquist = c.sampleRate / 2.0;
        double worstDb = -300.0;
        for (int k = 2; k <= 40; ++k)
        {
            const double harmonic = k * tone;
            if (harmonic < nyquist)
                continue; // a true harmonic
            double folded = std::fmod(harmonic, c.sampleRate);
            if (folded > nyquist)
                folded = c.sampleRate - folded;
            if (folded < 50.0 || folded > 20000.0 || std::fabs(std::remainder(folded, tone)) < 50.0)
                continue; // lands on DC, above hearing or on a true harmonic
            worstDb = std::max(worstDb,
                               toDb(amplitudeAt(out, folded, c.sampleRate, begin, out.size()) / fundamental));
        }
        EXPECT_LT(worstDb, -50.0);
    }
}

TEST(SaturationFx, MakeupFollowsTheCompensationTables)
{
    struct Case
    {
        float drive;
        float tight;
        float harmonics;
        float makeup;
    };
    const float tightMid = 1.0f + 0.5f * (1.1189f - 1.0f) +
                           0.5f * ((1.0f + 0.5f * (1.1836f - 1.0f)) - (1.0f + 0.5f * (1.1189f - 1.0f)));
    const Case cases[] = {
        {0.0f, 0.0f, 0.5f, 1.0f},              // centre: no bias, no makeup
        {0.0f, 0.0f, 1.0f, 1.18f},             // full harmonics add 18 %
        {1.0f, 1.0f, 0.5f, 0.7096f * 3.6462f}, // the tables' last corner
        {0.5f, 0.5f, 0.0f, 0.6347f * 1.4034f / std::cosh(0.9f * 0.5f * std::sqrt(0.5f))}, // no static bias
        {0.375f, 0.125f, 0.5f, 0.5f * (0.7568f + 0.6347f) * tightMid}, // between table points
        {1.5f, -1.0f, 2.0f, 0.7096f * 1.0f * 1.18f},                   // controls are clamped
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "drive " << c.drive << " tight " << c.tight << " harmonics " << c.harmonics);
        SaturationFx fx;
        fx.prepare(48000.0);
        float l = 0.1f;
        float r = 0.1f;
        fx.processDriveMix(l, r, c.tight, c.harmonics, c.drive, 1.0f);
        EXPECT_NEAR(fx.makeup, c.makeup, 1e-4f);
    }

    // Drive 0 is a unity pre-gain without bias.
    SaturationFx fx;
    fx.refreshDrive(0.0f);
    EXPECT_EQ(fx.preGain, 1.0f);
    EXPECT_EQ(fx.postGain, 1.0f);
    EXPECT_EQ(fx.bias, 0.0f);
}

TEST(SaturationFx, DryPathStaysInPhaseWithTheWetPath)
{
    // A quiet tone barely touches the curve, so an even mix of wet and dry only adds up when both
    // were delayed alike; a dry path that skipped the resampling filters would comb-filter 10 kHz.
    for (double rate : {48000.0, 96000.0})
    {
        SCOPED_TRACE(rate);
        SaturationFx fx;
        fx.prepare(rate);
        const int count = static_cast<int>(rate);
        const std::vector<float> out =
            run(fx, sineWave(10000.0, rate, count, 0.01f), {0.0f, 0.5f, 0.0f, 0.5f});
        const auto half = static_cast<std::size_t>(count / 2);
        EXPECT_NEAR(amplitudeAt(out, 10000.0, rate, half, out.size()), 0.01, 0.0002);
    }
}

TEST(SaturationFx, HarmonicsControlMovesFromOddToEvenHarmonics)
{
    struct Case
    {
        float harmonics;
        double secondMinDb;
        double secondMaxDb;
    };
    const Case cases[] = {
        {0.0f, -200.0, -100.0}, // symmetric shaper: no even harmonics
        {0.5f, -30.0, -10.0},   // static bias
        {1.0f, -10.0, 0.0},     // static plus dynamic bias
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.harmonics);
        SaturationFx fx;
        fx.prepare(48000.0);
        const std::vector<float> out =
            run(fx, sineWave(1000.0, 48000.0, 96000, 0.5f), {0.0f, c.harmonics, 0.7f, 1.0f});
        const double fundamental = amplitudeAt(out, 1000.0, 48000.0, 48000, 96000);
        const double second = toDb(amplitudeAt(out, 2000.0, 48000.0, 48000, 96000) / fundamental);
        EXPECT_GT(second, c.secondMinDb);
        EXPECT_LT(second, c.secondMaxDb);
        EXPECT_LT(toDb(amplitudeAt(out, 3000.0, 48000.0, 48000, 96000) / fundamental), -10.0);
    }
}

TEST(SaturationFx, ABiasedCurveAddsNoLastingOffset)
{
    // The offset of the input passes around the shaper; the offset that the asymmetric curve makes
    // of the tone is blocked, since the 10 Hz blocker acts on the distortion alone.
    SaturationFx fx;
    fx.prepare(48000.0);
    const std::vector<float> out =
        run(fx, plus(sineWave(200.0, 48000.0, 96000, 0.4f), 0.3f), {0.5f, 1.0f, 1.0f, 1.0f});
    EXPECT_NEAR(mean(out, 48000, 96000), 0.3, 0.002);
    EXPECT_GT(amplitudeAt(out, 400.0, 48000.0, 48000, 96000), 0.02); // the curve is clearly biased
}

TEST(SaturationFx, TightSplitsOffTheLowBandAboveSixHundredHertz)
{
    // With tight at 1 only what lies above the 600 Hz split is shaped, so a low tone comes out far
    // weaker than with tight at 0.
    double level[2] = {};
    for (int i = 0; i < 2; ++i)
    {
        SaturationFx fx;
        fx.prepare(48000.0);
        const std::vector<float> out =
            run(fx, sineWave(100.0, 48000.0, 96000, 0.3f), {static_cast<float>(i), 0.5f, 0.5f, 1.0f});
        level[i] = amplitudeAt(out, 100.0, 48000.0, 48000, 96000);
    }
    EXPECT_LT(toDb(level[1] / level[0]), -12.0);
}

TEST(SaturationFx, WetGoingToZeroFadesToTheInputInFiveMillisecondsAndGoesIdle)
{
    SaturationFx fx;
    fx.prepare(48000.0);
    const std::vector<float> in = sineWave(300.0, 48000.0, 9600, 0.6f);
    run(fx, std::vector<float>(in.begin(), in.begin() + 4800), {0.0f, 0.5f, 0.8f, 1.0f});
    ASSERT_TRUE(fx.running);

    const std::vector<float> rest(in.begin() + 4800, in.end());
    const std::vector<float> out = run(fx, rest, {0.0f, 0.5f, 0.8f, 0.0f});
    EXPECT_FALSE(fx.running);
    // The first sample is the delayed dry path, not the input...
    EXPECT_GT(std::fabs(out[0] - rest[0]), 1e-3f);
    // ...and from about 240 samples on (5 ms) the input passes bit for bit.
    for (std::size_t i = 242; i < out.size(); ++i)
        ASSERT_EQ(std::memcmp(&out[i], &rest[i], sizeof(float)), 0) << i;
}

TEST(SaturationFx, SympathizeLiftsTheWetPathByItsOutputGainAndLeavesTheDryPathClean)
{
    // A quiet tone with no drive stays in the linear range: the chord-tuned stage's note boost
    // before the shaper is taken out again on both paths, and only its output gain (3.1 dB, x1.429)
    // remains, on the wet path alone.
    SaturationSympathySettings settings;
    settings.enabled = true;
    HarmonyAnalysis chord;
    chord.valid = true;
    chord.noteCount = 2;
    chord.noteHz = {440.0f, 660.0f};
    chord.noteWeights = {1.0f, 1.0f};
    struct Case
    {
        float wet;
        double gain;
    };
    for (const Case& c : {Case{1.0f, 1.429}, Case{0.5f, 0.5 * (1.0 + 1.429)}})
    {
        SCOPED_TRACE(c.wet);
        SaturationFx fx;
        fx.prepare(48000.0);
        const std::vector<float> in = sineWave(440.0, 48000.0, 48000, 0.01f);
        std::vector<float> out(in.size());
        for (std::size_t i = 0; i < in.size(); ++i)
        {
            if (i % 32 == 0)
                fx.sympathize.setTick(settings, chord);
            float l = in[i];
            float r = in[i];
            fx.processDriveMix(l, r, 0.0f, 0.5f, 0.0f, c.wet);
            out[i] = l;
        }
        ASSERT_TRUE(fx.sympathize.isActive());
        EXPECT_NEAR(amplitudeAt(out, 440.0, 48000.0, 24000, 48000), 0.01 * c.gain, 0.0002);
    }
}

TEST(SaturationFx, SilenceAfterABurstLeavesCleanStateAndAllocatesNothing)
{
    SaturationFx fx;
    fx.prepare(48000.0);
    SaturationSympathySettings settings;
    settings.enabled = true;
    HarmonyAnalysis chord;
    chord.valid = true;
    chord.noteCount = 2;
    chord.noteHz = {110.0f, 165.0f};
    chord.noteWeights = {1.0f, 0.6f};
    std::vector<float> out(static_cast<std::size_t>(48000 * 10 + 4800));
    zavrin::test::AllocationScope scope;
    for (std::size_t i = 0; i < out.size(); ++i)
    {
        if (i % 32 == 0)
            fx.sympathize.setTick(settings, chord);
        float l = i < 4800 ? (i % 47 < 23 ? 0.95f : -0.95f) : 0.0f;
        float r = -l;
        fx.processDriveMix(l, r, 0.6f, 0.9f, 0.9f, 1.0f);
        out[i] = l;
    }
    EXPECT_EQ(scope.count(), 0);

    zavrin::test::StateAudit audit;
    audit.addSamples("out", out);
    for (const SaturationFx::Channel& ch : fx.channels)
    {
        audit.add("firstInterpolator", ch.firstInterpolator);
        audit.add("secondInterpolator", ch.secondInterpolator);
        audit.add("dryFirst", ch.dryFirst);
        audit.add("drySecond", ch.drySecond);
        audit.add("wetFirst", ch.wetFirst);
        audit.add("wetSecond", ch.wetSecond);
        audit.add("split", ch.splitState);
        audit.add("toneLowpass", ch.toneLowpassState);
        audit.add("toneOnePole", ch.toneOnePoleState);
        audit.add("tight", ch.tightState);
        audit.add("dcIn", ch.dcInPrevious);
        audit.add("dcOut", ch.dcOutPrevious);
        audit.add("envelope", ch.envelope);
    }
    audit.add("firstUp", fx.firstUp);
    audit.add("secondUp", fx.secondUp);
    audit.add("dryFirstDown", fx.dryFirstDown);
    audit.add("drySecondDown", fx.drySecondDown);
    audit.add("wetFirstDown", fx.wetFirstDown);
    audit.add("wetSecondDown", fx.wetSecondDown);
    for (std::size_t c = 0; c < 2; ++c)
    {
        audit.add("pre", fx.sympathize.preEmphasis[c]);
        audit.add("wetDe", fx.sympathize.wetDeEmphasis[c]);
        audit.add("dryDe", fx.sympathize.dryDeEmphasis[c]);
        audit.add("partials", fx.sympathize.partialBells[c]);
    }
    EXPECT_EQ(audit.problems, "");
    EXPECT_EQ(out.back(), 0.0f);
    EXPECT_EQ(fx.silentSamples, fx.silenceLimit);
}

TEST(SaturationFx, ParksAfterHalfASecondOfSilenceAndWakesOnSound)
{
    // Two stages see the same music, then silence: far below hearing (1e-16) for one, exact zeros
    // for the other, then music again. Both wake to the same sound.
    SaturationFx parked;
    SaturationFx reference;
    parked.prepare(48000.0);
    reference.prepare(48000.0);
    Controls c;
    c.drive = 0.8f;
    c.wet = 0.7f;
    const std::vector<float> music = sineWave(220.0, 48000.0, 4800, 0.5f);
    EXPECT_EQ(run(parked, music, c), run(reference, music, c));

    const std::vector<float> quiet = run(parked, std::vector<float>(48000, 1e-16f), c);
    const std::vector<float> zeros = run(reference, std::vector<float>(48000, 0.0f), c);
    for (std::size_t i = 24000; i < quiet.size(); ++i)
        ASSERT_EQ(quiet[i], 0.0f) << i; // parked: silence, not the shaper's rounding noise
    EXPECT_EQ(parked.silentSamples, parked.silenceLimit);
    for (const auto& ch : parked.channels)
        EXPECT_EQ(ch.splitState.ic1eq, 0.0f);

    const std::vector<float> woken = run(parked, music, c);
    const std::vector<float> expected = run(reference, music, c);
    for (std::size_t i = 0; i < woken.size(); ++i)
        ASSERT_NEAR(woken[i], expected[i], 1e-6f) << i;
}

TEST(SaturationFx, SympathizeInLanesSoundsBitForBitAsChannelByChannel)
{
    // Two stages hear the same stereo music while the chord changes (bands glide, switch on and
    // off) and the chord-tuned stage fades in, then out; one runs its banks in vector lanes, the
    // other one bank at a time.
    const HarmonyAnalysis first = firstTunedChord();
    const HarmonyAnalysis second = secondTunedChord(3);

    SaturationFx lanes;
    SaturationFx plain;
    lanes.prepare(48000.0);
    plain.prepare(48000.0);
    plain.sympathize.useLanes = false;
    const std::vector<float> left = sineWave(220.0, 48000.0, 48000, 0.4f);
    const std::vector<float> right = sineWave(331.0, 48000.0, 48000, 0.3f);
    SaturationSympathySettings settings;
    for (std::size_t i = 0; i < left.size(); ++i)
    {
        if (i % 32 == 0)
        {
            settings.enabled = i < 36000;
            const HarmonyAnalysis& chord = i < 18000 ? first : second;
            lanes.sympathize.setTick(settings, chord);
            plain.sympathize.setTick(settings, chord);
        }
        float l1 = left[i], r1 = right[i], l2 = left[i], r2 = right[i];
        lanes.processDriveMix(l1, r1, 0.3f, 0.8f, 0.7f, 0.9f);
        plain.processDriveMix(l2, r2, 0.3f, 0.8f, 0.7f, 0.9f);
        ASSERT_EQ(std::bit_cast<std::uint32_t>(l1), std::bit_cast<std::uint32_t>(l2)) << i;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(r1), std::bit_cast<std::uint32_t>(r2)) << i;
        if (i == 30000)
        {
            // The stage is on with every bank in use, and the lanes are taken.
            ASSERT_TRUE(lanes.sympathize.isActive());
            ASSERT_TRUE(lanes.sympathize.partialBells[1].active[8]);
            ASSERT_TRUE(lanes.sympathize.runsInLanes());
            ASSERT_FALSE(plain.sympathize.runsInLanes());
        }
    }
    EXPECT_FALSE(lanes.sympathize.isActive());
}

TEST(SaturationFx, TunedPiecesRunInPassesSoundBitForBitAsSampleBySample)
{
    // Two stages are handed the same stereo music in pieces of several lengths, with controls that
    // move on every sample: a chord change (odd and even chains of notches and partial bells), the
    // mix dipping to 0 and back (the stage fades out and restarts), the chord-tuned stage fading
    // out and in, a near silence long enough to park, and music again. One runs tuned pieces in passes,
    // the other sample by sample.
    const HarmonyAnalysis first = firstTunedChord();
    const HarmonyAnalysis second = secondTunedChord(4);

    // The stage parks part way through a piece.
    const std::vector<float> musicL = sineWave(220.0, 48000.0, 48013, 0.4f);
    const std::vector<float> musicR = sineWave(331.0, 48000.0, 48013, 0.3f);
    std::vector<float> left = musicL;
    std::vector<float> right = musicR;
    // Near silence, below the level that parks the stage.
    for (int i = 0; i < 30003; ++i)
    {
        left.push_back(i % 2 == 0 ? 1e-17f : -1e-17f);
        right.push_back(i % 3 == 0 ? 2e-17f : 0.0f);
    }
    left.insert(left.end(), musicL.begin(), musicL.begin() + 12000);
    right.insert(right.end(), musicR.begin(), musicR.begin() + 12000);
    const auto controlsAt = [](std::size_t i)
    {
        SaturationFx::DriveMixControls c;
        c.tight = 0.3f;
        c.harmonics = 0.5f + 0.3f * std::sin(static_cast<float>(i) * 0.001f);
        c.drive = 0.6f + 0.2f * std::sin(static_cast<float>(i) * 0.0003f);
        // Long enough for the stage to fade out and stop, and back within a piece.
        c.wet = i >= 10010 && i < 10260 ? 0.0f : 0.9f;
        return c;
    };
    ASSERT_EQ(left.size() % 32, 0u);
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    for (const int piece : {32, 7, 2})
    {
        SCOPED_TRACE(piece);
        SaturationFx piped;
        SaturationFx plain;
        piped.prepare(48000.0);
        plain.prepare(48000.0);
        plain.usePipe = false;
        std::vector<float> pipedL = left;
        std::vector<float> pipedR = right;
        std::vector<float> plainL = left;
        std::vector<float> plainR = right;
        SaturationSympathySettings settings;
        bool ranInLanes = false;
        bool parked = false;
        for (std::size_t t = 0; t * 32 < left.size(); ++t)
        {
            settings.enabled = t * 32 < 30000 || t * 32 >= 40000;
            const HarmonyAnalysis& chord = t * 32 < 18000 ? first : second;
            piped.sympathize.setTick(settings, chord);
            plain.sympathize.setTick(settings, chord);
            ranInLanes = ranInLanes || (piped.running && piped.sympathize.runsInLanes());
            for (std::size_t start = t * 32; start < t * 32 + 32; start += static_cast<std::size_t>(piece))
            {
                const std::size_t n =
                    std::min<std::size_t>(static_cast<std::size_t>(piece), t * 32 + 32 - start);
                SaturationFx::DriveMixControls controls[32];
                for (std::size_t k = 0; k < n; ++k)
                    controls[k] = controlsAt(start + k);
                piped.processDriveMixBlock(&pipedL[start], &pipedR[start], controls, static_cast<int>(n));
                plain.processDriveMixBlock(&plainL[start], &plainR[start], controls, static_cast<int>(n));
            }
            for (std::size_t i = t * 32; i < t * 32 + 32; ++i)
            {
                ASSERT_EQ(bits(pipedL[i]), bits(plainL[i])) << i;
                ASSERT_EQ(bits(pipedR[i]), bits(plainR[i])) << i;
            }
            ASSERT_TRUE(piped.running == plain.running && piped.silentSamples == plain.silentSamples &&
                        bits(piped.runFade) == bits(plain.runFade) &&
                        bits(piped.sympathize.outputGain.current) ==
                            bits(plain.sympathize.outputGain.current))
                << t;
            parked = parked || piped.silentSamples >= piped.silenceLimit;
        }
        EXPECT_TRUE(ranInLanes);
        EXPECT_TRUE(parked);
    }
}

namespace
{
// Every shaping branch: tight off and on, static and level-dependent bias, 4x and 2x oversampling.
struct ShapingCase
{
    const char* name;
    double rate;
    float tight;
    float harmonics;
};
const ShapingCase kShapingCases[] = {
    {"plain curve", 48000.0, 0.0f, 0.3f},       {"tight", 48000.0, 0.6f, 0.5f},
    {"dynamic bias", 48000.0, 0.0f, 0.9f},      {"tight and dynamic bias", 44100.0, 1.0f, 1.0f},
    {"twice oversampled", 96000.0, 0.4f, 0.8f},
};
} // namespace

TEST(SaturationFx, PiecesInStagesAndSkewedShaperSoundBitForBitAsSampleBySample)
{
    // Tuned pieces run in three passes (resampling up, shaping, resampling down), and with controls
    // still over a piece at 4x the shaper's three tanh run skewed over three samples. Loud music
    // through every shaping branch, with the controls held over each tick, then stepping between
    // ticks, then moving on every sample, in pieces of every length from one sample (the skew's start
    // and end at once) up to the longest; a stage in passes with the skew, one in passes without it
    // and one sample by sample must give the same bits and the same state.
    const HarmonyAnalysis chord = firstTunedChord();
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    constexpr std::size_t kTick = 64;
    for (const ShapingCase& c : kShapingCases)
    {
        SCOPED_TRACE(c.name);
        const std::size_t length = 150 * kTick;
        const std::vector<float> left = sineWave(110.0, c.rate, length, 1.6f);
        const std::vector<float> right = sineWave(166.0, c.rate, length, 0.9f);
        const auto controlsAt = [&](std::size_t i)
        {
            SaturationFx::DriveMixControls k;
            k.tight = c.tight;
            k.harmonics = c.harmonics;
            k.wet = 0.8f;
            const std::size_t tick = i / kTick;
            // Held, then stepping between ticks, then each control moving alone on every sample.
            const float wave = std::sin(static_cast<float>(i) * 0.002f);
            k.drive = tick < 50 ? 0.7f : tick < 100 ? 0.3f + 0.01f * static_cast<float>(tick % 40) : 0.6f;
            if (tick >= 100 && tick < 120)
                k.drive = 0.5f + 0.3f * wave;
            else if (tick >= 120 && tick < 135)
                k.tight = c.tight * (0.75f + 0.25f * wave);
            else if (tick >= 135)
                k.harmonics = c.harmonics + 0.1f * wave;
            return k;
        };
        for (const std::size_t piece :
             {kTick, std::size_t{32}, std::size_t{7}, std::size_t{2}, std::size_t{1}})
        {
            SCOPED_TRACE(piece);
            std::array<SaturationFx, 3> stages;
            stages[1].skewedShaper = false;
            stages[2].stagedPiece = false;
            std::array<std::vector<float>, 3> outL{left, left, left};
            std::array<std::vector<float>, 3> outR{right, right, right};
            SaturationSympathySettings settings;
            settings.enabled = true;
            for (SaturationFx& fx : stages)
                fx.prepare(c.rate);
            for (std::size_t t = 0; t * kTick < length; ++t)
            {
                for (std::size_t start = t * kTick; start < (t + 1) * kTick; start += piece)
                {
                    const std::size_t n = std::min(piece, (t + 1) * kTick - start);
                    SaturationFx::DriveMixControls controls[kTick];
                    for (std::size_t k = 0; k < n; ++k)
                        controls[k] = controlsAt(start + k);
                    for (std::size_t s = 0; s < 3; ++s)
                    {
                        stages[s].sympathize.setTick(settings, chord);
                        stages[s].processDriveMixBlock(&outL[s][start], &outR[s][start], controls,
                                                       static_cast<int>(n));
                    }
                }
                for (std::size_t i = t * kTick; i < (t + 1) * kTick; ++i)
                    for (std::size_t s = 1; s < 3; ++s)
                    {
                        ASSERT_EQ(bits(outL[0][i]), bits(outL[s][i])) << s << " at " << i;
                        ASSERT_EQ(bits(outR[0][i]), bits(outR[s][i])) << s << " at " << i;
                    }
                if (t == 40)
                {
                    // Tuned, loud and in lanes: the passes run.
                    ASSERT_TRUE(stages[0].sympathize.runsInLanes());
                    ASSERT_GT(std::fabs(outL[0][t * kTick]) + std::fabs(outL[0][t * kTick + 5]), 0.05f);
                }
            }
            for (std::size_t s = 1; s < 3; ++s)
            {
                const SaturationFx::Channel& a = stages[0].channels[1];
                const SaturationFx::Channel& b = stages[s].channels[1];
                EXPECT_EQ(bits(a.tightState), bits(b.tightState));
                EXPECT_EQ(bits(a.envelope), bits(b.envelope));
                EXPECT_EQ(bits(a.splitState.ic1eq), bits(b.splitState.ic1eq));
                EXPECT_EQ(bits(a.dcOutPrevious), bits(b.dcOutPrevious));
            }
        }
    }
}

TEST(SaturationFx, ShapingInLanesSoundsBitForBitAsSampleBySample)
{
    // Loud stereo music through every shaping branch (tight off and on, static and level-dependent
    // bias, a drive sweep, silence in between), at 4x and at 2x oversampling; one stage shapes its
    // oversampled samples in lanes, the other one sample at a time, a third in lanes of four
    // only (where the first uses eight).
    for (const ShapingCase& c : kShapingCases)
    {
        SCOPED_TRACE(c.name);
        SaturationFx lanes;
        SaturationFx plain;
        SaturationFx narrow;
        lanes.prepare(c.rate);
        plain.prepare(c.rate);
        narrow.prepare(c.rate);
        plain.shapeInLanes = false;
        narrow.shapeWide = false;
        EXPECT_EQ(lanes.shapeWide, laneTanhWideAvailable());
        const std::size_t length = 24000;
        std::vector<float> left = sineWave(110.0, c.rate, length, 0.9f);
        const std::vector<float> right = sineWave(1733.0, c.rate, length, 1.4f);
        for (std::size_t i = 0; i < length; ++i)
            left[i] += 0.5f * right[(i * 7) % length] * right[(i * 3) % length];
        std::fill(left.begin() + 9000, left.begin() + 11000, 0.0f);
        std::size_t distinct = 0;
        for (std::size_t i = 0; i < length; ++i)
        {
            const float drive = static_cast<float>(i) / static_cast<float>(length);
            float l1 = left[i], r1 = right[i], l2 = left[i], r2 = right[i], l3 = left[i], r3 = right[i];
            lanes.processDriveMix(l1, r1, c.tight, c.harmonics, drive, 0.8f);
            plain.processDriveMix(l2, r2, c.tight, c.harmonics, drive, 0.8f);
            narrow.processDriveMix(l3, r3, c.tight, c.harmonics, drive, 0.8f);
            ASSERT_EQ(std::bit_cast<std::uint32_t>(l1), std::bit_cast<std::uint32_t>(l2)) << i;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(r1), std::bit_cast<std::uint32_t>(r2)) << i;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(l3), std::bit_cast<std::uint32_t>(l2)) << i;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(r3), std::bit_cast<std::uint32_t>(r2)) << i;
            // The shaped output is not the input passed through.
            if (std::fabs(l1 - left[i]) > 0.01f)
                ++distinct;
        }
        EXPECT_GT(distinct, length / 4);
    }
}

TEST(SaturationFx, SilenceHandedOverInPiecesMatchesTheStageSampleBySample)
{
    // One stage is handed every all-+0 piece at once, the other runs sample by sample: music, a
    // silence that parks both, the chord-tuned output gain gliding in and out inside it (a fade of
    // the tuned stage), the wet dropped to zero for a tick (the run fade dips and climbs back),
    // then music again. Pieces of several lengths.
    HarmonyAnalysis chord;
    chord.valid = true;
    chord.noteCount = 2;
    chord.noteHz = {220.0f, 330.0f};
    chord.noteWeights = {1.0f, 0.7f};
    std::vector<float> in = sineWave(220.0, 48000.0, 4800, 0.5f);
    in.resize(in.size() + 60000, 0.0f);
    const std::vector<float> tail = sineWave(330.0, 48000.0, 4800, 0.5f);
    in.insert(in.end(), tail.begin(), tail.end());
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    for (const int piece : {32, 7})
    {
        SCOPED_TRACE(piece);
        SaturationFx quick;
        SaturationFx full;
        quick.prepare(48000.0);
        full.prepare(48000.0);
        std::vector<float> quickOut = in;
        std::vector<float> fullOut = in;
        std::vector<float> quickRight = in;
        std::vector<float> fullRight = in;
        bool parked = false;
        for (std::size_t t = 0; t * 32 < in.size(); ++t)
        {
            const Controls c{0.3f, 0.6f, 0.8f, t == 1300 ? 0.0f : 0.7f};
            SaturationSympathySettings s;
            s.enabled = t > 1000 && t < 1100;
            s.outputGain = t < 1050 ? 3.1f : 1.0f;
            quick.sympathize.setTick(s, chord);
            full.sympathize.setTick(s, chord);
            for (std::size_t i = t * 32; i < t * 32 + 32; ++i)
                full.processDriveMix(fullOut[i], fullRight[i], c.tight, c.harmonics, c.drive, c.wet);
            for (std::size_t start = t * 32; start < t * 32 + 32; start += static_cast<std::size_t>(piece))
            {
                const std::size_t n =
                    std::min<std::size_t>(static_cast<std::size_t>(piece), t * 32 + 32 - start);
                bool silent = true;
                for (std::size_t i = start; i < start + n; ++i)
                    silent = silent && bits(quickOut[i]) == 0u && bits(quickRight[i]) == 0u;
                parked = parked || (silent && quick.silentSamples >= quick.silenceLimit);
                if (silent)
                    quick.processSilence(&quickOut[start], &quickRight[start], static_cast<int>(n), c.tight,
                                         c.harmonics, c.drive, c.wet);
                else
                    for (std::size_t i = start; i < start + n; ++i)
                        quick.processDriveMix(quickOut[i], quickRight[i], c.tight, c.harmonics, c.drive,
                                              c.wet);
            }
            for (std::size_t i = t * 32; i < t * 32 + 32; ++i)
            {
                ASSERT_EQ(bits(quickOut[i]), bits(fullOut[i])) << i;
                ASSERT_EQ(bits(quickRight[i]), bits(fullRight[i])) << i;
            }
            ASSERT_TRUE(bits(quick.sympathize.outputGain.current) ==
                            bits(full.sympathize.outputGain.current) &&
                        bits(quick.runFade) == bits(full.runFade) &&
                        quick.silentSamples == full.silentSamples && quick.running == full.running)
                << t;
        }
        EXPECT_TRUE(parked);
    }
}

TEST(SaturationFx, DerivedControlValuesDependOnlyOnTheCurrentControls)
{
    // One stage walks through a path of control changes, one control at a time and several at once;
    // after every step its gains, bias and limits match a fresh stage given the same controls.
    struct Step
    {
        float drive;
        float tight;
        float harmonics;
    };
    const Step path[] = {
        {0.3f, 0.0f, 0.5f},   {0.3f, 0.0f, 0.9f},   {0.3f, 0.0f, 0.95f},  {0.8f, 0.0f, 0.95f},
        {0.8f, 0.6f, 0.95f},  {0.8f, 0.6f, 0.2f},   {0.8f, 0.6f, 0.25f},  {0.1f, 0.6f, 0.25f},
        {0.1f, 0.05f, 0.25f}, {0.1f, 0.05f, 0.75f}, {0.55f, 0.9f, 0.75f}, {0.55f, 0.9f, 0.0f},
        {0.0f, 0.9f, 0.0f},   {0.0f, 0.0f, 0.5f},   {1.0f, 1.0f, 1.0f},   {1.0f, 1.0f, 0.3f},
    };
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    SaturationFx walked;
    walked.prepare(48000.0);
    for (const Step& s : path)
    {
        SCOPED_TRACE(testing::Message()
                     << "drive " << s.drive << " tight " << s.tight << " harmonics " << s.harmonics);
        SaturationFx fresh;
        fresh.prepare(48000.0);
        float l = 0.2f, r = -0.2f, l2 = 0.2f, r2 = -0.2f;
        walked.processDriveMix(l, r, s.tight, s.harmonics, s.drive, 1.0f);
        fresh.processDriveMix(l2, r2, s.tight, s.harmonics, s.drive, 1.0f);
        EXPECT_EQ(bits(walked.makeup), bits(fresh.makeup));
        EXPECT_EQ(bits(walked.biasTanh), bits(fresh.biasTanh));
        EXPECT_EQ(bits(walked.biasTanh), bits(std::tanh(walked.bias)));
        EXPECT_EQ(bits(walked.limitPos), bits(fresh.limitPos));
        EXPECT_EQ(bits(walked.limitNeg), bits(fresh.limitNeg));
        EXPECT_EQ(bits(walked.preGain), bits(fresh.preGain));
    }
}

TEST(SaturationFx, ResamplingInLanesSoundsBitForBitAsChannelByChannel)
{
    // Loud stereo music, then silence long enough to park the stage (its filters are cleared), then
    // music again, at 4x and at 2x oversampling, with and without the chord-tuned stage, with the
    // tone stage passing the signal and darkening or brightening it (its filters then sound); one
    // stage resamples and finishes both channels in lanes, the other each channel on its own.
    struct Case
    {
        const char* name;
        double rate;
        bool tuned;
        float tone;
    };
    const Case cases[] = {
        {"four times", 48000.0, false, 0.5f},
        {"four times, tuned", 44100.0, true, 0.5f},
        {"twice", 96000.0, false, 0.5f},
        {"twice, tuned", 88200.0, true, 0.5f},
        {"four times, dark", 48000.0, false, 0.02f},
        {"twice, tuned, bright", 88200.0, true, 0.9f},
    };
    HarmonyAnalysis chord;
    chord.valid = true;
    chord.noteCount = 2;
    chord.noteHz = {110.0f, 165.0f};
    chord.noteWeights = {1.0f, 0.6f};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SaturationFx lanes;
        SaturationFx plain;
        lanes.prepare(c.rate);
        plain.prepare(c.rate);
        plain.resampleInLanes = false;
        lanes.tone = c.tone;
        plain.tone = c.tone;
        const std::size_t music = 12000;
        const std::size_t silence = static_cast<std::size_t>(0.6 * c.rate);
        std::vector<float> left = sineWave(97.0, c.rate, music, 0.9f);
        std::vector<float> right = sineWave(2711.0, c.rate, music, 1.3f);
        for (std::size_t i = 0; i < music; ++i)
            left[i] += 0.4f * right[(i * 5) % music];
        left.insert(left.end(), silence, 0.0f);
        right.insert(right.end(), silence, 0.0f);
        const std::vector<float> wake = sineWave(523.0, c.rate, music, 0.7f);
        left.insert(left.end(), wake.begin(), wake.end());
        right.insert(right.end(), wake.rbegin(), wake.rend());
        SaturationSympathySettings settings;
        settings.enabled = c.tuned;
        std::size_t distinct = 0;
        for (std::size_t i = 0; i < left.size(); ++i)
        {
            if (i % 32 == 0)
            {
                lanes.sympathize.setTick(settings, chord);
                plain.sympathize.setTick(settings, chord);
            }
            float l1 = left[i], r1 = right[i], l2 = left[i], r2 = right[i];
            lanes.processDriveMix(l1, r1, 0.3f, 0.7f, 0.8f, 0.9f);
            plain.processDriveMix(l2, r2, 0.3f, 0.7f, 0.8f, 0.9f);
            ASSERT_EQ(std::bit_cast<std::uint32_t>(l1), std::bit_cast<std::uint32_t>(l2)) << i;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(r1), std::bit_cast<std::uint32_t>(r2)) << i;
            if (std::fabs(l1 - left[i]) > 0.01f)
                ++distinct;
        }
        EXPECT_GT(distinct, music / 2);
        EXPECT_EQ(lanes.silentSamples, 0); // woke again
    }
}

TEST(SaturationFx, ShapingInLanesFlushesTinyStatesAsSampleBySample)
{
    // Signals down at the filters' state floor (1e-20), steady and fading through it, so that the
    // split, the bias envelope and the tight low-pass keep some states and flush others; with tight
    // and the level-dependent bias on, at 4x and at 2x oversampling.
    struct Case
    {
        const char* name;
        double rate;
        float level;
        float fadeDecades; // over the length
        float drive;
    };
    const Case cases[] = {
        {"steady", 48000.0, 1e-19f, 0.0f, 0.9f},
        {"steady, twice oversampled", 96000.0, 1e-19f, 0.0f, 0.9f},
        // Without drive the static bias is 0 and does not swallow such small values.
        {"fading", 48000.0, 0.8f, 32.0f, 0.0f},
        {"fading, twice oversampled", 96000.0, 0.8f, 32.0f, 0.0f},
    };
    std::array<std::size_t, 3> zero{};
    std::array<std::size_t, 3> kept{};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SaturationFx lanes;
        SaturationFx plain;
        lanes.prepare(c.rate);
        plain.prepare(c.rate);
        plain.shapeInLanes = false;
        const std::size_t length = 12000;
        std::vector<float> left = sineWave(3001.0, c.rate, length, 0.4f * c.level);
        std::vector<float> right = sineWave(157.0, c.rate, length, c.level);
        for (std::size_t i = 0; i < length; ++i)
        {
            const float fade =
                std::pow(10.0f, -c.fadeDecades * static_cast<float>(i) / static_cast<float>(length));
            left[i] *= fade;
            right[i] *= fade;
        }
        for (std::size_t i = 0; i < length; ++i)
        {
            float l1 = left[i], r1 = right[i], l2 = left[i], r2 = right[i];
            lanes.processDriveMix(l1, r1, 0.7f, 1.0f, c.drive, 1.0f);
            plain.processDriveMix(l2, r2, 0.7f, 1.0f, c.drive, 1.0f);
            ASSERT_EQ(std::bit_cast<std::uint32_t>(l1), std::bit_cast<std::uint32_t>(l2)) << i;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(r1), std::bit_cast<std::uint32_t>(r2)) << i;
            for (const SaturationFx::Channel& ch : plain.channels)
            {
                const float states[] = {ch.splitState.ic1eq, ch.tightState, ch.envelope};
                for (std::size_t s = 0; s < 3; ++s)
                    ++(states[s] == 0.0f ? zero : kept)[s];
            }
        }
    }
    for (std::size_t s = 0; s < 3; ++s)
    {
        EXPECT_GT(zero[s], 0u) << s;
        EXPECT_GT(kept[s], 0u) << s;
    }
}

TEST(SaturationFx, SkippedSteadyTuningTicksSoundBitForBitAsTickedOnes)
{
    // Two stages hear the same music through chord-tuned ticks that hold a chord long enough for
    // every band to settle, change the chord, change a setting, switch the tuning off (a fade out)
    // and on again; one skips the ticks that would change nothing, the other runs every tick.
    const HarmonyAnalysis first = firstTunedChord();
    const HarmonyAnalysis second = secondTunedChord(3);
    SaturationFx skipping;
    SaturationFx ticking;
    skipping.prepare(48000.0);
    ticking.prepare(48000.0);
    ticking.sympathize.skipSteadyTicks = false;
    const std::vector<float> left = sineWave(220.0, 48000.0, 96000, 0.4f);
    const std::vector<float> right = sineWave(331.0, 48000.0, 96000, 0.3f);
    std::vector<float> skippedL = left;
    std::vector<float> skippedR = right;
    std::vector<float> tickedL = left;
    std::vector<float> tickedR = right;
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    std::vector<int> skippedBy; // ticks skipped by the end of each section
    for (std::size_t start = 0; start < left.size(); start += 32)
    {
        SaturationSympathySettings settings;
        settings.enabled = start < 62400 || start >= 67200;
        if (start >= 48000)
            settings.noteGain = 5.5f;
        const HarmonyAnalysis& chord = start < 24000 ? first : second;
        for (std::size_t edge : {24000u, 48000u, 62400u, 96000u - 32u})
            if (start == edge)
                skippedBy.push_back(skipping.sympathize.steadyTicksSkipped);
        skipping.sympathize.setTick(settings, chord);
        ticking.sympathize.setTick(settings, chord);
        SaturationFx::DriveMixControls controls[32];
        for (std::size_t k = 0; k < 32; ++k)
            controls[k] = {0.3f, 0.5f + 0.3f * std::sin(static_cast<float>(start + k) * 0.001f), 0.7f, 0.9f};
        skipping.processDriveMixBlock(&skippedL[start], &skippedR[start], controls, 32);
        ticking.processDriveMixBlock(&tickedL[start], &tickedR[start], controls, 32);
        for (std::size_t i = start; i < start + 32; ++i)
        {
            ASSERT_EQ(bits(skippedL[i]), bits(tickedL[i])) << i;
            ASSERT_EQ(bits(skippedR[i]), bits(tickedR[i])) << i;
        }
    }
    // Every held stretch settles and is then skipped, the first one and each after a change.
    ASSERT_EQ(skippedBy.size(), 4u);
    EXPECT_GT(skippedBy[0], 100);
    EXPECT_GT(skippedBy[1], skippedBy[0] + 100);
    EXPECT_GT(skippedBy[2], skippedBy[1] + 100);
    EXPECT_GT(skippedBy[3], skippedBy[2] + 100);
    EXPECT_EQ(ticking.sympathize.steadyTicksSkipped, 0);
    // The music changed on the way through: the tuned stage was at work.
    EXPECT_NE(bits(skippedL[30000]), bits(left[30000]));
}
