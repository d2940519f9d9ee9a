/*
 * Keeps one process-wide host pointer behind a setter and getter, and answers the default MIDI
 * input calls from the host's own device manager.
 */
#include "app/platform/StandaloneAudioHost.h"

namespace zavrin::ui
{
namespace
{
// Message thread only, so a plain pointer.
StandaloneAudioHost* currentHost = nullptr;
} // namespace

void setStandaloneAudioHost(StandaloneAudioHost* host)
{
    // Nothing here deletes the host; null clears the pointer.
    currentHost = host;
}

bool StandaloneAudioHost::isMidiInputEnabled(const juce::String& identifier)
{
    return deviceManager().isMidiInputDeviceEnabled(identifier);
}

void StandaloneAudioHost::setMidiInputEnabled(const juce::String& identifier, bool enabled)
{
    deviceManager().setMidiInputDeviceEnabled(identifier, enabled);
}

StandaloneAudioHost* standaloneAudioHost()
{
    return currentHost;
}

} // namespace zavrin::ui
