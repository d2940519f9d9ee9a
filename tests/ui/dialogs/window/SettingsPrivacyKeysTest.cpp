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
    const auto walk = zavrin::test::walkWindow(
        {
            settingsOpenedAt(windowId, SettingsModal::Tab::Privacy),
            // A new user's first window starts sharing once the settings are read; the switch shows it
            // within the dialog's refresh.
            {"the switch on",
             [&]
             {
                 return settings.hasKeyboardFocus(true) && tab.usageDataToggle.isShowing() &&
                        tab.usageDataToggle.getButtonText() == "ON" && tab.usageDataToggle.isEnabled();
             },
             [&] { return zavrin::test::clickOn(tab.usageDataToggle); }},
            {"the confirmation with the keys",
             [&] { return confirm.isVisible() && confirm.hasKeyboardFocus(true); },
             [&] { return xdotool("key Escape"); }},
            {"the keys back on the dialog", [&]
             { return !confirm.isVisible() && settings.isVisible() && settings.hasKeyboardFocus(false); }},
        },
        30000);
    EXPECT_TRUE(walk.finished()) << walk;
    // Escape only cancels: sharing goes on and no change was asked for.
    EXPECT_TRUE(processor->analytics.analyticsRecorder.recording);
    EXPECT_EQ(processor->analytics.pendingConsentChange, nullptr);
}

} // namespace
