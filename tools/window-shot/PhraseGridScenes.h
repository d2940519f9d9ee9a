#pragma once

#include <juce_graphics/juce_graphics.h>

class ZavrinAudioProcessorEditor;

// Moments of the phrase pad grid for the window pictures, staged on the real grid once the window
// shows:
//     phrase-grid       pad 3 pressed and lit (breathing, as nothing steps), pad 7 waiting for its
//                       line, the triplet ratchet held by its key
//     phrase-edit       edit mode: pad 4's name editor open, unnamed phrases labelled "P<n>", two
//                       empty slots, a selection and UNDO
//     phrase-bank-menu  edit mode on a changed user bank, the six edit buttons (some disabled), the
//                       bank menu open
bool isPhraseGridScene(const juce::String& scene);
void stagePhraseGridScene(const juce::String& scene, ZavrinAudioProcessorEditor& editor);
// The moment after the window's layout settled: the menu opens.
void stepPhraseGridScene(const juce::String& scene, ZavrinAudioProcessorEditor& editor);
int checkPhraseGridScene(const juce::String& scene, const juce::Image& shot, ZavrinAudioProcessorEditor& editor,
                         float scale);
