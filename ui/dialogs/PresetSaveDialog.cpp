#include "ui/dialogs/PresetSaveDialog.h"

#include "ui/dialogs/PresetNameCheck.h"

namespace zavrin::ui
{

PresetSaveDialog::PresetSaveDialog(SurfaceId surfaceId) : StandInDialog(surfaceId)
{
    nameField.onTextChange = [this] { refreshValidity(); };
    modeChoice.onChange = [this] { refreshValidity(); };
}

void PresetSaveDialog::fillForm(const Form& form)
{
    overwriteAllowed = form.overwriteAllowed;
    ownerForNameCheck = form.ownerForNameCheck;
    currentPresetId = form.currentPresetId;
    existingNames = form.existingNames;
    nameField.editor.setText(form.name, juce::dontSendNotification);
    shareCheckbox.setVisible(form.shareCheckboxShown);
    shareCheckbox.setToggleState(form.shareCheckboxShown && form.shareDefault, juce::dontSendNotification);
    setUpSaveModeChoice(modeChoice, form.overwriteAllowed);
    failureText.clear();
    refreshValidity();
}

bool PresetSaveDialog::overwriteSelected() const
{
    return overwriteAllowed && modeChoice.getSelectedId() == kOverwriteExistingPresetId;
}

bool PresetSaveDialog::nameIsValid() const
{
    return presetNameAcceptable(nameField.editor.getText(), existingNames, ownerForNameCheck, currentPresetId,
                                overwriteSelected());
}

void PresetSaveDialog::refreshValidity() { saveButton.setEnabled(nameIsValid()); }

bool PresetSaveDialog::trySave(const std::function<bool(const juce::String&, bool, PresetSaveMode)>& save)
{
    if (!nameIsValid())
        return false;
    const bool share = shareCheckbox.isVisible() && shareCheckbox.getToggleState();
    const PresetSaveMode mode = overwriteSelected() ? PresetSaveMode::replaceCurrent : PresetSaveMode::saveAsNew;
    if (!save || !save(nameField.editor.getText().trim(), share, mode))
    {
        failureText = kSaveFailedText;
        repaint();
        return false;
    }
    failureText.clear();
    hideAndReport(ExitKind::Complete);
    return true;
}

} // namespace zavrin::ui
