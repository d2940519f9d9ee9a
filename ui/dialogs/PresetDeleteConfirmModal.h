#pragma once

#include "ui/dialogs/DialogFrame.h"

#include <functional>

namespace zavrin::ui
{

// Asks before the current document of a family is deleted for good.
class PresetDeleteConfirmModal : public DialogFrame
{
public:
    PresetDeleteConfirmModal();

    // Asks about the document `name` of the family `kind` ("Chord Bank", ...); both shown as given.
    void open(const juce::String& name, const juce::String& kind);

    std::function<void()> onConfirm;

    DialogBodyLabel messageLabel;
    Button cancelButton{"Cancel", ButtonSize::Large};
    Button deleteButton{"Delete", ButtonSize::Large};
    juce::String openedName; // as last opened
    juce::String openedKind;
};

} // namespace zavrin::ui
