// The standalone application's window on a real (virtual) display: what it shows, what it offers
// the other windows, and quitting while dialogs are open.

#include "../StandaloneTestSupport.h"

#include "app/platform/StandaloneAudioHost.h"
#include "app/standalone/ZavrinStandaloneApp.h"
#include "support/MessageLoop.h"

#include <cstdlib>

namespace
{

class StandaloneWindow : public StandaloneTest
{
protected:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || display[0] == '\0')
            GTEST_SKIP() << "no display (scripts/test lends one)";
        // No JACK server of the machine's: the window starts without an audio device, as in CI.
        ::setenv("JACK_DEFAULT_SERVER", "zavrin-no-such-server", 1);
        StandaloneTest::SetUp();
    }
};

// Counts the quit requests, the first from the test and the rest from the application's retries.
class CountingApp : public ZavrinStandaloneApp
{
public:
    void systemRequestedQuit() override
    {
        ++quitRequests;
        ZavrinStandaloneApp::systemRequestedQuit();
    }
    int quitRequests = 0;
};

// A dialog that, when cancelled, may open another in its place (as a question about unsaved work
// would).
class Dialog : public juce::Component
{
public:
    explicit Dialog(std::function<void()> whenCancelled = {}) : onCancel(std::move(whenCancelled))
    {
        setSize(200, 100);
        addToDesktop(0);
        setVisible(true);
        enterModalState(false, juce::ModalCallbackFunction::create(
                                   [this](int)
                                   {
                                       if (onCancel)
                                           onCancel();
                                   }));
    }
    ~Dialog() override { removeFromDesktop(); }

private:
    std::function<void()> onCancel;
};

TEST_F(StandaloneWindow, OpensAroundTheEditorAloneAndServesAsTheAudioHost)
{
    ZavrinStandaloneApp app;
    app.initialise({});
    ZavrinStandaloneWindow* window = app.window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isOnDesktop());
    EXPECT_TRUE(window->isUsingNativeTitleBar());
    EXPECT_EQ(window->getName(), "Zavrin");

    // The editor fills the whole window: JUCE's "Options" strip is gone, the settings dialog picks
    // the audio device.
    auto* content = window->getContentComponent();
    ASSERT_NE(content, nullptr);
    auto* processor = window->getAudioProcessor();
    ASSERT_NE(processor, nullptr);
    auto* editor = processor->getActiveEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_GT(editor->getWidth(), 0);
    EXPECT_EQ(content->getBounds(), window->getLocalBounds());
    EXPECT_EQ(content->getLocalArea(editor, editor->getLocalBounds()).getHeight(), content->getHeight());
    const auto optionsShown = [&] {
        int shown = 0, present = 0;
        for (auto* child : window->getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*>(child); button != nullptr && button->getButtonText() == "Options")
            {
                ++present;
                shown += button->isVisible() ? 1 : 0;
            }
        EXPECT_EQ(present, 1) << "JUCE's button is still the window's child, hidden";
        return shown;
    };
    EXPECT_EQ(optionsShown(), 0);
    window->setSize(window->getWidth(), window->getHeight() + 1); // a relayout does not bring it back
    EXPECT_EQ(optionsShown(), 0);

    // The editor opens the MIDI inputs, leaving out those the player switched off; the holder must
    // not open every new input behind its back.
    ASSERT_NE(window->getPluginHolder(), nullptr);
    EXPECT_FALSE(window->getPluginHolder()->autoOpenMidiDevices);

    // The window is the process's audio host while it exists, with the stereo output.
    zavrin::ui::StandaloneAudioHost* host = zavrin::ui::standaloneAudioHost();
    ASSERT_EQ(host, static_cast<zavrin::ui::StandaloneAudioHost*>(window));
    EXPECT_EQ(host->maxOutputChannels(), 2);
    EXPECT_EQ(&host->deviceManager(), &window->getDeviceManager());

    // No sound card (as in CI) and no JACK server: a dialog says so.
    if (window->getDeviceManager().getCurrentAudioDevice() == nullptr)
    {
        EXPECT_GT(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    }

    app.shutdown();
    EXPECT_EQ(zavrin::ui::standaloneAudioHost(), nullptr);
    EXPECT_TRUE(expectedSettingsFile().existsAsFile());
}

TEST_F(StandaloneWindow, AStateThatCannotBeSavedOnQuitIsToldAndTheQuitWaitsForThePlayer)
{
    if (!zavrin::test::messageLoopAvailable())
        GTEST_SKIP() << "an application quit earlier in this process, and JUCE's loop never runs again";
    // A folder where the settings file belongs: nothing can be written there.
    ASSERT_TRUE(expectedSettingsFile().createDirectory());
    CountingApp app;
    app.initialise({});
    ASSERT_NE(app.window(), nullptr);
    auto* modal = juce::ModalComponentManager::getInstance();
    const auto told = [&]() -> juce::AlertWindow* {
        for (int i = 0; i < modal->getNumModalComponents(); ++i)
            if (auto* alert = dynamic_cast<juce::AlertWindow*>(modal->getModalComponent(i)))
                if (alert->getName() == "Could not save")
                    return alert;
        return nullptr;
    };

    // The audio-device notice closes first; then, instead of quitting, the player is told the state
    // could not be saved (with "Quit Anyway" and "Cancel"). The loop ends when the notice is up.
    app.systemRequestedQuit();
    const auto result = zavrin::test::runMessageLoopUntil([&] { return told() != nullptr; }, 10000);
    EXPECT_EQ(result, zavrin::test::MessageLoopResult::ConditionMet);
    ASSERT_NE(told(), nullptr);
    EXPECT_EQ(app.quitRequests, 2); // the test's, and the retry once the device notice had closed
    told()->exitModalState(0);
    app.shutdown();
}

// The application really quits here, which ends JUCE's message loop for the rest of the process:
// this test comes last, so that the others can still run their loops when the whole file runs in
// one process.
TEST_F(StandaloneWindow, QuittingWithDialogsOpenClosesThemWaitsAndQuitsOnceNoneIsLeft)
{
    ASSERT_TRUE(zavrin::test::messageLoopAvailable());
    CountingApp app;
    app.initialise({});
    ASSERT_NE(app.window(), nullptr);
    // The audio-device notice is open; one more dialog opens another when it is cancelled.
    std::unique_ptr<Dialog> second;
    const Dialog first([&] { second = std::make_unique<Dialog>(); });
    auto* modal = juce::ModalComponentManager::getInstance();
    ASSERT_GE(modal->getNumModalComponents(), 1);

    // The quit is asked from inside the loop, so that its retry timers start while the loop keeps
    // JUCE's timer thread awake: a timer started after the thread has slept long fires early.
    const double started = juce::Time::getMillisecondCounterHiRes();
    juce::MessageManager::callAsync([&] {
        app.systemRequestedQuit();
        // The quit waits for the dialogs.
        EXPECT_FALSE(juce::MessageManager::getInstance()->hasStopMessageBeenSent());
        EXPECT_EQ(app.quitRequests, 1);
    });
    const auto result = zavrin::test::runMessageLoopUntil([] { return false; }, 5000);
    const double waited = juce::Time::getMillisecondCounterHiRes() - started;
    // The loop was ended by the quit, not by the time limit: the first retry found the dialog
    // opened in place of the cancelled one, the second found none.
    EXPECT_EQ(result, zavrin::test::MessageLoopResult::TimedOut);
    EXPECT_LT(waited, 4000.0);
    EXPECT_GE(waited, 190.0);
    EXPECT_EQ(app.quitRequests, 3);
    EXPECT_TRUE(juce::MessageManager::getInstance()->hasStopMessageBeenSent());
    EXPECT_EQ(modal->getNumModalComponents(), 0);
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(second->isCurrentlyModal());
    second.reset();
    app.shutdown();
    // Each attempt saved the state; the file holds it.
    const auto settings = juce::parseXML(expectedSettingsFile());
    ASSERT_NE(settings, nullptr);
    EXPECT_NE(settings->getChildByAttribute("name", "filterState"), nullptr);
}

} // namespace
