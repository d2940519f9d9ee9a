#pragma once

#include "app/platform/StandaloneAudioHost.h"

#include <set>
#include <string>
#include <vector>

namespace zavrin::test
{

// The standalone application's MIDI side without ALSA: a list of inputs, which of them are open, and
// inputs that refuse to open. Its device manager is a real one that tests may give audio device
// types of their own.
class FakeMidiHost : public zavrin::ui::StandaloneAudioHost
{
public:
    juce::AudioDeviceManager& deviceManager() override { return manager; }
    int maxOutputChannels() const override { return 2; }
    void saveDeviceState() override { ++saves; }
    juce::Array<juce::MidiDeviceInfo> availableMidiInputs() const override { return inputs; }
    bool isMidiInputEnabled(const juce::String& identifier) override
    {
        return enabled.count(identifier.toStdString()) > 0;
    }
    void setMidiInputEnabled(const juce::String& identifier, bool on) override
    {
        const std::string id = identifier.toStdString();
        enableCalls.push_back(id);
        if (!on)
            enabled.erase(id);
        else if (refusing.count(id) == 0)
            enabled.insert(id);
    }

    void plugIn(const char* name, const std::string& identifier)
    {
        inputs.add(juce::MidiDeviceInfo(juce::String::fromUTF8(name), juce::String(identifier)));
    }
    void pullOut(const std::string& identifier)
    {
        inputs.removeIf([&](const juce::MidiDeviceInfo& d) { return d.identifier.toStdString() == identifier; });
        enabled.erase(identifier);
    }

    juce::AudioDeviceManager manager;
    juce::Array<juce::MidiDeviceInfo> inputs;
    std::set<std::string> enabled;
    std::set<std::string> refusing;
    std::vector<std::string> enableCalls;
    int saves = 0;
};

} // namespace zavrin::test
