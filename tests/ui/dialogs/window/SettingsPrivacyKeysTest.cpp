// The Privacy tab of the real settings dialog over the main window on the virtual display: a real
// click on the sharing switch opens the withdraw confirmation with the keyboard focus, and a real
// Escape closes it and gives the focus back to the settings dialog. Skipped without a display or
// xdotool.

#include "ui/main/window/RealKeysFixture.h"

namespace
{

using zavrin::test::xdotool;

// Its own fixture name: the process runs one message loop, so this test runs in a process of its own.
using SettingsPrivacyKeys = zavrin::test::RealKeysTest;

TEST_F(SettingsPrivacyKeys, TheSwitchOpensTheConfirmationAndEscapeGivesTheFocusBack)
{
    const juce::String windowId = showWindow();
    ASSERT_TRUE(windowId.isNotEmpty());
    auto& settings = editor->settingsModal;
    auto& tab = settings.privacyTab;
    auto& confirm = tab.withdrawConfirm;
    int stage = 0;
    bool acted = true;
    const auto result = zavrin::test::runMessageLoopUntil(
        [&] {
            switch (stage)
            {
            case 0:
                if (!windowFocused(windowId))
                    return false;
                editor->openSettings();
                settings.setActiveTab(SettingsModal::Tab::Privacy);
                stage = 1;
                return false;
            case 1:
            {
                // A new user's first window starts sharing once the settings are read; the switch
                // shows it within the dialog's refresh.
                if (!settings.hasKeyboardFocus(true) || !tab.usageDataToggle.isShowing()
                    || tab.usageDataToggle.getButtonText() != "ON" || !tab.usageDataToggle.isEnabled())
                    return false;
                const auto centre = tab.usageDataToggle.getScreenBounds().getCentre();
                acted = xdotool("mousemove --sync " + juce::String(centre.x) + " " + juce::String(centre.y)
                                + " click 1");
                stage = 2;
                return !acted;
            }
            case 2:
                if (!confirm.isVisible() || !confirm.hasKeyboardFocus(true))
                    return false;
                acted = xdotool("key Escape");
                stage = 3;
                return !acted;
            case 3:
                return !confirm.isVisible() && settings.isVisible() && settings.hasKeyboardFocus(false);
            default:
                return true;
            }
        },
        30000);
    EXPECT_TRUE(acted) << "xdotool failed at stage " << stage;
    EXPECT_EQ(result, zavrin::test::MessageLoopResult::ConditionMet)
        << "stopped at stage " << stage << " with the focus on "
        << zavrin::test::focusedComponentName();
    // Escape only cancels: sharing goes on and no change was asked for.
    EXPECT_TRUE(processor->analytics.analyticsRecorder.recording);
    EXPECT_EQ(processor->analytics.pendingConsentChange, nullptr);
}

} // namespace
