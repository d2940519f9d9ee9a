#pragma once

#include "midi/ControllerMapping.h"
#include "ui/dialogs/DialogFrame.h"
#include "ui/toolkit/Checkbox.h"

#include <functional>

namespace zavrin::ui
{

// What the confirmation says before a controller profile is applied: the title names the profile,
// the message lists in plain words what applying changes, one bullet a line, and how to undo it.
struct ControllerMappingConfirmText
{
    juce::String title;
    juce::String message;
};
ControllerMappingConfirmText controllerMappingConfirmText(const juce::String& profileName,
                                                          const ControllerMappingDiff& diff);

// Asks before a controller profile replaces the MIDI mappings, with "Don't show this again". It only
// reports the answer: working out and committing the mapping is the owner's.
class ControllerMappingConfirmModal : public DialogFrame
{
public:
    ControllerMappingConfirmModal();

    // Shows what applying the profile (its display name, or "controller" when it is gone) changes,
    // with the checkbox unticked.
    void open(const juce::String& profileName, const ControllerMappingDiff& diff);

    std::function<void(bool dontShowAgain)> onConfirm; // APPLY

    DialogBodyLabel messageLabel;
    AuditableToggleButton dontShowAgainToggle{"Don't show this again"};
    Button cancelButton{"Cancel", ButtonSize::Large};
    Button applyButton{"APPLY", ButtonSize::Large};

    static constexpr int kCardHeight = 416;
    static constexpr int kMessageTop = 70;
    static constexpr int kMessageHeight = 260;
    // Between the checkbox and Cancel.
    static constexpr int kToggleGap = 40;

protected:
    int innerWidthFor(int actionsWidth) const override;
    void layoutContent(juce::Rectangle<int> card, int innerWidth) override;
};

} // namespace zavrin::ui
