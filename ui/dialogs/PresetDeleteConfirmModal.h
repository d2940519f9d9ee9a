#pragma once

#include "ui/dialogs/StandInDialog.h"
#include "ui/toolkit/Button.h"

#include <functional>

namespace zavrin::ui
{

// Asks before a document is deleted for good.
class PresetDeleteConfirmModal : public StandInDialog
{
public:
    PresetDeleteConfirmModal();

    void open(const juce::String& name, const juce::String& kindLabel);

    // ---- Answers -----------------------------------------------------------------------------------
    void confirm();
    void cancel();

    std::function<void()> onConfirm;
    std::function<void()> onClosed;

    juce::String openedName;
    juce::String openedKind;
    Button deleteButton{"DELETE", ButtonSize::Medium};
    Button cancelButton{"CANCEL", ButtonSize::Medium};

private:
    void dismiss(ExitKind kind) override;
};

} // namespace zavrin::ui
