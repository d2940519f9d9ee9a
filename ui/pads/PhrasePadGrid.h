#pragma once

#include "engine/phrases/Phrase.h"
#include "engine/phrases/PhraseSuggestion.h"
#include "presets/PresetSelectorState.h"
#include "ui/pads/PadGrid.h"
#include "ui/toolkit/AuditableTarget.h"
#include "ui/toolkit/Selector.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

// The phrase pad grid: sixteen pads that press the live bank's phrases in the sequencer while held,
// handing the phrase back to the pad held before when the newest is let go; the ratchet buttons; and
// in edit mode the bank editor: selection by press and marquee, inline rename, reordering by drag,
// clearing, undo, the phrase transforms and Suggest. The bank row above the pads switches, creates,
// saves and deletes phrase banks.
class PhrasePadGrid : public PadGrid, public zavrin::ui::AuditableTarget
{
public:
    explicit PhrasePadGrid(ZavrinAudioProcessor& processor);
    ~PhrasePadGrid() override;

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void resized() override;
    void paint(juce::Graphics& g) override;
    // 3 the marquee, 7 clearing the selected pads, 5 copy, 6 paste.
    std::vector<zavrin::ui::GestureSlot> auditableSlots() const override;

    // ---- Callbacks the window sets (with the bank callbacks of PadGrid) ---------------------------
    // A selection change left exactly one pad selected, or the only selected pad was pressed again.
    std::function<void(int)> onPadSelected;
    // A pad became the sounding one.
    std::function<void(int)> onPressGlow;
    std::function<void(const zavrin::PadSelection<16>&)> onPadsChanged;
    // A pad glow lit, a held pad was released or edit mode was switched; true when it was switched on.
    std::function<void(bool)> onGridUsed;

    // ---- Playing ------------------------------------------------------------------------------------
    // Holds the pad's phrase in the sequencer (in edit mode too, where the press also selects) and
    // lights it, or shows it queued while it waits for its line. Pads outside 0..15 are ignored.
    void pressPad(int pad, const juce::ModifierKeys& modifiers, zavrin::ui::InputOrigin origin) override;
    void releasePad(int pad) override;
    // Lets the pad go; when it was the newest held pad, the pad held before it plays again.
    void releaseHeldPad(int pad);
    // Lets every held pad go without handing the phrase back to any of them.
    void releaseAllHeldPads();
    bool anyPadHeld() const;
    // Whether a pad is held through the grid, or a pad other than this one by MIDI.
    bool anyPadHeldBesidesMidiOn(int pad) const;
    void applyPressGlow(int pad);
    // The ratchet factor from the buttons and keys held (÷3 over ÷2), into the MIDI action state and
    // the sequencer, and the buttons' toggles.
    void refreshRatchetState();
    // The toggles alone: on while held by pointer, key or a MIDI source; off in edit mode.
    void refreshRatchetToggles();

    // ---- Edit mode ----------------------------------------------------------------------------------
    void setEditMode(bool on) override;
    // Turns edit mode on (or starts it afresh) and reports every pad as changed.
    void enterEditMode() override;
    void applySelectionChanged();
    // Runs the edit on each selected phrase and stores the ones it changed as one undo step; false
    // outside edit mode, with nothing selected, or when no phrase changed.
    bool applyPhraseEdit(const std::function<zavrin::Phrase(const zavrin::Phrase&)>& edit);
    void deleteSelectedPads() override;
    bool undoLastEdit(zavrin::ui::InputOrigin origin) override;
    // Opens the pad's name editor (edit mode only); true when it opened.
    bool beginRename(int pad);
    // Stores the typed name, trimmed and cut to 31 bytes; true when the name changed.
    bool renamePad(int pad, const juce::String& text);
    bool renameOpen() const;
    void relabelPad(int pad);
    void relabelAllPads();

    // ---- Transforms and Suggest ---------------------------------------------------------------------
    void refreshTransformButtons() override;
    void applyDensityClick();
    void applyVoicingClick();
    void applyDurationClick();
    void applyAccentClick();
    void applyShiftClick(bool earlier);
    void applySuggestClick();

    // ---- The bank row -------------------------------------------------------------------------------
    void refreshBankSelector(bool modified, bool force) override;
    void handleBankSelectorChange();
    void applyBankSwitch(bool createBlank, zavrin::PresetOwner owner, const std::string& id);
    // Whether a live phrase differs from the loaded bank's.
    bool bankModified();

    // ---- State the window reads or writes -------------------------------------------------------
    zavrin::ui::Selector bankSelector;
    zavrin::ui::PresetSelectorState bankMenu;
    zavrin::ui::Button ratchetDupletButton{juce::String::fromUTF8("\xc3\xb7" "2"), zavrin::ButtonSize::Medium};
    zavrin::ui::Button ratchetTripletButton{juce::String::fromUTF8("\xc3\xb7" "3"), zavrin::ButtonSize::Medium};
    zavrin::ui::Button densityButton{"DENSITY", zavrin::ButtonSize::Medium};
    zavrin::ui::Button voicingButton{"VOICING", zavrin::ButtonSize::Medium};
    zavrin::ui::Button durationButton{"DURATION", zavrin::ButtonSize::Medium};
    zavrin::ui::Button accentButton{"ACCENT", zavrin::ButtonSize::Medium};
    zavrin::ui::Button shiftButton{"SHIFT", zavrin::ButtonSize::Medium};
    zavrin::ui::Button suggestButton{"SUGGEST", zavrin::ButtonSize::Medium};
    bool dupletKeyHeld = false;
    bool tripletKeyHeld = false;
    std::array<int, 16> midiPressCount{};
    std::array<bool, 16> padHeld{};
    zavrin::Phrase phraseClipboard;
    bool phraseClipboardValid = false;
    bool densityUp = true;

    // Test seams, empty in the product: the seed of a click's generator (else drawn from the system
    // generator), and a call between computing a suggestion and applying it.
    std::function<std::uint64_t()> seedForClick;
    std::function<void()> afterSuggestionComputed;

private:
    juce::String padLabel(int pad) const override;
    bool padEmpty(int pad) const override;
    juce::String labelFor(int pad);
    void dragStarted(int slot) override;
    void padMoved(int from, int to) override;
    void padLanded(int slot) override;
    void setSelection(const zavrin::PadSelection<16>& next);
    void closeRenameEditors();
    void leaveSelectionTools();
    void afterBankEdit(const zavrin::PadSelection<16>& changed);
    void applyRatchetEnabled(bool enabled);
    bool phraseHoldOn() const;
    zavrin::PolyphonyCount chordSize() const;
    std::uint64_t drawSeed();
    std::array<zavrin::ui::Button*, 6> transformButtons();
    void notifyPadsChanged(const zavrin::PadSelection<16>& changed) const;

    // What SUGGEST's enabling was computed from, so that a tick recomputes it only when one moved.
    struct SuggestEnabling
    {
        std::uint32_t contentRevision = 0;
        std::uint64_t generation = 0;
        zavrin::PadSelection<16> selection;
        std::uint64_t sessionStores = 0;
        bool valid = false;
    };
    SuggestEnabling suggestEnabling;
    std::uint64_t sessionStores = 0;
    // The transform buttons' enabling was computed for this revision, selection, polyphony and
    // direction.
    struct TransformEnabling
    {
        std::uint32_t contentRevision = 0;
        zavrin::PadSelection<16> selection;
        zavrin::PolyphonyCount voices = 0;
        bool densityUp = true;
        bool valid = false;
    };
    TransformEnabling transformEnabling;
};
