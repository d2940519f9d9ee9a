// The settings dialog over the main window on the virtual display: a real click on the header's gear
// opens it with the keyboard focus, a real Escape closes it and gives the keys back to the window, and
// resting the pointer on the phrase-restart row's information icon shows its tip. Skipped without a
// display or xdotool.

#include "ui/main/window/RealKeysFixture.h"

#include "ui/toolkit/HoverTip.h"

namespace
{

using zavrin::test::xdotool;

using SettingsKeys = zavrin::test::RealKeysTest;

// The tip the window shows now, if any.
const zavrin::ui::HoverTip* shownTip(juce::Component& window)
{
    for (auto* child : window.getChildren())
        if (auto* tip = dynamic_cast<const zavrin::ui::HoverTip*>(child); tip != nullptr && tip->isVisible())
            return tip;
    return nullptr;
}

TEST_F(SettingsKeys, TheGearOpensTheDialogWithTheKeysAndEscapeGivesThemBack)
{
    const juce::String windowId = showWindow();
    ASSERT_TRUE(windowId.isNotEmpty());
    auto& dialog = editor->settingsModal;
    int closed = 0;
    const auto windowClosed = dialog.onClose;
    dialog.onClose = [&]
    {
        ++closed;
        windowClosed();
    };
    juce::uint32 restStarted = 0, tipShownAfter = 0;
    const auto clickGear = [&] { return zavrin::test::clickOn(editor->settingsButton); };
    const auto walk = zavrin::test::walkWindow(
        {
            {"the window focused", [&] { return windowFocused(windowId); }, clickGear},
            {"the dialog with the keys", [&] { return dialog.isVisible() && dialog.hasKeyboardFocus(false); },
             [&] { return xdotool("key Escape"); }},
            // Closed, and the window has the keys again.
            {"the keys back on the window",
             [&] { return !dialog.isVisible() && editor->hasKeyboardFocus(true); }, clickGear},
            {"the dialog again", [&] { return dialog.isShowing(); },
             [&]
             {
                 restStarted = juce::Time::getMillisecondCounter();
                 return zavrin::test::pointAt(dialog.phraseRestartInfo);
             }},
            {"the icon's tip",
             [&]
             {
                 const zavrin::ui::HoverTip* tip = shownTip(*editor);
                 if (tip == nullptr || tip->markup != dialog.phraseRestartInfo.markup)
                     return false;
                 tipShownAfter = juce::Time::getMillisecondCounter() - restStarted;
                 return true;
             }},
        },
        20000);
    EXPECT_TRUE(walk.finished()) << walk;
    EXPECT_EQ(closed, 1);
    // The tip waits for the pointer to rest on the icon for its delay.
    EXPECT_GE(tipShownAfter, static_cast<juce::uint32>(zavrin::ui::InfoIconButton::kTipDelayMs));
    EXPECT_EQ(dialog.phraseRestartInfo.options.delayMs, 150);
}

} // namespace
