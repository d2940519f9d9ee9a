/*
 * Turns the typed name, the selected mode and the result of the last save into one verdict that a
 * dialog can show directly. It keeps no state, so the same inputs can be judged again at any time.
 */
#include "ui/dialogs/PresetNameCheck.h"

namespace zavrin::ui
{

PresetNameVerdict presetNameAcceptable(const juce::String& text, int modeItem, PresetOwner owner,
                                       const std::string& currentId, const std::vector<PresetNameRef>& names,
                                       bool saveFailed)
{
    const std::string name = trimmedPresetName(text.toStdString());
    const bool endsWithStar = !name.empty() && name.back() == '*';
    // Only overwriting excludes the current id; saving as new under the current document's own
    // name counts as taken.
    const std::string excluded = modeItem == kOverwriteExistingPresetId ? currentId : std::string();
    const bool taken = !name.empty() && presetNameIsTaken(names, name, owner, excluded, 0);

    PresetNameVerdict verdict;
    verdict.invalid = endsWithStar || taken;
    // A failed save does not disable saving, so the user can retry with the same name.
    verdict.saveEnabled = !verdict.invalid && !name.empty();
    verdict.messageVisible = verdict.invalid || saveFailed;
    // The taken-name text is also the fallback for a good name, so read it only when
    // messageVisible is set.
    verdict.message = saveFailed ? kSaveFailedText : endsWithStar ? kNameEndsInStarText : kNameTakenText;
    return verdict;
}

} // namespace zavrin::ui
