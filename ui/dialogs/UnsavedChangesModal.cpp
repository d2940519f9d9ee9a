/*
 * Sets up the controls once in the constructor, then refills them from the given configuration on
 * every open before the frame is shown. The three buttons lead to doSave, discard and the
 * inherited cancel. Save and discard both read the checkbox first and carry its state by value
 * into the closure that tells the owner. Layout runs in two stages: the base frame goes first,
 * then the form and the checkbox are placed against the card.
 */
#include "ui/dialogs/UnsavedChangesModal.h"

namespace zavrin::ui
{

namespace
{
constexpr int kBodyTop = 70;
constexpr int kBodyHeight = 40;
constexpr int kShareRow = 44;
constexpr int kCheckboxArea = 250; // left of the buttons, for "Don't show this again"
// 210 wide, 40 less than the area reserved beside the buttons.
constexpr int kCheckboxWidth = kCheckboxArea - 40;
} // namespace

UnsavedChangesModal::UnsavedChangesModal() : PresetSaveDialog(SurfaceId::ModalUnsavedChanges)
{
    titleLabel.setText("Unsaved Changes", juce::dontSendNotification);
    cardHeight = 306;
    bodyTop = kBodyTop;
    addBody(bodyLabel, kBodyHeight);
    addAction(saveButton, ControlId::PresetSave, [this] { doSave(); });
    addAction(discardButton, ControlId::PresetDiscard, [this] { discard(); });
    addAction(cancelButton, ControlId::PresetCancel, [this] { cancel(); });
    saveButton.visualState = ButtonVisualState::Selected;
    discardButton.destructive = true;

    modal::styleCheckbox(dontShowAgainCheckbox);
    dontShowAgainCheckbox.bindAnalytics(GestureSlot::Main, analyticsBindingFor(ControlId::PresetDontShowAgain));
    addAndMakeVisible(dontShowAgainCheckbox);
}

void UnsavedChangesModal::open(const UnsavedChangesModalConfig& newConfig)
{
    config = newConfig;
    kindLabel = config.kindLabel;
    bodyLabel.setText(config.messageOverride.value_or("\"" + config.initialName
                                                      + "\" has unsaved changes. Save them before switching to another "
                                                      + kindLabel + "?"),
                      juce::dontSendNotification);
    saveButton.setButtonText("Save " + kindLabel); // repaints only when the caption changed
    // Starts every showing unticked, so a tick from an earlier showing is not passed on with a new
    // answer.
    dontShowAgainCheckbox.setToggleState(false, juce::dontSendNotification);
    fillForm({config.initialName, config.showShareCheckbox, config.shareDefault, config.allowOverwrite,
              config.currentOwner, config.currentId, config.existingNames},
             false);
    // Reads the share checkbox after fillForm has been given showShareCheckbox, so the order
    // matters: 350 with the share row, 306 without it.
    cardHeight = shareCheckbox.isVisible() ? 306 + kShareRow : 306;
    openFrame();
}

void UnsavedChangesModal::doSave()
{
    const bool dontShowAgain = dontShowAgainCheckbox.getToggleState();
    // With no onSave set the save counts as successful; otherwise the owner's result decides.
    trySave([this, dontShowAgain](const juce::String& name, bool share, PresetSaveMode mode)
            { return !onSave || onSave(name, share, mode, dontShowAgain); });
}

void UnsavedChangesModal::discard()
{
    const bool dontShowAgain = dontShowAgainCheckbox.getToggleState();
    leave(ExitKind::Complete, [this, dontShowAgain] {
        if (onDiscard)
            onDiscard(dontShowAgain);
    });
}

int UnsavedChangesModal::innerWidthFor(int actionsWidth) const
{
    // Buttons that need 400 give an inner width of 650.
    return actionsWidth + kCheckboxArea;
}

void UnsavedChangesModal::layoutContent(juce::Rectangle<int> card, int innerWidth)
{
    // Must come first: the growth below is taken from the body's height as it stands after this
    // call.
    DialogFrame::layoutContent(card, innerWidth);
    // A body longer than its two lines pushes the form down; the card grows by as much.
    const int grown = bodyLabel.getHeight() - kBodyHeight;
    // A body 60 high gives a growth of 20, so the offsets become 146, 190 and 256.
    layoutForm(card, innerWidth, 126 + grown, 170 + grown, 236 + grown);
    dontShowAgainCheckbox.setBounds(card.getX() + kDialogMargin, card.getBottom() - kDialogMargin - kDialogActionHeight,
                                    kCheckboxWidth, kDialogActionHeight);
}

} // namespace zavrin::ui
