/*
 * Snaps a knob position to a reverb space value and sorts such values into families, with the same
 * band edges in both directions.
 */
#include "ui/synth/rules/ReverbSpaceMapping.h"

#include <algorithm>
#include <cmath>

namespace zavrin
{

float reverbVisualFromRaw(float raw) noexcept
{
    return raw;
}

float reverbRawFromVisual(float visual) noexcept
{
    if (!std::isfinite(visual) || visual < 0.0625f)
        return 0.0f;
    // The edges lie halfway between neighbours: 0.1875 between 0.125 and 0.25.
    if (visual < 0.1875f)
        return 0.125f;
    return std::clamp(visual, 0.25f, 1.0f);
}

ReverbFamily reverbFamilyForSpace(float space) noexcept
{
    if (space >= 0.1875f)
        return ReverbFamily::room;
    if (space >= 0.0625f)
        return ReverbFamily::plate;
    return ReverbFamily::spring;
}

} // namespace zavrin
