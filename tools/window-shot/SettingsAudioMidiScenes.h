#pragma once

#include <juce_graphics/juce_graphics.h>

class ZavrinAudioProcessorEditor;

// The Audio & MIDI tab of the settings dialog in the window pictures:
//     settings-audio-midi         standalone, three MIDI inputs with one switched off, the profile the
//                                 inputs suggest with its set-up hint, UNDO after an application
//     settings-audio-midi-hosted  as inside Ableton Live: the host's note, its inputs ticked and greyed,
//                                 the hint that says where to pick the controller in Live
//     settings-mapping-confirm    the confirmation APPLY opens over the dialog
//     settings-audio-midi-worst   eight inputs and the longest hint: the card keeps to the window and
//                                 the tab's rows scroll
// The standalone scenes stand a host with made-up MIDI inputs in for the window's (its audio is the
// window's own); the hosted one takes the host away and lists made-up connected inputs.
bool isSettingsAudioMidiScene(const juce::String& scene);

// Once the window shows: the host, a profile application, the dialog opened on the tab.
void showSettingsAudioMidiSceneMoment(ZavrinAudioProcessorEditor& editor, const juce::String& scene);
// True once the dialog (and the confirmation, for its scene) shows.
bool settingsAudioMidiSceneReady(ZavrinAudioProcessorEditor& editor, const juce::String& scene);
// Checks the picture: 0 when every check holds, else 1.
int checkSettingsAudioMidiScene(const juce::String& scene, const juce::Image& shot, ZavrinAudioProcessorEditor& editor,
                                float scale);
