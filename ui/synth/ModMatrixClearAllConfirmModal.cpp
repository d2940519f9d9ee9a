#include "ui/synth/ModMatrixClearAllConfirmModal.h"

namespace zavrin::ui
{

namespace
{

constexpr int kCheckboxArea = 250; // left of the buttons, for "Don't show this again"

} // namespace

ModMatrixClearAllConfirmModal::ModMatrixClearAllConfirmModal()
    : DialogFrame(SurfaceId::ModalModMatrixClearAllConfirm, ControlId::ModMatrixClearAllDismiss)
{
    titleLabel.setText("Clear All Modulation Mappings?", juce::dontSendNotification);
    cardHeight = 210;
    closeButton.bindAnalytics(GestureSlot::Main, analyticsBindingFor(ControlId::ModMatrixClearAllClose));
    addBody(messageLabel, 60);
    messageLabel.setText("This will erase every modulation mapping in the matrix. This can't be undone.",
                         juce::dontSendNotification);
    addAction(clearButton, ControlId::ModMatrixClearAllConfirm, [this] { confirm(); });
    addAction(cancelButton, ControlId::ModMatrixClearAllCancel, [this] { cancel(); });
    clearButton.destructive = true;
    modal::styleCheckbox(dontShowAgainCheckbox);
    dontShowAgainCheckbox.bindAnalytics(GestureSlot::Main,
                                        analyticsBindingFor(ControlId::ModMatrixClearAllDontShowAgain));
    addAndMakeVisible(dontShowAgainCheckbox);
    // Every way out but Clear All: close button, Cancel, Escape, a click outside the card.
    onCancel = [this] {
        if (onClosed)
            onClosed();
    };
}

void ModMatrixClearAllConfirmModal::confirm()
{
    const bool dontShowAgain = dontShowAgainCheckbox.getToggleState();
    leave(ExitKind::Complete, [this, dontShowAgain] {
        if (onConfirmed)
            onConfirmed(dontShowAgain);
    });
}

void ModMatrixClearAllConfirmModal::cancel()
{
    DialogFrame::cancel();
}

int ModMatrixClearAllConfirmModal::innerWidthFor(int actionsWidth) const
{
    return actionsWidth + kCheckboxArea;
}

void ModMatrixClearAllConfirmModal::layoutContent(juce::Rectangle<int> card, int innerWidth)
{
    DialogFrame::layoutContent(card, innerWidth);
    const int actionsWidth = innerWidth - kCheckboxArea;
    dontShowAgainCheckbox.setBounds(card.getX() + kDialogMargin, card.getBottom() - kDialogMargin - kDialogActionHeight,
                                    std::max(0, innerWidth - actionsWidth - 2 * kDialogMargin + 12),
                                    kDialogActionHeight);
}

} // namespace zavrin::ui
