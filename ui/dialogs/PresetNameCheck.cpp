#include "ui/dialogs/PresetNameCheck.h"

namespace zavrin::ui
{

bool presetNameAcceptable(const juce::String& name, const std::vector<PresetNameRef>& names, std::uint32_t owner,
                          const std::string& currentPresetId, bool overwrite)
{
    const juce::String trimmed = name.trim();
    if (trimmed.isEmpty() || trimmed.endsWithChar('*'))
        return false;
    // The window lists only names of the document's own group: compare against every one of them.
    std::vector<PresetNameRef> sameGroup = names;
    for (auto& ref : sameGroup)
        ref.group = 0;
    return !presetNameIsTaken(sameGroup, trimmed.toStdString(), static_cast<PresetOwner>(owner),
                              overwrite ? currentPresetId : std::string(), 0);
}

void setUpSaveModeChoice(juce::ComboBox& choice, bool overwriteAllowed)
{
    choice.clear(juce::dontSendNotification);
    choice.addItem("Create New Preset", kCreateNewPresetId);
    choice.addItem("Overwrite Existing Preset", kOverwriteExistingPresetId);
    choice.setItemEnabled(kOverwriteExistingPresetId, overwriteAllowed);
    choice.setVisible(overwriteAllowed);
    choice.setSelectedId(overwriteAllowed ? kOverwriteExistingPresetId : kCreateNewPresetId, juce::dontSendNotification);
}

} // namespace zavrin::ui
