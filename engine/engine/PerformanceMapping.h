#pragma once

// How the performance controls map to what the engine plays: the velocity curve of the dynamics
// control and the grid cells per bar of a quantize choice.

#include <algorithm>
#include <array>
#include <cmath>

namespace zavrin
{

// Grid cells per bar of the quantize choices "Free", "1/32", "1/16", "1/12", "1/8", "1/4", "1/2", "1 bar".
inline constexpr std::array<int, 8> kQuantizeGridDivisions{0, 32, 16, 12, 8, 4, 2, 1};

inline int quantizeDivisionsForChoice(float choice) noexcept
{
    const int index = std::isfinite(choice) ? std::clamp(static_cast<int>(std::lround(choice)), 0, 7) : 0;
    return kQuantizeGridDivisions[static_cast<std::size_t>(index)];
}

// The played velocity 0..1 of a MIDI velocity: dynamics 1 keeps it, dynamics 0 plays everything at
// full velocity.
inline float playedVelocity(float midiVelocity, float dynamics) noexcept
{
    const float v = std::isfinite(midiVelocity) ? std::clamp(std::round(midiVelocity), 0.0f, 127.0f) : 0.0f;
    const float d = std::isfinite(dynamics) ? std::clamp(dynamics, 0.0f, 1.0f) : 1.0f;
    const float w = std::clamp(std::floor(127.0f - (127.0f - v) * d + 0.5f), 0.0f, 127.0f);
    return w / 127.0f;
}

} // namespace zavrin
