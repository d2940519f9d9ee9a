#pragma once

#include "engine/core/TickRecords.h"

// The REVERB SPACE control: below 0.25 it offers only the spring (0) and the plate (0.125); from 0.25
// up it sweeps the rooms continuously. The knob shows the raw value as it is; a position in the
// spring or plate band writes that family's single value. Pure, without JUCE.

namespace zavrin
{

// The knob position of a raw SPACE value: the value itself.
float reverbVisualFromRaw(float raw) noexcept;

// The raw SPACE value of a knob position: 0 below 0.0625, 0.125 below 0.1875, else the position
// limited to 0.25..1. A position that is not a number counts as 0.
float reverbRawFromVisual(float visual) noexcept;

// The family a SPACE value selects: room from 0.1875, plate from 0.0625, spring below (and for a
// value that is not a number).
ReverbFamily reverbFamilyForSpace(float space) noexcept;

} // namespace zavrin
