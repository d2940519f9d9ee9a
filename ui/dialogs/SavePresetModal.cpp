#include "ui/dialogs/SavePresetModal.h"

#include "ui/dialogs/PresetNameCheck.h"

namespace zavrin::ui
{

SavePresetModal::SavePresetModal() : StandInDialog(SurfaceId::ModalSavePreset)
{
    fields = {&nameField, &shareCheckbox, &modeChoice};
    answers = {&cancelButton, &saveButton};
    for (auto* child : fields)
        addAndMakeVisible(*child);
    for (auto* child : answers)
        addAndMakeVisible(*child);
    nameField.onTextChange = [this] { refreshValidity(); };
    nameField.onReturnKey = [this] { save(); };
    modeChoice.onChange = [this] { refreshValidity(); };
    saveButton.onClick = [this] { save(); };
    cancelButton.onClick = [this] { cancel(); };
}

void SavePresetModal::open(const SavePresetModalConfig& newConfig)
{
    config = newConfig;
    ++openCount;
    title = config.title;
    failureText.clear();
    nameField.editor.setText(config.name, juce::dontSendNotification);
    shareCheckbox.setVisible(config.shareCheckboxShown);
    shareCheckbox.setToggleState(config.shareCheckboxShown && config.shareDefault, juce::dontSendNotification);
    setUpSaveModeChoice(modeChoice, config.overwriteAllowed);
    refreshValidity();
    showOpened(OpenReason::UserAction);
    nameField.editor.grabKeyboardFocus();
}

bool SavePresetModal::overwriteSelected() const
{
    return config.overwriteAllowed && modeChoice.getSelectedId() == kOverwriteExistingPresetId;
}

bool SavePresetModal::nameIsValid() const
{
    return presetNameAcceptable(nameField.editor.getText(), config.existingNames, config.ownerForNameCheck,
                                config.currentPresetId, overwriteSelected());
}

void SavePresetModal::refreshValidity() { saveButton.setEnabled(nameIsValid()); }

void SavePresetModal::save()
{
    if (!nameIsValid())
        return;
    const bool share = shareCheckbox.isVisible() && shareCheckbox.getToggleState();
    const PresetSaveMode mode = overwriteSelected() ? PresetSaveMode::replaceCurrent : PresetSaveMode::saveAsNew;
    if (!onSave || !onSave(nameField.editor.getText().trim(), share, mode))
    {
        failureText = kSaveFailedText;
        repaint();
        return;
    }
    failureText.clear();
    hideAndReport(ExitKind::Complete);
}

void SavePresetModal::cancel() { dismiss(ExitKind::Close); }

void SavePresetModal::dismiss(ExitKind kind)
{
    hideAndReport(kind);
    if (onClosed)
        onClosed();
}

} // namespace zavrin::ui
