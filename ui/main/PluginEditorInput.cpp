// Playing from the computer keyboard, MIDI learn, piano mode and the MIDI inputs of the standalone app.
#include "ui/main/PluginEditor.h"

void ZavrinAudioProcessorEditor::applyPianoMode(bool) {}

void ZavrinAudioProcessorEditor::releaseAllQwertyHeld() {}

bool ZavrinAudioProcessorEditor::isAnyModalOpen() const
{
    return false;
}

void ZavrinAudioProcessorEditor::autoEnableNewMidiDevices() {}
