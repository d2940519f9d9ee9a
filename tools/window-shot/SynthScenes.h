#pragma once

#include <juce_graphics/juce_graphics.h>

class ZavrinAudioProcessorEditor;

// The synth page's scenes of the window pictures:
//     synth-advanced     the advanced page on a user preset of its own with unsaved changes ("*",
//                        Save and Delete showing) and Voice 2 switched off (its section dimmed)
//     synth-preset-menu  the same with the synth preset menu open
//     synth-effects      the Filter on PIPE, REVERB selected, wet dots lit by LFO cells
//     synth-simplified   the simplified page with GRIT bypassed and two pairs in use
//     mod-matrix         the matrix page with several cells, amounts shown, a joystick cell selected
//     mod-matrix-clear-all  the same with the clear-all question open
//     lfo-shapes         the LFO page on LFO 2 (Bounce, a dotted eighth) with its shape menu open
bool isSynthScene(const juce::String& scene);

// Stages the scene before the window shows; false when the preset cannot be saved.
bool stageSynthScene(ZavrinAudioProcessorEditor& editor, const juce::String& scene);

// Once the window shows: opens the menu of the menu scene.
void showSynthSceneMoment(ZavrinAudioProcessorEditor& editor, const juce::String& scene);
// Whether the scene's moment shows: its menu or dialog is on screen.
bool synthSceneReady(ZavrinAudioProcessorEditor& editor, const juce::String& scene);

// Checks what the X server shows of the scene, each check on its own line; 0 when all hold.
int checkSynthScene(const juce::Image& shot, const juce::Image& painted, ZavrinAudioProcessorEditor& editor,
                    const juce::String& scene, float scale);
