#pragma once

#include "engine/core/FloatLanes.h"
#include "engine/core/HalfbandFilter.h"

#include <array>

namespace zavrin
{

// One halfband stage of both channels in the lanes of one vector: left path 0, left path 1, right
// path 0, right path 1. Each lane does what HalfbandPath does for its path, in the same order, so
// the stage gives the same results as a HalfbandInterpolator or HalfbandDecimator per channel.
struct StereoHalfband
{
    int sections = 0;
    std::array<FloatLanes, HalfbandPath::kMaxSections> coefficients{};
    std::array<FloatLanes, HalfbandPath::kMaxSections> xPrevious{};
    std::array<FloatLanes, HalfbandPath::kMaxSections> yPrevious{};
    FloatLanes held{}; // as a decimator: lanes 1 and 3, each channel's later sample of the last pair

    // Whether the design splits into two paths of equal length (every design the engine uses).
    static bool fits(const HalfbandDesign& design) noexcept
    {
        return design.count % 2 == 0 && design.count <= 2 * HalfbandPath::kMaxSections;
    }

    explicit StereoHalfband(const HalfbandDesign& design = kHalfbandDesign) noexcept
    {
        if (!fits(design))
            return;
        HalfbandPath paths[2];
        paths[0].setup(design, 0);
        paths[1].setup(design, 1);
        sections = paths[0].sections;
        for (std::size_t i = 0; i < static_cast<std::size_t>(sections); ++i)
            coefficients[i] = FloatLanes{paths[0].coefficients[i], paths[1].coefficients[i],
                                         paths[0].coefficients[i], paths[1].coefficients[i]};
    }

    void reset() noexcept
    {
        xPrevious.fill(FloatLanes{});
        yPrevious.fill(FloatLanes{});
        held = FloatLanes{};
    }

    FloatLanes process(FloatLanes x) noexcept
    {
        for (int s = 0; s < sections; ++s)
        {
            const auto i = static_cast<std::size_t>(s);
            const FloatLanes y = coefficients[i] * (x - yPrevious[i]) + xPrevious[i];
            xPrevious[i] = x;
            yPrevious[i] = y;
            x = y;
        }
        return x;
    }

    // HalfbandInterpolator::process of left and right: {left first, left second, right first,
    // right second}.
    FloatLanes interpolate(float left, float right) noexcept
    {
        return process(FloatLanes{left, left, right, right});
    }

    // HalfbandDecimator::process of the pairs {left earlier, left later, right earlier, right
    // later}: the left output in lane 0, the right in lane 2 (lanes 1 and 3 hold nothing of use).
    FloatLanes decimate(FloatLanes pairs) noexcept
    {
        const FloatLanes out = process(shuffleLanes<0, 5, 2, 7>(pairs, held));
        held = pairs;
        return 0.5f * (out + shuffleLanes<1, 0, 3, 2>(out));
    }
};

} // namespace zavrin
