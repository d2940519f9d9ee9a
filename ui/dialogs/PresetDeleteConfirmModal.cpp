/*
 * Fills a confirmation card with the document's name and kind and reports the answer. It deletes
 * nothing itself: the delete button leaves through the owner's onConfirm, the other button through
 * cancel.
 */
#include "ui/dialogs/PresetDeleteConfirmModal.h"

namespace zavrin::ui
{

PresetDeleteConfirmModal::PresetDeleteConfirmModal()
    : DialogFrame(SurfaceId::ModalDeletePresetConfirm, ControlId::PresetScrimEscapeDismiss)
{
    minimumInnerWidth = 348;
    cardHeight = 210;
    closeButton.bindAnalytics(GestureSlot::Main, analyticsBindingFor(ControlId::PresetClose));
    addBody(messageLabel, 60);
    // The lambda reads onConfirm when the button is clicked, so the owner may assign it after
    // construction.
    addAction(deleteButton, ControlId::PresetDelete, [this] { leave(ExitKind::Complete, onConfirm); });
    addAction(cancelButton, ControlId::PresetCancel, [this] { cancel(); });
    deleteButton.destructive = true;
}

void PresetDeleteConfirmModal::open(const juce::String& name, const juce::String& kind)
{
    // The texts are set before openFrame, so the card opens with the new name and kind.
    openedName = name;
    openedKind = kind;
    titleLabel.setText("Delete " + kind + "?", juce::dontSendNotification);
    messageLabel.setText("\"" + name + "\" will be permanently deleted. This can't be undone.",
                         juce::dontSendNotification);
    deleteButton.setButtonText("Delete " + kind); // repaints only when the caption changed
    openFrame();
}

} // namespace zavrin::ui
