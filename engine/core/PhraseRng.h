#pragma once

#include <cstdint>

namespace zavrin
{

// The one seeded random source of every generator, transform, suggestion and improvisation:
// PCG32 (XSH-RR), seeded with one 64-bit value used as both initial state and stream. Results
// repeat exactly for the same seed and the same sequence of calls. Header-only so the chord tools
// can draw from it too; a plain value, safe to use on the audio thread.
struct PhraseRng
{
    static constexpr std::uint64_t kMultiplier = 6364136223846793005ULL;

    std::uint64_t state = 0;
    std::uint64_t inc = 1; // stream increment, always odd

    explicit constexpr PhraseRng(std::uint64_t seed) noexcept : inc((seed << 1u) | 1u)
    {
        step();
        state += seed;
        step();
    }

    constexpr std::uint32_t nextU32() noexcept
    {
        const std::uint64_t old = state;
        step();
        const auto xorShifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
        const auto rotation = static_cast<std::uint32_t>(old >> 59u);
        return (xorShifted >> rotation) | (xorShifted << ((32u - rotation) & 31u));
    }

    // In [0, 1]: the conversion rounds to nearest, so outputs close to 2^32 give exactly 1.0.
    // Compare the result with "<" against a probability.
    constexpr float nextFloat01() noexcept { return static_cast<float>(nextU32()) * 0x1p-32f; }

    // In [0, n); for n <= 0 the result is 0 and nothing is drawn.
    constexpr int nextBelow(int n) noexcept
    {
        if (n <= 0)
            return 0;
        return static_cast<int>(nextU32() % static_cast<std::uint32_t>(n));
    }

    friend constexpr bool operator==(const PhraseRng&, const PhraseRng&) noexcept = default;

private:
    constexpr void step() noexcept { state = state * kMultiplier + inc; }
};

} // namespace zavrin
