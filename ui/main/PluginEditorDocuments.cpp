// Choosing, saving, deleting and creating documents, switching the synth mode, and the header's actions.
#include "ui/main/PluginEditor.h"

#include "online/OnlineServicesSettingsDoc.h"
#include "presets/PresetDialogFields.h"
#include "presets/SwitchPrompt.h"
#include "ui/main/FeedbackMail.h"
#include "ui/main/rules/DocumentKindTexts.h"
#include "ui/toolkit/rules/WindowScale.h"
#include "ui/main/rules/MakerLinks.h"
#include "ui/main/rules/NoticeTexts.h"
#include "ui/main/rules/PhraseBeats.h"
#include "ui/main/rules/SynthModeSwitchTexts.h"
#include "ui/toolkit/ExternalLinks.h"
#include "ui/toolkit/rules/MakerWebLinks.h"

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

// A removed bank is replaced by a blank one. Whenever the bank in place was never saved (that blank
// one, or one that was new already) the grid is left in edit mode, ready to fill it.
template <typename Doc, typename Grid, typename MakeBlank>
void deleteLoadedBank(zavrin::ui::PresetFamily<Doc>& family, Grid& grid, MakeBlank makeBlank)
{
    if (!family.baseline.id.empty() && removeBaselineDocument(family))
        makeBlank();
    if (family.baseline.id.empty())
        grid.enterEditMode();
}

juce::String fromUtf8(const std::string& text)
{
    return juce::String::fromUTF8(text.c_str());
}

// The notice of a failed save: the kind's own text, or, where the cause is the player's own folder,
// what it is and where.
juce::String saveFailureNotice(const ZavrinAudioProcessor& processor, const zavrin::ui::DocumentKindTexts& texts)
{
    if (processor.lastPresetSaveProblem.empty())
        return toJuce(texts.saveFailureNotice);
    return "Could not save " + toJuce(texts.kindLabel) + ". " + fromUtf8(processor.lastPresetSaveProblem);
}

// The name the family's current document carries; empty for a target outside the four kinds.
juce::String baselineNameOf(const ZavrinAudioProcessor& processor, Target target)
{
    switch (target)
    {
    case Target::SynthPreset:
        return fromUtf8(processor.synthPresets.baseline.name);
    case Target::ChordBank:
        return fromUtf8(processor.chordBanks.baseline.name);
    case Target::PhraseBank:
        return fromUtf8(processor.phraseBanks.baseline.name);
    case Target::Performance:
        return fromUtf8(processor.performances.baseline.name);
    }
    return {};
}

// A dialog the window opens itself, once its texts are set: laid over the whole window, then opened.
void showDialogOverWindow(zavrin::ui::DialogFrame& dialog, juce::Component& window)
{
    dialog.setBounds(window.getLocalBounds());
    dialog.openFrame();
}

// After a bank was saved its grid leaves edit mode, its EDIT toggle switched off quietly.
template <typename Grid>
void leaveEditModeAfterSave(Grid& grid)
{
    if (!grid.editMode)
        return;
    grid.editButton.setToggleState(false, juce::dontSendNotification);
    grid.editButton.visualState = zavrin::ButtonVisualState::Normal;
    grid.editButton.repaint();
    grid.setEditMode(false);
}

// A copy of engine state the audio thread may change, taken under the engine lock.
template <typename T>
T copyUnderEngineLock(ZavrinAudioProcessor& processor, const T& field)
{
    const zavrin::EngineLockGuard guard(processor.engineLock);
    return field;
}

// The save dialog and the unsaved-changes dialog take the same fields of the live document; the
// share checkbox stays hidden in both, since what is saved from the window is the user's own.
template <typename Config>
void fillDialogFields(Config& config, const zavrin::ui::PresetDialogFields& fields)
{
    config.initialName = fromUtf8(fields.name);
    config.showShareCheckbox = false;
    config.shareDefault = fields.shareDefault;
    config.allowOverwrite = fields.overwriteAllowed;
    config.currentOwner = fields.ownerForNameCheck == 1 ? zavrin::PresetOwner::global : zavrin::PresetOwner::user;
    config.currentId = fields.currentId;
    config.existingNames = fields.existingNames;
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
    zavrin::ui::DocumentKindTexts texts;
    textsFor(target, texts);
    const zavrin::ui::PresetDialogFields fields = dialogFieldsFor(processor, target);
    zavrin::ui::UnsavedChangesModalConfig config;
    config.kindLabel = toJuce(texts.kindLabel);
    fillDialogFields(config, fields);
    if (message.isNotEmpty())
        config.messageOverride = message;
    unsavedChangesModal.open(config);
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
                                processor.performances.store.reread();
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
    if (saveDocumentOf(processor, target, fromUtf8(fields.name), fields.shareDefault,
                       zavrin::PresetSaveMode::replaceCurrent))
        leaveBankEditModeAfterSave(target);
    else
        showNotice(saveFailureNotice(processor, texts));
    refreshDocumentSelectors();
    returnFocusToWindow();
}

void ZavrinAudioProcessorEditor::handleSaveAsRequest(PresetModalTarget target)
{
    zavrin::ui::DocumentKindTexts texts;
    if (!textsFor(target, texts))
        return;
    pendingModalTarget = target;
    const zavrin::ui::PresetDialogFields fields = dialogFieldsFor(processor, target);
    zavrin::ui::SavePresetModalConfig config;
    config.title = toJuce(texts.saveAsTitle);
    fillDialogFields(config, fields);
    savePresetModal.open(config);
}

bool ZavrinAudioProcessorEditor::savePendingDocument(const juce::String& name, bool share,
                                                     zavrin::PresetSaveMode mode)
{
    const bool saved = saveDocumentOf(processor, pendingModalTarget, name, share, mode);
    if (saved)
        leaveBankEditModeAfterSave(pendingModalTarget);
    // The dialog says the save failed; where the cause is the player's own folder, the window says
    // which folder.
    zavrin::ui::DocumentKindTexts texts;
    if (!saved && !processor.lastPresetSaveProblem.empty() && textsFor(pendingModalTarget, texts))
        showNotice(saveFailureNotice(processor, texts));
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
    presetDeleteModal.open(baselineNameOf(processor, target), toJuce(texts.kindLabel));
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
        // A blank preset took the deleted one's place: the simplified page starts it with its usual
        // modulation sources.
        if (hadId && family.baseline.id.empty() && processor.engine.simplifiedMode)
            synthPanel.simplifiedBody.applyDefaultModSourcesForNewPreset();
        break;
    }
    case PresetModalTarget::ChordBank:
        deleteLoadedBank(processor.chordBanks, chordGrid, [this] { processor.createBlankChordBank(); });
        break;
    case PresetModalTarget::PhraseBank:
        deleteLoadedBank(processor.phraseBanks, phraseGrid, [this] { processor.createBlankPhraseBank(); });
        break;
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

void ZavrinAudioProcessorEditor::leaveBankEditModeAfterSave(PresetModalTarget target)
{
    if (target == PresetModalTarget::ChordBank)
        leaveEditModeAfterSave(chordGrid);
    else if (target == PresetModalTarget::PhraseBank)
        leaveEditModeAfterSave(phraseGrid);
}

void ZavrinAudioProcessorEditor::refreshDocumentSelectors()
{
    const zavrin::DirtyState dirty = processor.currentDirtyState();
    synthPanel.refreshSynthPresetSelector(true);
    chordGrid.refreshBankSelector(dirty.chordBank, true);
    phraseGrid.refreshBankSelector(dirty.phraseBank, true);
    refreshPerformanceSelector(dirty.performance, true);
}

void ZavrinAudioProcessorEditor::refreshModulationViews()
{
    modMatrixPanel.refreshFromProcessor();
    for (int pair = 0; pair < static_cast<int>(synthPanel.simplifiedBody.modPairs.size()); ++pair)
        synthPanel.simplifiedBody.refreshModPairFromLive(pair);
}

void ZavrinAudioProcessorEditor::refreshPerformanceViews()
{
    chordGrid.relabelAllPads();
    chordGrid.refreshTransformButtons();
    phraseGrid.relabelAllPads();
    phraseGrid.refreshTransformButtons();
    phraseEditor.setEditedPhrase(phraseEditor.editedPad);
    const int subdivision = static_cast<int>(phraseEditor.stepGrid.shownPhrase.subdivision);
    performancePanel.phrasePanel.refresh(zavrin::ui::beatsPerSubdivision(subdivision), true);
    refreshModulationViews();
}

void ZavrinAudioProcessorEditor::syncSynthModeButtons()
{
    const bool simplified = processor.engine.simplifiedMode;
    settingsModal.simplifiedButton.visualState =
        simplified ? zavrin::ButtonVisualState::On : zavrin::ButtonVisualState::Normal;
    settingsModal.advancedButton.visualState =
        simplified ? zavrin::ButtonVisualState::Normal : zavrin::ButtonVisualState::On;
    settingsModal.simplifiedButton.repaint();
    settingsModal.advancedButton.repaint();
}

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
    modeMismatchModal.messageLabel.setText(fromUtf8(texts.message), juce::dontSendNotification);
    const juce::String confirmLabel = fromUtf8(texts.confirmLabel);
    if (modeMismatchModal.confirmButton.getButtonText() != confirmLabel)
    {
        modeMismatchModal.confirmButton.setButtonText(confirmLabel);
        modeMismatchModal.confirmButton.repaint();
    }
    showDialogOverWindow(modeMismatchModal, *this);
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
    synthPanel.setSimplifiedMode(simplified);
    modMatrixPanel.setVisible(!simplified);
    modMatrixPanel.refreshFromProcessor();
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
    bankOrientationModal.open(static_cast<BankOrientationKind>(kind));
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
    settingsModal.open();
}

void ZavrinAudioProcessorEditor::reopenCrashCourse()
{
    releaseAllQwertyHeld();
    orientationModal.open(false);
}

void ZavrinAudioProcessorEditor::openFeedbackMail()
{
    // A mail to nobody is no feedback: without an address the player is told instead.
    const std::string recipient = zavrin::ui::feedbackRecipient(feedbackAddress);
    if (recipient.empty())
    {
        showNotice(toJuce(zavrin::ui::kNoFeedbackAddressNotice));
        return;
    }
    zavrin::ui::openExternalLink(zavrin::ui::feedbackMailLink(recipient),
                                 [window = juce::Component::SafePointer(this), recipient](bool opened) {
                                     if (!opened && window != nullptr)
                                         window->showNotice(toJuce(zavrin::ui::feedbackMailFailedNotice(recipient)));
                                 });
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

// Some outcomes need no notice.
void ZavrinAudioProcessorEditor::showConsentNotice(zavrin::ConsentOutcome outcome)
{
    const std::string_view notice = zavrin::ui::consentOutcomeNotice(static_cast<int>(outcome));
    if (!notice.empty())
        showNotice(toJuce(notice));
}

// Whether sharing goes on is the recorder's: after a Stop that could not be recorded the cached
// settings still say Granted while sharing is paused.
void ZavrinAudioProcessorEditor::showPrivacyFailureNotice()
{
    showNotice(toJuce(zavrin::ui::consentFailureNotice(processor.analytics.analyticsRecorder.recording)));
}

void ZavrinAudioProcessorEditor::handleHostSyncAnswer(bool on)
{
    processor.engine.hostSyncEnabled.store(on);
    processor.saveGlobalSettings();
    footer.refreshSyncState(on);
}

void ZavrinAudioProcessorEditor::handleChordAssigned(int pad)
{
    chordGrid.pendingEditOnce = false;
    chordGrid.relabelPad(pad);
    if (pad >= 0 && pad < 16 && chordGrid.selection.selected[static_cast<std::size_t>(pad)])
        chordGrid.refreshTransformButtons();
}

void ZavrinAudioProcessorEditor::openClearAllConfirm()
{
    clearAllModal.dontShowAgainCheckbox.setToggleState(false, juce::dontSendNotification);
    showDialogOverWindow(clearAllModal, *this);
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
