#include "ui/dialogs/SavePresetModal.h"

namespace zavrin::ui
{

namespace
{
constexpr int kRow = 44; // what the selector and the share checkbox each add
} // namespace

SavePresetModal::SavePresetModal() : PresetSaveDialog(SurfaceId::ModalSavePreset)
{
    minimumInnerWidth = 328;
    cardHeight = 206;
    addAction(saveButton, ControlId::PresetSave, [this] { doSave(); });
    addAction(cancelButton, ControlId::PresetCancel, [this] { cancel(); });
    saveButton.visualState = ButtonVisualState::Selected;
}

void SavePresetModal::open(const SavePresetModalConfig& newConfig)
{
    config = newConfig;
    titleLabel.setText(config.title, juce::dontSendNotification);
    saveButton.setButtonText(config.title); // repaints only when the caption changed
    fillForm({config.initialName, config.showShareCheckbox, config.shareDefault, config.allowOverwrite,
              config.currentOwner, config.currentId, config.existingNames},
             true);
    openFrame();
}

void SavePresetModal::doSave()
{
    if (!nameIsValid())
        return;
    // The name was committed, by Return or by the button alike.
    nameField.completeGesture(GestureSlot::Main, InputOrigin::Keyboard);
    trySave(onSave);
}

int SavePresetModal::cardHeightFor(int) const
{
    return cardHeight + (modeSelector.isVisible() ? kRow : 0) + (shareCheckbox.isVisible() ? kRow : 0);
}

void SavePresetModal::layoutContent(juce::Rectangle<int> card, int innerWidth)
{
    const int fieldTop = modeSelector.isVisible() ? 70 + kRow : 70;
    layoutForm(card, innerWidth, 70, fieldTop, fieldTop + 66);
}

} // namespace zavrin::ui
