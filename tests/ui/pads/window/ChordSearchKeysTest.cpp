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
    const auto walk = zavrin::test::walkWindow(
        {
            {"the window focused", [&] { return windowFocused(windowId); },
             [&]
             {
                 editor->chordGrid.onEditChordRequested(3);
                 return true;
             }},
            // The pad's name is selected on focus, so typing replaces it.
            {"the search field with the keys",
             [&] { return search.isVisible() && search.searchInput.editor().hasKeyboardFocus(false); },
             [&] { return xdotool("type --delay 30 Ebm7"); }},
            {"the typed search",
             [&] { return search.searchInput.editor().getText() == "Ebm7" && search.selectedRow == 0; },
             [&] { return xdotool("key Escape"); }},
            {"the keys back on the window",
             [&] { return !search.isVisible() && editor->hasKeyboardFocus(true); }},
        },
        20000);
    ASSERT_TRUE(walk.finished()) << walk << " and the search text \"" << search.searchInput.editor().getText()
                                 << "\"";
    EXPECT_EQ(search.results.front().name, "Ebm7");
    EXPECT_FALSE(search.searchInput.editor().hasKeyboardFocus(false));
}

} // namespace
