// The main window's input duties: the computer keyboard, MIDI learn, piano mode and the MIDI inputs
// of the standalone application. Keys are scripted through the window's key-state seam; MIDI
// devices through a stand-in for the standalone application's host.

#include "ui/main/PluginEditor.h"

#include "app/platform/StandaloneAudioHost.h"
#include "app/processor/ProcessorFixture.h"
#include "support/ControlTestSupport.h"
#include "support/FakeMidiHost.h"
#include "support/ImageChecks.h"
#include "ui/dialogs/MidiInputHelpers.h"
#include "ui/toolkit/Theme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{

using zavrin::test::FakeMidiHost;

class WindowInput : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        processor = std::make_unique<ZavrinAudioProcessor>();
        processor->performances.baseline = processor->captureCurrentPerformanceDoc();
        // No crash course over the window: it would take the keys.
        processor->globalSettings.hasCompletedOrientation = true;
    }

    void TearDown() override
    {
        editor.reset();
        zavrin::ui::setStandaloneAudioHost(nullptr);
        processor.reset();
        ProcessorTest::TearDown();
    }

    ZavrinAudioProcessorEditor& open()
    {
        editor = std::make_unique<ZavrinAudioProcessorEditor>(*processor);
        return *editor;
    }

    // The window as the standalone application's, with the stand-in host registered and the system's
    // device list replaced by the host's.
    ZavrinAudioProcessorEditor& openStandalone()
    {
        processor->runsStandalone.store(true);
        zavrin::ui::setStandaloneAudioHost(&host);
        open();
        editor->midiDeviceWatch.deviceList = [this] { return host.inputs; };
        return *editor;
    }

    // The settings file as another instance would read it now.
    zavrin::GlobalSettingsDoc settingsOnDisk() const
    {
        zavrin::ui::GlobalSettingsFile reader(processor->globalSettingsFile.file);
        EXPECT_EQ(reader.loadAtStart(), zavrin::ui::GlobalSettingsLoad::loaded);
        return reader.current;
    }

    FakeMidiHost host;
    std::unique_ptr<ZavrinAudioProcessor> processor;
    std::unique_ptr<ZavrinAudioProcessorEditor> editor;
};

// ---- Computer keyboard ----------------------------------------------------------------------------

// The window with its keys scripted: `down` holds the key codes that count as held.
class KeyboardWindow : public WindowInput
{
protected:
    void SetUp() override
    {
        WindowInput::SetUp();
        open();
        editor->isKeyDownOverride = [this](int code) { return down.count(code) > 0; };
    }

    void TearDown() override
    {
        juce::ModifierKeys::currentModifiers = {};
        WindowInput::TearDown();
    }

    // A key goes down: the key-state change, then the press as the platform delivers them.
    bool hold(char key, juce::ModifierKeys mods = {})
    {
        down.insert(static_cast<unsigned char>(key));
        juce::ModifierKeys::currentModifiers = mods;
        editor->keyStateChanged(true);
        return press(key, mods);
    }
    // The platform's auto-repeat: the press again, with the key still down.
    bool press(char key, juce::ModifierKeys mods = {})
    {
        const int code = key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key;
        return editor->keyPressed(juce::KeyPress(code, mods, static_cast<juce::juce_wchar>(key)));
    }
    void let(char key)
    {
        down.erase(static_cast<unsigned char>(key));
        editor->keyStateChanged(false);
    }
    void holdCode(int code)
    {
        down.insert(code);
        editor->keyStateChanged(true);
    }
    void letCode(int code)
    {
        down.erase(code);
        editor->keyStateChanged(false);
    }

    std::vector<juce::String> takeCalls(std::vector<juce::String>& calls)
    {
        std::vector<juce::String> out;
        out.swap(calls);
        return out;
    }

    // The chord pads that hold a press in the engine, as "4,5".
    std::string heldChordPads() const
    {
        std::string out;
        for (int i = 0; i < 16; ++i)
            if (editor->chordGrid.heldPressIds[static_cast<std::size_t>(i)] != 0)
                out += (out.empty() ? "" : ",") + std::to_string(i);
        return out;
    }

    float chordOctave() const { return processor->valueTreeState.getRawParameterValue("chord_octave")->load(); }

    std::set<int> down;
};

using Calls = std::vector<juce::String>;

template <typename Rows>
Calls captionsOf(const Rows& rows)
{
    Calls out;
    for (const auto& row : rows)
        out.push_back(row->getButtonText());
    return out;
}

TEST_F(KeyboardWindow, AHeldKeyPlaysItsPadOnceAndLetsGoOnRelease)
{
    auto& chords = editor->chordGrid;
    auto& phrases = editor->phraseGrid;
    zavrin::test::RecordingInteractionRecorder gestures;
    const zavrin::test::ScopedInteractionRecorder installed(gestures);
    EXPECT_TRUE(hold('q'));
    EXPECT_EQ(heldChordPads(), "4");
    const std::uint32_t id = chords.heldPressIds[4];
    EXPECT_EQ(processor->engine.sequencer.armedPressId, id);
    EXPECT_EQ(chords.litPad, 4);
    EXPECT_EQ(editor->activeGrid, &chords);
    EXPECT_TRUE(editor->keyLatches[4]);
    // Auto-repeat: the press comes again and the key state is unchanged.
    EXPECT_TRUE(press('q'));
    editor->keyStateChanged(true);
    EXPECT_EQ(chords.heldPressIds[4], id);
    EXPECT_EQ(chords.heldPadOrder.lastStamp, 1u);
    // One press, reported as the keyboard's.
    ASSERT_EQ(gestures.gestures.size(), 1u);
    EXPECT_EQ(gestures.gestures[0].controlId, static_cast<std::int32_t>(zavrin::ControlId::ChordBankPad));
    EXPECT_EQ(gestures.gestures[0].origin, static_cast<std::int32_t>(zavrin::ui::InputOrigin::Keyboard));
    let('q');
    EXPECT_EQ(heldChordPads(), "");
    EXPECT_FALSE(processor->engine.sequencer.chordArmed);
    EXPECT_EQ(chords.litPad, -1);

    EXPECT_TRUE(hold(';'));
    EXPECT_TRUE(phrases.padHeld[11]);
    EXPECT_EQ(processor->engine.sequencer.phraseInputs[11], zavrin::PhraseSequencer::padGrid);
    EXPECT_EQ(editor->activeGrid, &phrases);
}

TEST_F(KeyboardWindow, TheSwappedLayoutMovesEveryRoleWithTheGrids)
{
    processor->globalSettings.gridLayout = true;
    editor->applyGridLayoutChange();
    EXPECT_FALSE(editor->keyMap.chordsOnLeft);
    EXPECT_FALSE(editor->performancePanel.holdChordOnLeft);
    EXPECT_EQ(editor->phraseGrid.getX(), 16);

    hold('q');
    EXPECT_TRUE(editor->phraseGrid.padHeld[4]);
    EXPECT_EQ(heldChordPads(), "");
    hold('8');
    EXPECT_EQ(heldChordPads(), "1");
    hold('-');
    EXPECT_EQ(chordOctave(), -1.0f);

    // n holds chords, b holds phrases.
    const bool chordHold = processor->engine.chordHoldLatch;
    const bool phraseHold = processor->engine.phraseHoldLatch;
    EXPECT_TRUE(hold('n'));
    EXPECT_NE(processor->engine.chordHoldLatch, chordHold);
    EXPECT_EQ(processor->engine.phraseHoldLatch, phraseHold);
    EXPECT_TRUE(hold('b'));
    EXPECT_NE(processor->engine.phraseHoldLatch, phraseHold);
}

TEST_F(KeyboardWindow, AHeldHoldKeyTogglesOnceUntilSeenUp)
{
    const bool before = processor->engine.chordHoldLatch;
    EXPECT_TRUE(hold('b'));
    EXPECT_NE(processor->engine.chordHoldLatch, before);
    EXPECT_EQ(settingsOnDisk().chordHoldLatch, !before);
    for (int repeat = 0; repeat < 3; ++repeat)
        EXPECT_TRUE(press('b'));
    EXPECT_NE(processor->engine.chordHoldLatch, before);
    let('b');
    EXPECT_TRUE(hold('b'));
    EXPECT_EQ(processor->engine.chordHoldLatch, before);

    // A b already down while a dialog was open is no toggle once the dialog closes.
    let('b');
    editor->settingsModal.setVisible(true);
    down.insert('b');
    EXPECT_FALSE(editor->keyStateChanged(true));
    editor->settingsModal.setVisible(false);
    EXPECT_TRUE(press('b'));
    EXPECT_EQ(processor->engine.chordHoldLatch, before);
}

TEST_F(KeyboardWindow, PianoModeSilencesChordAndOctaveKeysButNotPhraseKeys)
{
    // A chord key held as piano mode starts lets go of nothing when it comes up.
    hold('a');
    editor->applyPianoMode(true);
    zavrin::test::RecordingInteractionRecorder gestures;
    const zavrin::test::ScopedInteractionRecorder installed(gestures);
    const std::uint32_t pressIds = processor->engine.sequencer.nextPressId;
    let('a');
    EXPECT_FALSE(hold('q'));
    EXPECT_FALSE(hold('5'));
    EXPECT_FALSE(hold('6'));
    EXPECT_EQ(heldChordPads(), "");
    EXPECT_EQ(chordOctave(), 0.0f);
    EXPECT_EQ(processor->engine.sequencer.nextPressId, pressIds) << "no chord was pressed";
    EXPECT_TRUE(editor->keyLatches[4]); // the latch follows the key
    EXPECT_TRUE(hold('u'));
    EXPECT_TRUE(editor->phraseGrid.padHeld[4]);

    // Nor does a key held as piano mode ends play.
    editor->applyPianoMode(false);
    editor->keyStateChanged(true);
    EXPECT_EQ(heldChordPads(), "");
    EXPECT_EQ(processor->engine.sequencer.nextPressId, pressIds);
    for (const auto& gesture : gestures.gestures)
        EXPECT_NE(gesture.controlId, static_cast<std::int32_t>(zavrin::ControlId::ChordBankPad));
}

TEST_F(KeyboardWindow, CommandShortcutsAndOtherKeysGoElsewhere)
{
    const juce::ModifierKeys command(juce::ModifierKeys::commandModifier);
    // With Command held nothing plays, and no Command shortcut but the window's own is consumed.
    EXPECT_FALSE(hold('q', command));
    EXPECT_FALSE(hold('w', command.withFlags(juce::ModifierKeys::shiftModifier)));
    EXPECT_EQ(heldChordPads(), "");
    juce::ModifierKeys::currentModifiers = {};
    EXPECT_FALSE(press('y'));
    EXPECT_FALSE(press('\0'));
    EXPECT_FALSE(editor->keyPressed(juce::KeyPress(juce::KeyPress::F5Key)));
    EXPECT_TRUE(editor->keyPressed(juce::KeyPress(juce::KeyPress::leftKey)));
    EXPECT_FALSE(editor->keyPressed(
        juce::KeyPress(juce::KeyPress::leftKey, juce::ModifierKeys(juce::ModifierKeys::shiftModifier), 0)));
}

TEST_F(KeyboardWindow, UndoAndDeleteAddressTheGridInEditMode)
{
    const juce::ModifierKeys command(juce::ModifierKeys::commandModifier);
    auto& chords = editor->chordGrid;
    auto& phrases = editor->phraseGrid;
    processor->globalSettings.hasSeenChordBankOrientation = true; // no help page over the grid
    const zavrin::Chord original = processor->engine.chord(0);
    zavrin::Chord edited = original;
    edited.rootPc = (original.rootPc + 1) % 12;
    const auto history = [&] { return processor->engine.chordUndoHistory.size(); };
    // Three edits of pad 0, each one undo step.
    for (int i = 0; i < 3; ++i)
        processor->setChord(0, i % 2 == 0 ? edited : original);
    ASSERT_EQ(history(), 3u);
    // Outside edit mode there is nothing to undo.
    EXPECT_FALSE(editor->keyPressed(juce::KeyPress('Z', command, 0)));
    EXPECT_EQ(history(), 3u);

    chords.setEditMode(true);
    EXPECT_TRUE(editor->keyPressed(juce::KeyPress('z', command, 0)));
    EXPECT_EQ(history(), 2u);
    EXPECT_EQ(processor->engine.chord(0), original) << "the bank before the last edit";
    // A dialog takes the shortcut away.
    editor->savePresetModal.setVisible(true);
    EXPECT_FALSE(editor->keyPressed(juce::KeyPress('Z', command, 0)));
    EXPECT_EQ(history(), 2u);
    editor->savePresetModal.setVisible(false);

    // Delete and backspace both delete in the active grid's edit mode: each clears the selected pad
    // that still has notes.
    editor->activeGrid = &chords;
    chords.selection = {};
    chords.selection.selected[1] = true;
    chords.selection.recount();
    ASSERT_GT(processor->engine.chord(1).count, 0);
    EXPECT_TRUE(editor->keyPressed(juce::KeyPress(juce::KeyPress::deleteKey)));
    EXPECT_EQ(processor->engine.chord(1).count, 0);
    EXPECT_EQ(history(), 3u);
    chords.selection.selected[2] = true;
    chords.selection.recount();
    EXPECT_TRUE(editor->keyPressed(juce::KeyPress(juce::KeyPress::backspaceKey)));
    EXPECT_EQ(processor->engine.chord(2).count, 0);
    EXPECT_EQ(history(), 4u);
    chords.selection.selected[3] = true;
    chords.selection.recount();
    EXPECT_FALSE(editor->keyPressed(
        juce::KeyPress(juce::KeyPress::deleteKey, juce::ModifierKeys(juce::ModifierKeys::shiftModifier), 0)));
    EXPECT_GT(processor->engine.chord(3).count, 0);
    editor->activeGrid = &phrases;
    const std::size_t steps = processor->engine.phraseUndoHistory.size();
    phrases.selection.selected[0] = true;
    phrases.selection.recount();
    ASSERT_FALSE(zavrin::isPhraseEmpty(processor->engine.phrase(0)));
    EXPECT_FALSE(editor->keyPressed(juce::KeyPress(juce::KeyPress::deleteKey)));
    EXPECT_FALSE(zavrin::isPhraseEmpty(processor->engine.phrase(0)));
    phrases.editMode = true;
    EXPECT_TRUE(editor->keyPressed(juce::KeyPress(juce::KeyPress::backspaceKey)));
    EXPECT_TRUE(zavrin::isPhraseEmpty(processor->engine.phrase(0)));
    EXPECT_EQ(processor->engine.phraseUndoHistory.size(), steps + 1);
}

TEST_F(KeyboardWindow, APhraseCopiedIntoThreePadsIsOneUndoStep)
{
    const juce::ModifierKeys command(juce::ModifierKeys::commandModifier);
    auto& phrases = editor->phraseGrid;
    phrases.editMode = true;
    auto select = [&](std::initializer_list<int> pads) {
        phrases.selection = {};
        for (int pad : pads)
            phrases.selection.selected[static_cast<std::size_t>(pad)] = true;
        phrases.selection.recount();
    };

    zavrin::test::RecordingInteractionRecorder gestures;
    const zavrin::test::ScopedInteractionRecorder installed(gestures);
    // Copy needs exactly one selected pad.
    select({2, 3});
    EXPECT_FALSE(editor->keyPressed(juce::KeyPress('C', command, 0)));
    EXPECT_FALSE(phrases.phraseClipboardValid);
    select({2});
    EXPECT_TRUE(editor->keyPressed(juce::KeyPress('C', command, 0)));
    ASSERT_TRUE(phrases.phraseClipboardValid);
    EXPECT_EQ(phrases.phraseClipboard, processor->engine.phrase(2));
    EXPECT_EQ(editor->noticeToast.message, "Phrase copied");
    EXPECT_TRUE(editor->noticeToast.isVisible());

    ASSERT_NE(processor->engine.phrase(5), processor->engine.phrase(2));
    select({5, 7, 9});
    zavrin::PadSelection<16> reported;
    phrases.onPadsChanged = [&](const zavrin::PadSelection<16>& changed) { reported = changed; };
    const std::size_t steps = processor->engine.phraseUndoHistory.size();
    EXPECT_TRUE(editor->keyPressed(juce::KeyPress('V', command, 0)));
    for (int pad : {5, 7, 9})
        EXPECT_EQ(processor->engine.phrase(pad), processor->engine.phrase(2)) << pad;
    EXPECT_EQ(processor->engine.phraseUndoHistory.size(), steps + 1);
    EXPECT_EQ(reported.count, 3);
    EXPECT_TRUE(phrases.undoButton.isVisible());
    // Both count as the phrase grid's gestures, made from the keyboard.
    ASSERT_EQ(gestures.gestures.size(), 2u);
    EXPECT_EQ(gestures.gestures[0].controlId, static_cast<std::int32_t>(zavrin::ControlId::PhraseBankCopy));
    EXPECT_EQ(gestures.gestures[1].controlId, static_cast<std::int32_t>(zavrin::ControlId::PhraseBankPaste));
    EXPECT_EQ(gestures.gestures[1].origin, static_cast<std::int32_t>(zavrin::ui::InputOrigin::Keyboard));

    // Pasting again changes nothing, and still takes the key.
    EXPECT_TRUE(editor->keyPressed(juce::KeyPress('V', command, 0)));
    EXPECT_EQ(processor->engine.phraseUndoHistory.size(), steps + 1);
    // Without a selection the key goes elsewhere.
    select({});
    EXPECT_FALSE(editor->keyPressed(juce::KeyPress('V', command, 0)));
}

TEST_F(KeyboardWindow, FocusLeavingLetsGoOfEveryHeldPadWithoutRefiring)
{
    auto& chords = editor->chordGrid;
    const auto& seq = processor->engine.sequencer;
    // Pads held against their key order: e (6), then w (5), then q (4), the newest. Letting them go
    // in pad order would hand the sound from pad 4 back to pad 5, then 6, were the order kept.
    hold('e');
    hold('w');
    hold('q');
    hold('u');
    ASSERT_EQ(heldChordPads(), "4,5,6");
    ASSERT_TRUE(seq.chordArmed);
    const std::uint32_t pressIds = seq.nextPressId;
    // Phrase presses start at once, so a hand-back would show as a start.
    processor->engine.params.setImmediate(zavrin::ParamID::phraseQuantize, 0.0f);
    hold('7'); // phrase pad 0, pressed after pad 4: letting it go first would hand back to pad 4
    const std::uint32_t starts = seq.phraseRestartCount;
    const std::int32_t token = seq.phraseQueueToken.load();

    // The keyboard focus goes to another application.
    editor->focusLost(juce::Component::focusChangedDirectly);
    EXPECT_EQ(heldChordPads(), "");
    EXPECT_FALSE(seq.chordArmed) << "nothing sounds or waits";
    EXPECT_FALSE(seq.chordPressQueued.load());
    EXPECT_EQ(seq.nextPressId, pressIds) << "no held pad was fired again";
    EXPECT_EQ(chords.litPad, -1);
    // Neither phrase key hands the phrase back to the other on its way out.
    EXPECT_EQ(seq.phraseRestartCount, starts);
    EXPECT_EQ(seq.phraseQueueToken.load(), token);
    EXPECT_EQ(seq.phraseInputAny, 0);
    EXPECT_FALSE(editor->phraseGrid.anyPadHeld());
    EXPECT_EQ(chords.heldPadOrder.lastStamp, 0u);
    for (bool latch : editor->keyLatches)
        EXPECT_FALSE(latch);
    // The keys come up while another application has the focus: back in the window, nothing plays.
    down.clear();
    editor->keyStateChanged(false);
    EXPECT_EQ(heldChordPads(), "");
    EXPECT_EQ(seq.nextPressId, pressIds);
}

TEST_F(KeyboardWindow, ArrowsSteerTheJoystickAndSpringBackWhenLetGo)
{
    holdCode(juce::KeyPress::leftKey);
    holdCode(juce::KeyPress::upKey);
    const auto position = editor->performancePanel.joystick.position;
    EXPECT_NEAR(position.x, -std::sqrt(0.5f), 1e-4f);
    EXPECT_NEAR(position.y, std::sqrt(0.5f), 1e-4f);
    letCode(juce::KeyPress::leftKey);
    EXPECT_NEAR(editor->performancePanel.joystick.position.x, 0.0f, 1e-4f);
    EXPECT_NEAR(editor->performancePanel.joystick.position.y, 1.0f, 1e-4f);
    letCode(juce::KeyPress::upKey);
    EXPECT_FALSE(editor->performancePanel.joystick.keyboardDragging);
}

TEST_F(KeyboardWindow, NothingPlaysWhileADialogIsOpen)
{
    for (juce::Component* dialog : {static_cast<juce::Component*>(&editor->settingsModal),
                                    static_cast<juce::Component*>(&editor->chordSearchModal),
                                    static_cast<juce::Component*>(&editor->clearAllModal),
                                    static_cast<juce::Component*>(&editor->bankOrientationModal)})
    {
        SCOPED_TRACE(dialog->getName().toStdString());
        dialog->setVisible(true);
        EXPECT_TRUE(editor->isAnyModalOpen());
        hold('q');
        EXPECT_EQ(heldChordPads(), "");
        EXPECT_FALSE(editor->keyLatches[4]);
        let('q');
        dialog->setVisible(false);
    }
    EXPECT_FALSE(editor->isAnyModalOpen());
}

// ---- MIDI learn -----------------------------------------------------------------------------------

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

// A processor that plays: prepared, with MIDI going through its audio thread's pass and its queue to
// the message thread, as in the standalone application.
class PlayingWindow : public WindowInput
{
protected:
    void SetUp() override
    {
        WindowInput::SetUp();
        processor->prepareToPlay(kRate, kBlock);
        block({}); // takes the start-up reset
    }

    // One block with the messages at its start; returns the peak of its first channel.
    float block(std::initializer_list<juce::MidiMessage> messages)
    {
        juce::MidiBuffer midi;
        for (const auto& m : messages)
            midi.addEvent(m, 0);
        juce::AudioBuffer<float> buffer(2, kBlock);
        processor->processBlock(buffer, midi);
        processor->drainMidiDispatch();
        return buffer.getMagnitude(0, 0, kBlock);
    }

    // The loudest block of the next `seconds`.
    float loudestOver(double seconds)
    {
        float loudest = 0.0f;
        for (int i = 0; i < static_cast<int>(seconds * kRate / kBlock); ++i)
            loudest = std::max(loudest, block({}));
        return loudest;
    }
};

TEST_F(PlayingWindow, LearnModeBindsTheNextControllerToTheClickedControlAndSaysSo)
{
    auto& window = open();
    window.setVisible(true);
    auto& footer = window.footer;
    // The footer's switch turns learn mode on.
    zavrin::test::clickWithMouse(footer.midiLearnButton);
    ASSERT_TRUE(footer.midiLearnButton.getToggleState());
    EXPECT_TRUE(processor->midiLearnArmed.load());
    EXPECT_TRUE(window.midiLearnOverlay.isVisible());
    EXPECT_TRUE(window.performancePanel.learnXButton.isVisible());
    EXPECT_TRUE(window.performancePanel.learnYButton.isVisible());

    // A click on the footer's chord quantise selector, through the overlay, arms its parameter.
    auto& selector = footer.chordQuantizeSelector;
    const auto centre = window.getLocalArea(&selector, selector.getLocalBounds()).getCentre();
    ASSERT_EQ(window.getComponentAt(centre), &window.midiLearnOverlay);
    window.midiLearnOverlay.mouseDown(zavrin::test::mouseEventAt(window.midiLearnOverlay, centre.toFloat()));
    const zavrin::MidiTarget armed = processor->learnTarget;
    ASSERT_EQ(armed.type, zavrin::MidiTargetType::parameter);
    EXPECT_NE(window.midiLearnOverlay.armedControl.getComponent(), nullptr);

    // The controller arrives through the audio thread and the queue.
    block({juce::MidiMessage::controllerEvent(1, 74, 90)});
    EXPECT_EQ(processor->engine.midiCcMap.target(74), armed);
    EXPECT_EQ(window.noticeToast.message, processor->labelForTarget(armed) + " is now mapped to CC74");
    EXPECT_EQ(window.midiLearnOverlay.armedControl.getComponent(), nullptr);
    // Learn mode stays on for the next control.
    EXPECT_TRUE(processor->midiLearnArmed.load());
    EXPECT_TRUE(window.midiLearnOverlay.isVisible());

    // MIDI LEARN stays clickable under the overlay and switches learn mode off.
    const auto learnCentre = window.getLocalArea(&footer.midiLearnButton, footer.midiLearnButton.getLocalBounds()).getCentre();
    EXPECT_EQ(window.getComponentAt(learnCentre), &footer.midiLearnButton);
    zavrin::test::clickWithMouse(footer.midiLearnButton);
    EXPECT_FALSE(processor->midiLearnArmed.load());
    EXPECT_FALSE(window.midiLearnOverlay.isVisible());
    EXPECT_FALSE(window.performancePanel.learnXButton.isVisible());
}

TEST_F(PlayingWindow, LeavingLearnModeClearsTheTargetSoAControllerBindsNothing)
{
    auto& window = open();
    window.setMidiLearnMode(true);
    processor->learnTarget = zavrin::MidiTarget::parameter("filterCutoff");
    window.midiLearnOverlay.armedControl = &window.footer;
    const auto generation = processor->midiInputResetGeneration.load();

    window.setMidiLearnMode(false);
    EXPECT_FALSE(processor->midiLearnArmed.load());
    EXPECT_EQ(processor->learnTarget, zavrin::MidiTarget{});
    EXPECT_EQ(window.midiLearnOverlay.armedControl.getComponent(), nullptr);
    EXPECT_FALSE(window.midiLearnOverlay.isVisible());
    EXPECT_EQ(processor->midiInputResetGeneration.load(), generation + 1);

    block({juce::MidiMessage::controllerEvent(1, 75, 90)});
    EXPECT_EQ(processor->engine.midiCcMap.target(75).type, zavrin::MidiTargetType::none);

    // Switching off again while off moves nothing.
    window.setMidiLearnMode(false);
    EXPECT_EQ(processor->midiInputResetGeneration.load(), generation + 1);
}

TEST_F(PlayingWindow, EnteringLearnModeSilencesAChordHeldInPianoMode)
{
    auto& window = open();
    processor->pianoMode.store(true);
    block({juce::MidiMessage::noteOn(1, 60, 0.8f), juce::MidiMessage::noteOn(1, 64, 0.8f),
           juce::MidiMessage::noteOn(1, 67, 0.8f)});
    ASSERT_EQ(processor->engine.pianoInput.heldCount, 3);
    const float held = loudestOver(0.3);
    ASSERT_GT(held, 0.01f);

    const auto generation = processor->midiInputResetGeneration.load();
    window.setMidiLearnMode(true);
    EXPECT_EQ(processor->midiInputResetGeneration.load(), generation + 1);
    EXPECT_EQ(processor->engine.pianoInput.heldCount, 0);
    EXPECT_EQ(processor->engine.pianoInput.voiceCount, 0);
    loudestOver(0.5); // any release tail
    EXPECT_LT(loudestOver(0.2), held * 0.01f);

    // Entering again while on resets nothing more.
    window.setMidiLearnMode(true);
    EXPECT_EQ(processor->midiInputResetGeneration.load(), generation + 1);
}

TEST_F(WindowInput, LearnModeReportsItsSurfaceAndGestures)
{
    struct Surfaces : zavrin::ui::SurfaceObservationRecorder
    {
        void enterSurface(std::int32_t id, std::int32_t reason, double) override { log.push_back({id, reason}); }
        void exitSurface(std::int32_t kind, double) override { log.push_back({-1, kind}); }
        std::vector<std::pair<int, int>> log;
    } surfaces;
    zavrin::test::RecordingInteractionRecorder gestures;
    auto& window = open();
    zavrin::ui::setSurfaceObservationRecorder(&surfaces);
    const zavrin::test::ScopedInteractionRecorder installed(gestures);

    window.setMidiLearnMode(true);
    window.setMidiLearnMode(false);
    zavrin::ui::setSurfaceObservationRecorder(nullptr);
    EXPECT_EQ(surfaces.log, (std::vector<std::pair<int, int>>{{12, 3}, {-1, 2}}));
    ASSERT_EQ(gestures.gestures.size(), 2u);
    EXPECT_EQ(gestures.gestures[0].controlId, 153);
    EXPECT_EQ(gestures.gestures[1].controlId, 155);
}

TEST_F(WindowInput, ALearnedMappingIsAnnouncedAndTheOutlineGoes)
{
    auto& window = open();
    window.setMidiLearnMode(true);
    struct Case
    {
        bool note;
        const char* label;
        int number;
        const char* text;
    };
    const Case cases[] = {
        {false, "Filter Cutoff", 74, "Filter Cutoff is now mapped to CC74"},
        {true, "Chord Pad 2", 61, "Chord Pad 2 is now mapped to C#4"},
        {true, "Chord Pad 2", 0, "Chord Pad 2 is now mapped to C-1"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        window.midiLearnOverlay.armedControl = &window.footer;
        window.noticeToast.held = true;
        window.noticeToast.elapsedSeconds = 3.0f;
        if (c.note)
            window.handleMidiNoteLearned(c.label, c.number);
        else
            window.handleMidiCcLearned(c.label, c.number);
        EXPECT_EQ(window.noticeToast.message, c.text);
        EXPECT_TRUE(window.noticeToast.isVisible());
        EXPECT_FALSE(window.noticeToast.held);
        EXPECT_EQ(window.noticeToast.elapsedSeconds, 0.0f);
        EXPECT_EQ(window.midiLearnOverlay.armedControl.getComponent(), nullptr);
        EXPECT_TRUE(window.midiLearnOverlay.isVisible());
    }
}

// ---- Piano mode -----------------------------------------------------------------------------------

TEST_F(WindowInput, PianoModeTakesTheChordGridOutOfPlay)
{
    auto& window = open();
    auto& grid = window.chordGrid;
    grid.setEditMode(true);
    for (int pad : {1, 4, 9})
        grid.selection.selected[static_cast<std::size_t>(pad)] = true;
    grid.selection.recount();
    grid.marqueeActive = true;
    grid.litPad = 2;
    grid.queuedPad = 3;
    grid.heldPad = 2;
    grid.heldPadOrder.press(2);
    grid.heldPressIds[2] = 7;
    grid.pads[2]->setLit(true);
    grid.pads[3]->setQueued(true);
    grid.pads[3]->setGlowLevel(0.8f);
    grid.dragController.beginPress(4); // a pad pressed in edit mode may start a drag
    ASSERT_EQ(grid.dragController.pressedSlot, 4);
    std::vector<bool> editModeReports;
    const auto windowHook = grid.onEditModeChanged;
    grid.onEditModeChanged = [&](bool on) {
        editModeReports.push_back(on);
        if (windowHook)
            windowHook(on);
    };

    window.handlePianoModeToggled(true);
    EXPECT_TRUE(processor->pianoMode.load());
    EXPECT_TRUE(window.lastPianoMode);
    EXPECT_TRUE(window.footer.pianoModeButton.getToggleState());
    EXPECT_FALSE(grid.editMode);
    EXPECT_FALSE(grid.editButton.getToggleState());
    EXPECT_EQ(grid.editButton.visualState, zavrin::ButtonVisualState::Normal);
    EXPECT_EQ(grid.selection.count, 0);
    EXPECT_EQ(grid.selection.onlyIndex, -1);
    EXPECT_FALSE(grid.marqueeActive);
    EXPECT_EQ(grid.dragController.pressedSlot, -1) << "the drag was cancelled";
    // Edit mode was left the whole way: the octave row is back.
    EXPECT_EQ(editModeReports, std::vector<bool>{false});
    EXPECT_TRUE(grid.octaveDownButton.isVisible());
    EXPECT_FALSE(grid.keyButton.isVisible());
    EXPECT_EQ(grid.litPad, -1);
    EXPECT_EQ(grid.queuedPad, -1);
    EXPECT_EQ(grid.heldPad, -1);
    EXPECT_EQ(grid.heldPadOrder.lastStamp, 0u);
    EXPECT_EQ(grid.heldPressIds[2], 0u);
    for (const auto& pad : grid.pads)
    {
        EXPECT_FALSE(pad->lit || pad->queued);
        EXPECT_EQ(pad->glowLevel, 0.0f);
        // Faded, and deaf to the pointer.
        EXPECT_NEAR(pad->getAlpha(), 0.45f, 0.5f / 255.0f); // stored in 8 bits
        EXPECT_FALSE(pad->isEnabled());
    }
    EXPECT_TRUE(grid.disabled);
    for (auto* child : window.phraseGrid.getChildren())
        EXPECT_FLOAT_EQ(child->getAlpha(), 1.0f);

    // The switch again, twice before any poll: window and processor agree.
    window.handlePianoModeToggled(false);
    window.handlePianoModeToggled(true);
    window.handlePianoModeToggled(false);
    EXPECT_FALSE(processor->pianoMode.load());
    EXPECT_FALSE(window.lastPianoMode);
    EXPECT_FALSE(grid.disabled);
    EXPECT_TRUE(grid.isEnabled());
    for (auto* child : grid.getChildren())
        EXPECT_FLOAT_EQ(child->getAlpha(), 1.0f);
    EXPECT_FALSE(window.footer.pianoModeButton.getToggleState());
}

TEST_F(WindowInput, PianoModeChangedElsewhereReachesTheWindow)
{
    auto& window = open();
    // A restored state or another window switched it: the poll hands the flag to the window.
    processor->pianoMode.store(true);
    window.applyPianoMode(processor->pianoMode.load());
    EXPECT_TRUE(window.footer.pianoModeButton.getToggleState());
    EXPECT_TRUE(window.chordGrid.disabled);
    EXPECT_FALSE(window.chordGrid.isEnabled());
    // Asked again with nothing changed, it leaves everything as it is: a glow set meanwhile stays.
    window.chordGrid.litPad = 5;
    window.chordGrid.pads[5]->setLit(true);
    window.applyPianoMode(true);
    EXPECT_EQ(window.chordGrid.litPad, 5);
    EXPECT_TRUE(window.chordGrid.pads[5]->lit);
}

TEST_F(PlayingWindow, NothingKeepsSoundingAcrossThePianoModeSwitch)
{
    auto& window = open();
    std::set<int> keys{'q'};
    window.isKeyDownOverride = [&](int code) { return keys.count(code) > 0; };
    window.keyStateChanged(true);
    const float held = loudestOver(0.3);
    ASSERT_GT(held, 0.01f);

    window.handlePianoModeToggled(true);
    loudestOver(0.5); // any release tail
    EXPECT_LT(loudestOver(0.2), held * 0.01f);
    // The key still held plays nothing, and its release lets go of nothing.
    keys.clear();
    const std::uint32_t pressIds = processor->engine.sequencer.nextPressId;
    window.keyStateChanged(false);
    EXPECT_EQ(processor->engine.sequencer.nextPressId, pressIds);
    EXPECT_FALSE(processor->engine.sequencer.chordArmed);
    for (const std::uint32_t id : window.chordGrid.heldPressIds)
        EXPECT_EQ(id, 0u);
}

// ---- Pictures (the window-shot tool saves the screenshots of these scenes) -----------------------

// The sum of the channel differences between two colours.
int colourDistance(juce::Colour a, juce::Colour b)
{
    return std::abs(a.getRed() - b.getRed()) + std::abs(a.getGreen() - b.getGreen())
           + std::abs(a.getBlue() - b.getBlue());
}

TEST_F(WindowInput, LearnModePicturesShowTheDimTheCardAndTheArmedKnob)
{
    auto& window = open();
    window.setVisible(true);
    const auto& theme = zavrin::ui::theme();
    const juce::Image before = zavrin::test::paintComponent(window, 1.0f);

    window.footer.midiLearnButton.setToggleState(true, juce::dontSendNotification);
    window.setMidiLearnMode(true);
    // A click on a phrase knob arms it.
    juce::Component* knob = nullptr;
    for (auto* c : window.performancePanel.phrasePanel.getChildren())
        if (c->getProperties().contains("midiLearnTarget") && c->isVisible())
        {
            knob = c;
            break;
        }
    ASSERT_NE(knob, nullptr);
    const auto centre = window.getLocalArea(knob, knob->getLocalBounds()).getCentre();
    window.midiLearnOverlay.mouseDown(
        zavrin::test::mouseEventAt(window.midiLearnOverlay, centre.toFloat()));
    ASSERT_EQ(window.midiLearnOverlay.armedControl.getComponent(), knob);

    for (const float scale : {1.0f, 2.0f})
    {
        SCOPED_TRACE(scale);
        const juce::Image image = zavrin::test::paintComponent(window, scale);
        const auto at = [&](juce::Point<int> p) { return zavrin::test::pixelAt(image, int(p.x * scale), int(p.y * scale)); };
        // The whole window dimmed: the background is the light scrim over what was there.
        const juce::Point<int> background{1000, 24};
        EXPECT_LE(colourDistance(at(background), zavrin::test::pixelAt(before, 1000, 24).overlaidWith(theme.scrimLight)),
                  6);
        // The card in the middle.
        const auto card = window.midiLearnOverlay.cardBounds();
        EXPECT_NEAR(card.getCentreX(), 762, 1);
        EXPECT_NEAR(card.getCentreY(), 541, 1);
        const juce::Colour beneathCard = zavrin::test::pixelAt(before, card.getX() + 6, card.getCentreY());
        EXPECT_LE(colourDistance(at({card.getX() + 6, card.getCentreY()}),
                                 beneathCard.overlaidWith(theme.scrimLight).overlaidWith(theme.scrim)), 6);
        // The amber outline round the armed knob, 1 px inside its bounds.
        const auto knobArea = window.getLocalArea(knob, knob->getLocalBounds());
        const juce::Colour edge = at({knobArea.getX() + 1, knobArea.getCentreY()});
        EXPECT_LE(colourDistance(edge, theme.accentAmber), 60);
    }
}

TEST_F(WindowInput, PianoModePicturesShowTheChordGridFaded)
{
    auto& window = open();
    const juce::Image before = zavrin::test::paintComponent(window, 1.0f);
    window.applyPianoMode(true);

    for (const float scale : {1.0f, 2.0f})
    {
        SCOPED_TRACE(scale);
        const juce::Image image = zavrin::test::paintComponent(window, scale);
        // A chord pad's face lies 45 % of the way from the card beneath to what it was; the phrase
        // pads are as they were.
        const auto chordPad = window.getLocalArea(window.chordGrid.pads[0].get(),
                                                  window.chordGrid.pads[0]->getLocalBounds());
        const auto phrasePad = window.getLocalArea(window.phraseGrid.pads[0].get(),
                                                   window.phraseGrid.pads[0]->getLocalBounds());
        const auto at = [&](const juce::Image& i, juce::Point<int> p, float s) {
            return zavrin::test::pixelAt(i, int(p.x * s), int(p.y * s));
        };
        const juce::Point<int> chordFace = chordPad.getCentre().translated(0, chordPad.getHeight() / 4);
        const juce::Point<int> phraseFace = phrasePad.getCentre().translated(0, phrasePad.getHeight() / 4);
        EXPECT_LE(colourDistance(at(image, phraseFace, scale), at(before, phraseFace, 1.0f)), 6);
        EXPECT_GT(colourDistance(at(image, chordFace, scale), at(before, chordFace, 1.0f)), 6);
    }
}

// ---- MIDI inputs ----------------------------------------------------------------------------------

TEST_F(WindowInput, EveryInputIsEnabledUnlessSwitchedOffAndTheStateIsSavedOnlyOnAChange)
{
    processor->globalSettings.disabledMidiInputs = {"hw:2", ""};
    host.plugIn("Keys", "hw:1");
    host.plugIn("Pads", "hw:2");
    host.plugIn("Nameless", "");
    host.plugIn("Keys again", "hw:1"); // two devices may report one identifier
    host.plugIn("Broken", "hw:3");
    host.refusing.insert("hw:3");
    auto& window = openStandalone();

    window.autoEnableNewMidiDevices();
    EXPECT_EQ(host.enabled, (std::set<std::string>{"hw:1"}));
    // Each wanted input is asked once: not the switched-off one, not the empty identifier, not the
    // duplicate.
    EXPECT_EQ(host.enableCalls, (std::vector<std::string>{"hw:1", "hw:3"}));
    EXPECT_EQ(host.saves, 1);
    EXPECT_TRUE(window.midiWatchStarted);
    EXPECT_TRUE(window.midiDeviceWatch.isWatching());

    // Nothing new: nothing enabled, nothing saved; the refusing input is asked again but its refusal
    // is no change.
    host.enableCalls.clear();
    window.autoEnableNewMidiDevices();
    EXPECT_EQ(host.enableCalls, (std::vector<std::string>{"hw:3"}));
    EXPECT_EQ(host.saves, 1);

    // Only a refusing input is new: still nothing to save.
    host.plugIn("Also broken", "hw:4");
    host.refusing.insert("hw:4");
    window.autoEnableNewMidiDevices();
    EXPECT_EQ(host.saves, 1);

    // A keyboard plugged in later is enabled as the watch sees the list change; identifiers differ
    // by case only are different devices.
    host.plugIn("New keys", "HW:1");
    EXPECT_TRUE(window.midiDeviceWatch.checkNow());
    EXPECT_EQ(host.enabled, (std::set<std::string>{"hw:1", "HW:1"}));
    EXPECT_EQ(host.saves, 2);
    EXPECT_FALSE(window.midiDeviceWatch.checkNow());
}

TEST_F(WindowInput, PullingOutAnInputLetsGoOfEverythingHeldFromMidi)
{
    host.plugIn("Keys", "hw:1");
    host.plugIn("Pads", "hw:2");
    auto& window = openStandalone();
    window.autoEnableNewMidiDevices();
    EXPECT_EQ(window.knownMidiInputs, (std::vector<juce::String>{"hw:1", "hw:2"}));

    processor->setMidiChordHold(true);
    processor->setMidiPhraseHold(true);
    const auto generation = processor->midiInputResetGeneration.load();
    processor->pendingResetBits.store(0);

    // A new input lets go of nothing.
    host.plugIn("More", "hw:0");
    ASSERT_TRUE(window.midiDeviceWatch.checkNow());
    EXPECT_EQ(window.knownMidiInputs, (std::vector<juce::String>{"hw:0", "hw:1", "hw:2"}));
    EXPECT_EQ(processor->midiInputResetGeneration.load(), generation);
    EXPECT_TRUE(processor->engine.midiChordHold);

    host.pullOut("hw:1");
    ASSERT_TRUE(window.midiDeviceWatch.checkNow());
    // Records queued before are dropped, the audio thread empties its tables, the holds open.
    EXPECT_EQ(processor->midiInputResetGeneration.load(), generation + 1);
    EXPECT_NE(processor->pendingResetBits.load() & ZavrinAudioProcessor::kResetAllBit, 0u);
    EXPECT_FALSE(processor->engine.midiChordHold);
    EXPECT_FALSE(processor->engine.midiPhraseHold);
    EXPECT_EQ(window.knownMidiInputs, (std::vector<juce::String>{"hw:0", "hw:2"}));
}

TEST_F(WindowInput, OutsideTheStandaloneAppNothingIsWatchedOrEnabled)
{
    host.plugIn("Keys", "hw:1");
    // The standalone window has not registered itself yet: nothing happens, the poll tries again.
    processor->runsStandalone.store(true);
    auto& early = open();
    early.autoEnableNewMidiDevices();
    EXPECT_FALSE(early.midiWatchStarted);
    EXPECT_FALSE(early.midiDeviceWatch.isWatching());
    editor.reset();

    // Inside a plug-in host there is no host object: the host owns the inputs, so the window neither
    // asks ALSA for the list every second nor enables anything.
    processor->runsStandalone.store(false);
    auto& hosted = open();
    hosted.autoEnableNewMidiDevices();
    EXPECT_TRUE(hosted.midiWatchStarted);
    EXPECT_FALSE(hosted.midiDeviceWatch.isWatching());
    EXPECT_TRUE(host.enableCalls.empty());
    EXPECT_TRUE(hosted.knownMidiInputs.empty());
}

TEST_F(WindowInput, TheDialogsShowTheInputsAsTheyAreNow)
{
    host.plugIn("Keys", "hw:1");
    auto& window = openStandalone();
    auto& tab = window.settingsModal.audioMidiTab;
    window.settingsModal.setActiveTab(SettingsModal::Tab::AudioMidi);
    ASSERT_TRUE(window.orientationModal.deviceToggles.empty());
    // A new input: the window switches it on and the settings rows show it so, on the tab shown.
    host.plugIn("nanoKONTROL2 SLIDER/KNOB", "hw:2");
    window.autoEnableNewMidiDevices();
    ASSERT_EQ(captionsOf(tab.deviceToggles), (Calls{"Keys", "nanoKONTROL2 SLIDER/KNOB"}));
    EXPECT_TRUE(tab.deviceToggles[1]->getToggleState());
    EXPECT_TRUE(tab.deviceToggles[1]->isVisible());
    EXPECT_EQ(window.settingsModal.activeTab, SettingsModal::Tab::AudioMidi);
    EXPECT_EQ(tab.mappingSelector.combo.getText(), "Korg nanoKONTROL2") << "the new input's profile is preselected";
    // The crash course, hidden, lists the inputs as they are now, ticked once enabled, and stays hidden.
    const auto& course = window.orientationModal;
    ASSERT_EQ(captionsOf(course.deviceToggles), (Calls{"Keys", "nanoKONTROL2 SLIDER/KNOB"}));
    EXPECT_TRUE(course.deviceToggles[0]->getToggleState());
    EXPECT_FALSE(course.isVisible());

    // Inside a plug-in host too: the host's inputs, whatever tab shows.
    editor.reset();
    zavrin::ui::setStandaloneAudioHost(nullptr);
    processor->runsStandalone.store(false);
    juce::Array<juce::MidiDeviceInfo> connected;
    connected.add(juce::MidiDeviceInfo("Keys", "hw:1"));
    zavrin::ui::connectedMidiInputsOverride() = [&] { return connected; };
    auto& hosted = open();
    connected.add(juce::MidiDeviceInfo("Pads", "hw:5"));
    hosted.autoEnableNewMidiDevices();
    EXPECT_EQ(captionsOf(hosted.settingsModal.audioMidiTab.hostDeviceRows), (Calls{"Keys", "Pads"}));
    EXPECT_FALSE(hosted.settingsModal.audioMidiTab.hostDeviceRows[1]->isVisible()) << "the General tab shows";
    zavrin::ui::connectedMidiInputsOverride() = nullptr;
}

} // namespace
