#pragma once

#include <cmath>
#include <cstdint>

namespace zavrin
{

// std::lround of a float, the same integer for every input (halves away from zero), without the
// library call where it can: below 2^23 in magnitude a float minus its truncation is exact, so
// the fraction tells the rounding. Larger values, infinities and NaN go to the library.
inline long roundHalfAway(float x) noexcept
{
    if (std::fabs(x) < 8388608.0f)
    {
        const auto whole = static_cast<std::int32_t>(x);
        const float fraction = x - static_cast<float>(whole);
        return static_cast<long>(whole) + (fraction >= 0.5f ? 1 : 0) - (fraction <= -0.5f ? 1 : 0);
    }
    return std::lround(x);
}

} // namespace zavrin
