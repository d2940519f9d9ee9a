/*
 * Turns presses, releases, drags and clicks on sixteen pads into calls on the engine, and keeps
 * the pads' look in step with its answers. pressPad records the hold, presses the phrase in the
 * sequencer and then lights or queues the pad; releaseHeldPad undoes this and either replays an
 * older held pad or lets the sequencer go. Bank edits hand pairs of slot and phrase to
 * applyPhraseBatch as one undo step, after which pads are relabelled and the change is reported
 * through onPadsChanged. Holds live in padHeld, heldPad and heldPadOrder, which must move
 * together, with midiPressCount beside them. The engine lock is held in short scopes that end
 * before pads, buttons or callbacks are touched.
 */
#include "ui/pads/PhrasePadGrid.h"

#include "documents/BlankDocuments.h"
#include "midi/MidiTarget.h"
#include "ui/pads/rules/PadSelectionRules.h"
#include "ui/pads/rules/PhraseNameRules.h"
#include "ui/toolkit/Theme.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace
{
using zavrin::ui::GestureSlot;
using zavrin::ui::InputOrigin;
// The grid's own gestures use 3, 5, 6 and 7 and each pad's use 1 and 2, so a number has meaning
// only with the target it is bound on. A new grid slot must be bound in the constructor and also
// listed in auditableSlots.
constexpr GestureSlot kMarqueeSlot{3};
constexpr GestureSlot kCopySlot{5};
constexpr GestureSlot kPasteSlot{6};
constexpr GestureSlot kClearSelectedSlot{7};
constexpr GestureSlot kPadRenameSlot{1};
constexpr GestureSlot kPadDragSlot{2};
constexpr auto kGridInput = zavrin::PhraseSequencer::padGrid;

void bindMain(zavrin::ui::AuditableTarget& target, zavrin::ControlId id)
{
    target.bindAnalytics(GestureSlot::Main, zavrin::ui::analyticsBindingFor(id));
}

// An index outside the grid gives an empty selection, not an error.
zavrin::PadSelection<16> onlyPad(int pad)
{
    zavrin::PadSelection<16> only;
    if (zavrin::isPadIndex(pad))
        only.selected[static_cast<std::size_t>(pad)] = true;
    // Must follow the write above: the flag is set directly, and callers go on to read count and
    // onlyIndex.
    only.recount();
    return only;
}

// strnlen stops at the array's size, so a name that fills all its bytes without a closing zero is
// not read past its end.
juce::String nameText(const zavrin::Phrase& phrase)
{
    // Names are typed by the player: UTF-8, never read as ASCII.
    return juce::String::fromUTF8(phrase.name.data(), static_cast<int>(strnlen(phrase.name.data(), phrase.name.size())));
}

// The label of a phrase in a slot: its name, else "P" and the slot's number, nothing when it is empty.
juce::String phraseLabel(const zavrin::Phrase& phrase, int slot)
{
    // The name is tested first, so a named phrase shows its name even if it holds nothing to play.
    // Unnamed, a filled phrase in slot 0 reads "P1" and one in slot 15 reads "P16".
    if (phrase.name[0] != 0)
        return nameText(phrase);
    if (zavrin::isPhraseEmpty(phrase))
        return {};
    return "P" + juce::String(slot + 1);
}
} // namespace

PhrasePadGrid::PhrasePadGrid(ZavrinAudioProcessor& owner) : PadGrid(owner, zavrin::ui::theme().accentTeal)
{
    using zavrin::ControlId;
    bindAnalytics(kMarqueeSlot, zavrin::ui::analyticsBindingFor(ControlId::PhraseBankMarquee));
    bindAnalytics(kClearSelectedSlot, zavrin::ui::analyticsBindingFor(ControlId::PhraseBankClearSelectedPads));
    bindAnalytics(kCopySlot, zavrin::ui::analyticsBindingFor(ControlId::PhraseBankCopy));
    bindAnalytics(kPasteSlot, zavrin::ui::analyticsBindingFor(ControlId::PhraseBankPaste));
    for (int i = 0; i < 16; ++i)
    {
        auto& p = pad(i);
        // Each pad reports its own gestures with its index, so a MIDI press finds the pad's binding.
        p.bindAnalytics(GestureSlot::Main, zavrin::ui::analyticsBindingFor(ControlId::PhraseBankPad, i));
        p.bindAnalytics(kPadDragSlot, zavrin::ui::analyticsBindingFor(ControlId::PhraseBankPadDragReorder, i));
        p.bindAnalytics(kPadRenameSlot, zavrin::ui::analyticsBindingFor(ControlId::PhraseBankInlineRename, i));
        p.getProperties().set("midiLearnTarget", juce::String(zavrin::MidiTarget::phrasePad(i).toId()));
        // The index is captured by value, so each pad's handlers keep their own i after the loop
        // has ended.
        p.onDoubleClick = [this, i] { return beginRename(i); };
        p.onRename = [this, i](const juce::String& text) { return renamePad(i, text); };
    }
    bindMain(bankSelector, ControlId::PhraseBankSelector);
    bindMain(saveButton, ControlId::PhraseBankSave);
    bindMain(saveAsButton, ControlId::PhraseBankSaveAs);
    bindMain(deleteButton, ControlId::PhraseBankDelete);
    bindMain(editButton, ControlId::PhraseBankEdit);
    bindMain(undoButton, ControlId::PhraseBankUndo);
    bindMain(densityButton, ControlId::PhraseBankDensity);
    bindMain(voicingButton, ControlId::PhraseBankVoicing);
    bindMain(durationButton, ControlId::PhraseBankDuration);
    bindMain(accentButton, ControlId::PhraseBankAccent);
    bindMain(shiftButton, ControlId::PhraseBankShift);
    bindMain(suggestButton, ControlId::PhraseBankSuggest);
    bindMain(ratchetDupletButton, ControlId::PhraseBankDivideByTwo);
    bindMain(ratchetTripletButton, ControlId::PhraseBankTriplet);

    // The drag reads the live bank, so that an empty phrase absorbs the shift of a reorder.
    dragController.labelFor = [this](int slot) { return zavrin::isPadIndex(slot) ? labelFor(slot) : juce::String(); };
    // Neither labelFor nor padEmpty checks its range, so an index outside the grid is answered
    // here: no label, and not empty.
    dragController.isSlotEmpty = [this](int slot) { return zavrin::isPadIndex(slot) && padEmpty(slot); };

    editButton.highlightColour = zavrin::ui::theme().accentTeal;
    editButton.onClick = [this]
    {
        // The wanted mode is taken from the button's toggle state, so the toggle must already have
        // flipped when this runs.
        const bool on = editButton.getToggleState();
        editButton.visualState = on ? zavrin::ButtonVisualState::On : zavrin::ButtonVisualState::Normal;
        editButton.repaint();
        setEditMode(on);
    };
    undoButton.onClick = [this] { undoLastEdit(InputOrigin::Mouse); };
    undoButton.setVisible(false);

    const std::array<std::pair<zavrin::ui::Button*, const char*>, 2> ratchets{
        {{&ratchetDupletButton, "<title>Duplet Ratchet</title>Hold for two evenly spaced hits on each note's "
                                "starting step. Gate controls each hit's length."},
         {&ratchetTripletButton, "<title>Triplet Ratchet</title>Hold for three evenly spaced hits on each note's "
                                 "starting step. Gate controls each hit's length."}}};
    for (const auto& [button, tip] : ratchets)
    {
        button->highlightColour = zavrin::ui::theme().accentTeal;
        button->cornerRadius = zavrin::ui::ThemeRadius::Panel;
        // A ratchet lasts only while its button is down, so state changes are watched, not clicks:
        // the press and the letting go both run refreshRatchetState, which reads isDown afresh.
        button->onStateChange = [this] { refreshRatchetState(); };
        button->markup = tip;
        button->options.size = zavrin::HoverTipSize::Compact;
        button->side = zavrin::HoverTipSide::Below;
        button->setHoverTipEnabled(true);
        addAndMakeVisible(*button);
    }
    ratchetDupletButton.getProperties().set("midiLearnTarget", "action:ratchet.duplet");
    ratchetTripletButton.getProperties().set("midiLearnTarget", "action:ratchet.triplet");

    // Entry i goes to button i of transformButtons(), so the two orders must match.
    const std::array<const char*, 6> tips{
        "<title>Density</title>Add or remove notes to make the selected phrases busier or sparser. Each click flips "
        "direction.",
        "<title>Voicing</title>Re-voice the selected phrases, changing how many notes sound together and which ones.",
        "<title>Duration</title>Re-roll the note lengths of the selected phrases for a new staccato or legato feel.",
        "<title>Accent</title>Re-shape the velocities of the selected phrases for a new accent pattern.",
        "<title>Shift</title>Rotate the selected phrases one step later in time. Hold Shift to rotate earlier.",
        "<title>Suggest</title>Vary selected phrases to complement your bank, keeping authored names and loops. In a "
        "blank bank, fill all pads with a complementary palette.",
    };
    const auto edits = transformButtons();
    for (std::size_t i = 0; i < edits.size(); ++i)
    {
        auto& b = *edits[i];
        b.markup = tips[i];
        b.options.size = zavrin::HoverTipSize::Compact;
        b.side = zavrin::HoverTipSide::Below;
        b.setHoverTipEnabled(true);
        b.cornerRadius = zavrin::ui::ThemeRadius::Panel;
        b.highlightColour = zavrin::ui::theme().accentTeal;
        // Added hidden, unlike the ratchet buttons, because the grid starts outside edit mode;
        // setEditMode swaps the two sets.
        addChildComponent(b);
    }
    densityButton.onClick = [this] { applyDensityClick(); };
    voicingButton.onClick = [this] { applyVoicingClick(); };
    durationButton.onClick = [this] { applyDurationClick(); };
    accentButton.onClick = [this] { applyAccentClick(); };
    // onClick carries no event, so the Shift key is read at the moment of the click.
    shiftButton.onClick = [this] { applyShiftClick(juce::ModifierKeys::currentModifiers.isShiftDown()); };
    suggestButton.onClick = [this] { applySuggestClick(); };

    bankSelector.variant = zavrin::ui::Selector::Variant::Stepper;
    bankSelector.applyVariant();
    bankSelector.combo.onChange = [this] { handleBankSelectorChange(); };
    addAndMakeVisible(bankSelector);
    saveButton.icon = zavrin::ui::makeSavePath();
    saveButton.hasIcon = true;
    saveButton.iconOnly = true;
    saveButton.visualState = zavrin::ButtonVisualState::Selected;
    saveButton.setVisible(false);
    deleteButton.icon = zavrin::ui::makeTrashPath();
    deleteButton.hasIcon = true;
    deleteButton.iconOnly = true;
    deleteButton.setVisible(false);

    relabelAllPads();
    refreshBankSelector(bankModified(), false);
}

// Letting pads go runs onGridUsed once for each held pad, so that callback can still be called
// during destruction.
PhrasePadGrid::~PhrasePadGrid()
{
    // Nothing keeps playing once the grid that held it is gone, and ratchets work again.
    releaseAllHeldPads();
    // The setting lives in the processor's state, not in the grid, so it would stay off after an
    // edit session cut short here.
    if (editMode)
        applyRatchetEnabled(true);
}

// The order matters twice: the constructor pairs the tips with it by position, and resized places
// the buttons by it.
std::array<zavrin::ui::Button*, 6> PhrasePadGrid::transformButtons()
{
    return {&densityButton, &voicingButton, &durationButton, &accentButton, &shiftButton, &suggestButton};
}

std::vector<GestureSlot> PhrasePadGrid::auditableSlots() const
{
    return {kMarqueeSlot, kClearSelectedSlot, kCopySlot, kPasteSlot};
}

// Either source is enough. While one is on, releaseHeldPad leaves the last glow lit although no
// pad is held.
bool PhrasePadGrid::phraseHoldOn() const { return processor.engine.phraseHoldLatch || processor.engine.midiPhraseHold; }

// Only 5 and 6 pass through; any other value, such as 3 or 8, becomes 4. The relaxed load is
// enough because no other data is read on the strength of this value.
zavrin::PolyphonyCount PhrasePadGrid::chordSize() const
{
    const zavrin::PolyphonyCount size = processor.polyphony.load(std::memory_order_relaxed);
    return size == 5 || size == 6 ? size : zavrin::PolyphonyCount{4};
}

// Calling an empty std::function throws, so this callback, like the others here, is tested before
// use; the window can set them only after construction.
void PhrasePadGrid::notifyPadsChanged(const zavrin::PadSelection<16>& changed) const
{
    if (onPadsChanged)
        onPadsChanged(changed);
}

// ---- Labels ----------------------------------------------------------------------------------------

juce::String PhrasePadGrid::padLabel(int index) const
{
    // The phrase is copied under the lock and the text built after it, so that string allocation
    // does not hold the engine up.
    zavrin::Phrase phrase;
    {
        const zavrin::EngineLockGuard guard(processor.engineLock);
        phrase = processor.engine.phrase(index);
    }
    return phraseLabel(phrase, index);
}

// Uses the cached live phrases, where padLabel asks the engine. The index must be 0 to 15; the
// caller checks it.
juce::String PhrasePadGrid::labelFor(int index)
{
    return phraseLabel(processor.livePhrases()[static_cast<std::size_t>(index)], index);
}

bool PhrasePadGrid::padEmpty(int index) const
{
    const zavrin::EngineLockGuard guard(processor.engineLock);
    return zavrin::isPhraseEmpty(processor.engine.phrase(index));
}

void PhrasePadGrid::relabelPad(int index)
{
    if (!zavrin::isPadIndex(index))
        return;
    // The window relabels every tick: the cached copy takes the lock only after a change.
    const zavrin::Phrase& phrase = processor.livePhrases()[static_cast<std::size_t>(index)];
    pad(index).setLabel(phraseLabel(phrase, index));
    // Empty slots are marked only in edit mode, so every pad has to be relabelled when the mode
    // changes.
    pad(index).setEmptySlot(editMode && zavrin::isPhraseEmpty(phrase));
}

void PhrasePadGrid::relabelAllPads()
{
    for (int i = 0; i < 16; ++i)
        relabelPad(i);
}

// ---- Playing -------------------------------------------------------------------------------------

void PhrasePadGrid::pressPad(int index, const juce::ModifierKeys& modifiers, InputOrigin origin)
{
    // The glow comes last because it reads back from the sequencer what became of the press, which
    // must have been made by then.
    if (!zavrin::isPadIndex(index))
        return;
    // A pad already held is pressed again: the sequencer counts each source once.
    heldPad = index;
    padHeld[static_cast<std::size_t>(index)] = true;
    // Keeps the order of the presses, from which releaseHeldPad learns which pad to hand the
    // phrase back to.
    heldPadOrder.press(index);
    {
        const zavrin::EngineLockGuard guard(processor.engineLock);
        processor.engine.pressPhrasePad(index, kGridInput);
    }
    pad(index).completeGesture(GestureSlot::Main, origin);
    // A press plays in edit mode too: selecting a pad auditions its phrase.
    if (editMode)
    {
        // Taken before the selection changes. A first press on pad 4 alters the flags, and
        // applySelectionChanged reports the pad; a second press leaves them equal, so
        // onPadSelected is called from here. Only one of the branches runs, so a press is not
        // reported twice.
        const bool wasOnlySelected = selection.count == 1 && selection.onlyIndex == index;
        const auto next = zavrin::selectionAfterPress(selection, index, modifiers.isShiftDown());
        if (next.selected != selection.selected)
            setSelection(next);
        else if (wasOnlySelected && !modifiers.isShiftDown() && onPadSelected)
            onPadSelected(index);
    }
    applyPressGlow(index);
}

void PhrasePadGrid::releasePad(int index) { releaseHeldPad(index); }

void PhrasePadGrid::releaseHeldPad(int index)
{
    if (!zavrin::isPadIndex(index))
        return;
    // The steps are ordered: drop the hold, release an input still waiting in the queue, then let
    // the sequencer go or replay an older pad, and only then decide about the glow, which depends
    // on what is still held.
    const auto slot = static_cast<std::size_t>(index);
    padHeld[slot] = false;
    // A pad also pressed by MIDI stays heldPad, because that press has not ended.
    if (heldPad == index && midiPressCount[slot] == 0)
        heldPad = -1;

    // The queued mark goes only on status 1, and only when this is the pad that shows it, so
    // another pad's waiting switch keeps its mark.
    int status = 0;
    {
        const zavrin::EngineLockGuard guard(processor.engineLock);
        status = processor.engine.sequencer.releaseQueuedPhraseInput(index, kGridInput);
    }
    if (status == 1 && index == queuedPad)
    {
        pad(index).setQueued(false);
        queuedPad = -1;
    }

    // With pads 2 and 5 pressed in that order, letting 5 go replays 2; letting 2 go then finds no
    // flag set and releases the grid's input. The answer is used only if it is a pad index and
    // padHeld confirms the pad is still down.
    const int next = heldPadOrder.release(index);
    // Looks at padHeld alone, since kGridInput stands for the presses made through the grid; MIDI
    // presses are counted apart.
    if (std::none_of(padHeld.begin(), padHeld.end(), [](bool held) { return held; }))
    {
        const zavrin::EngineLockGuard guard(processor.engineLock);
        processor.engine.releasePhrasePads(kGridInput);
    }
    else if (zavrin::isPadIndex(next) && padHeld[static_cast<std::size_t>(next)])
    {
        // Legato: the pad held before the released one plays again.
        int result = 0;
        {
            const zavrin::EngineLockGuard guard(processor.engineLock);
            result = processor.engine.refirePhrasePad(next, kGridInput);
        }
        // Result 2 leaves heldPad and the glow where they were; any other result moves both to the
        // older pad.
        if (result != 2)
        {
            heldPad = next;
            applyPressGlow(next);
        }
    }

    // Unlike the test above, this one counts MIDI presses too, so the marks stay while either kind
    // of press or a phrase hold lasts.
    if (!anyPadHeld() && !phraseHoldOn())
    {
        if (queuedPad >= 0)
            pad(queuedPad).setQueued(false);
        if (litPad >= 0)
            pad(litPad).setLit(false);
        queuedPad = litPad = -1;
    }
    if (onGridUsed)
        onGridUsed(false);
}

void PhrasePadGrid::releaseAllHeldPads()
{
    // Without stamps no release hands the phrase back; the last one lets it go.
    heldPadOrder.clear();
    for (int i = 0; i < 16; ++i)
        if (padHeld[static_cast<std::size_t>(i)])
            releaseHeldPad(i);
    // The counts are cleared after the loop, so a release in it may have kept the marks for a MIDI
    // press or a hold; clearGlow then covers those.
    midiPressCount.fill(0);
    clearGlow();
}

// A pad let go in the grid still counts as held while its MIDI count is not zero.
bool PhrasePadGrid::anyPadHeld() const
{
    return std::any_of(padHeld.begin(), padHeld.end(), [](bool held) { return held; })
           || std::any_of(midiPressCount.begin(), midiPressCount.end(), [](int count) { return count != 0; });
}

// The exception covers MIDI alone: asked about pad 3, a MIDI press on 3 is passed over, but
// padHeld[3] still gives true.
bool PhrasePadGrid::anyPadHeldBesidesMidiOn(int index) const
{
    for (std::size_t i = 0; i < 16; ++i)
        if (padHeld[i] || (midiPressCount[i] != 0 && static_cast<int>(i) != index))
            return true;
    return false;
}

void PhrasePadGrid::applyPressGlow(int index)
{
    if (!zavrin::isPadIndex(index))
        return;
    // The outcome is read back, not assumed, because a press may switch at once or wait. Both
    // tests are needed: a switch is waiting, and it is for this pad. The sequencer's queuedPad is
    // not the grid's member of the same name, which records the pad showing the mark.
    bool pressQueued = false;
    int token = 0;
    {
        const zavrin::EngineLockGuard guard(processor.engineLock);
        const auto& seq = processor.engine.sequencer;
        // A switch waits for its line; the window tells its end by the sequencer's counter of
        // cancelled switches, read together with it.
        pressQueued = seq.phraseSwitchQueued.load() && seq.queuedPad == index;
        token = seq.phraseQueueToken.load();
    }
    if (pressQueued)
    {
        showQueued(index, token);
    }
    else
    {
        showLit(index);
        if (onPressGlow)
            onPressGlow(index);
    }
    if (onGridUsed)
        onGridUsed(false);
}

void PhrasePadGrid::refreshRatchetState()
{
    // With both held the factor is 3, with only the duplet 2, with neither 1.
    const bool triplet = ratchetTripletButton.isDown() || tripletKeyHeld;
    const bool duplet = ratchetDupletButton.isDown() || dupletKeyHeld;
    const int factor = triplet ? 3 : (duplet ? 2 : 1);
    int effective = 1;
    // The grid's own factor is only an input: what reaches the processor is the effective factor
    // that comes back, and only when the call returns true.
    if (processor.midiActionInputs.setUiRatchetFactor(factor, effective))
        processor.applyRatchetFactor(effective);
    refreshRatchetToggles();
}

void PhrasePadGrid::refreshRatchetToggles()
{
    // Both toggles can be on together, even though refreshRatchetState settles on a single factor.
    // In edit mode both stay false, whatever is held.
    bool duplet = false;
    bool triplet = false;
    if (!editMode)
    {
        const zavrin::MidiActionInputState& midi = processor.midiActionInputs;
        duplet = ratchetDupletButton.isDown() || dupletKeyHeld || (midi.ratchetEnabled && midi.dupletHolders > 0);
        triplet = ratchetTripletButton.isDown() || tripletKeyHeld || (midi.ratchetEnabled && midi.tripletHolders > 0);
    }
    ratchetDupletButton.setToggleState(duplet, juce::dontSendNotification);
    ratchetTripletButton.setToggleState(triplet, juce::dontSendNotification);
}

// Follows the same exchange as refreshRatchetState: on false the processor's factor is left as it
// is.
void PhrasePadGrid::applyRatchetEnabled(bool enabled)
{
    int effective = 1;
    if (processor.midiActionInputs.setRatchetEnabled(enabled, effective))
        processor.applyRatchetFactor(effective);
}

// ---- Edit mode ------------------------------------------------------------------------------------

void PhrasePadGrid::setEditMode(bool on)
{
    // A repeated call does nothing, which is why enterEditMode handles the case of a mode already
    // on by itself.
    if (editMode == on)
        return;
    // Written before the rest, because relabelling and the ratchet toggles below read it.
    editMode = on;
    // Sent without a notification, so that setting the button from code does not run its click
    // handler again.
    editButton.setToggleState(on, juce::dontSendNotification);
    // Ratchets are off while the bank is edited.
    applyRatchetEnabled(!on);
    if (on)
    {
        // A key that is down when editing starts is forgotten; a flag left set would count as held
        // again after leaving edit mode.
        dupletKeyHeld = false;
        tripletKeyHeld = false;
        refreshRatchetState();
    }
    else
    {
        leaveSelectionTools();
    }
    relabelAllPads();
    refreshUndoButton(!processor.engine.phraseUndoHistory.empty());
    ratchetDupletButton.setVisible(!on);
    ratchetTripletButton.setVisible(!on);
    for (auto* b : transformButtons())
        b->setVisible(on);
    refreshRatchetToggles();
    refreshTransformButtons();
    refreshBankSelector(bankModified(), false);
    // The grid's size has not changed, so JUCE would not call this by itself; it comes after the
    // visibility changes above.
    resized();
    repaint();
    // Called last, so that the window finds the new mode, buttons and layout complete.
    if (onGridUsed)
        onGridUsed(on);
}

// Serves both leaving edit mode and starting it afresh. The empty selection has a count of 0, so
// onPadSelected is not called.
void PhrasePadGrid::leaveSelectionTools()
{
    setSelection({});
    dragController.cancel();
    marqueeActive = false;
    closeRenameEditors();
}

void PhrasePadGrid::enterEditMode()
{
    // No click led here, so the toggle and the look that editButton's handler would set are set by
    // hand.
    editButton.setToggleState(true, juce::dontSendNotification);
    editButton.visualState = zavrin::ButtonVisualState::On;
    editButton.repaint();
    if (editMode)
    {
        // setEditMode would return at once here, so the refreshes a fresh start needs are repeated
        // in this branch.
        leaveSelectionTools();
        relabelAllPads();
        refreshTransformButtons();
        refreshUndoButton(!processor.engine.phraseUndoHistory.empty());
        refreshBankSelector(bankModified(), false);
        resized();
    }
    else
    {
        setEditMode(true);
    }
    notifyPadsChanged(allPadsSelection());
}

void PhrasePadGrid::closeRenameEditors()
{
    for (auto& p : pads)
        if (p->editingLabel)
            p->cancelLabelEdit();
}

bool PhrasePadGrid::renameOpen() const
{
    return std::any_of(pads.begin(), pads.end(), [](const auto& p) { return p->editingLabel; });
}

void PhrasePadGrid::setSelection(const zavrin::PadSelection<16>& next)
{
    selection = next;
    applySelectionChanged();
}

void PhrasePadGrid::applySelectionChanged()
{
    for (int i = 0; i < 16; ++i)
        pad(i).setSelected(selection.selected[static_cast<std::size_t>(i)]);
    // Each selection change, even one to the same pads, turns the density direction back to up. It
    // is set before the refresh because the buttons' enabling depends on the direction.
    densityUp = true;
    refreshTransformButtons();
    if (selection.count == 1 && onPadSelected)
        onPadSelected(selection.onlyIndex);
}

void PhrasePadGrid::mouseDown(const juce::MouseEvent& event)
{
    if (editMode)
        beginMarquee(event);
}

void PhrasePadGrid::mouseDrag(const juce::MouseEvent& event)
{
    // Dragging and letting go depend on this flag, not on the mode: leaveSelectionTools clears it,
    // so leaving edit mode in mid-drag ends the marquee with no gesture reported.
    if (!marqueeActive)
        return;
    dragMarquee(event);
    // The selection follows the rectangle while it is dragged, so onPadSelected can run several
    // times before the button is let go.
    setSelection(marqueeSelection());
    repaint();
}

void PhrasePadGrid::mouseUp(const juce::MouseEvent&)
{
    if (!marqueeActive)
        return;
    setSelection(marqueeSelection());
    marqueeActive = false;
    completeGesture(kMarqueeSlot, InputOrigin::Mouse);
    repaint();
}

bool PhrasePadGrid::beginRename(int index)
{
    if (!editMode || !zavrin::isPadIndex(index))
        return false;
    setSelection(onlyPad(index));
    zavrin::Phrase phrase;
    {
        const zavrin::EngineLockGuard guard(processor.engineLock);
        phrase = processor.engine.phrase(index);
    }
    // The editor opens with the stored name, not the label: an unnamed phrase shown as "P3" starts
    // with an empty field.
    pad(index).beginLabelEdit(nameText(phrase));
    return true;
}

bool PhrasePadGrid::renamePad(int index, const juce::String& text)
{
    if (!zavrin::isPadIndex(index))
        return false;
    zavrin::Phrase phrase;
    {
        const zavrin::EngineLockGuard guard(processor.engineLock);
        phrase = processor.engine.phrase(index);
    }
    bool renamed = false;
    // Compared twice so that no undo step is spent on nothing: first the text as typed, then the
    // name made from it. " LEAD " differs from "LEAD" as text, but trimmed it gives the same name.
    if (text != nameText(phrase))
    {
        const std::array<char, 32> name = zavrin::phraseNameFromText(text.toStdString());
        if (name != phrase.name)
        {
            phrase.name = name;
            // One undo step, as a batch of one pad.
            renamed = processor.applyPhraseBatch({{index, phrase}}).count > 0;
        }
    }
    // lastMove describes the newest undo step only. Left set after a rename, it would make undo
    // select the pad of an older move.
    if (renamed)
        lastMove.reset();
    // Done even when nothing was stored, so that the pad shows the phrase's real label and not the
    // typed text.
    relabelPad(index);
    if (renamed)
    {
        refreshUndoButton(true);
        notifyPadsChanged(onlyPad(index));
    }
    // Drops the selection beginRename made, whether or not the name changed.
    setSelection({});
    return renamed;
}

// ---- Drag reordering --------------------------------------------------------------------------------

void PhrasePadGrid::dragStarted(int slot)
{
    if (!zavrin::isPadIndex(slot))
        return;
    // The dragged pad goes silent at once, without handing the phrase to another held pad.
    heldPadOrder.release(slot);
    if (padHeld[static_cast<std::size_t>(slot)])
        releaseHeldPad(slot);
}

void PhrasePadGrid::padMoved(int from, int to)
{
    // A drop on its own slot moved nothing, and records nothing.
    if (from == to || !zavrin::isPadIndex(from) || !zavrin::isPadIndex(to))
        return;
    // The whole bank is copied under one lock, so the reorder starts from a single moment of it;
    // the rest works on the copy.
    std::array<zavrin::Phrase, 16> bank;
    {
        const zavrin::EngineLockGuard guard(processor.engineLock);
        for (int i = 0; i < 16; ++i)
            bank[static_cast<std::size_t>(i)] = processor.engine.phrase(i);
    }
    std::array<bool, 16> empty{};
    for (std::size_t i = 0; i < 16; ++i)
    {
        // Every unnamed, filled phrase is given its name here, not just the dragged one, since
        // others may shift too. A phrase in slot index 2 is stored as "P3" and keeps that label at
        // index 5, where it would otherwise read "P6".
        empty[i] = zavrin::isPhraseEmpty(bank[i]);
        // An unnamed phrase keeps the label of the slot it came from.
        if (bank[i].name[0] == 0 && !empty[i])
            zavrin::copyFixedText(bank[i].name, ("P" + std::to_string(i + 1)));
    }
    // d[i] is the slot where phrase i ends up. All sixteen are written back, so d must name each
    // slot once, or one phrase would overwrite another.
    const auto d = zavrin::computeDisplaySlots(from, to, empty, 16);
    std::vector<std::pair<int, zavrin::Phrase>> moved;
    for (std::size_t i = 0; i < 16; ++i)
        moved.emplace_back(d[i], bank[i]);
    // The whole move is one undo step.
    processor.applyPhraseBatch(moved);
    pad(from).completeGesture(kPadDragSlot, InputOrigin::Mouse);
    // Remembered so that undo can select the phrase where it came from. The labels and the new
    // selection wait for padLanded.
    lastMove = std::make_pair(from, to);
    refreshUndoButton(true);
    notifyPadsChanged(allPadsSelection());
}

void PhrasePadGrid::padLanded(int slot)
{
    relabelAllPads();
    // The slot the pad was picked up from. Hold, glow and queue mark are carried from it to the
    // landing slot; after a drop on the same slot only the labels and the selection are refreshed.
    const int from = dragController.pressedSlot;
    if (from >= 0 && from == heldPad)
        heldPad = slot;
    if (zavrin::isPadIndex(from) && zavrin::isPadIndex(slot) && from != slot)
    {
        if (padHeld[static_cast<std::size_t>(from)])
        {
            padHeld[static_cast<std::size_t>(from)] = false;
            padHeld[static_cast<std::size_t>(slot)] = true;
        }
        // The glow follows the phrase to its new slot.
        if (from == litPad)
        {
            pad(from).setLit(false);
            litPad = slot;
            pad(slot).setLit(true);
        }
        if (from == queuedPad)
        {
            pad(from).setQueued(false);
            queuedPad = slot;
            pad(slot).setQueued(true);
        }
    }
    setSelection(onlyPad(slot));
}

// ---- Clear, batch edits and undo ----------------------------------------------------------------------

void PhrasePadGrid::afterBankEdit(const zavrin::PadSelection<16>& changed)
{
    // The common ending of clearing and the phrase edits, neither of which is a move. padMoved
    // does not come through here, as it has to set lastMove.
    lastMove.reset();
    for (int i = 0; i < 16; ++i)
        if (changed.selected[static_cast<std::size_t>(i)])
            relabelPad(i);
    refreshUndoButton(!processor.engine.phraseUndoHistory.empty());
    refreshTransformButtons();
    notifyPadsChanged(changed);
}

void PhrasePadGrid::deleteSelectedPads()
{
    if (!editMode || selection.count == 0)
        return;
    // A cleared pad holds the blank phrase of the current chord size.
    const zavrin::PhraseBankDoc blank = zavrin::blankPhraseBankDoc(chordSize());
    // Pads already empty are left out, so clearing only empty pads makes no undo step and reports
    // no gesture. Each cleared pad takes the blank bank's phrase for its own slot.
    std::vector<std::pair<int, zavrin::Phrase>> batch;
    {
        const zavrin::EngineLockGuard guard(processor.engineLock);
        for (int i = 0; i < 16; ++i)
            if (selection.selected[static_cast<std::size_t>(i)] && !zavrin::isPhraseEmpty(processor.engine.phrase(i)))
                batch.emplace_back(i, blank.phrases[static_cast<std::size_t>(i)]);
    }
    if (batch.empty())
        return;
    const zavrin::PadSelection<16> changed = processor.applyPhraseBatch(batch);
    if (changed.count == 0)
        return;
    completeGesture(kClearSelectedSlot, InputOrigin::Keyboard);
    afterBankEdit(changed);
}

bool PhrasePadGrid::applyPhraseEdit(const std::function<zavrin::Phrase(const zavrin::Phrase&)>& edit)
{
    if (!editMode || selection.count == 0)
        return false;
    std::vector<std::pair<int, zavrin::Phrase>> batch;
    for (int i = 0; i < 16; ++i)
    {
        if (!selection.selected[static_cast<std::size_t>(i)])
            continue;
        zavrin::Phrase phrase;
        {
            const zavrin::EngineLockGuard guard(processor.engineLock);
            phrase = processor.engine.phrase(i);
        }
        // The edit runs on a copy with the lock released, so a slow transform does not hold the
        // engine up. If it changes one of three selected phrases, the batch holds that one alone.
        zavrin::Phrase edited = edit(phrase);
        if (!(edited == phrase))
            batch.emplace_back(i, std::move(edited));
    }
    if (batch.empty())
        return false;
    const zavrin::PadSelection<16> changed = processor.applyPhraseBatch(batch);
    // The batch can still come back with nothing changed; the pads are then left as they are and
    // the caller gets false.
    if (changed.count == 0)
        return false;
    afterBankEdit(changed);
    return true;
}

bool PhrasePadGrid::undoLastEdit(InputOrigin origin)
{
    if (!editMode)
        return false;
    {
        // One lock covers the history and all sixteen writes, so that nothing else taking it meets
        // a half-restored bank.
        const zavrin::EngineLockGuard guard(processor.engineLock);
        auto& history = processor.engine.phraseUndoHistory;
        if (history.empty())
            return false;
        // A copy, not a reference: pop_back destroys the entry before its phrases are written
        // back.
        const auto bank = history.back();
        history.pop_back();
        for (int i = 0; i < 16; ++i)
            processor.engine.setPhrase(i, bank[static_cast<std::size_t>(i)]);
    }
    // A mouse undo comes through undoButton's own click, so only the other origins report the
    // gesture here, as keyboard.
    if (origin != InputOrigin::Mouse)
        undoButton.completeGesture(GestureSlot::Main, InputOrigin::Keyboard);
    relabelAllPads();
    if (lastMove)
    {
        // The moved phrase goes back where it was, and is selected there.
        const int from = lastMove->first;
        lastMove.reset();
        setSelection(onlyPad(from));
    }
    refreshUndoButton(!processor.engine.phraseUndoHistory.empty());
    refreshTransformButtons();
    notifyPadsChanged(allPadsSelection());
    return true;
}

// ---- Layout -----------------------------------------------------------------------------------------

void PhrasePadGrid::paint(juce::Graphics& g)
{
    PadGrid::paint(g);
    // Drawn after the base class, so that the marquee lies over what the grid itself paints.
    paintMarquee(g);
}

void PhrasePadGrid::resized()
{
    PadGrid::resized();
    layoutBankRow(&bankSelector);
    // Both button sets are handed over whatever the mode; their visibility, set in setEditMode,
    // decides which one is seen.
    const auto edits = transformButtons();
    layoutBottomRow({&ratchetDupletButton, &ratchetTripletButton},
                    {edits[0], edits[1], edits[2], edits[3], edits[4], edits[5]});
}
