#pragma once

#include <cstdint>

namespace zavrin
{

// The chord size: how many notes a chord sounds with and how many voice rows a phrase plays. Stored
// as the number itself, 4, 5 or 6; code that indexes by it clamps it first.
using PolyphonyCount = std::uint8_t;

} // namespace zavrin
