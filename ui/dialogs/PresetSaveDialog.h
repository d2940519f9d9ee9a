#pragma once

#include "presets/PresetNames.h"
#include "presets/PresetSave.h"
#include "ui/dialogs/StandInDialog.h"
#include "ui/toolkit/Button.h"
#include "ui/toolkit/Checkbox.h"
#include "ui/toolkit/TextInput.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zavrin::ui
{

// What the save dialog and the unsaved-changes dialog share: the name field checked against the
// names the window listed, the share checkbox, the create-or-overwrite choice and the save answer.
class PresetSaveDialog : public StandInDialog
{
public:
    bool nameIsValid() const;
    bool overwriteSelected() const;

    TextInput nameField;
    AuditableToggleButton shareCheckbox{"Share"};
    juce::ComboBox modeChoice;
    Button saveButton{"SAVE", ButtonSize::Medium};

protected:
    explicit PresetSaveDialog(SurfaceId surface);

    struct Form
    {
        const juce::String& name;
        bool shareCheckboxShown;
        bool shareDefault;
        bool overwriteAllowed;
        std::uint32_t ownerForNameCheck;
        const std::string& currentPresetId;
        const std::vector<PresetNameRef>& existingNames;
    };
    // Puts the configuration into the fields; the share box is ticked only when shown and asked for.
    void fillForm(const Form& form);
    // Hands the trimmed name, the share choice (false when hidden) and the mode to `save`; on false
    // shows the failure and stays open, on true hides reporting the confirmation. An invalid name
    // does nothing.
    bool trySave(const std::function<bool(const juce::String&, bool, PresetSaveMode)>& save);
    void refreshValidity();

private:
    bool overwriteAllowed = false;
    std::uint32_t ownerForNameCheck = 0;
    std::string currentPresetId;
    std::vector<PresetNameRef> existingNames;
};

} // namespace zavrin::ui
