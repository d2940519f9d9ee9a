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

// ---- Wired by the constructor; filled by the parts that answer them -------------------------------

void ZavrinAudioProcessorEditor::openSettings() {}

void ZavrinAudioProcessorEditor::openDownloadPage() {}

void ZavrinAudioProcessorEditor::reopenCrashCourse() {}

void ZavrinAudioProcessorEditor::openFeedbackMail() {}

void ZavrinAudioProcessorEditor::handlePerformanceSelectorChange() {}

void ZavrinAudioProcessorEditor::handleSaveRequest(PresetModalTarget) {}

void ZavrinAudioProcessorEditor::handleSaveAsRequest(PresetModalTarget) {}

void ZavrinAudioProcessorEditor::handleDeleteRequest(PresetModalTarget) {}

void ZavrinAudioProcessorEditor::requestDocumentSwitch(PresetModalTarget target, std::function<void()> doSwitch)
{
    requestPresetSwitch(target, false, false, std::move(doSwitch));
}

// Computer-keyboard playing resumes once a dialog answered or closed.
void ZavrinAudioProcessorEditor::returnFocusToWindow()
{
    if (isShowing())
        grabKeyboardFocus();
}

void ZavrinAudioProcessorEditor::showMidiMappingsClearedNotice() {}

void ZavrinAudioProcessorEditor::showPrivacyFailureNotice() {}

void ZavrinAudioProcessorEditor::showConsentNotice(zavrin::ConsentOutcome) {}

void ZavrinAudioProcessorEditor::handleInterfaceLevelChosen(bool, bool) {}

void ZavrinAudioProcessorEditor::handleHostSyncAnswer(bool) {}

void ZavrinAudioProcessorEditor::handleChordAssigned(int) {}

void ZavrinAudioProcessorEditor::refreshModulationViews() {}

void ZavrinAudioProcessorEditor::handlePhraseGridUsed(bool) {}

bool ZavrinAudioProcessorEditor::savePendingDocument(const juce::String&, bool, zavrin::PresetSaveMode)
{
    return false;
}

void ZavrinAudioProcessorEditor::deletePendingDocument() {}

bool ZavrinAudioProcessorEditor::saveThenContinueSwitch(const juce::String&, bool, zavrin::PresetSaveMode, bool)
{
    return false;
}

void ZavrinAudioProcessorEditor::discardAndContinueSwitch(bool) {}

void ZavrinAudioProcessorEditor::cancelPendingSwitch() {}

void ZavrinAudioProcessorEditor::openClearAllConfirm() {}

void ZavrinAudioProcessorEditor::clearAllMatrixCells(bool) {}

void ZavrinAudioProcessorEditor::confirmSimplifiedModeSwitch() {}
