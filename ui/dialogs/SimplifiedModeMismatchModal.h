#pragma once

#include "ui/dialogs/DialogFrame.h"

#include <functional>

namespace zavrin::ui
{

// Asks before the synth mode is switched, since the switch resets or converts the loaded sound. The
// window sets the message and the confirming button's caption, then opens it with openFrame().
class SimplifiedModeMismatchModal : public DialogFrame
{
public:
    SimplifiedModeMismatchModal();

    std::function<void()> onConfirm;

    DialogBodyLabel messageLabel;
    Button cancelButton{"Cancel", ButtonSize::Large};
    Button confirmButton{"Switch", ButtonSize::Large};
};

} // namespace zavrin::ui
