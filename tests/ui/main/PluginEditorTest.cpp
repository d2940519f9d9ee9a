/*
 * Builds the plug-in's main window on a live processor and checks its layout, menus, hooks,
 * scaling, painting and repaint behaviour by reading its members directly. MainWindow prepares the
 * processor, and the tests then create their editor on the stack, so the editor is gone before
 * TearDown frees the processor it refers to. Settings that the window takes up on opening are
 * written before the editor is built, while later changes reach it through poll,
 * refreshPerformanceSelector or applyWindowScale. Tests of what closing does keep the editor in an
 * inner block and look at the processor or a recorder after that block ends.
 */
#include "ui/main/PluginEditor.h"

#include "app/processor/ProcessorFixture.h"
#include "engine/chords/ChordLibrary.h"
#include "ui/toolkit/rules/WindowScale.h"
#include "ui/toolkit/DisplayMetrics.h"
#include "support/ControlTestSupport.h"
#include "support/ImageChecks.h"

#include <gtest/gtest.h>

#include <functional>
#include <typeinfo>
#include <utility>
#include <vector>

namespace
{

// Holds the processor but no editor, so a test can still change settings, the baseline or the
// chord size before the window opens.
class MainWindow : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        processor = std::make_unique<ZavrinAudioProcessor>();
        // The first-run crash course would open over the window.
        processor->globalSettings.hasCompletedOrientation = true;
        // Start from a live performance equal to its baseline, so that nothing shows as changed.
        processor->performances.baseline = processor->captureCurrentPerformanceDoc();
        // A failed ASSERT in SetUp makes GoogleTest skip the test body, so no test runs from a
        // performance that already counts as changed. Several checks, such as the hidden save
        // button and labels without an asterisk, rest on this.
        ASSERT_FALSE(processor->currentDirtyState().performance);
    }

    // Runs in the reverse order of SetUp: the processor goes first, while what the base fixture
    // prepared is still in place.
    void TearDown() override
    {
        processor.reset();
        ProcessorTest::TearDown();
    }

    std::unique_ptr<ZavrinAudioProcessor> processor;
};

// Reads the horizontal factor of the component's transform. That equals its scale as long as the
// transform is a plain uniform scaling without rotation or shear.
float scaleOf(const juce::Component& c)
{
    return c.getTransform().mat00;
}

TEST_F(MainWindow, OpensAtBaseSizeWithEveryDialogHidden)
{
    ZavrinAudioProcessorEditor editor(*processor);
    EXPECT_EQ(editor.getWidth(), 1524);
    EXPECT_EQ(editor.getHeight(), 1082);
    EXPECT_TRUE(editor.getWantsKeyboardFocus());

    for (juce::Component* shown : std::initializer_list<juce::Component*>{
             &editor.chordGrid, &editor.performancePanel, &editor.phraseGrid, &editor.phraseEditor, &editor.synthPanel,
             &editor.lfoPanel, &editor.footer, &editor.settingsButton, &editor.helpButton, &editor.feedbackButton,
             &editor.performanceSelector, &editor.savePerformanceAsButton})
    {
        SCOPED_TRACE(shown->getName().toStdString());
        EXPECT_TRUE(shown->isVisible());
    }
    for (juce::Component* hidden : std::initializer_list<juce::Component*>{
             &editor.updateButton, &editor.savePerformanceButton,
             &editor.settingsModal, &editor.orientationModal, &editor.bankOrientationModal, &editor.chordSearchModal,
             &editor.savePresetModal, &editor.presetDeleteModal, &editor.unsavedChangesModal, &editor.clearAllModal,
             &editor.modeMismatchModal, &editor.midiLearnOverlay, &editor.noticeToast, &editor.captureToast})
    {
        SCOPED_TRACE(hidden->getName().toStdString());
        EXPECT_FALSE(hidden->isVisible());
    }
    // The overlay and the toasts lie above everything else, the toasts last.
    const int count = editor.getNumChildComponents();
    // JUCE keeps children in back-to-front order, so the last index is the topmost component.
    // Adding another child after captureToast would shift these three places.
    EXPECT_EQ(editor.getChildComponent(count - 1), &editor.captureToast);
    EXPECT_EQ(editor.getChildComponent(count - 2), &editor.noticeToast);
    EXPECT_EQ(editor.getChildComponent(count - 3), &editor.midiLearnOverlay);
    bool childClicks = true;
    bool selfClicks = true;
    // The call overwrites both flags. They start as true, so a false afterwards must have come
    // from the toast, which lets clicks on its own area fall through to what lies beneath.
    editor.noticeToast.getInterceptsMouseClicks(selfClicks, childClicks);
    EXPECT_FALSE(selfClicks);

    // The bounds fit together: the chord grid starts at 16 from the left, the phrase grid ends at
    // 949 + 559 = 1508, again 16 short of 1524. Both end at 602 + 416 = 1018, where the footer
    // starts, and 1018 + 64 gives the full height of 1082.
    EXPECT_EQ(editor.chordGrid.getBounds(), juce::Rectangle<int>(16, 602, 559, 416));
    EXPECT_EQ(editor.phraseGrid.getBounds(), juce::Rectangle<int>(949, 602, 559, 416));
    EXPECT_EQ(editor.footer.getBounds(), juce::Rectangle<int>(0, 1018, 1524, 64));
    EXPECT_EQ(editor.modMatrixPanel.getBounds(), juce::Rectangle<int>(1216, 56, 292, 534));
    EXPECT_EQ(editor.feedbackButton.getRight(), 1508);
    EXPECT_EQ(editor.updateButton.getX(), 176);
    // The modal is hidden at this point but already covers the whole window, so its size does not
    // depend on its being opened first.
    EXPECT_EQ(editor.settingsModal.getBounds(), editor.getLocalBounds());
}

TEST_F(MainWindow, HooksAreSetWhileOpenAndEmptiedOnClose)
{
    {
        // The inner block makes the editor's destructor run before the second group of checks,
        // while the processor lives on.
        ZavrinAudioProcessorEditor editor(*processor);
        EXPECT_TRUE(processor->onMidiCcLearned && processor->onMidiNoteLearned && processor->onChordPadChanged
                    && processor->onChordCaptured && processor->onChordCaptureUpdate
                    && processor->onChordPadNotification && processor->onPhrasePadNotification
                    && processor->onReleaseAllHeldPads && processor->onReleaseHeldPhrasePads
                    && processor->onReleaseHeldChordPads);
    }
    // Joined with "or", so one hook left set is enough to fail. The processor outlives the window,
    // and a leftover hook would remain callable after the window it served is gone.
    EXPECT_FALSE(processor->onMidiCcLearned || processor->onMidiNoteLearned || processor->onChordPadChanged
                 || processor->onChordCaptured || processor->onChordCaptureUpdate
                 || processor->onChordPadNotification || processor->onPhrasePadNotification
                 || processor->onReleaseAllHeldPads || processor->onReleaseHeldPhrasePads
                 || processor->onReleaseHeldChordPads);
}

TEST_F(MainWindow, SwappedGridsFollowTheGridLayoutSetting)
{
    // Set before the editor exists, because the test asks for no new layout afterwards. The grids
    // trade their left edges, 16 and 949, and the key map has to change sides with them.
    processor->globalSettings.gridLayout = true;
    ZavrinAudioProcessorEditor editor(*processor);
    EXPECT_FALSE(editor.keyMap.chordsOnLeft);
    EXPECT_EQ(editor.phraseGrid.getX(), 16);
    EXPECT_EQ(editor.chordGrid.getX(), 949);
}

TEST_F(MainWindow, HostAndWindowScalesStayApart)
{
    processor->globalSettings.uiScale = 2;
    ZavrinAudioProcessorEditor editor(*processor);
    const auto metrics = zavrin::ui::displayMetrics();
    // Stays empty when no display can be measured, as on a machine without a screen. The expected
    // scale comes from the same function and the same display, so the test does not depend on the
    // monitor it runs on.
    std::optional<zavrin::ui::DisplaySize> display;
    if (metrics)
        display = zavrin::ui::DisplaySize{metrics->width, metrics->height};
    const float windowScale = zavrin::ui::computeWindowScale(2, display);
    EXPECT_FLOAT_EQ(editor.windowScale, windowScale);

    editor.setScaleFactor(2.0f);
    EXPECT_FLOAT_EQ(editor.hostScale, 2.0f);
    // The two factors multiply: a host factor of 2 with a window scale of 1.5 would give a
    // transform of 3. The small tolerance allows for float rounding.
    EXPECT_NEAR(scaleOf(editor), 2.0f * windowScale, 1.0e-5f);

    // A new window scale keeps the host's factor.
    processor->globalSettings.uiScale = 1;
    // Only the stored setting has changed so far; this call brings it into the transform. Were the
    // host's factor dropped here, the result would be half of what is expected.
    editor.applyWindowScale();
    EXPECT_NEAR(scaleOf(editor), 2.0f * zavrin::ui::computeWindowScale(1, display), 1.0e-5f);
}

TEST_F(MainWindow, PressesPickTheActiveGridAndLeaveItOtherwise)
{
    ZavrinAudioProcessorEditor editor(*processor);
    // Calls the handler directly with a made-up event. The event component is always the editor
    // and the originator is the pressed component, so the originator is what tells one press from
    // another.
    const auto press = [&editor](juce::Component& on) {
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent event(juce::Desktop::getInstance().getMainMouseSource(), {1.0f, 1.0f},
                                     juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier),
                                     juce::MouseInputSource::defaultPressure,
                                     juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                                     juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
                                     &editor, &on, now, {1.0f, 1.0f}, now, 1, false);
        editor.mouseDown(event);
    };
    EXPECT_EQ(editor.activeGrid, nullptr);
    press(editor.chordGrid);
    EXPECT_EQ(editor.activeGrid, &editor.chordGrid);
    // The footer belongs to neither grid, so the earlier choice has to survive the press.
    press(editor.footer);
    EXPECT_EQ(editor.activeGrid, &editor.chordGrid);
    // A press in the phrase editor counts for the phrase grid, although the grid itself was not
    // touched.
    press(editor.phraseEditor);
    EXPECT_EQ(editor.activeGrid, &editor.phraseGrid);
    press(editor);
    EXPECT_EQ(editor.activeGrid, &editor.phraseGrid);
    // Moves the choice back to the chord grid first. The phrase grid was already active, so
    // without this step the next press could do nothing and still pass.
    press(editor.chordGrid);
    press(editor.phraseGrid);
    EXPECT_EQ(editor.activeGrid, &editor.phraseGrid);
}

TEST_F(MainWindow, PaintsCardsAndLogoBehindItsChildren)
{
    ZavrinAudioProcessorEditor editor(*processor);
    // Calls the window's own paint without its children, so the sampled pixels can come from
    // nothing but the background, the cards and the logo.
    const juce::Image image = zavrin::test::paintImage(editor.getWidth(), editor.getHeight(), 1.0f,
                                                       [&editor](juce::Graphics& g) { editor.paint(g); });
    EXPECT_EQ(zavrin::test::pixelAt(image, 20, 24), zavrin::ui::theme().accentTeal);
    EXPECT_EQ(zavrin::test::pixelAt(image, 20, 33), zavrin::ui::theme().accentAmber);
    // This point lies inside the chord grid's bounds, so an opaque pixel shows that the window
    // paints there even without the grid.
    EXPECT_EQ(zavrin::test::pixelAt(image, 100, 700).getAlpha(), 255);
}

} // namespace

namespace
{

// The whole window as it paints offscreen at the two display scales people check, saved as
// screenshots/window-offscreen-1.0.png and window-offscreen-2.0.png in the build folder (the pictures
// of the real window on the screen are window-1.0.png and window-2.0.png, from tools/window-shot).
TEST_F(MainWindow, WindowPicturesAtBothScales)
{
    processor->globalSettings.uiScale = 1;
    ZavrinAudioProcessorEditor editor(*processor);
    const juce::File folder(ZAVRIN_SCREENSHOT_DIR);
    // Also succeeds when the folder already exists, so repeated runs reuse it.
    ASSERT_TRUE(folder.createDirectory());
    for (const float scale : {1.0f, 2.0f})
    {
        SCOPED_TRACE(scale);
        const juce::Image image = zavrin::test::paintComponent(editor, scale);
        EXPECT_EQ(image.getWidth(), int(1524 * scale));
        EXPECT_EQ(image.getHeight(), int(1082 * scale));
        // Takes positions in unscaled window units and maps them to image pixels: (20, 24) is read
        // at (40, 48) in the picture at scale 2. The same checks thus serve both sizes.
        const auto at = [&](int x, int y) { return zavrin::test::pixelAt(image, int(x * scale), int(y * scale)); };
        EXPECT_EQ(at(20, 24), zavrin::ui::theme().accentTeal);
        EXPECT_EQ(at(20, 33), zavrin::ui::theme().accentAmber);
        EXPECT_EQ(at(700, 596).getAlpha(), 255); // background between the bands
        EXPECT_NE(at(700, 596), at(30, 620));    // a chord grid card differs from the background

        const juce::File file =
            folder.getChildFile(scale == 1.0f ? "window-offscreen-1.0.png" : "window-offscreen-2.0.png");
        // JUCE's file stream opens an existing file at its end, so without the deletion a second
        // run would append a new picture behind the old one.
        file.deleteFile();
        juce::FileOutputStream out(file);
        ASSERT_TRUE(out.openedOk());
        juce::PNGImageFormat png;
        EXPECT_TRUE(png.writeImageToStream(image, out));
    }
}

} // namespace

namespace
{

// Copies the labels, so a list taken before a refresh can still be compared after the entries are
// rebuilt.
std::vector<std::string> labels(const ZavrinAudioProcessorEditor& editor)
{
    std::vector<std::string> out;
    for (const auto& entry : editor.performanceMenuEntries)
        out.push_back(entry.label);
    return out;
}

TEST_F(MainWindow, PerformanceMenuMarksTheLiveUserPerformanceAndItsButtons)
{
    ZavrinAudioProcessorEditor editor(*processor);
    ASSERT_FALSE(editor.performanceMenuEntries.empty());
    // A stored user performance is listed under "User" and selected; no placeholder comes first.
    const auto& first = editor.performanceMenuEntries.front();
    EXPECT_EQ(first.sectionHeader, "User");
    EXPECT_EQ(first.id, "engine-defaults");
    // Item ids start at 1 for the front entry, since JUCE's combo box uses 0 for "nothing
    // selected".
    EXPECT_EQ(editor.performanceMenuSelectedId, 1);
    EXPECT_EQ(editor.performanceSelector.combo.getSelectedId(), 1);
    const auto& last = editor.performanceMenuEntries.back();
    EXPECT_TRUE(last.isAction);
    EXPECT_TRUE(last.separatorBefore);
    EXPECT_EQ(last.label, "+ Create Performance");
    EXPECT_FALSE(editor.savePerformanceButton.isVisible());
    EXPECT_TRUE(editor.deletePerformanceButton.isVisible());
    EXPECT_EQ(editor.savePerformanceAsButton.visualState, zavrin::ButtonVisualState::Normal);
    const int saveAsX = editor.savePerformanceAsButton.getX();
    // With the save button hidden, save as takes the earlier place in the row and delete follows
    // 74 further right. The position is compared with save as, not with the window edge.
    EXPECT_EQ(editor.deletePerformanceButton.getX(), saveAsX + 74);

    // The first flag says that the performance differs from its baseline, which adds the asterisk
    // and shows the save button. The entries may be rebuilt here, so the next check fetches the
    // front entry again and does not reuse the reference taken above.
    editor.refreshPerformanceSelector(true, false);
    EXPECT_EQ(editor.performanceMenuEntries.front().label, "Engine Defaults*");
    EXPECT_TRUE(editor.savePerformanceButton.isVisible());
    EXPECT_EQ(editor.savePerformanceAsButton.visualState, zavrin::ButtonVisualState::Selected);
    // The header row is laid out again: save as moves right past the save button.
    EXPECT_EQ(editor.savePerformanceAsButton.getX(), editor.savePerformanceButton.getRight() + 10);
}

TEST_F(MainWindow, PerformanceMenuLeavesAChoiceUnderWayAlone)
{
    ZavrinAudioProcessorEditor editor(*processor);
    const auto before = labels(editor);
    const int otherId = int(editor.performanceMenuEntries.size()); // some other item than the selected one
    // Makes sure the menu holds more than the selected item; with a single entry both ids would be
    // 1 and no other choice could be simulated.
    ASSERT_NE(otherId, editor.performanceMenuSelectedId);
    // Set without a notification, so no change handler acts on it. The combo now differs from
    // performanceMenuSelectedId, which is the state of a player who is in the middle of choosing.
    editor.performanceSelector.combo.setSelectedId(otherId, juce::dontSendNotification);

    editor.refreshPerformanceSelector(true, false);
    EXPECT_EQ(labels(editor), before); // not reloaded: the player is choosing
    EXPECT_EQ(editor.performanceSelector.combo.getSelectedId(), otherId);

    // The second flag forces the reload: the asterisk appears and the selection returns to the
    // live performance at id 1, giving up the pending choice.
    editor.refreshPerformanceSelector(true, true);
    EXPECT_EQ(editor.performanceMenuEntries.front().label, "Engine Defaults*");
    EXPECT_EQ(editor.performanceSelector.combo.getSelectedId(), 1);
}

TEST_F(MainWindow, PerformanceNotStoredShowsAsTheFirstEntryWithoutDelete)
{
    // An empty id marks a performance that has no stored copy. It is cleared before the window
    // opens so that the first menu build already sees it.
    processor->performances.baseline.id.clear();
    processor->performances.baseline.name = "Live Idea";
    ZavrinAudioProcessorEditor editor(*processor);
    const auto& first = editor.performanceMenuEntries.front();
    EXPECT_EQ(first.label, "Live Idea");
    EXPECT_TRUE(first.id.empty());
    EXPECT_TRUE(first.sectionHeader.empty());
    EXPECT_EQ(editor.performanceMenuSelectedId, 1);
    // Nothing is stored that could be deleted. Save stays hidden too, since the performance does
    // not count as changed, which is also why its label has no asterisk.
    EXPECT_FALSE(editor.deletePerformanceButton.isVisible());
    EXPECT_FALSE(editor.savePerformanceButton.isVisible());
}

} // namespace

namespace
{

// Keeps the kind of each surface exit in the order reported and ignores entries, so a test can
// compare the whole sequence.
struct ExitCounter : zavrin::ui::SurfaceObservationRecorder
{
    void enterSurface(std::int32_t, std::int32_t, double) override {}
    void exitSurface(std::int32_t kind, double) override { kinds.push_back(kind); }
    std::vector<std::int32_t> kinds;
};

TEST_F(MainWindow, HidingOrClosingEndsTheObservedHelpSurface)
{
    // Declared outside the editor's block because closing the editor still reports to it. The
    // recorder is installed as a plain pointer and has to be taken out again before this object
    // goes away.
    ExitCounter counter;
    {
        ZavrinAudioProcessorEditor editor(*processor);
        zavrin::ui::setSurfaceObservationRecorder(&counter);
        // A new JUCE component starts invisible, so it must be shown first for the later hiding to
        // be a real change.
        editor.setVisible(true);
        EXPECT_TRUE(counter.kinds.empty());
        editor.setVisible(false);
        EXPECT_EQ(counter.kinds, std::vector<std::int32_t>{2});
    }
    // Closing reports a second exit even though the window was already hidden, so the list grows
    // from {2} to {2, 2}.
    EXPECT_EQ(counter.kinds, (std::vector<std::int32_t>{2, 2}));
    zavrin::ui::setSurfaceObservationRecorder(nullptr);
}

} // namespace

namespace
{

TEST_F(MainWindow, HeaderButtonsReportOnlyTheirOwnIds)
{
    ZavrinAudioProcessorEditor editor(*processor);
    zavrin::test::RecordingInteractionRecorder recorder;
    const zavrin::test::ScopedInteractionRecorder installed(recorder);
    // These two buttons are hidden in a freshly opened, unchanged window, so they are shown before
    // being clicked.
    editor.updateButton.setVisible(true);
    editor.savePerformanceButton.setVisible(true);
    struct Case
    {
        const char* name;
        zavrin::ui::Button& button;
        std::int32_t id;
    };
    const Case cases[] = {
        {"settings", editor.settingsButton, 5},        {"help", editor.helpButton, 4},
        {"feedback", editor.feedbackButton, 6},        {"update", editor.updateButton, 209},
        {"save", editor.savePerformanceButton, 1},     {"save as", editor.savePerformanceAsButton, 2},
        {"delete", editor.deletePerformanceButton, 3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Emptied before each click, so a size of exactly 1 means this button reported once and
        // nothing else reported along with it.
        recorder.gestures.clear();
        zavrin::test::clickWithMouse(c.button);
        // Stops the test when nothing was recorded, because the next lines read element 0.
        ASSERT_EQ(recorder.gestures.size(), 1u);
        EXPECT_EQ(recorder.gestures[0].controlId, c.id);
        EXPECT_EQ(recorder.gestures[0].origin, 0);
    }
}

} // namespace

namespace
{

TEST_F(MainWindow, ClosingEndsAChordEditItBegan)
{
    {
        ZavrinAudioProcessorEditor editor(*processor);
        // The arguments end up as active, pad and search flag, as the checks on the three atomics
        // show. The edit is started on the processor, and the window is not told separately.
        processor->setChordEditContext(true, 3, true);
        ASSERT_TRUE(processor->chordEditActive.load());
    }
    EXPECT_FALSE(processor->chordEditActive.load());
    // Pad numbers start at 0, so -1 stands for no pad.
    EXPECT_EQ(processor->chordEditPad.load(), -1);
    EXPECT_FALSE(processor->chordEditToSearch.load());
}

} // namespace

namespace
{

TEST_F(MainWindow, ChordSizeIsTakenAsFourFiveOrSix)
{
    // Each pair is the stored value and the size the window takes. Values outside 4 to 6 fall back
    // to 4 and are not moved to the nearest limit: 9 gives 4, not 6.
    const std::pair<int, int> cases[] = {{4, 4}, {5, 5}, {6, 6}, {3, 4}, {9, 4}};
    for (const auto& [set, taken] : cases)
    {
        SCOPED_TRACE(set);
        // The cast forces in numbers such as 3 and 9. It happens before the editor is built, and
        // each pass builds a new one, because the size is read on opening and no poll follows.
        processor->polyphony.store(static_cast<zavrin::PolyphonyCount>(set));
        ZavrinAudioProcessorEditor editor(*processor);
        EXPECT_EQ(editor.lastPolyphony, taken);
    }
}

} // namespace

// The synth pages have no clocks of their own inside the window: each tick of the window's poll steps
// them, so what they show follows the engine within one tick.
TEST_F(MainWindow, ThePollStepsTheSynthPagesItHolds)
{
    ZavrinAudioProcessorEditor editor(*processor);
    // Takes a value in the parameter's own units and converts it to the 0 to 1 range that JUCE
    // expects. With an unknown id the ASSERT leaves this lambda but not the test, so the case then
    // fails on its shown check.
    const auto setRaw = [this](const char* id, float raw) {
        auto* p = processor->valueTreeState.getParameter(id);
        ASSERT_NE(p, nullptr) << id;
        p->setValueNotifyingHost(p->convertTo0to1(raw));
    };
    const auto source = zavrin::ModSource::lfo;
    const auto dest = zavrin::ModDest::filterCutoff;

    // Pairs a change made outside the window with a test of whether the window shows it.
    struct Case
    {
        const char* name;
        std::function<void()> change;
        std::function<bool()> shown;
    };
    const Case cases[] = {
        {"a voice switched off dims its section", [&] { setRaw("voice2_enable", 0.0f); },
         [&] { return editor.synthPanel.voice2Section.header.getAlpha() < 0.5f; }},
        {"a bypassed macro filter dims its knobs", [&] { setRaw("macro_filter_enable", 0.0f); },
         [&] { return editor.synthPanel.simplifiedBody.filterKnob->getAlpha() < 0.5f; }},
        {"a matrix cell set elsewhere reaches the grid",
         [&] {
             // The matrix belongs to the engine, so it is written under the engine lock. The guard
             // lets go when this lambda returns, before poll runs.
             const zavrin::EngineLockGuard guard(processor->engineLock);
             processor->engine.modMatrix.setCell(source, dest, 0.5f);
         },
         [&] {
             return editor.modMatrixPanel.amounts[static_cast<std::size_t>(source)][static_cast<std::size_t>(dest)]
                    == 0.5f;
         }},
        {"an LFO tab chosen in another window shows on the LFO page", [&] { processor->lfoPanelSelection = 1; },
         [&] { return editor.lfoPanel.selectedLfo == 1; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The effect must be absent beforehand; otherwise the check after a single poll would
        // prove nothing. All cases share one editor, so earlier changes stay in force for later
        // ones.
        EXPECT_FALSE(c.shown());
        c.change();
        editor.poll();
        EXPECT_TRUE(c.shown());
    }
}

// Counts a component's repaint requests (the component keeps the image and calls it on each).
struct RepaintCount : juce::CachedComponentImage
{
    int count = 0;
    void paint(juce::Graphics&) override {}
    bool invalidateAll() override
    {
        ++count;
        // Returning true lets JUCE pass the request on to the parent, so a child's repaint is
        // counted by its ancestors as well. False would end it here.
        return true;
    }
    bool invalidate(const juce::Rectangle<int>&) override
    {
        ++count;
        return true;
    }
    void releaseResources() override {}
};

// An idle window's poll leaves controls whose look did not change alone; a change redraws them.
TEST_F(MainWindow, ThePollRedrawsTheOctaveAndSaveAsButtonsOnlyWhenTheyChange)
{
    ZavrinAudioProcessorEditor editor(*processor);
    // JUCE drops repaint requests of hidden components, so in an invisible window the counts would
    // stay at zero whatever the poll did.
    editor.setVisible(true);
    std::vector<std::pair<const char*, juce::Component*>> watched = {
        {"octave down", &editor.chordGrid.octaveDownButton},
        {"octave up", &editor.chordGrid.octaveUpButton},
        {"performance Save As", &editor.savePerformanceAsButton},
    };
    std::vector<RepaintCount*> counts;
    for (auto& [name, component] : watched)
    {
        counts.push_back(new RepaintCount); // owned by the component
        component->setCachedComponentImage(counts.back());
    }
    // One cycle is three ticks, so 4 cycles make 12 polls. Work that is not done on every tick
    // gets its turn as well.
    const auto pollCycles = [&editor](int cycles) {
        for (int tick = 0; tick < 3 * cycles; ++tick)
            editor.poll();
    };
    // Lets the first polls settle whatever is still pending after opening, then clears the counts
    // so that only later requests matter.
    pollCycles(1);
    for (RepaintCount* c : counts)
        c->count = 0;

    pollCycles(4);
    for (std::size_t i = 0; i < watched.size(); ++i)
        EXPECT_EQ(counts[i]->count, 0) << watched[i].first;

    auto* octave = processor->valueTreeState.getParameter("chord_octave");
    ASSERT_NE(octave, nullptr);
    octave->setValueNotifyingHost(octave->convertTo0to1(1.0f));
    // Makes the live performance differ from its baseline, which is what changes the look of Save
    // As; the octave change above is meant for the octave button.
    processor->setChord(3, zavrin::ChordLibrary::makeChord(9, 1)); // the performance now differs
    pollCycles(1);
    EXPECT_GE(counts[1]->count, 1) << "the octave up button glows";
    EXPECT_GE(counts[2]->count, 1) << "Save As is emphasised";
}

// With nothing changing, a tick of the poll asks no component of the window to be drawn again: the
// window's frame timer then rests between ticks instead of painting.
TEST_F(MainWindow, AnIdleWindowsPollRepaintsNothing)
{
    ZavrinAudioProcessorEditor editor(*processor);
    editor.setVisible(true);
    std::vector<std::pair<juce::Component*, RepaintCount*>> counts;
    // A std::function and not a plain lambda, because the walk calls itself through the captured
    // variable. It covers the components present at this moment; children added later would not be
    // counted.
    std::function<void(juce::Component&)> watch = [&](juce::Component& component) {
        auto* count = new RepaintCount; // owned by the component
        component.setCachedComponentImage(count);
        counts.emplace_back(&component, count);
        for (auto* child : component.getChildren())
            watch(*child);
    };
    watch(editor);
    // Guards against an empty success: if the walk reached few components, the zero counts below
    // would say little.
    ASSERT_GT(counts.size(), 100u);
    for (int tick = 0; tick < 3; ++tick)
        editor.poll();
    for (auto& [component, count] : counts)
        count->count = 0;

    for (int tick = 0; tick < 30; ++tick)
        editor.poll();
    // Many components may have no name, so the run-time type is printed as well to identify the
    // one that asked to be redrawn.
    for (auto& [component, count] : counts)
        EXPECT_EQ(count->count, 0) << component->getName() << " (" << typeid(*component).name() << ")";
}

// The window declares itself opaque, so nothing is drawn beneath it: every pixel it paints must be.
TEST_F(MainWindow, TheOpaqueWindowPaintsEveryPixelOpaque)
{
    ZavrinAudioProcessorEditor editor(*processor);
    ASSERT_TRUE(editor.isOpaque());
    // Drawn into a clear image that keeps alpha (a snapshot of an opaque component would not).
    juce::Image shot(juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    {
        // The inner block ends the drawing context before the pixels are read, so that all drawing
        // has reached the image.
        juce::Graphics g(shot);
        editor.paintEntireComponent(g, false);
    }
    int seeThrough = 0;
    // Samples every seventh pixel both ways, which is 218 columns by 155 rows at 1524 by 1082. The
    // last column read is 1519 and the last row 1078, so the far edges are missed and the corners
    // are checked separately.
    for (int y = 0; y < shot.getHeight(); y += 7)
        for (int x = 0; x < shot.getWidth(); x += 7)
            if (shot.getPixelAt(x, y).getAlpha() != 255)
                ++seeThrough;
    for (const auto corner : {juce::Point<int>{0, 0}, {shot.getWidth() - 1, 0}, {0, shot.getHeight() - 1},
                              {shot.getWidth() - 1, shot.getHeight() - 1}})
        if (shot.getPixelAt(corner.x, corner.y).getAlpha() != 255)
            ++seeThrough;
    EXPECT_EQ(seeThrough, 0);
}
