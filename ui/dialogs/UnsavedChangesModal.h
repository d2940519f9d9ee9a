#pragma once

#include "ui/dialogs/PresetSaveDialog.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zavrin::ui
{

struct UnsavedChangesModalConfig
{
    juce::String kindLabel; // "Synth Preset", "Chord Bank", "Phrase Bank" or "Performance"
    juce::String initialName;
    bool showShareCheckbox = false;
    bool shareDefault = false;
    bool allowOverwrite = false;
    PresetOwner currentOwner = PresetOwner::user;
    std::string currentId;
    std::vector<PresetNameRef> existingNames;
    std::optional<juce::String> messageOverride; // shown verbatim instead of the composed text
};

// Asks, before a switch, whether the changed document is saved first, dropped, or the switch called
// off. Each showing ends with exactly one of a successful save, a discard and a cancel; only the save
// and the discard pass on "Don't show this again".
class UnsavedChangesModal : public PresetSaveDialog
{
public:
    UnsavedChangesModal();

    void open(const UnsavedChangesModalConfig& config);
    // Save and Return in the name field: stays open showing the failure when the window's save fails.
    void doSave() override;
    void discard();

    std::function<bool(const juce::String&, bool, PresetSaveMode, bool)> onSave;
    std::function<void(bool)> onDiscard;

    UnsavedChangesModalConfig config; // as last opened
    juce::String kindLabel;
    DialogBodyLabel bodyLabel;
    AuditableToggleButton dontShowAgainCheckbox{"Don't show this again"};
    Button discardButton{"Discard Changes", ButtonSize::Large};

protected:
    int innerWidthFor(int actionsWidth) const override;
    void layoutContent(juce::Rectangle<int> card, int innerWidth) override;
};

} // namespace zavrin::ui
