// The settings dialog's Audio & MIDI tab: the standalone application's audio device rows, the MIDI
// section (activity lamp, device rows and their notices), the controller-mapping rows with their
// confirmation dialog, and the MIDI input channel.

#include "ui/dialogs/SettingsModal.h"

#include "app/platform/StandaloneAudioHost.h"

#include <algorithm>

namespace
{
// The tab without its device rows: the "MIDI" header (41), the lamp row (28) and its gap (8); the
// audio-device panel adds its 189 and a 28 gap.
constexpr int kMidiSectionTop = 41 + 28 + 8;
constexpr int kAudioDevicePanelGap = 28;
} // namespace

void SettingsModal::buildAudioMidiTab()
{
    // The lamp's row is laid out with the MIDI rows; until then it only runs while the dialog shows
    // and reads no counter.
    addChildComponent(midiActivityLamp);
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
    return kMidiSectionTop + (audioDevicePanel != nullptr ? kAudioDevicePanelHeight + kAudioDevicePanelGap : 0);
}

void SettingsModal::layoutAudioMidiTab(juce::Rectangle<int> tabArea)
{
    juce::Rectangle<int> area = tabArea.withWidth(zavrin::ui::kSettingsContentWidth);
    if (audioDevicePanel != nullptr)
    {
        audioDevicePanel->setBounds(area.removeFromTop(std::min(kAudioDevicePanelHeight, area.getHeight())));
        area.removeFromTop(std::min(kAudioDevicePanelGap, area.getHeight()));
    }
}

void SettingsModal::showAudioMidiTab(bool shown)
{
    if (audioDevicePanel != nullptr)
        audioDevicePanel->setVisible(shown);
}

void SettingsModal::refreshAudioMidiControls()
{
    // The velocity-sensitivity buttons and the MIDI channel selector, from the live state.
}

void SettingsModal::forgetControllerMappingChoice()
{
    // The controller-mapping selection is preselected from the devices again on every opening.
}

void SettingsModal::rebuildMidiDeviceRows()
{
    record("rebuildMidiDeviceRows()");
}

void SettingsModal::refreshControllerMappingSelectionFromDevices()
{
    record("refreshControllerMappingSelectionFromDevices()");
}

void SettingsModal::refreshControllerMappingControls()
{
    record("refreshControllerMappingControls()");
}
