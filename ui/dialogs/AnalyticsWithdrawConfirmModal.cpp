/*
 * Builds a consent question with a tick box and reports the reply through a callback. The
 * constructor wires two action buttons to one shared handler, which passes the chosen action and
 * the state of the tick to the owner as the frame is left. The same object can be opened
 * repeatedly, so each opening resets the tick before the frame appears.
 */
#include "ui/dialogs/AnalyticsWithdrawConfirmModal.h"

namespace zavrin::ui
{

AnalyticsWithdrawConfirmModal::AnalyticsWithdrawConfirmModal()
    : DialogFrame(SurfaceId::ModalAnalyticsDeleteConfirm, ControlId::SettingsAnalyticsDeleteDismiss)
{
    cardHeight = kCardHeight;
    titleLabel.setText("Stop sharing your anonymous usage data?", juce::dontSendNotification);
    titleLabel.setComponentID("analyticsWithdrawTitle");
    closeButton.bindAnalytics(GestureSlot::Main, analyticsBindingFor(ControlId::SettingsAnalyticsDeleteClose));

    messageLabel.setText("Your usage data, never sold and never used for marketing, will no longer be used to "
                         "improve Zavrin.",
                         juce::dontSendNotification);
    messageLabel.setComponentID("analyticsWithdrawMessage");
    addAndMakeVisible(messageLabel);

    modal::styleCheckbox(deleteExistingToggle);
    deleteExistingToggle.setComponentID("analyticsWithdrawDeleteExisting");
    deleteExistingToggle.bindAnalytics(GestureSlot::Main,
                                       analyticsBindingFor(ControlId::SettingsAnalyticsDeleteExistingData));
    addAndMakeVisible(deleteExistingToggle);

    stopButton.destructive = true;
    addAction(stopButton, ControlId::SettingsAnalyticsDeleteConfirm, [this] { answer(ConsentAction::StopSharing); });
    addAction(continueButton, ControlId::SettingsAnalyticsDeleteCancel,
              [this] { answer(ConsentAction::KeepSharing); });
    stopButton.setComponentID("analyticsWithdrawStopButton");
    continueButton.setComponentID("analyticsWithdrawContinueButton");
}

void AnalyticsWithdrawConfirmModal::open()
{
    // Without this reset, a tick left from an earlier opening would still be set.
    deleteExistingToggle.setToggleState(false, juce::dontSendNotification);
    openFrame();
}

void AnalyticsWithdrawConfirmModal::answer(ConsentAction action)
{
    // The tick is read before the dialog hides: hiding may hand the focus on.
    const bool deleteExisting = deleteExistingToggle.getToggleState();
    // Action and tick are captured by value, so the callback doesn't read the controls again. An
    // unset onResult is skipped.
    leave(ExitKind::Complete, [this, action, deleteExisting] {
        if (onResult)
            onResult(action, deleteExisting);
    });
}

// The actions' width is ignored: the inner width stays 440 less both margins.
int AnalyticsWithdrawConfirmModal::innerWidthFor(int) const
{
    return kCardWidth - 2 * kDialogMargin;
}

void AnalyticsWithdrawConfirmModal::layoutContent(juce::Rectangle<int> card, int innerWidth)
{
    // The message spans 64 to 160 below the card's top; the tick box follows after a gap of 12,
    // from 172 to 200.
    const int left = card.getX() + kDialogMargin;
    messageLabel.setBounds(left, card.getY() + kMessageTop, innerWidth, kMessageHeight);
    deleteExistingToggle.setBounds(left, card.getY() + kToggleTop, innerWidth, kToggleHeight);
}

} // namespace zavrin::ui
