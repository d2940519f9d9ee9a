#pragma once

#include "app/processor/ZavrinAudioProcessor.h"
#include "ui/main/MidiDeviceListWatch.h"
#include "ui/main/MidiLearnOverlay.h"
#include "ui/main/PendingPanel.h"
#include "ui/main/rules/QwertyKeyMap.h"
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
// display and multiplied by the host's scale. Parts that are not built yet are PendingPanel stand-ins
// in their final places; the processor reaches the window only through its hooks.
class ZavrinAudioProcessorEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit ZavrinAudioProcessorEditor(ZavrinAudioProcessor& processor);
    ~ZavrinAudioProcessorEditor() override;

    void mouseDown(const juce::MouseEvent& event) override;
    void visibilityChanged() override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void setScaleFactor(float newScale) override;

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
    // Which chord pad a MIDI keyboard captures into now.
    void refreshChordEditContext();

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

    // ---- Documents, synth mode, header actions (PluginEditorDocuments.cpp) -------------------------
    // The one gate every switch of synth preset, bank or performance runs through: `doSwitch` runs at
    // once, or after the unsaved-changes dialog was answered.
    void requestPresetSwitch(PresetModalTarget target, bool dirty, bool skipPrompt, std::function<void()> doSwitch,
                             const juce::String& message = {});
    void requestSimplifiedModeChange(bool simplified);
    // Shows the chord-bank (0) or phrase-bank (1) help once.
    void maybeShowBankOrientation(int kind);

    // ---- Read by tests and by the parts that follow ------------------------------------------------
    std::int32_t lastPolyphony = 4;
    std::int32_t tickCounter = 0;
    std::int32_t initialRepaintTicks = 0;
    bool lastSimplifiedMode = false;
    bool lastPianoMode = false;
    ZavrinAudioProcessor& processor;
    juce::Component* activeGrid = nullptr;
    zavrin::ui::ModDisplayRegistry modDisplayRegistry;
    std::int32_t anyModulated = 0;
    PendingPanel chordGrid{"ChordPadGrid"};
    PendingPanel performancePanel{"ChordPerformancePanel"};
    PendingPanel phraseGrid{"PhrasePadGrid"};
    PendingPanel phraseEditor{"PhraseEditorComponent"};
    PendingPanel synthPanel{"SynthSettingsPanel"};
    PendingPanel modMatrixPanel{"ModMatrixPanel"};
    PendingPanel lfoPanel{"LfoPanel"};
    PendingPanel footer{"TransportFooterComponent"};
    zavrin::ui::Button settingsButton{"settings", zavrin::ButtonSize::Medium};
    zavrin::ui::Button helpButton{"help", zavrin::ButtonSize::Medium};
    zavrin::ui::Button feedbackButton{"Send Feedback", zavrin::ButtonSize::Medium};
    zavrin::ui::Button updateButton{"UPDATE AVAILABLE", zavrin::ButtonSize::Medium};
    std::shared_ptr<std::atomic<bool>> aliveToken = std::make_shared<std::atomic<bool>>(true);
    zavrin::ui::Selector performanceSelector;
    zavrin::ui::Button savePerformanceButton{"save", zavrin::ButtonSize::Medium};
    zavrin::ui::Button savePerformanceAsButton{"Save As", zavrin::ButtonSize::Medium};
    zavrin::ui::Button deletePerformanceButton{"delete", zavrin::ButtonSize::Medium};
    std::vector<zavrin::ui::PresetMenuEntry> performanceMenuEntries;
    std::int32_t performanceMenuSelectedId = 0;
    PendingPanel settingsModal{"SettingsModal"};
    PendingPanel orientationModal{"OrientationModal"};
    PendingPanel bankOrientationModal{"BankOrientationModal"};
    PendingPanel chordSearchModal{"ChordSearchModal"};
    PendingPanel savePresetModal{"SavePresetModal"};
    PendingPanel presetDeleteModal{"PresetDeleteConfirmModal"};
    PendingPanel unsavedChangesModal{"UnsavedChangesModal"};
    PendingPanel clearAllModal{"ModMatrixClearAllConfirmModal"};
    std::function<void()> pendingSwitch;
    PresetModalTarget pendingModalTarget = PresetModalTarget::SynthPreset;
    PendingPanel modeMismatchModal{"SimplifiedModeMismatchModal"};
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

private:
    void timerCallback() override;
    void setUpHeader();
    void installProcessorHooks();
    void clearProcessorHooks();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ZavrinAudioProcessorEditor)
};
