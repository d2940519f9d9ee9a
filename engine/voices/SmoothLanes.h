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
// `snap` of it, writing each step's value to out[lane][i] for the first `kUsed` lanes (the others
// are stepped and written nowhere). Once every lane sits on its target (looked for every four
// steps) the rest of out[lane][0 .. count) takes the held values. Every target must be finite and
// not 0: a lane stepped from such a target stays on it, bit for bit, as the one-at-a-time smoother
// that stops there does. Returns the values after the steps.
//
// `beside` is another chain of dependent steps, independent of these, to run in the same loop so
// that the processor works on both chains at once rather than one after the other: its
// stepOnce(i) is called in step i, and its steps(i, count) for the steps past the lanes' last.
struct NothingBeside
{
    void stepOnce(int) const noexcept {}
    void steps(int, int) const noexcept {}
};

template <int kUsed = 4, typename Beside = NothingBeside>
inline FloatLanes smoothLanes(FloatLanes v, FloatLanes target, FloatLanes snap, float coefficient,
                              const std::array<float*, 4>& out, int count, Beside&& beside = Beside{}) noexcept
{
    static_assert(kUsed >= 1 && kUsed <= 4);
    const FloatLanes c = splatLanes(coefficient);
    const FloatLanes zero = splatLanes(0.0f);
    const auto magnitude = [](FloatLanes x) noexcept
    { return std::bit_cast<FloatLanes>(std::bit_cast<IntLanes>(x) & 0x7fffffff); };
    const auto allOnTarget = [&]() noexcept
    {
        const auto halves = std::bit_cast<std::array<std::uint64_t, 2>>(v == target);
        return (halves[0] & halves[1]) == ~std::uint64_t{0};
    };
    // The distance to the target that a step starts from is the one the step before tested for
    // the snap: it is carried over rather than worked out again. On the target it is
    // target - target, +0 for a finite target. The snap is taken behind a branch, which the
    // processor predicts: the chain of dependent operations from one step to the next is then the
    // step alone, not the snap's test. A lane whose distance is already 0 sits on its target, where
    // the snap changes nothing, so only a lane not there yet takes the branch.
    FloatLanes d = target - v;
    int i = 0;
    for (; i < count && !((i & 3) == 0 && allOnTarget()); ++i)
    {
        beside.stepOnce(i);
        v += d * c;
        d = target - v;
        const IntLanes snapped = (magnitude(d) <= snap) & (d != zero);
        if (anyLanes(snapped)) [[unlikely]]
        {
            v = snapped ? target : v;
            d = snapped ? zero : d;
        }
        for (std::size_t k = 0; k < static_cast<std::size_t>(kUsed); ++k)
            out[k][i] = v[k];
    }
    for (std::size_t k = 0; k < static_cast<std::size_t>(kUsed); ++k)
        std::fill(out[k] + i, out[k] + count, v[k]);
    beside.steps(i, count);
    return v;
}

} // namespace zavrin
