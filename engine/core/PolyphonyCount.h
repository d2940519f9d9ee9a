#pragma once

#include <cstdint>

namespace zavrin
{

// The chord size: how many voices a chord sounds with. Stored as the number itself, so a value
// converts to and from 4, 5 or 6 by a plain cast.
enum class PolyphonyCount : std::uint8_t
{
    four = 4,
    five = 5,
    six = 6,
};

} // namespace zavrin
