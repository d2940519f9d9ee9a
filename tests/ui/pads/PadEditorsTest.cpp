// The phrase editor's tabs, its step grid and the chord search dialog answer the window as it expects.

#include "app/processor/ProcessorFixture.h"

#include "ui/pads/ChordSearchModal.h"
#include "ui/pads/PhraseEditorComponent.h"

#include <memory>

namespace
{

using PadEditorsTest = ProcessorTest;

TEST_F(PadEditorsTest, PhraseEditorTabsSelectOneTabSwitchTheStepGridAndReportUse)
{
    ZavrinAudioProcessor processor;
    PhraseEditorComponent editor(processor);
    int used = 0;
    editor.onControlUsed = [&] { ++used; };
    struct Case
    {
        zavrin::ui::Button* tab;
        int mode;
    };
    // Each tab's mode is its place in the row: phrase 0, velocity 1, strum 2. A click must both
    // set the step grid's mode and move the selected look.
    for (const Case& c : {Case{&editor.strumTab, 2}, Case{&editor.velocityTab, 1}, Case{&editor.phraseTab, 0}})
    {
        c.tab->onClick();
        EXPECT_EQ(editor.stepGrid.mode, c.mode);
        int i = 0;
        // The tabs are listed in mode order, so the running index `i` matches exactly one of them,
        // and the other two must have gone back to Normal.
        for (auto* tab : {&editor.phraseTab, &editor.velocityTab, &editor.strumTab})
            EXPECT_EQ(tab->visualState, i++ == c.mode ? zavrin::ButtonVisualState::Selected
                                                       : zavrin::ButtonVisualState::Normal);
    }
    EXPECT_EQ(used, 3);
    // The whole list is compared, so building the editor must not record a mode change of its own.
    EXPECT_EQ(editor.stepGrid.calls, (std::vector<juce::String>{"setMode(2)", "setMode(1)", "setMode(0)"}));
}

TEST_F(PadEditorsTest, PhraseEditorShowsThePadsPhrase)
{
    ZavrinAudioProcessor processor;
    PhraseEditorComponent editor(processor);
    zavrin::Phrase phrase;
    phrase.subdivision = zavrin::Subdivision::eighth;
    {
        // The braces end the guard before the editor is asked to show the phrase.
        const zavrin::EngineLockGuard guard(processor.engineLock);
        processor.engine.setPhrase(5, phrase);
    }
    editor.setEditedPhrase(5);
    EXPECT_EQ(editor.editedPad, 5);
    EXPECT_EQ(editor.stepGrid.shownPhrase.subdivision, zavrin::Subdivision::eighth);
    // Pads run from 0 to 15, so 16 is one past the end and must leave pad 5 on show.
    editor.setEditedPhrase(16);
    EXPECT_EQ(editor.editedPad, 5);
}

TEST_F(PadEditorsTest, ChordSearchClosesOnEscapeAndAssignsToItsPad)
{
    ZavrinAudioProcessor processor;
    ChordSearchModal search(processor);
    int closed = 0;
    int applied = -1;
    search.onClosed = [&] { ++closed; };
    search.onChordApplied = [&](int pad) { applied = pad; };
    search.pad = 7;
    search.setVisible(true);
    search.assignButton.onClick();
    EXPECT_EQ(applied, 7);
    EXPECT_TRUE(search.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_FALSE(search.isVisible());
    // This is the total over both the assign and the Escape.
    EXPECT_EQ(closed, 1);
    zavrin::Chord captured;
    captured.count = 3;
    // The dialog has been closed by now, and a captured chord must still be stored.
    search.presentCapturedChord(captured);
    EXPECT_TRUE(search.hasCapturedChord);
    EXPECT_EQ(search.capturedChord.count, 3);
}

} // namespace
