// How the main window is put together: what createEditor returns, the real footer and side panel with
// their callbacks, the synth mode at opening, hiding and closing, and the focus rules.
#include "ui/main/PluginEditor.h"

#include "app/processor/ProcessorFixture.h"
#include "presets/PresetBaselines.h"
#include "ui/main/MainWindowEditorFactory.h"
#include "ui/toolkit/SelectorDropdown.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

class MainWindowComposition : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        processor = std::make_unique<ZavrinAudioProcessor>();
    }

    void TearDown() override
    {
        ZavrinAudioProcessor::setEditorFactory(nullptr);
        processor.reset();
        ProcessorTest::TearDown();
    }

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
        const std::unique_ptr<juce::AudioProcessorEditor> generic{processor->createEditor()};
        EXPECT_EQ(dynamic_cast<ZavrinAudioProcessorEditor*>(generic.get()), nullptr);
    }

    zavrin::ui::useMainWindowAsEditor();
    {
        const std::unique_ptr<juce::AudioProcessorEditor> editor{processor->createEditor()};
        auto* window = dynamic_cast<ZavrinAudioProcessorEditor*>(editor.get());
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(&window->processor, processor.get());
        EXPECT_EQ(window->getWidth(), 1524);
        EXPECT_TRUE(anyHookSet());
    }
    EXPECT_FALSE(anyHookSet());
}

TEST_F(MainWindowComposition, FooterAndSidePanelAreTheRealOnesWithTheirCallbacks)
{
    ZavrinAudioProcessorEditor editor(*processor);
    EXPECT_EQ(editor.footer.getParentComponent(), &editor);
    EXPECT_EQ(editor.performancePanel.getParentComponent(), &editor);
    EXPECT_EQ(&editor.footer.processor, processor.get());
    EXPECT_EQ(&editor.performancePanel.processor, processor.get());

    struct Case
    {
        const char* name;
        bool set;
    };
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
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.set);
    }

    // The side panel sits between the grids, the footer along the bottom.
    EXPECT_EQ(editor.performancePanel.getBounds(), juce::Rectangle<int>(587, 715, 350, 303));
    EXPECT_EQ(editor.footer.getBounds(), juce::Rectangle<int>(0, 1018, 1524, 64));
    EXPECT_TRUE(editor.footer.playPauseButton.isVisible());
}

TEST_F(MainWindowComposition, HoldChordSideFollowsTheGridLayout)
{
    for (const bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped);
        processor->globalSettings.gridLayout = swapped;
        ZavrinAudioProcessorEditor editor(*processor);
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
        const zavrin::EngineLockGuard guard(processor->engineLock);
        processor->engine.modMatrix.setCell(zavrin::ModSource{0}, zavrin::ModDest{0}, 0.5f);
        processor->engine.modMatrix.setCell(zavrin::ModSource{1}, zavrin::ModDest{0}, -0.25f);
    }
    const zavrin::ModMatrixAmounts before = processor->engine.modMatrix.amounts;
    const zavrin::ModMatrixAmounts canonical = zavrin::canonicalSimplifiedModAmounts(before);
    ASSERT_NE(before, canonical);

    {
        ZavrinAudioProcessorEditor advanced(*processor);
        EXPECT_FALSE(advanced.lastSimplifiedMode);
        EXPECT_TRUE(advanced.modMatrixPanel.isVisible());
        EXPECT_EQ(processor->engine.modMatrix.amounts, before);
    }

    processor->engine.simplifiedMode = true;
    ZavrinAudioProcessorEditor simplified(*processor);
    EXPECT_TRUE(simplified.lastSimplifiedMode);
    EXPECT_FALSE(simplified.modMatrixPanel.isVisible());
    EXPECT_EQ(processor->engine.modMatrix.amounts, canonical);
    EXPECT_EQ(simplified.synthCard.getWidth(), 1492);
}

// The arrow keys move the joystick; a window that hides or closes cannot hear them let go.
TEST_F(MainWindowComposition, HidingOrClosingReturnsAKeyboardHeldJoystickAtOnce)
{
    const auto keyboardHoldsX = [this] {
        return processor->joystickAxes.xSource.load() == ChordPerformancePanel::kOwnerKeyboard
               && processor->joystickAxes.x.load() == 1.0f;
    };
    auto editor = std::make_unique<ZavrinAudioProcessorEditor>(*processor);
    editor->setVisible(true);
    editor->performancePanel.setJoystickKeyboardVector(1.0f, 0.0f);
    ASSERT_TRUE(keyboardHoldsX());
    editor->setVisible(false);
    EXPECT_EQ(processor->joystickAxes.x.load(), 0.0f);
    EXPECT_EQ(processor->joystickAxes.xSource.load(), ChordPerformancePanel::kOwnerNone);

    editor->setVisible(true);
    editor->performancePanel.setJoystickKeyboardVector(1.0f, 0.0f);
    ASSERT_TRUE(keyboardHoldsX());
    editor.reset();
    EXPECT_EQ(processor->joystickAxes.x.load(), 0.0f);
    EXPECT_EQ(processor->joystickAxes.xSource.load(), ChordPerformancePanel::kOwnerNone);
}

TEST_F(MainWindowComposition, OpenValueListsOfItsOwnSelectorsCountAsInsideTheWindow)
{
    ZavrinAudioProcessorEditor editor(*processor);
    juce::Component elsewhere;
    zavrin::ui::Selector foreignSelector;
    zavrin::ui::SelectorDropdown ownList;
    zavrin::ui::SelectorDropdown foreignList;
    elsewhere.addAndMakeVisible(ownList);
    elsewhere.addAndMakeVisible(foreignList);
    ownList.owner = &editor.performanceSelector;
    foreignList.owner = &foreignSelector;

    EXPECT_TRUE(editor.isInsideWindow(&editor));
    EXPECT_TRUE(editor.isInsideWindow(&editor.footer.tapButton));
    EXPECT_TRUE(editor.isInsideWindow(&ownList));
    EXPECT_TRUE(editor.isInsideWindow(&ownList.rowsComponent));
    EXPECT_FALSE(editor.isInsideWindow(&foreignList));
    EXPECT_FALSE(editor.isInsideWindow(&elsewhere));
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
    int heldKey = 'B';
    editor.isKeyDownOverride = [&heldKey](int key) { return key == heldKey; };
    editor.footer.tapButton.setWantsKeyboardFocus(true);

    juce::Component host;
    juce::Component sibling;
    sibling.setWantsKeyboardFocus(true);
    host.addAndMakeVisible(sibling);
    host.addAndMakeVisible(editor);
    sibling.setBounds(0, 0, 50, 30);
    editor.setTopLeftPosition(0, 30);
    host.setBounds(0, 0, editor.getRight(), editor.getBottom());
    host.setVisible(true);
    host.addToDesktop(juce::ComponentPeer::windowIsTemporary);

    bool bAtWindowFocus = false;
    bool nAtWindowFocus = true;
    int phase = 0;
    double shownAt = 0.0;
    const auto result = zavrin::test::runMessageLoopUntil(
        [&] {
            switch (phase)
            {
                case 0:
                    if (shownAt == 0.0 && editor.isShowing() && host.getPeer() != nullptr)
                        shownAt = juce::Time::getMillisecondCounterHiRes();
                    if (shownAt == 0.0 || juce::Time::getMillisecondCounterHiRes() - shownAt < 300.0)
                        return false;
                    host.toFront(true);
                    editor.grabKeyboardFocus();
                    phase = 1;
                    return false;
                case 1:
                    if (!editor.hasKeyboardFocus(false))
                        return false;
                    bAtWindowFocus = editor.bKeyHeldAtFocus;
                    nAtWindowFocus = editor.nKeyHeldAtFocus;
                    sibling.grabKeyboardFocus();
                    phase = 2;
                    return false;
                case 2:
                    if (!sibling.hasKeyboardFocus(false))
                        return false;
                    heldKey = 'n';
                    editor.footer.tapButton.grabKeyboardFocus();
                    phase = 3;
                    return false;
                default: return editor.footer.tapButton.hasKeyboardFocus(false);
            }
        },
        10000);
    host.removeFromDesktop();
    ASSERT_EQ(result, zavrin::test::MessageLoopResult::ConditionMet) << "phase " << phase;
    EXPECT_TRUE(bAtWindowFocus);
    EXPECT_FALSE(nAtWindowFocus);
    EXPECT_FALSE(editor.bKeyHeldAtFocus);
    EXPECT_TRUE(editor.nKeyHeldAtFocus);
}

} // namespace
