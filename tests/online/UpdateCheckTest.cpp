/*
 * Runs a processor's update check from the request to the stored result, against a fake HTTP
 * server and a settings file in a temporary folder. A test seeds the file, starts the check and
 * ticks the timer until the checker has started. The outcome shows in three places: the version
 * stored in the file, the versions handed to the callback and the requests the server counted. A
 * time stamp in the same file limits checks to one a day, so tests move it to make a check due or
 * not. Posted calls wait in the harness until the test runs them.
 */
#include "FakeServiceServer.h"
#include "OnlineTestSupport.h"
#include "SettingsFileAccess.h"

#include "online/AnalyticsBackgroundJobs.h"
#include "online/ProcessorAnalytics.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace
{

using namespace zavrin::onlinetest;
using zavrin::OnlineServicesSettingsDoc;
using zavrin::ui::AnalyticsDeletionService;
using zavrin::ui::OnlineServicesSettingsFile;
using zavrin::ui::ProcessorAnalytics;
using FileOpResult = OnlineServicesSettingsFile::FileOpResult;

std::int64_t nowSeconds()
{
    return juce::Time::currentTimeMillis() / 1000;
}

// A processor's update check on a temporary user data folder; the test is its timer and its
// message thread.
struct UpdateHarness
{
    // The service is built from the address before the body moves that string into the config. The
    // config keeps only a pointer to the service, so the service has to outlive the processor.
    explicit UpdateHarness(std::string address) : service(address)
    {
        ProcessorAnalytics::Config config;
        config.userDataFolder = temp.root;
        config.serviceAddress = std::move(address);
        config.deletionService = &service;
        // The call is only stored here, under the lock because another thread may post it, and
        // runs later on the test's thread in runPosted.
        config.postToMessageThread = [this](std::function<void()> call) {
            const std::lock_guard lock(postedMutex);
            posted.push_back(std::move(call));
        };
        analytics = std::make_unique<ProcessorAnalytics>(std::move(config));
    }

    ~UpdateHarness()
    {
        // The processor goes first, since its callback uses this harness. The jobs are then waited
        // for while the folder and the service still exist, as members are destroyed only after
        // this body.
        analytics.reset();
        drainAnalyticsJobs();
    }

    juce::File settingsFile() const { return OnlineServicesSettingsFile::inFolder(temp.root); }

    void writeSettings(const std::function<void(OnlineServicesSettingsDoc&)>& change) const
    {
        changeSettings(settingsFile(), change);
    }

    OnlineServicesSettingsDoc fileDoc() const { return loadSettings(settingsFile()); }

    // Asks for the check, and ticks until its thread has ended (or none was started). True when a
    // checker ran.
    bool checkAndWait()
    {
        analytics->checkForUpdateIfDue([this](const std::string& version) { shown.push_back(version); });
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // A check can wait as deferredUpdateCheck first, and the ticks move it on. The 20 seconds
        // are shared with the wait for the thread below.
        while (analytics->deferredUpdateCheck != nullptr && std::chrono::steady_clock::now() < end)
        {
            analytics->timerTick();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // A checker kept from an earlier call counts as well, so a caller that must know whether a
        // new one started resets updateChecker first.
        if (analytics->updateChecker == nullptr)
            return false;
        while (analytics->updateChecker->isRunning() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_FALSE(analytics->updateChecker->isRunning());
        return true;
    }

    // Runs what the checker posted to the message thread.
    void runPosted()
    {
        // The lock is held while the calls run and is not recursive, so a posted call must not
        // post another one.
        const std::lock_guard lock(postedMutex);
        for (auto& call : posted)
            call();
        posted.clear();
    }

    // Declared first and so destroyed last, after the service and the processor that use the
    // folder.
    TempFolder temp;
    AnalyticsDeletionService service;
    std::mutex postedMutex;
    std::vector<std::function<void()>> posted;
    std::vector<std::string> shown;
    std::unique_ptr<ProcessorAnalytics> analytics;
};

// The running version is 0.8.0, as the user agent below shows, and versions compare by number: as
// text, 0.10.0 would sort before 0.8.0. A manifest that counts replaces or clears the stored
// version; the others leave it alone.
TEST(UpdateCheck, TheManifestDecidesTheAvailableVersionAndOnlyAReadableOneCounts)
{
    struct Case
    {
        const char* name;
        int status;
        std::string body;
        // The new version, empty when the stored one was cleared, or the seeded 0.9.9 when the
        // answer did not count.
        const char* storedAfter;
        bool badge;
    };
    const Case cases[] = {
        {"newer", 200, R"({"latestVersion":"0.10.0","schemaVersion":1})", "0.10.0", true},
        {"equal", 200, R"({"latestVersion":"0.8.0"})", "", false},
        {"older", 200, R"({"latestVersion":"0.7.9"})", "", false},
        {"empty object", 200, "{}", "", false},
        {"malformed version", 200, R"({"latestVersion":"1.0"})", "", false},
        {"schemaVersion as text", 200, R"({"schemaVersion":"1","latestVersion":"0.10.0"})", "0.9.9", false},
        {"not an object", 200, R"(["0.10.0"])", "0.9.9", false},
        {"moved permanently", 301, R"({"latestVersion":"0.10.0"})", "0.9.9", false},
        {"not modified", 304, "", "0.9.9", false},
        {"server error", 500, R"({"latestVersion":"0.10.0"})", "0.9.9", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeServiceServer server;
        server.queueAnswer({c.status, 0}, c.body);
        UpdateHarness h(server.baseUrl());
        h.writeSettings([](OnlineServicesSettingsDoc& d) { d.availableUpdateVersion = "0.9.9"; });
        // Taken before the check, so a stamp written during it cannot be smaller.
        const auto before = nowSeconds();
        ASSERT_TRUE(h.checkAndWait());
        h.runPosted();

        const auto doc = h.fileDoc();
        EXPECT_EQ(doc.availableUpdateVersion, c.storedAfter);
        EXPECT_EQ(h.shown, c.badge ? std::vector<std::string>{"0.10.0"} : std::vector<std::string>{});
        // The stamp stays for the day whatever the answer.
        ASSERT_TRUE(doc.lastUpdateCheckUnixSeconds.has_value());
        EXPECT_GE(*doc.lastUpdateCheckUnixSeconds, before);
        // One request for 301 and 500 too: neither status leads to a second one.
        ASSERT_EQ(server.requestCount(), 1u);
        const auto request = server.requests().front();
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.path, "/api/v1/updates/linux/beta.json");
        EXPECT_EQ(request.headers.at("user-agent"), "Zavrin/0.8.0 (Linux)");
    }
}

// A day is 86400 seconds, so the offsets lie 10 seconds to either side of it: 86390 is not due,
// 86410 is. A stamp far ahead is due as well, so a clock that once ran ahead does not block checks
// until that date.
TEST(UpdateCheck, RunsOnlyWhenTheStampIsADayAwayOnEitherSide)
{
    struct Case
    {
        const char* name;
        std::int64_t offset;
        bool checks;
    };
    // The exact boundaries are the version rules' own test; here the stamp is read from the cached
    // settings and from the file, a few seconds clear of the boundary.
    const Case cases[] = {
        {"within the last day", -86390, false},
        {"more than a day ago", -86410, true},
        {"within a day ahead", 86390, false},
        {"more than a day ahead", 86410, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeServiceServer server;
        UpdateHarness h(server.baseUrl());
        const std::int64_t stamp = nowSeconds() + c.offset;
        h.writeSettings([stamp](OnlineServicesSettingsDoc& d) { d.lastUpdateCheckUnixSeconds = stamp; });
        // writeSettings changes only the file, so the processor's cached copy gets the same stamp
        // by hand.
        h.analytics->onlineServicesSettings.doc.lastUpdateCheckUnixSeconds = stamp;
        EXPECT_EQ(h.checkAndWait(), c.checks);
        EXPECT_EQ(server.requestCount(), c.checks ? 1u : 0u);
        if (c.checks)
        {
            EXPECT_NE(h.fileDoc().lastUpdateCheckUnixSeconds, stamp);
        }
        // A second window in the same process within the day checks nothing more.
        EXPECT_FALSE(h.checkAndWait() && server.requestCount() > (c.checks ? 1u : 0u));
        // The count covers both calls, so it must not have grown. The result of checkAndWait is
        // not enough, since the first call's checker may still be there.
        EXPECT_EQ(server.requestCount(), c.checks ? 1u : 0u);
    }
}

// A file that cannot be parsed must neither block the check nor be overwritten by it.
TEST(UpdateCheck, AnUnusableSettingsFileStillChecksOnceInThisProcess)
{
    FakeServiceServer server;
    server.queueAnswer({200, 0}, R"({"latestVersion":"0.9.0"})");
    UpdateHarness h(server.baseUrl());
    writeText(h.settingsFile(), "not a settings document");
    EXPECT_TRUE(h.checkAndWait());
    EXPECT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(readText(h.settingsFile()), "not a settings document");
    // With the old checker gone, false from checkAndWait means that no new one was started.
    h.analytics->updateChecker.reset();
    // The stamp could not be written; this process remembers the check.
    EXPECT_FALSE(h.checkAndWait());
    EXPECT_EQ(server.requestCount(), 1u);
}

// The stamp is written before the answer arrives, so a stopped check has to put the previous one
// back; otherwise the next check would wait a day although no answer was read.
TEST(UpdateCheck, StoppingACheckInFlightCancelsItAndGivesBackTheStamp)
{
    FakeServiceServer server;
    server.queueAnswer({200, 8000}, R"({"latestVersion":"0.10.0"})");
    UpdateHarness h(server.baseUrl());
    const std::int64_t previous = nowSeconds() - 3 * 86400;
    h.writeSettings([previous](OnlineServicesSettingsDoc& d) { d.lastUpdateCheckUnixSeconds = previous; });
    h.analytics->checkForUpdateIfDue([&h](const std::string& v) { h.shown.push_back(v); });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // checkAndWait would wait for the thread to end; this loop leaves as soon as the checker
    // exists.
    while (h.analytics->updateChecker == nullptr && std::chrono::steady_clock::now() < end)
    {
        h.analytics->timerTick();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Makes sure the checker is stopped after it has asked, not before.
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_NE(h.fileDoc().lastUpdateCheckUnixSeconds, previous);
    // The old stamp must be back in the file by the time this returns, as the next line reads it
    // at once.
    h.analytics->updateChecker.reset();
    EXPECT_EQ(h.fileDoc().lastUpdateCheckUnixSeconds, previous);
    h.runPosted();
    EXPECT_TRUE(h.shown.empty());
}

// Without an address a checker still runs and clears the version stored earlier, but the server is
// not asked.
TEST(UpdateCheck, WithoutAServiceAddressNothingIsAskedAndNothingIsNewer)
{
    FakeServiceServer server;
    UpdateHarness h("");
    h.writeSettings([](OnlineServicesSettingsDoc& d) { d.availableUpdateVersion = "0.9.9"; });
    EXPECT_TRUE(h.checkAndWait());
    h.runPosted();
    EXPECT_EQ(h.fileDoc().availableUpdateVersion, "");
    EXPECT_TRUE(h.shown.empty());
    EXPECT_EQ(server.requestCount(), 0u);
    // The build's own address is empty unless a build sets one.
    EXPECT_EQ(zavrin::ui::configuredServiceAddress(), "");
}

} // namespace
