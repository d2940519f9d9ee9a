// Choosing, saving, deleting and creating documents, switching the synth mode, and the header's actions.
#include "ui/main/PluginEditor.h"

void ZavrinAudioProcessorEditor::requestPresetSwitch(PresetModalTarget, bool, bool, std::function<void()> doSwitch,
                                                     const juce::String&)
{
    if (doSwitch)
        doSwitch();
}

void ZavrinAudioProcessorEditor::requestSimplifiedModeChange(bool) {}

void ZavrinAudioProcessorEditor::maybeShowBankOrientation(int) {}
