#include "ui/dialogs/SettingsModal.h"

#include "app/platform/StandaloneAudioHost.h"

SettingsModal::SettingsModal(ZavrinAudioProcessor& owner)
    : StandInDialog(zavrin::SurfaceId::ModalGlobalSettings), processor(owner)
{
    title = "SETTINGS";
    message = "Synth mode, pad layout and the rest of the settings.";
    fields = {&restoreButton};
    answers = {&swapGridsButton, &simplifiedButton, &advancedButton, &closeButton};
    addAndMakeVisible(restoreButton);
    for (auto* child : answers)
        addAndMakeVisible(*child);
    for (auto& toggle : resetToggles)
        toggle = std::make_unique<zavrin::ui::AuditableToggleButton>("");
    simplifiedButton.onClick = [this]
    {
        if (onSynthModeChosen)
            onSynthModeChosen(true);
    };
    advancedButton.onClick = [this]
    {
        if (onSynthModeChosen)
            onSynthModeChosen(false);
    };
    swapGridsButton.onClick = [this] { chooseGridLayout(!processor.globalSettings.gridLayout); };
    closeButton.onClick = [this] { close(); };
}

SettingsModal::~SettingsModal()
{
    onlineServicesTimer.stopTimer();
    stopTimer();
}

void SettingsModal::open()
{
    record("open()");
    onlineServicesTimer.tick = [this] { refreshOnlineServicesRows(); };
    onlineServicesTimer.startTimer(1000);
    record("onlineServicesTimer(1000)");
    if (audioDevicePanel == nullptr)
        if (auto* host = zavrin::ui::standaloneAudioHost())
        {
            audioDevicePanel = std::make_unique<zavrin::ui::AudioDeviceSettings>(*host);
            addAndMakeVisible(*audioDevicePanel);
            cardHeight += kAudioDevicePanelHeight + 8;
            record("audioDevicePanel");
        }
    rebuildMidiDeviceRows();
    refreshWindowScaleAutoLabel();
    refreshLiveControls();
    for (auto& toggle : resetToggles)
        toggle->setToggleState(false, juce::dontSendNotification);
    record("togglesOff(8)");
    const auto& s = processor.globalSettings;
    const bool everyPromptOn =
        s.showUnsavedChangesPrompts && s.showModMatrixClearAllPrompts && s.showControllerMappingApplyPrompts;
    const bool nothingSeen = !s.hasCompletedOrientation && !s.hasSeenChordBankOrientation && !s.hasSeenPhraseBankOrientation;
    restoreButton.setEnabled(!(everyPromptOn && nothingSeen));
    record("restoreEnabled(" + juce::String(static_cast<int>(restoreButton.isEnabled())) + ")");
    refreshOnlineServicesRows();
    refreshControllerMappingSelectionFromDevices();
    refreshControllerMappingControls();
    parentSizeChanged();
    resized(); // the card may have grown for the audio-device panel while the size stayed
    setVisible(true);
    setActiveTab(0);
    toFront(true);
    grabKeyboardFocus();
    startTimer(33);
    record("timer(33)");
    zavrin::ui::reportSurfaceEntered(surface, zavrin::OpenReason::UserAction);
}

void SettingsModal::resized()
{
    StandInDialog::resized();
    if (audioDevicePanel != nullptr)
    {
        // Under the card's rows, above its answers.
        const auto card = cardBounds().reduced(20, 16);
        audioDevicePanel->setBounds(card.getX(), restoreButton.getBottom() + 8, card.getWidth(),
                                    kAudioDevicePanelHeight);
    }
}

void SettingsModal::rebuildMidiDeviceRows() { record("rebuildMidiDeviceRows()"); }
void SettingsModal::refreshControllerMappingSelectionFromDevices() { record("refreshControllerMappingSelectionFromDevices()"); }
void SettingsModal::refreshControllerMappingControls() { record("refreshControllerMappingControls()"); }
void SettingsModal::refreshOnlineServicesRows() { record("refreshOnlineServicesRows()"); }
void SettingsModal::refreshWindowScaleAutoLabel() { record("refreshWindowScaleAutoLabel()"); }
void SettingsModal::refreshLiveControls() { record("refreshLiveControls()"); }

void SettingsModal::setActiveTab(int tab)
{
    record("setActiveTab(" + juce::String(tab) + ")");
    activeTab = tab;
}

void SettingsModal::timerCallback() {}

void SettingsModal::close() { dismiss(zavrin::ExitKind::Close); }

void SettingsModal::dismiss(zavrin::ExitKind kind)
{
    onlineServicesTimer.stopTimer();
    stopTimer();
    hideAndReport(kind);
    if (onClosed)
        onClosed();
}

void SettingsModal::clearMidiMappings()
{
    if (onMidiMappingsCleared)
        onMidiMappingsCleared();
}

void SettingsModal::reportPrivacyChoiceFailed()
{
    if (onPrivacyChoiceFailed)
        onPrivacyChoiceFailed();
}

void SettingsModal::finishConsentChange(zavrin::ConsentOutcome outcome)
{
    if (onConsentChangeFinished)
        onConsentChangeFinished(outcome);
}

void SettingsModal::chooseGridLayout(bool swapped)
{
    processor.globalSettings.gridLayout = swapped;
    processor.saveGlobalSettings();
    if (onGridLayoutChanged)
        onGridLayoutChanged();
}

void SettingsModal::chooseWindowScale(int uiScale)
{
    processor.globalSettings.uiScale = static_cast<std::uint8_t>(std::clamp(uiScale, 0, 7));
    processor.saveGlobalSettings();
    if (onWindowScaleChanged)
        onWindowScaleChanged();
}
