/*
 * Runs the ladder filter and the allpass chain one sample at a time and checks them in three ways.
 * The ladder's fast step and its lane helpers must give the same bits as plain one-value forms
 * kept here or in the engine. Tiny sines measure the frequency response, which is compared with
 * the linear formulas because the saturators barely bend such signals. Loud noise, NaN and then
 * silence check that states stay bounded and come to rest at exact zeros. Filters carry state from
 * call to call, so the cases start from new objects and make their coefficients before the first
 * sample.
 */
#include "engine/voices/OtaLadder.h"
#include "engine/voices/OtaAllpassChain.h"

#include "engine/voices/LadderModel.h"
#include "engine/voices/SineResponse.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <vector>

using namespace zavrin;
using zavrin::test::isSubnormal;
using zavrin::test::onePoleLowpass;
using zavrin::test::sineResponse;
using zavrin::test::unitDelay;

namespace
{

using cd = std::complex<double>;

// The cutoffs and test frequencies below reach up to 20000 Hz, well under half of this rate, 48000
// Hz, where the bilinear form's tan(pi * fc / rate) runs off to infinity.
constexpr double kRate = 96000.0;

// The ladder's small-signal model at this test's rate.
cd linearLadder(int tap, double fc, double k, double frequency)
{
    return zavrin::test::linearLadderResponse(tap, fc, k, frequency, kRate);
}

// Deterministic loud noise.
struct Noise
{
    // The seed must not be zero: shifts and exclusive-ors of zero give zero, and the generator
    // would never leave it. Being fixed, it gives each new Noise the same sequence, so a failing
    // sample number can be reproduced.
    std::uint32_t state = 0x12345678u;
    float next(float amplitude)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Maps the 32-bit state to -amplitude..amplitude: 0x80000000 becomes 0.5, then 0. An
        // amplitude of 0 still yields zeros of both signs, because 0 times a negative number is
        // -0.0, and the bit comparisons below see that.
        return amplitude * (static_cast<float>(state) / 4294967296.0f * 2.0f - 1.0f);
    }
};

// The ladder step one value at a time, as the filter first ran it: the reference its faster form
// must match bit for bit.
struct ScalarLadder
{
    // One trapezoidal integrator state per stage. All start at zero, as the tests expect of a new
    // ladder, otherwise the first outputs would already differ.
    float s1 = 0.0f, s2 = 0.0f, s3 = 0.0f, s4 = 0.0f;

    // Solves the loop input u first, then runs the four stages in order, since each takes the
    // output its predecessor made in this same sample, and last moves the states on for the next
    // call.
    OtaLadderOut process(float x, const OtaLadderCoeffs& c)
    {
        const float a = c.a;
        // The feedback takes y4 of this same sample, which itself depends on u. For linear stages
        // y4 = a^4 u + (1 - a)(a^3 s1 + a^2 s2 + a s3 + s4), so the part that comes from the
        // states is subtracted here and c.norm accounts for the part that contains u. The stages
        // saturate only afterwards, so the solution is exact for small signals alone.
        const float u = (x * c.inputGain - c.k * (1.0f - a) * (c.a3 * s1 + c.a2 * s2 + a * s3 + s4)) * c.norm;
        // The linear stage is y = s + a(x - s); here input and state each pass the saturator
        // before they are subtracted, which limits how far one sample can move the stage.
        const float y1 = s1 + a * (otaSaturate(u) - otaSaturate(s1));
        const float y2 = s2 + a * (otaSaturate(y1) - otaSaturate(s2));
        const float y3 = s3 + a * (otaSaturate(y2) - otaSaturate(s3));
        const float y4 = s4 + a * (otaSaturate(y3) - otaSaturate(s4));
        // The trapezoidal rule mirrors the old state about the output: with s = 0.2 and y = 0.5
        // the next state is 0.8. The limiter bounds the result and turns tiny values into zero, so
        // a decaying filter really stops.
        s1 = limitFilterState(2.0f * y1 - s1);
        s2 = limitFilterState(2.0f * y2 - s2);
        s3 = limitFilterState(2.0f * y3 - s3);
        s4 = limitFilterState(2.0f * y4 - s4);
        const float g = c.outputGain;
        // The order must follow the tap constants, which index this result. The weights are
        // expanded powers of H and 1 - H, with y1..y4 as u times H..H^4: u(1 - H)^4 gives 1, -4,
        // 6, -4, 1 and 4u H^2(1 - H)^2 gives 4(y2 - 2 y3 + y4).
        return {y2 * g,
                y4 * g,
                2.0f * (y1 - y2) * g,
                4.0f * (y2 - 2.0f * y3 + y4) * g,
                (u - 2.0f * y1 + y2) * g,
                (u - 4.0f * y1 + 6.0f * y2 - 4.0f * y3 + y4) * g};
    }
};

} // namespace

// Values are compared as bit patterns because == would take +0.0 for -0.0 and would reject equal
// NaNs. The ASSERT stops at the first difference; later samples would only repeat it through the
// states.
TEST(OtaLadder4, MatchesTheOneValueAtATimeStepBitForBit)
{
    // Loud noise drives every stage into its clipper and the states into their +-8 bound; quiet
    // stretches decay through the tiny-value flush; NaN and infinities hit the guards.
    for (float k : {0.0f, 1.42f, 3.24f, 6.0f})
    {
        for (float cutoff : {40.0f, 1000.0f, 20000.0f})
        {
            SCOPED_TRACE(testing::Message() << "k " << k << " cutoff " << cutoff);
            // At low frequencies H is 1 and the loop divides the input by 1 + k, so a gain of 1 +
            // k brings the low-pass level back to that of k = 0.
            const OtaLadderCoeffs coeffs =
                makeOtaLadderCoeffs(cutoff, static_cast<float>(kRate), k, 1.0f + k, 1.5f);
            OtaLadder4 ladder;
            ScalarLadder reference;
            Noise noise;
            for (int n = 0; n < 30000; ++n)
            {
                // Six phases of 1000 samples, run through five times: noise at 40, steps of 60
                // that flip every 200 samples, noise at 2, noise at 1e-19, then two phases of
                // signed zeros.
                const int phase = n / 1000 % 6;
                // Long loud steps push the states up to the clippers' knees at +-3.
                float x = phase == 1 ? (n / 200 % 2 == 0 ? 60.0f : -60.0f)
                                     : noise.next(phase == 0   ? 40.0f
                                                  : phase == 2 ? 2.0f
                                                  : phase == 3 ? 1e-19f
                                                               : 0.0f);
                // NaN falls on samples 5, 7924, 15843 and 23762, which lie in phases 0, 1, 3 and
                // 5, with minus infinity four samples after each. The guards so meet them from
                // loud, stepped and quiet states.
                if (n % 7919 == 5)
                    x = std::nanf("");
                else if (n % 7919 == 9)
                    x = -INFINITY;
                const OtaLadderOut got = ladder.process(x, coeffs);
                const OtaLadderOut want = reference.process(x, coeffs);
                for (std::size_t tap = 0; tap < 6; ++tap)
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(got[tap]), std::bit_cast<std::uint32_t>(want[tap]))
                        << "tap " << tap << " sample " << n;
                // The states are compared as well, since a difference in one may round away in the
                // taps and show up only many samples later.
                const std::array<float, 4> states{ladder.s1, ladder.s2, ladder.s3, ladder.s4};
                const std::array<float, 4> wanted{reference.s1, reference.s2, reference.s3, reference.s4};
                for (std::size_t i = 0; i < 4; ++i)
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(states[i]),
                              std::bit_cast<std::uint32_t>(wanted[i]))
                        << "state " << i << " sample " << n;
            }
        }
    }
}

TEST(OtaLaneGuards, ClipperAndStateLimitMatchTheirOneValueFormsBitForBit)
{
    // The lane forms take their limits and magnitudes with other instructions than the one-value
    // forms; at the edges (the knees, the bounds, the flush threshold, signed zeros, infinities and
    // NaN of either sign) they must still give the same bits, in every lane.
    const float inf = std::numeric_limits<float>::infinity();
    // The loop that appends negated values also supplies the NaN with its sign bit set.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Zero, around the flush threshold, the clipper's knee, the state bound, huge, tiny, not finite.
    std::vector<float> values = {0.0f, 1e-21f,     1e-20f, 1.0000001e-20f, 9.999999e-21f,
                                 0.5f, 2.9999998f, 3.0f,   3.0000002f,     7.9999995f,
                                 8.0f, 8.000001f,  1e30f};
    values.insert(values.end(),
                  {std::numeric_limits<float>::max(), std::numeric_limits<float>::denorm_min(), inf, nan});
    // The count is taken before the loop, which grows the vector it reads from: 17 values become
    // 34.
    const std::size_t positive = values.size();
    for (std::size_t i = 0; i < positive; ++i)
        values.push_back(-values[i]);
    for (std::size_t i = 0; i < values.size(); ++i)
    {
        // Each value once in every lane, beside three others.
        for (std::size_t lane = 0; lane < 4; ++lane)
        {
            FloatLanes v{};
            // Puts value i into the chosen lane and the values 7, 14 and 21 places further on into
            // the lanes after it, wrapping round. With i = 30 and lane 1 the lanes 0 to 3 hold
            // values 17, 30, 3 and 10.
            for (std::size_t j = 0; j < 4; ++j)
                v[j] = values[(i + (j + 4 - lane) % 4 * 7) % values.size()];
            const FloatLanes clipped = otaSaturateLanes(v);
            const FloatLanes limited = limitFilterStateLanes(v);
            for (std::size_t j = 0; j < 4; ++j)
            {
                SCOPED_TRACE(testing::Message() << "value " << v[j] << " (bits " << std::hex
                                                << std::bit_cast<std::uint32_t>(v[j]) << ") in lane " << j);
                // Bits again, because EXPECT_EQ on floats would fail for NaN against NaN and pass
                // for +0.0 against -0.0.
                EXPECT_EQ(std::bit_cast<std::uint32_t>(clipped[j]),
                          std::bit_cast<std::uint32_t>(otaSaturate(v[j])));
                EXPECT_EQ(std::bit_cast<std::uint32_t>(limited[j]),
                          std::bit_cast<std::uint32_t>(limitFilterState(v[j])));
            }
        }
    }
}

TEST(OtaKneeFeedback, InterpolatesTheKneeTableBetweenItsAnchors)
{
    struct Case
    {
        const char* name;
        int tap;
        float resonance;
        float expected;
    };
    // The cases imply anchors at 0, 0.25, 0.5, 0.65 and 0.765 with straight lines between them.
    // For HP 12, 0.55 lies a third of the way from 0.5 to 0.65, so a third of the rise of 0.38 is
    // added to 2.08. Outside the range the nearest end holds.
    const Case cases[] = {
        {"LP 24 at the top", kOtaLowpass24, 0.765f, 1.42f},
        {"HP 24 at the top", kOtaHighpass24, 0.765f, 3.24f},
        {"LP 24 at rest keeps a little feedback", kOtaLowpass24, 0.0f, 0.14f},
        {"LP 12 halfway between 0.25 and 0.5", kOtaLowpass12, 0.375f, 0.25f},
        {"BP 12 on the 0.5 anchor", kOtaBandpass12, 0.5f, 0.63f},
        {"BP 6 two thirds into the top segment", kOtaBandpass6, 0.65f + 0.115f * 2.0f / 3.0f,
         0.99f + 0.43f * 2.0f / 3.0f},
        {"HP 12 is silent up to 0.25", kOtaHighpass12, 0.25f, 0.0f},
        {"HP 12 jumps in the second segment", kOtaHighpass12, 0.375f, 1.04f},
        {"HP 12 a third into the third segment", kOtaHighpass12, 0.55f, 2.08f + 0.38f / 3.0f},
        {"above the top is the top", kOtaLowpass12, 0.95f, 1.19f},
        {"below zero is zero", kOtaLowpass24, -0.3f, 0.14f},
        {"NaN is no resonance", kOtaBandpass6, std::nanf(""), 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(otaKneeFeedback(c.tap, c.resonance), c.expected, 1e-5f);
    }
}

TEST(OtaLadder4, SmallSignalsFollowTheLinearLadder)
{
    struct Case
    {
        int tap;
        double k;
        double frequency;
    };
    const double fc = 2000.0;
    // At the corner H^4 is -1/4, so feedback lifts the response there: LP 24 with k = 1.42 gives
    // 0.25 / (1 - 0.355) = 0.388, and HP 24 with k = 3.24 gives 0.25 / (1 - 0.81) = 1.316.
    const Case cases[] = {
        {kOtaLowpass12, 0.0, 200.0},    {kOtaLowpass12, 0.0, 2000.0},   {kOtaLowpass24, 0.0, 2000.0},
        {kOtaLowpass24, 1.42, 2000.0},  {kOtaLowpass24, 1.42, 8000.0},  {kOtaBandpass6, 0.0, 2000.0},
        {kOtaBandpass6, 1.0, 500.0},    {kOtaBandpass12, 1.44, 2000.0}, {kOtaHighpass12, 0.0, 2000.0},
        {kOtaHighpass12, 2.86, 2000.0}, {kOtaHighpass24, 3.24, 2000.0}, {kOtaHighpass24, 0.0, 20000.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "tap " << c.tap << " k " << c.k << " at " << c.frequency);
        OtaLadder4 ladder;
        const OtaLadderCoeffs coeffs = makeOtaLadderCoeffs(static_cast<float>(fc), static_cast<float>(kRate),
                                                           static_cast<float>(c.k), 1.0f, 1.0f);
        // A level of 1e-3 keeps the saturators close to linear. 9600 samples hold whole cycles of
        // every frequency in the table, for example 20 cycles at 200 Hz.
        const cd measured =
            sineResponse([&](float x) { return ladder.process(x, coeffs)[static_cast<std::size_t>(c.tap)]; },
                         c.frequency, kRate, 1e-3, 20000, 9600);
        const double expected = std::abs(linearLadder(c.tap, fc, c.k, c.frequency));
        // The ratio makes the tolerance 0.2 percent of the response, so strongly attenuated cases
        // are held as tightly as loud ones.
        EXPECT_NEAR(std::abs(measured) / expected, 1.0, 2e-3);
    }
}

// At the corner both H and 1 - H have magnitude 0.7071. Two of them make 0.5 and four make 0.25;
// the band-pass factors 2 and 4 bring 0.5 and 0.25 back up to 1.
TEST(OtaLadder4, AtTheCornerEachStageIsThreeDecibelsDown)
{
    // Without feedback the responses at the corner have these exact levels.
    const double expected[] = {0.5, 0.25, 1.0, 1.0, 0.5, 0.25};
    for (int tap = 0; tap < 6; ++tap)
    {
        SCOPED_TRACE(tap);
        OtaLadder4 ladder;
        const OtaLadderCoeffs coeffs =
            makeOtaLadderCoeffs(3000.0f, static_cast<float>(kRate), 0.0f, 1.0f, 1.0f);
        const cd measured =
            sineResponse([&](float x) { return ladder.process(x, coeffs)[static_cast<std::size_t>(tap)]; },
                         3000.0, kRate, 1e-3, 4000, 9600);
        EXPECT_NEAR(std::abs(measured), expected[tap], 2e-3);
    }
}

// The doubled input meets gains of 0.5 and 2.0, so the output should be 2 * 0.5 * 2.0 = 2 times
// the plain one. The signal is small enough that saturation cannot spoil the proportion.
TEST(OtaLadder4, GainsScaleInputAndOutput)
{
    OtaLadder4 plain;
    OtaLadder4 scaled;
    const OtaLadderCoeffs unit = makeOtaLadderCoeffs(1000.0f, static_cast<float>(kRate), 0.6f, 1.0f, 1.0f);
    const OtaLadderCoeffs gained = makeOtaLadderCoeffs(1000.0f, static_cast<float>(kRate), 0.6f, 0.5f, 2.0f);
    for (int n = 0; n < 2000; ++n)
    {
        const float x = 1e-3f * std::sin(0.05f * static_cast<float>(n));
        const OtaLadderOut a = plain.process(x, unit);
        const OtaLadderOut b = scaled.process(2.0f * x, gained);
        for (std::size_t tap = 0; tap < 6; ++tap)
            ASSERT_NEAR(b[tap], 2.0f * a[tap], 1e-6f) << "tap " << tap << " sample " << n;
    }
}

TEST(OtaLadder4, StatesStayBoundedAndDecayToExactZero)
{
    for (float k : {0.0f, 1.42f, 3.24f, 6.0f})
    {
        SCOPED_TRACE(k);
        OtaLadder4 ladder;
        const OtaLadderCoeffs coeffs =
            makeOtaLadderCoeffs(5000.0f, static_cast<float>(kRate), k, 1.0f + k, 1.0f);
        Noise noise;
        for (int n = 0; n < 20000; ++n)
        {
            const OtaLadderOut out = ladder.process(noise.next(50.0f), coeffs);
            for (float v : {ladder.s1, ladder.s2, ladder.s3, ladder.s4})
                ASSERT_LE(std::fabs(v), 8.0f);
            for (float v : out)
                ASSERT_TRUE(std::isfinite(v));
        }
        // A NaN input is cleared out of the states instead of staying in them.
        ladder.process(std::nanf(""), coeffs);
        bool silent = false;
        // Stops as soon as the states are zero; the limit of 200000 samples is about two seconds
        // at this rate.
        for (int n = 0; n < 200000 && !silent; ++n)
        {
            const OtaLadderOut out = ladder.process(0.0f, coeffs);
            for (float v : {ladder.s1, ladder.s2, ladder.s3, ladder.s4, out[0], out[5]})
            {
                ASSERT_FALSE(isSubnormal(v)) << "sample " << n;
            }
            // An exact zero is reachable only because the state limiter flushes tiny values; a
            // plain exponential decay would first creep through the subnormal range, which the
            // checks above forbid.
            silent = ladder.s1 == 0.0f && ladder.s2 == 0.0f && ladder.s3 == 0.0f && ladder.s4 == 0.0f;
        }
        // With the strongest feedback the saturated ladder keeps singing on its own; every
        // setting the filter uses falls silent.
        if (k < 4.0f)
        {
            // H^4 is -1/4 at the corner, so the loop gain there is k / 4 and reaches 1 at k = 4.
            // For k = 3.24 it is 0.81 and the ringing dies; for k = 6 it is 1.5.
            EXPECT_TRUE(silent);
        }
    }
}

TEST(OtaAllpassChain, SmallSignalsFollowTheLinearChain)
{
    struct Case
    {
        int stages;
        double feedback;
        double frequency;
    };
    const double fc = 1500.0;
    const Case cases[] = {
        {4, 0.0, 300.0},   {4, 0.0, 1500.0},  {4, 0.0, 6000.0},  {8, 0.0, 1500.0}, {4, 0.85, 600.0},
        {4, -0.85, 600.0}, {8, 0.85, 2500.0}, {8, -0.85, 200.0}, {4, 0.85, 20.0},
    };
    // For 1500 Hz this gives g = 0.0491, a = 0.0468 and c = -0.906. Taking c from the rounded
    // float a keeps the formula on the very coefficient the chain is run with.
    const double g = std::tan(std::numbers::pi * fc / kRate);
    const float a = static_cast<float>(g / (1.0 + g));
    const double c = 2.0 * a - 1.0;
    for (const auto& tc : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << tc.stages << " stages, feedback " << tc.feedback << " at " << tc.frequency);
        const cd zi = unitDelay(tc.frequency, kRate);
        // A stage is twice the one-pole low-pass minus its input, which has magnitude 1 at every
        // frequency and turns the phase by 90 degrees at fc. Four stages there make a full turn,
        // so without feedback chain and mix are both 1.
        const cd chain = std::pow((c + zi) / (1.0 + c * zi), tc.stages);
        // The output is fed back one sample later.
        const cd wet = chain / (1.0 - tc.feedback * zi * chain);
        const cd mix = 0.5 * (1.0 + wet);
        for (const bool measureMix : {false, true})
        {
            OtaAllpassChain ap;
            // The stage count is a template argument, so it has to be chosen by a branch. The last
            // argument does not appear in the expected response: at this level it has no effect on
            // the gain.
            const auto run = [&](float x)
            {
                const OtaAllpassOut out = tc.stages == 4
                                              ? ap.run<4>(x, a, static_cast<float>(tc.feedback), 0.45f)
                                              : ap.run<8>(x, a, static_cast<float>(tc.feedback), 0.31f);
                return measureMix ? out.mix : out.wet;
            };
            const cd measured = sineResponse(run, tc.frequency, kRate, 1e-3, 48000, 19200);
            const cd expected = measureMix ? mix : wet;
            // Relative above 1 and absolute below. Feedback of 0.85 can raise the wet signal to 1
            // / 0.15 = 6.7, where 0.013 is allowed, while deep notches keep the plain 0.002.
            EXPECT_NEAR(std::abs(measured), std::abs(expected), 2e-3 * std::max(1.0, std::abs(expected)))
                << (measureMix ? "mix" : "wet");
        }
    }
}

TEST(OtaAllpassChain, LoudInputStaysBoundedAndSilenceReachesExactZero)
{
    for (float feedback : {-0.85f, 0.0f, 0.85f})
    {
        SCOPED_TRACE(feedback);
        OtaAllpassChain ap;
        Noise noise;
        for (int n = 0; n < 20000; ++n)
        {
            const OtaAllpassOut out = ap.run<8>(noise.next(40.0f), 0.3f, feedback, 0.31f);
            ASSERT_LE(std::fabs(out.wet), 1.0f / 0.31f + 1e-4f); // the saturated output over the drive
            ASSERT_TRUE(std::isfinite(out.mix));
        }
        ap.run<8>(std::nanf(""), 0.3f, feedback, 0.31f);
        bool silent = false;
        for (int n = 0; n < 100000 && !silent; ++n)
        {
            const OtaAllpassOut out = ap.run<8>(0.0f, 0.3f, feedback, 0.31f);
            ASSERT_FALSE(isSubnormal(out.mix));
            for (float s : ap.states)
                ASSERT_FALSE(isSubnormal(s));
            // The chain is at rest only when this value is zero together with the stage states.
            silent = ap.last == 0.0f;
            for (float s : ap.states)
                silent = silent && s == 0.0f;
        }
        EXPECT_TRUE(silent);
    }
}
