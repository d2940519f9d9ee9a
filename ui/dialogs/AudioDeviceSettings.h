#pragma once

#include "app/platform/StandaloneAudioHost.h"
#include "ui/toolkit/SectionHeader.h"
#include "ui/toolkit/Selector.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace zavrin::ui
{

// Where the panel's parts go in a W by H panel: the header on top, then the output device, sample
// rate and buffer size rows, each a label on the left and a 200 x 28 selector at the right (centred
// over the overflow when the panel is narrower). Sizes are never negative.
struct AudioDeviceSettingsLayout
{
    juce::Rectangle<int> header;
    std::array<juce::Rectangle<int>, 3> labels;
    std::array<juce::Rectangle<int>, 3> selectors;
};
AudioDeviceSettingsLayout layoutAudioDeviceSettings(int width, int height, int headerInset);

// The standalone application's audio output: device, sample rate and buffer size, each picked from
// the device manager's lists and applied at once, then saved. It follows the device manager's
// changes, whoever makes them.
class AudioDeviceSettings : public juce::Component, private juce::ChangeListener
{
public:
    explicit AudioDeviceSettings(StandaloneAudioHost& host);
    ~AudioDeviceSettings() override;

    // Each rebuilds its list from the device manager and selects the current value, quietly.
    void refreshOutputDevice();
    void refreshSampleRates();
    void refreshBufferSizes();

    void resized() override;

    StandaloneAudioHost& host;
    // The host's device manager, kept so that the panel can leave it even while the host itself is
    // being taken down (the standalone window deletes its editor in its base's destructor).
    juce::AudioDeviceManager& manager;
    SectionHeader header{"Audio Device"};
    juce::Label outputDeviceLabel;
    Selector outputDeviceSelector;
    juce::Label sampleRateLabel;
    Selector sampleRateSelector;
    juce::Label bufferSizeLabel;
    Selector bufferSizeSelector;

    static constexpr int kSelectorWidth = 200;
    static constexpr int kSelectorHeight = 28;
    static constexpr int kRowHeight = 44;
    static constexpr int kRowGap = 8;

private:
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    // The type the current device belongs to, else the first; null when there is none.
    juce::AudioIODeviceType* deviceType() const;
    void outputDevicePicked();
    void sampleRatePicked();
    void bufferSizePicked();
    void apply(juce::AudioDeviceManager::AudioDeviceSetup setup);
    static void showList(Selector& selector);
};

} // namespace zavrin::ui
