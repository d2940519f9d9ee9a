#pragma once

#include "engine/chords/ChordTransforms.h"
#include "presets/PresetSelectorState.h"
#include "ui/pads/AuditionPress.h"
#include "ui/pads/PadGrid.h"
#include "ui/toolkit/AuditableTarget.h"
#include "ui/toolkit/Selector.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

// The chord pad grid: sixteen pads labelled with the live bank's chords that sound while held, the
// octave buttons, the bank row (selector, Save, "Save As", Delete), and in edit mode the bank editor:
// selection by press and marquee, reordering by drag, clearing, the six chord edits and undo.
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
    // Turns edit mode on with the EDIT toggle; already in edit mode, starts editing afresh (nothing
    // selected, no drag or marquee).
    void enterEditMode() override;
    void applySelectionChanged();
    // In edit mode: selects only that pad and asks the window to edit its chord; true when asked.
    bool requestChordEdit(int pad);
    // Clears the chords of the selected pads that have notes, as one undo step.
    void deleteSelectedPads() override;
    // Puts back the bank before the last edit; false (nothing changes) outside edit mode or without
    // a step to undo.
    bool undoLastEdit(zavrin::ui::InputOrigin origin) override;

    // ---- Chord edits (edit mode, the selected pads) ------------------------------------------------
    // Writes `edit` of each selected pad's chord where it differs, as one undo step; with one pad
    // selected its new chord sounds for a moment. An edit that changes nothing leaves no step.
    void applyChordEdit(const std::function<zavrin::Chord(const zavrin::Chord&)>& edit);
    // KEY: transposes by the semitones; an empty pad becomes C major.
    void applyKeyTransform(int semitones);
    // QUALITY, EXTEND, SUSPEND, TENSION: the next form of the chord's family for the kind; an empty
    // pad takes the kind's first form on C.
    void applyTransformToSelected(zavrin::TransformKind kind);
    // SUGGEST: new chords for the selected pads that fit the rest of the bank, or a whole palette for
    // an empty bank; different on every click.
    void applySuggestToSelected();
    // Enables each edit button when it can act on at least one selected pad.
    void refreshTransformButtons() override;

    // ---- The bank row (ChordBankRow.cpp) -----------------------------------------------------------
    // Refills the bank menu and sets Save, "Save As" and Delete; `modified` says whether the bank
    // differs from its saved state. Unless forced, a pick still being handled is not overwritten.
    void refreshBankSelector(bool modified, bool force) override;
    // The selector's change: shows the loaded bank again and asks the window to switch.
    void handleBankSelectorChange();
    // Creates a blank bank (and edits it), or loads the stored bank; a bank gone from the store
    // changes nothing.
    void applyBankSwitch(bool create, zavrin::PresetOwner owner, const std::string& id);

    // ---- State the window reads or writes -------------------------------------------------------
    bool disabled = false; // set in piano mode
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
    zavrin::ui::Selector bankSelector;
    zavrin::ui::PresetSelectorState bankMenu; // the menu last pushed into the selector
    AuditionPress audition{processor};

private:
    juce::String padLabel(int pad) const override;
    bool padEmpty(int pad) const override;
    void dragStarted(int slot) override;
    void padMoved(int from, int to) override;
    void padLanded(int slot) override;
    // Disarms the pad's press, if it holds one, and returns what the sequencer did with it.
    zavrin::ChordPressStatus disarmPad(int pad);
    bool chordHoldOn() const;
    // Copies under the engine lock.
    zavrin::Chord chordOf(int pad) const;
    std::array<zavrin::Chord, 16> bankCopy() const;
    // Whether the live bank differs from the one last loaded or saved.
    bool bankModified() const;
    // Stores a batch of changed chords as one undo step and shows it.
    void commitChordBatch(const std::vector<std::pair<int, zavrin::Chord>>& batch);
    void setSelection(const zavrin::PadSelection<16>& next);
    std::array<zavrin::ui::Button*, 6> chordEditButtons();
    // The bank row's looks and handlers (ChordBankRow.cpp).
    void buildBankRow();
    void layoutToolsAndBottomRow();
};
