#include "ui/dialogs/SimplifiedModeMismatchModal.h"

namespace zavrin::ui
{

SimplifiedModeMismatchModal::SimplifiedModeMismatchModal()
    : DialogFrame(SurfaceId::ModalSimplifiedModeMismatch, ControlId::SimplifiedModeMismatchDismiss)
{
    minimumInnerWidth = 468;
    cardHeight = 262;
    titleLabel.setText("Switch Synth Mode?", juce::dontSendNotification);
    closeButton.bindAnalytics(GestureSlot::Main, analyticsBindingFor(ControlId::SimplifiedModeMismatchClose));
    // The message names the loaded documents: long names make the body and the card taller.
    addBody(messageLabel, 112);
    addAction(confirmButton, ControlId::SimplifiedModeMismatchSwitch, [this] { leave(ExitKind::Complete, onConfirm); });
    addAction(cancelButton, ControlId::SimplifiedModeMismatchCancel, [this] { cancel(); });
    confirmButton.visualState = ButtonVisualState::Selected;
}

} // namespace zavrin::ui
