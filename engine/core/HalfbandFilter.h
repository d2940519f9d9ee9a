#pragma once

#include "engine/core/FloatLanes.h"
#include "engine/core/HalfbandDesign.h"

#include <array>

namespace zavrin
{

// One chain of first-order allpass sections, (c + z^-1) / (1 + c z^-1) each, run at the lower
// rate: path 0 takes the even-indexed coefficients of a design, path 1 the odd-indexed ones. A
// design without coefficients makes it a pass-through.
struct HalfbandPath
{
    static constexpr int kMaxSections = 6;

    int sections = 0;
    std::array<float, kMaxSections> coefficients{};
    std::array<float, kMaxSections> xPrevious{};
    std::array<float, kMaxSections> yPrevious{};

    void setup(const HalfbandDesign& design, int path) noexcept
    {
        sections = 0;
        coefficients.fill(0.0f);
        for (int i = path; i < design.count && sections < kMaxSections; i += 2)
            coefficients[static_cast<std::size_t>(sections++)] =
                static_cast<float>(design.coefficients[static_cast<std::size_t>(i)]);
        reset();
    }

    void reset() noexcept
    {
        xPrevious.fill(0.0f);
        yPrevious.fill(0.0f);
    }

    float process(float x) noexcept
    {
        for (int s = 0; s < sections; ++s)
        {
            const auto i = static_cast<std::size_t>(s);
            const float y = coefficients[i] * (x - yPrevious[i]) + xPrevious[i];
            xPrevious[i] = x;
            yPrevious[i] = y;
            x = y;
        }
        return x;
    }
};

// The two allpass paths of a halfband stage in the four lanes of one vector, lane k running the
// path `lanePaths[k]` names (0 or 1; any other value keeps the lane at zero). Each lane does what
// HalfbandPath does for its path, in the same order, so the lanes give the same results as the
// paths run one after the other.
struct HalfbandPathLanes
{
    int sections = 0;
    std::array<FloatLanes, HalfbandPath::kMaxSections> coefficients{};
    std::array<FloatLanes, HalfbandPath::kMaxSections> xPrevious{};
    std::array<FloatLanes, HalfbandPath::kMaxSections> yPrevious{};

    // Whether the design splits into two paths of equal length (every design the engine uses).
    static bool fits(const HalfbandDesign& design) noexcept
    {
        return design.count % 2 == 0 && design.count <= 2 * HalfbandPath::kMaxSections;
    }

    HalfbandPathLanes(const HalfbandDesign& design, const std::array<int, 4>& lanePaths) noexcept
    {
        if (!fits(design))
            return;
        HalfbandPath paths[2];
        paths[0].setup(design, 0);
        paths[1].setup(design, 1);
        sections = paths[0].sections;
        const auto coefficient = [&](std::size_t lane, std::size_t i) noexcept
        {
            const int path = lanePaths[lane];
            return path == 0 || path == 1 ? paths[path].coefficients[i] : 0.0f;
        };
        for (std::size_t i = 0; i < static_cast<std::size_t>(sections); ++i)
            coefficients[i] = FloatLanes{coefficient(0, i), coefficient(1, i), coefficient(2, i), coefficient(3, i)};
    }

    void reset() noexcept
    {
        xPrevious.fill(FloatLanes{});
        yPrevious.fill(FloatLanes{});
    }

    FloatLanes process(FloatLanes x) noexcept { return run(x, sections); }

    // process() for a chain whose length N (equal to `sections`) is known when compiled, so the
    // chain unrolls.
    template <int N>
    FloatLanes processSections(FloatLanes x) noexcept
    {
        static_assert(N > 0 && N <= HalfbandPath::kMaxSections);
        return run(x, N);
    }

private:
    // Always inlined, so that a count known when compiled unrolls the chain.
    [[gnu::always_inline]] inline FloatLanes run(FloatLanes x, int count) noexcept
    {
        for (int s = 0; s < count; ++s)
        {
            const auto i = static_cast<std::size_t>(s);
            const FloatLanes y = coefficients[i] * (x - yPrevious[i]) + xPrevious[i];
            xPrevious[i] = x;
            yPrevious[i] = y;
            x = y;
        }
        return x;
    }
};

// Halves the rate: two input samples in, one out.
struct HalfbandDecimator
{
    HalfbandPath path0;
    HalfbandPath path1;
    float held = 0.0f; // the later sample of the previous pair

    explicit HalfbandDecimator(const HalfbandDesign& design = kHalfbandDesign) noexcept { setup(design); }

    void setup(const HalfbandDesign& design) noexcept
    {
        path0.setup(design, 0);
        path1.setup(design, 1);
        held = 0.0f;
    }

    void reset() noexcept
    {
        path0.reset();
        path1.reset();
        held = 0.0f;
    }

    float process(float earlier, float later) noexcept
    {
        const float out = 0.5f * (path0.process(earlier) + path1.process(held));
        held = later;
        return out;
    }
};

// Doubles the rate: one input sample in, two out.
struct HalfbandInterpolator
{
    HalfbandPath path0;
    HalfbandPath path1;

    explicit HalfbandInterpolator(const HalfbandDesign& design = kHalfbandDesign) noexcept { setup(design); }

    void setup(const HalfbandDesign& design) noexcept
    {
        path0.setup(design, 0);
        path1.setup(design, 1);
    }

    void reset() noexcept
    {
        path0.reset();
        path1.reset();
    }

    void process(float in, float& first, float& second) noexcept
    {
        first = path0.process(in);
        second = path1.process(in);
    }
};

} // namespace zavrin
