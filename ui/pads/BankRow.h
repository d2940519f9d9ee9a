#pragma once

#include "presets/PresetFamily.h"
#include "presets/PresetSelectorState.h"
#include "ui/toolkit/Button.h"
#include "ui/toolkit/PresetSelectorMenu.h"
#include "ui/toolkit/Selector.h"

#include <optional>
#include <string>

// The header row of a pad bank (chord or phrase): the bank selector, Save, "Save As" and Delete. The
// grid that owns the controls hands them in; the rules are the same for both banks.
namespace zavrin::ui
{

struct BankRowControls
{
    Selector& selector;
    PresetSelectorState& shownMenu; // the model last pushed into the selector
    Button& save;
    Button& saveAs;
    Button& remove;
};

// Rebuilds the bank menu from the family's store (every bank, users' first, then the factory ones,
// then the create entry labelled "+ " and `createLabel`) and sets the buttons: Save for a changed
// bank the user saved, "Save As" emphasised while the bank differs, Delete for a saved bank of the
// user's own outside edit mode. Unless forced, a menu equal to the shown one, or one that would
// overwrite a pick not yet handled, is not pushed. Returns whether Save or Delete appeared or went,
// so that the row is laid out again.
template <typename Doc>
bool refreshBankRow(const BankRowControls& row, const PresetFamily<Doc>& family, const std::string& createLabel,
                    bool modified, bool force, bool editMode)
{
    const Doc& baseline = family.baseline;
    const PresetSelectorState fresh =
        buildPresetSelectorState(family.store, baseline.name, createLabel, modified, !baseline.id.empty(),
                                 baseline.owner, baseline.id, ShowEveryPreset{});
    const bool savedUserBank = baseline.owner == PresetOwner::user && !baseline.id.empty();
    const PresetRowUpdate update =
        decidePresetRow(fresh, row.shownMenu, row.selector.combo.getSelectedId(), force, modified, savedUserBank);
    if (update.pushMenu)
    {
        applyPresetSelectorState(row.selector, fresh);
        row.shownMenu = fresh;
    }

    const bool saveWasVisible = row.save.isVisible();
    const bool deleteWasVisible = row.remove.isVisible();
    row.save.setVisible(update.saveVisible);
    row.remove.setVisible(update.deleteVisible && !editMode);
    const auto saveAsState = update.saveAsEmphasised ? ButtonVisualState::Selected : ButtonVisualState::Normal;
    if (row.saveAs.visualState != saveAsState)
    {
        row.saveAs.visualState = saveAsState;
        row.saveAs.repaint();
    }
    return saveWasVisible != row.save.isVisible() || deleteWasVisible != row.remove.isVisible();
}

// The menu entry the selector's pick names; nothing for no pick or an id outside the menu.
std::optional<PresetMenuEntry> pickedMenuEntry(const Selector& selector, const PresetSelectorState& shownMenu);

} // namespace zavrin::ui
