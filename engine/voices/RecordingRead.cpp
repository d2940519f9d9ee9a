#include "engine/voices/RecordingRead.h"

#include "engine/core/FloatLanes.h"
#include "engine/core/ProcessorFeatures.h"

#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>

namespace zavrin
{

namespace
{

constexpr int kPiece = 64;

// Eight 16-bit samples in one register.
using ShortLanes = std::int16_t __attribute__((vector_size(16)));

// Lanes picked from two vectors of eight: 0..7 from the first, 8..15 from the second.
template <int... Lanes>
ShortLanes shuffleShorts(ShortLanes v, ShortLanes w) noexcept
{
#if defined(__clang__)
    return __builtin_shufflevector(v, w, Lanes...);
#else
    return __builtin_shuffle(v, w, ShortLanes{Lanes...});
#endif
}

float floorOfNonNegative(float x) noexcept
{
    return x >= 0.0f && x < 8388608.0f ? static_cast<float>(static_cast<std::int32_t>(x)) : std::floor(x);
}

// The four neighbours of two reads, `first` and `second`: the sample before each, at it and the two
// after it, the first read's in lanes 0..3.
ShortLanes neighbourPair(const std::int16_t* first, const std::int16_t* second) noexcept
{
    using WordLanes = std::uint64_t __attribute__((vector_size(16)));
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    std::memcpy(&a, first - 1, sizeof a);
    std::memcpy(&b, second - 1, sizeof b);
    return std::bit_cast<ShortLanes>(WordLanes{a, b});
}

// Lanes 0..3 (`High` false) or 4..7 of 16-bit samples as floats in the recording's scale.
template <bool High>
FloatLanes widened(ShortLanes v) noexcept
{
    // Each sample in the upper half of a 32-bit lane, then shifted down with its sign.
    const ShortLanes doubled =
        High ? shuffleShorts<4, 4, 5, 5, 6, 6, 7, 7>(v, v) : shuffleShorts<0, 0, 1, 1, 2, 2, 3, 3>(v, v);
    return toFloatLanes(std::bit_cast<IntLanes>(doubled) >> 16) * (1.0f / 32768.0f);
}

// The cubic of four reads at once, lane k with the neighbours y0..y3 and the fraction of read k: the
// arithmetic of readRecordingAt in each lane.
FloatLanes cubicLanes(FloatLanes y0, FloatLanes y1, FloatLanes y2, FloatLanes y3, FloatLanes f,
                      FloatLanes layerGain, FloatLanes sourceGain) noexcept
{
    const FloatLanes c1 = 0.5f * (y2 - y0);
    const FloatLanes c2 = y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3;
    const FloatLanes c3 = 0.5f * (y3 - y0) + 1.5f * (y1 - y2);
    const FloatLanes value = (((c3 * f + c2) * f + c1) * f + y1) * layerGain;
    return value * sourceGain;
}

// Four reads at once, read k at `data + at[k]` with fraction lane k: each read's four neighbours loaded
// side by side, regrouped to one lane set per neighbour, then the cubic.
[[gnu::always_inline]] inline FloatLanes readFourAt(const std::int16_t* data, std::int32_t at0,
                                                    std::int32_t at1, std::int32_t at2, std::int32_t at3,
                                                    FloatLanes fractions, FloatLanes layerGain,
                                                    FloatLanes sourceGain) noexcept
{
    const ShortLanes ab = neighbourPair(data + at0, data + at1);
    const ShortLanes cd = neighbourPair(data + at2, data + at3);
    const ShortLanes ac = shuffleShorts<0, 8, 1, 9, 2, 10, 3, 11>(ab, cd);
    const ShortLanes bd = shuffleShorts<4, 12, 5, 13, 6, 14, 7, 15>(ab, cd);
    const ShortLanes first = shuffleShorts<0, 8, 1, 9, 2, 10, 3, 11>(ac, bd);
    const ShortLanes second = shuffleShorts<4, 12, 5, 13, 6, 14, 7, 15>(ac, bd);
    return cubicLanes(widened<false>(first), widened<true>(first), widened<false>(second),
                      widened<true>(second), fractions, layerGain, sourceGain);
}

// Whether `count` reads from `position` on stay where no neighbour needs holding, so the fast walk
// needs no check. The fraction stays below 1, so one step moves the position by the whole part of
// the rate plus at most 1 (2 allowing for the rounding of the sum).
bool staysInside(const RecordingView& recording, std::int32_t position, float fraction, float rate,
                 int count) noexcept
{
    if (!(rate >= 0.0f && rate < 4194304.0f && fraction >= 0.0f && fraction < 1.0f) || position < 1)
        return false;
    const std::int64_t stepBound = static_cast<std::int64_t>(rate) + 2;
    return static_cast<std::int64_t>(position) + static_cast<std::int64_t>(count - 1) * stepBound + 2 <=
           static_cast<std::int64_t>(recording.length) - 1;
}

// One step of the read position: `fraction += rate`, then the whole part of the fraction goes to the
// position. The fraction below 1 plus a rate below 2^22 stays below 2^23, where the integer conversion
// is the floor. The fraction is carried in lane 0 of a vector (the walk between two wholes keeps it
// there); the other lanes are not read.
struct WalkByConversion
{
    float rate;

    void step(std::int32_t& position, FloatLanes& fraction) const noexcept
    {
        const float sum = fraction[0] + rate;
        const auto whole = static_cast<std::int32_t>(sum);
        position += whole;
        fraction[0] = sum - static_cast<float>(whole);
    }
};

// The same steps where the sum has one of two whole parts: the comparison of the fraction with the
// threshold picks the whole part while the sum is being added, so the walk's chain of dependent steps
// is an addition and a subtraction, with no round trip through an integer and no branch. A sum less
// its whole part is exact, so the fraction is the one the conversion gives. With `LowIsZero` (rates
// below 1) the whole part is the comparison's mask on 1 alone.
template <bool LowIsZero>
struct WalkBetweenTwoWholes
{
    FloatLanes rate;
    FloatLanes threshold;
    IntLanes lowBits;  // the whole part `low` as a float
    IntLanes flipBits; // what turns `low` into `low` + 1
    std::int32_t low;

    explicit WalkBetweenTwoWholes(const RecordingStep& step) noexcept
        : rate(splatLanes(step.rate)), threshold(splatLanes(step.threshold)), low(step.low)
    {
        const auto bits = [](float v) noexcept { return std::bit_cast<IntLanes>(splatLanes(v)); };
        lowBits = bits(static_cast<float>(step.low));
        flipBits = lowBits ^ bits(static_cast<float>(step.low + 1));
    }

    void step(std::int32_t& position, FloatLanes& fraction) const noexcept
    {
        const IntLanes above = fraction >= threshold; // all ones where the whole part is low + 1
        const FloatLanes whole =
            std::bit_cast<FloatLanes>(LowIsZero ? above & flipBits : lowBits ^ (above & flipBits));
        position += low - above[0];
        fraction = (fraction + rate) - whole;
    }
};

// The whole piece away from the ends: each group of four reads walks its positions, loads each read's
// four neighbours in one go, turns them into one lane per neighbour and runs the cubic in lanes.
template <typename Walk>
void readInside(const RecordingView& recording, std::int32_t& position, float& fraction, const Walk& walk,
                float sourceGain, float* out, int count) noexcept
{
    const std::int16_t* data = recording.data;
    const FloatLanes layerGain = splatLanes(recording.gain);
    const FloatLanes gain = splatLanes(sourceGain);
    std::int32_t p = position;
    FloatLanes f = splatLanes(fraction);
    int i = 0;
    for (; i + 4 <= count; i += 4)
    {
        std::array<std::int32_t, 4> at;
        std::array<float, 4> fractions;
        for (std::size_t k = 0; k < 4; ++k)
        {
            at[k] = p;
            fractions[k] = f[0];
            walk.step(p, f);
        }
        storeLanes(out + i, readFourAt(data, at[0], at[1], at[2], at[3], loadLanes(fractions.data()),
                                       layerGain, gain));
    }
    for (; i < count; ++i)
    {
        out[i] = readRecordingAt(recording, p, f[0]) * sourceGain;
        walk.step(p, f);
    }
    position = p;
    fraction = f[0];
}

// The fraction as a whole number of the step's units, if the read can count in them from it: an even
// number below one whole; -1 where it cannot.
std::int32_t unitsOfFraction(const RecordingStep& step, float fraction) noexcept
{
    if (step.rateUnits == 0 || !(fraction >= 0.0f && fraction < 1.0f))
        return -1;
    // Times a power of two below 2^25: exact, and below 2^24.
    const float scaled = fraction * static_cast<float>(std::int32_t{1} << step.unitShift);
    const auto units = static_cast<std::int32_t>(scaled);
    return static_cast<float>(units) == scaled && (units & 1) == 0 ? units : -1;
}

// readInside counting in units (see RecordingStep): read n of the piece is `units` + n times the
// rate's units from the start, its whole part the position it moves on by and the rest its fraction,
// so the groups of four work out their places side by side with no chain from one read to the next.
void readInsideCounting(const RecordingView& recording, std::int32_t& position, float& fraction,
                        const RecordingStep& step, std::int32_t units, float sourceGain, float* out,
                        int count) noexcept
{
    const std::int16_t* data = recording.data + position;
    const int shift = step.unitShift;
    const std::int32_t rate = step.rateUnits;
    const std::int32_t below = (std::int32_t{1} << shift) - 1;
    // One unit, 2^-shift: a unit count below 2^24 times it is exact.
    const float unit = 1.0f / static_cast<float>(std::int32_t{1} << shift);
    const FloatLanes unitLanes = splatLanes(unit);
    const FloatLanes layerGain = splatLanes(recording.gain);
    const FloatLanes gain = splatLanes(sourceGain);
    // Units from the piece's start: at most 2^24 + 64 * 2^24, inside an int32.
    IntLanes at = IntLanes{0, rate, 2 * rate, 3 * rate} + units;
    int i = 0;
    for (; i + 4 <= count; i += 4)
    {
        const IntLanes wholes = at >> shift;
        const FloatLanes fractions = toFloatLanes(at & below) * unitLanes;
        storeLanes(out + i,
                   readFourAt(data, wholes[0], wholes[1], wholes[2], wholes[3], fractions, layerGain, gain));
        at += 4 * rate;
    }
    std::int32_t total = units + i * rate;
    for (; i < count; ++i, total += rate)
        out[i] = readRecordingAt(recording, position + (total >> shift),
                                 static_cast<float>(total & below) * unit) *
                 sourceGain;
    position += total >> shift;
    fraction = static_cast<float>(total & below) * unit;
}

} // namespace

RecordingStep recordingStepFor(float rate) noexcept
{
    RecordingStep step;
    step.rate = rate;
    // Every sum of a fraction in [0, 1) and the rate is at least the rate, so at least its whole
    // part `low`; the rounding of the sum rises with the fraction, so the sums stay below low + 2 if
    // the largest fraction below 1 keeps it there.
    if (!(rate >= 0.0f && rate < 4194304.0f))
        return step;
    // The rate is its mantissa (with the leading 1) in units of 2^(exponent - 23).
    const auto bits = std::bit_cast<std::uint32_t>(rate);
    if (rate >= 0.5f && (bits & 1u) == 0)
    {
        step.unitShift = 23 - (static_cast<int>(bits >> 23) - 127);
        step.rateUnits = static_cast<std::int32_t>((bits & 0x7fffffu) | 0x800000u);
    }
    const auto low = static_cast<std::int32_t>(rate);
    const auto high = static_cast<float>(low + 1);
    if (!((1.0f - 0x1p-24f) + rate < high + 1.0f))
        return step;
    step.twoWholes = true;
    step.low = low;
    // The least fraction whose sum reaches low + 1: the floats from 0 to 1 in the order of their
    // bits, the sum at 1 reaching it.
    std::uint32_t below = 0;
    std::uint32_t reaching = std::bit_cast<std::uint32_t>(1.0f);
    while (below < reaching)
    {
        const std::uint32_t middle = below + (reaching - below) / 2;
        if (std::bit_cast<float>(middle) + rate >= high)
            reaching = middle;
        else
            below = middle + 1;
    }
    step.threshold = std::bit_cast<float>(reaching);
    return step;
}

namespace
{

// The body of readRecordingPiece, in the plain build and, inlined into readPieceWide, in the AVX one.
void readPiece(const RecordingView& recording, std::int32_t& position, float& fraction,
               const RecordingStep& step, float sourceGain, float* out, int count) noexcept
{
    count = std::min(count, kPiece);
    if (count <= 0)
        return;
    const float rate = step.rate;
    if (staysInside(recording, position, fraction, rate, count))
    {
        if (const std::int32_t units = unitsOfFraction(step, fraction); units >= 0)
            readInsideCounting(recording, position, fraction, step, units, sourceGain, out, count);
        else if (step.twoWholes && step.low == 0)
            readInside(recording, position, fraction, WalkBetweenTwoWholes<true>(step), sourceGain, out,
                       count);
        else if (step.twoWholes)
            readInside(recording, position, fraction, WalkBetweenTwoWholes<false>(step), sourceGain, out,
                       count);
        else
            readInside(recording, position, fraction, WalkByConversion{rate}, sourceGain, out, count);
        return;
    }

    // Near an end or with an unusual rate: first where each sample reads (the walk is sequential),
    // then the reads, with their neighbours held at the ends.
    std::array<std::int32_t, kPiece> positions; // written before they are read
    std::array<float, kPiece> fractions;
    const std::int32_t end = recording.length;
    std::int32_t p = position;
    float f = fraction;
    int reading = 0;
    if (rate >= 0.0f && rate < 4194304.0f && f >= 0.0f && f < 1.0f)
    {
        // The fraction stays below 1 and the sum below 2^23, where floorOfNonNegative is the integer
        // conversion: one conversion gives both the step and the whole part.
        for (; reading < count && p < end; ++reading)
        {
            positions[static_cast<std::size_t>(reading)] = p;
            fractions[static_cast<std::size_t>(reading)] = f;
            f += rate;
            const auto whole = static_cast<std::int32_t>(f);
            p += whole;
            f -= static_cast<float>(whole);
        }
    }
    for (; reading < count && p < end; ++reading)
    {
        positions[static_cast<std::size_t>(reading)] = p;
        fractions[static_cast<std::size_t>(reading)] = f;
        f += rate;
        const float whole = floorOfNonNegative(f);
        p += static_cast<std::int32_t>(whole);
        f -= whole;
    }
    position = p;
    fraction = f;

    int i = 0;
    for (; i < reading; ++i)
        out[i] = readRecordingAt(recording, positions[static_cast<std::size_t>(i)],
                                 fractions[static_cast<std::size_t>(i)]) *
                 sourceGain;
    // Past the end of the recording.
    for (; i < count; ++i)
        out[i] = 0.0f * sourceGain;
}

// Everything the read calls is inlined into it (flatten), so all of it takes the AVX encoding and
// nothing built for AVX is left for the plain build to call.
ZAVRIN_AVX_BUILD void readPieceWide(const RecordingView& recording, std::int32_t& position, float& fraction,
                                    const RecordingStep& step, float sourceGain, float* out,
                                    int count) noexcept
{
    readPiece(recording, position, fraction, step, sourceGain, out, count);
}

} // namespace

namespace
{

// processorHasAvx() as last asked here, -1 before the first read: a read of it is a load, where
// a call to ask would save and restore every argument around it on every piece.
std::atomic<int> avxKnown{-1};

[[gnu::noinline]] void readAfterAsking(const RecordingView& recording, std::int32_t& position,
                                       float& fraction, const RecordingStep& step, float sourceGain,
                                       float* out, int count, bool wideInstructions) noexcept
{
    const bool avx = processorHasAvx();
    avxKnown.store(avx ? 1 : 0, std::memory_order_relaxed);
    if (wideInstructions && avx)
        readPieceWide(recording, position, fraction, step, sourceGain, out, count);
    else
        readPiece(recording, position, fraction, step, sourceGain, out, count);
}

} // namespace

void readRecordingPiece(const RecordingView& recording, std::int32_t& position, float& fraction,
                        const RecordingStep& step, float sourceGain, float* out, int count,
                        bool wideInstructions) noexcept
{
    const int avx = avxKnown.load(std::memory_order_relaxed);
    if (avx < 0)
        readAfterAsking(recording, position, fraction, step, sourceGain, out, count, wideInstructions);
    else if (wideInstructions && avx != 0)
        readPieceWide(recording, position, fraction, step, sourceGain, out, count);
    else
        readPiece(recording, position, fraction, step, sourceGain, out, count);
}

} // namespace zavrin
