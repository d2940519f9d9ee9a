/*
 * Drives one processor's analytics on a temporary folder, from the settings read through the
 * upload pipeline to consent changes. The tests tick it by hand, and since reads and file writes
 * finish in the background, they wait for conditions instead of counting ticks. Settings exist
 * twice, on disk and as a cached copy in analytics, and many checks compare the two. Gestures
 * raise counters, a minute snapshot moves the counters into a queue, and queued snapshots end up
 * as batch files. A helper thread can hold the privacy-intent gate to show what has to wait for
 * it.
 */
#include "FakeServiceServer.h"
#include "OnlineTestSupport.h"
#include "SettingsFileAccess.h"

#include "online/AnalyticsBackgroundJobs.h"
#include "online/PrivateFiles.h"
#include "online/ProcessorAnalytics.h"
#include "online/analytics/TelemetryBatchDoc.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace
{

using namespace zavrin::onlinetest;
using zavrin::ConsentStatus;
using zavrin::OnlineServicesSettingsDoc;
using zavrin::ui::AnalyticsDeletionService;
using zavrin::ui::CounterSnapshot;
using zavrin::ui::OnlineServicesSettingsFile;
using zavrin::ui::ProcessorAnalytics;
using LoadState = OnlineServicesSettingsFile::LoadState;
using FileOpResult = OnlineServicesSettingsFile::FileOpResult;

// One processor's analytics on a temporary user data folder, driven by the test as its timer: the
// test calls timerTick itself and sets the millisecond counter.
struct Harness
{
    // The deletion service is built from the address before the body moves it into the config, so
    // both get the same one. The callbacks capture this, which ties them to the harness's
    // lifetime.
    explicit Harness(std::string address = {}) : service(address)
    {
        ProcessorAnalytics::Config config;
        config.userDataFolder = temp.root;
        config.serviceAddress = std::move(address);
        config.deletionService = &service;
        // Requested intervals are recorded instead of starting a timer, so a test can check which
        // tick rates were asked for and in what order.
        config.setTimerInterval = [this](int ms) { intervals.push_back(ms); };
        // Calls meant for the message thread are collected and not run. The lock covers posts that
        // come from another thread.
        config.postToMessageThread = [this](std::function<void()> call) {
            const std::lock_guard lock(postedMutex);
            posted.push_back(std::move(call));
        };
        // This clock moves only when a test changes clockMs, so a test can pass a minute without
        // waiting. The time limits of the wait loops use the real clock instead.
        config.millisecondCounter = [this] { return clockMs; };
        analytics = std::make_unique<ProcessorAnalytics>(std::move(config));
    }

    ~Harness()
    {
        // The reset must come before the drain, so that jobs posted while analytics closes are
        // waited for too.
        analytics.reset();
        // Every job this harness posted has run before its folder and deletion service go.
        drainAnalyticsJobs();
    }

    // Ticks like the processor's timer until the condition holds (bounded).
    bool tickUntil(const std::function<bool()>& condition, int limitMs = 10000)
    {
        // The condition is checked after a tick, so even one that already holds costs a tick. The
        // pause between ticks gives background work time to finish.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while (std::chrono::steady_clock::now() < end)
        {
            analytics->timerTick();
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    // Ticks until a read that was asked for after this call has been taken.
    void tickThroughAFreshRead()
    {
        // The read in flight may have started before the caller's change; wait for two.
        for (int i = 0; i < 2; ++i)
        {
            // A changed handle means that the read it stood for was taken and another was asked
            // for.
            auto pending = analytics->pendingSettingsRead;
            // A fatal assertion in a void helper leaves just the helper. The calling test goes on
            // with the failure recorded.
            ASSERT_TRUE(tickUntil([&] { return analytics->pendingSettingsRead != pending; }));
        }
    }

    // Loads the document afresh from disk, independent of the cached copy that the ticks update.
    OnlineServicesSettingsDoc fileDoc() const { return loadSettings(settingsFile()); }

    juce::File settingsFile() const { return OnlineServicesSettingsFile::inFolder(temp.root); }

    void writeSettings(const std::function<void(OnlineServicesSettingsDoc&)>& change) const
    {
        changeSettings(settingsFile(), change);
    }

    // Opens the main window and waits until sharing runs.
    void startSharing()
    {
        // Sharing needs a started analytics, an opened window and a settings read that has been
        // taken, so the worker appears some ticks after these two calls.
        analytics->start();
        analytics->noteEditorOpened();
        ASSERT_TRUE(tickUntil([&] { return analytics->analyticsUploadWorker != nullptr; }));
        ASSERT_TRUE(analytics->analyticsRecorder.recording);
    }

    void countOneGesture(std::int32_t control = 3)
    {
        // Goes straight to the recorder, which ignores it while recording is off. While it is on,
        // the gesture adds one to the count that countOf reads for the same control.
        analytics->analyticsRecorder.record(control, 0, 0, -1);
    }

    std::uint32_t countOf(std::int32_t control = 3) const { return analytics->analyticsCounters.counts[control][0][0]; }

    // Members are destroyed in reverse order, so analytics, which holds a pointer to service and
    // callbacks into the other members, has to stay last.
    TempFolder temp;
    AnalyticsDeletionService service;
    std::uint32_t clockMs = 1000;
    std::vector<int> intervals;
    std::mutex postedMutex;
    std::vector<std::function<void()>> posted;
    std::unique_ptr<ProcessorAnalytics> analytics;
};

// Holds the privacy-intent gate from another thread until released.
struct GateHolder
{
    // Returns once the thread has reported whether it holds the gate, so the lines after a
    // GateHolder run with the gate taken. The file is captured by copy because the thread outlives
    // the reference passed in.
    explicit GateHolder(const juce::File& settingsFile)
    {
        std::promise<bool> holding;
        thread = std::thread([&, settingsFile] {
            // A settings read may hold the gate for a moment; keep trying (bounded).
            bool held = false;
            // With 2 ms between attempts, 1000 attempts give up after roughly two seconds or more.
            for (int attempt = 0; attempt < 1000 && !held; ++attempt)
            {
                OnlineServicesSettingsFile::withPrivacyIntentGate(settingsFile, [&] {
                    held = true;
                    holding.set_value(true);
                    // Waiting inside the callback is what keeps the gate held, since the gate is
                    // left when the callback returns.
                    released.get_future().wait();
                });
                if (!held)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            // Without this answer the constructor would wait forever when the gate could not be
            // taken.
            if (!held)
                holding.set_value(false);
        });
        EXPECT_TRUE(holding.get_future().get());
    }
    ~GateHolder() { release(); }
    void release()
    {
        // Makes a second call harmless: after an explicit release the destructor calls this again,
        // and setting the promise twice would throw.
        if (!thread.joinable())
            return;
        released.set_value();
        thread.join();
    }
    std::promise<void> released;
    std::thread thread;
};

// ---- Settings read ---------------------------------------------------------------------------------

TEST(SettingsRead, WithoutAnOpenedWindowReportsMissingAndCreatesNothing)
{
    Harness h;
    h.analytics->start();
    // Nothing counts before the first read has decided.
    h.countOneGesture();
    EXPECT_EQ(h.countOf(), 0u);
    ASSERT_TRUE(h.tickUntil([&] { return h.analytics->onlineServicesSettings.state == LoadState::Missing; }));
    // Further reads after the first Missing show that repeated reading does not create the file
    // either.
    h.tickThroughAFreshRead();
    // A missing file counts as Granted, so what holds recording back here is that no window was
    // opened.
    EXPECT_EQ(h.analytics->onlineServicesSettings.doc.analyticsConsentStatus, ConsentStatus::Granted);
    EXPECT_TRUE(h.analytics->onlineServicesSettings.doc.installationId.empty());
    EXPECT_FALSE(h.settingsFile().exists());
    EXPECT_EQ(h.analytics->analyticsUploadWorker, nullptr);
    EXPECT_FALSE(h.analytics->analyticsRecorder.recording);
    h.countOneGesture();
    EXPECT_EQ(h.countOf(), 0u);
}

TEST(SettingsRead, TheFirstWindowOpeningCreatesTheFileWithAnIdentityOnce)
{
    Harness h;
    h.startSharing();
    const auto onDisk = h.fileDoc();
    EXPECT_TRUE(zavrin::isWellFormedIdentity(onDisk.installationId, onDisk.installationDeletionProof));
    EXPECT_EQ(h.analytics->onlineServicesSettings.state, LoadState::Loaded);
    EXPECT_EQ(h.analytics->onlineServicesSettings.doc.installationId, onDisk.installationId);
    EXPECT_EQ(h.analytics->activeInstallationId, onDisk.installationId);
    EXPECT_EQ(modeOf(h.settingsFile()), 0600);
    // A second window of the same processor changes nothing.
    h.analytics->noteEditorOpened();
    // Waits until reads asked for after the second opening were taken. Without it the checks could
    // pass before the opening had any effect.
    h.tickThroughAFreshRead();
    EXPECT_EQ(h.fileDoc().installationId, onDisk.installationId);
    h.countOneGesture();
    EXPECT_EQ(h.countOf(), 1u);
}

TEST(SettingsRead, DeniedOrUndecidedConsentNeverGetsAnIdentity)
{
    for (const auto status : {ConsentStatus::Denied, ConsentStatus::Undecided})
    {
        SCOPED_TRACE(static_cast<int>(status));
        Harness h;
        // Written before start, so the first read finds a file with this choice and reports Loaded
        // instead of Missing.
        h.writeSettings([status](OnlineServicesSettingsDoc& d) { d.analyticsConsentStatus = status; });
        h.analytics->start();
        h.analytics->noteEditorOpened();
        ASSERT_TRUE(h.tickUntil([&] { return h.analytics->onlineServicesSettings.state == LoadState::Loaded; }));
        h.tickThroughAFreshRead();
        EXPECT_TRUE(h.fileDoc().installationId.empty());
        EXPECT_TRUE(h.analytics->onlineServicesSettings.doc.installationId.empty());
        EXPECT_EQ(h.analytics->analyticsUploadWorker, nullptr);
    }
}

TEST(SettingsRead, ABusyGateReportsNothingAndKeepsTheCachedCopy)
{
    Harness h;
    h.analytics->start();
    ASSERT_TRUE(h.tickUntil([&] { return h.analytics->onlineServicesSettings.state == LoadState::Missing; }));
    // Another holder of the gate (in this process: its mutex) for the whole wait; the file changes
    // only once it holds the gate, so no read can have seen the change.
    GateHolder holder(h.settingsFile());
    // Goes to disk although the gate is held, so the file now says Denied while the cached copy
    // still says Granted.
    h.writeSettings([](OnlineServicesSettingsDoc& d) { d.analyticsConsentStatus = ConsentStatus::Denied; });
    int readsTaken = 0;
    auto pending = h.analytics->pendingSettingsRead;
    // Counts how often the handle changes, which is once for each read taken. The result of
    // tickUntil is ignored because the check on readsTaken below reports a timeout.
    h.tickUntil(
        [&] {
            if (h.analytics->pendingSettingsRead != pending)
                ++readsTaken, pending = h.analytics->pendingSettingsRead;
            return readsTaken >= 5;
        },
        5000);
    EXPECT_GE(readsTaken, 5);
    // At least five reads met the busy gate, and none replaced the cached state or its consent
    // with a guess.
    EXPECT_EQ(h.analytics->onlineServicesSettings.state, LoadState::Missing);
    EXPECT_EQ(h.analytics->onlineServicesSettings.doc.analyticsConsentStatus, ConsentStatus::Granted);
    holder.release();
    EXPECT_TRUE(h.tickUntil([&] { return h.analytics->onlineServicesSettings.state == LoadState::Loaded; }));
    EXPECT_EQ(h.analytics->onlineServicesSettings.doc.analyticsConsentStatus, ConsentStatus::Denied);
}

TEST(SettingsRead, AFailedReplayReportsDeniedAndUnreadable)
{
    Harness h;
    h.writeSettings([](OnlineServicesSettingsDoc&) {});
    // Passes through the gate once while no intents are journalled, which shows that the later
    // failure comes from the files added below.
    ASSERT_EQ(OnlineServicesSettingsFile::withPrivacyIntentGate(h.settingsFile(), [] {}), FileOpResult::Ok);
    // Two journalled choices that claim the same place in the order cannot be replayed.
    const auto folder = h.settingsFile().getSiblingFile(OnlineServicesSettingsFile::kIntentsFolderName);
    for (const char* id : {"a", "b"})
        ASSERT_TRUE(zavrin::ui::writePrivate(
            folder.getChildFile(juce::String(id) + ".json"),
            std::string(R"({"action":"stop","expectedGeneration":0,"expectedInstallationId":"","intentId":")") + id
                + R"(","productId":"zavrin","savedOrder":1,"schemaVersion":1,"writerVersion":"0.8.0"})"));
    // The counter is at 2, past the savedOrder of 1 that both intents claim, so it is not behind
    // them and the clash between the two remains.
    ASSERT_TRUE(zavrin::ui::writePrivate(
        h.settingsFile().getSiblingFile(OnlineServicesSettingsFile::kSequenceFileName),
        R"({"lastOrder":2,"productId":"zavrin","schemaVersion":1,"writerVersion":"0.8.0"})"));

    h.analytics->start();
    // With the window open, a missing identity can no longer be explained by sharing never having
    // been asked for.
    h.analytics->noteEditorOpened();
    ASSERT_TRUE(h.tickUntil([&] { return h.analytics->onlineServicesSettings.state != LoadState::NotLoaded; }));
    EXPECT_EQ(h.analytics->onlineServicesSettings.state, LoadState::Unreadable);
    // The settings file itself was written without a denial. An unreadable journal may hold a
    // stop, so the cached copy falls back to Denied.
    EXPECT_EQ(h.analytics->onlineServicesSettings.doc.analyticsConsentStatus, ConsentStatus::Denied);
    EXPECT_EQ(h.analytics->analyticsUploadWorker, nullptr);
    EXPECT_TRUE(h.fileDoc().installationId.empty());
}

// ---- Pipeline --------------------------------------------------------------------------------------

TEST(AnalyticsPipeline, ANewGenerationRestartsTheWorkerAndDropsTheCounts)
{
    Harness h;
    h.startSharing();
    const auto generation = h.analytics->activeConsentGeneration;
    h.countOneGesture();
    // Raises the generation on disk alone, so the pipeline can learn of it only through a settings
    // read.
    h.writeSettings([](OnlineServicesSettingsDoc& d) { ++d.analyticsConsentGeneration; });
    ASSERT_TRUE(h.tickUntil([&] { return h.analytics->activeConsentGeneration == generation + 1; }));
    EXPECT_NE(h.analytics->analyticsUploadWorker, nullptr);
    EXPECT_TRUE(h.analytics->analyticsRecorder.recording);
    // The gesture was counted under the old generation and must not be sent under the new one.
    EXPECT_EQ(h.countOf(), 0u);
}

TEST(AnalyticsPipeline, AnIdenticalReadKeepsTheWorkerAndTheCounts)
{
    Harness h;
    h.startSharing();
    const auto* worker = h.analytics->analyticsUploadWorker.get();
    h.countOneGesture();
    // A change the pipeline does not follow, so the test can see the read was taken.
    h.writeSettings([](OnlineServicesSettingsDoc& d) { d.availableUpdateVersion = "0.9.0"; });
    ASSERT_TRUE(h.tickUntil([&] { return h.analytics->onlineServicesSettings.doc.availableUpdateVersion == "0.9.0"; }));
    // The same pointer and the kept count show that the pipeline was left running, not stopped and
    // started again.
    EXPECT_EQ(h.analytics->analyticsUploadWorker.get(), worker);
    EXPECT_EQ(h.countOf(), 1u);
}

TEST(AnalyticsPipeline, PausedOrNeverOpenedMeansNoPipeline)
{
    Harness h;
    h.writeSettings([](OnlineServicesSettingsDoc& d) {
        // The file already has a full identity, so the missing worker below is due to the window
        // or the pause and not to the identity.
        d.installationId = kIdentity;
        d.installationDeletionProof = kProof;
    });
    h.analytics->start();
    ASSERT_TRUE(h.tickUntil([&] { return h.analytics->onlineServicesSettings.state == LoadState::Loaded; }));
    EXPECT_EQ(h.analytics->analyticsUploadWorker, nullptr);
    // Sets the flags directly and refreshes by hand to test them one at a time: opened but paused
    // gives no worker, opened and not paused gives one.
    h.analytics->editorOpened = true;
    h.analytics->analyticsPaused = true;
    h.analytics->refreshAnalyticsFromDisk();
    EXPECT_EQ(h.analytics->analyticsUploadWorker, nullptr);
    h.analytics->analyticsPaused = false;
    h.analytics->refreshAnalyticsFromDisk();
    EXPECT_NE(h.analytics->analyticsUploadWorker, nullptr);
}

TEST(AnalyticsPipeline, TheEighthWaitingSnapshotIsDroppedAndItsCountsComeWithTheNext)
{
    Harness h;
    auto& a = *h.analytics;
    // Recording is switched on by hand without start, so no worker empties the queue and its
    // length is exact.
    a.analyticsRecorder.recording = true;
    // Starts the first minute at the current clock. From 1000, a try at 60999 is 59999 ms later
    // and takes nothing, while one at 61000 completes the minute.
    a.lastSnapshotMs = h.clockMs;
    for (int minute = 1; minute <= 7; ++minute)
    {
        h.countOneGesture();
        h.clockMs += 59999;
        a.takeMinuteSnapshot();
        EXPECT_EQ(a.analyticsQueue->waiting(), static_cast<std::size_t>(minute - 1)) << "before the minute";
        h.clockMs += 1;
        a.takeMinuteSnapshot();
        EXPECT_EQ(a.analyticsQueue->waiting(), static_cast<std::size_t>(minute));
        // A snapshot that fits in the queue takes the counts with it, so the next minute starts
        // from zero.
        EXPECT_EQ(h.countOf(), 0u);
    }
    h.countOneGesture();
    a.midiEventCount += 4;
    h.clockMs += 60000;
    a.takeMinuteSnapshot();
    // The queue is full at seven, so this snapshot is not queued. Its gesture and its four MIDI
    // events stay in the live counters.
    EXPECT_EQ(a.analyticsQueue->waiting(), 7u);
    EXPECT_EQ(h.countOf(), 1u);

    CounterSnapshot out;
    ASSERT_TRUE(a.analyticsQueue->pop(out));
    EXPECT_EQ(out.counters.counts[3][0][0], 1u);
    h.countOneGesture();
    a.takeMinuteSnapshot();
    // The refused try restarted the minute all the same, so the slot freed by pop stays empty
    // until another 60000 ms have passed.
    EXPECT_EQ(a.analyticsQueue->waiting(), 6u) << "the next try waits another minute";
    h.clockMs += 60000;
    a.takeMinuteSnapshot();
    // Pops to the end, so out holds the newest snapshot. This relies on the last, failing pop
    // leaving out unchanged.
    while (a.analyticsQueue->pop(out)) {}
    // One gesture from the refused minute and one made after it add up to 2, and the four MIDI
    // events arrive with them.
    EXPECT_EQ(out.counters.counts[3][0][0], 2u);
    EXPECT_EQ(out.midiEventCount, 4u);
    EXPECT_EQ(h.countOf(), 0u);
}

TEST(AnalyticsPipeline, WithRecordingOffNoSnapshotIsTaken)
{
    Harness h;
    h.countOneGesture();
    // Ten minutes pass, so a snapshot is long due and only the recording flag can hold it back.
    h.clockMs += 600000;
    h.analytics->takeMinuteSnapshot();
    EXPECT_EQ(h.analytics->analyticsQueue->waiting(), 0u);
}

TEST(AnalyticsPipeline, ClosingTurnsWaitingSnapshotsAndTheLastCountsIntoBatchFiles)
{
    Harness h;
    h.startSharing();
    const std::string identity = h.analytics->activeInstallationId;
    // Two queued snapshots, for controls 5 and 6, and the live count for control 7 make the three
    // batches expected below.
    for (std::int32_t control : {5, 6})
    {
        CounterSnapshot waiting;
        waiting.counters.counts[control][0][0] = 1;
        waiting.createdAtUnixSeconds = 1'800'000'000;
        ASSERT_TRUE(h.analytics->analyticsQueue->push(waiting));
    }
    h.countOneGesture(7);
    h.analytics->shutdown();
    EXPECT_EQ(h.analytics->analyticsUploadWorker, nullptr);
    EXPECT_FALSE(h.analytics->analyticsRecorder.recording);

    const auto folder = h.temp.root.getChildFile("analytics-queue");
    // Counts a file once its name ends in .json and its text parses, so other files in the folder
    // are passed over.
    auto batches = [&] {
        std::vector<zavrin::TelemetryBatchDoc> found;
        for (const auto& name : namesIn(folder))
        {
            zavrin::TelemetryBatchDoc batch;
            if (juce::String(name).endsWith(".json") && zavrin::parseBatchText(readText(folder.getChildFile(name)), batch))
                found.push_back(batch);
        }
        return found;
    };
    // shutdown can return before the files are written, so the folder is polled for up to 15
    // seconds. The loop does not fail by itself; the assertion after it does.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (batches().size() < 3 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto found = batches();
    ASSERT_EQ(found.size(), 3u);
    for (const auto& batch : found)
    {
        EXPECT_EQ(batch.installationId, identity);
        // Each snapshot had a single count above zero, which gives one event per batch.
        EXPECT_EQ(batch.events.size(), 1u);
    }
}

std::size_t batchFilesIn(const juce::File& folder)
{
    // Counts by name alone, without parsing, and does not look into subfolders.
    return static_cast<std::size_t>(folder.getNumberOfChildFiles(juce::File::findFiles, "*.json"));
}

bool waitForBatchFiles(const juce::File& folder, std::size_t n)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (batchFilesIn(folder) < n && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Counts once more after the loop, so a file that appears right at the deadline still makes
    // this true.
    return batchFilesIn(folder) >= n;
}

TEST(AnalyticsPipeline, SnapshotsWaitForSettingsHeldByAnotherReaderInsteadOfBeingLost)
{
    Harness h;
    h.startSharing();
    const auto folder = h.temp.root.getChildFile("analytics-queue");
    {
        // The running worker takes a snapshot while the settings are held.
        GateHolder holder(h.settingsFile());
        CounterSnapshot waiting;
        waiting.counters.counts[5][0][0] = 1;
        ASSERT_TRUE(h.analytics->analyticsQueue->push(waiting));
        h.analytics->analyticsUploadWorker->wake();
        // Gives the woken worker time to try. Checked at once, zero files would prove nothing.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_EQ(batchFilesIn(folder), 0u);
    }
    // The holder went out of scope and freed the gate, so the snapshot that had to wait is now
    // written.
    EXPECT_TRUE(waitForBatchFiles(folder, 1));
    {
        // The last counts of a closing processor, while the settings are held.
        GateHolder holder(h.settingsFile());
        h.countOneGesture(7);
        // Runs while this same thread keeps the gate held until the end of the block, so a
        // shutdown that waited for the settings would hang here.
        h.analytics->shutdown();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        // The one file is from the first half; the closing counts are still waiting and become the
        // second file after the release.
        EXPECT_EQ(batchFilesIn(folder), 1u);
    }
    EXPECT_TRUE(waitForBatchFiles(folder, 2));
}

// ---- Consent change --------------------------------------------------------------------------------

// Starts a change and ticks until its callback ran; the callback's answer.
std::optional<bool> change(Harness& h, bool share, bool deleteData, bool eraseKeep,
                           ProcessorAnalytics::ExpectedState expected = std::nullopt)
{
    std::optional<bool> answer;
    h.analytics->changeAnalyticsConsentAsync(share, deleteData, eraseKeep, std::move(expected),
                                             [&answer](bool ok) { answer = ok; });
    // If the callback has not run within 20 seconds the answer stays empty, which equals neither
    // true nor false, so the caller's comparison fails either way.
    h.tickUntil([&] { return answer.has_value(); }, 20000);
    return answer;
}

TEST(ConsentChange, ChangesApplyInOrderWithTheirOutcomes)
{
    FakeServiceServer server;
    Harness h(server.baseUrl());
    h.startSharing();
    auto& a = *h.analytics;
    const std::string identity = a.activeInstallationId;
    const auto generation = a.onlineServicesSettings.doc.analyticsConsentGeneration;

    // Drops the intervals from starting up, so the list checked below holds those of this change
    // alone.
    h.intervals.clear();
    EXPECT_EQ(change(h, false, false, false), std::optional<bool>(true));
    // The change asks for 25 ms ticks and has gone back to 1000 ms by the time its answer is in.
    EXPECT_EQ(h.intervals, (std::vector<int>{25, 1000}));
    EXPECT_EQ(a.onlineServicesSettings.doc.analyticsConsentStatus, ConsentStatus::Denied);
    // Each applied choice raises the generation by one: the stop gives generation + 1 and the
    // grant generation + 2, which is the number the later stop passes as its expected state.
    EXPECT_EQ(a.onlineServicesSettings.doc.analyticsConsentGeneration, generation + 1);
    EXPECT_EQ(a.analyticsUploadWorker, nullptr);
    EXPECT_FALSE(a.analyticsPaused);
    h.countOneGesture();
    EXPECT_EQ(h.countOf(), 0u);

    EXPECT_EQ(change(h, true, false, false), std::optional<bool>(true));
    EXPECT_EQ(a.onlineServicesSettings.doc.analyticsConsentStatus, ConsentStatus::Granted);
    EXPECT_EQ(a.onlineServicesSettings.doc.analyticsConsentGeneration, generation + 2);
    // A stop without deletion keeps the identity, so sharing resumes under the same one.
    EXPECT_EQ(a.activeInstallationId, identity);
    EXPECT_NE(a.analyticsUploadWorker, nullptr);

    // Stopping with deletion, against the state the user saw: the identity is queued for deletion
    // and a later grant gets a new one.
    EXPECT_EQ(change(h, false, true, false, std::make_pair(generation + 2, identity)), std::optional<bool>(true));
    EXPECT_EQ(a.onlineServicesSettings.doc.analyticsConsentStatus, ConsentStatus::Denied);
    EXPECT_EQ(a.analyticsUploadWorker, nullptr);
    EXPECT_EQ(change(h, true, false, false), std::optional<bool>(true));
    EXPECT_FALSE(a.onlineServicesSettings.doc.installationId.empty());
    EXPECT_NE(a.onlineServicesSettings.doc.installationId, identity);
    EXPECT_EQ(a.activeInstallationId, a.onlineServicesSettings.doc.installationId);
    // No applied intents remain listed in the file once the changes are through.
    EXPECT_TRUE(h.fileDoc().appliedPrivacyIntents.empty());
}

TEST(ConsentChange, AChangeInFlightRefusesASecondOneAtOnce)
{
    Harness h;
    h.startSharing();
    std::optional<bool> first;
    std::optional<bool> second;
    h.analytics->changeAnalyticsConsentAsync(false, false, false, std::nullopt, [&](bool ok) { first = ok; });
    h.analytics->changeAnalyticsConsentAsync(true, false, false, std::nullopt, [&](bool ok) { second = ok; });
    // The second callback ran inside the call itself, before a single tick, while the first change
    // is still waiting for its answer.
    EXPECT_EQ(second, std::optional<bool>(false));
    EXPECT_FALSE(first.has_value());
    ASSERT_TRUE(h.tickUntil([&] { return first.has_value(); }, 20000));
    EXPECT_TRUE(*first);
    // Denied on disk shows that the refused grant did not take effect after the first change.
    EXPECT_EQ(h.fileDoc().analyticsConsentStatus, ConsentStatus::Denied);
}

TEST(ConsentChange, AChangeThatCannotBeRecordedKeepsAStopPausedButNotASharingSwitchGrant)
{
    Harness h;
    h.startSharing();
    // A journal that cannot be read: nothing can be recorded.
    writeText(h.settingsFile().getSiblingFile(OnlineServicesSettingsFile::kIntentsFolderName).getChildFile("zz.json"),
              "not an intent");
    // The stop could not be recorded, yet it still takes effect in this processor: it stays paused
    // and the worker is gone.
    EXPECT_EQ(change(h, false, false, false), std::optional<bool>(false));
    EXPECT_TRUE(h.analytics->analyticsPaused);
    EXPECT_EQ(h.analytics->analyticsUploadWorker, nullptr);
    // A plain grant that fails lifts the pause, whereas the next call fails with an expected state
    // attached and leaves the pause on.
    EXPECT_EQ(change(h, true, false, false), std::optional<bool>(false));
    EXPECT_FALSE(h.analytics->analyticsPaused);
    EXPECT_EQ(change(h, true, false, false, std::make_pair(std::uint64_t{0}, std::string())),
              std::optional<bool>(false));
    EXPECT_TRUE(h.analytics->analyticsPaused) << "a choice made against a state the user saw stays paused";
}

TEST(ConsentChange, AGrantCarryingAProofIsRefusedAndNothingIsJournalled)
{
    Harness h;
    h.startSharing();
    // Asks to share and to delete in one change, which is refused as a whole.
    EXPECT_EQ(change(h, true, true, false), std::optional<bool>(false));
    std::uint64_t lastOrder = 0;
    ASSERT_TRUE(OnlineServicesSettingsFile::readPrivacyChoiceOrder(h.settingsFile(), lastOrder));
    // An order of 0 means that no choice was given a place in the journal, so the refusal came
    // before anything was recorded.
    EXPECT_EQ(lastOrder, 0u);
    EXPECT_NE(h.analytics->analyticsUploadWorker, nullptr) << "sharing resumes as the document allows";
}

TEST(ConsentChange, WithdrawalSendsADeletionCarryingTheProof)
{
    FakeServiceServer server;
    Harness h(server.baseUrl());
    h.startSharing();
    // Taken before the change, because the withdrawal removes the identity and the proof that the
    // request must carry.
    const auto onDisk = h.fileDoc();
    EXPECT_EQ(change(h, false, true, false), std::optional<bool>(true));
    // The change can report success before the request has gone out, so the test waits for the
    // server to see it.
    ASSERT_TRUE(server.waitForRequests(1));
    const auto request = server.requests().front();
    EXPECT_EQ(request.method, "DELETE");
    EXPECT_EQ(request.path, "/api/v1/telemetry/installations/" + onDisk.installationId);
    // The header is looked up in lower case, and at throws if it is absent, which fails the test.
    EXPECT_EQ(request.headers.at("x-zavrin-deletion-proof"), onDisk.installationDeletionProof);
}

} // namespace
