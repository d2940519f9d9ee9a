#pragma once

#include <juce_graphics/juce_graphics.h>

class ZavrinAudioProcessorEditor;

// The help and onboarding moments of the window pictures:
//     bank-help-chord     the chord-bank help, opened by the chord grid's EDIT button as a first
//                         entry into edit mode opens it
//     bank-help-phrase-2  the phrase-bank help opened the same way from the phrase grid, paged on to
//                         its second page with the phrase editor's tabs drawing
//     crash-course-0 .. crash-course-3
//                         the crash course reopened from the header's "?" button, on each step
//     crash-course-1-yes  step 1 answered Yes in the standalone app: three stand-in inputs, the lamp lit
//     crash-course-1-no   step 1 answered No: the computer keyboard
//     crash-course-1-yes-hosted
//                         step 1 answered Yes inside Live: greyed inputs, the Live note, instruction 6
//                         and the host checkboxes
//     crash-course-mapping-confirm
//                         the confirmation APPLY opens over step 1
//     first-run           a real first start: the course opened by itself
//     tour-source         not a picture of the screen: the crash course's tour image, the window painted
//                         at scale 1.0 and its regions fitted onto the tour's tiles, written as a JPEG
bool isOnboardingScene(const juce::String& scene);
// The scene whose user data leaves the crash course unseen, so that it opens by itself.
bool isFirstRunScene(const juce::String& scene);
// Puts back what a scene replaced (the MIDI host and the host stand-ins); before the window goes.
void endOnboardingScene();

// Once the window shows: enters edit mode through the grid's own button.
void showOnboardingSceneMoment(ZavrinAudioProcessorEditor& editor, const juce::String& scene);
// True once the moment the picture checks is in place (the help on the wanted page).
bool onboardingSceneReady(ZavrinAudioProcessorEditor& editor, const juce::String& scene);
// Checks the picture of a help scene: 0 when every check holds, else 1.
int checkOnboardingScene(const juce::String& scene, const juce::Image& shot, ZavrinAudioProcessorEditor& editor,
                         float scale);

// The tour image from the window as it is now: 0 when written to `out`, else 1.
int writeTourSource(ZavrinAudioProcessorEditor& editor, const juce::File& out);
// The window's regions and the tour tiles they are drawn onto, in window and image pixels.
struct TourRegion
{
    juce::Rectangle<int> window;
    juce::Rectangle<int> tour;
};
juce::Image composeTourImage(const juce::Image& window);
