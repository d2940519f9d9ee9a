/*
 * Tests the deletion of analytics identities on a server and the replay of recorded privacy
 * choices that can start one. Settings live in a temporary folder, and a fake server records the
 * requests. An identity waits in pendingDeletionIds, with its proof beside it if it has one, until
 * a worker gets an accepted answer; the tests follow this by reading the settings file while
 * workers run. The replay tests first append intents to a journal and then apply them under the
 * same gate, checking consent, generation and choice order.
 */
#include "online/AnalyticsDeletionService.h"
#include "online/AnalyticsUploadWorker.h"
#include "online/PrivacyIntentReplay.h"

#include "FakeServiceServer.h"
#include "OnlineTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace zavrin::ui
{
namespace
{

using namespace zavrin::onlinetest;
using FileOpResult = OnlineServicesSettingsFile::FileOpResult;
using PrivacyIntent = OnlineServicesSettingsFile::PrivacyIntent;

// Tries the condition about every 5 ms until it holds or the limit has passed. The steady clock
// keeps the limit independent of changes to the system time.
template <typename Condition>
bool eventually(Condition condition, int limitMs = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (std::chrono::steady_clock::now() < end)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

struct DeletionFixture : ::testing::Test
{
    // Has to stay ahead of settings and queueFolder: members are initialised in declaration order,
    // and both are built from this folder's root.
    TempFolder temp;
    juce::File settings = temp.root.getChildFile("online-services-settings.json");
    juce::File queueFolder = temp.root.getChildFile("analytics-queue");
    FakeServiceServer server;

    void store(const std::function<void(OnlineServicesSettingsDoc&)>& change)
    {
        OnlineServicesSettingsFile file(settings);
        // A failed ASSERT leaves store but not the test that called it, and it compiles here
        // because store returns void.
        ASSERT_EQ(file.tryMutateDetailed(change), FileOpResult::Ok);
    }

    OnlineServicesSettingsDoc load()
    {
        // The workers take the same lock now and then; a busy lock is tried again.
        OnlineServicesSettingsFile file(settings);
        EXPECT_TRUE(eventually([&] { return file.tryLoad(); }));
        return file.doc;
    }

    bool pending(const std::string& id)
    {
        // Reads the file anew on each call, so that polling with eventually sees what a worker has
        // written meanwhile.
        const auto doc = load();
        return std::find(doc.pendingDeletionIds.begin(), doc.pendingDeletionIds.end(), id)
               != doc.pendingDeletionIds.end();
    }

    void ensure(AnalyticsDeletionService& service, const std::string& id, const std::string& proof)
    {
        // A short wait between settings updates, so that a test's own reads never hold one up long.
        service.ensure(settings, queueFolder, id, {}, 50, {}, proof);
    }
};

TEST_F(DeletionFixture, DeleteCarriesTheProofAndAnOlderIdentityGoesWithout)
{
    const std::string legacy = "0f0e0d0c-legacy";
    store([&](OnlineServicesSettingsDoc& d) {
        d.pendingDeletionIds = {kIdentity, legacy};
        d.pendingDeletionProofs[kIdentity] = kProof;
    });
    server.queueAnswer({204, 0});
    server.queueAnswer({204, 0});
    {
        AnalyticsDeletionService service(server.baseUrl());
        ensure(service, kIdentity, kProof);
        // Waiting here fixes the order of the requests, so that requests[0] below belongs to
        // kIdentity and requests[1] to the older identity.
        ASSERT_TRUE(server.waitForRequests(1));
        ensure(service, legacy, "");
        ASSERT_TRUE(server.waitForRequests(2));
        // Waited for while the service still exists, because an id leaves the settings some time
        // after its request has reached the server.
        ASSERT_TRUE(eventually([&] { return !pending(kIdentity) && !pending(legacy); }));
    }
    const auto requests = server.requests();
    EXPECT_EQ(requests[0].method, "DELETE");
    EXPECT_EQ(requests[0].path, "/api/v1/telemetry/installations/" + kIdentity);
    EXPECT_EQ(requests[0].headers.at("x-zavrin-deletion-proof"), kProof);
    EXPECT_EQ(requests[0].headers.at("user-agent"), "Zavrin/0.8.0 (Linux)");
    EXPECT_EQ(requests[1].path, "/api/v1/telemetry/installations/" + legacy);
    // Without a proof the header is left out altogether, not sent with an empty value.
    EXPECT_EQ(requests[1].headers.count("x-zavrin-deletion-proof"), 0u);
    EXPECT_TRUE(load().pendingDeletionProofs.empty());
}

TEST_F(DeletionFixture, RefusedAnswersAndMismatchedProofsKeepTheIdentityPending)
{
    struct Case
    {
        const char* name;
        std::string id, proof;
        int status;
        bool requested;
    };
    // The first two rows reach the server and are refused. The last two must send nothing, because
    // the proof passed does not agree with what is stored for the id; the 204 queued for them
    // would have been a success.
    const Case cases[] = {
        {"redirect not followed", kIdentity, kProof, 301, true},
        {"server error", kIdentity, kProof, 500, true},
        {"proof of another identity", kIdentity, kZeroProof, 204, false},
        {"older identity with a proof", "legacy", kProof, 204, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        store([&](OnlineServicesSettingsDoc& d) {
            d.pendingDeletionIds = {c.id};
            d.pendingDeletionProofs.clear();
            if (isVersion2Identity(c.id))
                d.pendingDeletionProofs[c.id] = kProof;
        });
        // The server is shared by all rows, so requests are counted from this point.
        const std::size_t before = server.requestCount();
        server.queueAnswer({c.status, 0});
        {
            AnalyticsDeletionService service(server.baseUrl());
            ensure(service, c.id, c.proof);
            if (c.requested)
            {
                ASSERT_TRUE(server.waitForRequests(before + 1));
            }
            else
            {
                // There is no event to wait for when nothing should happen, so a fixed pause gives
                // a wrongly started request time to show up.
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
        }
        EXPECT_EQ(server.requestCount(), before + (c.requested ? 1u : 0u));
        EXPECT_TRUE(pending(c.id));
    }
}

TEST_F(DeletionFixture, EnsureWhileRunningStartsNoSecondWorker)
{
    store([&](OnlineServicesSettingsDoc& d) {
        d.pendingDeletionIds = {kIdentity};
        d.pendingDeletionProofs[kIdentity] = kProof;
    });
    AnalyticsDeletionService service(server.baseUrl());
    server.queueAnswer({204, 600});
    ensure(service, kIdentity, kProof);
    ASSERT_TRUE(server.waitForRequests(1));
    // Comes with a different proof while the first worker is still running. It adds neither an
    // entry nor a worker, and the entry keeps its first proof, as the end of the test shows.
    ensure(service, kIdentity, kZeroProof);
    EXPECT_EQ(service.entryCount(), 1u);
    EXPECT_EQ(service.runningWorkerCount(), 1u);
    // Both conditions are needed: the id may be gone a moment before the worker has ended, and the
    // later ensure is meant to find no worker running.
    ASSERT_TRUE(eventually([&] { return !pending(kIdentity) && service.runningWorkerCount() == 0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(server.requestCount(), 1u) << "the identity is gone, so the entry rests";

    // A further request after the worker ended sends again, with the proof the entry was made with.
    ensure(service, kIdentity, kZeroProof);
    ASSERT_TRUE(server.waitForRequests(2));
    EXPECT_EQ(server.requests()[1].headers.at("x-zavrin-deletion-proof"), kProof);
}

TEST_F(DeletionFixture, WithoutAnAddressNothingIsSent)
{
    store([&](OnlineServicesSettingsDoc& d) {
        d.pendingDeletionIds = {kIdentity};
        d.pendingDeletionProofs[kIdentity] = kProof;
    });
    // Built directly, with an empty Sender. The status names the lack of a service before the
    // start and stays the same after it, and the identity is kept for later.
    auto worker = std::make_unique<AnalyticsDeletionWorker>(kIdentity, kProof, queueFolder,
                                                            AnalyticsDeletionWorker::Sender{}, [] { return true; },
                                                            50, "");
    EXPECT_STREQ(serviceStatusText(worker->status()), "no service configured");
    worker->start();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_STREQ(serviceStatusText(worker->status()), "no service configured");
    const auto before = std::chrono::steady_clock::now();
    worker.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2)) << "a waiting worker stops at once";
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_TRUE(pending(kIdentity));
}

// Starts each test with consent granted at generation 3 and kIdentity active, so the generation
// numbers expected below count from 3.
struct ReplayFixture : DeletionFixture
{
    void SetUp() override
    {
        store([](OnlineServicesSettingsDoc& d) {
            d.analyticsConsentStatus = ConsentStatus::Granted;
            d.analyticsConsentGeneration = 3;
            d.installationId = kIdentity;
            d.installationDeletionProof = kProof;
        });
    }

    PrivacyIntent record(const std::string& id, const std::string& action)
    {
        // The 3 equals the generation stored by SetUp. The identity and proof stay empty for
        // "stop" and "grant" and are filled in for the actions that give up the current identity.
        PrivacyIntent intent{id, action, 3, "", "", 0};
        if (action == "stop_delete" || action == "erase_keep")
        {
            intent.expectedInstallationId = kIdentity;
            intent.expectedDeletionProof = kProof;
        }
        // Starts false so that a callback that never ran fails the test too. The gate's own result
        // and the append's result are separate and both are checked.
        bool ok = false;
        EXPECT_EQ(OnlineServicesSettingsFile::withPrivacyIntentGate(
                      settings, [&] { ok = OnlineServicesSettingsFile::appendPrivacyIntent(settings, intent); }),
                  FileOpResult::Ok);
        EXPECT_TRUE(ok);
        return intent;
    }

    FileOpResult replay(AnalyticsDeletionService& service, AnalyticsDeletionService::Sender sender = {})
    {
        // Stays Failed if the gate cannot be entered, since the callback that would overwrite it
        // does not run then.
        FileOpResult result = FileOpResult::Failed;
        OnlineServicesSettingsFile::withPrivacyIntentGate(settings, [&] {
            result = replayPrivacyIntentsUnderGate(settings, queueFolder, sender, 60000, {}, service);
        });
        return result;
    }

    // Has an empty address; the test that must observe a deletion passes its own sender to replay.
    AnalyticsDeletionService service{""};
};

TEST_F(ReplayFixture, StopThenGrantAppliesBothOnceAndAdvancesTheGenerationByOne)
{
    record("intent-stop", "stop");
    record("intent-grant", "grant");
    writeText(queueFolder.getChildFile("g3-x.json"), "{}");
    ASSERT_EQ(replay(service), FileOpResult::Ok);
    auto doc = load();
    EXPECT_EQ(doc.analyticsConsentStatus, ConsentStatus::Granted);
    // Stop and grant together move the generation from 3 to 4, not to 5, while the choice order
    // counts both intents and reaches 2.
    EXPECT_EQ(doc.analyticsConsentGeneration, 4u);
    EXPECT_EQ(doc.privacyChoiceOrder, 2u);
    EXPECT_EQ(doc.installationId, kIdentity) << "stop keeps the identity";
    EXPECT_TRUE(doc.appliedPrivacyIntents.empty());
    EXPECT_FALSE(queueFolder.exists()) << "batches of the old period are invalid";
    EXPECT_TRUE(namesIn(settings.getSiblingFile(OnlineServicesSettingsFile::kIntentsFolderName)).empty());

    ASSERT_EQ(replay(service), FileOpResult::Ok);
    EXPECT_EQ(load().analyticsConsentGeneration, 4u) << "nothing is applied twice";

    // A grant that confirms an existing grant changes neither the generation nor the identity.
    record("intent-again", "grant");
    ASSERT_EQ(replay(service), FileOpResult::Ok);
    doc = load();
    EXPECT_EQ(doc.analyticsConsentGeneration, 4u);
    // The order still advances to 3, although the confirmed grant changed nothing else.
    EXPECT_EQ(doc.privacyChoiceOrder, 3u);
}

TEST_F(ReplayFixture, AnOlderChoiceLeftInTheJournalNeverOverridesANewerOne)
{
    record("intent-old-grant", "grant"); // order 1
    record("intent-new-stop", "stop");   // order 2
    // The newer choice already reached the settings; the older one's replay is still due.
    store([](OnlineServicesSettingsDoc& d) {
        d.analyticsConsentStatus = ConsentStatus::Denied;
        d.privacyChoiceOrder = 2;
        d.appliedPrivacyIntents = {"intent-new-stop"};
    });
    ASSERT_EQ(replay(service), FileOpResult::Ok);
    const auto doc = load();
    EXPECT_EQ(doc.analyticsConsentStatus, ConsentStatus::Denied);
    EXPECT_EQ(doc.privacyChoiceOrder, 2u);
    // Neither intent touches the settings: the grant has order 1, below the stored 2, and the stop
    // is listed as applied. Both still leave the journal.
    EXPECT_EQ(doc.analyticsConsentGeneration, 3u);
    EXPECT_TRUE(namesIn(settings.getSiblingFile(OnlineServicesSettingsFile::kIntentsFolderName)).empty());
}

TEST_F(ReplayFixture, EraseKeepRenewsTheIdentityAndStartsItsDeletion)
{
    // The sender is called from a worker while the test polls, hence the atomic counter and the
    // mutex around the string.
    std::atomic<int> deletions{0};
    std::string deleted;
    std::mutex lock;
    record("intent-erase", "erase_keep");
    ASSERT_EQ(replay(service,
                     [&](const std::string& id) {
                         const std::lock_guard hold(lock);
                         deleted = id;
                         ++deletions;
                         // Reports the deletion as not done, so the old identity is still pending
                         // when the settings are read below. A true could let the worker remove it
                         // first.
                         return false;
                     }),
              FileOpResult::Ok);
    const auto doc = load();
    EXPECT_EQ(doc.analyticsConsentStatus, ConsentStatus::Granted);
    EXPECT_EQ(doc.analyticsConsentGeneration, 4u);
    EXPECT_NE(doc.installationId, kIdentity);
    EXPECT_TRUE(isWellFormedIdentity(doc.installationId, doc.installationDeletionProof));
    EXPECT_EQ(doc.pendingDeletionIds, std::vector<std::string>{kIdentity});
    // The old proof moves along with the old id, because installationDeletionProof now belongs to
    // the new identity.
    EXPECT_EQ(doc.pendingDeletionProofs.at(kIdentity), kProof);
    ASSERT_TRUE(eventually([&] { return deletions.load() >= 1; }));
    const std::lock_guard hold(lock);
    EXPECT_EQ(deleted, kIdentity);
}

TEST_F(ReplayFixture, DuplicateSavedOrderFailsAndChangesNothing)
{
    record("intent-a", "stop");
    const juce::File folder = settings.getSiblingFile(OnlineServicesSettingsFile::kIntentsFolderName);
    std::string text = readText(folder.getChildFile("intent-a.json"));
    // Changes the first "intent-a" in the saved text to a name of the same length and leaves the
    // rest alone, so both files carry the same saved order.
    text.replace(text.find("intent-a"), 8, "intent-b");
    const juce::File copy = folder.getChildFile("intent-b.json");
    writeText(copy, text);
    ::chmod(pathOf(copy).c_str(), 0600);
    const auto before = load();
    EXPECT_EQ(replay(service), FileOpResult::Failed);
    EXPECT_EQ(load(), before);
    // Both files stay in the journal after the failure; neither intent is dropped or picked over
    // the other.
    EXPECT_EQ(namesIn(folder).size(), 2u);
}

TEST(QueueAnalyticsDeletion, QueuesOnceWithTheActiveIdentitysProof)
{
    OnlineServicesSettingsDoc doc;
    doc.installationId = kIdentity;
    doc.installationDeletionProof = kProof;
    queueAnalyticsDeletion(doc, kIdentity);
    queueAnalyticsDeletion(doc, kIdentity);
    queueAnalyticsDeletion(doc, "");
    // This id is not the active installationId, so it is queued without a proof instead of
    // borrowing the one that belongs to kIdentity. The empty id before it is not queued at all.
    queueAnalyticsDeletion(doc, "legacy");
    EXPECT_EQ(doc.pendingDeletionIds, (std::vector<std::string>{kIdentity, "legacy"}));
    EXPECT_EQ(doc.pendingDeletionProofs, (std::map<std::string, std::string>{{kIdentity, kProof}}));
}

} // namespace
} // namespace zavrin::ui
