#pragma once

#include "app/processor/ZavrinAudioProcessor.h"
#include "ui/pads/StepGridComponent.h"
#include "ui/toolkit/Button.h"
#include "ui/toolkit/Checkbox.h"
#include "ui/toolkit/Selector.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>

// The phrase editor: one phrase pad edited step by step. Three tabs choose what the step grid edits,
// a caption names the phrase, and the loop switch and the GRID, START and END menus set how it plays.
// It copies the pad's phrase from the engine and sends every change back through the processor, which
// keeps the phrase undo history.
class PhraseEditorComponent : public juce::Component
{
public:
    explicit PhraseEditorComponent(ZavrinAudioProcessor& processor);
    ~PhraseEditorComponent() override;

    void resized() override;

    // Shows another pad (clamped to 0..15): ends the grid's gesture and copies the pad's phrase.
    void setEditedPhrase(int pad);

    // Sets the loop switch and the three menus from the grid's phrase, without notifications.
    void refreshToolbarFromPhrase();

    // What a click on an unselected tab does: selects it and switches the grid to its mode.
    void selectTab(StepGridComponent::Mode tab);

    // Stores an edit of the shown pad through the processor, keeping what the editor does not show as
    // the engine has it now.
    void sendEditToProcessor(const zavrin::Phrase& edited, bool startsNewEdit);

    // Called after every change sent to the processor and when a tab or the toolbar is used.
    std::function<void()> onControlUsed;

    ZavrinAudioProcessor& processor;
    int editedPad = 0;
    // The live-phrase overlay as the main window's refresh last left it.
    bool liveShown = false;
    bool liveCacheValid = false;
    std::uint64_t liveCacheRevision = 0;
    int liveCacheEditedPad = -1;
    int liveCachePlayingPad = -1;
    zavrin::ui::Button phraseTab{"PHRASE EDITOR", zavrin::ButtonSize::Medium};
    zavrin::ui::Button velocityTab{"VELOCITY EDITOR", zavrin::ButtonSize::Medium};
    zavrin::ui::Button strumTab{"STRUM EDITOR", zavrin::ButtonSize::Medium};
    juce::Label editingCaption;
    juce::Label phraseNameLabel;
    zavrin::ui::AuditableToggleButton loopToggle{"Loop Phrase"};
    zavrin::ui::Selector gridSelector;
    zavrin::ui::Selector startSelector;
    zavrin::ui::Selector endSelector;
    StepGridComponent stepGrid;

private:
    zavrin::ui::Button& tabButton(StepGridComponent::Mode tab);
    // Applies one toolbar change to a copy of the grid's phrase and sends it as a new edit.
    void applyToolbarEdit(const std::function<void(zavrin::Phrase&)>& change);
    void reportUse();
};
