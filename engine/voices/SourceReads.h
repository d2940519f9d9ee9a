#pragma once

// Reads for the voice's sources and their detuned copies. The recording read takes four copies at
// a time, each at its own position: lane for lane the same arithmetic as the one-at-a-time read
// (the same operations in the same order), so the copies sound bit for bit as they did read one
// after another.

#include "engine/core/FloatLanes.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace zavrin
{

// The two floats at `first` and the two at `second`, in that order.
inline FloatLanes loadSamplePairs(const float* first, const float* second) noexcept
{
    using PairLanes = double __attribute__((vector_size(16)));
    double a;
    double b;
    std::memcpy(&a, first, sizeof a);
    std::memcpy(&b, second, sizeof b);
    return reinterpret_cast<FloatLanes>(PairLanes{a, b});
}

// The four neighbours (one before, the position itself, two after) of four positions whose
// neighbours all lie inside a 16-bit recording, as whole sample values: result[j] holds neighbour j
// of every position. Each position's neighbours come in one load, two positions to a register,
// widened to 32 bits by doubling each value and shifting it back down (exact), then turned.
inline std::array<FloatLanes, 4> gatherNeighbours(const std::int16_t* data,
                                                  const std::array<std::int32_t, 4>& positions) noexcept
{
    using ShortOctet = std::int16_t __attribute__((vector_size(16)));
    using WordPair = std::uint64_t __attribute__((vector_size(16)));
    std::array<FloatLanes, 4> copy{};
    for (std::size_t k = 0; k < 4; k += 2)
    {
        std::uint64_t first;
        std::uint64_t second;
        std::memcpy(&first, data + positions[k] - 1, sizeof first);
        std::memcpy(&second, data + positions[k + 1] - 1, sizeof second);
        const auto pair = (ShortOctet)WordPair{first, second};
#if defined(__clang__)
        const ShortOctet low = __builtin_shufflevector(pair, pair, 0, 0, 1, 1, 2, 2, 3, 3);
        const ShortOctet high = __builtin_shufflevector(pair, pair, 4, 4, 5, 5, 6, 6, 7, 7);
#else
        const ShortOctet low = __builtin_shuffle(pair, ShortOctet{0, 0, 1, 1, 2, 2, 3, 3});
        const ShortOctet high = __builtin_shuffle(pair, ShortOctet{4, 4, 5, 5, 6, 6, 7, 7});
#endif
        copy[k] = toFloatLanes((IntLanes)low >> 16);
        copy[k + 1] = toFloatLanes((IntLanes)high >> 16);
    }
    const FloatLanes low01 = shuffleLanes<0, 4, 1, 5>(copy[0], copy[1]);
    const FloatLanes low23 = shuffleLanes<0, 4, 1, 5>(copy[2], copy[3]);
    const FloatLanes high01 = shuffleLanes<2, 6, 3, 7>(copy[0], copy[1]);
    const FloatLanes high23 = shuffleLanes<2, 6, 3, 7>(copy[2], copy[3]);
    return {shuffleLanes<0, 1, 4, 5>(low01, low23), shuffleLanes<2, 3, 6, 7>(low01, low23),
            shuffleLanes<0, 1, 4, 5>(high01, high23), shuffleLanes<2, 3, 6, 7>(high01, high23)};
}

// Four reads of one 16-bit recording: the four-point cubic, neighbours past either end taken from
// the end sample.
inline FloatLanes readRecordingLanes(const std::int16_t* data, std::int32_t length, IntLanes positions,
                                     FloatLanes fractions, float gain) noexcept
{
    const std::int32_t last = length - 1;
    std::array<FloatLanes, 4> y{}; // y[j] holds neighbour j of every copy
    // Greater-than is the one integer comparison the vector unit has; the others cost a negation.
    if (!anyLanes((positions < 1) | (positions > last - 2)))
    {
        y = gatherNeighbours(data, {positions[0], positions[1], positions[2], positions[3]});
    }
    else
    {
        for (std::size_t j = 0; j < 4; ++j)
        {
            const auto read = [&](std::size_t k) noexcept -> std::int32_t
            { return data[std::clamp(positions[k] - 1 + static_cast<std::int32_t>(j), 0, last)]; };
            y[j] = toFloatLanes(IntLanes{read(0), read(1), read(2), read(3)});
        }
    }
    const FloatLanes scale = splatLanes(1.0f / 32768.0f);
    const FloatLanes y0 = y[0] * scale;
    const FloatLanes y1 = y[1] * scale;
    const FloatLanes y2 = y[2] * scale;
    const FloatLanes y3 = y[3] * scale;
    const FloatLanes half = splatLanes(0.5f);
    const FloatLanes c1 = half * (y2 - y0);
    const FloatLanes c2 = y0 - splatLanes(2.5f) * y1 + splatLanes(2.0f) * y2 - half * y3;
    const FloatLanes c3 = half * (y3 - y0) + splatLanes(1.5f) * (y1 - y2);
    const FloatLanes t = fractions;
    return (((c3 * t + c2) * t + c1) * t + y1) * splatLanes(gain);
}

inline FloatLanes readRecordingLanes(const std::int16_t* data, std::int32_t length,
                                     const std::array<std::int32_t, 4>& positions, FloatLanes fractions,
                                     float gain) noexcept
{
    IntLanes at;
    std::memcpy(&at, positions.data(), sizeof at);
    return readRecordingLanes(data, length, at, fractions, gain);
}

// One read of a wavetable of `length` samples at a phase in 0..1: linear interpolation, the last
// sample leading back to the first; a phase below 0 (or NaN) reads the first sample.
inline float readWavetable(const float* table, int length, float phase) noexcept
{
    const float x = std::max(0.0f, phase * static_cast<float>(length));
    const auto whole = static_cast<int>(x);
    const int i = std::min(whole, length - 1);
    const int j = whole < length - 1 ? i + 1 : 0;
    const float t = x - static_cast<float>(i);
    return (1.0f - t) * table[i] + t * table[j];
}

// readWavetable at four phases, lane by lane the same operations in the same order. Lanes whose
// whole part lies below the last sample (all of them, but for a read between the last sample and
// the first) take their two neighbours in one load.
inline FloatLanes readWavetableLanes(const float* table, std::int32_t length, FloatLanes phase) noexcept
{
    const std::int32_t last = length - 1;
    const FloatLanes scaled = phase * static_cast<float>(length);
    // std::max(0.0f, scaled): 0 unless 0 < scaled, so a NaN reads the first sample too.
    const FloatLanes x = splatLanes(0.0f) < scaled ? scaled : splatLanes(0.0f);
    const IntLanes whole = __builtin_convertvector(x, IntLanes);
    const IntLanes below = whole < last;
    if (allLanes(below))
    {
        const FloatLanes t = x - toFloatLanes(whole);
        const FloatLanes ab01 = loadSamplePairs(table + whole[0], table + whole[1]);
        const FloatLanes ab23 = loadSamplePairs(table + whole[2], table + whole[3]);
        const FloatLanes a = shuffleLanes<0, 2, 4, 6>(ab01, ab23);
        const FloatLanes b = shuffleLanes<1, 3, 5, 7>(ab01, ab23);
        return (1.0f - t) * a + t * b;
    }
    const IntLanes lastLanes{last, last, last, last};
    const IntLanes i = below ? whole : lastLanes;
    const IntLanes j = below ? i + 1 : IntLanes{0, 0, 0, 0};
    const FloatLanes t = x - toFloatLanes(i);
    const FloatLanes a{table[i[0]], table[i[1]], table[i[2]], table[i[3]]};
    const FloatLanes b{table[j[0]], table[j[1]], table[j[2]], table[j[3]]};
    return (1.0f - t) * a + t * b;
}

} // namespace zavrin
