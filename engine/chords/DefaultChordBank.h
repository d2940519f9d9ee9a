#pragma once

#include "engine/chords/Chord.h"

#include <array>

namespace zavrin
{

// The factory content of the 16 chord pads, pad 1 first: a diatonic set in C with a few colours.
// Built fresh on every call.
std::array<Chord, 16> defaultChordBank();

} // namespace zavrin
