/*
 * Turns the selector's picked id into an entry of the menu last shown.
 */
#include "ui/pads/BankRow.h"

namespace zavrin::ui
{

std::optional<PresetMenuEntry> pickedMenuEntry(const Selector& selector, const PresetSelectorState& shownMenu)
{
    const int id = selector.combo.getSelectedId();
    if (id < 1 || id > static_cast<int>(shownMenu.entries.size()))
        return std::nullopt;
    // Ids start at 1: id 3 is entries[2].
    return shownMenu.entries[static_cast<std::size_t>(id - 1)];
}

} // namespace zavrin::ui
