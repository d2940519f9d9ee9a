#include "ui/dialogs/PresetDeleteConfirmModal.h"

namespace zavrin::ui
{

PresetDeleteConfirmModal::PresetDeleteConfirmModal() : StandInDialog(SurfaceId::ModalDeletePresetConfirm)
{
    answers = {&cancelButton, &deleteButton};
    for (auto* child : answers)
        addAndMakeVisible(*child);
    deleteButton.destructive = true;
    deleteButton.onClick = [this] { confirm(); };
    cancelButton.onClick = [this] { cancel(); };
}

void PresetDeleteConfirmModal::open(const juce::String& name, const juce::String& kindLabel)
{
    openedName = name;
    openedKind = kindLabel;
    title = "Delete " + kindLabel + "?";
    message = "\"" + name + "\" will be permanently deleted. This can't be undone.";
    showOpened(OpenReason::UserAction);
    grabKeyboardFocus();
}

void PresetDeleteConfirmModal::confirm()
{
    hideAndReport(ExitKind::Complete);
    if (onConfirm)
        onConfirm();
}

void PresetDeleteConfirmModal::cancel() { dismiss(ExitKind::Close); }

void PresetDeleteConfirmModal::dismiss(ExitKind kind)
{
    hideAndReport(kind);
    if (onClosed)
        onClosed();
}

} // namespace zavrin::ui
