#include "engine/core/Fft.h"

#include "engine/core/FloatLanes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <type_traits>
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

// For each transform of 2^m points up to kReversedLength, the index pairs i < r that the
// bit-reversal permutation swaps (r is i with its m bits reversed), listed one length after another:
// the permutation walks its pairs instead of testing every index.
struct ReversalPairs
{
    static constexpr int kCount = 1953; // sum over m = 1..11 of (2^m - 2^ceil(m/2)) / 2
    std::array<std::uint16_t, kCount> low{};
    std::array<std::uint16_t, kCount> high{};
    std::array<int, kReversedBits + 2> start{}; // the pairs of 2^m points: start[m] .. start[m + 1]
};

constexpr auto kReversalPairs = []
{
    ReversalPairs pairs;
    int count = 0;
    for (int m = 0; m <= kReversedBits; ++m)
    {
        pairs.start[static_cast<std::size_t>(m)] = count;
        for (int i = 1; i < (1 << m); ++i)
        {
            const int r = kReversed[static_cast<std::size_t>(i)] >> (kReversedBits - m);
            if (i < r)
            {
                pairs.low[static_cast<std::size_t>(count)] = static_cast<std::uint16_t>(i);
                pairs.high[static_cast<std::size_t>(count)] = static_cast<std::uint16_t>(r);
                ++count;
            }
        }
    }
    pairs.start[kReversedBits + 1] = count;
    return pairs;
}();
static_assert(kReversalPairs.start[kReversedBits + 1] == ReversalPairs::kCount);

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

// The factors of the stages from kFirstTabled points up to kReversedLength, both directions, each
// stage's stepped through the same recurrence from 1 as the transform would step it (the same float
// operations in the same order, so the same bits). Filled before main; until then, and for longer
// stages, the transform steps the recurrence itself.
constexpr int kFirstTabled = 4;
constexpr int kTabledFactors = kReversedLength - kFirstTabled / 2; // 2 + 4 + ... + kReversedLength / 2

// Where the factors of the stage of length `len` start: the shorter tabled stages' halves before it.
constexpr int tabledOffset(int len) noexcept
{
    return len / 2 - kFirstTabled / 2;
}

struct StageTable
{
    alignas(64) float re[2][kTabledFactors];
    alignas(64) float im[2][kTabledFactors];
    bool ready;
};

constinit StageTable stageTable{};

[[maybe_unused]] const bool stageTableFilled = []
{
    for (int direction = 0; direction < 2; ++direction)
        for (int len = kFirstTabled; len <= kReversedLength; len <<= 1)
        {
            const int at = tabledOffset(len);
            stageFactors(direction == 1 ? 1.0f : -1.0f, len, len / 2, stageTable.re[direction] + at,
                         stageTable.im[direction] + at);
        }
    stageTable.ready = true;
    return true;
}();

// The rows a, b, c, d as columns: row k of the result holds element k of each.
[[gnu::always_inline]] inline void transposeLanes(FloatLanes a, FloatLanes b, FloatLanes c, FloatLanes d,
                                                  FloatLanes& row0, FloatLanes& row1, FloatLanes& row2,
                                                  FloatLanes& row3) noexcept
{
    const FloatLanes ab01 = shuffleLanes<0, 4, 1, 5>(a, b);
    const FloatLanes ab23 = shuffleLanes<2, 6, 3, 7>(a, b);
    const FloatLanes cd01 = shuffleLanes<0, 4, 1, 5>(c, d);
    const FloatLanes cd23 = shuffleLanes<2, 6, 3, 7>(c, d);
    row0 = shuffleLanes<0, 1, 4, 5>(ab01, cd01);
    row1 = shuffleLanes<2, 3, 6, 7>(ab01, cd01);
    row2 = shuffleLanes<0, 1, 4, 5>(ab23, cd23);
    row3 = shuffleLanes<2, 3, 6, 7>(ab23, cd23);
}

// butterfly in each lane.
[[gnu::always_inline]] inline void butterflyLanes(FloatLanes& aRe, FloatLanes& aIm, FloatLanes& bRe,
                                                  FloatLanes& bIm, FloatLanes wRe, FloatLanes wIm) noexcept
{
    const FloatLanes tRe = bRe * wRe - bIm * wIm;
    const FloatLanes tIm = bRe * wIm + bIm * wRe;
    bRe = aRe - tRe;
    bIm = aIm - tIm;
    aRe += tRe;
    aIm += tIm;
}

// The first two stages together on each group of four: one factor (1) in the first, two in the
// second. With RealInput the imaginary parts are taken as +0 rather than read (each butterfly's
// float operations are unchanged, the +0 standing where the zero it would have read stood), so the
// results are those of the transform of the same real parts with an imaginary part of +0s.
template <bool RealInput>
[[gnu::always_inline]] inline void firstTwoStages(float* real, float* imag, int n, const float* factorRe,
                                                  const float* factorIm) noexcept
{
    // Four groups at a time in lanes (lane g holding group g's values, transposed in and out),
    // each lane doing one group's operations; what is left, one group at a time.
    int i = 0;
    for (; i + 16 <= n; i += 16)
    {
        FloatLanes re0;
        FloatLanes re1;
        FloatLanes re2;
        FloatLanes re3;
        transposeLanes(loadLanes(real + i), loadLanes(real + i + 4), loadLanes(real + i + 8),
                       loadLanes(real + i + 12), re0, re1, re2, re3);
        FloatLanes im0 = splatLanes(0.0f);
        FloatLanes im1 = splatLanes(0.0f);
        FloatLanes im2 = splatLanes(0.0f);
        FloatLanes im3 = splatLanes(0.0f);
        if (!RealInput)
            transposeLanes(loadLanes(imag + i), loadLanes(imag + i + 4), loadLanes(imag + i + 8),
                           loadLanes(imag + i + 12), im0, im1, im2, im3);
        butterflyLanes(re0, im0, re1, im1, splatLanes(1.0f), splatLanes(0.0f));
        butterflyLanes(re2, im2, re3, im3, splatLanes(1.0f), splatLanes(0.0f));
        butterflyLanes(re0, im0, re2, im2, splatLanes(factorRe[0]), splatLanes(factorIm[0]));
        butterflyLanes(re1, im1, re3, im3, splatLanes(factorRe[1]), splatLanes(factorIm[1]));
        FloatLanes out0;
        FloatLanes out1;
        FloatLanes out2;
        FloatLanes out3;
        transposeLanes(re0, re1, re2, re3, out0, out1, out2, out3);
        storeLanes(real + i, out0);
        storeLanes(real + i + 4, out1);
        storeLanes(real + i + 8, out2);
        storeLanes(real + i + 12, out3);
        transposeLanes(im0, im1, im2, im3, out0, out1, out2, out3);
        storeLanes(imag + i, out0);
        storeLanes(imag + i + 4, out1);
        storeLanes(imag + i + 8, out2);
        storeLanes(imag + i + 12, out3);
    }
    for (; i < n; i += 4)
    {
        float re0 = real[i];
        float im0 = RealInput ? 0.0f : imag[i];
        float re1 = real[i + 1];
        float im1 = RealInput ? 0.0f : imag[i + 1];
        float re2 = real[i + 2];
        float im2 = RealInput ? 0.0f : imag[i + 2];
        float re3 = real[i + 3];
        float im3 = RealInput ? 0.0f : imag[i + 3];
        butterfly(re0, im0, re1, im1, 1.0f, 0.0f);
        butterfly(re2, im2, re3, im3, 1.0f, 0.0f);
        butterfly(re0, im0, re2, im2, factorRe[0], factorIm[0]);
        butterfly(re1, im1, re3, im3, factorRe[1], factorIm[1]);
        real[i] = re0;
        imag[i] = im0;
        real[i + 1] = re1;
        imag[i + 1] = im1;
        real[i + 2] = re2;
        imag[i + 2] = im2;
        real[i + 3] = re3;
        imag[i + 3] = im3;
    }
}

// Eight floats in one vector (two halves of four on the baseline processor).
using Lanes8 = float __attribute__((vector_size(32)));

// As many butterflies as Lanes holds at once, pairing a[c] with b[c] and factor c: each lane does
// butterfly's float operations in its order.
template <typename Lanes>
[[gnu::always_inline]] inline void butterflies(float* aRe, float* aIm, float* bRe, float* bIm,
                                               const float* factorRe, const float* factorIm) noexcept
{
    // Loaded and stored through memcpy (no vector passes through a call, whatever the target).
    Lanes wRe;
    Lanes wIm;
    Lanes xRe;
    Lanes xIm;
    Lanes yRe;
    Lanes yIm;
    std::memcpy(&wRe, factorRe, sizeof(Lanes));
    std::memcpy(&wIm, factorIm, sizeof(Lanes));
    std::memcpy(&xRe, bRe, sizeof(Lanes));
    std::memcpy(&xIm, bIm, sizeof(Lanes));
    std::memcpy(&yRe, aRe, sizeof(Lanes));
    std::memcpy(&yIm, aIm, sizeof(Lanes));
    const Lanes tRe = xRe * wRe - xIm * wIm;
    const Lanes tIm = xRe * wIm + xIm * wRe;
    const Lanes outBRe = yRe - tRe;
    const Lanes outBIm = yIm - tIm;
    const Lanes outARe = yRe + tRe;
    const Lanes outAIm = yIm + tIm;
    std::memcpy(bRe, &outBRe, sizeof(Lanes));
    std::memcpy(bIm, &outBIm, sizeof(Lanes));
    std::memcpy(aRe, &outARe, sizeof(Lanes));
    std::memcpy(aIm, &outAIm, sizeof(Lanes));
}

// A stage whose blocks hold `Half` (4 or 8) butterflies, run in lanes. Always inlined, so that
// each build of the transform compiles it for its own target.
template <int Half>
[[gnu::always_inline]] inline void fixedStage(float* real, float* imag, int n, const float* factorRe,
                                              const float* factorIm) noexcept
{
    using Lanes = std::conditional_t<Half == 4, FloatLanes, Lanes8>;
    static_assert(sizeof(Lanes) == Half * sizeof(float));
    for (int block = 0; block < n; block += 2 * Half)
        butterflies<Lanes>(real + block, imag + block, real + block + Half, imag + block + Half, factorRe,
                           factorIm);
}

// The `count` butterflies (a multiple of eight) that pair a[c] with b[c] = a[c + half] of one
// block, with the factors given, eight at a time.
[[gnu::always_inline]] inline void stageButterflies(float* aRe, float* aIm, int half, int count,
                                                    const float* factorRe, const float* factorIm) noexcept
{
    for (int c = 0; c < count; c += 8)
        butterflies<Lanes8>(aRe + c, aIm + c, aRe + half + c, aIm + half + c, factorRe + c, factorIm + c);
}

// Compiled twice (see FloatLanes.h): the butterflies of a chunk are one loop over arrays, which the
// wider build runs eight at a time with the same float operations.
ZAVRIN_WIDE_CLONES void transform(float* real, float* imag, int n, bool inverse, bool realInput) noexcept
{
    // Any other length would walk the bit-reversed index past the end of the arrays.
    if (n < 2 || !isPowerOfTwo(n))
        return;
    // Below four points the first stage reads the imaginary parts: give it the +0s.
    if (realInput && n < 4)
    {
        imag[0] = 0.0f;
        imag[1] = 0.0f;
        realInput = false;
    }

    // Bit-reversal permutation: up to the table's length through the listed pairs, beyond it with r
    // counting in reversed bit order alongside i.
    if (n <= kReversedLength)
    {
        const auto m = static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(n)));
        const int from = kReversalPairs.start[m];
        const int to = kReversalPairs.start[m + 1];
        for (int p = from; p < to; ++p)
        {
            const int i = kReversalPairs.low[static_cast<std::size_t>(p)];
            const int r = kReversalPairs.high[static_cast<std::size_t>(p)];
            std::swap(real[i], real[r]);
            if (!realInput)
                std::swap(imag[i], imag[r]);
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
                if (!realInput)
                    std::swap(imag[i], imag[r]);
            }
        }
    }

    // Every block of a stage steps its twiddle factor through the same recurrence from 1, so the
    // factors are taken from the table filled with that recurrence (or, for longer stages, worked
    // out once per stage a chunk at a time, continuing the recurrence) and each butterfly uses
    // exactly the value it always had; the butterflies of a block then run as a plain loop over
    // arrays. The first two stages have one and two factors: they run together on each group of
    // four, and the next two stages run their four and eight butterflies per block as fixed steps,
    // sparing short loops their setup (every butterfly's arithmetic is unchanged).
    constexpr int kChunk = 64;
    float twiddleRe[kChunk];
    float twiddleIm[kChunk];
    const float sign = inverse ? 1.0f : -1.0f;
    // The factors of the first tabled stages, from the table or worked out here.
    float quarterRe[2];
    float quarterIm[2];
    const bool tabled = stageTable.ready;
    const auto factorsOf = [&](int stageLength, float* factorRe,
                               float* factorIm) -> std::pair<const float*, const float*>
    {
        if (tabled)
        {
            const int at = tabledOffset(stageLength);
            return {stageTable.re[inverse ? 1 : 0] + at, stageTable.im[inverse ? 1 : 0] + at};
        }
        stageFactors(sign, stageLength, stageLength / 2, factorRe, factorIm);
        return {factorRe, factorIm};
    };
    int len = 2;
    if (n == 2)
    {
        // The one stage of one butterfly, whose factor is 1.
        butterfly(real[0], imag[0], real[1], imag[1], 1.0f, 0.0f);
        len = 4;
    }
    if (n >= 4)
    {
        const auto [factorRe, factorIm] = factorsOf(4, quarterRe, quarterIm);
        if (realInput)
            firstTwoStages<true>(real, imag, n, factorRe, factorIm);
        else
            firstTwoStages<false>(real, imag, n, factorRe, factorIm);
        len = 8;
    }
    if (n >= 8)
    {
        const auto [factorRe, factorIm] = factorsOf(8, twiddleRe, twiddleIm);
        fixedStage<4>(real, imag, n, factorRe, factorIm);
        len = 16;
    }
    if (n >= 16)
    {
        const auto [factorRe, factorIm] = factorsOf(16, twiddleRe, twiddleIm);
        fixedStage<8>(real, imag, n, factorRe, factorIm);
        len = 32;
    }
    // From here on a stage has at least sixteen butterflies per block: they run eight at a time.
    for (; len <= n; len <<= 1)
    {
        const int half = len >> 1;
        if (len <= kReversedLength && tabled)
        {
            const int at = tabledOffset(len);
            const float* const factorRe = stageTable.re[inverse ? 1 : 0] + at;
            const float* const factorIm = stageTable.im[inverse ? 1 : 0] + at;
            for (int block = 0; block < n; block += len)
                stageButterflies(real + block, imag + block, half, half, factorRe, factorIm);
            continue;
        }
        const float theta = sign * 2.0f * std::numbers::pi_v<float> / static_cast<float>(len);
        const float stepRe = std::cos(theta);
        const float stepIm = std::sin(theta);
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
                stageButterflies(real + block + first, imag + block + first, half, count, twiddleRe,
                                 twiddleIm);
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
    transform(real, imag, n, false, false);
}

void fftForwardReal(float* real, float* imag, int n) noexcept
{
    if (n >= 2 && isPowerOfTwo(n))
        transform(real, imag, n, false, true);
    else if (n > 0)
        std::fill(imag, imag + n, 0.0f);
}

void fftInverse(float* real, float* imag, int n) noexcept
{
    transform(real, imag, n, true, false);
}

} // namespace zavrin
