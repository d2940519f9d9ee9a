/*
 * Runs the plate reverb on silence and on impulses and checks how its decay control sets the late
 * network, the trim and the diffusers. The plate runs its own control ticks inside process, so a
 * single silent sample after prepare is enough to bring the settings into force. The last two
 * arguments of process are the gains of the early and the late part, and setting one to zero
 * isolates the other. Decay runs against the character: 0 gives the longest tail and 1 the
 * shortest.
 */
#include "engine/effects/ReverbPlate.h"

#include "ReverbTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace zavrin;

namespace
{

// An impulse of `amplitude` through the plate at a fixed decay; both parts at full gain.
test::StereoSignal impulseResponse(ReverbPlate& plate, float decay, std::size_t count, float inL, float inR)
{
    test::StereoSignal out;
    out.left.resize(count);
    out.right.resize(count);
    // The impulse lasts for sample 0 alone. The decay is passed with each sample and stays the
    // same, so no control change disturbs the measured tail.
    for (std::size_t i = 0; i < count; ++i)
        plate.process(i == 0 ? inL : 0.0f, i == 0 ? inR : 0.0f, decay, out.left[i], out.right[i], 1.0f, 1.0f);
    return out;
}

} // namespace

TEST(ReverbPlate, DecayControlSpansFourPointEightFiveToHalfASecond)
{
    struct Case
    {
        const char* name;
        float decay;
        float t60;
        float trimDb;
        float bassRatio;
        float highRatio;
    };
    // At decay 0 the 4.85 s are 5 s x 0.97. The other end, 0.532 s, lies below the 5 x 0.14 x 0.97
    // = 0.679 s that the formula in the next test would give there, so that formula does not hold
    // over the whole range.
    const Case cases[] = {
        {"character 1, the longest", 0.0f, 4.85f, -2.5f, 1.055f, 0.805f},
        {"character 0, the shortest", 1.0f, 0.532f, 4.7f, 0.945f, 1.0f},
        {"below the range counts as the longest", -0.5f, 4.85f, -2.5f, 1.055f, 0.805f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ReverbPlate plate;
        plate.prepare(48000.0);
        float l = 0.0f;
        float r = 0.0f;
        plate.process(0.0f, 0.0f, c.decay, l, r, 1.0f, 1.0f);
        EXPECT_NEAR(plate.late.lastT60, c.t60, 1e-4f);
        EXPECT_NEAR(test::toDb(plate.wetGain), c.trimDb, 1e-3);
        EXPECT_NEAR(plate.lateSettings.bassRatio, c.bassRatio, 1e-4f);
        EXPECT_NEAR(plate.lateSettings.highRatio, c.highRatio, 1e-4f);
        EXPECT_EQ(plate.lateSettings.crossfeed, 0.0f);
        // The settings keep the fraction, 843.84 samples here; rounding is left to the late
        // network.
        EXPECT_NEAR(plate.lateSettings.delays[0], 48000.0f * 0.01758f, 1e-2f);
        EXPECT_NEAR(plate.lateSettings.modDepth, 17.66f, 0.01f);
    }
}

TEST(ReverbPlate, MeasuredMidBandDecayFollowsTheDefaultCharacter)
{
    ReverbPlate plate;
    plate.prepare(48000.0);
    // Character 0.5: 5 s x 0.14^0.5 x 0.97.
    const test::StereoSignal out = impulseResponse(plate, 0.5f, 3 * 48000, 0.5f, 0.5f);
    // Bass and highs decay at their own ratios of the T60, so the response is limited to a band
    // around 700 Hz before the mid decay is measured.
    const std::vector<float> midL = test::bandPassed(out.left, 700.0, 48000.0);
    const std::vector<float> midR = test::bandPassed(out.right, 700.0, 48000.0);
    EXPECT_NEAR(test::measureT60(midL, midR, 48000.0), 1.8147, 0.1 * 1.8147);
}

TEST(ReverbPlate, TheChannelsStaySeparate)
{
    ReverbPlate plate;
    plate.prepare(44100.0);
    const test::StereoSignal out = impulseResponse(plate, 0.3f, 44100, 1.0f, 0.0f);
    EXPECT_GT(test::rms(out.left, 0, out.left.size()), 1e-3);
    // Exact zero holds because the plate sets the crossfeed of its late network to 0 and nothing
    // else mixes the sides.
    EXPECT_EQ(test::rms(out.right, 0, out.right.size()), 0.0);
}

TEST(ReverbPlate, DiffuserLengthsFollowTheRateWithShorterRightTwins)
{
    struct Case
    {
        double rate;
        int earlyFirstL;
        int earlyFirstR;
        int lateFirstL;
        int lateFirstR;
    };
    // 0.37 ms and 4.13 ms at each rate: int(t r) + 1 on the left, int(t r) - k on the right.
    const Case cases[] = {
        {44100.0, 17, 16, 183, 181}, {48000.0, 18, 17, 199, 197}, {384000.0, 72, 71, 793, 791}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rate);
        ReverbPlate plate;
        plate.prepare(c.rate);
        EXPECT_EQ(plate.earlyDiffusersL[0].length, c.earlyFirstL);
        EXPECT_EQ(plate.earlyDiffusersR[0].length, c.earlyFirstR);
        EXPECT_EQ(plate.lateDiffusersL[0].length, c.lateFirstL);
        EXPECT_EQ(plate.lateDiffusersR[0].length, c.lateFirstR);
        EXPECT_LE(plate.lateTapsR[11], plate.predelay.maxTap);
    }
}

TEST(ReverbPlate, TheFirstEarlyTapPassesTheEqualisedInputInTheSameSample)
{
    ReverbPlate plate;
    plate.prepare(48000.0);
    float l = 0.0f;
    float r = 0.0f;
    // The late gain of 0 leaves the early part alone in the output.
    plate.process(1.0f, 0.0f, 0.5f, l, r, 1.0f, 0.0f);
    // For an impulse the first output of a biquad chain is the product of the b0 terms; each of
    // the six empty early allpasses passes -0.7 of its input.
    const float inputEq = plate.inputHighpass[0].b0 * plate.inputBell[0].b0 * plate.inputLowpass[0].b0;
    const float outputEq = plate.outputLowBell[0].b0 * plate.outputMidBell[0].b0;
    // The six negative factors multiply to +0.1176, so the expected sign is that of the filter
    // gains. Changing the number of early allpasses would change both the sign and the size of
    // this product.
    const float expected = std::pow(-0.7f, 6.0f) * 0.6936045f * inputEq * outputEq;
    EXPECT_NEAR(l, expected, 1e-6f);
    // Without a lower bound, a tap that arrives a sample late and a tiny expected value could pass
    // together.
    EXPECT_GT(std::fabs(l), 0.01f);
}

TEST(ReverbPlate, AResetLetsTheNextTickSetTheTrimWithoutARamp)
{
    ReverbPlate plate;
    plate.prepare(48000.0);
    float l = 0.0f;
    float r = 0.0f;
    for (int i = 0; i < 64; ++i)
        plate.process(0.0f, 0.0f, 0.0f, l, r, 1.0f, 1.0f);
    plate.process(0.0f, 0.0f, 1.0f, l, r, 1.0f, 1.0f);
    // A gain that jumped would already stand at +4.7 dB here, so a value below 0 dB proves the
    // ramp.
    EXPECT_LT(test::toDb(plate.wetGain), 0.0); // ramping up from -2.5 dB over the tick

    plate.reset();
    plate.process(0.0f, 0.0f, 1.0f, l, r, 1.0f, 1.0f);
    // The same controls now reach the full trim in one sample, because after a reset there is no
    // earlier gain to ramp from.
    EXPECT_NEAR(test::toDb(plate.wetGain), 4.7, 1e-3);
}
