#pragma once

// Up to four smoothed controls of a voice stepped side by side in the lanes of one register, each
// lane with the arithmetic of the one-at-a-time smoother (the same operations in the same order).

#include "engine/core/FloatLanes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

namespace zavrin
{

// Steps each lane `count` times: v += (target - v) * coefficient, then onto the target once within
// `snap` of it, writing each step's value to out[lane][i]. Once every lane sits on its target
// (looked for every four steps) the rest of out[lane][0 .. count) takes the held values. Every
// target must be finite and not 0: a lane stepped from such a target stays on it, bit for bit, as
// the one-at-a-time smoother that stops there does. Returns the values after the steps.
inline FloatLanes smoothLanes(FloatLanes v, FloatLanes target, FloatLanes snap, float coefficient,
                              const std::array<float*, 4>& out, int count) noexcept
{
    const FloatLanes c = splatLanes(coefficient);
    const auto magnitude = [](FloatLanes x) noexcept
    { return std::bit_cast<FloatLanes>(std::bit_cast<IntLanes>(x) & 0x7fffffff); };
    const auto allOnTarget = [&]() noexcept
    {
        const auto halves = std::bit_cast<std::array<std::uint64_t, 2>>(v == target);
        return (halves[0] & halves[1]) == ~std::uint64_t{0};
    };
    int i = 0;
    for (; i < count && !((i & 3) == 0 && allOnTarget()); ++i)
    {
        v += (target - v) * c;
        v = magnitude(target - v) <= snap ? target : v;
        out[0][i] = v[0];
        out[1][i] = v[1];
        out[2][i] = v[2];
        out[3][i] = v[3];
    }
    for (std::size_t k = 0; k < 4; ++k)
        std::fill(out[k] + i, out[k] + count, v[k]);
    return v;
}

} // namespace zavrin
