/*
 * Decides from two menu states and a few flags what a preset row refreshes.
 */
#include "presets/PresetSelectorState.h"

namespace zavrin::ui
{

PresetRowUpdate decidePresetRow(const PresetSelectorState& fresh, const PresetSelectorState& applied, int shownItemId,
                                bool force, bool modified, bool ownDocument)
{
    // Shown 3 with 2 applied is a pending pick that a push would overwrite; shown 0 is none.
    const bool pickUnderWay = shownItemId != 0 && shownItemId != applied.selectedItemId;
    PresetRowUpdate update;
    update.pushMenu = force || !(pickUnderWay || fresh == applied);
    update.saveVisible = modified && ownDocument;
    update.deleteVisible = ownDocument;
    update.saveAsEmphasised = modified;
    return update;
}

} // namespace zavrin::ui
