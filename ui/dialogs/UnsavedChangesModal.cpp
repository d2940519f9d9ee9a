#include "ui/dialogs/UnsavedChangesModal.h"

namespace zavrin::ui
{

UnsavedChangesModal::UnsavedChangesModal() : PresetSaveDialog(SurfaceId::ModalUnsavedChanges)
{
    title = "Unsaved Changes";
    fields = {&nameField, &shareCheckbox, &modeChoice, &dontShowAgainCheckbox};
    answers = {&cancelButton, &discardButton, &saveButton};
    for (auto* child : fields)
        addAndMakeVisible(*child);
    for (auto* child : answers)
        addAndMakeVisible(*child);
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
    fillForm({config.name, config.shareCheckboxShown, config.shareDefault, config.overwriteAllowed,
              config.ownerForNameCheck, config.currentPresetId, config.existingNames});
    dontShowAgainCheckbox.setToggleState(false, juce::dontSendNotification);
    showOpened(OpenReason::UserAction);
    nameField.editor.grabKeyboardFocus();
}

void UnsavedChangesModal::save()
{
    const bool dontShowAgain = dontShowAgainCheckbox.getToggleState();
    trySave([this, dontShowAgain](const juce::String& name, bool share, PresetSaveMode mode)
            { return onSave && onSave(name, share, mode, dontShowAgain); });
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
