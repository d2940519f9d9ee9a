// The chord grid's bank row: the bank selector's menu of user and factory banks, the Save, "Save As"
// and Delete buttons, and switching to a stored or a blank bank, on a headless processor with its own
// user folder.

#include "app/processor/ProcessorFixture.h"

#include "support/ChordSound.h"
#include "ui/pads/ChordPadGrid.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

using zavrin::test::chordNamed;

// Gives each test a fresh processor and a grid built on it, with no window around them. Tests
// store banks with saveBank, choose them with pick as the selector would, and read the result
// through shown, the processor and the grid's buttons. Menu item ids are entry indexes plus one
// throughout.
class ChordBankRow : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        processor = std::make_unique<ZavrinAudioProcessor>();
        processor->globalSettings.hasSeenChordBankOrientation = true;
        grid = std::make_unique<ChordPadGrid>(*processor);
        grid->setBounds(0, 0, 400, 428);
    }

    void TearDown() override
    {
        // The grid was built on a reference to the processor, so it has to go first.
        grid.reset();
        processor.reset();
        ProcessorTest::TearDown();
    }

    // Saves the live bank as a new user bank under the name; it becomes the loaded bank.
    std::string saveBank(const char* name)
    {
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(processor->saveChordBank(name, false, zavrin::PresetSaveMode::saveAsNew));
        grid->refreshBankSelector(modified(), true);
        return processor->chordBanks.baseline.id;
    }

    bool modified() { return processor->currentDirtyState().chordBank; }

    // The item id of the menu entry with the label, 0 when there is none.
    int itemOf(const std::string& label) const
    {
        const auto& entries = grid->bankMenu.entries;
        // Ids start at 1 because a combo box uses 0 for no selection: the entry at index 2 has id
        // 3.
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].label == label)
                return static_cast<int>(i) + 1;
        return 0;
    }

    // A pick in the selector, as the player makes it.
    void pick(const std::string& label)
    {
        const int item = itemOf(label);
        // A failed ASSERT leaves only this helper; the calling test goes on, with the selection as
        // it was.
        ASSERT_NE(item, 0) << label;
        // The synchronous notification runs the grid's change handling before this returns, so
        // tests can check the outcome on the next line.
        grid->bankSelector.combo.setSelectedId(item, juce::sendNotificationSync);
    }

    const zavrin::ui::PresetMenuEntry& shown() const
    {
        // With nothing selected the id is 0, the index wraps to a huge value and at() throws
        // instead of reading a wrong entry.
        return grid->bankMenu.entries.at(static_cast<std::size_t>(grid->bankSelector.combo.getSelectedId() - 1));
    }

    std::unique_ptr<ZavrinAudioProcessor> processor;
    std::unique_ptr<ChordPadGrid> grid;
};

TEST_F(ChordBankRow, TheCreateEntryOpensABlankBankForEditing)
{
    // A stored bank comes first, so the blank one can be seen to join the menu without pushing it
    // out.
    saveBank("Mine");
    pick("+ Create Chord Bank");
    for (int pad = 0; pad < 16; ++pad)
        EXPECT_EQ(processor->engine.chord(pad).count, 0) << pad;
    EXPECT_TRUE(grid->editMode);
    EXPECT_TRUE(grid->editButton.getToggleState());
    ASSERT_FALSE(grid->bankMenu.entries.empty());
    // The blank bank has not been stored yet, so it takes the first place, starred, and is the
    // selected item.
    EXPECT_EQ(grid->bankMenu.entries[0].label, "New Chord Bank*");
    EXPECT_EQ(grid->bankSelector.combo.getSelectedId(), 1);
    EXPECT_FALSE(grid->saveButton.isVisible());
    EXPECT_FALSE(grid->deleteButton.isVisible());
    EXPECT_EQ(grid->saveAsButton.visualState, zavrin::ButtonVisualState::Selected) << "Save As is emphasised";
    EXPECT_EQ(grid->bankMenu.entries.back().label, "+ Create Chord Bank");
    EXPECT_NE(itemOf("Mine"), 0);
}

TEST_F(ChordBankRow, TheRowFollowsTheLoadedBank)
{
    struct Case
    {
        const char* name;
        bool factory;
        bool edited;
        bool editMode;
        const char* header; // the section the loaded bank is listed in
        bool star, save, remove;
    };
    // The star and the emphasised Save As follow the edit. Save needs an edited user bank, and
    // Delete a user bank outside edit mode; a factory bank gets neither.
    const Case cases[] = {
        {"a clean user bank", false, false, false, "User", false, false, true},
        {"a clean user bank in edit mode", false, false, true, "User", false, false, false},
        {"an edited user bank", false, true, false, "User", true, true, true},
        {"an edited factory bank", true, true, false, "Global", true, false, false},
    };
    saveBank("Mine");
    const auto& store = processor->chordBanks.store;
    ASSERT_FALSE(store.globalDocs.empty()) << "the factory banks are installed";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A copy, so the expected id, name and owner stay put whatever the switch does to the
        // store's lists.
        const zavrin::ChordBankDoc doc = c.factory ? store.globalDocs.front() : store.userDocs.front();
        // Switching on every round loads the stored bank again, so the edit of one row does not
        // leak into the next.
        grid->applyBankSwitch(false, doc.owner, doc.id);
        ASSERT_EQ(processor->chordBanks.baseline.id, doc.id);
        grid->setEditMode(c.editMode);
        // Sets a chord that differs from the one on the pad, since setting the same chord again
        // would leave the bank unchanged: E becomes F, anything else becomes E.
        if (c.edited)
            processor->setChord(9, chordNamed(processor->engine.chord(9) == chordNamed("E") ? "F" : "E"));
        grid->refreshBankSelector(modified(), false);
        const auto& entry = shown();
        EXPECT_EQ(entry.id, doc.id);
        EXPECT_EQ(entry.label, doc.name + (c.star ? "*" : ""));
        // The header stands on the first entry of the loaded bank's section.
        int first = 0;
        // Action entries are passed over, so an entry such as the create one is not taken for the
        // start of a section.
        for (std::size_t i = 0; i < grid->bankMenu.entries.size(); ++i)
            if (grid->bankMenu.entries[i].owner == doc.owner && !grid->bankMenu.entries[i].isAction)
            {
                first = static_cast<int>(i);
                break;
            }
        EXPECT_EQ(grid->bankMenu.entries[static_cast<std::size_t>(first)].sectionHeader, c.header);
        EXPECT_EQ(grid->saveButton.isVisible(), c.save);
        EXPECT_EQ(grid->deleteButton.isVisible(), c.remove);
        EXPECT_EQ(grid->saveAsButton.visualState,
                  c.star ? zavrin::ButtonVisualState::Selected : zavrin::ButtonVisualState::Normal);
        // Leaves edit mode so that the next row's switch starts outside it.
        grid->setEditMode(false);
    }
}

TEST_F(ChordBankRow, AnUnforcedRefreshLeavesAPickUnderWay)
{
    saveBank("First");
    saveBank("Second");
    const int loaded = grid->bankSelector.combo.getSelectedId();
    const int other = itemOf("First");
    ASSERT_NE(other, loaded);
    // The stepper's step is shown before its change is handled.
    grid->bankSelector.combo.setSelectedId(other, juce::dontSendNotification);
    // The edit stars the loaded bank, so the refresh has a changed label to bring in while the
    // selector still points at the other bank.
    processor->setChord(2, chordNamed("E"));
    grid->refreshBankSelector(true, false);
    EXPECT_EQ(grid->bankSelector.combo.getSelectedId(), other);
    // Forcing the refresh drops the pending pick and puts the selector back on the loaded bank.
    grid->refreshBankSelector(true, true);
    EXPECT_EQ(grid->bankSelector.combo.getSelectedId(), loaded);
    EXPECT_EQ(shown().label, "Second*");
}

TEST_F(ChordBankRow, ASwitchLoadsTheStoredBankAndForgetsTheUndoSteps)
{
    processor->setChord(0, chordNamed("Am"));
    const auto firstChords = processor->engine.chords;
    const std::string first = saveBank("First");
    processor->setChord(0, chordNamed("Dm"));
    saveBank("Second");
    // Edit mode, an undo step and a visible undo button are all set up here, so the checks after
    // the switch can see each of them go.
    grid->enterEditMode();
    processor->setChord(1, chordNamed("G")); // an edit to undo
    grid->refreshUndoButton(true);
    ASSERT_TRUE(grid->undoButton.isVisible());

    // No onBankSelected is set in this test, so the pick switches at once and the unsaved G on pad
    // 1 is dropped.
    pick("First");
    EXPECT_EQ(processor->engine.chords, firstChords);
    EXPECT_EQ(processor->chordBanks.baseline.id, first);
    EXPECT_TRUE(processor->engine.chordUndoHistory.empty());
    // The test does not refresh the button itself after the pick; the switch has to hide it.
    EXPECT_FALSE(grid->undoButton.isVisible());
    EXPECT_FALSE(grid->editMode) << "a loaded bank is played, not edited";
    EXPECT_EQ(grid->pads[0]->label, "Am");
    EXPECT_EQ(shown().label, "First");
    EXPECT_FALSE(modified());
}

TEST_F(ChordBankRow, TheWindowHoldsTheSwitchUntilItsQuestionIsAnswered)
{
    processor->setChord(0, chordNamed("Am"));
    saveBank("First");
    processor->setChord(0, chordNamed("Dm"));
    const std::string second = saveBank("Second");
    processor->setChord(3, chordNamed("B")); // unsaved
    const auto live = processor->engine.chords;
    std::function<void()> held;
    // Keeps the continuation instead of running it, which stands for a question still open on
    // screen.
    grid->onBankSelected = [&](std::function<void()> proceed) { held = std::move(proceed); };

    pick("First");
    ASSERT_TRUE(held);
    EXPECT_EQ(processor->engine.chords, live) << "nothing happens before the answer";
    EXPECT_EQ(processor->chordBanks.baseline.id, second);
    // The pick had already moved the selector to First, so the grid must have set it back while it
    // waits.
    EXPECT_EQ(shown().label, "Second*") << "the selector still shows the loaded bank";

    // Cancelled: the window never runs it. Answered: it does.
    held();
    // Pad 0 tells the banks apart: Am in First, Dm in Second.
    EXPECT_EQ(processor->engine.chord(0), chordNamed("Am"));
    EXPECT_EQ(shown().label, "First");
}

TEST_F(ChordBankRow, ABankRemovedElsewhereBeforeTheSwitchChangesNothing)
{
    const std::string first = saveBank("First");
    processor->setChord(0, chordNamed("Dm"));
    const std::string second = saveBank("Second");
    std::function<void()> held;
    grid->onBankSelected = [&](std::function<void()> proceed) { held = std::move(proceed); };
    pick("First");
    ASSERT_TRUE(held);
    // Another instance deletes it meanwhile.
    const juce::File folder = userData().getChildFile(ZavrinAudioProcessor::kUserPresetFolders[1]);
    int removed = 0;
    for (const auto& file : folder.findChildFiles(juce::File::findFiles, false))
        if (file.loadFileAsString().contains(juce::String(first)))
            removed += file.deleteFile() ? 1 : 0;
    // Exactly one file may hold the id; otherwise the bank would still be there, or another one
    // would have gone with it.
    ASSERT_EQ(removed, 1);
    const auto live = processor->engine.chords;
    // The continuation still aims at the deleted bank. It must find it gone, keep the live chords
    // and the loaded bank, and rebuild the menu without it.
    held();
    EXPECT_EQ(processor->engine.chords, live);
    EXPECT_EQ(processor->chordBanks.baseline.id, second);
    EXPECT_EQ(itemOf("First"), 0) << "the menu no longer offers it";
    EXPECT_EQ(shown().label, "Second");
}

TEST_F(ChordBankRow, PicksOutsideTheMenuAreIgnored)
{
    saveBank("Mine");
    int asked = 0;
    // Any call counts, since being asked at all means the pick was taken for a real entry.
    grid->onBankSelected = [&](std::function<void()>) { ++asked; };
    // Valid ids run from 1 to the number of entries, so this is the first one beyond the menu: 4
    // when there are 3 entries.
    const int past = static_cast<int>(grid->bankMenu.entries.size()) + 1;
    for (const int id : {0, -1, past})
    {
        SCOPED_TRACE(id);
        grid->bankSelector.combo.setSelectedId(id, juce::dontSendNotification);
        // Called by hand because the selection above was made without a notification.
        grid->handleBankSelectorChange();
    }
    EXPECT_EQ(asked, 0);
}

TEST_F(ChordBankRow, AVeryLongNameIsListedWhole)
{
    const std::string name(300, 'x');
    saveBank(name.c_str());
    // The name is read back rather than assumed to be the 300 characters passed in; the menu has
    // to show whatever was stored, uncut.
    const std::string stored = processor->chordBanks.baseline.name;
    ASSERT_FALSE(stored.empty());
    EXPECT_NE(itemOf(stored), 0);
    EXPECT_EQ(shown().label, stored);
}

} // namespace
