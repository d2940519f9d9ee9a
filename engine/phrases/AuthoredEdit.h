#pragma once

#include "engine/phrases/Phrase.h"

namespace zavrin
{

// Merges the edit `before` -> `after` into `live`, a copy of the same phrase that may have been
// varied since (the playing phrase after improvisation): changed cells and velocities are taken from
// `after`, a note of two steps or more clears what it covers, and the settings, strums and name
// follow `after`. What the edit did not touch keeps its live value, as does the live velocity profile.
void applyAuthoredEdit(Phrase& live, const Phrase& before, const Phrase& after) noexcept;

} // namespace zavrin
