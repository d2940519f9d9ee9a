#pragma once

// A voice's "vintage card": thirteen fixed tolerances drawn from its seed, the way every unit of an
// analogue instrument differs a little from the next. They only count while Vintage is on, each
// scaled by its own width.

#include <array>
#include <cstdint>

namespace zavrin
{

enum VintageCardEntry : int
{
    kCardPitch1 = 0,
    kCardPitch2 = 1,
    kCardDuty1 = 2,
    kCardDuty2 = 3,
    kCardCutoff = 4,
    kCardResonance = 5,
    kCardAmpAttack = 6,
    kCardAmpDecay = 7,
    kCardAmpRelease = 8,
    kCardFilterAttack = 9,
    kCardFilterDecay = 10,
    kCardFilterRelease = 11,
    kCardEnvAmount = 12,
    kVintageCardSize = 13,
};

using VintageCard = std::array<float, kVintageCardSize>;

// Gaussian values of standard deviation sqrt(0.33), limited to -1..1, each from its own hashed key;
// the same seed always gives the same card.
VintageCard makeVintageCardSeeds(std::uint32_t seed) noexcept;

} // namespace zavrin
