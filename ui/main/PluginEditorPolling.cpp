// The window's 33 ms poll and its answers to the processor's hooks and the pads' callbacks.
#include "ui/main/PluginEditor.h"

void ZavrinAudioProcessorEditor::timerCallback() {}

void ZavrinAudioProcessorEditor::refreshChordEditContext() {}

// ---- Wired by the constructor; filled by the parts that answer them -------------------------------

void ZavrinAudioProcessorEditor::handleChordHoldReleased() {}

void ZavrinAudioProcessorEditor::openChordSearchForPad(int) {}

void ZavrinAudioProcessorEditor::handlePhraseHoldReleased() {}

void ZavrinAudioProcessorEditor::showStrumEditor() {}

void ZavrinAudioProcessorEditor::handlePhrasePadPressed(int) {}

void ZavrinAudioProcessorEditor::handlePhrasePadGlowLit(int) {}

void ZavrinAudioProcessorEditor::handlePhrasePadsChanged(const zavrin::PadSelection<16>&) {}

void ZavrinAudioProcessorEditor::handlePhraseEditorUsed() {}

void ZavrinAudioProcessorEditor::handleLfoTabChosen(int) {}

void ZavrinAudioProcessorEditor::handleChordPadChanged(int) {}

void ZavrinAudioProcessorEditor::handleChordCaptured(const zavrin::Chord&) {}

void ZavrinAudioProcessorEditor::handleChordCaptureUpdate(int, const zavrin::Engine::ChordCaptureUpdate&) {}

void ZavrinAudioProcessorEditor::handleChordEditModeChanged(bool) {}

void ZavrinAudioProcessorEditor::handleChordSelectionChanged() {}

void ZavrinAudioProcessorEditor::handleChordPadNotification(int, bool, bool) {}

void ZavrinAudioProcessorEditor::handlePhrasePadNotification(int, bool, bool) {}

void ZavrinAudioProcessorEditor::handleReleaseAllHeldPads() {}

void ZavrinAudioProcessorEditor::handleReleaseHeldPhrasePads() {}

void ZavrinAudioProcessorEditor::handleReleaseHeldChordPads() {}
