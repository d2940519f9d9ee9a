#pragma once

#include "app/processor/ZavrinAudioProcessor.h"
#include "ui/main/MidiDeviceListWatch.h"
#include "ui/main/MainWindowPainting.h"
#include "ui/main/MidiLearnOverlay.h"
#include "engine/core/ModDisplay.h"
#include "engine/core/PadSelection.h"
#include "presets/PresetSave.h"
#include "ui/main/ChordPerformancePanel.h"
#include "ui/main/PendingPanel.h"
#include "ui/main/TransportFooterComponent.h"
#include "ui/dialogs/BankOrientationModal.h"
#include "ui/dialogs/ConsentOutcome.h"
#include "ui/dialogs/OrientationModal.h"
#include "ui/dialogs/PresetDeleteConfirmModal.h"
#include "ui/dialogs/SavePresetModal.h"
#include "ui/dialogs/SettingsModal.h"
#include "ui/dialogs/SimplifiedModeMismatchModal.h"
#include "ui/dialogs/UnsavedChangesModal.h"
#include "ui/pads/ChordPadGrid.h"
#include "ui/pads/ChordSearchModal.h"
#include "ui/pads/PhraseEditorComponent.h"
#include "ui/pads/PhrasePadGrid.h"
#include "ui/synth/LfoPanel.h"
#include "ui/synth/ModMatrixClearAllConfirmModal.h"
#include "ui/synth/ModMatrixPanel.h"
#include "ui/synth/SynthSettingsPanel.h"
#include "ui/main/rules/MakerLinks.h"
#include "ui/toolkit/rules/QwertyKeyMap.h"
#include "ui/toolkit/Button.h"
#include "ui/toolkit/ModDisplayRegistry.h"
#include "ui/toolkit/PresetSelectorMenu.h"
#include "ui/toolkit/Selector.h"
#include "ui/toolkit/ToastComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// The main window: header, synth and phrase editor cards, the two pad grids with the side panel
// between them, and the transport footer, drawn at a scale chosen from the "uiScale" setting and the
// display and multiplied by the host's scale. The pad grids, pad editors, synth pages and dialogs are
// stand-ins with their final names and callbacks (later work replaces their bodies, not this window);
// the MIDI-learn overlay is still a PendingPanel. The processor reaches the window only through its
// hooks.
class ZavrinAudioProcessorEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit ZavrinAudioProcessorEditor(ZavrinAudioProcessor& processor);
    ~ZavrinAudioProcessorEditor() override;

    void mouseDown(const juce::MouseEvent& event) override;
    // Pointer activity anywhere in the window wakes a resting poll.
    void mouseMove(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void visibilityChanged() override;
    void paint(juce::Graphics& g) override;
    void focusGained(FocusChangeType cause) override;
    void focusLost(FocusChangeType cause) override;
    void focusOfChildComponentChanged(FocusChangeType cause) override;
    void resized() override;
    void setScaleFactor(float newScale) override;

    // Whether `component` belongs to the window: the window, one of its descendants, or a selector's
    // value list (which lies over the top-level window) opened by a selector of this window.
    bool isInsideWindow(const juce::Component* component) const;

    // The window scale of the "uiScale" setting and the display, applied with the host's scale.
    void applyWindowScale();

    // Refills the header's performance menu from the store and the live performance, unless a choice
    // is under way (or, without `force`, nothing changed), and shows the save and delete buttons
    // that apply; `dirtyMark` marks the live performance as changed.
    void refreshPerformanceSelector(bool dirtyMark, bool force);

    // Which document an open save, delete or unsaved-changes dialog concerns.
    enum class PresetModalTarget : std::int32_t
    {
        SynthPreset = 0,
        ChordBank = 1,
        PhraseBank = 2,
        Performance = 3
    };

    // ---- Polling and pad feedback (PluginEditorPolling.cpp) ---------------------------------------
    // wired by the constructor
    void handleChordHoldReleased();
    void openChordSearchForPad(int pad);
    void handlePhraseHoldReleased();
    void showStrumEditor();
    void handlePhrasePadPressed(int pad);
    void handlePhrasePadGlowLit(int pad);
    void handlePhrasePadsChanged(const zavrin::PadSelection<16>& pads);
    void handlePhraseEditorUsed();
    void handleLfoTabChosen(int tab);
    void handleChordPadChanged(int pad);
    void handleChordCaptured(const zavrin::Chord& chord);
    void handleChordCaptureUpdate(int pad, const zavrin::Engine::ChordCaptureUpdate& update);
    void handleChordEditModeChanged(bool on);
    void handleChordSelectionChanged();
    void handleChordPadNotification(int pad, bool pressed, bool quiet);
    void handlePhrasePadNotification(int pad, bool pressed, bool quiet);
    void handleReleaseAllHeldPads();
    void handleReleaseHeldPhrasePads();
    void handleReleaseHeldChordPads();
    // Which chord pad a MIDI keyboard captures into now.
    void refreshChordEditContext();
    // One poll now, as the window's timer runs it; tests and the screenshot tool call it directly.
    void poll() { timerCallback(); }
    // Brings a resting poll back to its full pace, its next tick at once (see WindowPollRules.h).
    void wakePoll();
    bool pollResting() const;
    int pollIntervalMs() const { return getTimerInterval(); }
    // Whether anything the poll shows moved on its last tick.
    bool pollSawMovement(float meterLevel, bool ringsMove) const;
    // Steps of the poll.
    void followSynthModeChange(bool simplified);
    void pollPlayhead();
    void pollHostSync();
    void pollRatchetButtons();
    void pollModulationRings();

    // ---- Keyboard playing, MIDI learn, piano mode, MIDI inputs (PluginEditorInput.cpp) -------------
    // wired by the constructor
    void applyGridLayoutChange();
    void setMidiLearnMode(bool on);
    void handlePianoModeToggled(bool on);
    void handleMidiCcLearned(const juce::String& targetLabel, int controller);
    void handleMidiNoteLearned(const juce::String& targetLabel, int note);
    void applyPianoMode(bool on);
    void releaseAllQwertyHeld();
    bool isAnyModalOpen() const;
    void autoEnableNewMidiDevices();
    // Stands in for the device-list notification this JUCE lacks: runs autoEnableNewMidiDevices when
    // the system's MIDI inputs change, for as long as the window lives.
    MidiDeviceListWatch midiDeviceWatch;
    // The settings dialog's and the crash course's MIDI device rows, brought in line with the inputs.
    void refreshMidiDeviceRows();
    // A learned mapping's notice in the notice toast; the armed control's outline goes.
    void showMappingNotice(const juce::String& text);
    // The side panel's LEARN X and LEARN Y buttons, shown exactly while learn mode is on.
    void showJoystickLearnButtons(bool on);
    // Playing by key-state edges, so auto-repeat never presses a pad again; shortcuts and hold toggles
    // by key presses.
    bool keyStateChanged(bool isKeyDown) override;
    bool keyPressed(const juce::KeyPress& key) override;
    // Whether a key is down, asked of isKeyDownOverride when a test set it.
    bool isKeyDown(int keyCode) const;
    // Whether the keyboard focus is in a value list a selector of this window opened.
    bool dropdownFocusedFromWindow() const;
    bool undoOnEditedGrid();
    bool copySelectedPhrase();
    bool pasteIntoSelectedPhrases();

    // ---- Documents, synth mode, header actions (PluginEditorDocuments.cpp) -------------------------
    // wired by the constructor
    void openSettings();
    void openDownloadPage();
    void reopenCrashCourse();
    // Opens the feedback mail to `feedbackAddress`; says in a notice when no mail could be opened.
    void openFeedbackMail();
    void handlePerformanceSelectorChange();
    void handleSaveRequest(PresetModalTarget target);
    void handleSaveAsRequest(PresetModalTarget target);
    void handleDeleteRequest(PresetModalTarget target);
    void requestDocumentSwitch(PresetModalTarget target, std::function<void()> doSwitch);
    void returnFocusToWindow();
    void showMidiMappingsClearedNotice();
    void showPrivacyFailureNotice();
    void showConsentNotice(zavrin::ConsentOutcome outcome);
    void handleInterfaceLevelChosen(bool simplified, bool firstRun);
    void handleHostSyncAnswer(bool on);
    void handleChordAssigned(int pad);
    void refreshModulationViews();
    void handlePhraseGridUsed(bool editModeOn);
    bool savePendingDocument(const juce::String& name, bool share, zavrin::PresetSaveMode mode);
    void deletePendingDocument();
    bool saveThenContinueSwitch(const juce::String& name, bool share, zavrin::PresetSaveMode mode, bool dontShowAgain);
    void discardAndContinueSwitch(bool dontShowAgain);
    void cancelPendingSwitch();
    void openClearAllConfirm();
    void clearAllMatrixCells(bool dontShowAgain);
    void confirmSimplifiedModeSwitch();
    // The one gate every switch of synth preset, bank or performance runs through: `doSwitch` runs at
    // once, or after the unsaved-changes dialog was answered.
    void requestPresetSwitch(PresetModalTarget target, bool dirty, bool skipPrompt, std::function<void()> doSwitch,
                             const juce::String& message = {});
    void requestSimplifiedModeChange(bool simplified);
    // Shows the chord-bank (0) or phrase-bank (1) help once.
    void maybeShowBankOrientation(int kind);
    // The mode dialog's Keep Mode, close, Escape or click outside: the mode stays.
    void cancelSimplifiedModeSwitch();
    // Routines the document flows share.
    void refreshDocumentSelectors();
    void refreshPerformanceViews();
    void syncSynthModeButtons();
    void focusFrontDialog();
    void showNotice(const juce::String& text);
    void runPendingSwitch();
    // Whether the live performance differs from the one last loaded, saved or made.
    bool performanceDiffersFromBaseline() const;
    // The synth page and the matrix page in the given mode, and the window laid out for it.
    void applySimplifiedModeToPanels(bool simplified);
    // A saved chord or phrase bank's grid leaves edit mode.
    void leaveBankEditModeAfterSave(PresetModalTarget target);

    // ---- Read by tests and by the parts that follow ------------------------------------------------
    std::int32_t lastPolyphony = 4;
    std::int32_t tickCounter = 0;
    std::int32_t initialRepaintTicks = 0;
    std::int32_t quietPollTicks = 0; // ticks in a row in which nothing moved
    std::int64_t pollTicks = 0;      // every tick since the window opened
    bool lastSimplifiedMode = false;
    bool lastPianoMode = false;
    ZavrinAudioProcessor& processor;
    juce::Component* activeGrid = nullptr;
    zavrin::ui::ModDisplayRegistry modDisplayRegistry;
    std::int32_t anyModulated = 0;
    ChordPadGrid chordGrid{processor};
    ChordPerformancePanel performancePanel{processor, &modDisplayRegistry};
    PhrasePadGrid phraseGrid{processor};
    PhraseEditorComponent phraseEditor{processor};
    SynthSettingsPanel synthPanel{processor, &modDisplayRegistry};
    zavrin::ui::ModMatrixPanel modMatrixPanel{processor, &modDisplayRegistry};
    zavrin::ui::LfoPanel lfoPanel{processor};
    TransportFooterComponent footer{processor};
    zavrin::ui::Button settingsButton{"settings", zavrin::ButtonSize::Medium};
    zavrin::ui::Button helpButton{"help", zavrin::ButtonSize::Medium};
    zavrin::ui::Button feedbackButton{"Send Feedback", zavrin::ButtonSize::Medium};
    // The build's feedback address (tests set another).
    std::string feedbackAddress = zavrin::ui::configuredFeedbackAddress();
    zavrin::ui::Button updateButton{"UPDATE AVAILABLE", zavrin::ButtonSize::Medium};
    std::shared_ptr<std::atomic<bool>> aliveToken = std::make_shared<std::atomic<bool>>(true);
    zavrin::ui::Selector performanceSelector;
    zavrin::ui::Button savePerformanceButton{"save", zavrin::ButtonSize::Medium};
    zavrin::ui::Button savePerformanceAsButton{"Save As", zavrin::ButtonSize::Medium};
    zavrin::ui::Button deletePerformanceButton{"delete", zavrin::ButtonSize::Medium};
    std::vector<zavrin::ui::PresetMenuEntry> performanceMenuEntries;
    std::int32_t performanceMenuSelectedId = 0;
    SettingsModal settingsModal{processor};
    OrientationModal orientationModal{processor};
    BankOrientationModal bankOrientationModal;
    ChordSearchModal chordSearchModal{processor};
    zavrin::ui::SavePresetModal savePresetModal;
    zavrin::ui::PresetDeleteConfirmModal presetDeleteModal;
    zavrin::ui::UnsavedChangesModal unsavedChangesModal;
    zavrin::ui::ModMatrixClearAllConfirmModal clearAllModal;
    std::function<void()> pendingSwitch;
    PresetModalTarget pendingModalTarget = PresetModalTarget::SynthPreset;
    zavrin::ui::SimplifiedModeMismatchModal modeMismatchModal;
    bool pendingSimplifiedMode = false;
    MidiLearnOverlay midiLearnOverlay{processor};
    zavrin::ui::ToastComponent noticeToast;
    zavrin::ui::ToastComponent captureToast;
    bool midiWatchStarted = false;
    std::vector<juce::String> knownMidiInputs;
    zavrin::QwertyKeyMap keyMap;
    std::array<bool, 32> keyLatches{};
    bool bKeyHeldAtFocus = false;
    bool nKeyHeldAtFocus = false;
    std::function<bool(int)> isKeyDownOverride;
    float hostScale = 1.0f;
    float windowScale = 1.0f;
    std::array<bool, 8> keyEdgeState{};
    juce::Rectangle<int> phraseEditorCard, synthCard, lowerBand, chordGridArea, phraseGridArea;
    zavrin::ui::BackdropImageCache backdrop;

private:
    void timerCallback() override;
    void setUpHeader();
    // Processor hooks 1 to 5 (learning and chord capture), then 6 to 10 (pad notifications and
    // releases); the chord grid's last two callbacks are set between them.
    void installLearnAndCaptureHooks();
    void installPadHooks();
    void clearProcessorHooks();
    // Whether b and n are down as focus arrives, so that a hold key already held does not toggle.
    void sampleHoldKeysAtFocus();
    // The first-run crash course, shown once the window is built unless a dialog is already open.
    void maybeShowFirstRunCrashCourse();
    // The chord size (4, 5 or 6) handed to the step grid and the chord search when it changed.
    void syncChordSize();
    void applySynthModeAtOpening();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ZavrinAudioProcessorEditor)
};
