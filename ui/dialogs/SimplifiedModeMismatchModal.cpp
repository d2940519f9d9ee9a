#include "ui/dialogs/SimplifiedModeMismatchModal.h"

namespace zavrin::ui
{

SimplifiedModeMismatchModal::SimplifiedModeMismatchModal() : StandInDialog(SurfaceId::ModalSimplifiedModeMismatch)
{
    title = "Switch Synth Mode?";
    fields = {&messageLabel};
    answers = {&closeButton, &keepModeButton, &confirmButton};
    messageLabel.setColour(juce::Label::textColourId, modal::kDescriptionText);
    addAndMakeVisible(messageLabel);
    for (auto* child : answers)
        addAndMakeVisible(*child);
    confirmButton.onClick = [this] { confirm(); };
    keepModeButton.onClick = [this] { keepMode(); };
    closeButton.onClick = [this] { dismiss(ExitKind::Close); };
}

void SimplifiedModeMismatchModal::confirm()
{
    hideAndReport(ExitKind::Complete);
    if (onConfirm)
        onConfirm();
}

void SimplifiedModeMismatchModal::keepMode() { dismiss(ExitKind::Close); }

void SimplifiedModeMismatchModal::dismiss(ExitKind kind)
{
    hideAndReport(kind);
    if (onClosed)
        onClosed();
}

} // namespace zavrin::ui
