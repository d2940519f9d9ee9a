#pragma once

#include "ui/dialogs/PresetSaveDialog.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zavrin::ui
{

struct UnsavedChangesModalConfig
{
    juce::String kindLabel;
    juce::String name;
    bool shareCheckboxShown = false;
    bool shareDefault = false;
    bool overwriteAllowed = false;
    std::uint32_t ownerForNameCheck = 0;
    std::string currentPresetId;
    std::vector<PresetNameRef> existingNames;
    std::optional<juce::String> message;
};

// Asks, before a switch, whether the changed document is saved first, dropped, or the switch called off.
class UnsavedChangesModal : public PresetSaveDialog
{
public:
    UnsavedChangesModal();

    void open(const UnsavedChangesModalConfig& config);

    // ---- Answers (the card's buttons call them too) ----------------------------------------------
    // Stays open showing the failure when the window's save fails.
    void save();
    void discard();
    void cancel();

    std::function<bool(const juce::String&, bool, PresetSaveMode, bool)> onSave;
    std::function<void(bool)> onDiscard;
    std::function<void()> onCancel;

    UnsavedChangesModalConfig config; // as last opened
    juce::String kindLabel;
    int openCount = 0;
    AuditableToggleButton dontShowAgainCheckbox{"Don't show this again"};
    Button discardButton{"DISCARD", ButtonSize::Medium};
    Button cancelButton{"CANCEL", ButtonSize::Medium};

private:
    void dismiss(ExitKind kind) override;
};

} // namespace zavrin::ui
