#pragma once

// Four phase chains stepped side by side in the lanes of one register, for a voice's per-sample
// phases. Each lane adds its step and wraps into [0, 1) by a compare and a subtraction, which is
// what wrapping by the floor gives for a sum in (0, 2): so a chain that starts in [0, 1) with a
// step in (0, 1) gives exactly the floats of the one-at-a-time chain.

#include "engine/core/FloatLanes.h"

#include <array>
#include <bit>
#include <cstdint>
#include <limits>

namespace zavrin
{

// Whether every lane of `start` is in [0, 1) and every lane of `step` in (0, 1): the chains the
// lanes step exactly (NaN in neither).
inline bool phaseLanesFit(FloatLanes start, FloatLanes step) noexcept
{
    const FloatLanes one = splatLanes(1.0f);
    const IntLanes fit = (start >= splatLanes(0.0f)) & (start < one) &
                         (step >= splatLanes(std::numeric_limits<float>::min())) & (step < one);
    const auto halves = std::bit_cast<std::array<std::uint64_t, 2>>(fit);
    return (halves[0] & halves[1]) == ~std::uint64_t{0};
}

// The chains in flight: their phases now, their steps, and where each sample's phases before its
// step go. step(from, to) steps them for samples from .. to - 1, so that another loop can step
// them a sample at a time beside its own chain and the processor runs the two chains side by side.
struct PhaseLaneChains
{
    FloatLanes phase;
    FloatLanes step;
    FloatLanes* before;

    // phase < 1 ? phase : phase - 1 as one subtraction, of 0 from a lane below 1 (which leaves any
    // float as it is) and of 1 from the others: a mask and a subtraction instead of a blend.
    [[gnu::always_inline]] void stepOnce(int i) noexcept
    {
        const FloatLanes one = splatLanes(1.0f);
        before[i] = phase;
        phase += step;
        phase -= std::bit_cast<FloatLanes>(~(phase < one) & std::bit_cast<IntLanes>(one));
    }

    void steps(int from, int to) noexcept
    {
        // Two samples a turn: the chain is the same, the loop's own count and test are halved.
        int i = from;
        for (; i + 2 <= to; i += 2)
        {
            stepOnce(i);
            stepOnce(i + 1);
        }
        if (i < to)
            stepOnce(i);
    }
};

// Steps the chains `count` times from `start`, writing each sample's phases before its step to
// `before[0 .. count)`, and returns the phases after the last step. The chains must fit.
inline FloatLanes stepPhaseLanes(FloatLanes start, FloatLanes step, FloatLanes* before, int count) noexcept
{
    PhaseLaneChains chains{start, step, before};
    chains.steps(0, count);
    return chains.phase;
}

} // namespace zavrin
