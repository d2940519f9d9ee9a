// The phrase editor on a headless processor: what it shows of a pad, how its toolbar and grid edits
// reach the engine as undo steps, and its tabs.

#include "app/processor/ProcessorFixture.h"

#include "support/ControlTestSupport.h"
#include "support/SyntheticMouse.h"
#include "ui/pads/PhraseEditorComponent.h"

#include <cstring>
#include <memory>

namespace
{

using Mode = StepGridComponent::Mode;

// Drives a PhraseEditorComponent on a real processor, without a window, and checks both
// directions: phrases written to the engine show up in the label, menus and toggle, and toolbar or
// mouse edits come back out of the engine. Tests usually write a phrase, call setEditedPhrase so
// the editor loads it, act on a control, then read the engine or the undo history. The processor,
// the editor and the count of used controls are shared between the helpers and rebuilt for each
// test.
class PhraseEditorTest : public ProcessorTest
{
protected:
    // The editor takes a reference to the processor, so the processor is built first. The layout
    // test relies on this exact size, 1152 by 194.
    void SetUp() override
    {
        ProcessorTest::SetUp();
        processor = std::make_unique<ZavrinAudioProcessor>();
        editor = std::make_unique<PhraseEditorComponent>(*processor);
        editor->setBounds(0, 0, 1152, 194);
        editor->onControlUsed = [this] { ++used; };
    }

    // Reverse of SetUp: the editor goes first because it was built on a reference to the
    // processor.
    void TearDown() override
    {
        editor.reset();
        processor.reset();
        ProcessorTest::TearDown();
    }

    // Returns a copy taken under the engine lock, so tests can inspect it after the guard is gone.
    // A later edit does not show in it; call again for the new state.
    zavrin::Phrase enginePhrase(int pad)
    {
        const zavrin::EngineLockGuard guard(processor->engineLock);
        return processor->engine.phrase(pad);
    }

    // Writes straight to the engine, past the editor. Tests follow it with setEditedPhrase when
    // the editor should load the new content, and leave that out when the editor should be caught
    // unaware.
    void setEnginePhrase(int pad, const zavrin::Phrase& phrase)
    {
        const zavrin::EngineLockGuard guard(processor->engineLock);
        processor->engine.setPhrase(pad, phrase);
    }

    // Tests read this once after their setup and compare differences, so steps already in the
    // history do not matter.
    std::size_t undoSteps() const { return processor->engine.phraseUndoHistory.size(); }

    // Centre of a cell in the step grid's own coordinates, which is what a MouseGesture built on
    // the grid expects. It asks for the geometry at each call, so it follows the grid's current
    // size.
    juce::Point<float> cell(int row, int step) const
    {
        const zavrin::StepGridGeometry g = editor->stepGrid.geometry();
        return {g.stepX[std::size_t(step)] + g.cellWidth / 2, g.rowTop(row) + g.rowHeight() / 2};
    }

    // The zero fill supplies the terminator, since the copy takes the text without one. The text
    // must therefore be shorter than the name array.
    static void setName(zavrin::Phrase& phrase, const char* utf8)
    {
        phrase.name.fill(0);
        std::memcpy(phrase.name.data(), utf8, std::strlen(utf8));
    }

    std::unique_ptr<ZavrinAudioProcessor> processor;
    std::unique_ptr<PhraseEditorComponent> editor;
    // Number of onControlUsed calls since SetUp.
    int used = 0;
};

TEST_F(PhraseEditorTest, CaptionNamesThePadOrItsPhraseInUpperCase)
{
    zavrin::Phrase phrase;
    // A default phrase has no name, so the label falls back to the pad number counted from one:
    // index 6 reads P7.
    setEnginePhrase(6, phrase);
    editor->setEditedPhrase(6);
    EXPECT_EQ(editor->phraseNameLabel.getText(), "P7");
    // 31 bytes of text with two-byte letters, upper-cased as letters, not bytes.
    setName(phrase, "\xC3\xA9vora \xC3\xA0 l'aube lente et douce");
    // Guards the literal itself: 29 characters, two of them taking two bytes, make 29 + 2 = 31
    // bytes.
    ASSERT_EQ(std::strlen(phrase.name.data()), 31u);
    setEnginePhrase(6, phrase);
    editor->setEditedPhrase(6);
    // Read as UTF-8, so no letter is cut in two; accented letters upper-case where the platform's
    // character tables know them.
    const juce::String shown = editor->phraseNameLabel.getText();
    EXPECT_EQ(shown.length(), 29);
    EXPECT_EQ(shown.getNumBytesAsUTF8(), 31u);
    // Either case of the first letter passes, because upper-casing it depends on the platform; the
    // plain letters after it must be upper case everywhere.
    EXPECT_TRUE(shown.startsWith(juce::String::fromUTF8("\xC3\x89VORA")) || shown.startsWith(juce::String::fromUTF8("\xC3\xA9VORA")))
        << shown;
    EXPECT_TRUE(shown.endsWith(" L'AUBE LENTE ET DOUCE")) << shown;
    EXPECT_EQ(editor->editingCaption.getText(), "EDITING:");

    // Pad numbers are clamped to 0..15 rather than rejected: 16 edits pad 15 and -1 edits pad 0.
    editor->setEditedPhrase(16);
    EXPECT_EQ(editor->editedPad, 15);
    editor->setEditedPhrase(-1);
    EXPECT_EQ(editor->editedPad, 0);
}

TEST_F(PhraseEditorTest, LoopMenusFollowThePhraseAndNeverOfferAnEmptyLoop)
{
    zavrin::Phrase phrase;
    // loopEnd is exclusive and counted from zero, so 8 means steps 0 to 7 and matches id 8 in the
    // END menu.
    phrase.loopEnd = 8;
    phrase.subdivision = zavrin::Subdivision::eighthTriplet;
    phrase.loop = false;
    setEnginePhrase(2, phrase);
    const std::size_t before = undoSteps();
    editor->setEditedPhrase(2);
    EXPECT_EQ(editor->gridSelector.combo.getText(), "1/8T");
    EXPECT_FALSE(editor->loopToggle.getToggleState());
    EXPECT_EQ(editor->endSelector.combo.getSelectedId(), 8);
    // START ids are one above the step index. With the end at 8, id 8 gives loopStart 7, a loop of
    // one step; id 9 would leave nothing to play, so ids 9 to 16 are disabled.
    for (int id = 1; id <= 16; ++id)
        EXPECT_EQ(editor->startSelector.combo.isItemEnabled(id), id <= 8) << id;

    // A pick from the list: the selection, then the change handler (called directly: once a test in
    // this process has stopped the message loop, the combo's own notification is never delivered).
    const auto pick = [](zavrin::ui::Selector& selector, int id) {
        selector.combo.setSelectedId(id, juce::dontSendNotification);
        selector.combo.onChange();
    };
    // Id 8 is stored as loopStart 7 while loopEnd stays 8. END may then go no lower than 8, since
    // 7 would make the loop empty.
    pick(editor->startSelector, 8);
    EXPECT_EQ(enginePhrase(2).loopStart, 7);
    EXPECT_EQ(enginePhrase(2).loopEnd, 8);
    for (int id = 1; id <= 16; ++id)
        EXPECT_EQ(editor->endSelector.combo.isItemEnabled(id), id >= 8) << "END follows the new start: " << id;

    pick(editor->gridSelector, 7); // "1/4"
    EXPECT_EQ(enginePhrase(2).subdivision, zavrin::Subdivision::quarter);
    // Same pattern as pick: set the state silently, then call the handler by hand so that it runs
    // exactly once.
    editor->loopToggle.setToggleState(true, juce::dontSendNotification);
    editor->loopToggle.onClick();
    EXPECT_TRUE(enginePhrase(2).loop);
    // Three steps for the START pick, the grid pick and the loop toggle; the silent state changes
    // before the handlers add none.
    EXPECT_EQ(undoSteps(), before + 3) << "each toolbar change is its own step";
    EXPECT_EQ(used, 3);
}

TEST_F(PhraseEditorTest, AnEditKeepsTheEnginesNameProfileAndHiddenRows)
{
    setEnginePhrase(4, zavrin::Phrase{});
    // The editor loads the phrase here, before the outside changes, and is not asked to load it
    // again. The click below thus comes from an editor showing older content.
    editor->setEditedPhrase(4);
    // Meanwhile the pad is renamed, re-profiled and given notes in rows 4 and 5 elsewhere.
    zavrin::Phrase elsewhere = enginePhrase(4);
    setName(elsewhere, "Renamed");
    elsewhere.velocityDefaultProfile = 3;
    // Rows 4 and 5 hold notes the edit must leave alone. Had the editor stored its own older
    // phrase whole, these notes, the name and the profile would be lost.
    elsewhere.rows[4][3] = {true, 2};
    elsewhere.rows[5][9] = {true, 1};
    setEnginePhrase(4, elsewhere);

    zavrin::test::MouseGesture mouse(editor->stepGrid);
    // Press and release on one cell make a click, which turns on row 0, step 12. That note shows
    // the edit really arrived, so the checks after it are not passing on an untouched phrase.
    mouse.press(cell(0, 12).x, cell(0, 12).y);
    mouse.release(cell(0, 12).x, cell(0, 12).y);
    const zavrin::Phrase stored = enginePhrase(4);
    EXPECT_TRUE(stored.rows[0][12].on) << "the edit arrived";
    EXPECT_STREQ(stored.name.data(), "Renamed");
    EXPECT_EQ(stored.velocityDefaultProfile, 3);
    EXPECT_TRUE(stored.rows[4][3].on);
    EXPECT_EQ(stored.rows[4][3].dur, 2);
    EXPECT_TRUE(stored.rows[5][9].on);
}

TEST_F(PhraseEditorTest, ADragIsOneUndoStepAndTwoClicksAreTwo)
{
    setEnginePhrase(1, zavrin::Phrase{});
    const std::size_t before = undoSteps();
    editor->setEditedPhrase(1);
    zavrin::test::MouseGesture mouse(editor->stepGrid);
    // The press paints step 0, the seven drag moves paint steps 1 to 7, and the release ends the
    // gesture on the last cell. Eight cells change but the history grows by one.
    mouse.press(cell(2, 0).x, cell(2, 0).y);
    for (int step = 1; step < 8; ++step)
        mouse.drag(cell(2, step).x, cell(2, step).y);
    mouse.release(cell(2, 7).x, cell(2, 7).y);
    EXPECT_EQ(undoSteps(), before + 1);
    for (int step = 0; step < 8; ++step)
        EXPECT_TRUE(enginePhrase(1).rows[2][std::size_t(step)].on) << step;

    // Both steps lie outside the painted 0 to 7. Two full press and release pairs add two steps to
    // the drag's one, hence before + 3.
    for (const int step : {10, 12})
    {
        mouse.press(cell(2, step).x, cell(2, step).y);
        mouse.release(cell(2, step).x, cell(2, step).y);
    }
    EXPECT_EQ(undoSteps(), before + 3);
}

TEST_F(PhraseEditorTest, TabsSwitchTheGridOnceAndTheSelectedTabIsNoInteraction)
{
    zavrin::test::RecordingInteractionRecorder recorder;
    // Declared after the recorder, so it is destroyed first and the recorder outlives its
    // installation.
    const zavrin::test::ScopedInteractionRecorder scoped(recorder);
    zavrin::test::clickWithMouse(editor->velocityTab);
    EXPECT_EQ(editor->stepGrid.mode, Mode::Velocity);
    EXPECT_EQ(editor->velocityTab.visualState, zavrin::ButtonVisualState::Selected);
    EXPECT_EQ(editor->phraseTab.visualState, zavrin::ButtonVisualState::Normal);
    ASSERT_EQ(recorder.gestures.size(), 1u);
    EXPECT_EQ(recorder.gestures[0].controlId, std::int32_t(zavrin::ControlId::PhraseEditorTabVelocity));

    // Clicking the tab that is already selected must leave both counts alone: one recorded gesture
    // and one onControlUsed call, both from the first click.
    zavrin::test::clickWithMouse(editor->velocityTab);
    EXPECT_EQ(recorder.gestures.size(), 1u) << "the selected tab again: not counted";
    EXPECT_EQ(used, 1);

    // The side panel's request takes the click's path.
    editor->selectTab(Mode::Strum);
    EXPECT_EQ(editor->stepGrid.mode, Mode::Strum);
    EXPECT_EQ(editor->strumTab.visualState, zavrin::ButtonVisualState::Selected);
    EXPECT_EQ(editor->velocityTab.visualState, zavrin::ButtonVisualState::Normal);
    EXPECT_EQ(used, 2);
}

TEST_F(PhraseEditorTest, LaysOutTheToolbarAboveTheGrid)
{
    EXPECT_EQ(editor->phraseTab.getBounds(), juce::Rectangle<int>(0, 0, 104, 28));
    EXPECT_EQ(editor->strumTab.getBounds(), juce::Rectangle<int>(238, 0, 100, 28));
    // The last control ends flush with the editor: 1062 + 90 = 1152.
    EXPECT_EQ(editor->endSelector.getBounds(), juce::Rectangle<int>(1062, 0, 90, 28));
    // The grid starts at 48, below the 28 px toolbar and a 20 px gap, and takes the remaining
    // height: 194 - 48 = 146.
    EXPECT_EQ(editor->stepGrid.getBounds(), juce::Rectangle<int>(0, 48, 1152, 146));
    EXPECT_EQ(editor->editingCaption.getX(), 348);
    // The name label fills whatever lies between the caption and the loop toggle, so it is tested
    // by its neighbours' edges and not by a fixed width.
    EXPECT_EQ(editor->phraseNameLabel.getX(), editor->editingCaption.getRight());
    EXPECT_EQ(editor->phraseNameLabel.getRight(), editor->loopToggle.getX());
}

} // namespace
