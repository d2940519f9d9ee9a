#pragma once

#include "presets/PresetNames.h"
#include "presets/PresetSave.h"
#include "ui/dialogs/DialogFrame.h"
#include "ui/toolkit/Checkbox.h"
#include "ui/toolkit/Selector.h"
#include "ui/toolkit/TextInput.h"

#include <functional>
#include <string>
#include <vector>

namespace zavrin::ui
{

// What the save dialog and the unsaved-changes dialog share: the name field checked against the
// names the window listed while the user types, the create-or-overwrite selector, the share
// checkbox, the message under the field and the Save and Cancel buttons.
class PresetSaveDialog : public DialogFrame
{
public:
    // The name as the check sees it: valid and not empty, in the selected mode.
    bool nameIsValid() const;
    bool overwriteSelected() const;

    // Re-judges the name: the message, the field's red border and whether Save is enabled.
    void updateValidation();

    Selector modeSelector;
    TextInput nameField;
    juce::Label messageLabel;
    bool saveFailed = false;
    AuditableToggleButton shareCheckbox{"Make available to all users"};
    Button cancelButton{"Cancel", ButtonSize::Large};
    Button saveButton{"Save", ButtonSize::Large};
    PresetOwner currentOwner = PresetOwner::user;
    std::string currentId;
    std::vector<PresetNameRef> existingNames; // as last opened

protected:
    explicit PresetSaveDialog(SurfaceId surface);

    struct Form
    {
        const juce::String& initialName;
        bool showShareCheckbox;
        bool shareDefault;
        bool allowOverwrite;
        PresetOwner currentOwner;
        const std::string& currentId;
        const std::vector<PresetNameRef>& existingNames;
    };
    // Puts an opening's configuration into the fields, without notifications, and judges the name.
    // The selector is hidden without `allowOverwrite` when `hideSelectorWithoutOverwrite`.
    void fillForm(const Form& form, bool hideSelectorWithoutOverwrite);
    // An invalid or empty name does nothing. Otherwise hands the trimmed name, the share choice (false
    // while hidden) and the mode to `save`, an unset one counting as success; on success leaves
    // reporting the completion, on failure stays open with the name as typed and the failure shown.
    void trySave(const std::function<bool(const juce::String&, bool, PresetSaveMode)>& save);
    // Places the selector, the field, the message and the share checkbox from `fieldTop` down.
    void layoutForm(juce::Rectangle<int> card, int innerWidth, int selectorTop, int fieldTop, int shareTop);
    juce::Component& focusTarget() override;
    // Save and Return in the field.
    virtual void doSave() = 0;

private:
    void edited();
};

} // namespace zavrin::ui
