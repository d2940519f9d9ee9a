/*
 * Exercises applyPresetSelectorState, which turns a PresetSelectorState into the combo menu,
 * selection and action ids of a Selector. The tests build a state, apply it and compare the whole
 * menu at once, flattened to text by menuLines. An item's id is its one-based position in
 * state.entries, and headers and separators take no id of their own. The last test also runs the
 * message loop, to catch a change notification that arrives late.
 */
#include "ui/toolkit/PresetSelectorMenu.h"

#include "ui/toolkit/Selector.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

namespace zavrin::ui
{
namespace
{

// Every entry of the combo's top-level menu as one line: "-" a separator, "#" a header, else
// "id text" with "(off)" for a disabled item.
std::vector<std::string> menuLines(const Selector& selector)
{
    std::vector<std::string> lines;
    // False keeps the iterator out of submenus. next() has to run before the first getItem(),
    // which the loop condition sees to.
    for (juce::PopupMenu::MenuItemIterator items(*selector.combo.getRootMenu(), false); items.next();)
    {
        const auto& item = items.getItem();
        if (item.isSeparator)
            lines.push_back("-");
        else if (item.isSectionHeader)
            lines.push_back("# " + item.text.toStdString());
        else
            lines.push_back(std::to_string(item.itemID) + " " + item.text.toStdString() +
                            (item.isEnabled ? "" : " (off)"));
    }
    return lines;
}

// The fifth field puts a section header above its entry, the third marks an action and the last
// puts a separator above. The five entries therefore become eight menu lines.
PresetSelectorState performanceMenu()
{
    PresetSelectorState state;
    state.entries = {
        {PresetOwner::user, "", false, "Unsaved Jam*", "", false},
        {PresetOwner::user, "u1", false, "Late Night", "User", false},
        {PresetOwner::user, "u2", false, "Rain Study", "", false},
        {PresetOwner::global, "g1", false, "Neo Soul \xC3\xA9t\xC3\xA9", "Global", false},
        {PresetOwner::user, "", true, "+ New Performance", "", true},
    };
    // Counts entries, not menu lines: the third entry is Rain Study, although the User header
    // makes it the fourth line.
    state.selectedItemId = 3;
    return state;
}

TEST(PresetSelectorMenu, LoadsSeparatorsHeadersAndItemsWithPositionIds)
{
    Selector selector;
    selector.combo.addItem("Old item", 1);
    // An old item and an old action id are planted so that the test fails if loading appends to
    // them instead of replacing them.
    selector.actionItemIds = {7};
    applyPresetSelectorState(selector, performanceMenu());
    const std::vector<std::string> expected = {
        "1 Unsaved Jam*", "# User", "2 Late Night", "3 Rain Study", "# Global", "4 Neo Soul \xC3\xA9t\xC3\xA9", "-",
        "5 + New Performance",
    };
    EXPECT_EQ(menuLines(selector), expected);
    EXPECT_EQ(selector.actionItemIds, std::vector<int>{5});
    EXPECT_EQ(selector.combo.getSelectedId(), 3);
    EXPECT_EQ(selector.combo.getText(), "Rain Study");
}

TEST(PresetSelectorMenu, EntriesWithoutLabelsKeepTheirPlaceInTheIds)
{
    PresetSelectorState state;
    // The first entry yields its header but no item and still uses up id 1, so Alpha gets 2. The
    // third yields just a separator, yet its id 3 is listed among the action ids.
    state.entries = {
        {PresetOwner::user, "", false, "", "User", false},
        {PresetOwner::user, "a", false, "Alpha", "", false},
        {PresetOwner::user, "", true, "", "", true},
        {PresetOwner::user, "", true, "Create", "", false},
    };
    state.selectedItemId = 9; // no such item
    Selector selector;
    applyPresetSelectorState(selector, state);
    EXPECT_EQ(menuLines(selector), (std::vector<std::string>{"# User", "2 Alpha", "-", "4 Create"}));
    EXPECT_EQ(selector.actionItemIds, (std::vector<int>{3, 4}));
    // The combo reports 0 when nothing is selected, which is the outcome for the unknown id 9.
    EXPECT_EQ(selector.combo.getSelectedId(), 0);

    // A default state must clear what the previous load left behind, in the menu as well as in the
    // action ids.
    applyPresetSelectorState(selector, {});
    EXPECT_TRUE(menuLines(selector).empty());
    EXPECT_TRUE(selector.actionItemIds.empty());
    EXPECT_FALSE(selector.isListMode());
}

TEST(PresetSelectorMenu, LoadingTellsTheOwnerNothing)
{
    if (!test::messageLoopAvailable())
        GTEST_SKIP() << "the message loop already ran in this process (run each test on its own, as CTest does)";
    Selector selector;
    selector.combo.addItem("Before", 1);
    // Loading moves the selection from 1 to 3, a real change that a combo would normally report.
    selector.combo.setSelectedId(1, juce::dontSendNotification);
    int changes = 0;
    selector.combo.onChange = [&] { ++changes; };
    applyPresetSelectorState(selector, performanceMenu());
    EXPECT_EQ(changes, 0);
    // Nor later, from the message loop.
    EXPECT_EQ(test::runMessageLoopUntil([&] { return changes > 0; }, 200), test::MessageLoopResult::TimedOut);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(selector.combo.getSelectedId(), 3);
}

} // namespace
} // namespace zavrin::ui
