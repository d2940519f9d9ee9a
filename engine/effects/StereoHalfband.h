#pragma once

#include "engine/core/FloatLanes.h"
#include "engine/core/HalfbandFilter.h"

#include <array>

namespace zavrin
{

// One halfband stage of both channels in the lanes of one vector: left path 0, left path 1, right
// path 0, right path 1. Each lane does what HalfbandPath does for its path, in the same order, so
// the stage gives the same results as a HalfbandInterpolator or HalfbandDecimator per channel.
struct StereoHalfband : HalfbandPathLanes
{
    FloatLanes held{}; // as a decimator: lanes 1 and 3, each channel's later sample of the last pair

    explicit StereoHalfband(const HalfbandDesign& design = kHalfbandDesign) noexcept
        : HalfbandPathLanes(design, {0, 1, 0, 1})
    {
    }

    void reset() noexcept
    {
        HalfbandPathLanes::reset();
        held = FloatLanes{};
    }

    // HalfbandInterpolator::process of left and right: {left first, left second, right first,
    // right second}.
    // N > 0: the chain's length, known when compiled (it unrolls); 0: the length set up.
    template <int N = 0>
    FloatLanes interpolate(float left, float right) noexcept
    {
        return chain<N>(FloatLanes{left, left, right, right});
    }

    // HalfbandDecimator::process of the pairs {left earlier, left later, right earlier, right
    // later}: the left output in lane 0, the right in lane 2 (lanes 1 and 3 hold nothing of use).
    template <int N = 0>
    FloatLanes decimate(FloatLanes pairs) noexcept
    {
        const FloatLanes out = chain<N>(shuffleLanes<0, 5, 2, 7>(pairs, held));
        held = pairs;
        return 0.5f * (out + shuffleLanes<1, 0, 3, 2>(out));
    }

    template <int N = 0>
    FloatLanes chain(FloatLanes x) noexcept
    {
        if constexpr (N > 0)
            return processSections<N>(x);
        else
            return process(x);
    }
};

} // namespace zavrin
