// The standalone application where there is no display: the instrument runs in a plug-in holder of
// its own, without a window.

#include "StandaloneTestSupport.h"

#include "app/platform/StandaloneAudioHost.h"
#include "app/processor/ZavrinAudioProcessor.h"
#include "app/standalone/ZavrinStandaloneApp.h"
#include "engine/core/ParamRegistry.h"
#include "support/CapturingLogger.h"

namespace
{

class StandaloneHeadless : public StandaloneTest
{
protected:
    void SetUp() override
    {
        // Before the framework first looks for a display.
        ::unsetenv("DISPLAY");
        StandaloneTest::SetUp();
        juce::MessageManager::getInstance();
    }
};

bool contains(const std::vector<juce::String>& lines, const juce::String& text)
{
    for (const auto& line : lines)
        if (line.contains(text))
            return true;
    return false;
}

TEST_F(StandaloneHeadless, StartsTheProcessorWithoutAWindowAndQuitsSavingItsState)
{
    const zavrin::test::CapturingLogger log;
    ZavrinStandaloneApp app;
    app.initialise({});
    EXPECT_EQ(app.window(), nullptr);
    juce::StandalonePluginHolder* holder = app.holder();
    ASSERT_NE(holder, nullptr);
    auto* processor = dynamic_cast<ZavrinAudioProcessor*>(holder->processor.get());
    ASSERT_NE(processor, nullptr);
    EXPECT_EQ(processor->wrapperType, juce::AudioProcessor::wrapperType_Standalone);
    // The processor is the one the audio player runs, and no window offers itself as audio host.
    EXPECT_EQ(holder->player.getCurrentProcessor(), processor);
    EXPECT_EQ(zavrin::ui::standaloneAudioHost(), nullptr);
    EXPECT_TRUE(contains(log.messages, "running without a window"));
    EXPECT_EQ(app.settingsFile(), expectedSettingsFile());

    // Nothing modal is open, so the quit happens at once, with the state written out.
    app.systemRequestedQuit();
    EXPECT_TRUE(juce::MessageManager::getInstance()->hasStopMessageBeenSent());
    ASSERT_TRUE(expectedSettingsFile().existsAsFile());
    const auto settings = juce::parseXML(expectedSettingsFile());
    ASSERT_NE(settings, nullptr);
    EXPECT_NE(settings->getChildByAttribute("name", "filterState"), nullptr);
    app.shutdown();
    EXPECT_EQ(app.holder(), nullptr);
}

TEST_F(StandaloneHeadless, QuitsAndStartsAgainWithItsStateIntact)
{
    const zavrin::ParamSchema* cutoff = zavrin::paramSchemaFor(zavrin::ParamID::filterCutoff);
    ASSERT_NE(cutoff, nullptr);
    const float wanted = cutoff->minValue + 0.2f * (cutoff->maxValue - cutoff->minValue);
    zavrin::Chord padThree;
    float storedCutoff = 0.0f;
    {
        ZavrinStandaloneApp app;
        app.initialise({});
        auto* processor = dynamic_cast<ZavrinAudioProcessor*>(app.holder()->processor.get());
        ASSERT_NE(processor, nullptr);
        // A chord pad and a parameter the start-up performance does not hold.
        for (int pad = 3; pad < 16 && padThree.count == 0; ++pad)
            if (!(processor->engine.chord(pad) == processor->engine.chord(2)))
                padThree = processor->engine.chord(pad);
        ASSERT_GT(padThree.count, 0);
        processor->setChord(2, padThree);
        auto* parameter = processor->valueTreeState.getParameter(cutoff->apvtsId);
        ASSERT_NE(parameter, nullptr);
        parameter->setValueNotifyingHost(parameter->convertTo0to1(wanted));
        storedCutoff = processor->valueTreeState.getRawParameterValue(cutoff->apvtsId)->load();
        app.systemRequestedQuit();
        app.shutdown();
    }
    ZavrinStandaloneApp again;
    again.initialise({});
    auto* processor = dynamic_cast<ZavrinAudioProcessor*>(again.holder()->processor.get());
    ASSERT_NE(processor, nullptr);
    EXPECT_TRUE(processor->engine.chord(2) == padThree);
    EXPECT_FLOAT_EQ(processor->valueTreeState.getRawParameterValue(cutoff->apvtsId)->load(), storedCutoff);
    again.systemRequestedQuit();
    again.shutdown();
}

TEST_F(StandaloneHeadless, AStateThatCannotBeWrittenOnQuitIsLogged)
{
    // A folder where the settings file belongs: nothing can be written there.
    ASSERT_TRUE(expectedSettingsFile().createDirectory());
    const zavrin::test::CapturingLogger log;
    ZavrinStandaloneApp app;
    app.initialise({});
    app.systemRequestedQuit();
    EXPECT_TRUE(contains(log.messages, "could not be saved to " + expectedSettingsFile().getFullPathName()));
    app.shutdown();
}

TEST_F(StandaloneHeadless, AnnouncesThatNoAudioDeviceCouldBeOpened)
{
    // This machine has no sound card, and the test runs no JACK server.
    ::setenv("JACK_DEFAULT_SERVER", "zavrin-no-such-server", 1);
    const zavrin::test::CapturingLogger log;
    ZavrinStandaloneApp app;
    app.initialise({});
    if (app.holder()->deviceManager.getCurrentAudioDevice() != nullptr)
        GTEST_SKIP() << "an audio device is available here";
    EXPECT_TRUE(contains(log.messages, "no audio device could be opened"));
    app.shutdown();
    ::unsetenv("JACK_DEFAULT_SERVER");
}

TEST_F(StandaloneHeadless, MaxOutputChannelsFollowsTheProcessorAndTheChannelConfiguration)
{
    auto holder = zavrin::ui::makePluginHolder(nullptr);
    EXPECT_EQ(zavrin::ui::maxOutputChannelsOf(*holder), 2);
    EXPECT_TRUE(holder->autoOpenMidiDevices);
    holder->channelConfiguration.add({0, 6});
    EXPECT_EQ(zavrin::ui::maxOutputChannelsOf(*holder), 6);
    holder->deletePlugin();
    EXPECT_EQ(zavrin::ui::maxOutputChannelsOf(*holder), 0);
}

} // namespace
