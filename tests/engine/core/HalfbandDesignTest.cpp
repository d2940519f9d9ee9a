/*
 * Checks the design of a half-rate filter and the decimator and interpolator built on it. The
 * design tests compare coefficients with reference numbers, measure levels by running cosines
 * through a decimator, and probe the limits on the requested count. The filter tests follow the
 * coefficients into the two paths, then send an impulse down and up again.
 */
#include "engine/core/HalfbandDesign.h"
#include "engine/core/HalfbandFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using namespace zavrin;

namespace
{

// Level in dB of a cosine at f (a fraction of the input Nyquist frequency) after a fresh
// decimator, measured by a least-squares fit of the settled output at its known frequency.
double decimatedLevelDb(const HalfbandDesign& design, double f)
{
    HalfbandDecimator decimator(design);
    const int settle = 512;
    const int measured = 4096;
    double cc = 0, cs = 0, ss = 0, yc = 0, ys = 0;
    for (int m = 0; m < settle + measured; ++m)
    {
        const auto input = [f](int n)
        { return static_cast<float>(std::cos(std::numbers::pi * f * n + 0.3)); };
        const double y = decimator.process(input(2 * m), input(2 * m + 1));
        if (m < settle)
            continue;
        // Output m falls on input sample 2m, so the angle per output is 2*pi*f. Above f = 0.5 the
        // tone folds but keeps the same values at whole m: 0.55 and its image 0.45 give one
        // cosine, so the fit measures the alias.
        const double c = std::cos(2.0 * std::numbers::pi * f * m);
        const double s = std::sin(2.0 * std::numbers::pi * f * m);
        cc += c * c;
        cs += c * s;
        ss += s * s;
        yc += y * c;
        ys += y * s;
    }
    // Solves the two normal equations for the cosine and sine amounts, whose hypotenuse is the
    // amplitude whatever the phase. At f = 0.5 the sine samples are about zero and det vanishes,
    // so multiples of 0.5 cannot be measured.
    const double det = cc * ss - cs * cs;
    const double a = (yc * ss - ys * cs) / det;
    const double b = (ys * cc - yc * cs) / det;
    // The floor turns silence into -600 dB instead of the logarithm of zero.
    return 20.0 * std::log10(std::max(1e-30, std::hypot(a, b)));
}

} // namespace

TEST(HalfbandDesign, TheSharedDesignIsTheSmallestThatMeetsTheTargets)
{
    const double expected[] = {0.0602974, 0.2159714, 0.4125907, 0.6043586, 0.7727157, 0.9238861};
    ASSERT_EQ(kHalfbandDesign.count, 6);
    for (int i = 0; i < 12; ++i)
    {
        SCOPED_TRACE(i);
        // The reference has seven decimals, so 5e-8 is half a unit in the last one. The
        // conditional also keeps the six-entry array from being read past its end.
        EXPECT_NEAR(kHalfbandDesign.coefficients[static_cast<std::size_t>(i)], i < 6 ? expected[i] : 0.0,
                    5e-8);
    }
    const HalfbandDesign chosen = halfband_detail::chooseDesign();
    EXPECT_EQ(chosen.coefficients, designHalfband(6).coefficients);
}

TEST(HalfbandDesign, ResponseStaysWithinTheTargets)
{
    for (double f : {0.02, 0.1, 0.25, 0.4, 0.45})
    {
        SCOPED_TRACE(testing::Message() << "passband " << f);
        EXPECT_LE(std::fabs(decimatedLevelDb(kHalfbandDesign, f)), 0.05);
    }
    for (double f : {0.55, 0.6, 0.7, 0.8, 0.9, 0.97})
    {
        SCOPED_TRACE(testing::Message() << "stopband " << f);
        EXPECT_LE(decimatedLevelDb(kHalfbandDesign, f), -70.0);
    }
    // Four coefficients fall short at the stopband edge, which is why six are chosen.
    EXPECT_GT(decimatedLevelDb(designHalfband(4), 0.55), -70.0);
}

TEST(HalfbandDesign, CountIsClampedToTheCoefficientsItCanHold)
{
    struct Case
    {
        int requested;
        int count;
    };
    const Case cases[] = {{-3, 1}, {0, 1}, {1, 1}, {7, 7}, {12, 12}, {13, 12}, {100, 12}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.requested);
        const HalfbandDesign design = designHalfband(c.requested);
        EXPECT_EQ(design.count, c.count);
        for (int i = 0; i < 12; ++i)
        {
            const double coefficient = design.coefficients[static_cast<std::size_t>(i)];
            if (i < c.count)
            {
                EXPECT_GT(coefficient, 0.0);
                EXPECT_LT(coefficient, 1.0);
            }
            else
            {
                EXPECT_EQ(coefficient, 0.0);
            }
        }
    }
}

TEST(HalfbandFilter, PathsTakeAlternateCoefficients)
{
    HalfbandPath path0;
    HalfbandPath path1;
    path0.setup(kHalfbandDesign, 0);
    path1.setup(kHalfbandDesign, 1);
    ASSERT_EQ(path0.sections, 3);
    ASSERT_EQ(path1.sections, 3);
    for (int s = 0; s < 3; ++s)
    {
        // Section s of path p takes coefficient 2s + p: path 0 gets 0, 2, 4 and path 1 gets 1, 3,
        // 5. Equality can be exact because both sides are the design's double narrowed to float.
        EXPECT_EQ(path0.coefficients[static_cast<std::size_t>(s)],
                  static_cast<float>(kHalfbandDesign.coefficients[static_cast<std::size_t>(2 * s)]));
        EXPECT_EQ(path1.coefficients[static_cast<std::size_t>(s)],
                  static_cast<float>(kHalfbandDesign.coefficients[static_cast<std::size_t>(2 * s + 1)]));
    }
}

TEST(HalfbandFilter, DownAndUpAgainKeepsLevelAndDelaysByTheTwoStages)
{
    HalfbandDecimator decimator;
    HalfbandInterpolator interpolator;
    std::vector<float> stream;
    for (int m = 0; m < 256; ++m)
    {
        float first = 0.0f;
        float second = 0.0f;
        // A single 1 in the first pair makes the stream the impulse response of both stages, so
        // its sum is the gain at zero frequency.
        interpolator.process(decimator.process(m == 0 ? 1.0f : 0.0f, 0.0f), first, second);
        stream.push_back(first);
        stream.push_back(second);
    }
    double sum = 0.0;
    std::size_t peak = 0;
    for (std::size_t i = 0; i < stream.size(); ++i)
    {
        sum += stream[i];
        if (std::fabs(stream[i]) > std::fabs(stream[peak]))
            peak = i;
    }
    EXPECT_NEAR(sum, 1.0, 1e-4) << "unity gain at low frequencies";
    // Each stage delays low frequencies by about 2.9 samples of the input rate.
    EXPECT_EQ(peak, 7u);
    EXPECT_LT(std::fabs(stream.back()), 1e-6f) << "the response dies away";
}

TEST(HalfbandFilter, ADesignWithoutCoefficientsPassesSamplesThrough)
{
    const HalfbandDesign empty;
    HalfbandInterpolator interpolator(empty);
    float first = 0.0f;
    float second = 0.0f;
    interpolator.process(0.7f, first, second);
    EXPECT_EQ(first, 0.7f);
    EXPECT_EQ(second, 0.7f);

    HalfbandDecimator decimator(empty);
    // The output is half the sum of the previous pair's second sample and this pair's first: (0 +
    // 0.4) / 2 = 0.2, then (0.6 + 0.2) / 2 = 0.4.
    EXPECT_EQ(decimator.process(0.4f, 0.6f), 0.2f); // nothing held yet
    EXPECT_EQ(decimator.process(0.2f, 0.0f), 0.4f); // the held 0.6 and the new 0.2
}
