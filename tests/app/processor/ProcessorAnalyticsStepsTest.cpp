#include "ProcessorFixture.h"

#include "online/OnlineServicesSettingsFile.h"
#include "online/registries/AnalyticsRecorderSlots.h"
#include "support/MessageLoop.h"

#include <memory>

namespace
{

using zavrin::ui::OnlineServicesSettingsFile;

std::uint32_t countOf(const ZavrinAudioProcessor& p)
{
    return p.analytics.analyticsCounters.counts[3][0][0];
}

TEST_F(ProcessorTest, TheNewestProcessorReceivesTheUsageReportsAndGivesThemBackWhenDestroyed)
{
    auto older = std::make_unique<ZavrinAudioProcessor>();
    auto newer = std::make_unique<ZavrinAudioProcessor>();
    // Built with recording off: nothing is counted before a settings read says sharing runs.
    EXPECT_FALSE(older->analytics.analyticsRecorder.recording);
    EXPECT_FALSE(newer->analytics.analyticsRecorder.recording);
    zavrin::ui::recordInteraction(3, 0, 0, -1);
    EXPECT_EQ(countOf(*older) + countOf(*newer), 0u);

    older->analytics.analyticsRecorder.recording = true;
    newer->analytics.analyticsRecorder.recording = true;
    zavrin::ui::recordInteraction(3, 0, 0, -1);
    EXPECT_EQ(countOf(*newer), 1u);
    EXPECT_EQ(countOf(*older), 0u);

    newer.reset();
    zavrin::ui::recordInteraction(3, 0, 0, -1);
    EXPECT_EQ(countOf(*older), 1u);

    older.reset();
    // No recorder is left behind to be called.
    zavrin::ui::recordInteraction(3, 0, 0, -1);
    zavrin::ui::reportSurfaceEntered(static_cast<zavrin::SurfaceId>(0), static_cast<zavrin::OpenReason>(0));
}

TEST_F(ProcessorTest, TheFirstWindowOpeningStartsSharingAndClosingKeepsTheLastCounts)
{
    if (!zavrin::test::messageLoopAvailable())
        GTEST_SKIP() << "the message loop already ran in this process";
    auto processor = std::make_unique<ZavrinAudioProcessor>();
    const juce::File settings = OnlineServicesSettingsFile::inFolder(userData());
    // One run of the message loop (a process has only one): the constructor's read reports Missing
    // and creates nothing; then the window opens and sharing starts from the timer.
    bool missingWithoutFile = false;
    const auto result = zavrin::test::runMessageLoopUntil(
        [&] {
            auto& analytics = processor->analytics;
            if (!analytics.editorOpened)
            {
                if (analytics.onlineServicesSettings.state != OnlineServicesSettingsFile::LoadState::Missing)
                    return false;
                missingWithoutFile = !settings.exists();
                processor->noteEditorOpened();
                return false;
            }
            return analytics.analyticsRecorder.recording;
        },
        15000);
    ASSERT_EQ(result, zavrin::test::MessageLoopResult::ConditionMet);
    EXPECT_TRUE(missingWithoutFile);
    // The next settings read may hold the file for a moment.
    OnlineServicesSettingsFile onDisk(settings);
    for (int attempt = 0; attempt < 500 && !onDisk.tryLoad(); ++attempt)
        juce::Thread::sleep(2);
    ASSERT_EQ(onDisk.state, OnlineServicesSettingsFile::LoadState::Loaded);
    EXPECT_EQ(onDisk.doc.installationId, processor->analytics.activeInstallationId);
    EXPECT_FALSE(onDisk.doc.installationId.empty());

    zavrin::ui::recordInteraction(3, 0, 0, -1);
    processor.reset();
    const juce::File queue = userData().getChildFile("analytics-queue");
    const auto end = juce::Time::getMillisecondCounter() + 10000;
    while (queue.getNumberOfChildFiles(juce::File::findFiles, "*.json") == 0 && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep(5);
    EXPECT_EQ(queue.getNumberOfChildFiles(juce::File::findFiles, "*.json"), 1);
}

} // namespace
