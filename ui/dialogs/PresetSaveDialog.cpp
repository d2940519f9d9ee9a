/*
 * Runs the name form behind the save dialogs. fillForm loads an opening's values, and from then on
 * each change to the name, the mode or the share choice passes through edited, which forgets the
 * last failure and judges the name again. A derived dialog's doSave is expected to end in trySave,
 * which checks the name once more, calls the save function and either leaves or shows the failure.
 * The verdict comes from presetNameAcceptable in both places, so the Save button and the save
 * itself follow the same rule.
 */
#include "ui/dialogs/PresetSaveDialog.h"

#include "ui/dialogs/PresetNameCheck.h"
#include "ui/toolkit/Fonts.h"

namespace zavrin::ui
{

namespace
{
const juce::Colour kInvalidRed{0xFFDC2626};
constexpr int kFieldWidth = 330; // fixed, whatever the inner width
constexpr int kFieldHeight = 28;
constexpr int kMessageHeight = 18;
} // namespace

PresetSaveDialog::PresetSaveDialog(SurfaceId surfaceId)
    : DialogFrame(surfaceId, ControlId::PresetScrimEscapeDismiss)
{
    titleHeight = 28;
    closeButton.bindAnalytics(GestureSlot::Main, analyticsBindingFor(ControlId::PresetClose));

    modeSelector.variant = Selector::Variant::Dropdown;
    modeSelector.combo.addItem("Create New Preset", kCreateNewPresetId);
    modeSelector.combo.addItem("Overwrite Existing Preset", kOverwriteExistingPresetId);
    modeSelector.applyVariant();
    modeSelector.bindAnalytics(GestureSlot::Main, analyticsBindingFor(ControlId::PresetModeSelector));
    // The mode changes the verdict too: the current document's own name is accepted when
    // overwriting and taken when creating.
    modeSelector.combo.onChange = [this] { edited(); };
    addAndMakeVisible(modeSelector);

    nameField.bindAnalytics(GestureSlot::Main, analyticsBindingFor(ControlId::PresetNameEdit));
    nameField.onTextChange = [this] { edited(); };
    // Return bypasses the Save button, so it arrives here even while that button is disabled.
    nameField.onReturnKey = [this] { doSave(); };
    nameField.onEscapeKey = [this] { dismiss(ExitKind::Escape, InputOrigin::Keyboard); };
    addAndMakeVisible(nameField);

    messageLabel.setFont(sansFontPt(13.0f, 500));
    messageLabel.setColour(juce::Label::textColourId, kInvalidRed);
    messageLabel.setBorderSize({});
    // Added hidden; updateValidation decides when it shows, as fillForm does for the share
    // checkbox.
    addChildComponent(messageLabel);

    modal::styleCheckbox(shareCheckbox);
    shareCheckbox.bindAnalytics(GestureSlot::Main, analyticsBindingFor(ControlId::PresetGlobalCheckbox));
    shareCheckbox.onClick = [this] { edited(); };
    addChildComponent(shareCheckbox);
}

void PresetSaveDialog::fillForm(const Form& form, bool hideSelectorWithoutOverwrite)
{
    nameField.setText(form.initialName);
    shareCheckbox.setVisible(form.showShareCheckbox);
    // A hidden checkbox is also unticked, whatever shareDefault says.
    shareCheckbox.setToggleState(form.showShareCheckbox && form.shareDefault, juce::dontSendNotification);
    // The dialog object is reused between openings, so a failure from the last one must not show
    // in the next.
    saveFailed = false;
    currentOwner = form.currentOwner;
    currentId = form.currentId;
    existingNames = form.existingNames;
    modeSelector.combo.setItemEnabled(kOverwriteExistingPresetId, form.allowOverwrite);
    // Overwriting is preselected whenever it is allowed. Without a notification edited does not
    // run here; the single call at the end judges the name once the owner, id, names and mode are
    // all in place.
    modeSelector.combo.setSelectedId(form.allowOverwrite ? kOverwriteExistingPresetId : kCreateNewPresetId,
                                     juce::dontSendNotification);
    modeSelector.setVisible(form.allowOverwrite || !hideSelectorWithoutOverwrite);
    updateValidation();
}

bool PresetSaveDialog::overwriteSelected() const
{
    return modeSelector.combo.getSelectedId() == kOverwriteExistingPresetId;
}

bool PresetSaveDialog::nameIsValid() const
{
    // saveFailed is left out because it affects only the message, never saveEnabled.
    return presetNameAcceptable(nameField.getText(), modeSelector.combo.getSelectedId(), currentOwner,
                                currentId, existingNames)
        .saveEnabled;
}

void PresetSaveDialog::updateValidation()
{
    const PresetNameVerdict verdict = presetNameAcceptable(nameField.getText(), modeSelector.combo.getSelectedId(),
                                                           currentOwner, currentId, existingNames, saveFailed);
    const juce::Colour border = verdict.invalid ? kInvalidRed : juce::Colours::transparentBlack;
    // This runs on every edit, so the field is repainted only when its border colour really
    // changes.
    if (nameField.borderColour != border)
    {
        nameField.borderColour = border;
        nameField.repaint();
    }
    messageLabel.setText(verdict.message, juce::dontSendNotification);
    messageLabel.setVisible(verdict.messageVisible);
    saveButton.setEnabled(verdict.saveEnabled);
}

// Any edit makes the failure message out of date, so it is cleared before judging; otherwise it
// would keep hiding a star or taken-name message, which rank below it.
void PresetSaveDialog::edited()
{
    saveFailed = false;
    updateValidation();
}

void PresetSaveDialog::trySave(const std::function<bool(const juce::String&, bool, PresetSaveMode)>& save)
{
    if (!nameIsValid())
        return;
    // Trimming works on UTF-8 bytes, so the result is decoded as UTF-8 to keep accented and other
    // non-ASCII letters intact.
    const juce::String name = juce::String::fromUTF8(trimmedPresetName(nameField.getText().toStdString()).c_str());
    const bool share = shareCheckbox.isVisible() && shareCheckbox.getToggleState();
    const PresetSaveMode mode = overwriteSelected() ? PresetSaveMode::replaceCurrent : PresetSaveMode::saveAsNew;
    if (save && !save(name, share, mode))
    {
        // The flag must be set before judging, since updateValidation passes it on to get the
        // failure text. Save stays enabled for another try.
        saveFailed = true;
        updateValidation();
        return;
    }
    // The callback is empty because the save has already run; passing it here would be too late to
    // keep the dialog open on failure.
    leave(ExitKind::Complete, {});
}

// The tops are offsets from the card's top. With fieldTop 70 the field spans 70 to 98 and the
// message 102 to 120, so shareTop must be at least 120 to clear the message.
void PresetSaveDialog::layoutForm(juce::Rectangle<int> card, int innerWidth, int selectorTop, int fieldTop,
                                  int shareTop)
{
    const int x = card.getX() + kDialogMargin;
    modeSelector.setBounds(x, card.getY() + selectorTop, kFieldWidth, kFieldHeight);
    nameField.setBounds(x, card.getY() + fieldTop, kFieldWidth, kFieldHeight);
    messageLabel.setBounds(x, card.getY() + fieldTop + 32, innerWidth, kMessageHeight);
    shareCheckbox.setBounds(x, card.getY() + shareTop, innerWidth, kFieldHeight);
}

juce::Component& PresetSaveDialog::focusTarget()
{
    // Focus goes to the inner editor, which takes the typing, rather than to the field around it.
    return nameField.editor();
}

} // namespace zavrin::ui
