#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>

// Notices when the system's list of MIDI inputs changes (a keyboard plugged in or pulled out) by
// comparing the list about once a second on the message thread: this version of JUCE offers no
// notification of its own. The watch ends when its owner destroys it.
class MidiDeviceListWatch : private juce::Timer
{
public:
    static constexpr int kIntervalMs = 1000;

    MidiDeviceListWatch();
    ~MidiDeviceListWatch() override;

    // Remembers the list as it is now and from then on calls `onChange` after each change.
    void start(std::function<void()> onChange);
    bool isWatching() const { return isTimerRunning(); }

    // Compares the list now with the one seen last; on a difference remembers the new one and calls
    // `onChange`. Returns whether the list changed. The timer calls it; tests call it directly.
    bool checkNow();

    // Where the list comes from: the system's MIDI inputs, unless a test stands in for them.
    std::function<juce::Array<juce::MidiDeviceInfo>()> deviceList;

private:
    void timerCallback() override;

    std::function<void()> changed;
    juce::Array<juce::MidiDeviceInfo> lastSeen;

    JUCE_DECLARE_NON_COPYABLE(MidiDeviceListWatch)
};
