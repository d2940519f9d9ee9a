#include "ProcessorFixture.h"

#include "online/AnalyticsIdentity.h"
#include "online/OnlineServicesSettingsFile.h"
#include "online/registries/AnalyticsRecorderSlots.h"
#include "support/MessageLoop.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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

namespace
{

// The threads of this process that are ours (every one is named "Zavrin ...", in the 15 characters a
// thread name holds), from /proc.
std::vector<std::string> ourThreads()
{
    std::vector<std::string> names;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name.rfind("Zavrin", 0) == 0)
            names.push_back(name);
    }
    return names;
}

std::string joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const auto& name : names)
        text += "[" + name + "] ";
    return text;
}

TEST_F(ProcessorTest, DestroyingTheLastProcessorLeavesNoThreadOfOursRunning)
{
    // Sharing granted, and an older identity still waiting for its deletion: the settings read
    // starts the upload worker and a deletion worker beside the job threads.
    const std::string identity = "v2_4884fdaafea47c29fea7159d0daddd9c085d6200e1359e85bb81736af6b7c837";
    const std::string proof = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    const std::string olderProof = "fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210";
    const std::string older = "v2_" + zavrin::ui::AnalyticsIdentity::digestProof(olderProof);
    ASSERT_TRUE(userData().createDirectory());
    OnlineServicesSettingsFile settings(OnlineServicesSettingsFile::inFolder(userData()));
    ASSERT_EQ(settings.tryMutateDetailed([&](zavrin::OnlineServicesSettingsDoc& doc) {
        doc.analyticsConsentStatus = zavrin::ConsentStatus::Granted;
        doc.analyticsConsentGeneration = 1;
        doc.installationId = identity;
        doc.installationDeletionProof = proof;
        doc.pendingDeletionIds = {older};
        doc.pendingDeletionProofs[older] = olderProof;
    }),
              OnlineServicesSettingsFile::FileOpResult::Ok);

    auto first = std::make_unique<ZavrinAudioProcessor>();
    auto second = std::make_unique<ZavrinAudioProcessor>();
    first->noteEditorOpened();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    const auto running = [](const std::string& name) {
        const auto names = ourThreads();
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    while (!(running("Zavrin Upload") && running("Zavrin Deletion") && running("Zavrin Jobs"))
           && std::chrono::steady_clock::now() < deadline)
    {
        first->analytics.timerTick();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(running("Zavrin Upload") && running("Zavrin Deletion") && running("Zavrin Jobs"))
        << joined(ourThreads());

    // Another processor still runs: its services keep their threads.
    second.reset();
    EXPECT_FALSE(ourThreads().empty());

    // The joins are done by the time the destructor returns.
    first.reset();
    EXPECT_TRUE(ourThreads().empty()) << joined(ourThreads());
}

} // namespace
