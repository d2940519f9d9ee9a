#pragma once

#include <juce_graphics/juce_graphics.h>

class ZavrinAudioProcessorEditor;

// The chord search dialog's scenes of the window pictures, opened by the window's own opener:
//     chord-search           a pad holding C#m7 a step below root position: its results, the first a
//                            two-line row ("Also known as: ...") selected, and "-3rd Inversion"
//     chord-search-captured  the same dialog showing a chord captured from a MIDI keyboard that names
//                            no library chord: "CUSTOM CHORD" with its notes as the pad label
bool isChordSearchScene(const juce::String& scene);
void showChordSearchSceneMoment(ZavrinAudioProcessorEditor& editor, const juce::String& scene);
bool chordSearchSceneReady(ZavrinAudioProcessorEditor& editor, const juce::String& scene);
// Checks the picture: the dimmed window round the card, the orange selected row and the dialog's
// state. 0 when every check holds, else 1.
int checkChordSearchScene(const juce::String& scene, const juce::Image& shot, ZavrinAudioProcessorEditor& editor,
                          float scale);
