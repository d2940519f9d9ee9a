#pragma once

#include "ui/dialogs/DialogFrame.h"
#include "ui/toolkit/Button.h"
#include "ui/toolkit/Checkbox.h"

#include <functional>

namespace zavrin::ui
{

// Asks before every cell of the modulation matrix is cleared, on the shared dialog frame: "Clear All",
// "Cancel", the close button and "Don't show this again". Escape (without modifiers) and a click
// outside the card close it like Cancel. The window opens it with the checkbox reset.
class ModMatrixClearAllConfirmModal : public DialogFrame
{
public:
    ModMatrixClearAllConfirmModal();

    // ---- Answers -----------------------------------------------------------------------------------
    void confirm();
    void cancel();

    std::function<void(bool)> onConfirmed; // with the "Don't show this again" state
    std::function<void()> onClosed;        // closed without clearing, however

    DialogBodyLabel messageLabel;
    AuditableToggleButton dontShowAgainCheckbox{"Don't show this again"};
    Button cancelButton{"Cancel", ButtonSize::Large};
    Button clearButton{"Clear All", ButtonSize::Large};

protected:
    int innerWidthFor(int actionsWidth) const override;
    void layoutContent(juce::Rectangle<int> card, int innerWidth) override;
};

} // namespace zavrin::ui
