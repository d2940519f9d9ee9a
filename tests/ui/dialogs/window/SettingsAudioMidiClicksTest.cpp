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

    const auto walk = zavrin::test::walkWindow(
        {
            settingsOpenedAt(windowId, SettingsModal::Tab::AudioMidi),
            {"the two inputs' rows",
             [&]
             {
                 return settings.hasKeyboardFocus(true) && tab.deviceToggles.size() == 2 &&
                        tab.deviceToggles[0]->isShowing();
             },
             [&] { return zavrin::test::clickOn(*tab.deviceToggles[0]); }},
            // The inputs preselect a profile: APPLY is enabled.
            {"the input off and APPLY enabled",
             [&] { return host.enabled.count("hw:1") == 0 && tab.applyMappingButton.isEnabled(); },
             [&] { return zavrin::test::clickOn(tab.applyMappingButton); }},
            {"the confirmation with the keys",
             [&] { return tab.mappingConfirm.isShowing() && tab.mappingConfirm.hasKeyboardFocus(true); },
             [&] { return xdotool("key Escape"); }},
            {"the keys back on the dialog",
             [&] {
                 return !tab.mappingConfirm.isVisible() && settings.isVisible() &&
                        settings.hasKeyboardFocus(true);
             }},
        },
        20000);
    ASSERT_TRUE(walk.finished()) << walk;
    EXPECT_FALSE(tab.deviceToggles[0]->getToggleState());
    EXPECT_EQ(processor->globalSettings.disabledMidiInputs, std::vector<std::string>{"hw:1"});
    EXPECT_FALSE(tab.pendingApply.has_value()) << "Escape cancels";
    EXPECT_TRUE(processor->controllerMapping.bindings.empty());
}

} // namespace
