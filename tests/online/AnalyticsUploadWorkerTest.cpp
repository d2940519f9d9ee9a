#include "online/AnalyticsUploadWorker.h"

#include "FakeServiceServer.h"
#include "OnlineTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace zavrin::ui
{
namespace
{

using namespace zavrin::onlinetest;
using FileOpResult = OnlineServicesSettingsFile::FileOpResult;

struct UploadFixture : ::testing::Test
{
    TempFolder temp;
    juce::File settings = temp.root.getChildFile("online-services-settings.json");
    juce::File queueFolder = temp.root.getChildFile("analytics-queue");
    FakeServiceServer server;

    void SetUp() override { storeSettings(3, kIdentity); }

    void storeSettings(std::uint64_t generation, const std::string& id)
    {
        OnlineServicesSettingsFile file(settings);
        ASSERT_EQ(file.tryMutateDetailed([&](OnlineServicesSettingsDoc& d) {
            d.analyticsConsentStatus = ConsentStatus::Granted;
            d.analyticsConsentGeneration = generation;
            d.installationId = id;
            d.installationDeletionProof = id == kIdentity ? kProof : "";
        }),
                  FileOpResult::Ok);
    }

    std::unique_ptr<AnalyticsUploadWorker> worker(std::string address, AnalyticsUploadWorker::Sender sender = {},
                                                  std::shared_ptr<AnalyticsCollectionQueue> queue = {},
                                                  std::uint64_t generation = 3)
    {
        return std::make_unique<AnalyticsUploadWorker>(queue, queueFolder, settings, kIdentity,
                                                       "fedcba9876543210fedcba9876543210", RuntimeFormat::Standalone,
                                                       1, generation, std::move(sender), std::move(address));
    }

    static std::unique_ptr<CounterSnapshot> countedSnapshot()
    {
        auto snapshot = std::make_unique<CounterSnapshot>();
        snapshot->counters.counts[0][0][0] = 2;
        snapshot->midiEventCount = 5;
        snapshot->createdAtUnixSeconds = 1700000000;
        return snapshot;
    }

    template <typename Condition>
    static bool waitUntil(Condition condition, int limitMs = 15000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while (!condition())
        {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    void upload(AnalyticsUploadWorker& w, const juce::File& file)
    {
        ASSERT_TRUE(AnalyticsUploadWorker::withUploadBarrier(queueFolder, [&] { w.attemptUpload(file); }));
    }
};

TEST_F(UploadFixture, PersistWritesAnOwnerOnlyBatchNamedByGeneration)
{
    auto w = worker(server.baseUrl());
    EXPECT_EQ(w->persistSnapshot(CounterSnapshot{}), juce::File()) << "nothing counted, no batch";

    const juce::File file = w->persistSnapshot(*countedSnapshot());
    ASSERT_TRUE(file.existsAsFile());
    EXPECT_EQ(file.getParentDirectory(), queueFolder);
    EXPECT_TRUE(file.getFileName().matchesWildcard("g3-????????????????????????????????.json", false));
    EXPECT_EQ(modeOf(file), 0600);
    TelemetryBatchDoc batch;
    ASSERT_TRUE(parseBatchText(readText(file), batch));
    EXPECT_EQ(batch.installationId, kIdentity);
    EXPECT_EQ(batch.events.size(), 2u);
    EXPECT_EQ(juce::String("g3-") + batch.batchId + ".json", file.getFileName());
}

TEST_F(UploadFixture, NothingIsWrittenWhileAnIntentIsPendingOrTheSettingsDiffer)
{
    auto w = worker(server.baseUrl());
    storeSettings(4, kIdentity);
    EXPECT_EQ(w->persistSnapshot(*countedSnapshot()), juce::File()) << "another generation";
    storeSettings(3, kIdentity);

    OnlineServicesSettingsFile::PrivacyIntent intent{"intent-1", "stop", 3, kIdentity, "", 0};
    ASSERT_EQ(OnlineServicesSettingsFile::withPrivacyIntentGate(
                  settings, [&] { OnlineServicesSettingsFile::appendPrivacyIntent(settings, intent); }),
              FileOpResult::Ok);
    EXPECT_EQ(w->persistSnapshot(*countedSnapshot()), juce::File());
    EXPECT_TRUE(namesIn(queueFolder).empty());
}

TEST_F(UploadFixture, AnsweredStatusesDecideWhetherTheFileGoes)
{
    struct Case
    {
        int status;
        bool removed;
    };
    const Case cases[] = {{204, true}, {200, true}, {301, false}, {400, false}, {500, false}};
    std::size_t expectedRequests = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.status);
        auto w = worker(server.baseUrl());
        const juce::File file = w->persistSnapshot(*countedSnapshot());
        server.queueAnswer({c.status, 0});
        upload(*w, file);
        ASSERT_EQ(server.requestCount(), ++expectedRequests);
        EXPECT_EQ(file.existsAsFile(), !c.removed);
        EXPECT_EQ(w->status(), c.removed ? ServiceStatus::Sent : ServiceStatus::Failed);
        file.deleteFile();
    }
    const auto request = server.requests().front();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/api/v1/telemetry/batches");
    EXPECT_EQ(request.headers.at("user-agent"), "Zavrin/0.8.0 (Linux)");
    EXPECT_EQ(request.headers.at("content-type"), "application/json");
    TelemetryBatchDoc sent;
    EXPECT_TRUE(parseBatchText(request.body, sent));
    EXPECT_EQ(sent.installationId, kIdentity);
    EXPECT_EQ(server.requestCount(), 5u) << "the 301 was not followed";
}

TEST_F(UploadFixture, FailuresBackOffDoublingUpToAnHour)
{
    auto w = worker(server.baseUrl());
    const juce::File file = w->persistSnapshot(*countedSnapshot());
    server.queueAnswer({500, 0});
    upload(*w, file);
    EXPECT_EQ(w->retryDelayMs(), 60000);
    upload(*w, file);
    EXPECT_EQ(server.requestCount(), 1u) << "no retry before the back-off has passed";
    EXPECT_TRUE(file.existsAsFile());

    RetryBackoff backoff;
    std::int64_t expected[] = {60000, 120000, 240000, 480000, 960000, 1920000, 3600000, 3600000};
    for (const auto delay : expected)
    {
        backoff.onFailure(1000);
        EXPECT_EQ(backoff.currentDelayMs(), delay);
        EXPECT_FALSE(backoff.mayTry(1000 + delay - 1));
        EXPECT_TRUE(backoff.mayTry(1000 + delay));
    }
    backoff.onSuccess();
    EXPECT_TRUE(backoff.mayTry(0));
}

TEST_F(UploadFixture, AnAcceptedBatchIsNotSentAgainWhenTheSettingsLockIsBusy)
{
    std::unique_ptr<LockHolderProcess> holder;
    int sends = 0;
    auto w = worker(server.baseUrl(), [&](const juce::String&) {
        ++sends;
        // Another instance takes the settings lock just as the service answers.
        holder = std::make_unique<LockHolderProcess>(settings.getSiblingFile(settings.getFileName() + ".lock"));
        return true;
    });
    const juce::File file = w->persistSnapshot(*countedSnapshot());
    upload(*w, file);
    ASSERT_TRUE(holder != nullptr && holder->holding);
    EXPECT_TRUE(file.existsAsFile()) << "the settings lock was busy";
    upload(*w, file);
    EXPECT_EQ(sends, 1);
    EXPECT_FALSE(file.existsAsFile()) << "removed at the next pass without sending";
}

TEST_F(UploadFixture, WithoutAnAddressNothingIsSentAndTheStatusSaysSo)
{
    for (const std::string& address : {std::string(), std::string("http://192.0.2.1")})
    {
        SCOPED_TRACE(address);
        auto w = worker(address);
        EXPECT_STREQ(serviceStatusText(w->status()), "no service configured");
        const juce::File file = w->persistSnapshot(*countedSnapshot());
        upload(*w, file);
        EXPECT_TRUE(file.existsAsFile());
        EXPECT_STREQ(serviceStatusText(w->status()), "no service configured");
    }
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_TRUE(isUsableServiceAddress(server.baseUrl()));
}

TEST(ServiceAddress, HttpsAnywhereAndPlainHttpOnlyToThisMachine)
{
    struct Case
    {
        const char* address;
        bool usable;
    };
    const Case cases[] = {
        {"https://example.org", true},
        {"https://example.org:8443/base", true},
        {"HTTPS://Example.ORG", true},
        {"http://127.0.0.1", true},
        {"http://127.0.0.1:8080/api", true},
        {"http://localhost:9000", true},
        {"HTTP://LOCALHOST", true},
        {"http://[::1]:8080", true},
        {"http://[::1]", true},
        {"http://example.org", false},
        {"http://127.0.0.1.example.org", false},
        {"http://localhost.example.org/", false},
        {"http://127.0.0.1:80@other.host", false},
        {"http://user@127.0.0.1", false},
        {"https://user:secret@example.org", false},
        {"http://other.host#@127.0.0.1", false},
        {"http://other.host?@127.0.0.1", false},
        {"http://[::1]@other.host", false},
        {"http://[::1].other.host", false},
        {"http://[::2]", false},
        {"http://127.0.0.1:", false},
        {"http://127.0.0.1:99999", false},
        {"http://127.0.0.1:8o", false},
        {"http://127.0.0.1 .other.host", false},
        {"127.0.0.1:8080", false},
        {"//127.0.0.1", false},
        {"ftp://127.0.0.1", false},
        {"https://", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isUsableServiceAddress(c.address), c.usable) << c.address;
}

TEST_F(UploadFixture, ForeignAndUnparsableFilesAreDeletedUnsent)
{
    auto w = worker(server.baseUrl());
    const juce::File good = w->persistSnapshot(*countedSnapshot());
    const std::string text = readText(good);
    struct Case
    {
        const char* name;
        const char* file;
        std::string text;
        bool kept;
    };
    std::string foreign = text;
    foreign.replace(foreign.find(kIdentity), kIdentity.size(), kZeroIdentity);
    const Case cases[] = {
        {"older generation", "g2-a.json", text, false},
        {"not json", "g3-b.json", "not json", false},
        {"unknown control", "g3-c.json",
         R"({"installationId":")" + kIdentity + R"(","events":[{"name":"feature_used","controlId":"x.y",)"
                                                R"("interactionKind":"press","inputOrigin":"mouse","count":1}]})",
         false},
        {"other identity", "g3-d.json", foreign, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const juce::File file = queueFolder.getChildFile(c.file);
        writeText(file, c.text);
        ::chmod(pathOf(file).c_str(), 0600);
        upload(*w, file);
        EXPECT_EQ(file.existsAsFile(), c.kept);
    }
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(UploadFixture, AtGenerationZeroAFileNamedWithoutGenerationIsSent)
{
    storeSettings(0, kIdentity);
    auto w = worker(server.baseUrl(), {}, {}, 0);
    const std::string text = readText(w->persistSnapshot(*countedSnapshot()));
    const juce::File unnamed = queueFolder.getChildFile("batch.json");
    const juce::File later = queueFolder.getChildFile("g1-batch.json");
    for (const auto& file : {unnamed, later})
    {
        writeText(file, text);
        ::chmod(pathOf(file).c_str(), 0600);
        upload(*w, file);
        EXPECT_FALSE(file.existsAsFile());
    }
    EXPECT_EQ(server.requestCount(), 1u) << "only the file without a generation went";
}

TEST_F(UploadFixture, PruningKeepsTheNewestWithinBudgetAndDropsOldFiles)
{
    using zavrin::QueuedBatchInfo;
    const std::int64_t now = 100000000;
    const std::uint64_t mib = 1024 * 1024;
    std::vector<QueuedBatchInfo> infos;
    for (int i = 0; i < 6; ++i)
        infos.push_back({now - 100 * (i + 1), mib}); // index 5 is the oldest
    infos.push_back({now - 40 * 86400, 10});
    infos.push_back({now - 2592000, 0}); // exactly 30 days stays
    EXPECT_EQ(selectQueueFilesToRemove(infos, now, 2592000, 5 * 1024 * 1024), (std::vector<std::size_t>{5, 6}));

    // A large new file goes while an older small one stays.
    EXPECT_EQ(selectQueueFilesToRemove({{now, 6 * mib}, {now - 1, 10}}, now, 2592000, 5 * 1024 * 1024),
              (std::vector<std::size_t>{0}));

    auto w = worker(server.baseUrl());
    const juce::File old = queueFolder.getChildFile("g3-old.json");
    writeText(old, "{}");
    old.setLastModificationTime(juce::Time::getCurrentTime() - juce::RelativeTime::days(40));
    const juce::File fresh = queueFolder.getChildFile("g3-new.json");
    writeText(fresh, "{}");
    ASSERT_TRUE(AnalyticsUploadWorker::withUploadBarrier(queueFolder, [&] { w->pruneQueue(); }));
    EXPECT_FALSE(old.existsAsFile());
    EXPECT_TRUE(fresh.existsAsFile());
}

TEST_F(UploadFixture, TheUploadLockHeldByAnotherProcessSkipsThePass)
{
    const juce::File lockFile = AnalyticsUploadWorker::uploadLockFileFor(queueFolder);
    EXPECT_EQ(lockFile.getFileName(), "analytics-queue.upload.lock");
    bool ran = false;
    {
        LockHolderProcess holder(lockFile);
        ASSERT_TRUE(holder.holding);
        EXPECT_FALSE(AnalyticsUploadWorker::withUploadBarrier(queueFolder, [&] { ran = true; }));
        EXPECT_FALSE(ran);
    }
    EXPECT_TRUE(AnalyticsUploadWorker::withUploadBarrier(queueFolder, [&] { ran = true; }));
    EXPECT_TRUE(ran);
    EXPECT_EQ(modeOf(lockFile), 0600);
}

TEST_F(UploadFixture, TheRunningWorkerUploadsAQueuedSnapshotAndStopsDuringASlowAnswer)
{
    auto queue = std::make_shared<AnalyticsCollectionQueue>();
    auto w = worker(server.baseUrl(), {}, queue);
    ASSERT_TRUE(queue->push(*countedSnapshot()));
    w->start();
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_TRUE(queue->waiting() == 0);

    server.queueAnswer({200, 20000});
    ASSERT_TRUE(queue->push(*countedSnapshot()));
    w->wake();
    ASSERT_TRUE(server.waitForRequests(2));
    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(w->stop(3000)) << "the request in flight is cancelled";
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(3));
    EXPECT_EQ(namesIn(queueFolder).size(), 1u) << "the unanswered batch stays queued";
}

TEST_F(UploadFixture, ASnapshotStillBlockedAfterTheBusyWaitIsKeptUntilTheSettingsComeFree)
{
    const juce::File settingsLock = settings.getSiblingFile(settings.getFileName() + ".lock");
    auto queue = std::make_shared<AnalyticsCollectionQueue>();
    // No address: batches stay in the folder, where the test counts them.
    auto w = worker("", {}, queue);
    w->setBusyRetriesForTesting(1);
    auto holder = std::make_unique<LockHolderProcess>(settingsLock);
    ASSERT_TRUE(holder->holding);
    ASSERT_TRUE(queue->push(*countedSnapshot()));
    w->start();
    ASSERT_TRUE(waitUntil([&] { return w->busyWaitsGivenUp() >= 1; })) << "the wait ran out";
    holder.reset();
    w->wake();
    ASSERT_TRUE(waitUntil([&] { return namesIn(queueFolder).size() == 1; })) << "the kept snapshot is written";
    TelemetryBatchDoc batch;
    ASSERT_TRUE(parseBatchText(readText(queueFolder.getChildFile(namesIn(queueFolder).front())), batch));
    EXPECT_EQ(batch.events.size(), 2u);

    // Stopped while it still waits for the settings, the worker hands the snapshot to its retirement.
    holder = std::make_unique<LockHolderProcess>(settingsLock);
    ASSERT_TRUE(holder->holding);
    const std::uint32_t givenUp = w->busyWaitsGivenUp();
    ASSERT_TRUE(queue->push(*countedSnapshot()));
    w->wake();
    ASSERT_TRUE(waitUntil([&] { return w->busyWaitsGivenUp() > givenUp; }));
    EXPECT_TRUE(w->stop(5000));
    const auto unwritten = w->takeUnwrittenSnapshot();
    ASSERT_NE(unwritten, nullptr);
    EXPECT_EQ(unwritten->counters.counts[0][0][0], 2u);
    EXPECT_EQ(namesIn(queueFolder).size(), 1u);
}

} // namespace
} // namespace zavrin::ui
