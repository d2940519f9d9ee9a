#pragma once

#include <juce_graphics/juce_graphics.h>

class ZavrinAudioProcessorEditor;

// The settings dialog's Privacy tab in the window pictures:
//     settings-privacy   the dialog opened from the gear on its Privacy tab, sharing on, as a new user's
//                        first window starts it
//     settings-withdraw  the same, the sharing switch clicked: the withdraw confirmation over the
//                        dialog with "Delete my existing anonymous data" ticked
bool isPrivacyScene(const juce::String& scene);

// Once the window shows: opens the settings dialog from the gear and shows the Privacy tab.
void showPrivacySceneMoment(ZavrinAudioProcessorEditor& editor);
// True once the moment the picture checks is in place; for the withdraw scene it clicks the switch
// once sharing shows, then ticks the confirmation's box.
bool privacySceneReady(ZavrinAudioProcessorEditor& editor, const juce::String& scene);
// Checks the picture of a Privacy scene: 0 when every check holds, else 1.
int checkPrivacyScene(const juce::String& scene, const juce::Image& shot, ZavrinAudioProcessorEditor& editor,
                      float scale);
