#include "ui/dialogs/UnsavedChangesModal.h"

#include "ui/dialogs/PresetNameCheck.h"

namespace zavrin::ui
{

UnsavedChangesModal::UnsavedChangesModal() : StandInDialog(SurfaceId::ModalUnsavedChanges)
{
    title = "Unsaved Changes";
    fields = {&nameField, &shareCheckbox, &modeChoice, &dontShowAgainCheckbox};
    answers = {&cancelButton, &discardButton, &saveButton};
    for (auto* child : fields)
        addAndMakeVisible(*child);
    for (auto* child : answers)
        addAndMakeVisible(*child);
    nameField.onTextChange = [this] { refreshValidity(); };
    modeChoice.onChange = [this] { refreshValidity(); };
    saveButton.onClick = [this] { save(); };
    discardButton.onClick = [this] { discard(); };
    cancelButton.onClick = [this] { cancel(); };
}

void UnsavedChangesModal::open(const UnsavedChangesModalConfig& newConfig)
{
    config = newConfig;
    ++openCount;
    kindLabel = config.kindLabel;
    message = config.message.has_value()
                  ? *config.message
                  : "\"" + config.name + "\" has unsaved changes. Save them before switching to another " + kindLabel + "?";
    const juce::String saveText = "Save " + kindLabel;
    if (saveButton.getButtonText() != saveText)
    {
        saveButton.setButtonText(saveText);
        saveButton.repaint();
    }
    nameField.editor.setText(config.name, juce::dontSendNotification);
    shareCheckbox.setVisible(config.shareCheckboxShown);
    shareCheckbox.setToggleState(config.shareCheckboxShown && config.shareDefault, juce::dontSendNotification);
    dontShowAgainCheckbox.setToggleState(false, juce::dontSendNotification);
    failureText.clear();
    setUpSaveModeChoice(modeChoice, config.overwriteAllowed);
    refreshValidity();
    showOpened(OpenReason::UserAction);
    nameField.editor.grabKeyboardFocus();
}

bool UnsavedChangesModal::overwriteSelected() const
{
    return config.overwriteAllowed && modeChoice.getSelectedId() == kOverwriteExistingPresetId;
}

bool UnsavedChangesModal::nameIsValid() const
{
    return presetNameAcceptable(nameField.editor.getText(), config.existingNames, config.ownerForNameCheck,
                                config.currentPresetId, overwriteSelected());
}

void UnsavedChangesModal::refreshValidity() { saveButton.setEnabled(nameIsValid()); }

void UnsavedChangesModal::save()
{
    if (!nameIsValid())
        return;
    const bool share = shareCheckbox.isVisible() && shareCheckbox.getToggleState();
    const PresetSaveMode mode = overwriteSelected() ? PresetSaveMode::replaceCurrent : PresetSaveMode::saveAsNew;
    if (!onSave || !onSave(nameField.editor.getText().trim(), share, mode, dontShowAgainCheckbox.getToggleState()))
    {
        failureText = kSaveFailedText;
        repaint();
        return;
    }
    failureText.clear();
    hideAndReport(ExitKind::Complete);
}

void UnsavedChangesModal::discard()
{
    hideAndReport(ExitKind::Complete);
    if (onDiscard)
        onDiscard(dontShowAgainCheckbox.getToggleState());
}

void UnsavedChangesModal::cancel() { dismiss(ExitKind::Close); }

void UnsavedChangesModal::dismiss(ExitKind kind)
{
    hideAndReport(kind);
    if (onCancel)
        onCancel();
}

} // namespace zavrin::ui
