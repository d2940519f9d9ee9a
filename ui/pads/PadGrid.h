#pragma once

#include "app/processor/ZavrinAudioProcessor.h"
#include "engine/core/PadSelection.h"
#include "ui/pads/GridDragController.h"
#include "ui/pads/PadButton.h"
#include "ui/toolkit/Button.h"
#include "ui/toolkit/rules/ZavrinAnimator.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

// What the chord and phrase grids share: sixteen labelled pads with the glow the window drives, the
// bank tools (EDIT, UNDO, SAVE, SAVE AS, DELETE), the selection, the drag controller, and the record
// of every operation call. The bank tools are not built yet: their operations record the call and
// change only the state the window reads.
class PadGrid : public juce::Component
{
public:
    PadGrid(ZavrinAudioProcessor& processor, juce::Colour accent);

    void resized() override;
    void paint(juce::Graphics& g) override;

    std::function<void()> onSaveBank;
    std::function<void()> onSaveBankAs;
    std::function<void()> onDeleteBank;
    // The bank switch to run, which the window may hold back behind the unsaved-changes dialog.
    std::function<void(std::function<void()>)> onBankSelected;

    virtual void pressPad(int pad, const juce::ModifierKeys& modifiers, zavrin::ui::InputOrigin origin) = 0;
    virtual void releasePad(int pad) = 0;
    virtual void setEditMode(bool on) = 0;
    void enterEditMode();
    void relabelPad(int pad);
    void relabelAllPads();
    void refreshTransformButtons();
    void refreshBankSelector(bool dirty, bool force);
    bool undoLastEdit(zavrin::ui::InputOrigin origin);
    void deleteSelectedPads();

    ZavrinAudioProcessor& processor;
    bool editMode = false;
    zavrin::ui::Button editButton{"EDIT", zavrin::ButtonSize::Small};
    zavrin::ui::Button undoButton{"UNDO", zavrin::ButtonSize::Small};
    zavrin::ui::Button saveButton{"SAVE", zavrin::ButtonSize::Small};
    zavrin::ui::Button saveAsButton{"SAVE AS", zavrin::ButtonSize::Small};
    zavrin::ui::Button deleteButton{"DELETE", zavrin::ButtonSize::Small};
    zavrin::PadSelection<16> selection;
    bool reorderUndoMarker = false;
    GridDragController dragController;

    std::array<std::unique_ptr<PadButton>, 16> pads;
    int litPad = -1;
    int queuedPad = -1;
    int waitingPad = -1;
    int heldPad = -1;
    int queuedToken = 0;
    zavrin::ZavrinAnimator queuedGlow;
    zavrin::ZavrinAnimator waitingGlow;

    // Every operation call, in order, as "name(arguments)".
    std::vector<juce::String> calls;

protected:
    // The pad's text, read from the live bank under the engine lock.
    virtual juce::String padLabel(int pad) const = 0;

    void record(const juce::String& call) { calls.push_back(call); }
    PadButton& pad(int index) { return *pads[static_cast<std::size_t>(index)]; }
    // The pad becomes the queued one, breathing from the start of its glow.
    void showQueued(int index, int token);
    // The queued pad is cleared and the lit one moves to the pad.
    void showLit(int index);
    // No pad lit or queued, every glow at 0, no pad held.
    void clearGlow();
    void selectOnly(int index);
    // Buttons laid out after the shared tools in the top row.
    std::vector<juce::Component*> extraTools;
};

// Every pad of a grid, as one selection.
zavrin::PadSelection<16> allPadsSelection();

// "name(a,b,...)" for the record of calls.
juce::String callText(const char* name, std::initializer_list<int> arguments);
