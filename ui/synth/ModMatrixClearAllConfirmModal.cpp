#include "ui/synth/ModMatrixClearAllConfirmModal.h"

namespace zavrin::ui
{

ModMatrixClearAllConfirmModal::ModMatrixClearAllConfirmModal() : StandInDialog(SurfaceId::ModalModMatrixClearAllConfirm)
{
    title = "Clear All Modulation?";
    message = "Every cell of the modulation matrix will be set to zero.";
    fields = {&dontShowAgainCheckbox};
    answers = {&cancelButton, &clearButton};
    addAndMakeVisible(dontShowAgainCheckbox);
    for (auto* child : answers)
        addAndMakeVisible(*child);
    clearButton.destructive = true;
    clearButton.onClick = [this] { confirm(); };
    cancelButton.onClick = [this] { cancel(); };
}

void ModMatrixClearAllConfirmModal::confirm()
{
    hideAndReport(ExitKind::Complete);
    if (onConfirmed)
        onConfirmed(dontShowAgainCheckbox.getToggleState());
}

void ModMatrixClearAllConfirmModal::cancel() { dismiss(ExitKind::Close); }

void ModMatrixClearAllConfirmModal::dismiss(ExitKind kind)
{
    hideAndReport(kind);
    if (onClosed)
        onClosed();
}

} // namespace zavrin::ui
