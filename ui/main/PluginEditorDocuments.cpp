// Choosing, saving, deleting and creating documents, switching the synth mode, and the header's actions.
#include "ui/main/PluginEditor.h"

#include "online/OnlineServicesSettingsDoc.h"
#include "presets/PresetDialogFields.h"
#include "presets/SwitchPrompt.h"
#include "ui/main/FeedbackMail.h"
#include "ui/main/rules/DocumentKindTexts.h"
#include "ui/main/rules/WindowScale.h"
#include "ui/main/rules/MakerLinks.h"
#include "ui/main/rules/NoticeTexts.h"
#include "ui/main/rules/SynthModeSwitchTexts.h"
#include "ui/toolkit/ExternalLinks.h"

#include <chrono>

namespace
{

using Target = ZavrinAudioProcessorEditor::PresetModalTarget;

// How long a delete waits for another instance that holds the preset folder.
constexpr std::chrono::milliseconds kDeleteLockWait{2000};

juce::String toJuce(std::string_view text)
{
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}

// The kind's texts; false for a target outside the four kinds.
bool textsFor(Target target, zavrin::ui::DocumentKindTexts& texts)
{
    return zavrin::ui::documentKindTexts(static_cast<int>(target), texts);
}

// Saves the live document of a kind; false, with nothing saved, for a target outside the four kinds.
bool saveDocumentOf(ZavrinAudioProcessor& processor, Target target, const juce::String& name, bool share,
                    zavrin::PresetSaveMode mode)
{
    switch (target)
    {
    case Target::SynthPreset:
        return processor.saveSynthPreset(name, share, mode);
    case Target::ChordBank:
        return processor.saveChordBank(name, share, mode);
    case Target::PhraseBank:
        return processor.savePhraseBank(name, share, mode);
    case Target::Performance:
        return processor.savePerformance(name, share, mode);
    }
    return false;
}

// The name, share and overwrite fields and the listed names the save and unsaved-changes dialogs get.
zavrin::ui::PresetDialogFields dialogFieldsFor(const ZavrinAudioProcessor& processor, Target target)
{
    const bool simplified = processor.engine.simplifiedMode;
    switch (target)
    {
    case Target::SynthPreset:
        return zavrin::ui::presetDialogFields<zavrin::SynthPresetDoc, zavrin::AuthoredInMode>(processor.synthPresets,
                                                                                              simplified);
    case Target::ChordBank:
        return zavrin::ui::presetDialogFields<zavrin::ChordBankDoc, zavrin::ui::ShowEveryPreset>(processor.chordBanks,
                                                                                                 simplified);
    case Target::PhraseBank:
        return zavrin::ui::presetDialogFields<zavrin::PhraseBankDoc, zavrin::ui::ShowEveryPreset>(
            processor.phraseBanks, simplified);
    case Target::Performance:
        return zavrin::ui::presetDialogFields<zavrin::PerformanceDoc, zavrin::AuthoredInMode>(processor.performances,
                                                                                              simplified);
    }
    return {};
}

// Removes the family's current document from its user folder while holding the folder's write guard;
// false, with nothing removed, when the guard is not had in time or the store refuses (a factory
// document, or one no longer listed once the folder is read again).
template <typename Doc>
bool removeBaselineDocument(zavrin::ui::PresetFamily<Doc>& family)
{
    zavrin::ui::PresetStore<Doc>& store = family.store;
    const typename zavrin::ui::PresetStore<Doc>::WriteGuard guard(store.writeLock(), store.lockFile(), kDeleteLockWait);
    if (!guard.obtained)
        return false;
    store.rescanUnlocked();
    return store.removeUnlocked(family.baseline.owner, family.baseline.id);
}

// Reads the store's folder again before a document is taken from it, so that a document another
// instance removed or replaced since the menu was built is not loaded from the old list. Writers
// replace files whole, so the list is read even when the folder stays busy.
template <typename Doc>
void rereadStore(zavrin::ui::PresetStore<Doc>& store)
{
    const typename zavrin::ui::PresetStore<Doc>::WriteGuard guard(store);
    store.rescanUnlocked();
}

// A copy of engine state the audio thread may change, taken under the engine lock.
template <typename T>
T copyUnderEngineLock(ZavrinAudioProcessor& processor, const T& field)
{
    const zavrin::EngineLockGuard guard(processor.engineLock);
    return field;
}

} // namespace

// ---- The unsaved-changes gate ---------------------------------------------------------------------

void ZavrinAudioProcessorEditor::requestPresetSwitch(PresetModalTarget target, bool dirty, bool skipPrompt,
                                                     std::function<void()> doSwitch, const juce::String& message)
{
    if (zavrin::switchRunsAtOnce(dirty, skipPrompt, processor.globalSettings.showUnsavedChangesPrompts))
    {
        if (doSwitch)
            doSwitch();
        return;
    }

    pendingModalTarget = target;
    // A switch still waiting is dropped here, unrun: only the newest request is answered.
    pendingSwitch = std::move(doSwitch);
    (void)message;
    unsavedChangesModal.setVisible(true);
}

void ZavrinAudioProcessorEditor::requestDocumentSwitch(PresetModalTarget target, std::function<void()> doSwitch)
{
    switch (target)
    {
    case PresetModalTarget::SynthPreset:
    {
        const bool untouched = zavrin::synthPresetIsUntouchedBlank(processor.synthPresets.baseline.id,
                                                                   processor.currentSynthPresetLiveParams(),
                                                                   processor.currentModMatrixCells());
        requestPresetSwitch(target, processor.synthPresetDiffersFromBaseline(), untouched, std::move(doSwitch));
        return;
    }
    case PresetModalTarget::ChordBank:
    case PresetModalTarget::PhraseBank:
    {
        const zavrin::SwitchPromptFlags flags =
            target == PresetModalTarget::ChordBank
                ? zavrin::chordBankSwitchPrompt(copyUnderEngineLock(processor, processor.engine.chords),
                                                processor.chordBanks.baseline)
                : zavrin::phraseBankSwitchPrompt(copyUnderEngineLock(processor, processor.engine.phrases),
                                                 processor.phraseBanks.baseline);
        requestPresetSwitch(target, flags.dirty, flags.skipPrompt, std::move(doSwitch));
        return;
    }
    case PresetModalTarget::Performance:
        requestPresetSwitch(target, performanceDiffersFromBaseline(), processor.isPerformanceUntouchedBlank(),
                            std::move(doSwitch));
        return;
    }
}

bool ZavrinAudioProcessorEditor::saveThenContinueSwitch(const juce::String& name, bool share,
                                                        zavrin::PresetSaveMode mode, bool dontShowAgain)
{
    // A failed save keeps the dialog open with the switch still waiting.
    if (!saveDocumentOf(processor, pendingModalTarget, name, share, mode))
        return false;
    discardAndContinueSwitch(dontShowAgain);
    return true;
}

void ZavrinAudioProcessorEditor::discardAndContinueSwitch(bool dontShowAgain)
{
    if (dontShowAgain)
    {
        processor.globalSettings.showUnsavedChangesPrompts = false;
        processor.saveGlobalSettings();
    }
    runPendingSwitch();
    refreshDocumentSelectors();
    syncSynthModeButtons();
    focusFrontDialog();
}

void ZavrinAudioProcessorEditor::cancelPendingSwitch()
{
    pendingSwitch = nullptr;
    refreshDocumentSelectors();
    syncSynthModeButtons();
    focusFrontDialog();
}

void ZavrinAudioProcessorEditor::runPendingSwitch()
{
    std::function<void()> run = std::move(pendingSwitch);
    pendingSwitch = nullptr;
    if (run)
        run();
}

// ---- The performance menu ------------------------------------------------------------------------

bool ZavrinAudioProcessorEditor::performanceDiffersFromBaseline() const
{
    return !(processor.captureCurrentPerformanceDoc() == processor.performances.baseline);
}

void ZavrinAudioProcessorEditor::handlePerformanceSelectorChange()
{
    const int itemId = performanceSelector.combo.getSelectedId();
    if (itemId < 1 || itemId > static_cast<int>(performanceMenuEntries.size()))
        return;
    const zavrin::ui::PresetMenuEntry chosen = performanceMenuEntries[static_cast<std::size_t>(itemId - 1)];

    // The selector shows the live performance again until the switch has run.
    refreshPerformanceSelector(performanceDiffersFromBaseline(), true);

    requestPresetSwitch(PresetModalTarget::Performance, performanceDiffersFromBaseline(),
                        processor.isPerformanceUntouchedBlank(), [this, chosen] {
                            if (chosen.isAction)
                                processor.createBlankPerformance();
                            else
                            {
                                rereadStore(processor.performances.store);
                                if (chosen.id.empty()
                                    || !processor.loadPerformance(chosen.owner, chosen.id,
                                                                  ZavrinAudioProcessor::ModeLoad::keepSynthMode))
                                {
                                    refreshPerformanceSelector(performanceDiffersFromBaseline(), true);
                                    return;
                                }
                            }
                            refreshPerformanceViews();
                            refreshPerformanceSelector(performanceDiffersFromBaseline(), true);
                        });
}

// ---- Saving, saving as, deleting -----------------------------------------------------------------

void ZavrinAudioProcessorEditor::handleSaveRequest(PresetModalTarget target)
{
    zavrin::ui::DocumentKindTexts texts;
    if (!textsFor(target, texts))
        return;
    const zavrin::ui::PresetDialogFields fields = dialogFieldsFor(processor, target);
    // A factory document is saved as a shared one, which the store refuses: the notice says so.
    if (!saveDocumentOf(processor, target, juce::String::fromUTF8(fields.name.c_str()), fields.shareDefault,
                        zavrin::PresetSaveMode::replaceCurrent))
        showNotice(toJuce(texts.saveFailureNotice));
    refreshDocumentSelectors();
    returnFocusToWindow();
}

void ZavrinAudioProcessorEditor::handleSaveAsRequest(PresetModalTarget target)
{
    zavrin::ui::DocumentKindTexts texts;
    if (!textsFor(target, texts))
        return;
    pendingModalTarget = target;
    savePresetModal.setVisible(true);
}

bool ZavrinAudioProcessorEditor::savePendingDocument(const juce::String& name, bool share,
                                                     zavrin::PresetSaveMode mode)
{
    const bool saved = saveDocumentOf(processor, pendingModalTarget, name, share, mode);
    refreshDocumentSelectors();
    if (saved)
        returnFocusToWindow();
    return saved;
}

void ZavrinAudioProcessorEditor::handleDeleteRequest(PresetModalTarget target)
{
    zavrin::ui::DocumentKindTexts texts;
    if (!textsFor(target, texts))
        return;
    pendingModalTarget = target;
    presetDeleteModal.setVisible(true);
}

void ZavrinAudioProcessorEditor::deletePendingDocument()
{
    const bool simplified = processor.engine.simplifiedMode;
    const zavrin::AuthoredInMode fitsMode{simplified};
    switch (pendingModalTarget)
    {
    case PresetModalTarget::SynthPreset:
    {
        auto& family = processor.synthPresets;
        const bool hadId = !family.baseline.id.empty();
        if (hadId && fitsMode(family.baseline) && removeBaselineDocument(family))
            processor.createBlankSynthPreset(simplified);
        refreshModulationViews();
        break;
    }
    case PresetModalTarget::ChordBank:
    {
        auto& family = processor.chordBanks;
        if (!family.baseline.id.empty() && removeBaselineDocument(family))
            processor.createBlankChordBank();
        break;
    }
    case PresetModalTarget::PhraseBank:
    {
        auto& family = processor.phraseBanks;
        if (!family.baseline.id.empty() && removeBaselineDocument(family))
            processor.createBlankPhraseBank();
        break;
    }
    case PresetModalTarget::Performance:
    {
        auto& family = processor.performances;
        if (!family.baseline.id.empty() && fitsMode(family.baseline) && removeBaselineDocument(family))
            processor.createBlankPerformance();
        refreshPerformanceViews();
        break;
    }
    }
    refreshPerformanceSelector(performanceDiffersFromBaseline(), false);
    returnFocusToWindow();
}

// ---- Routines the flows share ----------------------------------------------------------------------

void ZavrinAudioProcessorEditor::refreshDocumentSelectors()
{
    const zavrin::DirtyState dirty = processor.currentDirtyState();
    refreshPerformanceSelector(dirty.performance, true);
}

void ZavrinAudioProcessorEditor::refreshModulationViews() {}

void ZavrinAudioProcessorEditor::refreshPerformanceViews()
{
    refreshModulationViews();
}

void ZavrinAudioProcessorEditor::syncSynthModeButtons() {}

void ZavrinAudioProcessorEditor::focusFrontDialog()
{
    if (modeMismatchModal.isVisible())
        modeMismatchModal.grabKeyboardFocus();
    else if (settingsModal.isVisible())
        settingsModal.grabKeyboardFocus();
    else
        returnFocusToWindow();
}

void ZavrinAudioProcessorEditor::showNotice(const juce::String& text)
{
    noticeToast.elapsedSeconds = 0.0f;
    noticeToast.held = false;
    noticeToast.layoutFor(text);
}

// Computer-keyboard playing resumes once a dialog answered or closed.
void ZavrinAudioProcessorEditor::returnFocusToWindow()
{
    if (isShowing())
        grabKeyboardFocus();
}

// ---- Synth mode ---------------------------------------------------------------------------------------

void ZavrinAudioProcessorEditor::requestSimplifiedModeChange(bool simplified)
{
    if (processor.engine.simplifiedMode == simplified)
    {
        // A press on the live mode's button only puts the two buttons back.
        syncSynthModeButtons();
        focusFrontDialog();
        return;
    }
    releaseAllQwertyHeld();
    pendingSimplifiedMode = simplified;
    const auto texts = zavrin::ui::synthModeSwitchTexts(simplified, processor.performances.baseline.name,
                                                        processor.synthPresets.baseline.name);
    (void)texts;
    modeMismatchModal.setVisible(true);
    modeMismatchModal.toFront(true);
}

void ZavrinAudioProcessorEditor::confirmSimplifiedModeSwitch()
{
    const bool mode = pendingSimplifiedMode;
    if (mode != processor.engine.simplifiedMode)
    {
        processor.switchSynthModeConvertingLiveContent(mode);
        processor.saveGlobalSettings();
        if (mode != lastSimplifiedMode)
            applySimplifiedModeToPanels(mode);
        refreshModulationViews();
        refreshDocumentSelectors();
    }
    syncSynthModeButtons();
    focusFrontDialog();
}

void ZavrinAudioProcessorEditor::cancelSimplifiedModeSwitch()
{
    syncSynthModeButtons();
    focusFrontDialog();
}

void ZavrinAudioProcessorEditor::applySimplifiedModeToPanels(bool simplified)
{
    lastSimplifiedMode = simplified;
    modMatrixPanel.setVisible(!simplified);
    // The layout depends on the mode: lay out again even when the size stays.
    const bool sameSize = getWidth() == zavrin::ui::kWindowBaseWidth && getHeight() == zavrin::ui::kWindowBaseHeight;
    setBounds(getX(), getY(), zavrin::ui::kWindowBaseWidth, zavrin::ui::kWindowBaseHeight);
    if (sameSize)
        resized();
}

void ZavrinAudioProcessorEditor::handleInterfaceLevelChosen(bool simplified, bool firstRun)
{
    if (!firstRun)
    {
        requestSimplifiedModeChange(simplified);
        return;
    }
    // At first start the mode comes with a factory performance made for it, behind the gate.
    requestPresetSwitch(PresetModalTarget::Performance, performanceDiffersFromBaseline(),
                        processor.isPerformanceUntouchedBlank(), [this, simplified] {
                            // A copy: a load may read the folder again.
                            const std::vector<zavrin::PerformanceDoc> factory =
                                processor.performances.store.globalDocs;
                            bool loaded = false;
                            for (const zavrin::PerformanceDoc& doc : factory)
                            {
                                if (!zavrin::AuthoredInMode{simplified}(doc))
                                    continue;
                                if (processor.loadPerformance(zavrin::PresetOwner::global, doc.id,
                                                              ZavrinAudioProcessor::ModeLoad::followDocument))
                                {
                                    loaded = true;
                                    break;
                                }
                            }
                            if (!loaded)
                                processor.switchSynthModeConvertingLiveContent(simplified);
                            processor.saveGlobalSettings();
                            if (simplified != lastSimplifiedMode)
                                applySimplifiedModeToPanels(simplified);
                            refreshPerformanceViews();
                            refreshDocumentSelectors();
                        });
}

void ZavrinAudioProcessorEditor::maybeShowBankOrientation(int kind)
{
    if (kind != 0 && kind != 1)
        return;
    bool& seen = kind == 0 ? processor.globalSettings.hasSeenChordBankOrientation
                           : processor.globalSettings.hasSeenPhraseBankOrientation;
    // Put off while another dialog is open: the flag stays false until a later entry.
    if (seen || isAnyModalOpen())
        return;
    seen = true;
    processor.saveGlobalSettings();
    releaseAllQwertyHeld();
    bankOrientationModal.setVisible(true);
}

void ZavrinAudioProcessorEditor::handlePhraseGridUsed(bool editModeOn)
{
    activeGrid = &phraseGrid;
    if (editModeOn)
        maybeShowBankOrientation(1);
}

// ---- Header actions and notices --------------------------------------------------------------------

void ZavrinAudioProcessorEditor::openSettings()
{
    releaseAllQwertyHeld();
    settingsModal.setVisible(true);
}

void ZavrinAudioProcessorEditor::reopenCrashCourse()
{
    releaseAllQwertyHeld();
    orientationModal.setVisible(true);
}

void ZavrinAudioProcessorEditor::openFeedbackMail()
{
    zavrin::ui::openExternalLink(zavrin::ui::feedbackMailLink(zavrin::ui::configuredFeedbackAddress()));
}

void ZavrinAudioProcessorEditor::openDownloadPage()
{
    // Without a web host there is nowhere to go.
    const std::string link = zavrin::ui::downloadPageLink(zavrin::ui::configuredWebHost());
    if (!link.empty())
        zavrin::ui::openExternalLink(juce::String::fromUTF8(link.c_str()));
}

void ZavrinAudioProcessorEditor::showMidiMappingsClearedNotice()
{
    showNotice(toJuce(zavrin::ui::kMidiMappingsClearedNotice));
}

void ZavrinAudioProcessorEditor::showConsentOutcomeNotice(int outcome)
{
    const std::string_view notice = zavrin::ui::consentOutcomeNotice(outcome);
    if (!notice.empty())
        showNotice(toJuce(notice));
}

void ZavrinAudioProcessorEditor::showPrivacyFailureNotice()
{
    const bool sharing =
        processor.analytics.onlineServicesSettings.doc.analyticsConsentStatus == zavrin::ConsentStatus::Granted;
    showNotice(toJuce(zavrin::ui::consentFailureNotice(sharing)));
}

void ZavrinAudioProcessorEditor::handleHostSyncAnswer(bool on)
{
    processor.engine.hostSyncEnabled.store(on);
    processor.saveGlobalSettings();
}

void ZavrinAudioProcessorEditor::handleChordSearchOpened()
{
    refreshChordEditContext();
}

void ZavrinAudioProcessorEditor::handleChordSearchClosed()
{
    refreshChordEditContext();
    returnFocusToWindow();
}

void ZavrinAudioProcessorEditor::handleChordAssigned(int) {}

void ZavrinAudioProcessorEditor::handleSynthPresetSwitched()
{
    refreshModulationViews();
}

void ZavrinAudioProcessorEditor::openClearAllConfirm()
{
    clearAllModal.setVisible(true);
    clearAllModal.toFront(true);
}

void ZavrinAudioProcessorEditor::clearAllMatrixCells(bool dontShowAgain)
{
    {
        const zavrin::EngineLockGuard guard(processor.engineLock);
        processor.engine.modMatrix.clearAll();
        processor.engine.modMatrix.snapSmoothing();
    }
    refreshModulationViews();
    if (dontShowAgain)
    {
        processor.globalSettings.showModMatrixClearAllPrompts = false;
        processor.saveGlobalSettings();
    }
    returnFocusToWindow();
}
