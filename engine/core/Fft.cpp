#include "engine/core/Fft.h"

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

    const float sign = inverse ? 1.0f : -1.0f;
    for (int len = 2; len <= n; len <<= 1)
    {
        const float theta = sign * 2.0f * std::numbers::pi_v<float> / static_cast<float>(len);
        const float stepRe = std::cos(theta);
        const float stepIm = std::sin(theta);
        const int half = len >> 1;
        for (int block = 0; block < n; block += len)
        {
            float wRe = 1.0f;
            float wIm = 0.0f;
            for (int j = 0; j < half; ++j)
            {
                const int a = block + j;
                const int b = a + half;
                const float tRe = real[b] * wRe - imag[b] * wIm;
                const float tIm = real[b] * wIm + imag[b] * wRe;
                real[b] = real[a] - tRe;
                imag[b] = imag[a] - tIm;
                real[a] += tRe;
                imag[a] += tIm;
                const float nextRe = wRe * stepRe - wIm * stepIm;
                wIm = wRe * stepIm + wIm * stepRe;
                wRe = nextRe;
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
