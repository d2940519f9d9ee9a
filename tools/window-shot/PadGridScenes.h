#pragma once

#include <juce_graphics/juce_graphics.h>

class ZavrinAudioProcessorEditor;

// Two moments of the chord pad grid for the window pictures, staged on the real grid once the
// window shows:
//     pad-states  edit mode with pads lit, queued at glow 0.5, lit and waiting, selected, two empty
//                 slots (one hovered, showing its plus) and a label too long for two lines
//     pad-drag    pad 1 dragged over slot 4 through the grid's drag controller: the card under the
//                 pointer, the marker on slot 4 and pads 2-4 moved one slot left
//     chord-bank-menu edit mode with the six chord edits (some off), an edited user bank ("*", Save)
//                 and the bank menu open: "User", "Global", "+ Create Chord Bank"
bool isPadGridScene(const juce::String& scene);
void stagePadGridScene(const juce::String& scene, ZavrinAudioProcessorEditor& editor);
// Steps a staged drag's animation on, as the window's poll would.
void stepPadGridScene(const juce::String& scene, ZavrinAudioProcessorEditor& editor);

// The chord bank menu's picture: the row and the open list over the window. 0 when every check holds.
int checkChordBankMenuScene(const juce::Image& shot, const juce::Image& painted, ZavrinAudioProcessorEditor& editor,
                            float scale);

// Checks the picture of a staged scene: 0 when every check holds, else 1.
int checkPadGridScene(const juce::String& scene, const juce::Image& shot, ZavrinAudioProcessorEditor& editor,
                      float scale);
