#include "engine/core/Fft.h"

#include "engine/core/FloatLanes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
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

// Each index below 2^kReversedBits with its bits in reverse order; for a shorter transform of
// 2^m points the reversed index is this one shifted right by kReversedBits - m.
constexpr int kReversedBits = 11;
constexpr int kReversedLength = 1 << kReversedBits;
constexpr auto kReversed = []
{
    std::array<std::uint16_t, kReversedLength> table{};
    for (int i = 0; i < kReversedLength; ++i)
    {
        int reversed = 0;
        for (int b = 0; b < kReversedBits; ++b)
            if ((i & (1 << b)) != 0)
                reversed |= 1 << (kReversedBits - 1 - b);
        table[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(reversed);
    }
    return table;
}();

// One butterfly: b, turned by the factor w, is added to a and taken from b.
inline void butterfly(float& aRe, float& aIm, float& bRe, float& bIm, float wRe, float wIm) noexcept
{
    const float tRe = bRe * wRe - bIm * wIm;
    const float tIm = bRe * wIm + bIm * wRe;
    bRe = aRe - tRe;
    bIm = aIm - tIm;
    aRe += tRe;
    aIm += tIm;
}

// The first `count` factors of the stage of length `len`, stepped through the recurrence from 1.
void stageFactors(float sign, int len, int count, float* factorRe, float* factorIm) noexcept
{
    const float theta = sign * 2.0f * std::numbers::pi_v<float> / static_cast<float>(len);
    const float stepRe = std::cos(theta);
    const float stepIm = std::sin(theta);
    float wRe = 1.0f;
    float wIm = 0.0f;
    for (int c = 0; c < count; ++c)
    {
        factorRe[c] = wRe;
        factorIm[c] = wIm;
        const float nextRe = wRe * stepRe - wIm * stepIm;
        wIm = wRe * stepIm + wIm * stepRe;
        wRe = nextRe;
    }
}

// A stage whose blocks hold `Half` butterflies, each block read whole before it is written.
template <int Half>
void fixedStage(float* real, float* imag, int n, const float* factorRe, const float* factorIm) noexcept
{
    for (int block = 0; block < n; block += 2 * Half)
    {
        float aRe[Half];
        float aIm[Half];
        float bRe[Half];
        float bIm[Half];
        for (int c = 0; c < Half; ++c)
        {
            aRe[c] = real[block + c];
            aIm[c] = imag[block + c];
            bRe[c] = real[block + Half + c];
            bIm[c] = imag[block + Half + c];
        }
        for (int c = 0; c < Half; ++c)
            butterfly(aRe[c], aIm[c], bRe[c], bIm[c], factorRe[c], factorIm[c]);
        for (int c = 0; c < Half; ++c)
        {
            real[block + c] = aRe[c];
            imag[block + c] = aIm[c];
            real[block + Half + c] = bRe[c];
            imag[block + Half + c] = bIm[c];
        }
    }
}

// Compiled twice (see FloatLanes.h): the butterflies of a chunk are one loop over arrays, which the
// wider build runs eight at a time with the same float operations.
ZAVRIN_WIDE_CLONES void transform(float* real, float* imag, int n, bool inverse) noexcept
{
    // Any other length would walk the bit-reversed index past the end of the arrays.
    if (n < 2 || !isPowerOfTwo(n))
        return;

    // Bit-reversal permutation: up to the table's length by lookup, beyond it with r counting in
    // reversed bit order alongside i.
    if (n <= kReversedLength)
    {
        const int shift = kReversedBits - std::countr_zero(static_cast<unsigned>(n));
        for (int i = 1; i < n; ++i)
        {
            const int r = kReversed[static_cast<std::size_t>(i)] >> shift;
            if (i < r)
            {
                std::swap(real[i], real[r]);
                std::swap(imag[i], imag[r]);
            }
        }
    }
    else
    {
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
    }

    // Every block of a stage steps its twiddle factor through the same recurrence from 1, so the
    // factors are worked out once per stage (a chunk at a time, continuing the recurrence) and each
    // butterfly uses exactly the value it always had; the butterflies of a chunk then run as a
    // plain loop over arrays. The first two stages have one and two factors: they run together on
    // each group of four, and the next two stages run their four and eight butterflies per block
    // as fixed steps, sparing short loops their setup (every butterfly's arithmetic is unchanged).
    constexpr int kChunk = 64;
    float twiddleRe[kChunk];
    float twiddleIm[kChunk];
    const float sign = inverse ? 1.0f : -1.0f;
    int len = 2;
    if (n >= 4)
    {
        float quarterRe[2];
        float quarterIm[2];
        stageFactors(sign, 4, 2, quarterRe, quarterIm);
        for (int i = 0; i < n; i += 4)
        {
            float re0 = real[i];
            float im0 = imag[i];
            float re1 = real[i + 1];
            float im1 = imag[i + 1];
            float re2 = real[i + 2];
            float im2 = imag[i + 2];
            float re3 = real[i + 3];
            float im3 = imag[i + 3];
            butterfly(re0, im0, re1, im1, 1.0f, 0.0f);
            butterfly(re2, im2, re3, im3, 1.0f, 0.0f);
            butterfly(re0, im0, re2, im2, quarterRe[0], quarterIm[0]);
            butterfly(re1, im1, re3, im3, quarterRe[1], quarterIm[1]);
            real[i] = re0;
            imag[i] = im0;
            real[i + 1] = re1;
            imag[i + 1] = im1;
            real[i + 2] = re2;
            imag[i + 2] = im2;
            real[i + 3] = re3;
            imag[i + 3] = im3;
        }
        len = 8;
    }
    if (n >= 8)
    {
        stageFactors(sign, 8, 4, twiddleRe, twiddleIm);
        fixedStage<4>(real, imag, n, twiddleRe, twiddleIm);
        len = 16;
    }
    if (n >= 16)
    {
        stageFactors(sign, 16, 8, twiddleRe, twiddleIm);
        fixedStage<8>(real, imag, n, twiddleRe, twiddleIm);
        len = 32;
    }
    for (; len <= n; len <<= 1)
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
