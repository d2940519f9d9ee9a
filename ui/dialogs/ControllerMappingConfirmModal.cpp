/*
 * Turns a controller mapping diff into a title and a bulleted message, and asks about it in a
 * dialog built on the shared frame. open() has to write the texts before openFrame(), because the
 * frame measures the message to decide the card's height. APPLY goes through leave() and hands the
 * checkbox's state to onConfirm, while Cancel, the close button, Escape and a click outside end in
 * the frame's onCancel. The checkbox shares the button row, so its layout works from where the
 * frame has put Cancel.
 */
#include "ui/dialogs/ControllerMappingConfirmModal.h"

namespace zavrin::ui
{
namespace
{
// The room the inner width keeps beside the two buttons and their gap, for the checkbox.
constexpr int kInnerBesideActions = 250;

// Exactly 1 takes no suffix; 0 takes one, so an empty diff reads "Adds mapping for 0 controls".
juce::String plural(std::int32_t n)
{
    return n == 1 ? "" : "s";
}

// The bullet sign lies outside ASCII, so it has to go through fromUTF8. Each bullet ends its own
// line.
juce::String bullet(const juce::String& text)
{
    return juce::String::fromUTF8("\xe2\x80\xa2") + " " + text + "\n";
}
} // namespace

ControllerMappingConfirmText controllerMappingConfirmText(const juce::String& profileName,
                                                          const ControllerMappingDiff& diff)
{
    ControllerMappingConfirmText text;
    text.title = "Apply " + profileName + " MIDI mapping to Zavrin?";
    juce::String& m = text.message;
    // This line appears even for a count of zero; the ones below appear just when their part of
    // the diff applies.
    m << bullet("Adds mapping for " + juce::String(diff.added) + " control" + plural(diff.added));
    // Kept Learn mappings get a bullet of their own when none are replaced, otherwise they join
    // the replacement's line. With 2 replaced and 1 kept it ends "; 1 other retained"; with 0
    // replaced and 3 kept it reads "Keeps 3 MIDI Learn mappings".
    if (diff.replacedLearned > 0)
    {
        juce::String line = "Replaces " + juce::String(diff.replacedLearned) + " contradictory mapping"
                            + plural(diff.replacedLearned) + " from MIDI \"Learn\" Mode";
        if (diff.keptLearned > 0)
            line << "; " << juce::String(diff.keptLearned) << " other" << plural(diff.keptLearned) << " retained";
        m << bullet(line);
    }
    else if (diff.keptLearned > 0)
    {
        m << bullet("Keeps " + juce::String(diff.keptLearned) + " MIDI Learn mapping" + plural(diff.keptLearned));
    }
    if (diff.removedPrevious > 0)
        m << bullet("Removes " + juce::String(diff.removedPrevious) + " mapping" + plural(diff.removedPrevious)
                    + " from previous controller selection");
    if (diff.disabledInputs > 0)
        m << bullet("Disables " + juce::String(diff.disabledInputs) + " controller input" + plural(diff.disabledInputs)
                    + " to prevent conflicts");
    if (diff.inputChannelToAll)
        m << bullet("Changes MIDI Input to All Channels");
    // The last bullet has already ended its line, so the leading newline leaves a blank line
    // before the closing sentence.
    m << "\nYou can undo or clear this mapping in the \"MIDI Controller Mapping\" settings in Global Settings.";
    return text;
}

ControllerMappingConfirmModal::ControllerMappingConfirmModal()
    : DialogFrame(SurfaceId::ModalControllerMappingConfirm, ControlId::ControllerMappingConfirmDismiss)
{
    // The numbers fit together: the message runs from 70 to 330 below the card's top, and the
    // buttons start at 416 - 26 - 40 = 350. A longer message grows the card by the same amount, so
    // the 20 between them stays.
    cardHeight = kCardHeight;
    titleHeight = 28;
    bodyTop = kMessageTop;
    titleLabel.setText("Apply controller mapping?", juce::dontSendNotification);
    titleLabel.setComponentID("controllerMappingConfirmTitle");
    closeButton.bindAnalytics(GestureSlot::Main, analyticsBindingFor(ControlId::ControllerMappingConfirmClose));
    addBody(messageLabel, kMessageHeight);
    messageLabel.setComponentID("controllerMappingConfirmMessage");

    modal::styleCheckbox(dontShowAgainToggle);
    dontShowAgainToggle.setComponentID("controllerMappingConfirmDontShowAgain");
    dontShowAgainToggle.bindAnalytics(GestureSlot::Main,
                                      analyticsBindingFor(ControlId::ControllerMappingConfirmDontShowAgain));
    addAndMakeVisible(dontShowAgainToggle);

    // Added first, so APPLY stands rightmost and Cancel to its left. layoutContent depends on this
    // order, as the checkbox ends at Cancel's left edge.
    addAction(applyButton, ControlId::ControllerMappingConfirm,
              [this]
              {
                  // The tick is read before the dialog hides: hiding may hand the focus on.
                  const bool dontShowAgain = dontShowAgainToggle.getToggleState();
                  // The dialog closes even when onConfirm is empty, and onCancel isn't called on
                  // this path.
                  leave(ExitKind::Complete, [this, dontShowAgain] {
                      if (onConfirm)
                          onConfirm(dontShowAgain);
                  });
              });
    addAction(cancelButton, ControlId::ControllerMappingConfirmCancel, [this] { cancel(); });
    applyButton.setComponentID("controllerMappingConfirmApplyButton");
    cancelButton.setComponentID("controllerMappingConfirmCancelButton");
}

void ControllerMappingConfirmModal::open(const juce::String& profileName, const ControllerMappingDiff& diff)
{
    const ControllerMappingConfirmText text = controllerMappingConfirmText(profileName, diff);
    titleLabel.setText(text.title, juce::dontSendNotification);
    messageLabel.setText(text.message, juce::dontSendNotification);
    dontShowAgainToggle.setToggleState(false, juce::dontSendNotification);
    openFrame();
}

// Replaces the frame's rule, so minimumInnerWidth has no effect here. Two buttons of 96 with their
// gap of 12 give 204 + 250 = 454, which leaves the checkbox 250 - 40 = 210.
int ControllerMappingConfirmModal::innerWidthFor(int actionsWidth) const
{
    return actionsWidth + kInnerBesideActions;
}

void ControllerMappingConfirmModal::layoutContent(juce::Rectangle<int> card, int innerWidth)
{
    // The base places the message; the buttons already have their bounds, since resized sets them
    // before it calls this.
    DialogFrame::layoutContent(card, innerWidth);
    // The checkbox takes what the two buttons leave of the row, 40 short of Cancel.
    const juce::Rectangle<int> cancel = cancelButton.getBounds();
    const int left = card.getX() + kDialogMargin;
    dontShowAgainToggle.setBounds(left, cancel.getY(), std::max(0, cancel.getX() - kToggleGap - left),
                                  kDialogActionHeight);
}

} // namespace zavrin::ui
