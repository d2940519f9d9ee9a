#include "engine/voices/VintageCard.h"

#include "engine/voices/SeedHash.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zavrin
{

namespace
{

// Keys of the envelope and amount entries: unrelated constants mixed into the seed, so these
// tolerances do not follow the pitch and filter ones of neighbouring voices.
constexpr std::array<std::uint32_t, 7> kEnvelopeKeys = {0xA0761D65u, 0xE7037ED1u, 0x8EBC6AF1u, 0x589965CDu,
                                                        0x1D8E4E27u, 0xEB44ACCBu, 0xC2B2AE3Du};

float cardValue(std::uint32_t key) noexcept
{
    std::uint32_t g = fmixSeed(key);
    const float u1 = uniform24(xorshift32(g));
    const float u2 = uniform24(xorshift32(g));
    // Box-Muller; 1 - u1 is never 0.
    const float gaussian =
        std::cos(2.0f * std::numbers::pi_v<float> * u2) * std::sqrt(-2.0f * std::log(1.0f - u1));
    return std::clamp(gaussian * 0.5744563f, -1.0f, 1.0f);
}

} // namespace

VintageCard makeVintageCardSeeds(std::uint32_t seed) noexcept
{
    VintageCard card{};
    for (std::uint32_t i = 0; i < 6; ++i)
        card[i] = cardValue(7u * seed + 1u + i);
    for (std::size_t i = 0; i < kEnvelopeKeys.size(); ++i)
        card[6 + i] = cardValue(seed ^ kEnvelopeKeys[i]);
    return card;
}

} // namespace zavrin
