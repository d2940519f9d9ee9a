#pragma once

#include "app/processor/ZavrinAudioProcessor.h"
#include "ui/dialogs/AudioDeviceSettings.h"
#include "ui/dialogs/ConsentOutcome.h"
#include "ui/dialogs/StandInDialog.h"
#include "ui/toolkit/Button.h"
#include "ui/toolkit/Checkbox.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

// The global settings dialog. Until its pages exist it shows a card with the synth-mode buttons, the
// window-layout answers and a close button, records the steps of opening in `calls`, and answers the
// window through its callbacks.
class SettingsModal : public zavrin::ui::StandInDialog, private juce::Timer
{
public:
    explicit SettingsModal(ZavrinAudioProcessor& processor);
    ~SettingsModal() override;

    std::function<void()> onClosed;
    std::function<void()> onMidiMappingsCleared;
    std::function<void()> onPrivacyChoiceFailed;
    std::function<void(zavrin::ConsentOutcome)> onConsentChangeFinished;
    std::function<void(bool)> onSynthModeChosen;
    std::function<void()> onGridLayoutChanged;
    std::function<void()> onWindowScaleChanged;

    void open();
    void rebuildMidiDeviceRows();
    void refreshControllerMappingSelectionFromDevices();
    void refreshControllerMappingControls();
    void setActiveTab(int tab);
    void refreshOnlineServicesRows();
    void refreshWindowScaleAutoLabel();
    void refreshLiveControls();

    // ---- Answers (the card's buttons call some of them) ------------------------------------------
    void close();
    void clearMidiMappings();
    void reportPrivacyChoiceFailed();
    void finishConsentChange(zavrin::ConsentOutcome outcome);
    // Stores the global setting, saves the settings file and tells the window.
    void chooseGridLayout(bool swapped);
    void chooseWindowScale(int uiScale);

    ZavrinAudioProcessor& processor;
    int activeTab = 0;
    zavrin::ui::Button simplifiedButton{"SIMPLIFIED", zavrin::ButtonSize::Medium};
    zavrin::ui::Button advancedButton{"ADVANCED", zavrin::ButtonSize::Medium};
    zavrin::ui::Button swapGridsButton{"SWAP GRIDS", zavrin::ButtonSize::Medium};
    zavrin::ui::Button closeButton{"CLOSE", zavrin::ButtonSize::Medium};
    zavrin::ui::Button restoreButton{"RESTORE", zavrin::ButtonSize::Medium};
    // The toggles that opening switches off without notification.
    std::array<std::unique_ptr<zavrin::ui::AuditableToggleButton>, 8> resetToggles;
    // The standalone application's audio output, made by the first opening while a standalone
    // host exists and kept from then on; none inside a plug-in host.
    std::unique_ptr<zavrin::ui::AudioDeviceSettings> audioDevicePanel;

    // Repeats an action while the dialog shows.
    struct ActionTimer : juce::Timer
    {
        std::function<void()> tick;
        void timerCallback() override
        {
            if (tick)
                tick();
        }
    };
    ActionTimer onlineServicesTimer;

    // Every step of opening and every operation call, in order.
    std::vector<juce::String> calls;

    void resized() override;

    // The room the audio-device panel takes in the card.
    static constexpr int kAudioDevicePanelHeight = 189;

private:
    void timerCallback() override;
    void dismiss(zavrin::ExitKind kind) override;
    void record(const juce::String& call) { calls.push_back(call); }
};
