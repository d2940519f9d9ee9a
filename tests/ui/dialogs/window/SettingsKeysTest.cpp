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

// Moves the X pointer to the centre of a component as it shows on screen.
bool pointAt(juce::Component& component, const char* then = "")
{
    const juce::Point<int> centre = component.getScreenBounds().getCentre();
    return xdotool("mousemove " + juce::String(centre.x) + " " + juce::String(centre.y) + " " + then);
}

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
    dialog.onClose = [&] {
        ++closed;
        windowClosed();
    };
    int stage = 0;
    bool typed = true;
    juce::uint32 restStarted = 0, tipShownAfter = 0;
    const auto result = zavrin::test::runMessageLoopUntil(
        [&] {
            switch (stage)
            {
            case 0:
                if (!windowFocused(windowId))
                    return false;
                typed = pointAt(editor->settingsButton, "click 1");
                stage = 1;
                return !typed;
            case 1:
                if (!dialog.isVisible() || !dialog.hasKeyboardFocus(false))
                    return false;
                typed = xdotool("key Escape");
                stage = 2;
                return !typed;
            case 2:
                // Closed, and the window has the keys again.
                if (dialog.isVisible() || !editor->hasKeyboardFocus(true))
                    return false;
                typed = pointAt(editor->settingsButton, "click 1");
                stage = 3;
                return !typed;
            case 3:
                if (!dialog.isShowing())
                    return false;
                restStarted = juce::Time::getMillisecondCounter();
                typed = pointAt(dialog.phraseRestartInfo);
                stage = 4;
                return !typed;
            case 4:
            {
                const zavrin::ui::HoverTip* tip = shownTip(*editor);
                if (tip == nullptr || tip->markup != dialog.phraseRestartInfo.markup)
                    return false;
                tipShownAfter = juce::Time::getMillisecondCounter() - restStarted;
                stage = 5;
                return true;
            }
            default:
                return true;
            }
        },
        20000);
    EXPECT_TRUE(typed) << "xdotool failed at stage " << stage;
    EXPECT_EQ(result, zavrin::test::MessageLoopResult::ConditionMet)
        << "stopped at stage " << stage << " with the focus on "
        << zavrin::test::focusedComponentName();
    EXPECT_EQ(closed, 1);
    // The tip waits for the pointer to rest on the icon for its delay.
    EXPECT_GE(tipShownAfter, static_cast<juce::uint32>(zavrin::ui::InfoIconButton::kTipDelayMs));
    EXPECT_EQ(dialog.phraseRestartInfo.options.delayMs, 150);
}

} // namespace
