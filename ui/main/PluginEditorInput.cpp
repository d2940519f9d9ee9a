// Playing from the computer keyboard, MIDI learn, piano mode and the MIDI inputs of the standalone app.
#include "ui/main/PluginEditor.h"

#include "app/platform/StandaloneAudioHost.h"
#include "online/registries/AnalyticsRecorderSlots.h"
#include "ui/main/KeyAutoRepeat.h"
#include "ui/main/rules/MidiLearnNotice.h"
#include "ui/toolkit/AuditableTarget.h"
#include "ui/toolkit/SelectorDropdown.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

// ---- Computer keyboard ------------------------------------------------------------------------------

namespace
{

// Edge flags of keyEdgeState.
constexpr std::size_t kOctaveDownEdge = 0;
constexpr std::size_t kOctaveUpEdge = 1;
constexpr std::size_t kDupletEdge = 2;
constexpr std::size_t kTripletEdge = 3;
constexpr std::size_t kUpEdge = 4;
constexpr std::size_t kDownEdge = 5;
constexpr std::size_t kLeftEdge = 6;
constexpr std::size_t kRightEdge = 7;

bool inside(const juce::Component& area, const juce::Component* c)
{
    return c != nullptr && (c == &area || area.isParentOf(c));
}

// The letter of a key code up to 255 in lower case, else 0.
int lowerLetterOf(int keyCode)
{
    if (keyCode < 0 || keyCode > 255)
        return 0;
    return juce::CharacterFunctions::toLowerCase(static_cast<juce::juce_wchar>(keyCode));
}

bool blockHas(std::string_view keys, juce::juce_wchar c)
{
    return c > 0 && c < 128 && keys.find(static_cast<char>(c)) != std::string_view::npos;
}

// One block of sixteen pad keys (latches from `firstLatch` on): each key whose state changed moves
// its latch and, when the block `plays`, presses or releases its pad. True when a pad was played.
bool followPadKeys(ZavrinAudioProcessorEditor& window, std::string_view keys, std::size_t firstLatch, PadGrid& grid,
                   bool plays)
{
    bool played = false;
    for (std::size_t i = 0; i < keys.size() && i < 16; ++i)
    {
        const bool down = window.isKeyDown(static_cast<unsigned char>(keys[i]));
        bool& latch = window.keyLatches[firstLatch + i];
        if (down == latch)
            continue;
        latch = down;
        if (!plays)
            continue;
        if (down)
        {
            window.activeGrid = &grid;
            grid.pressPad(static_cast<int>(i), {}, zavrin::ui::InputOrigin::Keyboard);
        }
        else
        {
            grid.releasePad(static_cast<int>(i));
        }
        played = true;
    }
    return played;
}

} // namespace

bool ZavrinAudioProcessorEditor::isKeyDown(int keyCode) const
{
    if (isKeyDownOverride)
        return isKeyDownOverride(keyCode);
    return juce::KeyPress::isKeyCurrentlyDown(keyCode);
}

bool ZavrinAudioProcessorEditor::dropdownFocusedFromWindow() const
{
    for (juce::Component* c = juce::Component::getCurrentlyFocusedComponent(); c != nullptr;
         c = c->getParentComponent())
    {
        if (auto* list = dynamic_cast<zavrin::ui::SelectorDropdown*>(c))
        {
            const juce::Component* owner = list->owner.getComponent();
            return owner != nullptr && (owner == this || isParentOf(owner));
        }
    }
    return false;
}

bool ZavrinAudioProcessorEditor::isAnyModalOpen() const
{
    for (const juce::Component* dialog : std::initializer_list<const juce::Component*>{
             &settingsModal, &chordSearchModal, &savePresetModal, &presetDeleteModal, &unsavedChangesModal,
             &modeMismatchModal, &orientationModal, &bankOrientationModal, &clearAllModal})
        if (dialog->isVisible())
            return true;
    // A pad's name editor has the keys as a dialog does.
    return phraseGrid.renameOpen();
}

bool ZavrinAudioProcessorEditor::keyStateChanged(bool)
{
    wakePoll();
    // A held key must stay down between its press and its release, whatever the key repeat does.
    zavrin::ui::reportKeyRepeatsAsPressesOnly();
    const bool bDown = isKeyDown('b');
    const bool nDown = isKeyDown('n');
    if (!bDown)
        bKeyHeldAtFocus = false;
    if (!nDown)
        nKeyHeldAtFocus = false;

    // A dialog has the keys: nothing plays or lets go, and a hold key held as it closes is no toggle.
    if (isAnyModalOpen())
    {
        bKeyHeldAtFocus = bDown;
        nKeyHeldAtFocus = nDown;
        return false;
    }
    // Shortcuts of the window, the application or the host.
    if (juce::ModifierKeys::currentModifiers.isCommandDown())
        return false;

    // In piano mode the chord keys' latches follow the keys and nothing plays, so a release after
    // the mode ends lets go of nothing either.
    bool handled = followPadKeys(*this, keyMap.chordPadKeys, 0, chordGrid, !lastPianoMode);
    handled = followPadKeys(*this, keyMap.phrasePadKeys, 16, phraseGrid, true) || handled;

    const std::pair<char, std::size_t> octaveKeys[] = {{keyMap.octaveDownKey, kOctaveDownEdge},
                                                       {keyMap.octaveUpKey, kOctaveUpEdge}};
    for (const auto& [key, edge] : octaveKeys)
    {
        const bool down = isKeyDown(static_cast<unsigned char>(key));
        if (down == keyEdgeState[edge])
            continue;
        keyEdgeState[edge] = down;
        if (lastPianoMode)
            continue;
        handled = true;
        if (down)
            chordGrid.nudgeOctave(edge == kOctaveDownEdge ? -1 : 1);
    }

    const std::tuple<char, std::size_t, bool*> ratchetKeys[] = {
        {keyMap.ratchetDupletKey, kDupletEdge, &phraseGrid.dupletKeyHeld},
        {keyMap.ratchetTripletKey, kTripletEdge, &phraseGrid.tripletKeyHeld}};
    for (const auto& [key, edge, held] : ratchetKeys)
    {
        const bool down = isKeyDown(static_cast<unsigned char>(key));
        if (down == keyEdgeState[edge])
            continue;
        keyEdgeState[edge] = down;
        if (phraseGrid.editMode)
            continue;
        handled = true;
        if (*held != down)
        {
            *held = down;
            phraseGrid.refreshRatchetState();
        }
    }

    // An open value list uses the arrows itself.
    const bool listHasArrows = dropdownFocusedFromWindow();
    const auto arrow = [&](int code) { return !listHasArrows && isKeyDown(code); };
    const bool up = arrow(juce::KeyPress::upKey);
    const bool down = arrow(juce::KeyPress::downKey);
    const bool left = arrow(juce::KeyPress::leftKey);
    const bool right = arrow(juce::KeyPress::rightKey);
    if (up == keyEdgeState[kUpEdge] && down == keyEdgeState[kDownEdge] && left == keyEdgeState[kLeftEdge]
        && right == keyEdgeState[kRightEdge])
        return handled;
    keyEdgeState[kUpEdge] = up;
    keyEdgeState[kDownEdge] = down;
    keyEdgeState[kLeftEdge] = left;
    keyEdgeState[kRightEdge] = right;
    performancePanel.setJoystickKeyboardVector(static_cast<float>((right ? 1 : 0) - (left ? 1 : 0)),
                                               static_cast<float>((up ? 1 : 0) - (down ? 1 : 0)));
    return true;
}

bool ZavrinAudioProcessorEditor::keyPressed(const juce::KeyPress& key)
{
    wakePoll();
    const juce::Component* focused = juce::Component::getCurrentlyFocusedComponent();
    if (inside(chordGrid, focused))
        activeGrid = &chordGrid;
    else if (inside(phraseGrid, focused) || inside(phraseEditor, focused))
        activeGrid = &phraseGrid;

    const bool dialogOpen = isAnyModalOpen();
    const bool blocked = dialogOpen || dropdownFocusedFromWindow();
    const juce::ModifierKeys mods = key.getModifiers().withoutMouseButtons();
    const int code = key.getKeyCode();

    if (mods == juce::ModifierKeys(juce::ModifierKeys::commandModifier))
    {
        const int letter = lowerLetterOf(code);
        if (letter == 'z')
            return !blocked && undoOnEditedGrid();
        if (letter == 'c')
            return !blocked && copySelectedPhrase();
        if (letter == 'v')
            return !blocked && pasteIntoSelectedPhrases();
        return false;
    }
    if (mods.isCommandDown())
        return false;

    if ((code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey) && !mods.isShiftDown()
        && !mods.isCtrlDown() && !mods.isAltDown())
    {
        if (blocked)
            return false;
        if (activeGrid == &chordGrid && chordGrid.editMode)
        {
            chordGrid.deleteSelectedPads();
            return true;
        }
        if (activeGrid == &phraseGrid && phraseGrid.editMode)
        {
            phraseGrid.deleteSelectedPads();
            return true;
        }
        return false;
    }

    const juce::juce_wchar c = juce::CharacterFunctions::toLowerCase(key.getTextCharacter());
    if (!dialogOpen && c != 0)
    {
        // Auto-repeat, and a key already down as focus arrived, toggle nothing: only a press after
        // the letter was seen up does.
        bool& latch = c == 'b' ? bKeyHeldAtFocus : nKeyHeldAtFocus;
        const bool chordHold = c == static_cast<unsigned char>(keyMap.chordHoldKey);
        if (chordHold || c == static_cast<unsigned char>(keyMap.phraseHoldKey))
        {
            if (!latch)
            {
                latch = true;
                if (chordHold)
                    processor.setChordHold(!processor.engine.chordHoldLatch);
                else
                    processor.setPhraseHold(!processor.engine.phraseHoldLatch);
                processor.saveGlobalSettings();
            }
            return true;
        }
    }

    // Playing keys act in keyStateChanged; here they are only kept from beeping or reaching others.
    if (!lastPianoMode && blockHas(keyMap.chordPadKeys, c))
        return true;
    if (blockHas(keyMap.phrasePadKeys, c))
        return true;
    if (!lastPianoMode && c != 0 && (c == static_cast<unsigned char>(keyMap.octaveDownKey)
                                     || c == static_cast<unsigned char>(keyMap.octaveUpKey)))
        return true;
    if (!phraseGrid.editMode && c != 0 && (c == static_cast<unsigned char>(keyMap.ratchetDupletKey)
                                           || c == static_cast<unsigned char>(keyMap.ratchetTripletKey)))
        return true;

    if (dialogOpen)
        return false;
    const bool isArrow = code == juce::KeyPress::upKey || code == juce::KeyPress::downKey
                         || code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey;
    return isArrow && mods == juce::ModifierKeys();
}

bool ZavrinAudioProcessorEditor::undoOnEditedGrid()
{
    if (chordGrid.editMode && chordGrid.undoLastEdit(zavrin::ui::InputOrigin::Keyboard))
    {
        activeGrid = &chordGrid;
        return true;
    }
    if (phraseGrid.editMode && phraseGrid.undoLastEdit(zavrin::ui::InputOrigin::Keyboard))
    {
        activeGrid = &phraseGrid;
        return true;
    }
    return false;
}

bool ZavrinAudioProcessorEditor::copySelectedPhrase()
{
    if (!phraseGrid.editMode || phraseGrid.selection.count != 1 || phraseGrid.selection.onlyIndex < 0)
        return false;
    {
        const zavrin::EngineLockGuard guard(processor.engineLock);
        phraseGrid.phraseClipboard = processor.engine.phrase(phraseGrid.selection.onlyIndex);
    }
    phraseGrid.phraseClipboardValid = true;
    phraseGrid.completeGesture(zavrin::ui::GestureSlot{5}, zavrin::ui::InputOrigin::Keyboard);
    noticeToast.held = false;
    noticeToast.elapsedSeconds = 0.0f;
    noticeToast.layoutFor("Phrase copied");
    return true;
}

bool ZavrinAudioProcessorEditor::pasteIntoSelectedPhrases()
{
    if (!phraseGrid.editMode || phraseGrid.selection.count == 0 || !phraseGrid.phraseClipboardValid)
        return false;
    std::vector<std::pair<int, zavrin::Phrase>> pairs;
    for (int pad = 0; pad < 16; ++pad)
        if (phraseGrid.selection.selected[static_cast<std::size_t>(pad)])
            pairs.emplace_back(pad, phraseGrid.phraseClipboard);
    // One undo step for every pad pasted into.
    const zavrin::PadSelection<16> changed = processor.applyPhraseBatch(pairs);
    if (changed.count == 0)
        return true;
    phraseGrid.completeGesture(zavrin::ui::GestureSlot{6}, zavrin::ui::InputOrigin::Keyboard);
    phraseGrid.lastMove.reset();
    for (int pad = 0; pad < 16; ++pad)
        if (changed.selected[static_cast<std::size_t>(pad)])
            phraseGrid.relabelPad(pad);
    phraseGrid.refreshUndoButton(!processor.engine.phraseUndoHistory.empty());
    phraseGrid.refreshTransformButtons();
    if (phraseGrid.onPadsChanged)
        phraseGrid.onPadsChanged(changed);
    return true;
}

void ZavrinAudioProcessorEditor::releaseAllQwertyHeld()
{
    for (const std::size_t edge : {kUpEdge, kDownEdge, kLeftEdge, kRightEdge})
        keyEdgeState[edge] = false;
    performancePanel.releaseJoystickKeyboard(false);

    // Emptied first: letting go of several pads must not fall back to an older held one.
    chordGrid.heldPadOrder.clear();
    for (std::size_t i = 0; i < 16; ++i)
    {
        if (!keyLatches[i])
            continue;
        keyLatches[i] = false;
        chordGrid.releasePad(static_cast<int>(i));
    }
    phraseGrid.heldPadOrder.clear();
    for (std::size_t i = 0; i < 16; ++i)
    {
        if (!keyLatches[16 + i])
            continue;
        keyLatches[16 + i] = false;
        phraseGrid.releasePad(static_cast<int>(i));
    }
    keyEdgeState[kOctaveDownEdge] = false;
    keyEdgeState[kOctaveUpEdge] = false;
    bKeyHeldAtFocus = bKeyHeldAtFocus || isKeyDown('b');
    nKeyHeldAtFocus = nKeyHeldAtFocus || isKeyDown('n');

    const std::tuple<std::size_t, bool*> ratchets[] = {{kDupletEdge, &phraseGrid.dupletKeyHeld},
                                                       {kTripletEdge, &phraseGrid.tripletKeyHeld}};
    for (const auto& [edge, held] : ratchets)
    {
        if (!keyEdgeState[edge])
            continue;
        keyEdgeState[edge] = false;
        if (*held)
        {
            *held = false;
            phraseGrid.refreshRatchetState();
        }
    }
}

void ZavrinAudioProcessorEditor::applyGridLayoutChange()
{
    keyMap = zavrin::qwertyKeyMapForGridLayout(processor.globalSettings.gridLayout ? 1 : 0);
    performancePanel.setHoldChordOnLeft(!processor.globalSettings.gridLayout);
    releaseAllQwertyHeld();
    resized();
    repaint();
}

// ---- MIDI learn -------------------------------------------------------------------------------------

namespace
{

// Silences what a MIDI keyboard plays directly in piano mode. Caller holds the engine lock.
void stopPianoNotesLocked(zavrin::Engine& engine)
{
    engine.stopAllPianoDirectVoices();
    engine.pianoInput.reset();
    engine.sequencer.resetChordInput(engine.synth);
    engine.voicer.reset();
}

} // namespace

void ZavrinAudioProcessorEditor::setMidiLearnMode(bool on)
{
    if (on)
    {
        if (!processor.midiLearnArmed.load())
        {
            // Whatever MIDI holds is let go, and MIDI queued before this moment is not learned.
            processor.midiInputResetGeneration.fetch_add(1);
            {
                const zavrin::EngineLockGuard guard(processor.engineLock);
                if (processor.pianoMode.load())
                    stopPianoNotesLocked(processor.engine);
                processor.resetPerformanceInput(false, true);
            }
            processor.resetMidiActionInputs();
        }
        processor.midiLearnArmed.exchange(true);
    }
    else
    {
        if (processor.midiLearnArmed.load())
            processor.midiInputResetGeneration.fetch_add(1);
        processor.midiLearnArmed.exchange(false);
        processor.learnTarget = {};
    }

    // The footer's two mode buttons stay clickable through the overlay, so learn mode can be left.
    midiLearnOverlay.passThroughA = &footer.midiLearnButton;
    midiLearnOverlay.passThroughB = &footer.pianoModeButton;
    midiLearnOverlay.setVisible(on);
    if (on)
    {
        midiLearnOverlay.completeGesture(MidiLearnOverlay::kActivateSlot, zavrin::ui::InputOrigin::Mouse);
        zavrin::ui::reportSurfaceEntered(midiLearnOverlay.observedSurface, zavrin::OpenReason::UserAction);
    }
    else
    {
        midiLearnOverlay.armedControl = nullptr;
        midiLearnOverlay.completeGesture(MidiLearnOverlay::kCancelSlot, zavrin::ui::InputOrigin::Mouse);
        zavrin::ui::reportSurfaceExited(zavrin::ExitKind::Close);
    }
    midiLearnOverlay.repaint();
    showJoystickLearnButtons(on);
}

void ZavrinAudioProcessorEditor::showMappingNotice(const juce::String& text)
{
    // Learn mode stays on for the next control; only the outline goes.
    midiLearnOverlay.armedControl = nullptr;
    midiLearnOverlay.repaint();
    noticeToast.held = false;
    noticeToast.elapsedSeconds = 0.0f;
    noticeToast.layoutFor(text);
}

void ZavrinAudioProcessorEditor::handleMidiCcLearned(const juce::String& targetLabel, int controller)
{
    showMappingNotice(juce::String(zavrin::controllerMappedNotice(targetLabel.toStdString(), controller)));
}

void ZavrinAudioProcessorEditor::handleMidiNoteLearned(const juce::String& targetLabel, int note)
{
    showMappingNotice(juce::String(zavrin::noteMappedNotice(targetLabel.toStdString(), note)));
}

void ZavrinAudioProcessorEditor::showJoystickLearnButtons(bool on)
{
    performancePanel.setJoystickLearnButtonsVisible(on);
}

// ---- Piano mode -------------------------------------------------------------------------------------

void ZavrinAudioProcessorEditor::handlePianoModeToggled(bool on)
{
    if (on != processor.pianoMode.load())
    {
        // Nothing keeps sounding across the switch.
        const zavrin::EngineLockGuard guard(processor.engineLock);
        stopPianoNotesLocked(processor.engine);
        processor.resetPerformanceInput(false, true);
        processor.pianoMode.store(on);
    }
    applyPianoMode(on);
    returnFocusToWindow();
}

void ZavrinAudioProcessorEditor::applyPianoMode(bool on)
{
    if (footer.pianoModeButton.getToggleState() != on)
        footer.pianoModeButton.setToggleState(on, juce::dontSendNotification);
    if (on == lastPianoMode)
        return;

    // A key held across the switch neither plays nor lets go of anything.
    for (std::size_t i = 0; i < 16; ++i)
        keyLatches[i] = isKeyDown(static_cast<unsigned char>(keyMap.chordPadKeys[i]));
    keyEdgeState[kOctaveDownEdge] = isKeyDown(static_cast<unsigned char>(keyMap.octaveDownKey));
    keyEdgeState[kOctaveUpEdge] = isKeyDown(static_cast<unsigned char>(keyMap.octaveUpKey));
    lastPianoMode = on;

    if (chordGrid.disabled == on)
        return;
    chordGrid.disabled = on;
    if (on)
    {
        if (chordGrid.editMode)
        {
            chordGrid.editButton.setToggleState(false, juce::dontSendNotification);
            chordGrid.editButton.visualState = zavrin::ButtonVisualState::Normal;
            chordGrid.editButton.repaint();
            chordGrid.setEditMode(false);
        }
        chordGrid.selection = {};
        chordGrid.applySelectionChanged();
        chordGrid.marqueeActive = false;
        chordGrid.dragController.cancel();
        chordGrid.heldPad = -1;
        chordGrid.litPad = -1;
        chordGrid.queuedPad = -1;
        chordGrid.queuedGlow.reset();
        chordGrid.heldPadOrder.clear();
        chordGrid.heldPressIds.fill(0);
        for (auto& pad : chordGrid.pads)
        {
            if (pad == nullptr)
                continue;
            pad->setLit(false);
            pad->setQueued(false);
            pad->setGlowLevel(0.0f);
        }
    }
    chordGrid.setEnabled(!on);
    for (juce::Component* child : chordGrid.getChildren())
        child->setAlpha(on ? 0.45f : 1.0f);
    chordGrid.resized();
    chordGrid.repaint();
}

// ---- MIDI inputs ------------------------------------------------------------------------------------

namespace
{

// Device identifiers are the platform's; nothing here reads them, they are only compared byte for
// byte (they may be empty, or the same for two devices).
std::vector<std::string> sortedIdentifiers(const juce::Array<juce::MidiDeviceInfo>& devices)
{
    std::vector<std::string> ids;
    ids.reserve(static_cast<std::size_t>(devices.size()));
    for (const auto& device : devices)
        ids.push_back(device.identifier.toStdString());
    std::sort(ids.begin(), ids.end());
    return ids;
}

bool listHas(const std::vector<std::string>& list, const std::string& id)
{
    return std::find(list.begin(), list.end(), id) != list.end();
}

} // namespace

void ZavrinAudioProcessorEditor::autoEnableNewMidiDevices()
{
    zavrin::ui::StandaloneAudioHost* host = zavrin::ui::standaloneAudioHost();
    // The standalone window registers itself as the host after it made this window: try again on the
    // next poll rather than watching as if inside a plug-in host.
    if (host == nullptr && processor.runsStandalone.load())
        return;

    if (!midiWatchStarted)
    {
        midiWatchStarted = true;
        // The device list is watched by asking ALSA for it once a second. Inside a plug-in host the
        // host owns the MIDI inputs and that question only costs its process a sequencer client each
        // time, so there the settings dialog reads the list as it opens instead.
        if (host != nullptr)
            midiDeviceWatch.start([this] { autoEnableNewMidiDevices(); });
    }

    if (host != nullptr)
    {
        // An input that went away takes with it everything it was holding: chords, phrase pads,
        // hold gates and ratchets played from it would otherwise never be let go.
        const std::vector<std::string> available = sortedIdentifiers(host->availableMidiInputs());
        std::vector<std::string> known;
        known.reserve(knownMidiInputs.size());
        for (const auto& id : knownMidiInputs)
            known.push_back(id.toStdString());
        const bool anyVanished = std::any_of(known.begin(), known.end(),
                                             [&](const std::string& id) { return !listHas(available, id); });
        if (anyVanished)
        {
            processor.midiInputResetGeneration.fetch_add(1);
            {
                const zavrin::EngineLockGuard guard(processor.engineLock);
                processor.resetPerformanceInput(false, true);
            }
            processor.resetMidiActionInputs();
        }
        knownMidiInputs.clear();
        for (const auto& id : available)
            knownMidiInputs.push_back(juce::String(id));

        // Every input is enabled except those the player switched off; an input that refuses to
        // open stays closed and is no reason to save.
        std::vector<std::string> wanted;
        for (const auto& device : host->availableMidiInputs())
        {
            const std::string id = device.identifier.toStdString();
            if (id.empty() || listHas(processor.globalSettings.disabledMidiInputs, id) || listHas(wanted, id))
                continue;
            wanted.push_back(id);
        }
        bool changed = false;
        for (const auto& id : wanted)
        {
            const juce::String identifier(id);
            if (host->isMidiInputEnabled(identifier))
                continue;
            host->setMidiInputEnabled(identifier, true);
            if (host->isMidiInputEnabled(identifier))
                changed = true;
        }
        if (changed)
            host->saveDeviceState();
    }

    refreshMidiDeviceRows();
}

void ZavrinAudioProcessorEditor::refreshMidiDeviceRows()
{
    settingsModal.rebuildMidiDeviceRows();
    settingsModal.refreshControllerMappingSelectionFromDevices();
    settingsModal.refreshControllerMappingControls();
    settingsModal.setActiveTab(settingsModal.activeTab);
    orientationModal.rebuildMidiDeviceRows();
    orientationModal.refreshControllerMappingSelectionFromDevices();
    orientationModal.refreshControllerMappingControls();
    orientationModal.applyStep();
}
