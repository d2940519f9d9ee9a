#include "ui/dialogs/SavePresetModal.h"

namespace zavrin::ui
{

SavePresetModal::SavePresetModal() : PresetSaveDialog(SurfaceId::ModalSavePreset)
{
    fields = {&nameField, &shareCheckbox, &modeChoice};
    answers = {&cancelButton, &saveButton};
    for (auto* child : fields)
        addAndMakeVisible(*child);
    for (auto* child : answers)
        addAndMakeVisible(*child);
    nameField.onReturnKey = [this] { save(); };
    saveButton.onClick = [this] { save(); };
    cancelButton.onClick = [this] { cancel(); };
}

void SavePresetModal::open(const SavePresetModalConfig& newConfig)
{
    config = newConfig;
    ++openCount;
    title = config.title;
    fillForm({config.name, config.shareCheckboxShown, config.shareDefault, config.overwriteAllowed,
              config.ownerForNameCheck, config.currentPresetId, config.existingNames});
    showOpened(OpenReason::UserAction);
    nameField.editor.grabKeyboardFocus();
}

void SavePresetModal::save() { trySave(onSave); }

void SavePresetModal::cancel() { dismiss(ExitKind::Close); }

void SavePresetModal::dismiss(ExitKind kind)
{
    hideAndReport(kind);
    if (onClosed)
        onClosed();
}

} // namespace zavrin::ui
