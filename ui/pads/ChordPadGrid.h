#pragma once

#include "ui/pads/PadGrid.h"

#include <cstdint>
#include <functional>
#include <vector>

// The chord pad grid: sixteen pads labelled with the live bank's chords that sound while held.
class ChordPadGrid : public PadGrid
{
public:
    explicit ChordPadGrid(ZavrinAudioProcessor& processor);
    ~ChordPadGrid() override;

    // ---- Callbacks the window sets (with the bank callbacks of PadGrid) ---------------------------
    std::function<void()> onSelectionChanged;
    std::function<void(bool)> onEditModeChanged;
    // In edit mode a pad asks for its chord to be edited; it was made the only selected pad first.
    std::function<void(int)> onEditChordRequested;

    // ---- Operations ---------------------------------------------------------------------------------
    // Sounds the pad's chord at full velocity and lights it. Nothing sounds while disabled; in edit
    // mode a press selects the pad instead.
    void pressPad(int pad, const juce::ModifierKeys& modifiers, zavrin::ui::InputOrigin origin) override;
    void releasePad(int pad) override;
    void applyPressGlow(int pad);
    void refreshTransposeButtons();
    void releaseAllHeldPads();
    void nudgeOctave(int step);
    void setEditMode(bool on) override;
    void applySelectionChanged();
    void applyBankSwitch();
    // In edit mode: selects only that pad and asks the window to edit its chord; true when asked.
    bool requestChordEdit(int pad);

    // ---- State the window reads or writes -------------------------------------------------------
    bool disabled = false; // set in piano mode
    bool marqueeActive = false;
    std::vector<int> heldPadOrder;
    std::array<std::uint32_t, 16> heldPressIds{};
    bool pendingEditOnce = false;

private:
    juce::String padLabel(int pad) const override;
    void letGo(int pad);
};
