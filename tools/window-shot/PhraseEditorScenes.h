#pragma once

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <memory>

class ZavrinAudioProcessor;
class ZavrinAudioProcessorEditor;

// The phrase editor's scenes of the window pictures:
//     phrase-editor    the steps tab on a phrase that plays and was improvised: the playhead, ghost
//                      cells where the playing variant differs, and a loop of steps 4 to 13
//     phrase-velocity  the velocity tab with five voices
//     phrase-strum     the strum tab
// Staged as the processor reaches the window: the pad's phrase in the engine, the sequencer state the
// poll reads, the chord size, and the tab chosen by the editor's own tab switch. The returned timer
// stages it again for as long as it lives whenever the start-up restore of the instrument's state has
// replaced it since.

bool isPhraseEditorScene(const juce::String& scene);
std::unique_ptr<juce::Timer> stagePhraseEditorScene(ZavrinAudioProcessor& processor, ZavrinAudioProcessorEditor& editor,
                                                    const juce::String& scene);
// Whether the window has taken the scene in: the pad's phrase in the editor, the tab, and for the
// playing scene the overlay and playhead the poll reads.
bool phraseEditorSceneShows(ZavrinAudioProcessorEditor& editor, const juce::String& scene);
// Checks the picture of a scene: 0 when what it must show is there, 1 otherwise.
int checkPhraseEditorPicture(const juce::Image& shot, ZavrinAudioProcessorEditor& editor, float scale,
                             const juce::String& scene);
