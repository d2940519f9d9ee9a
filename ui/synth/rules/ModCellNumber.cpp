/*
 * Packs a source and a destination into one cell number and picks the zero position of a depth
 * knob.
 */
#include "ui/synth/rules/ModCellNumber.h"

namespace zavrin::ui
{

int modCellNumber(int source, int destination) noexcept
{
    if (source < 0 || source >= kModSourceCount || destination < 0 || destination >= kModDestCount)
        return -1;
    const int k = destination >= 3 ? destination + 1 : destination;
    // Source 5 with destination 22 gives k = 23 and 143; with destination 23, k = 24 and 154.
    return k <= 23 ? k + 24 * source : k + 2 * source + 120;
}

bool isBipolarModSource(int source) noexcept
{
    return source != static_cast<int>(ModSource::joystick1x) && source != static_cast<int>(ModSource::joystick1y);
}

float zeroDepthPosition(int source) noexcept
{
    return isBipolarModSource(source) ? 0.5f : 0.0f;
}

} // namespace zavrin::ui
