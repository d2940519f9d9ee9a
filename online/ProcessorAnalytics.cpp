/*
 * Runs usage counting and its upload for one processor, following the consent stored in the
 * settings file. File work happens in background jobs: settings reads, consent changes and update
 * stamps each fill a shared result object and set an atomic flag last, and timerTick picks the
 * results up. refreshAnalyticsFromDisk then compares the delivered document with the running
 * pipeline and starts, keeps or replaces it. Counts flow from the counters through a snapshot into
 * analyticsQueue, which the upload worker shares. start() must come first, and shutdown() takes
 * the processor off the global list and hands its last counts to a retirement job.
 */
#include "online/ProcessorAnalytics.h"

#include "online/AnalyticsBackgroundJobs.h"
#include "online/AnalyticsIdentity.h"
#include "online/PrivacyIntentReplay.h"
#include "online/updates/ReleaseManifest.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace zavrin::ui
{
namespace
{

using FileOpResult = OnlineServicesSettingsFile::FileOpResult;
using LoadState = OnlineServicesSettingsFile::LoadState;
using PrivacyIntent = OnlineServicesSettingsFile::PrivacyIntent;
using SteadyClock = std::chrono::steady_clock;

// Pause between attempts while a file or gate is busy. It allows at most about 750 tries in the 15
// seconds below and about 100 in the 2 seconds.
constexpr auto kRetryWait = std::chrono::milliseconds(20);
// Retries of the consent job and of the last snapshots' persisting end after this.
constexpr auto kConsentDeadline = std::chrono::seconds(15);
// Shorter than the consent wait because the stamp can be done without: when the time is up, the
// update check runs unstamped.
constexpr auto kStampDeadline = std::chrono::seconds(2);

// Every live processor, oldest first; the newest one receives the user interface's usage reports.
std::mutex analyticsProcessorsMutex;
// Holds plain pointers, so a processor must be taken out before it is destroyed; the destructor
// does this through shutdown().
std::vector<ProcessorAnalytics*> analyticsProcessors;

// Checks this process started while it could not stamp the settings file, by the file's full path.
std::mutex updateFallbackMutex;
std::map<juce::String, std::int64_t> updateFallbackTimes;

std::int64_t nowUnixSeconds()
{
    return juce::Time::currentTimeMillis() / 1000;
}

std::string newSessionId()
{
    // 32 lowercase hexadecimal digits, no separators.
    return juce::Uuid().toString().toStdString();
}

bool cancelledBy(const std::shared_ptr<const std::atomic<bool>>& flag)
{
    return flag != nullptr && flag->load(std::memory_order_acquire);
}

// The settings read: replay what the journal holds, load the file and, once the main window was
// opened, give a Granted document without an identity its identity.
void runSettingsRead(ProcessorAnalytics::AnalyticsSettingsRead& read, const juce::File& settingsFile,
                     const juce::File& queueFolder, AnalyticsDeletionService& service)
{
    const auto gate = OnlineServicesSettingsFile::withPrivacyIntentGate(settingsFile, [&] {
        // Replay comes before the load, so the document read below already contains the journalled
        // choices. Any result but Ok, Busy included, is delivered as a usable read that says
        // Denied, so nothing is shared on a consent that may be outdated.
        if (replayPrivacyIntentsUnderGate(settingsFile, queueFolder, {}, ProcessorAnalytics::kDeletionRetryMs, {},
                                          service)
            != FileOpResult::Ok)
        {
            read.ok = true;
            read.state = LoadState::Unreadable;
            read.doc = {};
            read.doc.analyticsConsentStatus = ConsentStatus::Denied;
            return;
        }
        OnlineServicesSettingsFile settings(settingsFile);
        read.ok = settings.tryLoad();
        if (!read.ok)
            return;
        // A Missing file counts too: the mutation then works on the document it provides, and the
        // callback stores an identity only if that document is Granted.
        const bool wantsIdentity =
            settings.state == LoadState::Missing
            || (settings.state == LoadState::Loaded && settings.doc.analyticsConsentStatus == ConsentStatus::Granted
                && settings.doc.installationId.empty());
        if (read.editorOpened && wantsIdentity)
        {
            const auto credential = AnalyticsIdentity::generate();
            if (!credential)
            {
                read.ok = false;
                return;
            }
            read.ok = settings.tryMutateDetailed([&](OnlineServicesSettingsDoc& d) {
                // Checked again on the document the mutation works on, which may differ from the
                // one loaded above; an identity already stored must not be replaced.
                if (d.analyticsConsentStatus == ConsentStatus::Granted && d.installationId.empty())
                {
                    d.installationId = credential->installationId;
                    d.installationDeletionProof = credential->deletionProof;
                }
            }) == FileOpResult::Ok;
            if (!read.ok)
                return;
        }
        read.doc = settings.doc;
        read.state = settings.state;
    });
    if (gate == FileOpResult::Failed)
    {
        read.ok = true;
        read.state = LoadState::Unreadable;
        read.doc = {};
        read.doc.analyticsConsentStatus = ConsentStatus::Denied;
    }
    else if (gate == FileOpResult::Busy)
    {
        // Busy is temporary. timerTick drops a read that is not ok, keeps the document in memory
        // and asks again.
        read.ok = false;
    }
}

// One consent choice, carried out on a background thread: record() puts it into the journal,
// apply() replays the journal into the settings, and awaitUploadBarrier() waits for uploads. The
// job owns copies of its inputs and shares only the result, the cancellation flag and the deletion
// service, so it does not touch the processor that posted it.
struct ConsentJob
{
    std::shared_ptr<ProcessorAnalytics::AnalyticsTransitionResult> result;
    juce::File settingsFile;
    juce::File queueFolder;
    bool share = false;
    bool deleteExistingData = false;
    bool eraseAndKeepSharing = false;
    std::pair<std::uint64_t, std::string> expected;
    AnalyticsDeletionService* service = nullptr;
    std::shared_ptr<const std::atomic<bool>> cancelled;
    std::string intentId;
    std::string proofCandidate;

    // share is tested first: with it set, eraseAndKeepSharing picks between the two granting
    // actions, and deleteExistingData matters only for a stop.
    std::string action() const
    {
        if (share)
            return eraseAndKeepSharing ? "erase_keep" : "grant";
        return deleteExistingData ? "stop_delete" : "stop";
    }

    // Retries only while the gate is Busy. An unreadable journal or a refused append ends the loop
    // with false. The intent is taken by value because a proof may be filled in before it is
    // appended.
    bool record(PrivacyIntent intent) const
    {
        bool recorded = false;
        const auto deadline = SteadyClock::now() + kConsentDeadline;
        while (true)
        {
            const auto gate = OnlineServicesSettingsFile::withPrivacyIntentGate(settingsFile, [&] {
                std::vector<PrivacyIntent> journal;
                if (!OnlineServicesSettingsFile::readPrivacyIntents(settingsFile, journal))
                    return;
                // The document may no longer hold the proof of the identity to delete, for
                // instance after an earlier choice replaced that identity. An earlier intent for
                // the same identity may still carry it, so the first one found is copied.
                if ((intent.action == "stop_delete" || intent.action == "erase_keep")
                    && intent.expectedDeletionProof.empty())
                    for (const auto& earlier : journal)
                        if (earlier.expectedInstallationId == intent.expectedInstallationId
                            && !earlier.expectedDeletionProof.empty())
                        {
                            intent.expectedDeletionProof = earlier.expectedDeletionProof;
                            break;
                        }
                // Checks the intent (id, action, proof against identity) before it takes an order.
                recorded = OnlineServicesSettingsFile::appendPrivacyIntent(settingsFile, intent);
            });
            if (gate != FileOpResult::Busy || SteadyClock::now() >= deadline || cancelledBy(cancelled))
                return recorded;
            std::this_thread::sleep_for(kRetryWait);
        }
    }

    // Replays the journal and loads the resulting document under the same gate, so the result
    // includes this choice. step stays Busy when the gate is taken, the replay is busy or the load
    // fails, and those cases are retried until the deadline or cancellation. A failed gate or
    // replay ends at once with false, leaving the intent in the journal.
    bool apply() const
    {
        const auto deadline = SteadyClock::now() + kConsentDeadline;
        while (true)
        {
            enum class Step { Busy, Applied, Failed } step = Step::Busy;
            const auto gate = OnlineServicesSettingsFile::withPrivacyIntentGate(settingsFile, [&] {
                const auto replay = replayPrivacyIntentsUnderGate(settingsFile, queueFolder, {},
                                                                  ProcessorAnalytics::kDeletionRetryMs, {}, *service);
                if (replay == FileOpResult::Failed)
                {
                    step = Step::Failed;
                    return;
                }
                if (replay == FileOpResult::Busy)
                    return;
                OnlineServicesSettingsFile settings(settingsFile);
                if (!settings.tryLoad())
                    return;
                result->doc = settings.doc;
                result->state = settings.state;
                step = Step::Applied;
            });
            if (gate == FileOpResult::Failed || step != Step::Busy)
                return step == Step::Applied;
            std::this_thread::sleep_for(kRetryWait);
            if (SteadyClock::now() >= deadline || cancelledBy(cancelled))
                return false;
        }
    }

    // Passes through the upload barrier with an empty callback, since only getting through
    // matters. This alone sets ok to true, so a choice already applied is still reported as
    // unsuccessful when the barrier stays taken until the deadline.
    void awaitUploadBarrier() const
    {
        const auto deadline = SteadyClock::now() + kConsentDeadline;
        while (true)
        {
            result->ok = AnalyticsUploadWorker::withUploadBarrier(queueFolder, [] {});
            if (result->ok)
                return;
            std::this_thread::sleep_for(kRetryWait);
            if (SteadyClock::now() >= deadline || cancelledBy(cancelled))
                return;
        }
    }

    void run() const
    {
        PrivacyIntent intent;
        intent.intentId = intentId;
        intent.action = action();
        intent.expectedGeneration = expected.first;
        intent.expectedInstallationId = expected.second;
        if (deleteExistingData || eraseAndKeepSharing)
            intent.expectedDeletionProof = proofCandidate;

        const bool recorded = record(intent);
        // The settings change only after the choice is in the journal. When recording fails, doc
        // and state keep their initial values, so timerTick can tell that no document was
        // delivered.
        const bool applied = recorded && !cancelledBy(cancelled) && apply();
        if (recorded && !applied)
        {
            // The intent stays journalled for a later replay; until then nothing is shared.
            result->doc.analyticsConsentStatus = ConsentStatus::Denied;
            result->state = LoadState::Unreadable;
        }
        if (applied && !cancelledBy(cancelled))
            awaitUploadBarrier();
        // Stored last, with release order: timerTick reads the other result fields only after its
        // acquire load has seen done.
        result->done.store(true, std::memory_order_release);
    }
};

} // namespace

ProcessorAnalytics::ProcessorAnalytics(Config c)
    : onlineServicesSettings(OnlineServicesSettingsFile::inFolder(c.userDataFolder)), config(std::move(c))
{
    // Nothing is counted until a settings read has decided that sharing runs.
    analyticsRecorder.recording = false;
}

ProcessorAnalytics::~ProcessorAnalytics()
{
    shutdown();
}

juce::File ProcessorAnalytics::settingsPath() const
{
    return OnlineServicesSettingsFile::inFolder(config.userDataFolder);
}

juce::File ProcessorAnalytics::queueFolder() const
{
    return config.userDataFolder.getChildFile(AnalyticsUploadWorker::kQueueFolderName);
}

AnalyticsDeletionService& ProcessorAnalytics::deletionService() const
{
    return config.deletionService != nullptr ? *config.deletionService : analyticsDeletionService();
}

std::uint32_t ProcessorAnalytics::millisecondCounter() const
{
    return config.millisecondCounter ? config.millisecondCounter() : juce::Time::getMillisecondCounter();
}

void ProcessorAnalytics::setTimerInterval(int milliseconds) const
{
    if (config.setTimerInterval)
        config.setTimerInterval(milliseconds);
}

void ProcessorAnalytics::start()
{
    // Made here, on the message thread, before any background thread can use them; the job threads
    // come after them, so at exit they end before these go.
    uploadBarrierMutex();
    deletionService();
    if (threadsLease == nullptr)
        threadsLease = std::make_unique<OnlineServicesThreadsLease>();

    analyticsRecorder.recording = false;
    {
        const std::lock_guard lock(analyticsProcessorsMutex);
        analyticsProcessors.push_back(this);
        listed = true;
        setInteractionRecorder(&analyticsRecorder);
        setSurfaceObservationRecorder(&analyticsRecorder);
    }
    // The settings file is first read on the job thread; its result starts the deletion workers
    // and, once the main window has been opened, the pipeline.
    requestAnalyticsSettingsRead();
}

void ProcessorAnalytics::shutdown()
{
    if (listed)
    {
        const std::lock_guard lock(analyticsProcessorsMutex);
        analyticsProcessors.erase(std::remove(analyticsProcessors.begin(), analyticsProcessors.end(), this),
                                  analyticsProcessors.end());
        listed = false;
        // The reports move to the newest remaining processor or to none. Leaving them as they are
        // would keep a pointer to a recorder that is about to go.
        ProcessorAnalytics* const last = analyticsProcessors.empty() ? nullptr : analyticsProcessors.back();
        setInteractionRecorder(last != nullptr ? &last->analyticsRecorder : nullptr);
        setSurfaceObservationRecorder(last != nullptr ? &last->analyticsRecorder : nullptr);
    }
    std::unique_ptr<CounterSnapshot> last;
    // Made before the pipeline stops, because stopAnalyticsPipeline clears the counters. This is
    // the one place that passes a final snapshot; the other stops discard counts not yet handed
    // over.
    if (analyticsRecorder.recording && analyticsUploadWorker != nullptr)
        last = makeSnapshot();
    analyticsRecorder.recording = false;
    stopAnalyticsPipeline(std::move(last));
    // A check in flight is cancelled and waited for only so long.
    updateChecker.reset();
}

std::unique_ptr<CounterSnapshot> ProcessorAnalytics::makeSnapshot() const
{
    auto snapshot = std::make_unique<CounterSnapshot>();
    snapshot->counters = analyticsCounters;
    snapshot->surfaces = surfaceTracker;
    snapshot->createdAtUnixSeconds = nowUnixSeconds();
    // Read as signed, so that a counter below its saved value is reported as 0: 1250 against 1000
    // gives 250, while 900 against 1000 gives -100 and so 0.
    const auto midi = static_cast<std::int32_t>(midiEventCount - midiEventCountAtSnapshot);
    snapshot->midiEventCount = midi > 0 ? static_cast<std::uint32_t>(midi) : 0u;
    return snapshot;
}

void ProcessorAnalytics::takeMinuteSnapshot()
{
    if (!analyticsRecorder.recording)
        return;
    const std::uint32_t now = millisecondCounter();
    if (now - lastSnapshotMs < kSnapshotIntervalMs)
        return;
    // Set before the push, so with a full queue the next attempt comes a whole interval later and
    // not on the next tick.
    lastSnapshotMs = now;
    const auto snapshot = makeSnapshot();
    // A full queue keeps the counts, so they arrive with the next snapshot.
    if (!analyticsQueue->push(*snapshot))
        return;
    // Counters, surface counts and the MIDI mark move on together, and only after the queue took
    // the snapshot. Leaving one out would count its events twice.
    analyticsCounters.reset();
    surfaceTracker.resetCounts();
    midiEventCountAtSnapshot = midiEventCount;
}

// Collects finished background work on the timer's thread: first the update stamp, then either the
// consent change or the settings read, and last the snapshot. Each acquire load pairs with the
// job's release store, so the result fields need no lock.
void ProcessorAnalytics::timerTick()
{
    if (deferredUpdateCheck != nullptr && deferredUpdateCheck->finished.load(std::memory_order_acquire))
    {
        const auto check = std::move(deferredUpdateCheck);
        auto callback = std::move(deferredUpdateCallback);
        deferredUpdateCheck.reset();
        // A moved-from std::function is left in an unspecified state, so it is emptied explicitly.
        deferredUpdateCallback = nullptr;
        if (check->due)
            updateChecker = startUpdateChecker(std::move(callback), check->checkTime, check->previousCheck);
        if (pendingConsentChange == nullptr)
            setTimerInterval(kTimerIntervalMs);
    }

    if (pendingConsentChange != nullptr)
    {
        if (pendingConsentChange->done.load(std::memory_order_acquire))
        {
            const auto result = std::move(pendingConsentChange);
            pendingConsentChange.reset();
            auto callback = std::move(consentChangeCallback);
            consentChangeCallback = nullptr;
            // Set before refreshAnalyticsFromDisk below, which will not start a pipeline while
            // paused. A failed stop or erase therefore stays paused, whatever the document says.
            analyticsPaused = result->ok ? false : result->keepPausedOnFailure;
            if (result->state != LoadState::NotLoaded)
            {
                onlineServicesSettings.doc = result->doc;
                onlineServicesSettings.state = result->state;
            }
            refreshAnalyticsFromDisk();
            requestAnalyticsSettingsRead();
            setTimerInterval(kTimerIntervalMs);
            // Called last, with the pending fields already empty, so the callback can itself
            // request another change without being turned down.
            if (callback)
                callback(result->ok);
        }
    }
    else
    {
        // Reached only while no consent change is pending, so a read cannot replace the document
        // in the middle of a change.
        if (pendingSettingsRead != nullptr && pendingSettingsRead->done.load(std::memory_order_acquire))
        {
            const auto read = std::move(pendingSettingsRead);
            pendingSettingsRead.reset();
            // A read asked for before the main window first opened cannot know the identity the
            // opening may have stored: dropped.
            if (read->ok && (read->editorOpened || !editorOpened))
            {
                onlineServicesSettings.doc = read->doc;
                onlineServicesSettings.state = read->state;
                refreshAnalyticsFromDisk();
            }
        }
        // Asked for again on each tick without a pending change, which is how changes made to the
        // file by other instances arrive. A read still in progress is not doubled.
        requestAnalyticsSettingsRead();
    }

    takeMinuteSnapshot();
}

void ProcessorAnalytics::requestAnalyticsSettingsRead()
{
    if (pendingSettingsRead != nullptr)
        return;
    auto read = std::make_shared<AnalyticsSettingsRead>();
    read->editorOpened = editorOpened;
    pendingSettingsRead = read;
    // The job captures copies and the shared result, not this object. Resetting
    // pendingSettingsRead therefore discards the outcome without stopping the job.
    analyticsReadJobs().post([read, settingsFile = settingsPath(), queue = queueFolder(), service = &deletionService()] {
        runSettingsRead(*read, settingsFile, queue, *service);
        read->done.store(true, std::memory_order_release);
    });
}

void ProcessorAnalytics::startAnalyticsDeletionWorker(const std::string& installationId)
{
    const auto& proofs = onlineServicesSettings.doc.pendingDeletionProofs;
    const auto proof = proofs.find(installationId);
    deletionService().ensure(settingsPath(), queueFolder(), installationId, {}, kDeletionRetryMs, {},
                             proof != proofs.end() ? proof->second : std::string());
}

void ProcessorAnalytics::startPipeline(const OnlineServicesSettingsDoc& doc)
{
    // Ends any earlier worker and clears the counters, so counts gathered under one identity are
    // not sent under the next.
    stopAnalyticsPipeline(nullptr);
    analyticsUploadWorker = std::make_unique<AnalyticsUploadWorker>(
        analyticsQueue, queueFolder(), settingsPath(), doc.installationId, newSessionId(), config.runtimeFormat,
        doc.analyticsConsentCopyVersion, doc.analyticsConsentGeneration, AnalyticsUploadWorker::Sender{},
        config.serviceAddress);
    analyticsUploadWorker->start();
    activeInstallationId = doc.installationId;
    activeConsentGeneration = doc.analyticsConsentGeneration;
    // The first snapshot comes a minute after the start.
    lastSnapshotMs = millisecondCounter();
    analyticsRecorder.recording = true;
}

// Works on the document in memory and opens no file itself. Three cases follow: an unchanged
// pipeline goes on, a wanted one that is not running starts, and anything else stops, then
// restarts if still wanted. For example, a worker started under generation 4 is replaced when the
// document says 5, even with the same identity.
void ProcessorAnalytics::refreshAnalyticsFromDisk()
{
    const OnlineServicesSettingsDoc doc = onlineServicesSettings.doc;
    const LoadState state = onlineServicesSettings.state;
    const bool wanted = editorOpened && !analyticsPaused && state == LoadState::Loaded
                        && doc.analyticsConsentStatus == ConsentStatus::Granted && !doc.installationId.empty();
    const bool running = analyticsUploadWorker != nullptr;
    if (wanted && running && activeInstallationId == doc.installationId
        && activeConsentGeneration == doc.analyticsConsentGeneration)
    {
        // The same identity and generation: counting goes on.
    }
    else if (wanted && !running)
    {
        startPipeline(doc);
    }
    else
    {
        analyticsRecorder.recording = false;
        if (running)
            stopAnalyticsPipeline(nullptr);
        if (wanted)
            startPipeline(doc);
    }
    // Independent of consent and of the main window: queued deletions are handed to the service on
    // each refresh with a loaded document, even while nothing is shared.
    if (state == LoadState::Loaded)
        for (const auto& id : doc.pendingDeletionIds)
            startAnalyticsDeletionWorker(id);
}

// Detaches the worker and its queue from this object and lets a retirement job finish them, so the
// caller does not wait for the thread. With a final snapshot, the job writes out whatever was
// still waiting, then that snapshot; with null, waiting counts are dropped.
void ProcessorAnalytics::stopAnalyticsPipeline(std::unique_ptr<CounterSnapshot> finalSnapshot)
{
    if (analyticsUploadWorker != nullptr)
    {
        analyticsUploadWorker->requestStop();
        std::shared_ptr<AnalyticsUploadWorker> worker(std::move(analyticsUploadWorker));
        std::shared_ptr<AnalyticsCollectionQueue> queue = std::move(analyticsQueue);
        // The retiring worker still reads the old queue, so the next pipeline needs a new one.
        // Sharing it would mix counts of two identities.
        analyticsQueue = std::make_shared<AnalyticsCollectionQueue>();
        std::shared_ptr<CounterSnapshot> last(std::move(finalSnapshot));
        // The worker is joined here, off the message thread: its stop cancels a request in flight
        // and waits only so long.
        analyticsRetirementJobs().post([worker, queue, last, cancelled = analyticsRetirementJobs().cancellationFlag()] {
            const bool ended = worker->stop();
            // The old queue is read only once its reader has ended.
            if (last == nullptr || !ended)
                return;
            // A settings read or another instance may hold the settings for a moment; the counts
            // are kept rather than lost to that.
            const auto persist = [&](const CounterSnapshot& snapshot) {
                const auto deadline = SteadyClock::now() + kConsentDeadline;
                bool busy = false;
                // Retried only while no file was written and the reason was busy; any other
                // failure gives up this snapshot. Each snapshot has its own deadline.
                while (worker->persistSnapshot(snapshot, busy) == juce::File() && busy
                       && SteadyClock::now() < deadline && !cancelledBy(cancelled))
                    std::this_thread::sleep_for(kRetryWait);
            };
            // The oldest counts first: the snapshot the stopped thread had taken but not written.
            if (const auto unwritten = worker->takeUnwrittenSnapshot())
                persist(*unwritten);
            auto waiting = std::make_unique<CounterSnapshot>();
            while (queue->pop(*waiting))
                persist(*waiting);
            persist(*last);
        });
    }
    // Done even when no worker was running, so the next pipeline starts from zero and the MIDI
    // count starts from the current value.
    activeInstallationId.clear();
    analyticsCounters.reset();
    surfaceTracker.reset();
    midiEventCountAtSnapshot = midiEventCount;
}

void ProcessorAnalytics::noteEditorOpened()
{
    // Only the first opening matters. From then on a read may create an identity, and
    // refreshAnalyticsFromDisk may start the pipeline.
    if (editorOpened)
        return;
    editorOpened = true;
    // The identity is made by the read on its job thread, never here; a read asked for before the
    // opening would be dropped anyway, so a new one replaces it at once.
    pendingSettingsRead.reset();
    requestAnalyticsSettingsRead();
}

void ProcessorAnalytics::changeAnalyticsConsentAsync(bool share, bool deleteExistingData, bool eraseAndKeepSharing,
                                                     ExpectedState expected, std::function<void(bool)> done)
{
    // One change at a time: a second request is answered false at once and leaves the first one
    // running.
    if (pendingConsentChange != nullptr)
    {
        if (done)
            done(false);
        return;
    }
    const bool callerGaveExpected = expected.has_value();
    // Without a state from the caller, the choice refers to the identity and generation in memory
    // at this moment.
    if (!expected)
        expected = std::make_pair(onlineServicesSettings.doc.analyticsConsentGeneration,
                                  onlineServicesSettings.doc.installationId);

    // Sharing stops here before the job is posted. The order matters: counting ends first, the
    // pause blocks a restart, and dropping the pending read keeps its older document from being
    // used. The null snapshot discards counts not yet handed over.
    analyticsRecorder.recording = false;
    analyticsPaused = true;
    pendingSettingsRead.reset();
    stopAnalyticsPipeline(nullptr);

    auto result = std::make_shared<AnalyticsTransitionResult>();
    // The condition groups as (!share || eraseAndKeepSharing) ? true : callerGaveExpected. A
    // failed stop or erase stays paused; a failed plain grant resumes the previous state unless
    // the caller named the state it expected.
    result->keepPausedOnFailure = !share || eraseAndKeepSharing ? true : callerGaveExpected;
    pendingConsentChange = result;
    consentChangeCallback = std::move(done);

    ConsentJob job;
    job.result = result;
    job.settingsFile = settingsPath();
    job.queueFolder = queueFolder();
    job.share = share;
    job.deleteExistingData = deleteExistingData;
    job.eraseAndKeepSharing = eraseAndKeepSharing;
    job.expected = *expected;
    job.service = &deletionService();
    job.cancelled = analyticsBackgroundJobs().cancellationFlag();
    job.intentId = juce::Uuid().toString().toStdString();
    // The proof in memory belongs to the identity in memory. If the caller expects another
    // identity, the candidate stays empty, and record() may find the right proof in the journal.
    if (onlineServicesSettings.doc.installationId == expected->second)
        job.proofCandidate = onlineServicesSettings.doc.installationDeletionProof;
    analyticsBackgroundJobs().post([job] { job.run(); });

    setTimerInterval(kFastTimerIntervalMs);
}

std::unique_ptr<UpdateChecker> ProcessorAnalytics::startUpdateChecker(
    std::function<void(const std::string&)> onNewerVersion, std::int64_t checkTime,
    std::optional<std::int64_t> previousCheck)
{
    // The outcome callback captures the path and times by value and no pointer to this object, so
    // recording an outcome does not depend on the processor.
    auto checker = std::make_unique<UpdateChecker>(
        config.serviceAddress, std::move(onNewerVersion),
        [settingsFile = settingsPath(), checkTime, previousCheck](const UpdateChecker::Outcome& outcome) {
            recordUpdateOutcome(settingsFile, checkTime, previousCheck, outcome);
        },
        config.postToMessageThread);
    checker->start();
    return checker;
}

void ProcessorAnalytics::checkForUpdateIfDue(std::function<void(const std::string&)> onNewerVersion)
{
    const std::int64_t now = nowUnixSeconds();
    const juce::String key = settingsPath().getFullPathName();
    {
        const std::lock_guard lock(updateFallbackMutex);
        // Two times can hold the check back: the one this process noted and the stamp in the
        // loaded document. Both are tested and the new time is noted under one lock, so two
        // windows cannot both pass.
        if (const auto found = updateFallbackTimes.find(key);
            found != updateFallbackTimes.end() && !isUpdateCheckDue(now, found->second))
            return;
        if (const auto& stamp = onlineServicesSettings.doc.lastUpdateCheckUnixSeconds;
            stamp && !isUpdateCheckDue(now, *stamp))
            return;
        // Marks the check as started in this process while the file is being stamped, so a second
        // window meanwhile does not start another.
        updateFallbackTimes[key] = now;
    }

    // The stamp is written on the settings-read job thread, never here: writing the file syncs it.
    auto check = std::make_shared<DeferredUpdateCheck>();
    check->checkTime = now;
    deferredUpdateCheck = check;
    deferredUpdateCallback = std::move(onNewerVersion);
    analyticsReadJobs().post([check, key, settingsFile = settingsPath(), now] {
        const auto deadline = SteadyClock::now() + kStampDeadline;
        OnlineServicesSettingsFile settings(settingsFile);
        // Tells whether the callback ran at all. Without it, a file that stayed busy would look
        // the same as a check that is due, since due starts as true.
        bool changeRan = false;
        bool due = true;
        std::optional<std::int64_t> previous;
        FileOpResult result = FileOpResult::Busy;
        while (true)
        {
            result = settings.tryMutateDetailed([&](OnlineServicesSettingsDoc& doc) {
                changeRan = true;
                stampUpdateCheck(doc, now, due, previous);
            });
            if (result != FileOpResult::Busy || SteadyClock::now() >= deadline)
                break;
            std::this_thread::sleep_for(kRetryWait);
        }
        // Tested before the result, because the decision that no check is due stands whether or
        // not the write succeeded.
        if (changeRan && !due)
        {
            // Another instance checked within the day; its stamp in the file says so.
            check->due = false;
            const std::lock_guard lock(updateFallbackMutex);
            updateFallbackTimes.erase(key);
        }
        else if (result == FileOpResult::Ok)
        {
            // The earlier stamp travels with the check to recordUpdateOutcome, since the file now
            // holds the new time. The stamp also replaces the fallback entry, which is erased.
            check->previousCheck = previous;
            const std::lock_guard lock(updateFallbackMutex);
            updateFallbackTimes.erase(key);
        }
        // Failed, or busy for the whole wait: the check runs without a stamp in the file, and this
        // process's fallback time keeps it from running again today.
        check->finished.store(true, std::memory_order_release);
    });
    // The checker is started by timerTick once the stamp job has finished; the fast interval keeps
    // that wait short.
    setTimerInterval(kFastTimerIntervalMs);
}

} // namespace zavrin::ui
