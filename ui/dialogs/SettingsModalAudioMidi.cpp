// The settings dialog's Audio & MIDI tab: the standalone application's audio device rows, then the
// tab's MIDI rows (SettingsAudioMidiTab), which scroll when the card is limited to the window, and
// the controller-mapping confirmation laid over the whole dialog.

#include "ui/dialogs/SettingsModal.h"

#include "app/platform/StandaloneAudioHost.h"

#include <algorithm>

namespace
{
constexpr int kAudioDevicePanelGap = 28;
} // namespace

void SettingsModal::buildAudioMidiTab()
{
    addChildComponent(audioMidiTab);
    addChildComponent(audioMidiTab.mappingConfirm);
    audioMidiTab.onLayoutNeeded = [this] { applyLayout(); };
    audioMidiTab.onMappingsCleared = [this]
    {
        if (onMappingsCleared)
            onMappingsCleared();
    };
}

void SettingsModal::createAudioDevicePanel()
{
    if (audioDevicePanel != nullptr)
        return;
    if (auto* host = zavrin::ui::standaloneAudioHost())
    {
        audioDevicePanel = std::make_unique<zavrin::ui::AudioDeviceSettings>(*host);
        addAndMakeVisible(*audioDevicePanel);
        record("audioDevicePanel");
    }
}

int SettingsModal::audioMidiContentHeight() const
{
    return (audioDevicePanel != nullptr ? kAudioDevicePanelHeight + kAudioDevicePanelGap : 0)
           + audioMidiTab.contentHeight();
}

void SettingsModal::layoutAudioMidiTab(juce::Rectangle<int> tabArea)
{
    juce::Rectangle<int> area = tabArea.withWidth(zavrin::ui::kSettingsContentWidth);
    if (audioDevicePanel != nullptr)
    {
        audioDevicePanel->setBounds(area.removeFromTop(std::min(kAudioDevicePanelHeight, area.getHeight())));
        area.removeFromTop(std::min(kAudioDevicePanelGap, area.getHeight()));
    }
    // The scroll bar, when the rows need one, sits in the card's right margin.
    audioMidiTab.setBounds(area.withWidth(area.getWidth() + zavrin::ui::SettingsAudioMidiTab::kScrollBarRoom));
    audioMidiTab.mappingConfirm.setBounds(getLocalBounds());
}

void SettingsModal::showAudioMidiTab(bool shown)
{
    if (audioDevicePanel != nullptr)
        audioDevicePanel->setVisible(shown);
    audioMidiTab.setShown(shown);
}

void SettingsModal::refreshAudioMidiControls()
{
    audioMidiTab.refreshLiveControls();
}

void SettingsModal::forgetControllerMappingChoice()
{
    audioMidiTab.profileChosenByUser = false;
}

void SettingsModal::rebuildMidiDeviceRows()
{
    record("rebuildMidiDeviceRows()");
    audioMidiTab.rebuildMidiDeviceRows();
}

void SettingsModal::refreshControllerMappingSelectionFromDevices()
{
    record("refreshControllerMappingSelectionFromDevices()");
    audioMidiTab.refreshControllerMappingSelectionFromDevices();
}

void SettingsModal::refreshControllerMappingControls()
{
    record("refreshControllerMappingControls()");
    audioMidiTab.refreshControllerMappingControls();
}
