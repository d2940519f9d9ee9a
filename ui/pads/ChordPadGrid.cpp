/*
 * Runs the sixteen chord pads: pressing and releasing them, and in edit mode selecting, dragging,
 * transforming, clearing and undoing them. The engine holds the bank, so chords are copied out
 * under its lock, worked on outside it, and handed back as one batch through the processor or, for
 * undo, as a whole stored bank. Each sounding press is known by an id kept per pad, which a
 * release gives back to the engine; the hold order and the lit and queued glows have to follow it.
 * Edits end by refreshing labels, transform buttons, undo button and bank selector.
 */
#include "ui/pads/ChordPadGrid.h"

#include "engine/chords/ChordSuggestion.h"
#include "engine/core/PhraseRng.h"
#include "engine/sequencer/ChordPress.h"
#include "presets/PresetBaselines.h"
#include "midi/MidiTarget.h"
#include "ui/pads/rules/PadSelectionRules.h"
#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/ItalicLabel.h"
#include "ui/toolkit/Theme.h"
#include "ui/toolkit/rules/ButtonRules.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace
{
// Used for a press and for a refire alike, so a chord handed back on release returns as loud as it
// was struck.
constexpr float kFullVelocity = 127.0f;

using zavrin::ui::GestureSlot;
using zavrin::ui::InputOrigin;
// Slot numbers tell apart the gestures of one target. The grid itself answers for 3 and 7, and
// each pad for 1 and 2 beside its Main slot.
constexpr GestureSlot kMarqueeSlot{3};
constexpr GestureSlot kClearSelectedSlot{7};
constexpr GestureSlot kPadSearchSlot{1};
constexpr GestureSlot kPadDragSlot{2};

// The text a pad shows: the label if one is set, else the chord's name, and nothing for an empty
// chord, whatever its name field still holds.
juce::String chordText(const zavrin::Chord& chord)
{
    if (chord.count < 1)
        return {};
    // Labels are typed by the player: UTF-8, never read as ASCII.
    const auto text = [](const auto& field)
    { return juce::String::fromUTF8(field.data(), static_cast<int>(strnlen(field.data(), field.size()))); };
    // The length is bounded by the field's size, so a label that fills its array without a closing
    // zero is still read within it.
    return chord.label[0] != 0 ? text(chord.label) : text(chord.name);
}

void bindMain(zavrin::ui::AuditableTarget& target, zavrin::ControlId id)
{
    target.bindAnalytics(GestureSlot::Main, zavrin::ui::analyticsBindingFor(id));
}
} // namespace

// Wires every button and pad once. The bank row is built before the first refresh, because that
// refresh pushes the menu into the selector and decides whether Save and Delete show.
ChordPadGrid::ChordPadGrid(ZavrinAudioProcessor& owner) : PadGrid(owner, zavrin::ui::theme().accentAmber)
{
    using zavrin::ControlId;
    bindAnalytics(kMarqueeSlot, zavrin::ui::analyticsBindingFor(ControlId::ChordBankMarquee));
    bindAnalytics(kClearSelectedSlot, zavrin::ui::analyticsBindingFor(ControlId::ChordBankClearSelectedPads));
    for (int i = 0; i < 16; ++i)
    {
        auto& p = pad(i);
        // Each pad reports its own gestures with its index, so a MIDI press finds the pad's binding.
        p.bindAnalytics(GestureSlot::Main, zavrin::ui::analyticsBindingFor(ControlId::ChordBankPad, i));
        p.bindAnalytics(kPadSearchSlot, zavrin::ui::analyticsBindingFor(ControlId::ChordBankPadDoubleClickSearch, i));
        p.bindAnalytics(kPadDragSlot, zavrin::ui::analyticsBindingFor(ControlId::ChordBankPadDragReorder, i));
        p.getProperties().set("midiLearnTarget", juce::String(zavrin::MidiTarget::chordPad(i).toId()));
        // The index is captured by value, so each pad's callback keeps its own number after the
        // loop has moved on.
        p.onDoubleClick = [this, i] { return requestChordEdit(i); };
    }
    bindMain(saveButton, ControlId::ChordBankSave);
    bindMain(saveAsButton, ControlId::ChordBankSaveAs);
    bindMain(deleteButton, ControlId::ChordBankDelete);
    bindMain(editButton, ControlId::ChordBankEdit);
    bindMain(undoButton, ControlId::ChordBankUndo);
    bindMain(octaveDownButton, ControlId::ChordBankOctaveDown);
    bindMain(octaveUpButton, ControlId::ChordBankOctaveUp);
    bindMain(keyButton, ControlId::ChordBankKey);
    bindMain(qualityButton, ControlId::ChordBankQuality);
    bindMain(extendButton, ControlId::ChordBankExtend);
    bindMain(suspendButton, ControlId::ChordBankSuspend);
    bindMain(tensionButton, ControlId::ChordBankTension);
    bindMain(suggestButton, ControlId::ChordBankSuggest);

    // The drag reads the live bank, so that an empty chord absorbs the shift of a reorder.
    dragController.labelFor = [this](int slot) { return zavrin::isPadIndex(slot) ? padLabel(slot) : juce::String(); };
    // Both callbacks check the index first, since padLabel and padEmpty pass it straight to the
    // engine.
    dragController.isSlotEmpty = [this](int slot) { return zavrin::isPadIndex(slot) && padEmpty(slot); };

    octaveDownButton.onClick = [this] { nudgeOctave(-1); };
    octaveUpButton.onClick = [this] { nudgeOctave(1); };
    octaveDownButton.getProperties().set("midiLearnTarget", "action:octave.down");
    octaveUpButton.getProperties().set("midiLearnTarget", "action:octave.up");
    for (auto* octave : {&octaveDownButton, &octaveUpButton})
    {
        octave->highlightColour = zavrin::ui::theme().accentAmber;
        octave->cornerRadius = zavrin::ui::ThemeRadius::Panel;
        addAndMakeVisible(*octave);
    }
    refreshTransposeButtons();

    // In the order of chordEditButtons(): tips[i] belongs to edits[i]. Reordering one list without
    // the other puts the wrong tip on a button.
    const std::array<const char*, 6> tips{
        "<title>Key</title>Transpose the selected chords up a semitone. Hold Shift to go down.",
        "<title>Quality</title>Cycle through available qualities within the chord's family.",
        "<title>Extend</title>Step the selected chords through extensions for a richer, fuller sound.",
        "<title>Suspend</title>Step the selected chords through suspended colors for an open, unresolved feel.",
        "<title>Tension</title>Step the selected chords through added tensions for a jazzier, more colorful sound.",
        "<title>Suggest</title>Fill or swap the selected chords with alternatives that complement the rest of your bank.",
    };
    const auto edits = chordEditButtons();
    for (std::size_t i = 0; i < edits.size(); ++i)
    {
        auto& b = *edits[i];
        b.markup = tips[i];
        b.options.size = zavrin::HoverTipSize::Compact;
        b.side = zavrin::HoverTipSide::Below;
        b.setHoverTipEnabled(true);
        b.cornerRadius = zavrin::ui::ThemeRadius::Panel;
        // Added hidden, unlike the octave pair: the grid starts in play mode, and setEditMode
        // swaps the two groups.
        addChildComponent(b);
    }

    // Shift is read at the moment of the click, so one button steps both ways: +1 semitone plain,
    // -1 with Shift.
    keyButton.onClick = [this] { applyKeyTransform(juce::ModifierKeys::currentModifiers.isShiftDown() ? -1 : 1); };
    qualityButton.onClick = [this] { applyTransformToSelected(zavrin::TransformKind::quality); };
    extendButton.onClick = [this] { applyTransformToSelected(zavrin::TransformKind::extend); };
    suspendButton.onClick = [this] { applyTransformToSelected(zavrin::TransformKind::suspend); };
    tensionButton.onClick = [this] { applyTransformToSelected(zavrin::TransformKind::tension); };
    suggestButton.onClick = [this] { applySuggestToSelected(); };

    // The button's look is set here because setEditMode only brings its toggle state in line, not
    // its visualState.
    editButton.onClick = [this]
    {
        const bool on = editButton.getToggleState();
        editButton.visualState = on ? zavrin::ButtonVisualState::On : zavrin::ButtonVisualState::Normal;
        setEditMode(on);
    };
    undoButton.onClick = [this] { undoLastEdit(InputOrigin::Mouse); };
    undoButton.setVisible(false);
    relabelAllPads();
    buildBankRow();
    refreshBankSelector(bankModified(), false);
}

// Takes the engine lock once per held pad, so the processor has to outlive the grid.
ChordPadGrid::~ChordPadGrid()
{
    // Nothing keeps sounding once the grid that pressed it is gone.
    releaseAllHeldPads();
}

// The one order of the six edit buttons. The tips in the constructor and the bottom row's layout
// both index into it.
std::array<zavrin::ui::Button*, 6> ChordPadGrid::chordEditButtons()
{
    return {&keyButton, &qualityButton, &extendButton, &suspendButton, &tensionButton, &suggestButton};
}

std::vector<GestureSlot> ChordPadGrid::auditableSlots() const { return {kMarqueeSlot, kClearSelectedSlot}; }

// Copies the chord under the lock and builds the string after it, so that no text is allocated
// while the engine is locked.
juce::String ChordPadGrid::padLabel(int index) const
{
    zavrin::Chord chord;
    {
        const zavrin::EngineLockGuard guard(processor.engineLock);
        chord = processor.engine.chord(index);
    }
    return chordText(chord);
}

bool ChordPadGrid::padEmpty(int index) const
{
    const zavrin::EngineLockGuard guard(processor.engineLock);
    return processor.engine.chord(index).count < 1;
}

// Either source of hold is enough to keep a released chord sounding, so both are asked wherever a
// release decides about the glow.
bool ChordPadGrid::chordHoldOn() const { return processor.engine.chordHoldLatch || processor.engine.midiChordHold; }

// ---- Playing -------------------------------------------------------------------------------------

void ChordPadGrid::pressPad(int index, const juce::ModifierKeys& modifiers, InputOrigin origin)
{
    // A held pad pressed again (mouse and key at once) keeps its one press.
    if (!zavrin::isPadIndex(index) || disabled || heldPressIds[static_cast<std::size_t>(index)] != 0)
        return;
    // The id is stored before applyPressGlow runs, which compares it with the sequencer's queued
    // presses to decide between a queued and a lit pad.
    heldPad = index;
    heldPressIds[static_cast<std::size_t>(index)] = processor.pressChordPad(index, kFullVelocity);
    heldPadOrder.press(index);
    pad(index).completeGesture(GestureSlot::Main, origin);
    // A press sounds in edit mode too: selecting a pad auditions it.
    if (editMode)
        setSelection(zavrin::selectionAfterPress(selection, index, modifiers.isShiftDown()));
    applyPressGlow(index);
}

// Ends the pad's press in the engine and says what became of it. It touches neither the hold order
// nor the glow; callers settle those from the returned status.
zavrin::ChordPressStatus ChordPadGrid::disarmPad(int index)
{
    // The id is cleared as it is read, so a second release of the same pad finds 0 and does
    // nothing, and a later press is not taken for a repeat.
    const std::uint32_t id = std::exchange(heldPressIds[static_cast<std::size_t>(index)], 0u);
    if (id == 0)
        return zavrin::ChordPressStatus::nothing;
    const zavrin::EngineLockGuard guard(processor.engineLock);
    return processor.engine.releaseChordPress(id);
}

// Lets go of a pad, then settles three things in order: its queued glow, the handing back of the
// sound to an older held pad, and its lit glow.
void ChordPadGrid::releasePad(int index)
{
    if (!zavrin::isPadIndex(index) || disabled)
        return;
    if (index == heldPad)
        heldPad = -1;
    const zavrin::ChordPressStatus status = disarmPad(index);
    // The queued glow goes only if this release dropped a press that was still waiting. With any
    // other status the pad keeps it.
    if (index == queuedPad && status == zavrin::ChordPressStatus::waitingPressDropped)
    {
        pad(index).setQueued(false);
        queuedPad = -1;
    }

    // Legato: letting go of the newest held pad hands the sound back to the pad held before it.
    const int next = heldPadOrder.release(index);
    // Example: pad 2 is held, then pad 5. Releasing 5 gives next = 2; its id is not 0, so pad 2 is
    // struck again and becomes heldPad. A pad in the order without a live press is passed over.
    if (zavrin::isPadIndex(next) && heldPressIds[static_cast<std::size_t>(next)] != 0)
    {
        auto& nextId = heldPressIds[static_cast<std::size_t>(next)];
        std::uint64_t result = 0;
        // Voiced before the lock is taken, so that the lock covers only the refire.
        const zavrin::VoicedChordPress press = processor.voicePadPress(next);
        {
            const zavrin::EngineLockGuard guard(processor.engineLock);
            result = processor.engine.refireVoicedChordPad(next, press, kFullVelocity, nextId);
        }
        // The result packs the press id and a status into one number. The pad takes over the
        // returned id, which its own later release has to name.
        nextId = zavrin::pressResultId(result);
        // A skipped refire started nothing new, so heldPad and the glow stay as they are.
        if (zavrin::pressResultStatus(result) != zavrin::ChordPressStatus::refireSkipped)
        {
            heldPad = next;
            applyPressGlow(next);
        }
    }

    // Chord hold keeps the released chord sounding, and its glow with it.
    if (index == litPad && !chordHoldOn())
    {
        pad(index).setLit(false);
        litPad = -1;
    }
}

// Decides whether a pad just pressed shows as waiting or as sounding. The pad's id has to be
// stored in heldPressIds beforehand.
void ChordPadGrid::applyPressGlow(int index)
{
    if (!zavrin::isPadIndex(index))
        return;
    // Both values are read under one lock and used after it, so the flag and the counter describe
    // the same moment and no pad is repainted while the engine is locked.
    bool pressQueued = false;
    std::uint32_t token = 0;
    {
        const zavrin::EngineLockGuard guard(processor.engineLock);
        const auto& seq = processor.engine.sequencer;
        const std::uint32_t id = heldPressIds[static_cast<std::size_t>(index)];
        // A press waits for its line (a new chord, or a strike of the playing one); the window tells
        // its end by the sequencer's counter of cancelled presses, read together with it.
        pressQueued = seq.chordPressQueued.load() && (id == 0 || seq.queuedPressId == id || seq.strikePressId == id);
        token = static_cast<std::uint32_t>(seq.chordQueueToken.load());
    }
    if (pressQueued)
        showQueued(index, static_cast<int>(token));
    else
        showLit(index);
}

// Silences every pad without legato: the order is emptied and each press ended directly, so no
// older pad is struck again on the way.
void ChordPadGrid::releaseAllHeldPads()
{
    heldPadOrder.clear();
    for (int i = 0; i < 16; ++i)
        disarmPad(i);
    clearGlow();
}

void ChordPadGrid::nudgeOctave(int step)
{
    if (disabled)
        return;
    processor.nudgeParam("chord_octave", step);
    refreshTransposeButtons();
}

void ChordPadGrid::refreshTransposeButtons()
{
    // Stays 0, the unshifted octave, if the parameter is not found.
    int octave = 0;
    if (const std::atomic<float>* raw = processor.valueTreeState.getRawParameterValue("chord_octave"))
        octave = juce::roundToInt(raw->load());
    // The button pointing the way the octave is shifted glows, stronger the further it goes.
    // Drawn again only when the glow changed: the window's poll asks every tick.
    const auto glow = [](zavrin::ui::Button& button, float amount) {
        // Exact comparison is enough here: the same octave gives the same amount, so an unchanged
        // octave causes no repaint.
        if (button.highlightAmount == amount)
            return;
        button.highlightAmount = amount;
        button.repaint();
    };
    glow(octaveDownButton, zavrin::gradedTintIntensity(octave, false));
    glow(octaveUpButton, zavrin::gradedTintIntensity(octave, true));
}

// ---- Edit mode ------------------------------------------------------------------------------------

void ChordPadGrid::enterEditMode()
{
    // Set without notification, so that the button's own handlers are not run by this change.
    editButton.setToggleState(true, juce::dontSendNotification);
    editButton.visualState = zavrin::ButtonVisualState::On;
    editButton.repaint();
    if (!editMode)
    {
        setEditMode(true);
        return;
    }
    // setEditMode would return at once here, as the mode does not change. The bank under it may
    // have, so the selection, a running drag and marquee, and everything derived from the bank are
    // reset by hand.
    setSelection({});
    dragController.cancel();
    marqueeActive = false;
    relabelAllPads();
    refreshTransformButtons();
    refreshUndoButton(!processor.engine.chordUndoHistory.empty());
    refreshBankSelector(bankModified(), false);
    resized();
    repaint();
}

// Switches between playing and editing. Calling it with the present mode does nothing, so
// onEditModeChanged reports real changes only.
void ChordPadGrid::setEditMode(bool on)
{
    if (editMode == on)
        return;
    editMode = on;
    editButton.setToggleState(on, juce::dontSendNotification);
    if (!on)
    {
        // A drag or marquee left running would go on acting on a grid that no longer edits.
        setSelection({});
        dragController.cancel();
        marqueeActive = false;
    }
    relabelAllPads();
    octaveDownButton.setVisible(!on);
    octaveUpButton.setVisible(!on);
    for (auto* b : chordEditButtons())
        b->setVisible(on);
    refreshTransformButtons();
    refreshUndoButton(!processor.engine.chordUndoHistory.empty());
    // Delete hides in edit mode.
    refreshBankSelector(bankModified(), false);
    // Laid out after the visibility changes, since the octave pair and the six edits take turns in
    // the bottom row.
    resized();
    repaint();
    if (onEditModeChanged)
        onEditModeChanged(on);
}

void ChordPadGrid::setSelection(const zavrin::PadSelection<16>& next)
{
    selection = next;
    applySelectionChanged();
}

// Brings pads, buttons and listener in line with `selection`. Code that writes the selection goes
// through setSelection so that this runs.
void ChordPadGrid::applySelectionChanged()
{
    for (int i = 0; i < 16; ++i)
        pad(i).setSelected(selection.selected[static_cast<std::size_t>(i)]);
    refreshTransformButtons();
    // The listener cares only about a lone pad. From pads 2 and 5 to pads 1 and 3 the value stays
    // -1 and nothing is reported; from pad 2 alone to pad 5 alone it is.
    const int single = selection.count == 1 ? selection.onlyIndex : -1;
    if (single == reportedSingle)
        return;
    reportedSingle = single;
    if (onSelectionChanged)
        onSelectionChanged();
}

// Selects just this pad and asks for the chord editor. Returns true only if someone took the
// request; the selection has changed even when nobody did.
bool ChordPadGrid::requestChordEdit(int index)
{
    if (!editMode || !zavrin::isPadIndex(index))
        return false;
    zavrin::PadSelection<16> only;
    only.selected[static_cast<std::size_t>(index)] = true;
    only.recount();
    setSelection(only);
    if (!onEditChordRequested)
        return false;
    onEditChordRequested(index);
    return true;
}

void ChordPadGrid::mouseDown(const juce::MouseEvent& event)
{
    if (!editMode || disabled)
        return;
    beginMarquee(event);
}

void ChordPadGrid::mouseDrag(const juce::MouseEvent& event)
{
    if (!marqueeActive || disabled)
        return;
    // The rectangle is moved first, because the selection is worked out from it.
    dragMarquee(event);
    setSelection(marqueeSelection());
    repaint();
}

void ChordPadGrid::mouseUp(const juce::MouseEvent&)
{
    if (!marqueeActive || disabled)
        return;
    setSelection(marqueeSelection());
    // Cleared before the repaint, since paint draws the rectangle for as long as this is set.
    marqueeActive = false;
    completeGesture(kMarqueeSlot, InputOrigin::Mouse);
    repaint();
}

// ---- Drag reordering --------------------------------------------------------------------------------

void ChordPadGrid::dragStarted(int slot)
{
    if (!zavrin::isPadIndex(slot))
        return;
    // The dragged pad goes silent at once, without handing the sound to another held pad.
    heldPadOrder.release(slot);
    if (slot == heldPad)
        heldPad = -1;
    const zavrin::ChordPressStatus status = disarmPad(slot);
    if (slot == queuedPad && status == zavrin::ChordPressStatus::waitingPressDropped)
    {
        pad(slot).setQueued(false);
        queuedPad = -1;
    }
    // With chord hold on the chord goes on sounding, so the pad stays lit and padLanded carries
    // the glow to the new slot.
    if (slot == litPad && !chordHoldOn())
    {
        pad(slot).setLit(false);
        litPad = -1;
    }
}

// Stores the new order of the bank after a drag. Labels, glow and selection are brought up to date
// in padLanded, not here.
void ChordPadGrid::padMoved(int from, int to)
{
    if (from == to || !zavrin::isPadIndex(from) || !zavrin::isPadIndex(to))
        return;
    // The whole bank is copied under a single lock, so the reorder works on one consistent state.
    std::array<zavrin::Chord, 16> bank;
    {
        const zavrin::EngineLockGuard guard(processor.engineLock);
        for (int i = 0; i < 16; ++i)
            bank[static_cast<std::size_t>(i)] = processor.engine.chord(i);
    }
    std::array<bool, 16> empty{};
    for (std::size_t i = 0; i < 16; ++i)
        empty[i] = bank[i].count < 1;
    // d[i] is the slot where the chord now in slot i ends up. Empty slots are passed in because
    // they take up the shift.
    const auto d = zavrin::computeDisplaySlots(from, to, empty, 16);
    std::vector<std::pair<int, zavrin::Chord>> moved;
    for (std::size_t i = 0; i < 16; ++i)
        moved.emplace_back(d[i], bank[i]);
    // Empty slots swapped among themselves leave the bank as it was: no step to undo.
    if (std::all_of(moved.begin(), moved.end(),
                    [&bank](const auto& m) { return m.second == bank[static_cast<std::size_t>(m.first)]; }))
        return;
    // The whole move is one undo step.
    processor.applyChordBatch(moved);
    pad(from).completeGesture(kPadDragSlot, InputOrigin::Mouse);
    // Remembered so that undo can select the pad where it came from: after a move from 3 to 7,
    // undo selects 3. Other edits clear it, so it belongs to the newest undo step.
    lastMove = std::make_pair(from, to);
    refreshUndoButton(true);
    refreshBankSelector(bankModified(), false);
}

void ChordPadGrid::padLanded(int slot)
{
    relabelAllPads();
    // The slot the drag began on. What was held, lit or queued there belongs to the chord, which
    // now sits in `slot`.
    const int pressed = dragController.pressedSlot;
    if (pressed >= 0 && pressed == heldPad)
        heldPad = slot;
    // The glow follows the chord to its new slot.
    if (zavrin::isPadIndex(pressed) && zavrin::isPadIndex(slot) && pressed != slot)
    {
        if (pressed == litPad)
        {
            pad(pressed).setLit(false);
            litPad = slot;
            pad(slot).setLit(true);
        }
        if (pressed == queuedPad)
        {
            pad(pressed).setQueued(false);
            queuedPad = slot;
            pad(slot).setQueued(true);
        }
    }
    // The landed pad becomes the only selected one; a slot outside the grid leaves the selection
    // empty.
    zavrin::PadSelection<16> only;
    if (zavrin::isPadIndex(slot))
        only.selected[static_cast<std::size_t>(slot)] = true;
    only.recount();
    setSelection(only);
}

// ---- Delete and undo ----------------------------------------------------------------------------------

void ChordPadGrid::deleteSelectedPads()
{
    if (!editMode || selection.count == 0)
        return;
    std::array<bool, 16> filled{};
    {
        const zavrin::EngineLockGuard guard(processor.engineLock);
        for (std::size_t i = 0; i < filled.size(); ++i)
            filled[i] = processor.engine.chord(static_cast<int>(i)).count > 0;
    }
    std::vector<std::pair<int, zavrin::Chord>> batch;
    // Pads that are already empty are left out. With 1, 2 and 3 selected and 2 empty, the batch
    // holds 1 and 3; with nothing left, no undo step is made.
    for (std::size_t i = 0; i < filled.size(); ++i)
        if (selection.selected[i] && filled[i])
            batch.emplace_back(static_cast<int>(i), zavrin::Chord{});
    if (batch.empty())
        return;
    processor.applyChordBatch(batch);
    completeGesture(kClearSelectedSlot, InputOrigin::Keyboard);
    // The newest undo step is no longer a move, so undoing it must not select the pad of an
    // earlier drag.
    lastMove.reset();
    for (const auto& [index, chord] : batch)
        relabelPad(index);
    refreshTransformButtons();
    refreshUndoButton(true);
    refreshBankSelector(bankModified(), false);
}

// Puts back the newest bank in the history and returns whether there was one to put back.
bool ChordPadGrid::undoLastEdit(InputOrigin origin)
{
    if (!editMode)
        return false;
    {
        // The history is the message thread's own; the bank is repaired and realized before the
        // lock, which covers only its store.
        auto& history = processor.engine.chordUndoHistory;
        if (history.empty())
            return false;
        // The entry is copied into `bank` before it is popped; the reference from back() would not
        // survive the pop.
        const auto bank = zavrin::makeStoredChordBank(history.back());
        history.pop_back();
        const zavrin::EngineLockGuard guard(processor.engineLock);
        processor.engine.storeChordBank(bank);
    }
    // A click on the undo button arrives here as Mouse and is not reported again; other origins
    // are recorded on the button as a keyboard gesture.
    if (origin != InputOrigin::Mouse)
        undoButton.completeGesture(GestureSlot::Main, InputOrigin::Keyboard);
    relabelAllPads();
    if (lastMove)
    {
        // The moved pad goes back where it was, and is selected there.
        zavrin::PadSelection<16> only;
        only.selected[static_cast<std::size_t>(lastMove->first)] = true;
        only.recount();
        // Forgotten after one use: a second undo in a row leaves the selection alone.
        lastMove.reset();
        setSelection(only);
    }
    refreshTransformButtons();
    refreshUndoButton(!processor.engine.chordUndoHistory.empty());
    refreshBankSelector(bankModified(), false);
    return true;
}

// ---- Chord edits ------------------------------------------------------------------------------------

zavrin::Chord ChordPadGrid::chordOf(int index) const
{
    const zavrin::EngineLockGuard guard(processor.engineLock);
    return processor.engine.chord(index);
}

// One lock for all sixteen chords, so the copy cannot mix states from before and after a change
// made under the lock.
std::array<zavrin::Chord, 16> ChordPadGrid::bankCopy() const
{
    std::array<zavrin::Chord, 16> bank;
    const zavrin::EngineLockGuard guard(processor.engineLock);
    for (int i = 0; i < 16; ++i)
        bank[static_cast<std::size_t>(i)] = processor.engine.chord(i);
    return bank;
}

// Compares the live bank with the one last loaded or saved as baseline. The answer drives Save and
// \"Save As\" in the bank row.
bool ChordPadGrid::bankModified() const { return zavrin::chordBankDiffers(bankCopy(), processor.chordBanks.baseline); }

// Runs `edit` on each selected pad and gathers the results that differ into one batch. `edit`
// returns the chord unchanged to say it has nothing to do.
void ChordPadGrid::applyChordEdit(const std::function<zavrin::Chord(const zavrin::Chord&)>& edit)
{
    if (!editMode || selection.count < 1)
        return;
    std::vector<std::pair<int, zavrin::Chord>> batch;
    for (int i = 0; i < 16; ++i)
    {
        if (!selection.selected[static_cast<std::size_t>(i)])
            continue;
        // The chord functions run outside the lock, on a copy.
        const zavrin::Chord chord = chordOf(i);
        const zavrin::Chord result = edit(chord);
        if (!(result == chord))
            batch.emplace_back(i, result);
    }
    commitChordBatch(batch);
}

// The common end of the transforms and suggestions. An empty batch stops here, so a click that
// changed nothing leaves no undo step and sounds nothing.
void ChordPadGrid::commitChordBatch(const std::vector<std::pair<int, zavrin::Chord>>& batch)
{
    if (batch.empty())
        return;
    processor.applyChordBatch(batch);
    // This step is not a move; keeping the old pair would make its undo select the wrong pad.
    lastMove.reset();
    for (const auto& [index, chord] : batch)
        relabelPad(index);
    // A lone selected pad is heard as it now is; several change silently.
    if (selection.count == 1 && zavrin::isPadIndex(selection.onlyIndex))
        audition.play(chordOf(selection.onlyIndex));
    refreshTransformButtons();
    refreshUndoButton(!processor.engine.chordUndoHistory.empty());
    refreshBankSelector(bankModified(), false);
}

// Transposes by `semitones`. An empty pad gets the starting chord instead, the same one for either
// direction.
void ChordPadGrid::applyKeyTransform(int semitones)
{
    applyChordEdit([semitones](const zavrin::Chord& chord) {
        return zavrin::isEmptyChord(chord) ? zavrin::seedChordForKey(0) : zavrin::transposeChordKey(chord, semitones);
    });
}

void ChordPadGrid::applyTransformToSelected(zavrin::TransformKind kind)
{
    applyChordEdit([kind](const zavrin::Chord& chord) {
        if (zavrin::isEmptyChord(chord))
            return zavrin::seedChordForTransform(kind, 0);
        // A chord that cannot take this kind is returned as it is, which keeps it out of the batch
        // while the other selected pads still change.
        return zavrin::canTransform(chord, kind) ? zavrin::applyTransform(chord, kind) : chord;
    });
}

void ChordPadGrid::applySuggestToSelected()
{
    if (!editMode)
        return;
    // Suggestions weigh the selected pads against the whole bank, so all sixteen chords are
    // copied, not just the selection.
    const std::array<zavrin::Chord, 16> bank = bankCopy();
    if (!zavrin::canSuggest(bank, selection))
        return;
    // A fresh seed on every click, so that each click proposes something else.
    zavrin::PhraseRng rng(static_cast<std::uint64_t>(juce::Random::getSystemRandom().nextInt64()));
    const auto suggestions = zavrin::suggestChords(bank, selection, rng);
    // Only what differs is stored: a suggestion equal to the bank leaves no step that undoes nothing.
    std::vector<std::pair<int, zavrin::Chord>> batch;
    for (const auto& [index, chord] : suggestions)
        if (zavrin::isPadIndex(index) && !(chord == bank[static_cast<std::size_t>(index)]))
            batch.emplace_back(index, chord);
    commitChordBatch(batch);
}

// Enables a button when at least one selected pad can use it, so pads that cannot are simply left
// unchanged by the click. With nothing selected, the key and the four transforms are off.
void ChordPadGrid::refreshTransformButtons()
{
    // KEY, then the four kinds in their enum order (EXTEND, QUALITY, SUSPEND, TENSION).
    std::array<bool, 5> can{};
    const std::array<zavrin::Chord, 16> bank = bankCopy();
    for (int i = 0; i < 16; ++i)
    {
        if (!selection.selected[static_cast<std::size_t>(i)])
            continue;
        const zavrin::Chord& chord = bank[static_cast<std::size_t>(i)];
        const bool empty = zavrin::isEmptyChord(chord);
        // A flag once set needs no further pad.
        if (!can[0])
            can[0] = empty || zavrin::canTransposeKey(chord);
        // Kind k is kept at can[k + 1], as can[0] is the key. The array has room for four kinds; a
        // fifth needs a larger one.
        for (int k = 0; k < zavrin::kTransformKindCount; ++k)
        {
            auto& flag = can[static_cast<std::size_t>(k + 1)];
            const auto kind = static_cast<zavrin::TransformKind>(k);
            if (!flag)
                flag = empty ? zavrin::canSeedChord(kind) : zavrin::canTransform(chord, kind);
        }
    }
    keyButton.setEnabled(can[0]);
    extendButton.setEnabled(can[1 + static_cast<int>(zavrin::TransformKind::extend)]);
    qualityButton.setEnabled(can[1 + static_cast<int>(zavrin::TransformKind::quality)]);
    suspendButton.setEnabled(can[1 + static_cast<int>(zavrin::TransformKind::suspend)]);
    tensionButton.setEnabled(can[1 + static_cast<int>(zavrin::TransformKind::tension)]);
    suggestButton.setEnabled(zavrin::canSuggest(bank, selection));
}

// ---- Layout and painting ----------------------------------------------------------------------------

void ChordPadGrid::resized()
{
    PadGrid::resized();
    layoutToolsAndBottomRow();
}

void ChordPadGrid::layoutToolsAndBottomRow()
{
    // The header's bank row and, 16 px below the last row of pads, the octave pair while playing or
    // the six chord edits in edit mode: laid out as on the phrase grid.
    layoutBankRow(&bankSelector);
    const auto edits = chordEditButtons();
    layoutBottomRow({&octaveDownButton, &octaveUpButton}, {edits[0], edits[1], edits[2], edits[3], edits[4], edits[5]});
}

// Draws the marquee over the grid's own background. Child components are painted afterwards, so
// the pads lie on top of it.
void ChordPadGrid::paint(juce::Graphics& g)
{
    PadGrid::paint(g);
    if (!marqueeActive)
        return;
    const juce::Colour accent = zavrin::ui::theme().accentAmber;
    // 0x1F is 31 of 255, a fill of about 12 percent under the solid outline.
    g.setColour(accent.withAlpha(static_cast<juce::uint8>(0x1F)));
    g.fillRect(marqueeRect);
    juce::Path outline;
    outline.addRectangle(marqueeRect);
    juce::Path dashed;
    // Dashes of 4 px with gaps of 3 px; the 2 in the call is the number of entries in this array.
    const float dashes[] = {4.0f, 3.0f};
    juce::PathStrokeType(1.5f).createDashedStroke(dashed, outline, dashes, 2);
    g.setColour(accent);
    g.fillPath(dashed);
}

// Covers a disabled grid with a notice. It is drawn after the children, so it lies over the pads.
void ChordPadGrid::paintOverChildren(juce::Graphics& g)
{
    if (!disabled)
        return;
    const zavrin::GridGeometry geometry = gridGeometry();
    const float w = geometry.cellWidth;
    // Four columns with 8 px gaps, and four rows of 68 px, 76 px apart: 3 * 76 + 68 = 296 px high.
    const auto area = juce::Rectangle<float>(geometry.originX, geometry.originY,
                                             w > 0.0f ? 3.0f * (w + 8.0f) + w : w, 3.0f * 76.0f + 68.0f)
                          .getSmallestIntegerContainer();

    const juce::Font title = zavrin::ui::sansFontPt(16.0f, 700);
    const juce::Font body = zavrin::ui::sansFontPt(13.0f, 500);
    const juce::String titleText = "Piano Mode Enabled";
    const juce::String bodyText = "Use your controller to play the synth while triggering rhythms with the Phrase pads.";
    // Example for cells 100 px wide: the area is 424, innerWidth 376, the card 456 * 0.8 = 365
    // rounded, and the text 365 - 80 = 285.
    const int innerWidth = std::max(area.getWidth() - 48, 0);
    const int card = juce::roundToInt(static_cast<float>(innerWidth + 80) * 0.8f);
    const int textWidth = card - 80;
    // Counted with the font and width the body is drawn with below; if they differed, the card's
    // height would not fit the text.
    const int lines = zavrin::ui::wrappedLineCount(body, bodyText, textWidth);
    const int titleHeight = juce::roundToInt(title.getHeight());
    const int content = titleHeight + juce::roundToInt(body.getHeight() * static_cast<float>(lines)) + 8;
    const int x = area.getX() + 24 + (innerWidth - textWidth) / 2;
    const int y = area.getY() + (std::max(area.getHeight(), 0) - content) / 2;

    const auto& theme = zavrin::ui::theme();
    g.setColour(theme.scrim);
    // x and y mark the text block; the card reaches 40 px beyond it on every side. The lower
    // bounds keep its size from going negative on a tiny grid.
    g.fillRoundedRectangle(juce::Rectangle<int>(x - 40, y - 40, std::max(card, 0), std::max(content, -80) + 80).toFloat(),
                           theme.radiusCard);
    g.setColour(theme.textPrimary);
    g.setFont(title);
    g.drawText(titleText, x, y, textWidth, std::min(content, titleHeight), juce::Justification::centred, true);
    g.setColour(theme.textSecondary);
    juce::GlyphArrangement glyphs;
    // The y given here is the baseline of the first line, not its top, hence the added ascent. The
    // body starts 8 px below the title.
    glyphs.addJustifiedText(body, bodyText, static_cast<float>(x),
                            static_cast<float>(y + titleHeight + std::min(content - titleHeight, 8)) + body.getAscent(),
                            static_cast<float>(textWidth), juce::Justification::centred);
    glyphs.draw(g);
}
