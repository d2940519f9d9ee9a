#pragma once

#include "ui/dialogs/StandInDialog.h"
#include "ui/toolkit/Button.h"
#include "ui/toolkit/Checkbox.h"

#include <functional>

namespace zavrin::ui
{

// Asks before every matrix cell is cleared. The window shows it itself.
class ModMatrixClearAllConfirmModal : public StandInDialog
{
public:
    ModMatrixClearAllConfirmModal();

    // ---- Answers -----------------------------------------------------------------------------------
    void confirm();
    void cancel();

    std::function<void(bool)> onConfirmed; // with the "Don't Show Again" state
    std::function<void()> onClosed;

    AuditableToggleButton dontShowAgainCheckbox{"Don't Show Again"};
    Button clearButton{"CLEAR ALL", ButtonSize::Medium};
    Button cancelButton{"CANCEL", ButtonSize::Medium};

private:
    void dismiss(ExitKind kind) override;
};

} // namespace zavrin::ui
