// The settings dialog's Audio & MIDI tab over the main window on the virtual display, used with the
// X server's own mouse: a click on an input's row switches it off through the host, a click on APPLY
// opens the confirmation with the keyboard focus, and a real Escape gives the focus back to the
// dialog. Skipped without a display or xdotool.

#include "ui/main/window/RealKeysFixture.h"

#include "support/FakeMidiHost.h"

namespace
{

using zavrin::test::xdotool;

class SettingsAudioMidiClicks : public zavrin::test::RealKeysTest
{
protected:
    void TearDown() override
    {
        zavrin::ui::setStandaloneAudioHost(nullptr);
        zavrin::test::RealKeysTest::TearDown();
    }

    // Moves the X server's pointer onto the middle of the component and clicks there.
    static bool clickOn(const juce::Component& component)
    {
        const auto centre = component.getScreenBounds().getCentre();
        return xdotool("mousemove --sync " + juce::String(centre.x) + " " + juce::String(centre.y) + " click 1");
    }

    zavrin::test::FakeMidiHost host;
};

TEST_F(SettingsAudioMidiClicks, ARowSwitchesItsInputAndTheConfirmationLendsTheFocusBack)
{
    host.plugIn("Keys", "hw:1");
    host.plugIn("nanoKONTROL2 SLIDER/KNOB", "hw:2");
    host.enabled = {"hw:1", "hw:2"};
    zavrin::ui::setStandaloneAudioHost(&host);
    const juce::String windowId = showWindow();
    ASSERT_TRUE(windowId.isNotEmpty());
    SettingsModal& settings = editor->settingsModal;
    auto& tab = settings.audioMidiTab;

    int stage = 0;
    bool sent = true;
    const auto result = zavrin::test::runMessageLoopUntil(
        [&] {
            switch (stage)
            {
            case 0:
                if (!windowFocused(windowId))
                    return false;
                editor->openSettings();
                settings.setActiveTab(SettingsModal::Tab::AudioMidi);
                stage = 1;
                return false;
            case 1:
                if (!settings.hasKeyboardFocus(true) || tab.deviceToggles.size() != 2
                    || !tab.deviceToggles[0]->isShowing())
                    return false;
                sent = clickOn(*tab.deviceToggles[0]);
                stage = 2;
                return !sent;
            case 2:
                if (host.enabled.count("hw:1") != 0)
                    return false;
                // The inputs preselect a profile: APPLY is enabled.
                if (!tab.applyMappingButton.isEnabled())
                    return true;
                sent = clickOn(tab.applyMappingButton);
                stage = 3;
                return !sent;
            case 3:
                if (!tab.mappingConfirm.isShowing() || !tab.mappingConfirm.hasKeyboardFocus(true))
                    return false;
                sent = xdotool("key Escape");
                stage = 4;
                return !sent;
            case 4:
                return !tab.mappingConfirm.isVisible() && settings.isVisible() && settings.hasKeyboardFocus(true);
            default:
                return true;
            }
        },
        20000);
    EXPECT_TRUE(sent) << "xdotool failed at stage " << stage;
    ASSERT_EQ(result, zavrin::test::MessageLoopResult::ConditionMet)
        << "stopped at stage " << stage << " with the focus on "
        << zavrin::test::focusedComponentName();
    ASSERT_EQ(stage, 4) << "APPLY was not enabled";
    EXPECT_FALSE(tab.deviceToggles[0]->getToggleState());
    EXPECT_EQ(processor->globalSettings.disabledMidiInputs, std::vector<std::string>{"hw:1"});
    EXPECT_FALSE(tab.pendingApply.has_value()) << "Escape cancels";
    EXPECT_TRUE(processor->controllerMapping.bindings.empty());
}

} // namespace
