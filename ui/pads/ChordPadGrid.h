#pragma once

#include "app/processor/ZavrinAudioProcessor.h"
#include "engine/core/PadSelection.h"
#include "ui/pads/GridDragController.h"
#include "ui/pads/PadButton.h"
#include "ui/toolkit/Button.h"
#include "ui/toolkit/rules/ZavrinAnimator.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The chord pad grid: sixteen pads labelled with the live bank's chords that sound when pressed. The
// bank tools (editing, transforms, the bank selector) are not built yet: their operations record the
// call in `calls` and change only the state the window reads.
class ChordPadGrid : public juce::Component
{
public:
    explicit ChordPadGrid(ZavrinAudioProcessor& processor);
    ~ChordPadGrid() override;

    void resized() override;
    void paint(juce::Graphics& g) override;

    // ---- Callbacks the window sets ----------------------------------------------------------------
    std::function<void()> onSelectionChanged;
    std::function<void(bool)> onEditModeChanged;
    std::function<void(int)> onEditChordRequested;
    std::function<void()> onSaveBank;
    std::function<void()> onSaveBankAs;
    std::function<void()> onDeleteBank;
    std::function<void(std::function<void()>)> onBankSelected;

    // ---- Operations ---------------------------------------------------------------------------------
    // Sounds the pad's chord at full velocity (nothing while disabled or in edit mode, where a press
    // selects the pad instead) and lights it.
    void pressPad(int pad, const juce::ModifierKeys& modifiers, zavrin::ui::InputOrigin origin);
    void releasePad(int pad);
    void applyPressGlow(int pad);
    void relabelPad(int pad);
    void relabelAllPads();
    void refreshTransformButtons();
    void refreshTransposeButtons();
    void refreshBankSelector(bool dirty, bool force);
    void releaseAllHeldPads();
    void nudgeOctave(int step);
    void setEditMode(bool on);
    void enterEditMode();
    void applySelectionChanged();
    bool undoLastEdit(zavrin::ui::InputOrigin origin);
    void deleteSelectedPads();
    void applyBankSwitch();

    // ---- State the window reads or writes -------------------------------------------------------
    ZavrinAudioProcessor& processor;
    bool disabled = false; // set in piano mode
    bool editMode = false;
    zavrin::ui::Button editButton{"EDIT", zavrin::ButtonSize::Small};
    zavrin::ui::Button undoButton{"UNDO", zavrin::ButtonSize::Small};
    zavrin::PadSelection<16> selection;
    bool marqueeActive = false;
    std::vector<int> heldPadOrder;
    std::array<std::uint32_t, 16> heldPressIds{};
    bool reorderUndoMarker = false;
    bool pendingEditOnce = false;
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

private:
    void record(const juce::String& call) { calls.push_back(call); }
    void letGo(int pad);
};
