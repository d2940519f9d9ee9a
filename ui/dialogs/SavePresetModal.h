#pragma once

#include "ui/dialogs/PresetSaveDialog.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zavrin::ui
{

struct SavePresetModalConfig
{
    juce::String title;
    juce::String name;
    bool shareCheckboxShown = false;
    bool shareDefault = false;
    bool overwriteAllowed = false;
    std::uint32_t ownerForNameCheck = 0;
    std::string currentPresetId;
    std::vector<PresetNameRef> existingNames;
};

// The save and save-as dialog of every kind of document.
class SavePresetModal : public PresetSaveDialog
{
public:
    SavePresetModal();

    void open(const SavePresetModalConfig& config);

    // ---- Answers (the card's buttons call them too) ----------------------------------------------
    // Hands the name, the share choice and the mode to the window; stays open showing the failure
    // when the window's save fails.
    void save();
    void cancel();

    std::function<bool(const juce::String&, bool, PresetSaveMode)> onSave;
    std::function<void()> onClosed;

    SavePresetModalConfig config; // as last opened
    int openCount = 0;
    Button cancelButton{"CANCEL", ButtonSize::Medium};

private:
    void dismiss(ExitKind kind) override;
};

} // namespace zavrin::ui
