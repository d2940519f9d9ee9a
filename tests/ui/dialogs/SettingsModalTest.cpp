// The settings dialog's frame: opening, the tabs, the four ways out and the card's layout in place.

#include "SurfaceLog.h"
#include "app/processor/ProcessorFixture.h"
#include "support/ControlTestSupport.h"
#include "support/FakeMidiHost.h"

#include "ui/dialogs/SettingsModal.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

// The number of a control as the log lines carry it, so that expected lines can be put together
// from the enum.
std::string id(zavrin::ControlId control)
{
    return std::to_string(static_cast<int>(control));
}

// Unlike a test that needs preset state, these share a processor made in SetUp. make() only builds
// the hidden dialog, so a test can look at it, or register an audio host, before it calls open().
class SettingsFrame : public ProcessorTest
{
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        processor = std::make_unique<ZavrinAudioProcessor>();
        window.setBounds(0, 0, 1524, 1082);
    }
    void TearDown() override
    {
        // The dialog goes before the processor it was built over. This runs when the test's own
        // locals are already gone, so a test with a local host has to reset the dialog itself.
        // Clearing the registered host keeps it from reaching the next test.
        settings.reset();
        zavrin::ui::setStandaloneAudioHost(nullptr);
        processor.reset();
        ProcessorTest::TearDown();
    }

    // The dialog as the window holds it: a hidden child given the window's whole bounds.
    SettingsModal& make(bool standalone)
    {
        // Set first, since the dialog is built differently in a plugin host.
        processor->runsStandalone.store(standalone);
        settings = std::make_unique<SettingsModal>(*processor);
        window.addChildComponent(*settings);
        settings->setBounds(window.getLocalBounds());
        return *settings;
    }

    std::unique_ptr<ZavrinAudioProcessor> processor;
    // The parent is declared before the dialog, so it is destroyed after its child.
    juce::Component window;
    std::unique_ptr<SettingsModal> settings;
};

TEST_F(SettingsFrame, OpeningRunsItsStepsInOrderAndShowsTheGeneralTab)
{
    SurfaceLog surfaces;
    SettingsModal& dialog = make(true);
    EXPECT_FALSE(dialog.isVisible());
    // Starts from another tab, so that General at the end is the work of open() and not just the
    // initial state.
    dialog.setActiveTab(SettingsModal::Tab::Privacy);
    // Drops the steps recorded while the dialog was built and its tab changed.
    dialog.calls.clear();
    dialog.open();
    // The whole list is compared, so a missing, extra or moved step fails. The mapping controls
    // are refreshed twice, once before and once after the switch to tab 0. No audio panel step
    // appears, as no standalone host is registered.
    EXPECT_EQ(dialog.calls,
              (std::vector<juce::String>{"onlineServicesTimer(1000)", "rebuildMidiDeviceRows()",
                                         "refreshWindowScaleAutoLabel()", "refreshLiveControls()", "restoreEnabled(0)",
                                         "refreshOnlineServicesRows()", "refreshControllerMappingSelectionFromDevices()",
                                         "refreshControllerMappingControls()", "setActiveTab(0)",
                                         "refreshControllerMappingControls()", "midiActivityLamp.start()"}));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.activeTab, SettingsModal::Tab::General);
    EXPECT_EQ(dialog.titleLabel.getText(), "Global Settings");
    EXPECT_EQ(dialog.onlineServicesTimer.getTimerInterval(), 1000);
    EXPECT_TRUE(dialog.midiActivityLamp.isTimerRunning());
    EXPECT_EQ(surfaces.lines, std::vector<std::string>{"enter 4 3"});
    EXPECT_EQ(dialog.auditableSlots(), std::vector<zavrin::ui::GestureSlot>{zavrin::ui::GestureSlot::Dismiss});
}

// All four ways end in the same sequence: the gesture, the exit, then onClose, once each. The exit
// number tells them apart. Escape and the backdrop share the SettingsDismiss control and differ in
// the gesture's last number, 1 and 0.
TEST_F(SettingsFrame, EveryWayOutReportsStopsRefreshingHidesAndTellsTheWindowOnce)
{
    using zavrin::ControlId;
    struct Case
    {
        const char* name;
        // Left empty for the backdrop, whose press needs the card's position and is made in the
        // loop.
        std::function<void(SettingsModal&)> leave;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"backdrop", {}, {}}, // pressed below, inside the card first
        {"escape", [](SettingsModal& d) { EXPECT_TRUE(d.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey))); },
         {"gesture " + id(ControlId::SettingsDismiss) + " 1", "exit 3 shown", "closed"}},
        {"close button", [](SettingsModal& d) { zavrin::test::clickWithMouse(d.closeButton); },
         {"gesture " + id(ControlId::SettingsClose) + " 0", "exit 2 shown", "closed"}},
        {"done", [](SettingsModal& d) { zavrin::test::clickWithMouse(d.doneButton); },
         {"gesture " + id(ControlId::SettingsDone) + " 0", "exit 5 shown", "closed"}},
    };
    // One dialog serves all cases, so each pass after the first also proves that a closed dialog
    // opens again.
    SettingsModal& dialog = make(true);
    const juce::File file(processor->globalSettingsFile.file.string());
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        DialogLog log(&dialog);
        // Set anew in each pass, because it refers to the log of that pass.
        dialog.onClose = [&] { log.lines.push_back("closed"); };
        dialog.open();
        // Opening writes lines too; only those of the way out are compared.
        log.lines.clear();
        // An earlier file is allowed; what counts is that closing does not create one.
        const bool existed = file.existsAsFile();
        if (std::string(c.name) == "backdrop")
        {
            // A press on the card's background does nothing; one beside it closes.
            const auto card = dialog.cardBounds;
            // 4 in from the card's left edge lies in its 26 wide margin, so the press hits the
            // card but no control.
            dialog.mouseDown(zavrin::test::mouseEventAt(dialog, juce::Point<float>(float(card.getX() + 4), float(card.getY() + 100))));
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_TRUE(log.lines.empty());
            // 10 to the left of the card, still inside the dialog, which covers the whole window.
            dialog.mouseDown(zavrin::test::mouseEventAt(dialog, {float(card.getX() - 10), 10.0f}));
            EXPECT_EQ(log.lines, (std::vector<std::string>{"gesture " + id(ControlId::SettingsDismiss) + " 0",
                                                           "exit 4 shown", "closed"}));
        }
        else
        {
            c.leave(dialog);
            EXPECT_EQ(log.lines, c.lines);
        }
        // Both timers must stop with the dialog, or a hidden one would go on refreshing itself.
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_FALSE(dialog.onlineServicesTimer.isTimerRunning());
        EXPECT_FALSE(dialog.midiActivityLamp.isTimerRunning());
        EXPECT_EQ(file.existsAsFile(), existed) << "closing saves nothing";
    }
}

TEST_F(SettingsFrame, OnlyAPlainEscapeCloses)
{
    SettingsModal& dialog = make(true);
    dialog.open();
    // False tells JUCE that the key was not used, so it can go on to other components.
    for (const auto& key : {juce::KeyPress(juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0),
                            juce::KeyPress(juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier, 0),
                            juce::KeyPress('a')})
        EXPECT_FALSE(dialog.keyPressed(key));
    EXPECT_TRUE(dialog.isVisible());
    // Without callbacks or a recorder it closes all the same.
    EXPECT_TRUE(dialog.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_FALSE(dialog.isVisible());
}

// The card is sized for the taller of General and Audio & MIDI, whichever tab is shown, so it does
// not jump when the user switches.
TEST_F(SettingsFrame, TabsSwitchTheRowsButNeverTheCard)
{
    zavrin::test::FakeMidiHost host;
    // Registered before open(), since the audio device panel is built during an opening and needs
    // a host.
    zavrin::ui::setStandaloneAudioHost(&host);
    SettingsModal& dialog = make(true);
    dialog.open();
    const juce::Rectangle<int> card = dialog.cardBounds;
    EXPECT_EQ(card.getWidth(), 520);
    // The height uses General's 614 although an audio panel exists, so General is the taller tab
    // here.
    EXPECT_EQ(card.getHeight(), dialog.generalTabButton.getHeight() + 614 + 196);
    struct Case
    {
        zavrin::ui::Button* tabButton;
        SettingsModal::Tab tab;
        // Whether General's rows and the audio panel should be visible; Privacy shows neither.
        bool general, audio;
    };
    // Starts on General and goes round to it again, so each click is a real change of tab.
    for (const Case& c : {Case{&dialog.privacyTabButton, SettingsModal::Tab::Privacy, false, false},
                          Case{&dialog.audioMidiTabButton, SettingsModal::Tab::AudioMidi, false, true},
                          Case{&dialog.generalTabButton, SettingsModal::Tab::General, true, false}})
    {
        SCOPED_TRACE(static_cast<int>(c.tab));
        zavrin::test::clickWithMouse(*c.tabButton);
        EXPECT_EQ(dialog.activeTab, c.tab);
        for (auto* button : {&dialog.generalTabButton, &dialog.audioMidiTabButton, &dialog.privacyTabButton})
            EXPECT_EQ(button->visualState, button == c.tabButton ? zavrin::ButtonVisualState::Selected
                                                                 : zavrin::ButtonVisualState::Normal);
        EXPECT_EQ(dialog.windowScaleSelector.isVisible(), c.general);
        EXPECT_EQ(dialog.phraseRestartInfo.isVisible(), c.general);
        EXPECT_EQ(dialog.audioDevicePanel->isVisible(), c.audio);
        EXPECT_EQ(dialog.cardBounds, card);
    }
    // Closed on another tab, it opens on General again.
    zavrin::test::clickWithMouse(dialog.privacyTabButton);
    // Runs the Done button's handler directly, without a mouse event.
    dialog.doneButton.onClick();
    dialog.open();
    EXPECT_EQ(dialog.activeTab, SettingsModal::Tab::General);
    EXPECT_TRUE(dialog.windowScaleSelector.isVisible());
    settings.reset(); // its audio-device panel leaves the host's device manager before the host goes
}

// Three openings: without a host there is no panel, the first one with a host builds it, and the
// next one keeps it.
TEST_F(SettingsFrame, TheStandaloneAppGetsItsAudioDevicePanelOnceAtTheFirstOpening)
{
    SettingsModal& dialog = make(true);
    dialog.open();
    EXPECT_EQ(dialog.audioDevicePanel, nullptr) << "no standalone host registered";
    // Without a panel the tab is just as high as its own rows.
    EXPECT_EQ(dialog.audioMidiContentHeight(), dialog.audioMidiTab.contentHeight());
    dialog.doneButton.onClick();

    // Declared after the fixture's members, so it dies before TearDown runs; this is why the
    // dialog is reset at the end of the test.
    zavrin::test::FakeMidiHost host;
    zavrin::ui::setStandaloneAudioHost(&host);
    dialog.calls.clear();
    dialog.open();
    // Guards the index below. The panel is the second step, right after the timer, so it exists
    // before the card is laid out.
    ASSERT_GE(dialog.calls.size(), 2u);
    EXPECT_EQ(dialog.calls[1], "audioDevicePanel");
    zavrin::ui::AudioDeviceSettings* panel = dialog.audioDevicePanel.get();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(&panel->host, &host);
    // The panel's 189 and a gap of 28 come on top of the tab's own rows.
    EXPECT_EQ(dialog.audioMidiContentHeight(), 189 + 28 + dialog.audioMidiTab.contentHeight());
    // At the top of the tab area, where General's header starts.
    EXPECT_EQ(panel->getBounds(), dialog.interfaceHeader.getBounds().withHeight(189));
    dialog.doneButton.onClick();
    dialog.calls.clear();
    dialog.open();
    // Both the same pointer and no recorded step: the panel was kept, not rebuilt at the same
    // address.
    EXPECT_EQ(dialog.audioDevicePanel.get(), panel);
    EXPECT_EQ(std::count(dialog.calls.begin(), dialog.calls.end(), "audioDevicePanel"), 0);
    settings.reset(); // its audio-device panel leaves the host's device manager before the host goes
}

TEST_F(SettingsFrame, TheGeneralTabIsTallerInAPluginHost)
{
    for (const bool standalone : {true, false})
    {
        SCOPED_TRACE(standalone);
        SettingsModal& dialog = make(standalone);
        dialog.open();
        const int tabTop = dialog.interfaceHeader.getY();
        // The host row adds 52, its 44 and a gap of 8, and the card grows by the same amount.
        EXPECT_EQ(dialog.generalContentHeight(), standalone ? 614 : 666);
        EXPECT_EQ(dialog.cardBounds.getHeight(), dialog.generalTabButton.getHeight() + (standalone ? 614 : 666) + 196);
        EXPECT_EQ(dialog.hostTransportToggle.getParentComponent() == &dialog, !standalone);
        EXPECT_EQ(dialog.hostTransportToggle.isVisible(), !standalone);
        // The same in both modes, because the host row comes after this one. The row ends at 614,
        // and its 28 high toggle is centred in 44, which leaves 8 below it.
        EXPECT_EQ(dialog.lfo2RestartToggle.getBottom() - tabTop, 614 - 8);
        // The footer lies 20 below the tallest content: Done's top is the tab area's end plus 22.
        EXPECT_EQ(dialog.doneButton.getY(), tabTop + dialog.generalContentHeight() + 22);
        // Removed before the next pass, which builds a new dialog for the other mode.
        settings.reset();
    }
}

} // namespace

namespace
{

// Draws the icon into an image and samples single pixels, each placed well inside or well outside
// a shape.
TEST(InfoIconButton, DrawsARingWithTheDotAndStemOfAnI)
{
    zavrin::ui::InfoIconButton icon;
    icon.setBounds(0, 0, 100, 100);
    const juce::Image image = icon.createComponentSnapshot(icon.getLocalBounds(), true, 1.0f);
    const juce::Colour ink(0xFF83807C);
    const auto at = [&](int x, int y) { return image.getPixelAt(x, y); };
    struct Case
    {
        const char* name;
        int x, y;
        bool inked;
    };
    // The icon's box is 92 units wide (4..96) and fills the 100 pixels: unit u lies at (u - 4) * 100 / 92.
    for (const Case& c : {Case{"ring, left", 4, 50, true}, Case{"ring, top", 50, 4, true}, Case{"inside the ring", 23, 50, false},
                          Case{"the dot", 50, 26, true}, Case{"between dot and stem", 50, 38, false},
                          Case{"the stem", 50, 59, true}, Case{"outside the ring", 1, 1, false}})
    {
        SCOPED_TRACE(c.name);
        // Inked means nearly opaque, so a faint, smoothed edge does not count as a hit.
        EXPECT_EQ(at(c.x, c.y).getAlpha() > 200, c.inked) << at(c.x, c.y).toDisplayString(true);
        if (c.inked)
        {
            // The alpha is made full first, so just the colour is compared and a slightly
            // transparent pixel still matches.
            EXPECT_EQ(at(c.x, c.y).withAlpha(1.0f), ink);
        }
    }
    // The tip's text and anchor are the owner's; the delay is the icon's own, short one.
    EXPECT_EQ(icon.options.delayMs, 150);
    // No owner has set an anchor here, so the icon reports an empty one.
    EXPECT_TRUE(icon.hoverTipAnchorBounds().isEmpty());
}

} // namespace
