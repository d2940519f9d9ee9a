#pragma once

#include <juce_graphics/juce_graphics.h>

class ZavrinAudioProcessorEditor;

// The settings dialog's General tab, opened from the header's gear:
//     settings-general         in the standalone app (General 614 high, no Host DAW row)
//     settings-general-hosted  a processor that runs inside a plug-in host, its main window in a plain
//                              window of its own (General 666 high, with the Host DAW row)
bool isSettingsGeneralScene(const juce::String& scene);
// Whether the scene's processor runs inside a plug-in host.
bool settingsSceneIsHosted(const juce::String& scene);

// Checks what the X server shows of the dialog: 0 when every check holds, else 1.
int checkSettingsGeneralScene(const juce::String& scene, const juce::Image& shot, ZavrinAudioProcessorEditor& editor,
                              float scale);
