// The chord-bank help over the main window on the virtual display: the grid's EDIT button opens it the
// first time, with the keyboard focus; a real Escape from the X server closes it and gives the keys back
// to the window; entering edit mode again shows nothing. Skipped without a display or xdotool.

#include "ui/main/window/RealKeysFixture.h"

namespace
{

using zavrin::test::xdotool;

using BankHelpKeys = zavrin::test::RealKeysTest;

TEST_F(BankHelpKeys, TheFirstEditModeShowsTheHelpOnceAndEscapeGivesTheKeysBack)
{
    const juce::String windowId = showWindow();
    ASSERT_TRUE(windowId.isNotEmpty());
    auto& help = editor->bankOrientationModal;
    auto& grid = editor->chordGrid;
    int closed = 0;
    const auto windowClosed = help.onClosed;
    help.onClosed = [&]
    {
        ++closed;
        windowClosed();
    };
    const auto edit = [&]
    {
        grid.editButton.triggerClick();
        return true;
    };
    const auto walk = zavrin::test::walkWindow(
        {
            {"the window focused", [&] { return windowFocused(windowId); }, edit},
            // The help shows in front with the keys.
            {"the help with the keys", [&] { return help.isVisible() && help.hasKeyboardFocus(true); },
             [&] { return xdotool("key Escape"); }},
            // Out of edit mode and in again, through the same button.
            {"the keys back on the window",
             [&] { return !help.isVisible() && editor->hasKeyboardFocus(true); }, edit},
            {"out of edit mode", [&] { return !grid.editMode; }, edit},
            {"in edit mode again", [&] { return grid.editMode; }},
        },
        20000);
    ASSERT_TRUE(walk.finished()) << walk;
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(help.isVisible()) << "the second entry showed the help again";
    EXPECT_TRUE(processor->globalSettings.hasSeenChordBankOrientation);
}

} // namespace
