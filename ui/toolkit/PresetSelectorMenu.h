#pragma once

#include "presets/PresetSelectorState.h"

// Loads the menu model of a preset, bank or performance chooser into a selector.

namespace zavrin::ui
{

class Selector;

// Replaces the selector's items with the state's entries, in order: a separator where an entry asks
// for one, its section header, then an item with id = position + 1 when its label is not empty. The
// ids of action entries become the selector's action rows. The state's selection is set without
// telling the owner (its change callback does not run); an id without an item selects nothing.
void applyPresetSelectorState(Selector& selector, const PresetSelectorState& state);

} // namespace zavrin::ui
