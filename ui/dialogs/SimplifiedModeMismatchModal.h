#pragma once

#include "ui/dialogs/StandInDialog.h"
#include "ui/toolkit/Button.h"

#include <functional>

namespace zavrin::ui
{

// Asks before the synth mode is switched. The window sets the message and the confirm button's text,
// and shows the dialog itself.
class SimplifiedModeMismatchModal : public StandInDialog
{
public:
    SimplifiedModeMismatchModal();

    // ---- Answers -----------------------------------------------------------------------------------
    void confirm();
    void keepMode();

    std::function<void()> onConfirm;
    std::function<void()> onClosed;

    juce::Label messageLabel;
    Button confirmButton{"SWITCH", ButtonSize::Medium};
    Button keepModeButton{"Keep Mode", ButtonSize::Medium};
    Button closeButton{"CLOSE", ButtonSize::Medium};

private:
    void dismiss(ExitKind kind) override;
};

} // namespace zavrin::ui
