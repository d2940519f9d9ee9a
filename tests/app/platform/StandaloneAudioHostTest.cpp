#include "app/platform/StandaloneAudioHost.h"

#include <gtest/gtest.h>

namespace zavrin::ui
{
namespace
{

// A host over a device manager that was never opened, as on a machine without MIDI hardware.
struct BareHost final : StandaloneAudioHost
{
    juce::AudioDeviceManager& deviceManager() override { return manager; }
    int maxOutputChannels() const override { return 0; }
    void saveDeviceState() override {}
    juce::Array<juce::MidiDeviceInfo> availableMidiInputs() const override { return {}; }
    juce::AudioDeviceManager manager;
};

TEST(StandaloneAudioHost, MidiInputsAreOpenedThroughTheDeviceManager)
{
    juce::MessageManager::getInstance();
    BareHost host;
    // An input the system does not have cannot be opened: it stays disabled, as the device manager
    // reports it.
    for (const char* id : {"no-such-input", ""})
    {
        SCOPED_TRACE(id);
        host.setMidiInputEnabled(id, true);
        EXPECT_FALSE(host.isMidiInputEnabled(id));
        EXPECT_FALSE(host.manager.isMidiInputDeviceEnabled(id));
    }
    host.setMidiInputEnabled("no-such-input", false);
    EXPECT_FALSE(host.isMidiInputEnabled("no-such-input"));
}

} // namespace
} // namespace zavrin::ui
