#pragma once

#include "engine/phrases/Phrase.h"
#include "ui/pads/PadGrid.h"

#include <array>
#include <functional>
#include <vector>

// The phrase pad grid: sixteen pads labelled with the live bank's phrase names that feed the
// sequencer's phrase input while held.
class PhrasePadGrid : public PadGrid
{
public:
    explicit PhrasePadGrid(ZavrinAudioProcessor& processor);
    ~PhrasePadGrid() override;

    // ---- Callbacks the window sets (with the bank callbacks of PadGrid) ---------------------------
    std::function<void(int)> onPadSelected;
    std::function<void(int)> onPressGlow;
    std::function<void(const zavrin::PadSelection<16>&)> onPadsChanged;
    // A pad glow lit, a held pad was released or edit mode was switched; true when it was switched on.
    std::function<void(bool)> onGridUsed;

    // ---- Operations ---------------------------------------------------------------------------------
    // Holds the pad in the sequencer's phrase input and lights it; in edit mode selects it instead.
    void pressPad(int pad, const juce::ModifierKeys& modifiers, zavrin::ui::InputOrigin origin) override;
    // In edit mode completes a drag begun on the pad, otherwise releaseHeldPad.
    void releasePad(int pad) override;
    void releaseHeldPad(int pad);
    void applyPressGlow(int pad);
    void refreshRatchetState();
    void releaseAllHeldPads();
    bool anyPadHeld() const;
    void setEditMode(bool on) override;
    void applySelectionChanged();
    void applyBankSwitch();
    void deleteSelectedPads() override;

    // ---- State the window reads or writes -------------------------------------------------------
    zavrin::ui::Button ratchetDupletButton{"1/2", zavrin::ButtonSize::Small};
    zavrin::ui::Button ratchetTripletButton{"1/3", zavrin::ButtonSize::Small};
    bool dupletKeyHeld = false;
    bool tripletKeyHeld = false;
    std::array<int, 16> midiPressCount{};
    std::array<bool, 16> padHeld{};
    zavrin::Phrase phraseClipboard;
    bool phraseClipboardValid = false;
    // Every operation call, in order, as "name(arguments)", until the grid's editing is built.
    std::vector<juce::String> calls;

private:
    juce::String padLabel(int pad) const override;
    std::array<juce::String, 16> padLabels() const override;
    void letGo(int pad);
    void notifyPadsChanged(const zavrin::PadSelection<16>& changed) const;
    void record(const juce::String& call) { calls.push_back(call); }
};
