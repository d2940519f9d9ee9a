// The window's 33 ms poll and its answers to the processor's hooks and the pads' callbacks.
#include "ui/main/PluginEditor.h"

void ZavrinAudioProcessorEditor::timerCallback() {}

void ZavrinAudioProcessorEditor::refreshChordEditContext() {}
