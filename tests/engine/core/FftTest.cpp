/*
 * Checks an in-place Fourier transform on separate real and imaginary arrays. Small lengths are
 * compared with the defining sum, and impulse, tone and round trip check known properties. Later
 * tests demand the same bits as referenceTransform, so they also fix the order of the float
 * operations. Since the transforms overwrite their input, expected values and copies have to be
 * taken before the call.
 */
#include "engine/core/Fft.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

using namespace zavrin;

namespace
{

struct Signal
{
    std::vector<float> re;
    std::vector<float> im;
};

// The seed fixes the data, and real and imaginary parts are drawn in turn, so a length and seed
// give the same signal on each run.
Signal randomSignal(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    Signal s{std::vector<float>(static_cast<std::size_t>(n)),
             std::vector<float>(static_cast<std::size_t>(n))};
    for (int i = 0; i < n; ++i)
    {
        s.re[static_cast<std::size_t>(i)] = dist(rng);
        s.im[static_cast<std::size_t>(i)] = dist(rng);
    }
    return s;
}

// The defining sum, in double precision.
std::vector<std::complex<double>> directTransform(const Signal& s, double sign)
{
    // A sign of -1 gives the forward transform, +1 the inverse without its factor 1/n, which the
    // inverse test divides out itself.
    const std::size_t n = s.re.size();
    std::vector<std::complex<double>> out(n);
    for (std::size_t k = 0; k < n; ++k)
    {
        for (std::size_t j = 0; j < n; ++j)
        {
            // Whole turns do not change the factor, so j * k is reduced modulo n first. This keeps
            // the angle under one turn and its rounding small: with n = 8, j = 5 and k = 7, 35
            // becomes 3.
            const double angle =
                sign * 2.0 * std::numbers::pi * static_cast<double>(j * k % n) / static_cast<double>(n);
            out[k] += std::complex<double>(s.re[j], s.im[j]) * std::polar(1.0, angle);
        }
    }
    return out;
}

} // namespace

TEST(Fft, ForwardTransformMatchesTheDefiningSum)
{
    for (int n : {2, 4, 8, 32, 256})
    {
        SCOPED_TRACE(n);
        Signal s = randomSignal(n, static_cast<unsigned>(n));
        const auto expected = directTransform(s, -1.0);
        fftForward(s.re.data(), s.im.data(), n);
        // A bin sums n terms, so the allowed error grows with the length: 2e-5 for n = 2, 2.56e-3
        // for n = 256.
        const float tolerance = 1e-5f * static_cast<float>(n);
        for (std::size_t k = 0; k < expected.size(); ++k)
        {
            EXPECT_NEAR(s.re[k], expected[k].real(), tolerance) << "bin " << k;
            EXPECT_NEAR(s.im[k], expected[k].imag(), tolerance) << "bin " << k;
        }
    }
}

TEST(Fft, InverseTransformMatchesTheScaledConjugateSum)
{
    const int n = 64;
    Signal s = randomSignal(n, 7);
    const auto expected = directTransform(s, 1.0);
    fftInverse(s.re.data(), s.im.data(), n);
    for (std::size_t k = 0; k < expected.size(); ++k)
    {
        EXPECT_NEAR(s.re[k], expected[k].real() / n, 1e-6) << "bin " << k;
        EXPECT_NEAR(s.im[k], expected[k].imag() / n, 1e-6) << "bin " << k;
    }
}

TEST(Fft, ImpulseGivesAFlatSpectrumAndComesBack)
{
    std::vector<float> re{1, 0, 0, 0, 0, 0, 0, 0};
    std::vector<float> im(8, 0.0f);
    fftForward(re.data(), im.data(), 8);
    for (int k = 0; k < 8; ++k)
    {
        EXPECT_FLOAT_EQ(re[static_cast<std::size_t>(k)], 1.0f);
        EXPECT_FLOAT_EQ(im[static_cast<std::size_t>(k)], 0.0f);
    }
    fftInverse(re.data(), im.data(), 8);
    EXPECT_FLOAT_EQ(re[0], 1.0f);
    for (int k = 1; k < 8; ++k)
        EXPECT_NEAR(re[static_cast<std::size_t>(k)], 0.0f, 1e-7f);
}

TEST(Fft, RoundTripRestoresTheInputWithoutAllocating)
{
    const int n = 4096;
    Signal s = randomSignal(n, 11);
    const Signal original = s;
    // Counting starts after the signal and its copy exist, so their own allocations are left out.
    test::AllocationScope scope;
    fftForward(s.re.data(), s.im.data(), n);
    fftInverse(s.re.data(), s.im.data(), n);
    EXPECT_EQ(scope.count(), 0);
    for (std::size_t i = 0; i < s.re.size(); ++i)
    {
        ASSERT_NEAR(s.re[i], original.re[i], 1e-4f) << i;
        ASSERT_NEAR(s.im[i], original.im[i], 1e-4f) << i;
    }
}

TEST(Fft, ATonePeaksInItsBin)
{
    const int n = 1024;
    std::vector<float> re(n);
    std::vector<float> im(n, 0.0f);
    for (int i = 0; i < n; ++i)
        re[static_cast<std::size_t>(i)] = std::cos(2.0f * std::numbers::pi_v<float> * 37.0f * i / n);
    fftForward(re.data(), im.data(), n);
    for (int k = 0; k < n; ++k)
    {
        const float magnitude = std::hypot(re[static_cast<std::size_t>(k)], im[static_cast<std::size_t>(k)]);
        // A real cosine splits evenly between its bin and the mirrored one, here 37 and 987, each
        // with half of n, 512.
        if (k == 37 || k == n - 37)
            EXPECT_NEAR(magnitude, n / 2.0f, 0.05f) << k;
        else
            EXPECT_LT(magnitude, 0.05f) << k;
    }
}

TEST(Fft, LengthsItCannotTransformLeaveTheDataAlone)
{
    for (int n : {-4, 0, 1, 3, 6, 12})
    {
        SCOPED_TRACE(n);
        // Twelve values, as many as the largest length tried.
        std::vector<float> re{0.5f, -0.25f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f, 10.0f};
        std::vector<float> im{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f, 1.1f, 1.2f};
        const auto re0 = re;
        const auto im0 = im;
        fftForward(re.data(), im.data(), n);
        fftInverse(re.data(), im.data(), n);
        EXPECT_EQ(re, re0);
        EXPECT_EQ(im, im0);
    }
}

namespace
{

// The transform as it was written first: the twiddle factor stepped through its recurrence again in
// every block. The shipped one works each stage's factors out once; the results must not change.
void referenceTransform(float* real, float* imag, int n, bool inverse)
{
    // Puts the data in bit-reversed order; n must be a power of two. r counts along with i but
    // with its bits mirrored, so adding one starts at the top bit and carries downward. For n = 8
    // it runs 4, 2, 6, 1, 5, 3, 7.
    int r = 0;
    for (int i = 1; i < n; ++i)
    {
        int bit = n >> 1;
        while ((r & bit) != 0)
        {
            r &= ~bit;
            bit >>= 1;
        }
        r |= bit;
        // Each pair is swapped only once: with n = 8, 1 and 4 trade places at i = 1, and doing so
        // again at i = 4 would undo it.
        if (i < r)
        {
            std::swap(real[i], real[r]);
            std::swap(imag[i], imag[r]);
        }
    }
    const float sign = inverse ? 1.0f : -1.0f;
    // Each stage joins pairs of finished transforms of length half into one of length len, until a
    // single one covers all n values.
    for (int len = 2; len <= n; len <<= 1)
    {
        const float theta = sign * 2.0f * std::numbers::pi_v<float> / static_cast<float>(len);
        const float stepRe = std::cos(theta);
        const float stepIm = std::sin(theta);
        const int half = len >> 1;
        for (int block = 0; block < n; block += len)
        {
            // The factor starts again at 1 in each block, so all blocks of a stage go through the
            // same rounded values.
            float wRe = 1.0f;
            float wIm = 0.0f;
            for (int j = 0; j < half; ++j)
            {
                const int a = block + j;
                const int b = a + half;
                const float tRe = real[b] * wRe - imag[b] * wIm;
                const float tIm = real[b] * wIm + imag[b] * wRe;
                // The b half is written first because it needs the old values at a, which the two
                // additions below overwrite.
                real[b] = real[a] - tRe;
                imag[b] = imag[a] - tIm;
                real[a] += tRe;
                imag[a] += tIm;
                // Held back in a local because the new wIm still needs the old wRe.
                const float nextRe = wRe * stepRe - wIm * stepIm;
                wIm = wRe * stepIm + wIm * stepRe;
                wRe = nextRe;
            }
        }
    }
    if (inverse)
    {
        // n is a power of two, so 1/n is exact.
        const float scale = 1.0f / static_cast<float>(n);
        for (int i = 0; i < n; ++i)
        {
            real[i] *= scale;
            imag[i] *= scale;
        }
    }
}

} // namespace

TEST(Fft, StageFactorsWorkedOutOnceGiveTheSameBitsAsTheRecurrenceInEveryBlock)
{
    // Lengths that end on each of the first stages, then below, at and above the stage's chunk of
    // factors, both directions, random data with
    // signed zeros, tiny and huge values mixed in.
    for (int n : {2, 4, 8, 16, 32, 64, 128, 256, 1024, 2048, 8192})
        for (const bool inverse : {false, true})
        {
            Signal s = randomSignal(n, static_cast<unsigned>(n) + (inverse ? 7u : 0u));
            for (std::size_t i = 0; i < s.re.size(); i += 13)
            {
                // At most a few hundred huge values enter a sum, which stays near 1e33 and so
                // below the float limit of about 3.4e38. No infinity or NaN gets into the
                // comparison.
                s.re[i] = i % 2 == 0 ? -0.0f : 3.0e30f;
                s.im[(i * 7) % s.im.size()] = i % 3 == 0 ? 1.0e-30f : -0.0f;
            }
            Signal expected = s;
            referenceTransform(expected.re.data(), expected.im.data(), n, inverse);
            if (inverse)
                fftInverse(s.re.data(), s.im.data(), n);
            else
                fftForward(s.re.data(), s.im.data(), n);
            for (std::size_t i = 0; i < s.re.size(); ++i)
            {
                // Compared as bits because == treats -0.0 and 0.0 as equal, which would hide a
                // changed sign of zero.
                ASSERT_EQ(std::bit_cast<std::uint32_t>(s.re[i]), std::bit_cast<std::uint32_t>(expected.re[i]))
                    << n << " " << inverse << " " << i;
                ASSERT_EQ(std::bit_cast<std::uint32_t>(s.im[i]), std::bit_cast<std::uint32_t>(expected.im[i]))
                    << n << " " << inverse << " " << i;
            }
        }
}

TEST(Fft, RealInputGivesTheBitsOfTheTransformWithZeroImaginaryParts)
{
    // Each length that ends on one of the first stages, the tabled lengths and one beyond the
    // table; real data with signed zeros, tiny and huge values mixed in. The imaginary array starts
    // full of values the real transform must not read.
    for (int n : {2, 4, 8, 16, 32, 64, 1024, 2048, 4096})
    {
        Signal s = randomSignal(n, static_cast<unsigned>(n) + 3u);
        for (std::size_t i = 0; i < s.re.size(); i += 11)
            s.re[i] = i % 2 == 0 ? -0.0f : (i % 3 == 0 ? 1.0e-30f : -3.0e30f);
        Signal expected = s;
        // The reference gets true zeros, while s.im keeps its random values. Had the real
        // transform read them, the bits would differ.
        std::fill(expected.im.begin(), expected.im.end(), 0.0f);
        referenceTransform(expected.re.data(), expected.im.data(), n, false);
        fftForwardReal(s.re.data(), s.im.data(), n);
        for (std::size_t i = 0; i < s.re.size(); ++i)
        {
            ASSERT_EQ(std::bit_cast<std::uint32_t>(s.re[i]), std::bit_cast<std::uint32_t>(expected.re[i]))
                << n << " " << i;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(s.im[i]), std::bit_cast<std::uint32_t>(expected.im[i]))
                << n << " " << i;
        }
    }
}

TEST(Fft, RealInputOfALengthItCannotTransformLeavesTheRealPartAndZeroesTheImaginary)
{
    for (int n : {1, 3, 6, 12})
    {
        SCOPED_TRACE(n);
        std::vector<float> re{0.5f, -0.25f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f, 10.0f};
        std::vector<float> im(re.size(), 0.75f);
        const auto re0 = re;
        fftForwardReal(re.data(), im.data(), n);
        EXPECT_EQ(re, re0);
        // Only the first n imaginary values are cleared: for n = 3, entries 0 to 2 become 0 and
        // entries 3 to 11 keep 0.75.
        for (std::size_t i = 0; i < im.size(); ++i)
            EXPECT_EQ(im[i], static_cast<int>(i) < n ? 0.0f : 0.75f) << i;
    }
}
