#pragma once

#include "ui/dialogs/PresetSaveDialog.h"

#include <functional>
#include <string>
#include <vector>

namespace zavrin::ui
{

struct SavePresetModalConfig
{
    juce::String title; // also the Save button's caption
    juce::String initialName;
    bool showShareCheckbox = false;
    bool shareDefault = false;
    bool allowOverwrite = false;
    PresetOwner currentOwner = PresetOwner::user;
    std::string currentId;
    std::vector<PresetNameRef> existingNames;
};

// The save-as dialog of every kind of document: the name, checked while typed, and whether it is
// saved as a new document or over the current one.
class SavePresetModal : public PresetSaveDialog
{
public:
    SavePresetModal();

    void open(const SavePresetModalConfig& config);
    // Save and Return in the name field: stays open showing the failure when the window's save fails.
    void doSave() override;

    std::function<bool(const juce::String&, bool, PresetSaveMode)> onSave;

    SavePresetModalConfig config; // as last opened

protected:
    int cardHeightFor(int innerWidth) const override;
    void layoutContent(juce::Rectangle<int> card, int innerWidth) override;
};

} // namespace zavrin::ui
