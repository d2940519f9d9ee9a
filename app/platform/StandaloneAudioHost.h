#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace zavrin::ui
{

// What the standalone application offers the windows: its audio device and MIDI inputs. Inside a
// plug-in host there is none, and code that finds no host knows it runs as a plug-in.
class StandaloneAudioHost
{
public:
    virtual ~StandaloneAudioHost() = default;

    virtual juce::AudioDeviceManager& deviceManager() = 0;
    virtual int maxOutputChannels() const = 0;
    // Persists the current audio device set-up.
    virtual void saveDeviceState() = 0;
    virtual juce::Array<juce::MidiDeviceInfo> availableMidiInputs() const = 0;
    // Whether the device manager has the MIDI input open, and opening or closing it. They go
    // through the host so that tests can stand in for the system's MIDI devices.
    virtual bool isMidiInputEnabled(const juce::String& identifier);
    virtual void setMidiInputEnabled(const juce::String& identifier, bool enabled);
};

// The process-wide host: set by the standalone window when it is built, cleared (null) when it goes.
// Message thread only.
void setStandaloneAudioHost(StandaloneAudioHost* host);
// The host, or null when no standalone window exists.
StandaloneAudioHost* standaloneAudioHost();

} // namespace zavrin::ui
