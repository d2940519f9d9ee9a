#pragma once

#include "ui/pads/PadGrid.h"
#include "ui/toolkit/AuditableTarget.h"

#include <array>
#include <cstdint>
#include <functional>

// The chord pad grid: sixteen pads labelled with the live bank's chords that sound while held, the
// octave buttons, and in edit mode the bank editor: selection by press and marquee, reordering by
// drag, clearing and undo.
class ChordPadGrid : public PadGrid, public zavrin::ui::AuditableTarget
{
public:
    explicit ChordPadGrid(ZavrinAudioProcessor& processor);
    ~ChordPadGrid() override;

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;
    // 3 the marquee, 7 clearing the selected pads.
    std::vector<zavrin::ui::GestureSlot> auditableSlots() const override;

    // ---- Callbacks the window sets (with the bank callbacks of PadGrid) ---------------------------
    // The only selected pad changed (read it from `selection`); not called for other changes.
    std::function<void()> onSelectionChanged;
    std::function<void(bool)> onEditModeChanged;
    // In edit mode a pad asks for its chord to be edited; it was made the only selected pad first.
    std::function<void(int)> onEditChordRequested;

    // ---- Operations ---------------------------------------------------------------------------------
    // Sounds the pad's chord at full velocity (in edit mode too, where the press also selects) and
    // lights it, or shows it queued while it waits for its line. A held pad pressed again, a pad
    // outside 0..15 and any press while disabled are ignored.
    void pressPad(int pad, const juce::ModifierKeys& modifiers, zavrin::ui::InputOrigin origin) override;
    // Lets the pad's press go; when it was the newest held pad, the pad held before it sounds again.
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
    // Clears the chords of the selected pads that have notes, as one undo step.
    void deleteSelectedPads() override;
    // Puts back the bank before the last edit; false (nothing changes) outside edit mode or without
    // a step to undo.
    bool undoLastEdit(zavrin::ui::InputOrigin origin) override;

    // ---- State the window reads or writes -------------------------------------------------------
    bool disabled = false; // set in piano mode
    bool marqueeActive = false;
    juce::Point<float> marqueeAnchor;
    juce::Rectangle<float> marqueeRect;
    bool marqueeAdditive = false;
    zavrin::PadSelection<16> marqueeSnapshot;
    int reportedSingle = -1; // the only selected pad last reported through onSelectionChanged
    std::array<std::uint32_t, 16> heldPressIds{};
    bool pendingEditOnce = false;

    zavrin::ui::Button octaveDownButton{"-1 OCTAVE", zavrin::ButtonSize::Medium};
    zavrin::ui::Button octaveUpButton{"+1 OCTAVE", zavrin::ButtonSize::Medium};
    zavrin::ui::Button keyButton{"KEY", zavrin::ButtonSize::Medium};
    zavrin::ui::Button qualityButton{"QUALITY", zavrin::ButtonSize::Medium};
    zavrin::ui::Button extendButton{"EXTEND", zavrin::ButtonSize::Medium};
    zavrin::ui::Button suspendButton{"SUSPEND", zavrin::ButtonSize::Medium};
    zavrin::ui::Button tensionButton{"TENSION", zavrin::ButtonSize::Medium};
    zavrin::ui::Button suggestButton{"SUGGEST", zavrin::ButtonSize::Medium};

private:
    juce::String padLabel(int pad) const override;
    bool padEmpty(int pad) const override;
    void dragStarted(int slot) override;
    void padMoved(int from, int to) override;
    void padLanded(int slot) override;
    // Disarms the pad's press, if it holds one, and returns what the sequencer did with it.
    zavrin::ChordPressStatus disarmPad(int pad);
    bool chordHoldOn() const;
    void updateSelectionFromMarquee();
    void setSelection(const zavrin::PadSelection<16>& next);
    std::array<zavrin::ui::Button*, 6> chordEditButtons();
    void layoutToolsAndBottomRow();
};
