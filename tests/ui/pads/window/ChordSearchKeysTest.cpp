// The chord search over the main window on the virtual display: opened for a pad it has the keyboard
// focus in its search field, so real typing searches; a real Escape closes it and gives the keys back
// to the window. Skipped without a display or xdotool.

#include "ui/main/window/RealKeysFixture.h"

namespace
{

using zavrin::test::xdotool;

using ChordSearchKeys = zavrin::test::RealKeysTest;

TEST_F(ChordSearchKeys, OpeningFocusesTheSearchFieldAndEscapeGivesTheKeysBack)
{
    const juce::String windowId = showWindow();
    ASSERT_TRUE(windowId.isNotEmpty());
    auto& search = editor->chordSearchModal;
    int stage = 0;
    bool typed = true;
    const auto result = zavrin::test::runMessageLoopUntil(
        [&] {
            switch (stage)
            {
            case 0:
                if (!windowFocused(windowId))
                    return false;
                editor->chordGrid.onEditChordRequested(3);
                stage = 1;
                return false;
            case 1:
                if (!search.isVisible() || !search.searchInput.editor().hasKeyboardFocus(false))
                    return false;
                // The pad's name is selected on focus, so typing replaces it.
                typed = xdotool("type --delay 30 Ebm7");
                stage = 2;
                return !typed;
            case 2:
                if (search.searchInput.editor().getText() != "Ebm7" || search.selectedRow != 0)
                    return false;
                typed = xdotool("key Escape");
                stage = 3;
                return !typed;
            case 3:
                return !search.isVisible() && editor->hasKeyboardFocus(true);
            default:
                return true;
            }
        },
        20000);
    EXPECT_TRUE(typed) << "xdotool failed at stage " << stage;
    ASSERT_EQ(result, zavrin::test::MessageLoopResult::ConditionMet)
        << "stopped at stage " << stage << " with the focus on "
        << zavrin::test::focusedComponentName() << " and the search text \""
        << search.searchInput.editor().getText() << "\"";
    EXPECT_EQ(search.results.front().name, "Ebm7");
    EXPECT_FALSE(search.searchInput.editor().hasKeyboardFocus(false));
}

} // namespace
