#pragma once

#include <cmath>

namespace zavrin
{

// Recursive filter states of the voices are kept out of the subnormal range and within a bound
// that a stable filter never reaches, so a core that was driven into nonsense (or fed a NaN)
// comes back to silence instead of staying broken.

// Zero below 1e-20 in magnitude (NaN included); otherwise unchanged.
inline float flushFilterState(float v) noexcept
{
    return std::fabs(v) >= 1e-20f ? v : 0.0f;
}

// As flushFilterState, then limited to +-8 (an infinity becomes +-8).
inline float limitFilterState(float v) noexcept
{
    if (!(std::fabs(v) >= 1e-20f))
        return 0.0f;
    return v > 8.0f ? 8.0f : (v < -8.0f ? -8.0f : v);
}

} // namespace zavrin
