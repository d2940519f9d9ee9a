#pragma once

// x to the power y for the filter envelope's sweep of the cutoff, four at a time. The library's
// powf is a scalar call per sample; this works the same power out in the lanes of a register, in
// double precision throughout (a logarithm, a product and an exponential, each with a relative
// error near 1e-16), and rounds once to float. The result is the correctly rounded power in all
// but a vanishing share of inputs (the double result would have to fall within about 1e-15 of a
// float's rounding midpoint), so it stays within one unit in the last place of any other faithful
// powf. The operations are plain IEEE adds, multiplies and a divide with no fused multiply-add,
// so a lane and the one-at-a-time form (a lane of its own) give the same float on every build.
//
// Meant for a positive normal x and y in (0, 1], the sweep's inputs; anything else takes std::pow.

#include "engine/core/FloatLanes.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace zavrin
{

using SweepDoubles = double __attribute__((vector_size(32)));
using SweepWords = std::int64_t __attribute__((vector_size(32)));

namespace sweep_power_detail
{

// 1 / (2k + 1) for k = 1 .. 9: the series of atanh.
inline constexpr std::array<double, 9> kAtanhTerms = {1.0 / 3,  1.0 / 5,  1.0 / 7,  1.0 / 9, 1.0 / 11,
                                                      1.0 / 13, 1.0 / 15, 1.0 / 17, 1.0 / 19};
// 1 / k! for k = 2 .. 13: the series of the exponential.
inline constexpr std::array<double, 12> kExpTerms = {
    1.0 / 2,        1.0 / 6,          1.0 / 24,          1.0 / 120,          1.0 / 720,          1.0 / 5040,
    1.0 / 40320.0, 1.0 / 362880.0, 1.0 / 3628800.0, 1.0 / 39916800.0, 1.0 / 479001600.0, 1.0 / 6227020800.0};

inline bool allLanes(IntLanes mask) noexcept
{
    const auto halves = std::bit_cast<std::array<std::uint64_t, 2>>(mask);
    return (halves[0] & halves[1]) == ~std::uint64_t{0};
}

} // namespace sweep_power_detail

// Whether every lane of x is a positive normal float and every lane of y in (0, 1].
[[gnu::always_inline]] inline bool sweepPowerFits(FloatLanes x, FloatLanes y) noexcept
{
    const IntLanes fit = (x >= splatLanes(std::numeric_limits<float>::min())) &
                         (x <= splatLanes(std::numeric_limits<float>::max())) & (y > splatLanes(0.0f)) &
                         (y <= splatLanes(1.0f));
    return sweep_power_detail::allLanes(fit);
}

namespace sweep_power_detail
{

// 2 to the power y log2(2^e m), for m in [sqrt(1/2), sqrt(2)): in lanes of doubles `D` (with
// 64-bit words `W`) or one double, by the same operations.
template <typename D, typename W>
[[gnu::always_inline]] inline void powerOfParts(const D& m, const D& e, const D& y, D& result) noexcept
{
    // ln m = 2 atanh(s) with s = (m - 1) / (m + 1), |s| <= 0.172: the series to s^19.
    const D f = m - 1.0;
    const D s = f / (f + 2.0);
    const D z = s * s;
    D series = D{} + kAtanhTerms[8];
    for (int k = 7; k >= 0; --k)
        series = series * z + kAtanhTerms[static_cast<std::size_t>(k)];
    const D twice = s + s;
    const D logM = twice + twice * (series * z);
    const D power = y * (e + logM * 1.4426950408889634073599246810019);

    // 2^power = 2^k * e^(r ln 2) with k the nearest whole number and |r| <= 1/2: the series to r^13.
    const D shifter = D{} + 6755399441055744.0; // 1.5 * 2^52: adding it rounds to whole
    const D shifted = power + shifter;
    const D whole = shifted - shifter;
    const D u = (power - whole) * 0.69314718055994530941723212145818;
    D exponential = D{} + kExpTerms[11];
    for (int k = 10; k >= 0; --k)
        exponential = exponential * u + kExpTerms[static_cast<std::size_t>(k)];
    exponential = (exponential * u + 1.0) * u + 1.0;
    // The low bits of `shifted` hold k; k + 1023 in the exponent field makes 2^k.
    const W scale = (__builtin_bit_cast(W, shifted) + 1023) << 52;
    result = exponential * __builtin_bit_cast(D, scale);
}

} // namespace sweep_power_detail

// x to the power y in each lane; every lane must fit (sweepPowerFits).
[[gnu::always_inline]] inline FloatLanes sweepPowerLanes(FloatLanes x, FloatLanes y) noexcept
{
    using namespace sweep_power_detail;
    // x = 2^e * m with m in [sqrt(1/2), sqrt(2)): the mantissa, moved down an octave when above sqrt(2).
    const IntLanes bits = std::bit_cast<IntLanes>(x);
    IntLanes mantissa = (bits & 0x007fffff) | 0x3f800000;
    IntLanes exponent = (bits >> 23) - 127;
    const IntLanes high = mantissa > 0x3fb504f3; // -1 where m >= sqrt(2)
    mantissa -= high & 0x00800000;
    exponent -= high;
    const SweepDoubles m = __builtin_convertvector(std::bit_cast<FloatLanes>(mantissa), SweepDoubles);
    const SweepDoubles e = __builtin_convertvector(exponent, SweepDoubles);
    const SweepDoubles yd = __builtin_convertvector(y, SweepDoubles);
    SweepDoubles result;
    powerOfParts<SweepDoubles, SweepWords>(m, e, yd, result);
    return __builtin_convertvector(result, FloatLanes);
}

// One power, the float its lane would give: the same operations on one double. Inputs that do not
// fit take std::pow.
inline float sweepPower(float x, float y) noexcept
{
    using namespace sweep_power_detail;
    if (!(x >= std::numeric_limits<float>::min() && x <= std::numeric_limits<float>::max() && y > 0.0f &&
          y <= 1.0f))
        return std::pow(x, y);
    const auto bits = std::bit_cast<std::int32_t>(x);
    std::int32_t mantissa = (bits & 0x007fffff) | 0x3f800000;
    std::int32_t exponent = (bits >> 23) - 127;
    if (mantissa > 0x3fb504f3)
    {
        mantissa -= 0x00800000;
        ++exponent;
    }
    const double m = std::bit_cast<float>(mantissa);
    const double e = exponent;
    const double yd = y;
    double result = 0.0;
    powerOfParts<double, std::int64_t>(m, e, yd, result);
    return static_cast<float>(result);
}

} // namespace zavrin
