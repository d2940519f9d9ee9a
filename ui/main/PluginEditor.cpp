#include "ui/main/PluginEditor.h"

#include "ui/main/HeaderIcons.h"
#include "ui/main/MainWindowPainting.h"
#include "ui/main/rules/MainWindowLayout.h"
#include "ui/main/rules/UpdateBadge.h"
#include "ui/main/rules/WindowScale.h"
#include "ui/toolkit/DisplayMetrics.h"
#include "ui/toolkit/Fonts.h"
#include "online/registries/AnalyticsRecorderSlots.h"

#include <array>

namespace
{

constexpr int kTimerIntervalMs = 33;

juce::Rectangle<int> toJuce(const zavrin::ui::LayoutRect& r)
{
    return {r.x, r.y, r.width, r.height};
}

void bindHeaderAnalytics(zavrin::ui::AuditableTarget& target, zavrin::ControlId id)
{
    target.bindAnalytics(zavrin::ui::GestureSlot::Main, zavrin::ui::analyticsBindingFor(id));
}

} // namespace

ZavrinAudioProcessorEditor::ZavrinAudioProcessorEditor(ZavrinAudioProcessor& p)
    : juce::AudioProcessorEditor(p), processor(p)
{
    noticeToast.setInterceptsMouseClicks(false, false);
    captureToast.setInterceptsMouseClicks(false, false);

    processor.noteEditorOpened();
    // Every press anywhere in the window also reaches mouseDown, which picks the grid the editing
    // shortcuts address.
    addMouseListener(this, true);

    bindHeaderAnalytics(settingsButton, zavrin::ControlId::HeaderGlobalSettings);
    bindHeaderAnalytics(helpButton, zavrin::ControlId::HeaderHelp);
    bindHeaderAnalytics(feedbackButton, zavrin::ControlId::HeaderSendFeedback);
    bindHeaderAnalytics(updateButton, zavrin::ControlId::HeaderUpdateAvailable);
    bindHeaderAnalytics(performanceSelector, zavrin::ControlId::HeaderPerformanceSelector);
    bindHeaderAnalytics(savePerformanceButton, zavrin::ControlId::HeaderPerformanceSave);
    bindHeaderAnalytics(savePerformanceAsButton, zavrin::ControlId::HeaderPerformanceSaveAs);
    bindHeaderAnalytics(deletePerformanceButton, zavrin::ControlId::HeaderPerformanceDelete);

    for (juce::Component* panel : {static_cast<juce::Component*>(&chordGrid), static_cast<juce::Component*>(&performancePanel),
                                   static_cast<juce::Component*>(&phraseGrid), static_cast<juce::Component*>(&phraseEditor),
                                   static_cast<juce::Component*>(&synthPanel), static_cast<juce::Component*>(&modMatrixPanel),
                                   static_cast<juce::Component*>(&lfoPanel), static_cast<juce::Component*>(&footer)})
        addAndMakeVisible(panel);

    // The chord size the phrase editor and the chord search work with: 5 or 6 as set, else 4.
    const int polyphony = processor.polyphony.load();
    lastPolyphony = (polyphony == 5 || polyphony == 6) ? polyphony : 4;

    setUpHeader();
    refreshPerformanceSelector(processor.currentDirtyState().performance, false);

    for (juce::Component* dialog : std::array<juce::Component*, 9>{
             &settingsModal, &orientationModal, &bankOrientationModal, &chordSearchModal, &savePresetModal,
             &presetDeleteModal, &unsavedChangesModal, &clearAllModal, &modeMismatchModal})
        addChildComponent(dialog);

    installProcessorHooks();

    addChildComponent(midiLearnOverlay);
    addChildComponent(noticeToast);
    addChildComponent(captureToast);

    setWantsKeyboardFocus(true);

    lastSimplifiedMode = processor.engine.simplifiedMode;
    modMatrixPanel.setVisible(!lastSimplifiedMode);

    keyMap = zavrin::qwertyKeyMapForGridLayout(processor.globalSettings.gridLayout ? 1 : 0);

    applyWindowScale();
    setBounds(getX(), getY(), zavrin::ui::kWindowBaseWidth, zavrin::ui::kWindowBaseHeight);

    startTimer(kTimerIntervalMs);

    if (zavrin::ui::updateBadgeShowsForStoredVersion(
            processor.analytics.onlineServicesSettings.doc.availableUpdateVersion))
        updateButton.setVisible(true);

    processor.checkForUpdateIfDue(
        zavrin::ui::makeUpdateResultHandler(aliveToken, [this] { updateButton.setVisible(true); }));
}

ZavrinAudioProcessorEditor::~ZavrinAudioProcessorEditor()
{
    aliveToken->exchange(false);
    removeMouseListener(this);
    // A help page left open ends with the window.
    zavrin::ui::reportSurfaceExited(zavrin::ExitKind::Close);
    clearProcessorHooks();
    // A chord edit the window began must not outlive it: MIDI would keep feeding a closed dialog.
    if (processor.chordEditActive.load())
        processor.setChordEditContext(false, -1, false);
    zavrin::ui::detail::typefaceCaches().releaseAll();
}

void ZavrinAudioProcessorEditor::setUpHeader()
{
    settingsButton.icon = zavrin::ui::makeGearPath();
    settingsButton.hasIcon = true;
    settingsButton.iconOnly = true;
    addAndMakeVisible(settingsButton);

    updateButton.outlined = true;
    updateButton.icon = zavrin::ui::makeRightArrowPath();
    updateButton.hasIcon = true;
    addChildComponent(updateButton);

    helpButton.icon = zavrin::ui::makeQuestionMarkPath();
    helpButton.hasIcon = true;
    helpButton.iconOnly = true;
    addAndMakeVisible(helpButton);

    addAndMakeVisible(feedbackButton);

    performanceSelector.variant = zavrin::ui::Selector::Variant::LargeStepper;
    performanceSelector.applyVariant();
    addAndMakeVisible(performanceSelector);

    savePerformanceButton.visualState = zavrin::ButtonVisualState::Selected;
    savePerformanceButton.icon = zavrin::ui::makeSavePath();
    savePerformanceButton.hasIcon = true;
    savePerformanceButton.iconOnly = true;
    addChildComponent(savePerformanceButton);

    addAndMakeVisible(savePerformanceAsButton);

    deletePerformanceButton.destructive = true;
    deletePerformanceButton.icon = zavrin::ui::makeTrashPath();
    deletePerformanceButton.hasIcon = true;
    deletePerformanceButton.iconOnly = true;
    addChildComponent(deletePerformanceButton);
}

void ZavrinAudioProcessorEditor::refreshPerformanceSelector(bool dirtyMark, bool force)
{
    const zavrin::PerformanceDoc& baseline = processor.performances.baseline;
    const zavrin::AuthoredInMode fitsMode{processor.engine.simplifiedMode};
    const bool current = !baseline.id.empty() && fitsMode(baseline);
    const zavrin::ui::PresetSelectorState state = zavrin::ui::buildPresetSelectorState(
        processor.performances.store, baseline.name, "Create Performance", dirtyMark, current, baseline.owner,
        baseline.id, fitsMode);

    bool reloaded = false;
    const int shownId = performanceSelector.combo.getSelectedId();
    const bool choiceUnderWay = shownId != 0 && shownId != performanceMenuSelectedId;
    const bool unchanged = state.selectedItemId == performanceMenuSelectedId && state.entries == performanceMenuEntries;
    if (force || !(choiceUnderWay || unchanged))
    {
        zavrin::ui::applyPresetSelectorState(performanceSelector, state);
        performanceMenuEntries = state.entries;
        performanceMenuSelectedId = state.selectedItemId;
        reloaded = true;
    }

    const bool deletable = current && baseline.owner == zavrin::PresetOwner::user;
    const bool saveWasVisible = savePerformanceButton.isVisible();
    const bool deleteWasVisible = deletePerformanceButton.isVisible();
    savePerformanceButton.setVisible(dirtyMark && deletable);
    savePerformanceAsButton.visualState =
        dirtyMark ? zavrin::ButtonVisualState::Selected : zavrin::ButtonVisualState::Normal;
    savePerformanceAsButton.repaint();
    deletePerformanceButton.setVisible(deletable);
    if (reloaded || saveWasVisible != savePerformanceButton.isVisible()
        || deleteWasVisible != deletePerformanceButton.isVisible())
        resized();
}

// The responses to the hooks come with the parts that handle them; the hooks are installed now so
// that their order and their removal on close are in place.
void ZavrinAudioProcessorEditor::installProcessorHooks()
{
    processor.onMidiCcLearned = [](const juce::String&, int) {};
    processor.onMidiNoteLearned = [](const juce::String&, int) {};
    processor.onChordPadChanged = [](int) {};
    processor.onChordCaptured = [](const zavrin::Chord&) {};
    processor.onChordCaptureUpdate = [](int, const zavrin::Engine::ChordCaptureUpdate&) {};
    processor.onChordPadNotification = [](int, bool, bool) {};
    processor.onPhrasePadNotification = [](int, bool, bool) {};
    processor.onReleaseAllHeldPads = [] {};
    processor.onReleaseHeldPhrasePads = [] {};
    processor.onReleaseHeldChordPads = [] {};
}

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
}

void ZavrinAudioProcessorEditor::applyWindowScale()
{
    const auto metrics = zavrin::ui::displayMetrics();
    std::optional<zavrin::ui::DisplaySize> display;
    if (metrics.has_value())
        display = zavrin::ui::DisplaySize{metrics->width, metrics->height};
    windowScale = zavrin::ui::computeWindowScale(processor.globalSettings.uiScale, display);
    juce::AudioProcessorEditor::setScaleFactor(windowScale * hostScale);
}

void ZavrinAudioProcessorEditor::setScaleFactor(float newScale)
{
    hostScale = newScale;
    juce::AudioProcessorEditor::setScaleFactor(newScale * windowScale);
}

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

    for (juce::Component* full : std::array<juce::Component*, 10>{
             &settingsModal, &chordSearchModal, &savePresetModal, &presetDeleteModal, &unsavedChangesModal,
             &clearAllModal, &modeMismatchModal, &orientationModal, &bankOrientationModal, &midiLearnOverlay})
        full->setBounds(toJuce(l.fullWindow));

    feedbackButton.setBounds(toJuce(l.feedbackButton));
    settingsButton.setBounds(toJuce(l.settingsButton));
    helpButton.setBounds(toJuce(l.helpButton));
    updateButton.setBounds(toJuce(l.updateButton));
    performanceSelector.setBounds(toJuce(l.performanceSelector));
    if (in.saveVisible)
        savePerformanceButton.setBounds(toJuce(l.savePerformanceButton));
    savePerformanceAsButton.setBounds(toJuce(l.savePerformanceAsButton));
    if (in.deleteVisible)
        deletePerformanceButton.setBounds(toJuce(l.deletePerformanceButton));

    footer.setBounds(toJuce(l.footer));
    if (l.modMatrixLaidOut)
        modMatrixPanel.setBounds(toJuce(l.modMatrixPanel));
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
}

void ZavrinAudioProcessorEditor::paint(juce::Graphics& g)
{
    const std::array<juce::Rectangle<int>, 4> cards{phraseEditorCard, synthCard, chordGridArea, phraseGridArea};
    zavrin::ui::paintMainWindowBackdrop(g, getWidth(), getHeight(), cards);
}

void ZavrinAudioProcessorEditor::visibilityChanged()
{
    if (!isVisible())
        zavrin::ui::reportSurfaceExited(zavrin::ExitKind::Close); // a hidden window observes nothing
}

void ZavrinAudioProcessorEditor::mouseDown(const juce::MouseEvent& event)
{
    juce::Component* pressed = event.originalComponent;
    if (pressed == nullptr)
        return;
    if (pressed == &chordGrid || chordGrid.isParentOf(pressed))
        activeGrid = &chordGrid;
    else if (pressed == &phraseGrid || phraseGrid.isParentOf(pressed) || pressed == &phraseEditor
             || phraseEditor.isParentOf(pressed))
        activeGrid = &phraseGrid;
}
