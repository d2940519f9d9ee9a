#include "engine/core/Fft.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace zavrin
{

namespace
{

bool isPowerOfTwo(int n) noexcept
{
    return n > 0 && (n & (n - 1)) == 0;
}

void transform(float* real, float* imag, int n, bool inverse) noexcept
{
    // Any other length would walk the bit-reversed index past the end of the arrays.
    if (n < 2 || !isPowerOfTwo(n))
        return;

    // Bit-reversal permutation: r counts in reversed bit order alongside i.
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
        if (i < r)
        {
            std::swap(real[i], real[r]);
            std::swap(imag[i], imag[r]);
        }
    }

    // Every block of a stage steps its twiddle factor through the same recurrence from 1, so the
    // factors are worked out once per stage (a chunk at a time, continuing the recurrence) and each
    // butterfly uses exactly the value it always had; the butterflies of a chunk then run as a
    // plain loop over arrays.
    constexpr int kChunk = 64;
    float twiddleRe[kChunk];
    float twiddleIm[kChunk];
    const float sign = inverse ? 1.0f : -1.0f;
    for (int len = 2; len <= n; len <<= 1)
    {
        const float theta = sign * 2.0f * std::numbers::pi_v<float> / static_cast<float>(len);
        const float stepRe = std::cos(theta);
        const float stepIm = std::sin(theta);
        const int half = len >> 1;
        float wRe = 1.0f;
        float wIm = 0.0f;
        for (int first = 0; first < half; first += kChunk)
        {
            const int count = std::min(kChunk, half - first);
            for (int c = 0; c < count; ++c)
            {
                twiddleRe[c] = wRe;
                twiddleIm[c] = wIm;
                const float nextRe = wRe * stepRe - wIm * stepIm;
                wIm = wRe * stepIm + wIm * stepRe;
                wRe = nextRe;
            }
            for (int block = 0; block < n; block += len)
            {
                float* const aRe = real + block + first;
                float* const aIm = imag + block + first;
                float* const bRe = aRe + half;
                float* const bIm = aIm + half;
                for (int c = 0; c < count; ++c)
                {
                    const float tRe = bRe[c] * twiddleRe[c] - bIm[c] * twiddleIm[c];
                    const float tIm = bRe[c] * twiddleIm[c] + bIm[c] * twiddleRe[c];
                    bRe[c] = aRe[c] - tRe;
                    bIm[c] = aIm[c] - tIm;
                    aRe[c] += tRe;
                    aIm[c] += tIm;
                }
            }
        }
    }

    if (inverse)
    {
        const float scale = 1.0f / static_cast<float>(n);
        for (int i = 0; i < n; ++i)
        {
            real[i] *= scale;
            imag[i] *= scale;
        }
    }
}

} // namespace

void fftForward(float* real, float* imag, int n) noexcept
{
    transform(real, imag, n, false);
}

void fftInverse(float* real, float* imag, int n) noexcept
{
    transform(real, imag, n, true);
}

} // namespace zavrin
