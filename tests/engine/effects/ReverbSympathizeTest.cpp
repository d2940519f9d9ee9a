/*
 * Checks the stage that colours the reverb according to the tension and register of the held
 * chord. Control and audio are separate paths: setTick, called once per 32 samples, moves the fade
 * amount and sets targets, while advanceRamps, diffuse and shape work sample by sample. Many tests
 * call only setTick and read the targets, so the audible gains have not moved there until
 * advanceRamps runs. The fade, the hold after it and the return to silence form one sequence, and
 * several tests depend on its exact tick counts. The last test runs two copies side by side to
 * show that both ways of computing the shelves agree.
 */
#include "engine/effects/ReverbSympathize.h"

#include "ReverbTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

using namespace zavrin;

namespace
{

// The valid flag is what makes this a held chord; a default HarmonyAnalysis stands for no chord in
// these tests.
HarmonyAnalysis chord(float tension, float registerHeight = 0.5f)
{
    HarmonyAnalysis a;
    a.valid = true;
    a.tension = tension;
    a.registerHeight = registerHeight;
    return a;
}

ReverbSympathySettings on()
{
    ReverbSympathySettings s;
    s.enabled = true;
    return s;
}

// Advances control time only. No samples pass, so ramps keep their current values while their
// targets change.
void ticks(ReverbSympathize& stage, int count, const ReverbSympathySettings& s, const HarmonyAnalysis& a)
{
    for (int i = 0; i < count; ++i)
        stage.setTick(s, a);
}

} // namespace

TEST(ReverbSympathize, DiffuserLengthsHoldAndFadeFollowTheRate)
{
    struct Case
    {
        double rate;
        std::array<int, 8> lengths;
        int holdTicks;
    };
    // A tick is 32 samples at either rate, so the hold needs about twice as many ticks at 96 kHz
    // to last as long: 55 ticks at 48 kHz and 109 at 96 kHz are both close to 36.5 ms.
    const Case cases[] = {
        {48000.0, {62, 101, 163, 264, 67, 108, 175, 282}, 55},
        {96000.0, {125, 202, 326, 528, 134, 216, 349, 565}, 109},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rate);
        ReverbSympathize stage;
        stage.prepare(c.rate, 32);
        EXPECT_EQ(stage.allpassLengths, c.lengths);
        EXPECT_EQ(stage.holdTicks, c.holdTicks);
        // The fade takes 20 ms: 32 / (0.02 * 48000) = 1 / 30 per tick, so 30 ticks at 48 kHz and
        // 60 at 96 kHz.
        EXPECT_FLOAT_EQ(stage.fadeRate, static_cast<float>(32.0 / (0.02 * c.rate)));
        int total = 0;
        for (int l : c.lengths)
            total += l;
        EXPECT_EQ(stage.allpassBuffer.size(), static_cast<std::size_t>(total));
        // The eight delay lines lie back to back in one buffer, so the last one starts its own
        // length before the end: 1222 - 282 = 940 at 48 kHz.
        EXPECT_EQ(stage.allpassOffsets[7], total - c.lengths[7]);
    }
}

TEST(ReverbSympathize, WithoutAHeldChordTheStageNeverStarts)
{
    ReverbSympathize stage;
    stage.prepare(48000.0, 32);
    // Two conditions are tested apart: first the stage is enabled but has no valid chord, then it
    // has a chord but is not enabled.
    ticks(stage, 100, on(), HarmonyAnalysis{});
    EXPECT_FALSE(stage.isAudible());
    ReverbSympathySettings off;
    ticks(stage, 100, off, chord(0.7f));
    EXPECT_FALSE(stage.isAudible());
}

TEST(ReverbSympathize, TensionDarkensAndShortensConsonanceBrightens)
{
    struct Case
    {
        const char* name;
        float tension;
        float tailDb;
        float earlyDb;
        float characterOffset;
        float shelfDb;
    };
    // Values run linearly between the two ends, in dB for the gains: halfway, the tail is (-7.2 +
    // 0.9) / 2 = -3.15 dB. The makeup gain stays at 2.4 dB whatever the tension.
    const Case cases[] = {
        {"full tension", 1.0f, -7.2f, -3.2f, -0.12f, -5.85f},
        {"full consonance", 0.0f, 0.9f, 0.0f, 0.06f, 0.0f},
        {"halfway", 0.5f, -3.15f, -1.6f, -0.03f, -2.925f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ReverbSympathize stage;
        stage.prepare(48000.0, 32);
        // Thirty ticks complete the fade-in, so the targets show their full effect. The first
        // chord's tension is taken at once, so no glide is left to wait for.
        ticks(stage, 30, on(), chord(c.tension));
        ASSERT_FLOAT_EQ(stage.amount, 1.0f);
        EXPECT_NEAR(test::toDb(stage.tailGain.target), c.tailDb, 1e-3);
        EXPECT_NEAR(test::toDb(stage.earlyGain.target), c.earlyDb, 1e-3);
        EXPECT_NEAR(test::toDb(stage.makeupGain.target), 2.4, 1e-3);
        EXPECT_NEAR(stage.characterOffset, c.characterOffset, 1e-6f);
        EXPECT_NEAR(stage.shelfL.band.targetGain, c.shelfDb, 1e-4f);
        EXPECT_EQ(stage.diffuseMix.target, 1.0f);
        // Consonance diffuses more: the coefficient is 0.565 at tension 0, 0.355 at 0.5 and 0.145
        // at 1, inside the clamp in these cases.
        const float expectedCoefficient =
            std::clamp(0.25f + 0.7f * (0.45f * (1 - c.tension) - 0.15f * c.tension), 0.1f, 0.7f);
        EXPECT_FLOAT_EQ(stage.allpassCoefficient, expectedCoefficient);
    }
}

TEST(ReverbSympathize, FadesInAndOutOverTwentyMillisecondsThenHolds)
{
    ReverbSympathize stage;
    stage.prepare(48000.0, 32);
    ticks(stage, 29, on(), chord(0.5f));
    EXPECT_LT(stage.amount, 1.0f);
    ticks(stage, 1, on(), chord(0.5f));
    EXPECT_FLOAT_EQ(stage.amount, 1.0f);

    // The ramps arrive at their targets over one tick of samples.
    const float target = stage.tailGain.target;
    for (int i = 0; i < 32; ++i)
        stage.advanceRamps();
    EXPECT_NEAR(stage.tailGain.current, target, 1e-5f);

    ReverbSympathySettings off;
    ticks(stage, 29, off, chord(0.5f));
    EXPECT_GT(stage.amount, 0.0f);
    ticks(stage, 1, off, chord(0.5f));
    // Thirty float steps may leave a rounding residue instead of an exact zero. It must still
    // count as faded out, because the hold starts on this same tick with its full 55.
    EXPECT_LE(stage.amount, 1e-6f);
    EXPECT_EQ(stage.holdCount, 55);
    // The stage stays audible through the hold and stops on its 55th tick, 85 ticks after being
    // switched off.
    ticks(stage, 54, off, chord(0.5f));
    EXPECT_TRUE(stage.isAudible());
    ticks(stage, 1, off, chord(0.5f));
    EXPECT_FALSE(stage.isAudible());
}

TEST(ReverbSympathize, RestartingDuringTheHoldKeepsTheDiffusionBuffersButFromSilenceClearsThem)
{
    struct Case
    {
        const char* name;
        int offTicks;
        bool keepsBuffers;
    };
    // Fading out takes 30 ticks and the hold 55, so 40 ticks off end inside the hold, and 100 end
    // in silence.
    const Case cases[] = {{"during the hold", 40, true}, {"after the hold", 100, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ReverbSympathize stage;
        stage.prepare(48000.0, 32);
        ticks(stage, 30, on(), chord(0.2f));
        float l = 0.0f;
        float r = 0.0f;
        for (int i = 0; i < 300; ++i)
        {
            l = i == 0 ? 1.0f : 0.0f;
            r = l;
            // The mix ramp has not moved, so the output is unchanged, but the click still enters
            // the delay lines and keeps circulating there.
            stage.diffuse(l, r);
        }
        ReverbSympathySettings off;
        ticks(stage, c.offTicks, off, chord(0.2f));
        ticks(stage, 1, on(), chord(0.2f));
        bool anyContent = false;
        for (float v : stage.allpassBuffer)
            anyContent = anyContent || v != 0.0f;
        EXPECT_EQ(anyContent, c.keepsBuffers);
    }
}

TEST(ReverbSympathize, RegisterPlacesTheShelfAndReleasedChordsKeepTheirLastValues)
{
    struct Case
    {
        float registerHeight;
        float hz;
    };
    // The frequency is linear in the register, 2000 + 4000 * height, giving 4000 Hz in the middle,
    // although the band stores its logarithm.
    const Case cases[] = {{0.0f, 2000.0f}, {1.0f, 6000.0f}, {0.5f, 4000.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.registerHeight);
        ReverbSympathize stage;
        stage.prepare(48000.0, 32);
        ticks(stage, 5, on(), chord(1.0f, c.registerHeight));
        EXPECT_NEAR(std::exp(stage.shelfL.band.targetLogHz), c.hz, 0.5f);
        // The current frequency must already match the target: a stage starting from silence does
        // not sweep its shelf in from an older place.
        EXPECT_NEAR(std::exp(stage.shelfR.band.currentLogHz), c.hz, 0.5f);

        // The chord is let go: the fade-out keeps its tension and register.
        ticks(stage, 3, on(), HarmonyAnalysis{});
        EXPECT_EQ(stage.tension, 1.0f);
        EXPECT_EQ(stage.registerPosition, c.registerHeight);
        EXPECT_NEAR(std::exp(stage.shelfL.band.targetLogHz), c.hz, 0.5f);
    }
}

TEST(ReverbSympathize, WhileAudibleTensionGlidesWithAHundredFiftyMillisecondTimeConstant)
{
    ReverbSympathize stage;
    stage.prepare(48000.0, 32);
    ticks(stage, 1, on(), chord(0.0f));
    EXPECT_EQ(stage.tension, 0.0f); // the first chord is taken at once
    // 150 ms is 225 ticks of 32 samples; one tick covers 1 - exp(-3 / 225) of the way.
    ticks(stage, 1, on(), chord(1.0f));
    EXPECT_NEAR(stage.tension, 1.0f - std::exp(-3.0f / 225.0f), 1e-5f);
    ticks(stage, 224, on(), chord(1.0f));
    // After 225 ticks the glide has covered 1 - exp(-3) = 0.9502. The 150 ms are thus the time to
    // reach 95 % of a step; the exponential itself has a constant of 75 ticks, or 50 ms.
    EXPECT_NEAR(stage.tension, 0.95f, 0.005f);
}

TEST(ReverbSympathize, DiffusionFadesInWithTheAmountAndKeepsTheLevel)
{
    ReverbSympathize stage;
    stage.prepare(48000.0, 32);
    ticks(stage, 30, on(), chord(0.0f));
    const std::vector<float> noise = []
    {
        test::TestNoise gen(17u);
        std::vector<float> v(48000);
        for (float& x : v)
            x = gen.next();
        return v;
    }();

    // Ramp D has not moved yet: the input passes untouched.
    float l = 0.3f;
    float r = -0.2f;
    stage.diffuse(l, r);
    EXPECT_EQ(l, 0.3f);
    EXPECT_EQ(r, -0.2f);

    for (int i = 0; i < 32; ++i)
        stage.advanceRamps();
    std::vector<float> out(noise.size());
    double difference = 0.0;
    for (std::size_t i = 0; i < noise.size(); ++i)
    {
        float a = noise[i];
        float b = noise[i];
        stage.diffuse(a, b);
        out[i] = a;
        difference += std::fabs(a - noise[i]);
    }
    EXPECT_GT(difference / static_cast<double>(noise.size()), 0.1);
    // Allpass diffusion smears the noise in time but keeps its level. The first 1000 samples are
    // left out while the delay lines fill.
    EXPECT_NEAR(test::rms(out, 1000, out.size()) / test::rms(noise, 1000, noise.size()), 1.0, 0.05);

    float sl = 0.5f;
    float sr = 0.5f;
    stage.shape(sl, sr);
    EXPECT_NEAR(test::toDb(sl / 0.5f), 2.4, 0.01); // no shelf for a consonant chord
}

TEST(ReverbSympathize, ShelvesInLanesSoundBitForBitAsShelfByShelf)
{
    // Two stages shape the same noise bursts while the chord moves: consonant (the shelves stay
    // off), tense with the register gliding (new coefficients every tick), let go (fade, hold,
    // off), taken up again from silence, cleared in the middle of a tick as a reset does, and at
    // the end silence, in which the shelves' states sink to the flushed floor. One runs the
    // shelves in lanes, the other shelf by shelf.
    ReverbSympathize lanes;
    ReverbSympathize plain;
    lanes.prepare(48000.0, 32);
    plain.prepare(48000.0, 32);
    plain.useLanes = false;
    test::TestNoise noise(23u);
    const int n = static_cast<int>(3.0 * 48000.0);
    int samplesInLanes = 0;
    double shelved = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double t = static_cast<double>(i) / 48000.0;
        if (i % 32 == 0)
        {
            ReverbSympathySettings s = on();
            // The gap from 0.9 to 1.1 s is 300 ticks, well over the 85 needed for fade and hold,
            // so the stage restarts from real silence.
            s.enabled = t < 0.9 || t >= 1.1;
            const float tension = t < 0.3 ? 0.0f : t < 1.1 ? 1.0f : 0.8f;
            const float registerHeight = static_cast<float>(std::fmod(t, 0.6) / 0.6);
            lanes.setTick(s, chord(tension, registerHeight));
            plain.setTick(s, chord(tension, registerHeight));
        }
        // Sample 62407 is seven samples into a tick, so the clear does not coincide with a
        // setTick.
        if (i == static_cast<int>(1.3 * 48000.0) + 7)
        {
            lanes.clear();
            plain.clear();
        }
        const float burst = t < 1.6 && std::fmod(t, 0.25) < 0.1 ? 0.7f : 0.0f;
        // Noise is drawn before the audibility check, so skipped samples do not shift the
        // sequence.
        const float inL = burst * noise.next();
        const float inR = burst * noise.next();
        if (!lanes.isAudible())
        {
            ASSERT_FALSE(plain.isAudible()) << i;
            continue;
        }
        float l1 = inL, r1 = inR, l2 = inL, r2 = inR;
        samplesInLanes += lanes.shelvesInLanes ? 1 : 0;
        // Read before advanceRamps moves it, so that it is the gain shape applies to this very
        // sample.
        const float makeup = lanes.makeupGain.current;
        lanes.shape(l1, r1);
        plain.shape(l2, r2);
        lanes.advanceRamps();
        plain.advanceRamps();
        // Comparing bit patterns is stricter than comparing floats, which would let 0.0 and -0.0
        // pass as equal.
        ASSERT_EQ(std::bit_cast<std::uint32_t>(l1), std::bit_cast<std::uint32_t>(l2)) << i;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(r1), std::bit_cast<std::uint32_t>(r2)) << i;
        shelved += std::fabs(static_cast<double>(l1) - static_cast<double>(inL * makeup));
    }
    // Makes sure the lane path really ran for over a quarter of the samples; otherwise the two
    // stages could agree by taking the same path.
    EXPECT_GT(samplesInLanes, n / 4);
    // The shelves did shape the sound: the output is not the input with the makeup gain.
    EXPECT_GT(shelved / n, 1e-3);
    // Handed back, the states are the same, and the silence flushed them to zero.
    lanes.giveShelfLanes();
    for (const auto& [a, b] :
         {std::pair{&lanes.shelfL, &plain.shelfL}, std::pair{&lanes.shelfR, &plain.shelfR}})
    {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(a->state.ic1eq), std::bit_cast<std::uint32_t>(b->state.ic1eq));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(a->state.ic2eq), std::bit_cast<std::uint32_t>(b->state.ic2eq));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(a->mix.m1), std::bit_cast<std::uint32_t>(b->mix.m1));
        EXPECT_EQ(a->state.ic1eq, 0.0f);
        EXPECT_EQ(a->state.ic2eq, 0.0f);
    }
}
