// The synth, LFO and matrix pages and the matrix's clear-all dialog answer the window as it expects.

#include "app/processor/ProcessorFixture.h"

#include "support/ControlTestSupport.h"
#include "ui/dialogs/SurfaceLog.h"
#include "ui/synth/LfoPanel.h"
#include "ui/synth/ModMatrixClearAllConfirmModal.h"
#include "ui/synth/ModMatrixPanel.h"
#include "ui/synth/SynthSettingsPanel.h"

#include <memory>
#include <vector>

namespace
{

using zavrin::ModDest;
using zavrin::ModSource;

// Gives each test a fresh processor and an empty registry, which the pages hold on to by reference
// and pointer. Tests create their pages as locals, so a page is gone before TearDown destroys the
// processor it points into.
class SynthPagesTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        processor = std::make_unique<ZavrinAudioProcessor>();
    }
    void TearDown() override
    {
        // The processor goes before the base fixture is taken down, the reverse of SetUp, so it
        // never outlives the surroundings it was built in.
        processor.reset();
        ProcessorTest::TearDown();
    }

    // Writes straight into the engine's matrix under the engine lock. A page keeps its own copy in
    // amounts, so it does not learn of the change from this call.
    void setCell(ModSource source, ModDest dest, float amount) const
    {
        const zavrin::EngineLockGuard guard(processor->engineLock);
        processor->engine.modMatrix.setCell(source, dest, amount);
    }
    float cell(ModSource source, ModDest dest) const
    {
        // The guard lives until the return value has been read, so the amount is taken under the
        // lock.
        const zavrin::EngineLockGuard guard(processor->engineLock);
        return processor->engine.modMatrix.amount(source, dest);
    }

    std::unique_ptr<ZavrinAudioProcessor> processor;
    zavrin::ui::ModDisplayRegistry registry;
};

TEST_F(SynthPagesTest, ClearAllClearsAtOnceOnlyWhenThePromptIsOff)
{
    zavrin::ui::ModMatrixPanel page(*processor, &registry);
    int asked = 0;
    // With the prompt on, the page only reports the press through this callback and leaves the
    // cell at 0.5. With it off, the callback stays silent and the page clears both the engine's
    // matrix and its own copy.
    page.onClearAllPressed = [&] { ++asked; };
    setCell(ModSource::lfo, ModDest::filterCutoff, 0.5f);

    processor->globalSettings.showModMatrixClearAllPrompts = true;
    page.clearAllButton.onClick();
    EXPECT_EQ(asked, 1);
    EXPECT_FLOAT_EQ(cell(ModSource::lfo, ModDest::filterCutoff), 0.5f);

    processor->globalSettings.showModMatrixClearAllPrompts = false;
    page.clearAllButton.onClick();
    EXPECT_EQ(asked, 1);
    EXPECT_FLOAT_EQ(cell(ModSource::lfo, ModDest::filterCutoff), 0.0f);
    EXPECT_FLOAT_EQ(page.amounts[static_cast<std::size_t>(ModSource::lfo)][0], 0.0f);
}

TEST_F(SynthPagesTest, RefreshMirrorsTheProcessorsMatrixAndSelection)
{
    zavrin::ui::ModMatrixPanel page(*processor, &registry);
    setCell(ModSource::velocity, ModDest::fxReverbMix, -0.25f);
    // The pair is source first, destination second. Index 9 is also where fxReverbMix sits in a
    // row of amounts, which the check on the page's copy relies on.
    processor->modMatrixSelection = {3, 9};
    page.refreshFromProcessor();
    EXPECT_FLOAT_EQ(page.amounts[static_cast<std::size_t>(ModSource::velocity)][9], -0.25f);
    EXPECT_EQ(page.grid.selectedSource, 3);
    EXPECT_EQ(page.grid.selectedDestination, 9);
}

TEST_F(SynthPagesTest, TurningAListedKnobSelectsItsRowWhileThePageShowsInAdvancedMode)
{
    juce::Component window;
    // The page reacts to gestures only while it is showing, and that needs a parent window that is
    // really on the desktop. Without a display the test is skipped rather than failed.
    window.setBounds(0, 0, 600, 400);
    window.addToDesktop(0);
    window.setVisible(true);
    if (!window.isShowing())
        GTEST_SKIP() << "no display to show the page on";
    zavrin::ui::ModMatrixPanel page(*processor, &registry);
    window.addAndMakeVisible(page);
    // Only these two destinations are listed, so spread and macroGrit have no row to select.
    page.grid.setDestinations({{"CUTOFF", ModDest::filterCutoff}, {"DELAY WET", ModDest::fxDelayMix}});
    processor->modMatrixSelection = {-1, -1};
    page.refreshFromProcessor();
    // Set after the refresh, so the knob can reach 0.75 later only if the amount is read again
    // from the engine.
    setCell(ModSource::velocity, ModDest::fxDelayMix, 0.5f);
    ASSERT_TRUE(registry.onGestureBegin);

    struct Case
    {
        bool showing, simplified;
        ModDest dest;
        int expectedDest;
    };
    // The order matters, since each case starts from the row the last one left. The first moves to
    // 22. The next four must stay there: two destinations are not listed, then the page is hidden,
    // then the mode is simplified. The last moves to 0, which shows the handler still works.
    for (const Case& c : {Case{true, false, ModDest::fxDelayMix, 22}, Case{true, false, ModDest::spread, 22},
                          Case{true, false, ModDest::macroGrit, 22}, Case{false, false, ModDest::filterCutoff, 22},
                          Case{true, true, ModDest::filterCutoff, 22}, Case{true, false, ModDest::filterCutoff, 0}})
    {
        SCOPED_TRACE(static_cast<int>(c.dest));
        page.setVisible(c.showing);
        processor->engine.simplifiedMode = c.simplified;
        registry.onGestureBegin(c.dest);
        EXPECT_EQ(page.grid.selectedDestination, c.expectedDest);
        EXPECT_EQ(processor->modMatrixSelection.destination, c.expectedDest) << "kept in the processor too";
        // The knob follows the new row: the delay cell at +50 %, the cutoff cell at 0.
        EXPECT_TRUE(page.amountKnob->isEnabled());
        // The knob maps an amount from -1..1 onto 0..1 by (amount + 1) / 2, so 0.5 reads 0.75 and
        // 0 reads 0.5.
        EXPECT_FLOAT_EQ(page.amountKnob->knob.value, c.expectedDest == 22 ? 0.75f : 0.5f);
    }
    EXPECT_EQ(page.grid.selectedSource, 0) << "the source is kept, at least 0";
    window.removeFromDesktop();
}

TEST_F(SynthPagesTest, ThePageLeavesTheRegistryHandlerEmptyWhenItGoes)
{
    {
        // The inner block ends the page's life while the registry lives on. A handler left behind
        // would call into a destroyed page at the next gesture.
        zavrin::ui::ModMatrixPanel page(*processor, &registry);
        EXPECT_TRUE(registry.onGestureBegin);
    }
    EXPECT_FALSE(registry.onGestureBegin);
}

TEST_F(SynthPagesTest, ClearAllDialogClosesFourWays)
{
    // Created before the dialog opens, so it collects every exit line of the test in order.
    SurfaceLog surfaces;
    zavrin::ui::ModMatrixClearAllConfirmModal modal;
    modal.setBounds(0, 0, 1200, 800);
    EXPECT_EQ(modal.titleLabel.getText(), "Clear All Modulation Mappings?");
    EXPECT_EQ(modal.dontShowAgainCheckbox.getButtonText(), "Don't show this again");
    std::vector<int> confirmed;
    int closed = 0;
    // The checkbox state is stored as an int, so a ticked box appears as 1 in the comparisons.
    modal.onConfirmed = [&](bool dontShow) { confirmed.push_back(dontShow); };
    modal.onClosed = [&] { ++closed; };
    // Visibility alone may not place the card, so the layout is run on each opening. The clicks
    // below depend on cardBounds being current.
    const auto open = [&] {
        modal.setVisible(true);
        modal.resized();
    };

    open();
    modal.dontShowAgainCheckbox.setToggleState(true, juce::dontSendNotification);
    modal.clearButton.onClick();
    EXPECT_FALSE(modal.isVisible());
    EXPECT_EQ(confirmed, std::vector<int>{1});

    // Shift+Escape and a click on the card stay; plain Escape, the scrim, Cancel and close leave.
    open();
    EXPECT_FALSE(modal.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    modal.mouseDown(zavrin::test::mouseEventAt(modal, modal.cardBounds.getCentre().toFloat()));
    EXPECT_TRUE(modal.isVisible());
    EXPECT_EQ(closed, 0);
    EXPECT_TRUE(modal.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_FALSE(modal.isVisible());
    open();
    // The card lies in the middle of the 1200 by 800 dialog, so a point 5 px from the corner lands
    // on the scrim.
    modal.mouseDown(zavrin::test::mouseEventAt(modal, {5.0f, 5.0f}));
    EXPECT_FALSE(modal.isVisible());
    open();
    modal.cancelButton.onClick();
    open();
    modal.closeButton.onClick();
    // Confirming is not counted as closing: the four are Escape, the scrim, Cancel and the close
    // button, and none of them adds to confirmed.
    EXPECT_EQ(closed, 4);
    EXPECT_EQ(confirmed, std::vector<int>{1});
    // Complete, then Escape, the scrim, and Cancel and the close button both as "close".
    EXPECT_EQ(surfaces.lines, (std::vector<std::string>{"exit 5", "exit 3", "exit 4", "exit 2", "exit 2"}));

    // The card holds the checkbox left of the two buttons, all on one row.
    EXPECT_TRUE(modal.cardBounds.contains(modal.dontShowAgainCheckbox.getBounds()));
    EXPECT_LT(modal.dontShowAgainCheckbox.getRight(), modal.cancelButton.getX());
    EXPECT_EQ(modal.dontShowAgainCheckbox.getY(), modal.clearButton.getY());
}

TEST_F(SynthPagesTest, SynthPresetChoiceRunsThroughTheWindowsGateAtMostOnce)
{
    SynthSettingsPanel panel(*processor, &registry);
    // Stands in for the window, which may first ask about unsaved changes. The panel hands over
    // the load as a continuation and must not switch until it is run.
    std::function<void()> held;
    panel.onPresetSelected = [&](std::function<void()> load) { held = std::move(load); };
    int switched = 0;
    panel.onAfterSwitch = [&] { ++switched; };

    const auto& entries = panel.appliedPresetMenu.entries;
    ASSERT_FALSE(entries.empty());
    ASSERT_TRUE(entries.back().isAction);
    // Item ids are positions counted from 1, so the size of the list is the id of its last entry,
    // the create action. The synchronous notification runs the handler before this call returns.
    panel.synthPresetSelector.combo.setSelectedId(static_cast<int>(entries.size()), juce::sendNotificationSync);
    EXPECT_EQ(switched, 0) << "held back until the window runs it";
    ASSERT_TRUE(held);
    held();
    EXPECT_EQ(switched, 1);
    EXPECT_TRUE(processor->synthPresets.baseline.id.empty()) << "a blank preset was created";
    EXPECT_EQ(processor->synthPresets.baseline.name, "New Synth Preset");
    held();
    EXPECT_EQ(switched, 1) << "a continuation run twice switches once";
}

TEST_F(SynthPagesTest, SynthPanelShowsItsSimplifiedBodyOnlyInSimplifiedMode)
{
    SynthSettingsPanel panel(*processor, &registry);
    panel.setSimplifiedMode(true);
    EXPECT_TRUE(panel.simplifiedBody.isVisible());
    panel.setSimplifiedMode(false);
    EXPECT_FALSE(panel.simplifiedBody.isVisible());
    // Moves the third pair away from its default first, so the reset has something to undo.
    panel.simplifiedBody.modPairs[2].source->combo.setSelectedId(6, juce::sendNotificationSync);
    panel.simplifiedBody.applyDefaultModSourcesForNewPreset();
    const std::vector<ModSource> expected{ModSource::lfo, ModSource::aftertouch, ModSource::velocity,
                                          ModSource::joystick1x, ModSource::joystick1y};
    for (std::size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(panel.simplifiedBody.modPairs[i].sourceIndex, static_cast<int>(expected[i]));
        // The first three pairs start at 0.5 and the two joystick pairs at 0.
        EXPECT_EQ(panel.simplifiedBody.modPairs[i].amount->value, i >= 3 ? 0.0f : 0.5f);
    }
    int saves = 0;
    panel.onSavePresetAs = [&] { ++saves; };
    panel.saveAsButton.onClick();
    EXPECT_EQ(saves, 1);
}

} // namespace
