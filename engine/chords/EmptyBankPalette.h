#pragma once

#include "engine/chords/Chord.h"
#include "engine/core/PadSelection.h"
#include "engine/core/PhraseRng.h"

#include <utility>
#include <vector>

namespace zavrin
{

// Chords for the selected pads of an empty bank, in ascending pad order: a random key in one of
// four modal flavours, the degrees of that key twice over, then four colour chords, all of one
// random colour level (plain triads, sevenths, or suspended and added-tone chords). Draws exactly
// three numbers from the generator; no two chords share a pitch-class set.
std::vector<std::pair<int, Chord>> generateEmptyBankPalette(const PadSelection<16>& selection,
                                                            PhraseRng& rng);

} // namespace zavrin
