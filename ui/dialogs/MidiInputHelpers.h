#pragma once

#include "app/platform/StandaloneAudioHost.h"
#include "midi/ControllerProfile.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What the settings dialog and the crash course share to get a MIDI controller working: switching
// the standalone application's inputs, the input names a controller profile is guessed from, which
// set-up advice applies, and the controller profile list. Message thread only.

namespace zavrin::ui
{

// The user's choices of switched-off inputs: at most this many, the newest kept.
inline constexpr std::size_t kMaxDisabledMidiInputs = 64;

// Opens or closes the input in the standalone application, saves the device state, and keeps
// `disabledInputs` (oldest first) in step: the identifier once as the newest entry when switched off
// (an empty one is not kept), nowhere when switched on. An identifier the device manager does not
// know still updates the list. The caller saves the global settings.
void setMidiInputEnabledByUser(StandaloneAudioHost& host, const juce::String& identifier, bool enabled,
                               std::vector<std::string>& disabledInputs);

// The names a controller profile is guessed from, in the platform's order: in the standalone
// application the inputs it has open; inside a plug-in host every connected input, since the host
// owns the ports.
std::vector<std::string> mappingDetectionDeviceNames();

// The connected MIDI inputs as a plug-in sees them: the override when set, else the system's list.
juce::Array<juce::MidiDeviceInfo> connectedMidiInputs();

// Which set-up advice applies: 0 the standalone application, 1 a plug-in host, 2 Ableton Live.
enum class ControllerSetupHost : std::int32_t
{
    Standalone = 0,
    OtherHost = 1,
    AbletonLive = 2,
};
ControllerSetupHost controllerSetupHost();

// Stand-ins for what the platform says, for tests; empty by default, and nothing in the program sets
// them. The connected inputs replace juce::MidiInput::getAvailableDevices(); the host kind replaces
// juce::PluginHostType's detection.
std::function<juce::Array<juce::MidiDeviceInfo>()>& connectedMidiInputsOverride();
std::function<juce::PluginHostType::HostType()>& pluginHostKindOverride();

// ---- The controller profile selector ----------------------------------------------------------------

// The item that asks for a choice; profile k (from 0, in menu order) is item k + 2.
inline constexpr int kNoControllerProfileItemId = 1;

// Fills a profile menu: "Select your controller" (id 1, selected without notification), then the
// profiles in menu order, the product's own first and a separator after them. A profile without a
// display name shows no item but keeps its place. Returns the profile ids in item order.
std::vector<std::string> fillControllerProfileSelector(juce::ComboBox& combo,
                                                       const std::vector<ControllerProfile>& profiles);

// The item to preselect: the guessed profile's; without a guess the applied profile's; else (or
// when the profile is not listed) the "Select your controller" item.
int controllerProfileItemId(const std::string& guess, const std::string& activeProfileId,
                            const std::vector<std::string>& profileIds);

} // namespace zavrin::ui
