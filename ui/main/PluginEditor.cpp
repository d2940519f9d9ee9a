/*
 * Builds the plugin's main window, wires its panels, dialogs and processor together with
 * callbacks, and lays everything out at one fixed base size. The panels report user actions
 * through callbacks set in the constructor, while the processor reports through hooks that the
 * destructor empties again. resized() works from members such as the synth mode, the key map and
 * the visibility of the save and delete buttons, so a change to one of them takes effect with the
 * next layout. The size on screen comes from two factors, the window's own and the host's,
 * multiplied together. The focus and visibility handlers release held keys once the window can no
 * longer count on seeing them let go.
 */
#include "ui/main/PluginEditor.h"

#include "ui/main/HeaderIcons.h"
#include "ui/main/MainWindowPainting.h"
#include "ui/main/rules/MainWindowLayout.h"
#include "ui/main/rules/UpdateBadge.h"
#include "ui/main/rules/WindowPollRules.h"
#include "ui/toolkit/rules/WindowScale.h"
#include "ui/toolkit/DisplayMetrics.h"
#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/SelectorDropdown.h"
#include "online/registries/AnalyticsRecorderSlots.h"

#include <array>

namespace
{

// The layout rules return their own rectangle type, so each result passes through here before it
// can be given to a JUCE component.
juce::Rectangle<int> toJuce(const zavrin::ui::LayoutRect& r)
{
    return {r.x, r.y, r.width, r.height};
}

void bindHeaderAnalytics(zavrin::ui::AuditableTarget& target, zavrin::ControlId id)
{
    target.bindAnalytics(zavrin::ui::GestureSlot::Main, zavrin::ui::analyticsBindingFor(id));
}

} // namespace

// Children and callbacks come first, then the synth mode and the key map, then the scale and the
// bounds. The layout at the real size happens in setBounds near the end, so whatever resized()
// reads has to be in place by then.
ZavrinAudioProcessorEditor::ZavrinAudioProcessorEditor(ZavrinAudioProcessor& p)
    : juce::AudioProcessorEditor(p), processor(p)
{
    // The members are built in declaration order: the panels, the header widgets, the dialogs and the
    // overlay, then the key state. The toasts only show; the panels beneath keep the clicks.
    noticeToast.setInterceptsMouseClicks(false, false);
    captureToast.setInterceptsMouseClicks(false, false);

    processor.noteEditorOpened();
    // Every pointer event anywhere in the window also reaches this window's handlers: a press picks
    // the grid the editing shortcuts address, and any of them wakes a resting poll.
    addMouseListener(this, true);

    bindHeaderAnalytics(settingsButton, zavrin::ControlId::HeaderGlobalSettings);
    bindHeaderAnalytics(helpButton, zavrin::ControlId::HeaderHelp);
    bindHeaderAnalytics(feedbackButton, zavrin::ControlId::HeaderSendFeedback);
    bindHeaderAnalytics(updateButton, zavrin::ControlId::HeaderUpdateAvailable);
    bindHeaderAnalytics(performanceSelector, zavrin::ControlId::HeaderPerformanceSelector);
    bindHeaderAnalytics(savePerformanceButton, zavrin::ControlId::HeaderPerformanceSave);
    bindHeaderAnalytics(savePerformanceAsButton, zavrin::ControlId::HeaderPerformanceSaveAs);
    bindHeaderAnalytics(deletePerformanceButton, zavrin::ControlId::HeaderPerformanceDelete);

    // Children in stacking order, each wired as it is added.
    addAndMakeVisible(chordGrid);
    // A child added later lies in front of those added before it. The panels therefore come first,
    // the dialogs after them, and the learn overlay and the two toasts last.
    addAndMakeVisible(performancePanel);
    performancePanel.onChordHoldReleased = [this] { handleChordHoldReleased(); };
    chordGrid.onEditChordRequested = [this](int pad) { openChordSearchForPad(pad); };
    performancePanel.onPhraseHoldReleased = [this] { handlePhraseHoldReleased(); };
    performancePanel.onStrumEditRequested = [this] { showStrumEditor(); };
    performancePanel.refreshHoldButtons();

    addAndMakeVisible(phraseGrid);
    phraseGrid.onPadSelected = [this](int pad) { handlePhrasePadPressed(pad); };
    phraseGrid.onPressGlow = [this](int pad) { handlePhrasePadGlowLit(pad); };
    phraseGrid.onPadsChanged = [this](const zavrin::PadSelection<16>& pads) { handlePhrasePadsChanged(pads); };
    phraseEditor.onControlUsed = [this] { handlePhraseEditorUsed(); };

    addAndMakeVisible(phraseEditor);
    syncChordSize();

    addAndMakeVisible(synthPanel);
    addAndMakeVisible(modMatrixPanel);
    addAndMakeVisible(lfoPanel);
    lfoPanel.onLfoTabChosen = [this](int tab) { handleLfoTabChosen(tab); };

    addAndMakeVisible(footer);

    setUpHeader();
    // Follows setUpHeader, which adds the save and delete buttons hidden; this call decides
    // whether they show for the performance that is loaded now.
    refreshPerformanceSelector(processor.currentDirtyState().performance, false);

    // The dialogs are added with addChildComponent, which leaves them hidden, unlike
    // addAndMakeVisible used for the panels.
    addChildComponent(settingsModal);
    settingsModal.onClose = [this] { returnFocusToWindow(); };
    settingsModal.onMappingsCleared = [this] { showMidiMappingsClearedNotice(); };
    settingsModal.onConsentChangeFailed = [this] { showPrivacyFailureNotice(); };
    settingsModal.onConsentChanged = [this](zavrin::ConsentOutcome outcome) { showConsentNotice(outcome); };
    settingsModal.onSynthModeRequested = [this](bool simplified) { requestSimplifiedModeChange(simplified); };
    settingsModal.onLayoutSettingChanged = [this] { applyGridLayoutChange(); };
    settingsModal.onWindowScaleChanged = [this] { applyWindowScale(); };
    addChildComponent(orientationModal);
    orientationModal.onClosed = [this] { returnFocusToWindow(); };
    orientationModal.onSynthModeChosen = [this](bool simplified, bool firstRun) {
        handleInterfaceLevelChosen(simplified, firstRun);
    };
    orientationModal.onTempoSyncChanged = [this](bool on) { handleHostSyncAnswer(on); };
    addChildComponent(bankOrientationModal);
    bankOrientationModal.onClosed = [this] { returnFocusToWindow(); };
    addChildComponent(chordSearchModal);
    chordSearchModal.onOpened = [this] { refreshChordEditContext(); };
    chordSearchModal.onClosed = [this] {
        refreshChordEditContext();
        returnFocusToWindow();
    };
    chordSearchModal.onChordApplied = [this](int pad) { handleChordAssigned(pad); };

    synthPanel.onSavePreset = [this] { handleSaveRequest(PresetModalTarget::SynthPreset); };
    synthPanel.onSavePresetAs = [this] { handleSaveAsRequest(PresetModalTarget::SynthPreset); };
    synthPanel.onDeletePreset = [this] { handleDeleteRequest(PresetModalTarget::SynthPreset); };
    // The selection arrives as a function that does the loading. It is handed on instead of being
    // run here, so nothing is replaced until requestDocumentSwitch or one of the unsaved-changes
    // callbacks below goes on with it. Chord and phrase banks take the same route with their own
    // target.
    synthPanel.onPresetSelected = [this](std::function<void()> load) {
        requestDocumentSwitch(PresetModalTarget::SynthPreset, std::move(load));
    };
    synthPanel.onAfterSwitch = [this] { refreshModulationViews(); };
    chordGrid.onSaveBank = [this] { handleSaveRequest(PresetModalTarget::ChordBank); };
    chordGrid.onSaveBankAs = [this] { handleSaveAsRequest(PresetModalTarget::ChordBank); };
    chordGrid.onDeleteBank = [this] { handleDeleteRequest(PresetModalTarget::ChordBank); };
    chordGrid.onBankSelected = [this](std::function<void()> doSwitch) {
        requestDocumentSwitch(PresetModalTarget::ChordBank, std::move(doSwitch));
    };
    phraseGrid.onSaveBank = [this] { handleSaveRequest(PresetModalTarget::PhraseBank); };
    phraseGrid.onSaveBankAs = [this] { handleSaveAsRequest(PresetModalTarget::PhraseBank); };
    phraseGrid.onDeleteBank = [this] { handleDeleteRequest(PresetModalTarget::PhraseBank); };
    phraseGrid.onBankSelected = [this](std::function<void()> doSwitch) {
        requestDocumentSwitch(PresetModalTarget::PhraseBank, std::move(doSwitch));
    };
    phraseGrid.onGridUsed = [this](bool editModeOn) { handlePhraseGridUsed(editModeOn); };

    addChildComponent(savePresetModal);
    // The result of the save goes back to the dialog as the callback's return value, so the return
    // must stay.
    savePresetModal.onSave = [this](const juce::String& name, bool share, zavrin::PresetSaveMode mode) {
        return savePendingDocument(name, share, mode);
    };
    savePresetModal.onCancel = [this] { returnFocusToWindow(); };
    addChildComponent(presetDeleteModal);
    presetDeleteModal.onConfirm = [this] { deletePendingDocument(); };
    presetDeleteModal.onCancel = [this] { returnFocusToWindow(); };
    addChildComponent(unsavedChangesModal);
    unsavedChangesModal.onSave = [this](const juce::String& name, bool share, zavrin::PresetSaveMode mode,
                                        bool dontShowAgain) {
        return saveThenContinueSwitch(name, share, mode, dontShowAgain);
    };
    unsavedChangesModal.onDiscard = [this](bool dontShowAgain) { discardAndContinueSwitch(dontShowAgain); };
    unsavedChangesModal.onCancel = [this] { cancelPendingSwitch(); };
    modMatrixPanel.onClearAllPressed = [this] { openClearAllConfirm(); };
    addChildComponent(clearAllModal);
    clearAllModal.onConfirmed = [this](bool dontShowAgain) { clearAllMatrixCells(dontShowAgain); };
    clearAllModal.onClosed = [this] { returnFocusToWindow(); };
    addChildComponent(modeMismatchModal);
    modeMismatchModal.onConfirm = [this] { confirmSimplifiedModeSwitch(); };
    // Cancel, the close button, Escape or a click outside: the mode stays and the settings dialog
    // shows it again.
    modeMismatchModal.onCancel = [this] { cancelSimplifiedModeSwitch(); };

    footer.onMidiLearnToggled = [this](bool on) { setMidiLearnMode(on); };
    footer.onPianoModeToggled = [this](bool on) { handlePianoModeToggled(on); };
    // The processor's hooks are installed only after the panels have been added and wired, since
    // their handlers work on this window.
    installLearnAndCaptureHooks();
    chordGrid.onEditModeChanged = [this](bool on) { handleChordEditModeChanged(on); };
    chordGrid.onSelectionChanged = [this] { handleChordSelectionChanged(); };
    installPadHooks();

    addChildComponent(midiLearnOverlay);
    addChildComponent(noticeToast);
    addChildComponent(captureToast);

    // Without this the window could not take the keyboard focus itself, and the focus handlers
    // below rely on the focus being here or in a child.
    setWantsKeyboardFocus(true);

    // Has to run before setBounds: it sets the mode that resized() lays out for.
    applySynthModeAtOpening();

    // The stored layout setting is reduced to 0 or 1 to pick the map. The map's chordsOnLeft then
    // steers two things that must agree: the side of the hold button, set on the next line, and
    // the placing of the panels in resized().
    keyMap = zavrin::qwertyKeyMapForGridLayout(processor.globalSettings.gridLayout ? 1 : 0);
    performancePanel.setHoldChordOnLeft(keyMap.chordsOnLeft);

    applyPianoMode(processor.pianoMode.load());

    // The backdrop covers every pixel with opaque colour, so whatever window holds the editor need not
    // be drawn beneath each region the editor repaints (the meter, the playhead, the pads' lights).
    setOpaque(true);
    // The scale is a transform on the editor, so the limits and bounds below stay in unscaled base
    // units whatever the scale is.
    applyWindowScale();
    // A fixed size: a wrapper that fits the editor to its own frame (the standalone window does) keeps
    // it; the scale factors alone make it larger or smaller.
    setResizeLimits(zavrin::ui::kWindowBaseWidth, zavrin::ui::kWindowBaseHeight, zavrin::ui::kWindowBaseWidth,
                    zavrin::ui::kWindowBaseHeight);
    // Keeps the position and gives the editor its real size; the change of size calls resized(),
    // which places every panel and dialog.
    setBounds(getX(), getY(), zavrin::ui::kWindowBaseWidth, zavrin::ui::kWindowBaseHeight);

    // The panels' own clocks are stopped so that they don't run beside the window's timer, which
    // is started right after.
    synthPanel.stopOwnClock();
    synthPanel.simplifiedBody.stopOwnClock();
    modMatrixPanel.stopOwnClock();
    lfoPanel.stopOwnClock();
    startTimer(zavrin::ui::kPollIntervalMs);

    // Comes after the bounds are set, so the dialog already covers the full window when it opens.
    maybeShowFirstRunCrashCourse();

    // The stored version can show the badge at once, without waiting for the check below. No new
    // layout is needed when the button appears, because resized() gives it bounds whether it is
    // visible or not.
    if (zavrin::ui::updateBadgeShowsForStoredVersion(
            processor.analytics.onlineServicesSettings.doc.availableUpdateVersion))
        updateButton.setVisible(true);

    // The answer may come after the window has closed. The handler therefore gets aliveToken,
    // which the destructor sets to false, besides the callback that captures `this`.
    processor.checkForUpdateIfDue(
        zavrin::ui::makeUpdateResultHandler(aliveToken, [this] { updateButton.setVisible(true); }));
}

// First cuts the ways by which others could still call into the window, then undoes the state the
// window left in the processor.
ZavrinAudioProcessorEditor::~ZavrinAudioProcessorEditor()
{
    // Done before anything else, so that a late update result finds the token already false.
    aliveToken->exchange(false);
    // The joystick must not stay where the arrow keys left it once nobody can release them.
    performancePanel.releaseJoystickKeyboard(true);
    removeMouseListener(this);
    // A help page left open ends with the window.
    zavrin::ui::reportSurfaceExited(zavrin::ExitKind::Close);
    // The hooks capture a raw `this` and the processor outlives its editor, so a hook left in
    // place would call into a destroyed window.
    clearProcessorHooks();
    // A chord edit the window began must not outlive it: MIDI would keep feeding a closed dialog.
    if (processor.chordEditActive.load())
        processor.setChordEditContext(false, -1, false);
    zavrin::ui::detail::typefaceCaches().releaseAll();
}

// The chord size the phrase editor and the chord search work with: 5 or 6 as set, else 4.
void ZavrinAudioProcessorEditor::syncChordSize()
{
    const int polyphony = processor.polyphony.load();
    // Every other value counts as 4: a polyphony of 3 or 8 gives size 4, while 5 and 6 pass
    // unchanged.
    const int size = (polyphony == 5 || polyphony == 6) ? polyphony : 4;
    // lastPolyphony holds the reduced size, not the raw setting. A change from 3 to 8 is 4 both
    // times and so returns here without touching the step grid.
    if (size == lastPolyphony)
        return;
    lastPolyphony = size;
    phraseEditor.stepGrid.setPolyphony(static_cast<zavrin::PolyphonyCount>(size));
    // Only an open chord search is brought up to date here; a hidden one is left alone.
    if (chordSearchModal.isVisible())
    {
        chordSearchModal.refreshNoRootAvailability();
        chordSearchModal.refreshInversionControl();
        chordSearchModal.syncPreview();
    }
}

// The panels follow the engine's synth mode; the matrix page shows only in Advanced mode.
void ZavrinAudioProcessorEditor::applySynthModeAtOpening()
{
    // This copy, not the engine's flag, is what resized() reads, so the layout changes together
    // with the panels and not on its own when the engine's mode does.
    lastSimplifiedMode = processor.engine.simplifiedMode;
    synthPanel.setSimplifiedMode(lastSimplifiedMode);
    modMatrixPanel.setVisible(!lastSimplifiedMode);
    modMatrixPanel.refreshFromProcessor();
    if (!lastSimplifiedMode)
        return;
    // The simplified page shows one source per destination: the live matrix is reduced to that, and
    // the page's pairs read it back.
    processor.canonicalizeModMatrixForSimplifiedMode();
    for (std::size_t pair = 0; pair < synthPanel.simplifiedBody.modPairs.size(); ++pair)
        synthPanel.simplifiedBody.refreshModPairFromLive(static_cast<int>(pair));
}

void ZavrinAudioProcessorEditor::maybeShowFirstRunCrashCourse()
{
    // Opens nothing once the orientation has been completed, and never on top of another dialog.
    if (processor.globalSettings.hasCompletedOrientation || isAnyModalOpen())
        return;
    // Keys held now are let go before the dialog opens, as their release may no longer reach this
    // window afterwards.
    releaseAllQwertyHeld();
    orientationModal.open(true);
}

// Three buttons are added hidden: update, save and delete. The constructor shows the first when a
// newer version is known, and refreshPerformanceSelector decides about the other two.
void ZavrinAudioProcessorEditor::setUpHeader()
{
    settingsButton.icon = zavrin::ui::makeGearPath();
    settingsButton.hasIcon = true;
    settingsButton.iconOnly = true;
    settingsButton.onClick = [this] { openSettings(); };
    addAndMakeVisible(settingsButton);

    updateButton.outlined = true;
    updateButton.icon = zavrin::ui::makeRightArrowPath();
    updateButton.hasIcon = true;
    updateButton.onClick = [this] { openDownloadPage(); };
    addChildComponent(updateButton);

    helpButton.icon = zavrin::ui::makeQuestionMarkPath();
    helpButton.hasIcon = true;
    helpButton.iconOnly = true;
    helpButton.onClick = [this] { reopenCrashCourse(); };
    addAndMakeVisible(helpButton);

    feedbackButton.onClick = [this] { openFeedbackMail(); };
    addAndMakeVisible(feedbackButton);

    performanceSelector.variant = zavrin::ui::Selector::Variant::LargeStepper;
    // Must follow the assignment above, since it applies the variant that is set at the time of
    // the call.
    performanceSelector.applyVariant();
    performanceSelector.combo.onChange = [this] { handlePerformanceSelectorChange(); };
    addAndMakeVisible(performanceSelector);

    // The save button keeps this emphasised look for good; only its visibility changes later. The
    // Save As button differs: it is always shown, and refreshPerformanceSelector switches its
    // look.
    savePerformanceButton.visualState = zavrin::ButtonVisualState::Selected;
    savePerformanceButton.icon = zavrin::ui::makeSavePath();
    savePerformanceButton.hasIcon = true;
    savePerformanceButton.iconOnly = true;
    savePerformanceButton.onClick = [this] { handleSaveRequest(PresetModalTarget::Performance); };
    addChildComponent(savePerformanceButton);

    savePerformanceAsButton.onClick = [this] { handleSaveAsRequest(PresetModalTarget::Performance); };
    addAndMakeVisible(savePerformanceAsButton);

    deletePerformanceButton.destructive = true;
    deletePerformanceButton.icon = zavrin::ui::makeTrashPath();
    deletePerformanceButton.hasIcon = true;
    deletePerformanceButton.iconOnly = true;
    deletePerformanceButton.onClick = [this] { handleDeleteRequest(PresetModalTarget::Performance); };
    addChildComponent(deletePerformanceButton);
}

// Works out the state the selector should have, compares it with what was pushed last time, and
// touches only what differs, so that a repeated call with nothing new causes neither a menu
// rebuild nor a layout.
void ZavrinAudioProcessorEditor::refreshPerformanceSelector(bool dirtyMark, bool force)
{
    const zavrin::PerformanceDoc& baseline = processor.performances.baseline;
    // One predicate serves both the loaded performance and the list builder, so the two are judged
    // by the same synth mode.
    const zavrin::AuthoredInMode fitsMode{processor.engine.simplifiedMode};
    // A baseline without an id, or one that doesn't fit the present synth mode, is not treated as
    // the current entry, and by the next test it can't be deleted either.
    const bool current = !baseline.id.empty() && fitsMode(baseline);
    const zavrin::ui::PresetSelectorState state = zavrin::ui::buildPresetSelectorState(
        processor.performances.store, baseline.name, "Create Performance", dirtyMark, current, baseline.owner,
        baseline.id, fitsMode);

    // Only the user's own performances can be deleted; any other owner keeps the delete button
    // from being offered.
    const bool deletable = current && baseline.owner == zavrin::PresetOwner::user;
    // The comparison takes the entries and the id pushed last as well as the id the combo shows at
    // this moment, so a choice the user has just made in the combo is taken into account too.
    const zavrin::ui::PresetRowUpdate row =
        zavrin::ui::decidePresetRow(state, {performanceMenuEntries, performanceMenuSelectedId},
                                    performanceSelector.combo.getSelectedId(), force, dirtyMark, deletable);
    if (row.pushMenu)
    {
        zavrin::ui::applyPresetSelectorState(performanceSelector, state);
        // Remembered together with the push, because the next call compares against them. Pushing
        // without storing would make that comparison work on stale entries.
        performanceMenuEntries = state.entries;
        performanceMenuSelectedId = state.selectedItemId;
    }

    // Noted before the visibility is changed, so that the end of the method can tell whether a
    // button came or went.
    const bool saveWasVisible = savePerformanceButton.isVisible();
    const bool deleteWasVisible = deletePerformanceButton.isVisible();
    savePerformanceButton.setVisible(row.saveVisible);
    const auto saveAsState =
        row.saveAsEmphasised ? zavrin::ButtonVisualState::Selected : zavrin::ButtonVisualState::Normal;
    // The repaint is limited to a real change of look, since setting the field doesn't redraw the
    // button by itself.
    if (savePerformanceAsButton.visualState != saveAsState)
    {
        savePerformanceAsButton.visualState = saveAsState;
        savePerformanceAsButton.repaint();
    }
    deletePerformanceButton.setVisible(row.deleteVisible);
    // The header layout depends on the selector's content width and on which of the two buttons
    // show, so a change in any of these needs a new layout. A change in the Save As emphasis alone
    // doesn't.
    if (row.pushMenu || saveWasVisible != savePerformanceButton.isVisible()
        || deleteWasVisible != deletePerformanceButton.isVisible())
        resized();
}

// The processor reaches the window only through these hooks, installed and emptied in this order.
void ZavrinAudioProcessorEditor::installLearnAndCaptureHooks()
{
    processor.onMidiCcLearned = [this](const juce::String& label, int controller) {
        handleMidiCcLearned(label, controller);
    };
    processor.onMidiNoteLearned = [this](const juce::String& label, int note) { handleMidiNoteLearned(label, note); };
    processor.onChordPadChanged = [this](int pad) { handleChordPadChanged(pad); };
    processor.onChordCaptured = [this](const zavrin::Chord& chord) { handleChordCaptured(chord); };
    processor.onChordCaptureUpdate = [this](int pad, const zavrin::Engine::ChordCaptureUpdate& update) {
        handleChordCaptureUpdate(pad, update);
    };
}

// Together with installLearnAndCaptureHooks this sets every hook that clearProcessorHooks empties.
void ZavrinAudioProcessorEditor::installPadHooks()
{
    processor.onChordPadNotification = [this](int pad, bool pressed, bool quiet) {
        handleChordPadNotification(pad, pressed, quiet);
    };
    processor.onPhrasePadNotification = [this](int pad, bool pressed, bool quiet) {
        handlePhrasePadNotification(pad, pressed, quiet);
    };
    processor.onReleaseAllHeldPads = [this] { handleReleaseAllHeldPads(); };
    processor.onReleaseHeldPhrasePads = [this] { handleReleaseHeldPhrasePads(); };
    processor.onReleaseHeldChordPads = [this] { handleReleaseHeldChordPads(); };
    // Every hook above is called from a drain, which this precedes.
    processor.onMidiActivity = [this] { wakePoll(); };
}

// Mirrors the two install methods line by line. A hook added to either of them needs its line here
// as well, or it would keep a pointer to the closed window.
void ZavrinAudioProcessorEditor::clearProcessorHooks()
{
    processor.onMidiCcLearned = nullptr;
    processor.onMidiNoteLearned = nullptr;
    processor.onChordPadChanged = nullptr;
    processor.onChordCaptured = nullptr;
    processor.onChordCaptureUpdate = nullptr;
    processor.onChordPadNotification = nullptr;
    processor.onPhrasePadNotification = nullptr;
    processor.onReleaseAllHeldPads = nullptr;
    processor.onReleaseHeldPhrasePads = nullptr;
    processor.onReleaseHeldChordPads = nullptr;
    processor.onMidiActivity = nullptr;
}

void ZavrinAudioProcessorEditor::applyWindowScale()
{
    const auto metrics = zavrin::ui::displayMetrics();
    // Stays empty when the display can't be measured; computeWindowScale is then called without a
    // display size.
    std::optional<zavrin::ui::DisplaySize> display;
    if (metrics.has_value())
        display = zavrin::ui::DisplaySize{metrics->width, metrics->height};
    windowScale = zavrin::ui::computeWindowScale(processor.globalSettings.uiScale, display);
    // The base class is named on purpose. The override below would store the product as the host's
    // factor: with a window scale of 1.5 and a host scale of 2 this call sets 3, but through the
    // override hostScale would become 3 and the result 4.5.
    juce::AudioProcessorEditor::setScaleFactor(windowScale * hostScale);
}

// Keeps the host's factor apart from the window's, so that either can change later without losing
// the other. A host factor of 2 with a window scale of 0.75 gives 1.5.
void ZavrinAudioProcessorEditor::setScaleFactor(float newScale)
{
    hostScale = newScale;
    juce::AudioProcessorEditor::setScaleFactor(newScale * windowScale);
}

// Gathers sizes, modes and visibility into one input, has computeMainWindowLayout work out all the
// rectangles, and then only hands them out. Callers run it again whenever one of those inputs
// changes.
void ZavrinAudioProcessorEditor::resized()
{
    zavrin::ui::MainWindowLayoutInput in;
    in.width = getWidth();
    in.height = getHeight();
    in.simplifiedMode = lastSimplifiedMode;
    in.chordsOnLeft = keyMap.chordsOnLeft;
    in.feedbackPreferredWidth = feedbackButton.preferredBounds().getWidth();
    in.updatePreferredWidth = updateButton.preferredBounds().getWidth();
    in.logoOutlineWidth = zavrin::ui::logoOutlineWidth();
    in.selectorContentWidth = performanceSelector.preferredWidthForContent(getWidth());
    in.saveVisible = savePerformanceButton.isVisible();
    in.deleteVisible = deletePerformanceButton.isVisible();
    const auto l = zavrin::ui::computeMainWindowLayout(in);

    // Each dialog and the learn overlay cover the whole window. A new one belongs in this list,
    // with the array's count raised to match, or it would open without bounds. The two toasts are
    // not placed by this method.
    for (juce::Component* full : std::array<juce::Component*, 10>{
             &settingsModal, &chordSearchModal, &savePresetModal, &presetDeleteModal, &unsavedChangesModal,
             &clearAllModal, &modeMismatchModal, &orientationModal, &bankOrientationModal, &midiLearnOverlay})
        full->setBounds(toJuce(l.fullWindow));

    feedbackButton.setBounds(toJuce(l.feedbackButton));
    settingsButton.setBounds(toJuce(l.settingsButton));
    helpButton.setBounds(toJuce(l.helpButton));
    updateButton.setBounds(toJuce(l.updateButton));
    performanceSelector.setBounds(toJuce(l.performanceSelector));
    // A hidden save button keeps its old bounds, and so does the delete button below. That is why
    // showing one has to be followed by another layout, as refreshPerformanceSelector does.
    if (in.saveVisible)
        savePerformanceButton.setBounds(toJuce(l.savePerformanceButton));
    savePerformanceAsButton.setBounds(toJuce(l.savePerformanceAsButton));
    if (in.deleteVisible)
        deletePerformanceButton.setBounds(toJuce(l.deletePerformanceButton));

    footer.setBounds(toJuce(l.footer));
    // When the layout leaves the matrix out, its panel keeps the bounds it had.
    if (l.modMatrixLaidOut)
        modMatrixPanel.setBounds(toJuce(l.modMatrixPanel));
    // The cards are the window's own paint. Where one now covers what was a gap outside every child's
    // bounds (its margins around the panel inside), only a repaint of the window shows it, as when
    // the synth mode hides the matrix and the cards widen.
    const std::array<juce::Rectangle<int>, 4> cardsBefore{phraseEditorCard, synthCard, chordGridArea, phraseGridArea};
    synthCard = toJuce(l.synthCard);
    phraseEditorCard = toJuce(l.phraseEditorCard);
    synthPanel.setBounds(toJuce(l.synthPanel));
    phraseEditor.setBounds(toJuce(l.phraseEditor));
    lowerBand = toJuce(l.lowerBand);
    chordGridArea = toJuce(l.chordGridArea);
    phraseGridArea = toJuce(l.phraseGridArea);
    chordGrid.setBounds(chordGridArea);
    phraseGrid.setBounds(phraseGridArea);
    lfoPanel.setBounds(toJuce(l.lfoPanel));
    performancePanel.setBounds(toJuce(l.performancePanel));
    if (cardsBefore != std::array<juce::Rectangle<int>, 4>{phraseEditorCard, synthCard, chordGridArea, phraseGridArea})
        repaint();
}

void ZavrinAudioProcessorEditor::paint(juce::Graphics& g)
{
    // These are the rectangles left by the last resized(); the children then draw over the
    // backdrop.
    const std::array<juce::Rectangle<int>, 4> cards{phraseEditorCard, synthCard, chordGridArea, phraseGridArea};
    backdrop.paint(g, getWidth(), getHeight(), cards);
}

void ZavrinAudioProcessorEditor::visibilityChanged()
{
    // Runs on showing as well as on hiding, hence its place before the early return.
    refreshChordEditContext();
    if (isVisible())
        return;
    // Keys released while hidden never arrive: let go of everything held now.
    releaseAllQwertyHeld();
    performancePanel.releaseJoystickKeyboard(true);
    zavrin::ui::reportSurfaceExited(zavrin::ExitKind::Close); // a hidden window observes nothing
}

// Decides whether a component, usually the one with the focus, counts as part of this window. Null
// counts as outside, the window and its descendants as inside, and an open selector list as inside
// when its selector is.
bool ZavrinAudioProcessorEditor::isInsideWindow(const juce::Component* component) const
{
    if (component == nullptr)
        return false;
    if (component == this || isParentOf(component))
        return true;
    // A selector's value list lies over the top-level window, outside this component's tree.
    for (const juce::Component* c = component; c != nullptr; c = c->getParentComponent())
        if (const auto* dropdown = dynamic_cast<const zavrin::ui::SelectorDropdown*>(c))
        {
            const juce::Component* owner = dropdown->owner.getComponent();
            return owner != nullptr && (owner == this || isParentOf(owner));
        }
    return false;
}

// Records whether B or N is already down at the moment the focus arrives, as the press itself may
// have gone elsewhere.
void ZavrinAudioProcessorEditor::sampleHoldKeysAtFocus()
{
    const auto down = [this](int key) {
        // When isKeyDownOverride is set, it answers in place of the real keyboard.
        return isKeyDownOverride ? isKeyDownOverride(key) : juce::KeyPress::isKeyCurrentlyDown(key);
    };
    // Both letter cases are asked for, so the key counts as held under either code.
    bKeyHeldAtFocus = down('b') || down('B');
    nKeyHeldAtFocus = down('n') || down('N');
}

void ZavrinAudioProcessorEditor::focusGained(FocusChangeType)
{
    if (isInsideWindow(juce::Component::getCurrentlyFocusedComponent()))
        sampleHoldKeysAtFocus();
}

void ZavrinAudioProcessorEditor::focusLost(FocusChangeType)
{
    // Key releases go to whoever has the focus now: held pads would never be let go.
    if (!isInsideWindow(juce::Component::getCurrentlyFocusedComponent()))
        releaseAllQwertyHeld();
}

// Called for a gain and for a loss alike, so it goes by where the focus is now. A move from one
// child to another, or into a selector's list, takes a new sample and releases nothing; a move out
// of the window lets go of all held keys.
void ZavrinAudioProcessorEditor::focusOfChildComponentChanged(FocusChangeType)
{
    if (isInsideWindow(juce::Component::getCurrentlyFocusedComponent()))
        sampleHoldKeysAtFocus();
    else
        releaseAllQwertyHeld();
}

// Since the window is also registered as its own listener, an event on its bare background arrives
// twice, once directly and once through the listener. What these mouse handlers do must therefore
// bear repeating.
void ZavrinAudioProcessorEditor::mouseMove(const juce::MouseEvent&)
{
    wakePoll();
}

void ZavrinAudioProcessorEditor::mouseDrag(const juce::MouseEvent&)
{
    wakePoll();
}

void ZavrinAudioProcessorEditor::mouseUp(const juce::MouseEvent&)
{
    wakePoll();
}

void ZavrinAudioProcessorEditor::mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&)
{
    wakePoll();
}

void ZavrinAudioProcessorEditor::mouseDown(const juce::MouseEvent& event)
{
    wakePoll();
    // The component that was really pressed, which may lie deep inside a panel; hence the
    // isParentOf tests below.
    juce::Component* pressed = event.originalComponent;
    if (pressed == nullptr)
        return;
    // The phrase editor counts as the phrase grid. A press anywhere else, such as in the header or
    // the footer, leaves activeGrid as it was, so the shortcuts keep addressing the grid used
    // last.
    if (pressed == &chordGrid || chordGrid.isParentOf(pressed))
        activeGrid = &chordGrid;
    else if (pressed == &phraseGrid || phraseGrid.isParentOf(pressed) || pressed == &phraseEditor
             || phraseEditor.isParentOf(pressed))
        activeGrid = &phraseGrid;
}
