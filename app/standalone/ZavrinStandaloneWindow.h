#pragma once

// The standalone application's window: JUCE's standalone plug-in window around the processor's
// editor, with the processor running on an audio device through the window's plug-in holder. It is
// also the process-wide audio host the windows reach the device through.

#include "app/platform/StandaloneAudioHost.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <memory>

namespace zavrin::ui
{

// How every plug-in holder of the application is set up: on the application's settings, which it
// does not own; no preferred device or set-up; no fixed channel configurations (the processor's
// buses decide). Without a window nobody else opens MIDI inputs, so the headless holder opens them
// as they appear. With a window its editor does it, leaving out the inputs the player switched off;
// the holder opening every new input as well would switch those back on.
inline constexpr bool kHeadlessHolderOpensMidiInputs = true;
inline constexpr bool kWindowHolderOpensMidiInputs = false;
std::unique_ptr<juce::StandalonePluginHolder> makePluginHolder(juce::PropertySet* settings);

// The most output channels the processor of a holder plays into: 0 without a processor; else the
// outputs of the holder's first fixed channel configuration when it has one; else the channels of
// the processor's main output bus; else 0.
int maxOutputChannelsOf(const juce::StandalonePluginHolder& holder);

} // namespace zavrin::ui

class ZavrinStandaloneWindow : public juce::StandaloneFilterWindow, public zavrin::ui::StandaloneAudioHost
{
public:
    // Builds the holder (and with it the processor) on `settings`, set up as makePluginHolder does
    // except that the editor, not the holder, opens the MIDI inputs; and the editor in it. Uses the
    // native title bar.
    ZavrinStandaloneWindow(const juce::String& title, juce::Colour backgroundColour, juce::PropertySet* settings);
    ~ZavrinStandaloneWindow() override;

    // ---- zavrin::ui::StandaloneAudioHost -----------------------------------------------------------
    juce::AudioDeviceManager& deviceManager() override;
    int maxOutputChannels() const override;
    void saveDeviceState() override;
    juce::Array<juce::MidiDeviceInfo> availableMidiInputs() const override;
};
