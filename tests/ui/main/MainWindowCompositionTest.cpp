// How the main window is put together: what createEditor returns, the real footer and side panel with
// their callbacks, the synth mode at opening, hiding and closing, and the focus rules.
#include "ui/main/PluginEditor.h"

#include "app/processor/ProcessorFixture.h"
#include "ui/dialogs/SurfaceLog.h"
#include "presets/PresetBaselines.h"
#include "ui/main/MainWindowEditorFactory.h"
#include "ui/toolkit/SelectorDropdown.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace
{

// The fixture owns the processor, while each test builds its own window as a local. Locals die
// before TearDown runs, so a window is gone before the processor it refers to is freed.
class MainWindowComposition : public ProcessorTest
{
protected:
    void SetUp() override
    {
        // The processor is created after the base set-up and released before the base tear-down,
        // so it lives wholly within what the base fixture prepares.
        ProcessorTest::SetUp();
        processor = std::make_unique<ZavrinAudioProcessor>();
        // The first-run crash course would open over the window; its own test clears this.
        processor->globalSettings.hasCompletedOrientation = true;
    }

    void TearDown() override
    {
        // The factory belongs to the class and not to one processor, so a registration would
        // outlast the test that made it. The first test below relies on finding none.
        ZavrinAudioProcessor::setEditorFactory(nullptr);
        processor.reset();
        ProcessorTest::TearDown();
    }

    // True as soon as one of the ten hooks is set. A false result therefore proves that all ten
    // are empty, while a true one proves no more than that the window has set at least one.
    bool anyHookSet() const
    {
        const ZavrinAudioProcessor& p = *processor;
        return p.onMidiCcLearned || p.onMidiNoteLearned || p.onChordPadChanged || p.onChordCaptured
               || p.onChordCaptureUpdate || p.onChordPadNotification || p.onPhrasePadNotification
               || p.onReleaseAllHeldPads || p.onReleaseHeldPhrasePads || p.onReleaseHeldChordPads;
    }

    std::unique_ptr<ZavrinAudioProcessor> processor;
};

TEST_F(MainWindowComposition, CreateEditorGivesTheMainWindowOnceRegistered)
{
    {
        // This half has to come before useMainWindowAsEditor, because the registration then holds
        // until TearDown clears it.
        const std::unique_ptr<juce::AudioProcessorEditor> generic{processor->createEditor()};
        EXPECT_EQ(dynamic_cast<ZavrinAudioProcessorEditor*>(generic.get()), nullptr);
    }

    zavrin::ui::useMainWindowAsEditor();
    {
        const std::unique_ptr<juce::AudioProcessorEditor> editor{processor->createEditor()};
        auto* window = dynamic_cast<ZavrinAudioProcessorEditor*>(editor.get());
        ASSERT_NE(window, nullptr);
        // Addresses are compared, so the window must refer to this very processor and not to
        // another with equal contents.
        EXPECT_EQ(&window->processor, processor.get());
        EXPECT_EQ(window->getWidth(), 1524);
        EXPECT_TRUE(anyHookSet());
    }
    // The window was destroyed at the brace above. A hook still set here would call into a window
    // that no longer exists.
    EXPECT_FALSE(anyHookSet());
}

TEST_F(MainWindowComposition, RealFooterAndSidePanelAndEveryChildCallbackSet)
{
    ZavrinAudioProcessorEditor editor(*processor);
    EXPECT_EQ(editor.footer.getParentComponent(), &editor);
    EXPECT_EQ(editor.performancePanel.getParentComponent(), &editor);
    // Both children must work on the same processor as the window, or the footer and the side
    // panel would show and change a different state.
    EXPECT_EQ(&editor.footer.processor, processor.get());
    EXPECT_EQ(&editor.performancePanel.processor, processor.get());

    struct Case
    {
        const char* name;
        bool set;
    };
    // Each entry records whether a callback is held, without calling it. The table is filled right
    // after construction, so a callback that is set later, for instance at first showing, would
    // count as missing. A new child callback that the window must set needs its own row.
    const Case cases[] = {
        {"chord hold released", bool(editor.performancePanel.onChordHoldReleased)},
        {"phrase hold released", bool(editor.performancePanel.onPhraseHoldReleased)},
        {"strum edit requested", bool(editor.performancePanel.onStrumEditRequested)},
        {"MIDI learn toggled", bool(editor.footer.onMidiLearnToggled)},
        {"piano mode toggled", bool(editor.footer.onPianoModeToggled)},
        {"settings", bool(editor.settingsButton.onClick)},
        {"update", bool(editor.updateButton.onClick)},
        {"help", bool(editor.helpButton.onClick)},
        {"feedback", bool(editor.feedbackButton.onClick)},
        {"performance choice", bool(editor.performanceSelector.combo.onChange)},
        {"save", bool(editor.savePerformanceButton.onClick)},
        {"save as", bool(editor.savePerformanceAsButton.onClick)},
        {"delete", bool(editor.deletePerformanceButton.onClick)},
        {"chord grid: edit a pad's chord", bool(editor.chordGrid.onEditChordRequested)},
        {"chord grid: save", bool(editor.chordGrid.onSaveBank)},
        {"chord grid: save as", bool(editor.chordGrid.onSaveBankAs)},
        {"chord grid: delete", bool(editor.chordGrid.onDeleteBank)},
        {"chord grid: bank chosen", bool(editor.chordGrid.onBankSelected)},
        {"chord grid: edit mode", bool(editor.chordGrid.onEditModeChanged)},
        {"chord grid: selection", bool(editor.chordGrid.onSelectionChanged)},
        {"phrase grid: pad pressed", bool(editor.phraseGrid.onPadSelected)},
        {"phrase grid: press glow", bool(editor.phraseGrid.onPressGlow)},
        {"phrase grid: pads changed", bool(editor.phraseGrid.onPadsChanged)},
        {"phrase grid: save", bool(editor.phraseGrid.onSaveBank)},
        {"phrase grid: save as", bool(editor.phraseGrid.onSaveBankAs)},
        {"phrase grid: delete", bool(editor.phraseGrid.onDeleteBank)},
        {"phrase grid: bank chosen", bool(editor.phraseGrid.onBankSelected)},
        {"phrase grid: used", bool(editor.phraseGrid.onGridUsed)},
        {"phrase editor: used", bool(editor.phraseEditor.onControlUsed)},
        {"LFO tab", bool(editor.lfoPanel.onLfoTabChosen)},
        {"synth: save", bool(editor.synthPanel.onSavePreset)},
        {"synth: save as", bool(editor.synthPanel.onSavePresetAs)},
        {"synth: delete", bool(editor.synthPanel.onDeletePreset)},
        {"synth: preset chosen", bool(editor.synthPanel.onPresetSelected)},
        {"synth: after switch", bool(editor.synthPanel.onAfterSwitch)},
        {"matrix: clear all", bool(editor.modMatrixPanel.onClearAllPressed)},
        {"settings: closed", bool(editor.settingsModal.onClose)},
        {"settings: mappings cleared", bool(editor.settingsModal.onMappingsCleared)},
        {"settings: privacy failed", bool(editor.settingsModal.onConsentChangeFailed)},
        {"settings: consent", bool(editor.settingsModal.onConsentChanged)},
        {"settings: synth mode", bool(editor.settingsModal.onSynthModeRequested)},
        {"settings: grid layout", bool(editor.settingsModal.onLayoutSettingChanged)},
        {"settings: window scale", bool(editor.settingsModal.onWindowScaleChanged)},
        {"crash course: closed", bool(editor.orientationModal.onClosed)},
        {"crash course: synth mode", bool(editor.orientationModal.onSynthModeChosen)},
        {"crash course: tempo sync", bool(editor.orientationModal.onTempoSyncChanged)},
        {"bank help: closed", bool(editor.bankOrientationModal.onClosed)},
        {"chord search: opened", bool(editor.chordSearchModal.onOpened)},
        {"chord search: closed", bool(editor.chordSearchModal.onClosed)},
        {"chord search: applied", bool(editor.chordSearchModal.onChordApplied)},
        {"save dialog: save", bool(editor.savePresetModal.onSave)},
        {"save dialog: cancel", bool(editor.savePresetModal.onCancel)},
        {"delete dialog: confirmed", bool(editor.presetDeleteModal.onConfirm)},
        {"delete dialog: cancel", bool(editor.presetDeleteModal.onCancel)},
        {"unsaved changes: save", bool(editor.unsavedChangesModal.onSave)},
        {"unsaved changes: discard", bool(editor.unsavedChangesModal.onDiscard)},
        {"unsaved changes: cancel", bool(editor.unsavedChangesModal.onCancel)},
        {"clear all: confirmed", bool(editor.clearAllModal.onConfirmed)},
        {"clear all: closed", bool(editor.clearAllModal.onClosed)},
        {"mode switch: confirmed", bool(editor.modeMismatchModal.onConfirm)},
        {"mode switch: cancel", bool(editor.modeMismatchModal.onCancel)},
    };
    for (const auto& c : cases)
    {
        // The trace names the row, and EXPECT lets the loop go on, so one run lists every callback
        // that is not set.
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.set);
    }

    // The side panel sits between the grids, the footer along the bottom.
    EXPECT_EQ(editor.performancePanel.getBounds(), juce::Rectangle<int>(587, 715, 350, 303));
    // The numbers fit together: the panel's 715 + 303 gives 1018, the footer's top, and its 350 px
    // leave 587 on either side of the 1524 px window.
    EXPECT_EQ(editor.footer.getBounds(), juce::Rectangle<int>(0, 1018, 1524, 64));
    EXPECT_TRUE(editor.footer.playPauseButton.isVisible());
}

TEST_F(MainWindowComposition, ChildCallbacksReachTheWindow)
{
    ZavrinAudioProcessorEditor editor(*processor);

    // The settings dialog's new window scale is applied with the host's scale kept.
    editor.setScaleFactor(2.0f);
    processor->globalSettings.uiScale = 4; // 0.7 on any display
    editor.settingsModal.onWindowScaleChanged();
    EXPECT_FLOAT_EQ(editor.windowScale, 0.7f);
    // Host scale times window scale: 2.0 * 0.7 = 1.4. A handler that set the window scale alone
    // would leave 0.7 here and undo the host's setting.
    EXPECT_NEAR(editor.getTransform().mat00, 1.4f, 1.0e-5f);

    // A bank chosen on a grid, with nothing unsaved, is switched to at once. New documents nobody
    // touched have nothing to lose (the start-up ones were never saved, so they count as changed).
    processor->createBlankChordBank();
    processor->createBlankPhraseBank();
    processor->createBlankSynthPreset(processor->engine.simplifiedMode);
    // The callbacks are reached by pointer so that one loop covers all three. Each receives a
    // continuation that carries out the switch, and the window decides whether to run it now or
    // ask about unsaved changes first.
    for (auto* choose : {&editor.chordGrid.onBankSelected, &editor.phraseGrid.onBankSelected,
                         &editor.synthPanel.onPresetSelected})
    {
        // A count, and not a flag, because a continuation run twice would switch twice. Zero would
        // mean that the window had stopped to ask.
        int switched = 0;
        (*choose)([&switched] { ++switched; });
        EXPECT_EQ(switched, 1);
    }
}

TEST_F(MainWindowComposition, FirstRunOpensTheCrashCourseOnce)
{
    // Undoes what SetUp did, so that the window meets a user who has not seen the course.
    processor->globalSettings.hasCompletedOrientation = false;
    {
        // The log is created before the window, because the course is opened, and reported, while
        // the window is being constructed.
        SurfaceLog surfaces;
        ZavrinAudioProcessorEditor editor(*processor);
        EXPECT_TRUE(editor.orientationModal.isVisible());
        EXPECT_TRUE(editor.orientationModal.firstLaunch);
        EXPECT_EQ(surfaces.lines, std::vector<std::string>{"enter 0 0"});
        // It lies above the panels.
        EXPECT_GT(editor.getIndexOfChildComponent(&editor.orientationModal),
                  editor.getIndexOfChildComponent(&editor.footer));
    }
    // The flag is set by hand, so this half covers how a new window reads it. That closing the
    // course stores it is the subject of the next test.
    processor->globalSettings.hasCompletedOrientation = true;
    SurfaceLog surfaces;
    ZavrinAudioProcessorEditor later(*processor);
    EXPECT_FALSE(later.orientationModal.isVisible());
    EXPECT_TRUE(surfaces.lines.empty());
}

// However the course is left, the next start (a new processor and window on the same user folder)
// opens no course.
TEST_F(MainWindowComposition, TheCrashCourseClosedAnyWayDoesNotOpenAgain)
{
    struct Case
    {
        const char* name;
        // Each way of leaving is a function on the open course, so that both run through the same
        // two starts below.
        std::function<void(OrientationModal&)> close;
    };
    const Case cases[] = {
        {"close", [](OrientationModal& course) { course.closeButton.onClick(); }},
        {"Escape", [](OrientationModal& course) { course.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)); }},
    };
    // Lets go of the fixture's processor, whose flag is already true, so that the processors made
    // below are the ones working on the settings file.
    processor.reset();
    const juce::File settings = userData().getChildFile("global-settings.json");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case needs a folder without settings. Otherwise the Escape case would load the
        // completed flag left by the close case and fail at its first ASSERT.
        settings.deleteFile();
        {
            // The inner scope ends the first window and then its processor before the second
            // processor is built, so the answer can reach the second one through the file but not
            // through memory.
            ZavrinAudioProcessor first;
            ASSERT_FALSE(first.globalSettings.hasCompletedOrientation);
            ZavrinAudioProcessorEditor window(first);
            ASSERT_TRUE(window.orientationModal.isVisible());
            c.close(window.orientationModal);
            EXPECT_FALSE(window.orientationModal.isVisible());
        }
        // Checked once the first processor is gone, so it holds whether the file is written when
        // the course closes or when the processor is destroyed.
        EXPECT_TRUE(settings.existsAsFile());
        ZavrinAudioProcessor second;
        EXPECT_TRUE(second.globalSettings.hasCompletedOrientation);
        SurfaceLog surfaces;
        ZavrinAudioProcessorEditor window(second);
        EXPECT_FALSE(window.orientationModal.isVisible());
        EXPECT_TRUE(surfaces.lines.empty());
    }
}

// Replayed from the help button, the course shows the synth in use, not the answer given before.
TEST_F(MainWindowComposition, TheCrashCourseShowsTheSynthModeInUse)
{
    ZavrinAudioProcessorEditor window(*processor);
    auto& course = window.orientationModal;
    // Each pass ends by pressing the button of the mode that the next pass runs in: the simplified
    // pass presses advanced, and the second pass then uses false. Coming back to true shows that
    // the display can change in both directions.
    for (const bool simplified : {true, false, true})
    {
        SCOPED_TRACE(simplified ? "simplified" : "advanced");
        processor->switchSynthModeConvertingLiveContent(simplified);
        // An ASSERT, since the button checks below would mean nothing if the engine were still in
        // the other mode.
        ASSERT_EQ(processor->engine.simplifiedMode, simplified);
        window.helpButton.onClick();
        ASSERT_TRUE(course.isVisible());
        // The step is set directly instead of paging through the course. Writing the field changes
        // nothing on screen by itself, so applyStep has to follow before the buttons are read.
        course.step = 2;
        course.applyStep();
        EXPECT_EQ(course.simplifiedButton.visualState,
                  simplified ? zavrin::ButtonVisualState::On : zavrin::ButtonVisualState::Normal);
        EXPECT_EQ(course.advancedButton.visualState,
                  simplified ? zavrin::ButtonVisualState::Normal : zavrin::ButtonVisualState::On);
        // The other answer, left by Escape: the window switches, and the next opening shows it.
        (simplified ? course.advancedButton : course.simplifiedButton).onClick();
        // The course is left with no answer in this field, so the next opening has no earlier one
        // to take its highlight from.
        course.synthModeAnswer = OrientationModal::SynthModeAnswer::Unanswered;
        course.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    }
}

TEST_F(MainWindowComposition, ChordSizeReachesTheStepGrid)
{
    // First the number stored in the processor, then the one the step grid must end up with. 6 and
    // 5 pass through unchanged, while 9, which the cast lets into the store, comes out as 4.
    const std::pair<int, int> cases[] = {{6, 6}, {5, 5}, {9, 4}};
    for (const auto& [set, taken] : cases)
    {
        SCOPED_TRACE(set);
        processor->polyphony.store(static_cast<zavrin::PolyphonyCount>(set));
        // The window is built anew after each store, so this covers the value taken while opening
        // and not a later change.
        ZavrinAudioProcessorEditor editor(*processor);
        EXPECT_EQ(int(editor.phraseEditor.stepGrid.polyphony), taken);
    }
}

TEST_F(MainWindowComposition, HoldChordSideFollowsTheGridLayout)
{
    for (const bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped);
        processor->globalSettings.gridLayout = swapped;
        ZavrinAudioProcessorEditor editor(*processor);
        // With the default layout (false) the chord hold is on the left; swapped, it is on the
        // right. The flag is checked here and the real positions below, since a flag that was set
        // without a new layout would leave the buttons where they were.
        EXPECT_EQ(editor.performancePanel.holdChordOnLeft, !swapped);
        // The hold buttons trade places with the grids.
        EXPECT_EQ(editor.performancePanel.holdChordButton.getX() < editor.performancePanel.holdPhraseButton.getX(),
                  !swapped);
    }
}

TEST_F(MainWindowComposition, SimplifiedModeHidesTheMatrixPageAndTidiesTheMatrix)
{
    // Two sources on one destination: more than the simplified page can show.
    {
        // The matrix is written under the engine's lock. The block releases it before any window
        // is built, so a constructor that takes the same lock cannot be held up by this one.
        const zavrin::EngineLockGuard guard(processor->engineLock);
        processor->engine.modMatrix.setCell(zavrin::ModSource{0}, zavrin::ModDest{0}, 0.5f);
        processor->engine.modMatrix.setCell(zavrin::ModSource{1}, zavrin::ModDest{0}, -0.25f);
        // And two on the GRIT pair's destination, where the stronger one stays.
        processor->engine.modMatrix.setCell(zavrin::ModSource::velocity, zavrin::ModDest::macroGrit, 0.25f);
        // Strength goes by size and not by sign: -0.5 outweighs 0.25. The pair check near the end
        // of the test expects this source.
        processor->engine.modMatrix.setCell(zavrin::ModSource::lfo2, zavrin::ModDest::macroGrit, -0.5f);
    }
    // A copy, because the simplified window rewrites the live amounts and both checks below need
    // the starting state.
    const zavrin::ModMatrixAmounts before = processor->engine.modMatrix.amounts;
    const zavrin::ModMatrixAmounts canonical = zavrin::canonicalSimplifiedModAmounts(before);
    // If tidying changed nothing, the later comparison with the canonical amounts would pass even
    // for a window that never touched the matrix.
    ASSERT_NE(before, canonical);

    {
        ZavrinAudioProcessorEditor advanced(*processor);
        EXPECT_FALSE(advanced.lastSimplifiedMode);
        EXPECT_FALSE(advanced.synthPanel.simplifiedMode);
        EXPECT_TRUE(advanced.modMatrixPanel.isVisible());
        // Opening the advanced window must not tidy anything, as its matrix page can show several
        // sources on one destination and the user would lose cells.
        EXPECT_EQ(processor->engine.modMatrix.amounts, before);
    }

    // The mode is set while no window is open, so the next constructor has to find it by itself.
    // The advanced window was closed by the block above.
    processor->engine.simplifiedMode = true;
    processor->modMatrixSelection = {4, static_cast<int>(zavrin::ModDest::macroGrit)}; // a restored macro cell
    ZavrinAudioProcessorEditor simplified(*processor);
    EXPECT_TRUE(simplified.lastSimplifiedMode);
    EXPECT_TRUE(simplified.synthPanel.simplifiedMode);
    EXPECT_FALSE(simplified.modMatrixPanel.isVisible());
    EXPECT_EQ(processor->engine.modMatrix.amounts, canonical);
    // With the matrix page gone, the synth card takes the full row: 1524 less 32 px.
    EXPECT_EQ(simplified.synthCard.getWidth(), 1492);
    // The page's five pairs read the tidied matrix back: GRIT shows its stronger source, the others
    // Velocity at zero depth.
    const auto& pairs = simplified.synthPanel.simplifiedBody.modPairs;
    for (std::size_t i = 0; i < pairs.size(); ++i)
    {
        SCOPED_TRACE(i);
        const bool grit = i == 2;
        EXPECT_EQ(pairs[i].sourceIndex, grit ? static_cast<int>(zavrin::ModSource::lfo2) : 0);
        // The selector's ids are the source index plus one, because id 0 means that nothing is
        // selected in a JUCE ComboBox. Velocity, index 0, thus has id 1.
        EXPECT_EQ(pairs[i].source->combo.getSelectedId(), pairs[i].sourceIndex + 1);
        // These knobs run from 0 to 1 with zero depth in the middle, so the value is (depth + 1) /
        // 2: GRIT's -0.5 gives 0.25 and the untouched pairs' 0 gives 0.5.
        EXPECT_FLOAT_EQ(pairs[i].amount->value, grit ? 0.25f : 0.5f);
    }
    // The hidden page still re-read the processor: the stored selection on a macro row is gone.
    EXPECT_EQ(processor->modMatrixSelection.source, -1);
    // -1 means no selection. Row, column and the hidden page's own grid must agree, or the page
    // would come back with a cell marked that the processor does not have selected.
    EXPECT_EQ(processor->modMatrixSelection.destination, -1);
    EXPECT_EQ(simplified.modMatrixPanel.grid.selectedDestination, -1);
}

// A mode switch made elsewhere (another window, the settings) reaches the window by its poll, which
// re-reads all five pairs, the first one included.
TEST_F(MainWindowComposition, AModeChangeMadeElsewhereRereadsEveryPair)
{
    ZavrinAudioProcessorEditor window(*processor);
    ASSERT_FALSE(window.synthPanel.simplifiedMode);
    {
        const zavrin::EngineLockGuard guard(processor->engineLock);
        processor->engine.modMatrix.setCell(zavrin::ModSource::lfo2, zavrin::ModDest::macroFilter, 0.5f);
        processor->engine.modMatrix.setCell(zavrin::ModSource::joystick1y, zavrin::ModDest::macroSpace, 0.3f);
        // The flag is written straight into the engine, which tells the window nothing, so the
        // window is still in advanced mode until it polls.
        processor->engine.simplifiedMode = true;
    }
    // Called by hand because no message loop runs here to call it.
    window.poll();
    EXPECT_TRUE(window.synthPanel.simplifiedMode);
    const auto& pairs = window.synthPanel.simplifiedBody.modPairs;
    EXPECT_EQ(pairs[0].sourceIndex, static_cast<int>(zavrin::ModSource::lfo2));
    // A depth of 0.5 reads (0.5 + 1) / 2 = 0.75 on this knob. The joystick pair below reads its
    // 0.3 unchanged, so the knob's scale is not the same for every source.
    EXPECT_FLOAT_EQ(pairs[0].amount->value, 0.75f);
    EXPECT_EQ(pairs[4].sourceIndex, static_cast<int>(zavrin::ModSource::joystick1y));
    EXPECT_FLOAT_EQ(pairs[4].amount->value, 0.3f);
}

// The arrow keys move the joystick; a window that hides or closes cannot hear them let go.
TEST_F(MainWindowComposition, HidingOrClosingReturnsAKeyboardHeldJoystickAtOnce)
{
    // Both the owner and the value are needed: an X of 1.0 that belongs to another source would
    // not show that the keyboard is holding the stick.
    const auto keyboardHoldsX = [this] {
        return processor->joystickAxes.xSource.load() == ChordPerformancePanel::kOwnerKeyboard
               && processor->joystickAxes.x.load() == 1.0f;
    };
    auto editor = std::make_unique<ZavrinAudioProcessorEditor>(*processor);
    editor->setVisible(true);
    // The vector is set directly, so the test needs neither key events nor keyboard focus.
    editor->performancePanel.setJoystickKeyboardVector(1.0f, 0.0f);
    ASSERT_TRUE(keyboardHoldsX());
    // Nothing is polled between this call and the checks, so the stick must be returned within
    // setVisible itself.
    editor->setVisible(false);
    EXPECT_EQ(processor->joystickAxes.x.load(), 0.0f);
    // The owner has to be given up along with the value. An axis at 0 that the keyboard still
    // owned would fail here.
    EXPECT_EQ(processor->joystickAxes.xSource.load(), ChordPerformancePanel::kOwnerNone);

    // The stick has to be pushed again, as hiding has just returned it.
    editor->setVisible(true);
    editor->performancePanel.setJoystickKeyboardVector(1.0f, 0.0f);
    ASSERT_TRUE(keyboardHoldsX());
    // The window is destroyed while still visible and without a hide before it, so closing must
    // return the stick on its own.
    editor.reset();
    EXPECT_EQ(processor->joystickAxes.x.load(), 0.0f);
    EXPECT_EQ(processor->joystickAxes.xSource.load(), ChordPerformancePanel::kOwnerNone);
}

TEST_F(MainWindowComposition, OpenValueListsOfItsOwnSelectorsCountAsInsideTheWindow)
{
    ZavrinAudioProcessorEditor editor(*processor);
    // A separate parent outside the window. A list placed here can count as inside through its
    // owner alone and not through its place in the component tree.
    juce::Component elsewhere;
    zavrin::ui::Selector foreignSelector;
    // Both lists are declared after their owners, so they are destroyed first and do not outlive
    // the selectors they point to.
    zavrin::ui::SelectorDropdown ownList;
    zavrin::ui::SelectorDropdown foreignList;
    elsewhere.addAndMakeVisible(ownList);
    elsewhere.addAndMakeVisible(foreignList);
    ownList.owner = &editor.performanceSelector;
    foreignList.owner = &foreignSelector;

    EXPECT_TRUE(editor.isInsideWindow(&editor));
    EXPECT_TRUE(editor.isInsideWindow(&editor.footer.tapButton));
    EXPECT_TRUE(editor.isInsideWindow(&ownList));
    // The area of rows within a list counts too, so the check has to climb from the component it
    // is given up to the list and from there to the owner.
    EXPECT_TRUE(editor.isInsideWindow(&ownList.rowsComponent));
    EXPECT_FALSE(editor.isInsideWindow(&foreignList));
    EXPECT_FALSE(editor.isInsideWindow(&elsewhere));
    // Null stands for a focus or click that belongs to no component here, and counts as outside.
    EXPECT_FALSE(editor.isInsideWindow(nullptr));
}

// A hold key already down when the focus arrives must not toggle its hold: the window notes it, both
// when it takes the focus itself and when one of its children does. As in the standalone app, the
// window lies inside a top-level window that has other children.
TEST_F(MainWindowComposition, FocusArrivingSamplesTheHoldKeys)
{
    if (!zavrin::test::messageLoopAvailable())
        GTEST_SKIP() << "this process already ran its message loop";
    ZavrinAudioProcessorEditor editor(*processor);
    // The override reports one exact key code as down. The test holds a capital B first and a
    // small n later, so the window has to ask about 'B' as well as 'n' to pass.
    int heldKey = 'B';
    editor.isKeyDownOverride = [&heldKey](int key) { return key == heldKey; };
    // JUCE gives the focus to components that want it, and phase 2 needs this button to accept it.
    editor.footer.tapButton.setWantsKeyboardFocus(true);

    juce::Component host;
    juce::Component sibling;
    sibling.setWantsKeyboardFocus(true);
    host.addAndMakeVisible(sibling);
    host.addAndMakeVisible(editor);
    // The sibling takes the top 30 px and the window starts below it, so neither covers the other.
    sibling.setBounds(0, 0, 50, 30);
    editor.setTopLeftPosition(0, 30);
    host.setBounds(0, 0, editor.getRight(), editor.getBottom());
    host.setVisible(true);
    // Keyboard focus needs a real desktop window, so the host must have a peer before anything
    // below can grab it.
    host.addToDesktop(juce::ComponentPeer::windowIsTemporary);

    // Both start at the opposite of what is expected at the end, so a run that never samples them
    // cannot pass.
    bool bAtWindowFocus = false;
    bool nAtWindowFocus = true;
    int phase = 0;
    double shownAt = 0.0;
    // The condition is called again and again while the loop runs. Each phase asks for one focus
    // change and returns false, and a later call checks that it has arrived, because the change
    // may need messages to be handled in between.
    const auto result = zavrin::test::runMessageLoopUntil(
        [&] {
            switch (phase)
            {
                case 0:
                    // 0.0 means not shown yet. From the first moment the window is showing with a
                    // peer, 300 ms must pass before any focus is asked for.
                    if (shownAt == 0.0 && editor.isShowing() && host.getPeer() != nullptr)
                        shownAt = juce::Time::getMillisecondCounterHiRes();
                    if (shownAt == 0.0 || juce::Time::getMillisecondCounterHiRes() - shownAt < 300.0)
                        return false;
                    host.toFront(true);
                    editor.grabKeyboardFocus();
                    phase = 1;
                    return false;
                case 1:
                    // The argument false asks for the component itself, so focus on one of the
                    // window's children does not count here.
                    if (!editor.hasKeyboardFocus(false))
                        return false;
                    // Copied at once, because the next arrival of the focus in phase 3 samples the
                    // keys again and overwrites both flags.
                    bAtWindowFocus = editor.bKeyHeldAtFocus;
                    nAtWindowFocus = editor.nKeyHeldAtFocus;
                    // The focus first leaves the window altogether. Its next arrival, on a child,
                    // is then a real entry from outside and not a move within the window.
                    sibling.grabKeyboardFocus();
                    phase = 2;
                    return false;
                case 2:
                    if (!sibling.hasKeyboardFocus(false))
                        return false;
                    // The held key changes while the focus is elsewhere, so the window can learn
                    // of it by sampling afresh when the focus returns.
                    heldKey = 'n';
                    editor.footer.tapButton.grabKeyboardFocus();
                    phase = 3;
                    return false;
                default: return editor.footer.tapButton.hasKeyboardFocus(false);
            }
        },
        10000);
    // Taken off the desktop before the ASSERT, which leaves the test at once when it fails.
    host.removeFromDesktop();
    ASSERT_EQ(result, zavrin::test::MessageLoopResult::ConditionMet) << "phase " << phase;
    EXPECT_TRUE(bAtWindowFocus);
    EXPECT_FALSE(nAtWindowFocus);
    // The flags are now the reverse of the first sample: B has been let go and n is down. A window
    // that only ever added held keys would still report B.
    EXPECT_FALSE(editor.bKeyHeldAtFocus);
    EXPECT_TRUE(editor.nKeyHeldAtFocus);
}

} // namespace
