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
    help.onClosed = [&] {
        ++closed;
        windowClosed();
    };
    int stage = 0;
    bool typed = true;
    const auto result = zavrin::test::runMessageLoopUntil(
        [&] {
            switch (stage)
            {
            case 0:
                if (!windowFocused(windowId))
                    return false;
                grid.editButton.triggerClick();
                stage = 1;
                return false;
            case 1:
                // The help shows in front with the keys.
                if (!help.isVisible() || !help.hasKeyboardFocus(true))
                    return false;
                typed = xdotool("key Escape");
                stage = 2;
                return !typed;
            case 2:
                if (help.isVisible() || !editor->hasKeyboardFocus(true))
                    return false;
                // Out of edit mode and in again, through the same button.
                grid.editButton.triggerClick();
                stage = 3;
                return false;
            case 3:
                if (grid.editMode)
                    return false;
                grid.editButton.triggerClick();
                stage = 4;
                return false;
            case 4:
                return grid.editMode;
            default:
                return true;
            }
        },
        20000);
    EXPECT_TRUE(typed) << "xdotool failed at stage " << stage;
    ASSERT_EQ(result, zavrin::test::MessageLoopResult::ConditionMet)
        << "stopped at stage " << stage << " with the focus on "
        << zavrin::test::focusedComponentName();
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(help.isVisible()) << "the second entry showed the help again";
    EXPECT_TRUE(processor->globalSettings.hasSeenChordBankOrientation);
}

} // namespace
