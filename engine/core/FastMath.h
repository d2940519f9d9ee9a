#pragma once

// Cheap forms of the transcendentals that audio paths evaluate per sample (an oversampled
// saturator's tanh, a decay's exp). Each stays within about 2e-7 of the library function in
// absolute terms over the audio range (-130 dB), far below what a 4x halfband oversampler lets
// through, so a stage that switches to them sounds the same. No table, no branch on the value
// beyond the clamp, and NaN comes out as a finite value.

#include <bit>
#include <cstdint>

namespace zavrin
{

namespace detail
{

// e^r for r in about -0.35..0.35 by its Taylor series to the 7th power (first omitted term below
// 6e-9), times 2^n for n in -126..126, built from exponent bits in two halves.
inline float expReduced(float r, std::int32_t n) noexcept
{
    float p = 1.0f / 5040.0f;
    p = p * r + 1.0f / 720.0f;
    p = p * r + 1.0f / 120.0f;
    p = p * r + 1.0f / 24.0f;
    p = p * r + 1.0f / 6.0f;
    p = p * r + 0.5f;
    p = p * r + 1.0f;
    p = p * r + 1.0f;
    const std::int32_t half = n / 2;
    const float scaleA = std::bit_cast<float>(static_cast<std::uint32_t>(half + 127) << 23);
    const float scaleB = std::bit_cast<float>(static_cast<std::uint32_t>(n - half + 127) << 23);
    return p * scaleA * scaleB;
}

// The nearest integer of x for x in -150..150.
inline std::int32_t nearestInt(float x) noexcept
{
    return static_cast<std::int32_t>(x + 256.5f) - 256;
}

} // namespace detail

// 2^v for v in -100..100 (clamped there), relative error below 2e-7.
inline float fastExp2(float v) noexcept
{
    // Written so that NaN takes the upper clamp.
    const float c = v < 100.0f ? (v > -100.0f ? v : -100.0f) : 100.0f;
    const std::int32_t n = detail::nearestInt(c);
    // c - n is exact, so the only rounding is the product with ln 2.
    return detail::expReduced((c - static_cast<float>(n)) * 0.69314718f, n);
}

// e^v for v in -69..69 (clamped there), relative error below 3e-7.
inline float fastExp(float v) noexcept
{
    const float c = v < 69.0f ? (v > -69.0f ? v : -69.0f) : 69.0f;
    const std::int32_t n = detail::nearestInt(c * 1.44269504f);
    // v - n ln 2 with ln 2 split in two, the first part exact in a product with n (Cody and Waite).
    const float nf = static_cast<float>(n);
    const float r = (c - nf * 0.693145751953125f) - nf * 1.42860677e-06f;
    return detail::expReduced(r, n);
}

// tanh(x): exactly +-1 beyond |x| = 9, where the float result of tanh is 1 anyway.
inline float fastTanh(float x) noexcept
{
    const float c = x < 9.0f ? (x > -9.0f ? x : -9.0f) : 9.0f;
    const float e = fastExp(2.0f * c);
    return (e - 1.0f) / (e + 1.0f);
}

} // namespace zavrin
