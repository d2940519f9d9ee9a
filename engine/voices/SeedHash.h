#pragma once

// The small integer generators behind every per-voice tolerance and random draw. Each voice, drift
// and percussion slot keeps its own 32-bit state, so the same input always renders the same output.

#include <cstdint>

namespace zavrin
{

// Scrambles a seed so that neighbouring seeds give unrelated states. Never returns 0, which would
// stall a xorshift generator.
inline std::uint32_t fmixSeed(std::uint32_t x) noexcept
{
    x ^= x >> 16;
    x *= 0x85EBCA6Bu;
    x ^= x >> 13;
    x *= 0xC2B2AE35u;
    x ^= x >> 16;
    return x != 0 ? x : 0x9E3779B9u;
}

// One step of the xorshift32 generator; returns the new state.
inline std::uint32_t xorshift32(std::uint32_t& state) noexcept
{
    std::uint32_t x = state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    state = x;
    return x;
}

// The top 24 bits of a state as a uniform value in [0, 1).
inline float uniform24(std::uint32_t state) noexcept
{
    return static_cast<float>(state >> 8) * (1.0f / 16777216.0f);
}

// The top 24 bits of a state as a uniform value in [-1, 1).
inline float bipolar24(std::uint32_t state) noexcept
{
    return static_cast<float>(state >> 8) * (1.0f / 8388608.0f) - 1.0f;
}

} // namespace zavrin
