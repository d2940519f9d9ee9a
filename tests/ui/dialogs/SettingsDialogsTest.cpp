// The settings dialog, the crash course and the bank help: how they open and answer the window.

#include "SurfaceLog.h"
#include "app/processor/ProcessorFixture.h"
#include "support/ControlTestSupport.h"
#include "support/FakeMidiHost.h"

#include "ui/dialogs/BankOrientationModal.h"
#include "ui/dialogs/OrientationModal.h"
#include "ui/dialogs/SettingsModal.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace
{

class SettingsDialogsTest : public ProcessorTest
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
        processor.reset();
        ProcessorTest::TearDown();
    }

    std::unique_ptr<ZavrinAudioProcessor> processor;
    juce::Component window;
};

TEST_F(SettingsDialogsTest, OpeningRunsItsStepsInOrderAndShowsTheGeneralTab)
{
    SurfaceLog surfaces;
    SettingsModal settings(*processor);
    window.addChildComponent(settings);
    settings.setActiveTab(2);
    settings.calls.clear();
    settings.open();
    EXPECT_EQ(settings.calls,
              (std::vector<juce::String>{"open()", "onlineServicesTimer(1000)", "rebuildMidiDeviceRows()",
                                         "refreshWindowScaleAutoLabel()", "refreshLiveControls()", "togglesOff(8)",
                                         "restoreEnabled(0)", "refreshOnlineServicesRows()",
                                         "refreshControllerMappingSelectionFromDevices()",
                                         "refreshControllerMappingControls()", "setActiveTab(0)", "timer(33)"}));
    EXPECT_TRUE(settings.isVisible());
    EXPECT_EQ(settings.getBounds(), window.getLocalBounds());
    EXPECT_EQ(settings.activeTab, 0);
    EXPECT_TRUE(settings.onlineServicesTimer.isTimerRunning());
    EXPECT_EQ(settings.onlineServicesTimer.getTimerInterval(), 1000);
    EXPECT_EQ(surfaces.lines, std::vector<std::string>{"enter 4 3"});

    int closed = 0;
    settings.onClosed = [&] { ++closed; };
    settings.close();
    EXPECT_FALSE(settings.isVisible());
    EXPECT_FALSE(settings.onlineServicesTimer.isTimerRunning());
    EXPECT_EQ(closed, 1);
}

TEST_F(SettingsDialogsTest, TheStandaloneAppGetsItsAudioDevicePanelOnceAtTheFirstOpening)
{
    SettingsModal settings(*processor);
    window.addChildComponent(settings);
    settings.open();
    EXPECT_EQ(settings.audioDevicePanel, nullptr) << "inside a plug-in host there is no panel";
    settings.close();

    zavrin::test::FakeMidiHost host;
    zavrin::ui::setStandaloneAudioHost(&host);
    settings.calls.clear();
    settings.open();
    ASSERT_GE(settings.calls.size(), 3u);
    EXPECT_EQ(settings.calls[2], "audioDevicePanel");
    zavrin::ui::AudioDeviceSettings* panel = settings.audioDevicePanel.get();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(&panel->host, &host);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(settings.cardBounds().contains(panel->getBounds()));
    EXPECT_GE(panel->getHeight(), 41 + 3 * 44 + 2 * 8);
    EXPECT_LE(panel->getBottom(), settings.simplifiedButton.getY());
    settings.close();
    settings.calls.clear();
    settings.open();
    EXPECT_EQ(settings.audioDevicePanel.get(), panel);
    EXPECT_EQ(std::count(settings.calls.begin(), settings.calls.end(), "audioDevicePanel"), 0);
    settings.close();
    zavrin::ui::setStandaloneAudioHost(nullptr);
}

TEST_F(SettingsDialogsTest, RestoreIsOfferedOnceAPromptIsOffOrAHelpWasSeen)
{
    struct Case
    {
        bool unsavedPrompts, clearAllPrompts, mappingPrompts, orientation, chordHelp, phraseHelp;
        bool enabled;
    };
    for (const Case& c : {Case{true, true, true, false, false, false, false}, Case{false, true, true, false, false, false, true},
                          Case{true, false, true, false, false, false, true}, Case{true, true, false, false, false, false, true},
                          Case{true, true, true, true, false, false, true}, Case{true, true, true, false, true, false, true},
                          Case{true, true, true, false, false, true, true}})
    {
        auto& s = processor->globalSettings;
        s.showUnsavedChangesPrompts = c.unsavedPrompts;
        s.showModMatrixClearAllPrompts = c.clearAllPrompts;
        s.showControllerMappingApplyPrompts = c.mappingPrompts;
        s.hasCompletedOrientation = c.orientation;
        s.hasSeenChordBankOrientation = c.chordHelp;
        s.hasSeenPhraseBankOrientation = c.phraseHelp;
        SettingsModal settings(*processor);
        settings.open();
        EXPECT_EQ(settings.restoreButton.isEnabled(), c.enabled);
    }
}

TEST_F(SettingsDialogsTest, AnswersReachTheWindowsCallbacks)
{
    SettingsModal settings(*processor);
    std::vector<juce::String> got;
    settings.onSynthModeChosen = [&](bool simplified) { got.push_back("mode " + juce::String(static_cast<int>(simplified))); };
    settings.onMidiMappingsCleared = [&] { got.push_back("cleared"); };
    settings.onPrivacyChoiceFailed = [&] { got.push_back("privacy failed"); };
    settings.onConsentChangeFinished = [&](zavrin::ConsentOutcome o) { got.push_back("consent " + juce::String(static_cast<int>(o))); };
    settings.onGridLayoutChanged = [&] { got.push_back("layout " + juce::String(static_cast<int>(processor->globalSettings.gridLayout))); };
    settings.onWindowScaleChanged = [&] { got.push_back("scale " + juce::String(processor->globalSettings.uiScale)); };
    settings.simplifiedButton.onClick();
    settings.advancedButton.onClick();
    settings.clearMidiMappings();
    settings.reportPrivacyChoiceFailed();
    settings.finishConsentChange(zavrin::ConsentOutcome::KeptAndDeletionRequested);
    settings.chooseGridLayout(true);
    settings.chooseWindowScale(3);
    EXPECT_EQ(got, (std::vector<juce::String>{"mode 1", "mode 0", "cleared", "privacy failed", "consent 2", "layout 1", "scale 3"}));
    zavrin::ui::GlobalSettingsFile reader(processor->globalSettingsFile.file);
    ASSERT_EQ(reader.loadAtStart(), zavrin::ui::GlobalSettingsLoad::loaded);
    EXPECT_EQ(reader.current.gridLayout, 1);
    EXPECT_EQ(reader.current.uiScale, 3);
}

TEST_F(SettingsDialogsTest, CrashCourseTellsTheWindowTheOtherModeOnlyAfterClosing)
{
    SurfaceLog surfaces;
    struct Case
    {
        const char* name;
        bool engineSimplified;
        std::optional<bool> answer; // pressed on step 2: true Simplified, false Advanced
        bool firstLaunch;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"first launch, the other mode", false, true, true, {"closed", "mode 1 1"}},
        {"reopened, the same mode", false, false, false, {"closed"}},
        {"reopened, the other mode", true, false, false, {"closed", "mode 0 0"}},
        {"first launch, no answer", true, std::nullopt, true, {"closed"}},
        {"reopened, answer left as read", true, std::nullopt, false, {"closed"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        processor->engine.simplifiedMode = c.engineSimplified;
        OrientationModal course(*processor);
        window.addChildComponent(course);
        course.setBounds(window.getLocalBounds());
        std::vector<std::string> got;
        course.onClosed = [&] { got.push_back("closed"); };
        course.onSynthModeChosen = [&](bool simplified, bool firstLaunch)
        { got.push_back("mode " + std::to_string(simplified) + " " + std::to_string(firstLaunch)); };
        course.open(c.firstLaunch);
        EXPECT_TRUE(course.isVisible());
        course.step = 2;
        course.applyStep();
        if (c.answer.has_value())
            zavrin::test::clickWithMouse(*c.answer ? course.simplifiedButton : course.advancedButton);
        EXPECT_TRUE(got.empty());
        zavrin::test::clickWithMouse(course.closeButton);
        EXPECT_FALSE(course.isVisible());
        EXPECT_EQ(got, c.expected);
    }
    EXPECT_EQ(surfaces.lines.front(), "enter 0 0");
    EXPECT_EQ(surfaces.lines[2], "enter 0 1");

    OrientationModal course(*processor);
    std::vector<bool> tempo;
    course.onTempoSyncChanged = [&](bool on) { tempo.push_back(on); };
    course.hostTempoToggle.setVisible(true);
    course.hostTempoToggle.setBounds(0, 0, 200, 22);
    zavrin::test::clickWithMouse(course.hostTempoToggle);
    zavrin::test::clickWithMouse(course.hostTempoToggle);
    EXPECT_EQ(tempo, (std::vector<bool>{true, false}));
}

TEST_F(SettingsDialogsTest, BankHelpOpensAtTheFirstPageOfItsKind)
{
    SurfaceLog surfaces;
    BankOrientationModal help;
    window.addChildComponent(help);
    int closed = 0;
    help.onClosed = [&] { ++closed; };
    help.page = 3;
    help.open(BankOrientationKind::PhraseBanks);
    EXPECT_EQ(help.kind, BankOrientationKind::PhraseBanks);
    EXPECT_EQ(help.page, 0);
    EXPECT_TRUE(help.isVisible());
    help.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(help.isVisible());
    help.open(BankOrientationKind::ChordBanks);
    EXPECT_EQ(surfaces.lines, (std::vector<std::string>{"enter 6 3", "exit 3", "enter 5 3"}));
}

} // namespace
