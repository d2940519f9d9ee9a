// Playing from the computer keyboard, MIDI learn, piano mode and the MIDI inputs of the standalone app.
#include "ui/main/PluginEditor.h"

void ZavrinAudioProcessorEditor::applyPianoMode(bool) {}

void ZavrinAudioProcessorEditor::releaseAllQwertyHeld() {}

bool ZavrinAudioProcessorEditor::isAnyModalOpen() const
{
    return false;
}

void ZavrinAudioProcessorEditor::autoEnableNewMidiDevices() {}

// ---- Wired by the constructor; filled by the parts that answer them -------------------------------

void ZavrinAudioProcessorEditor::applyGridLayoutChange() {}

void ZavrinAudioProcessorEditor::setMidiLearnMode(bool) {}

void ZavrinAudioProcessorEditor::handlePianoModeToggled(bool) {}

void ZavrinAudioProcessorEditor::handleMidiCcLearned(const juce::String&, int) {}

void ZavrinAudioProcessorEditor::handleMidiNoteLearned(const juce::String&, int) {}
