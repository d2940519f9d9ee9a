#pragma once

#include "app/processor/ZavrinAudioProcessor.h"
#include "engine/core/PadSelection.h"
#include "engine/phrases/Phrase.h"
#include "ui/pads/GridDragController.h"
#include "ui/pads/PadButton.h"
#include "ui/toolkit/Button.h"
#include "ui/toolkit/rules/ZavrinAnimator.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

// The phrase pad grid: sixteen pads labelled with the live bank's phrase names that feed the
// sequencer's phrase input while held. The bank tools are not built yet: their operations record the
// call in `calls` and change only the state the window reads.
class PhrasePadGrid : public juce::Component
{
public:
    explicit PhrasePadGrid(ZavrinAudioProcessor& processor);
    ~PhrasePadGrid() override;

    void resized() override;
    void paint(juce::Graphics& g) override;

    // ---- Callbacks the window sets ----------------------------------------------------------------
    std::function<void(int)> onPadSelected;
    std::function<void(int)> onPressGlow;
    std::function<void(const zavrin::PadSelection<16>&)> onPadsChanged;
    std::function<void()> onSaveBank;
    std::function<void()> onSaveBankAs;
    std::function<void()> onDeleteBank;
    std::function<void(std::function<void()>)> onBankSelected;
    std::function<void(bool)> onGridUsed;

    // ---- Operations ---------------------------------------------------------------------------------
    // Holds the pad in the sequencer's phrase input (nothing while in edit mode, where a press selects
    // the pad) and lights it.
    void pressPad(int pad, const juce::ModifierKeys& modifiers, zavrin::ui::InputOrigin origin);
    // In edit mode completes a drag begun on the pad, otherwise releaseHeldPad.
    void releasePad(int pad);
    void releaseHeldPad(int pad);
    void applyPressGlow(int pad);
    void relabelPad(int pad);
    void relabelAllPads();
    void refreshTransformButtons();
    void refreshRatchetState();
    void refreshBankSelector(bool dirty, bool force);
    void releaseAllHeldPads();
    bool anyPadHeld() const;
    bool undoLastEdit(zavrin::ui::InputOrigin origin);
    void deleteSelectedPads();
    void setEditMode(bool on);
    void enterEditMode();
    void applySelectionChanged();
    void applyBankSwitch();

    // ---- State the window reads or writes -------------------------------------------------------
    ZavrinAudioProcessor& processor;
    bool editMode = false;
    zavrin::ui::Button editButton{"EDIT", zavrin::ButtonSize::Small};
    zavrin::ui::Button undoButton{"UNDO", zavrin::ButtonSize::Small};
    zavrin::PadSelection<16> selection;
    zavrin::ui::Button ratchetDupletButton{"1/2", zavrin::ButtonSize::Small};
    zavrin::ui::Button ratchetTripletButton{"1/3", zavrin::ButtonSize::Small};
    bool dupletKeyHeld = false;
    bool tripletKeyHeld = false;
    std::array<int, 16> midiPressCount{};
    std::array<bool, 16> padHeld{};
    zavrin::Phrase phraseClipboard;
    bool phraseClipboardValid = false;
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

private:
    void record(const juce::String& call) { calls.push_back(call); }
    void letGo(int pad);
    void notifyPadsChanged(const zavrin::PadSelection<16>& changed) const;
};
