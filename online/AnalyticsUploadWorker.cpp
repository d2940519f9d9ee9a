/*
 * Drains counter snapshots from a shared queue on one background thread, writes each as a JSON
 * batch file and posts the files to the service. run pops a snapshot, persistSnapshot writes it if
 * the settings still grant consent, and folderPass hands the file to attemptUpload under the
 * upload barrier. A periodic pass prunes the folder and tries the files left in it. Consent is
 * checked twice, before the write and again before the request, because it may change while a file
 * waits on disk.
 */
#include "online/AnalyticsUploadWorker.h"

#include "online/PrivateFiles.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <set>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace zavrin
{

std::vector<std::size_t> selectQueueFilesToRemove(const std::vector<QueuedBatchInfo>& infos, std::int64_t now,
                                                  std::int64_t maxAgeSeconds, std::int64_t maxTotalBytes)
{
    std::vector<bool> remove(infos.size(), false);
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; i < infos.size(); ++i)
    {
        // A file exactly maxAgeSeconds old is still kept, as the comparison is strict.
        if (infos[i].modifiedAtUnixSeconds < now - maxAgeSeconds)
            remove[i] = true;
        else
            kept.push_back(i);
    }
    // The sort is stable, so files with equal times keep the order of infos and the lower index
    // gets the budget first.
    std::stable_sort(kept.begin(), kept.end(), [&infos](std::size_t a, std::size_t b) {
        return infos[a].modifiedAtUnixSeconds > infos[b].modifiedAtUnixSeconds;
    });
    std::uint64_t total = 0;
    // A negative limit would turn into a huge unsigned number, so it is raised to 0 first.
    const auto budget = static_cast<std::uint64_t>(std::max<std::int64_t>(maxTotalBytes, 0));
    for (const std::size_t i : kept)
    {
        // A file that does not fit is passed over without ending the loop, so a smaller, older one
        // may still be kept. With a budget of 10 and sizes 6, 5 and 3 from newest to oldest, 6
        // stays, 5 goes (11 > 10) and 3 stays (9).
        if (total + infos[i].sizeBytes > budget)
            remove[i] = true;
        else
            total += infos[i].sizeBytes;
    }
    std::vector<std::size_t> indices;
    for (std::size_t i = 0; i < remove.size(); ++i)
        if (remove[i])
            indices.push_back(i);
    return indices;
}

} // namespace zavrin

namespace zavrin::ui
{
namespace
{

using FileOpResult = OnlineServicesSettingsFile::FileOpResult;

// Returns a finished list rather than an iterator, so callers can delete files while they go
// through it. A missing folder gives an empty list.
std::vector<juce::File> queuedFiles(const juce::File& folder)
{
    std::vector<juce::File> files;
    if (!folder.isDirectory())
        return files;
    for (const auto& entry : juce::RangedDirectoryIterator(folder, false, "*.json", juce::File::findFiles))
        files.push_back(entry.getFile());
    return files;
}

// Closes and unlocks the lock file however the guarded function ends.
struct HandleGuard
{
    int fd;
    // The explicit unlock releases the lock even if a forked child still has a copy of the
    // descriptor; closing alone would leave it held until that copy is closed too.
    ~HandleGuard()
    {
        ::flock(fd, LOCK_UN);
        ::close(fd);
    }
};

} // namespace

// One mutex serves every queue folder, so workers on different folders also exclude each other.
std::mutex& uploadBarrierMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The constructor fills the paths, identity and consent fields before the thread starts and
// nothing here changes them later, which is why they are read without a lock.
struct AnalyticsUploadWorker::State
{
    std::shared_ptr<AnalyticsCollectionQueue> queue;
    juce::File queueFolder;
    juce::File settingsPath;
    std::string installationId;
    std::string sessionId;
    std::string writerVersion = kOnlineServicesWriterVersion;
    RuntimeFormat runtimeFormat;
    std::int32_t consentCopyVersion;
    std::uint64_t consentGeneration;
    Sender sender;
    std::string serviceAddress;
    std::shared_ptr<WorkerSignal> signal = std::make_shared<WorkerSignal>();

    // Guards backoff, sentFiles, status and unwritten. It is not held during a request, so
    // status() does not wait for the network.
    mutable std::mutex stateMutex;
    RetryBackoff backoff;
    // Files the service accepted that could not be removed at once; removed, never sent again.
    std::set<std::string> sentFiles;
    ServiceStatus status = ServiceStatus::Waiting;
    // Used by the thread alone. Starting at 0 makes the first round go over the folder, which
    // picks up files left from an earlier run.
    std::int64_t nextMaintenanceMs = 0;
    // A snapshot taken from the queue that the thread could not write before it was stopped.
    std::unique_ptr<CounterSnapshot> unwritten;
    int busyRetries = AnalyticsUploadWorker::kBusyRetries;
    // Waits for held settings that ran out, the snapshot being kept for a later pass.
    std::atomic<std::uint32_t> busyWaitsGivenUp{0};

    // A supplied sender takes the place of the HTTP request, so it needs no address.
    bool canSend() const { return sender != nullptr || isUsableServiceAddress(serviceAddress); }

    void setStatus(ServiceStatus s)
    {
        const std::lock_guard lock(stateMutex);
        status = s;
    }

    // Runs reader on the settings under the privacy-intent gate and the settings lock, and only
    // while no privacy choice waits in the journal; lastOrder is the journal's last order number.
    // False when the gate or the settings file was held by another thread or instance, or a choice
    // still waits to be applied: the settings will say more a moment later.
    bool withSettledSettings(const std::function<void(const OnlineServicesSettingsDoc&, std::uint64_t)>& reader)
    {
        bool settingsBusy = false;
        const auto gate = OnlineServicesSettingsFile::withPrivacyIntentGate(settingsPath, [&] {
            std::vector<OnlineServicesSettingsFile::PrivacyIntent> intents;
            std::uint64_t lastOrder = 0;
            // A journal that cannot be read leaves settingsBusy false: reader does not run, but
            // callers are not told to wait either.
            if (!OnlineServicesSettingsFile::readPrivacyIntents(settingsPath, intents)
                || !OnlineServicesSettingsFile::readPrivacyChoiceOrder(settingsPath, lastOrder))
                return;
            // The waiting choice may be a withdrawal that the settings do not show yet, so their
            // consent is not acted on until it has been applied.
            if (!intents.empty())
            {
                settingsBusy = true;
                return;
            }
            OnlineServicesSettingsFile settings(settingsPath);
            settings.tryWithLockedDoc([&](const OnlineServicesSettingsDoc& d) { reader(d, lastOrder); });
            // Only NotLoaded is taken to mean that the settings were held elsewhere; any other
            // state counts as settled, and a caller learns from its own variables whether reader
            // ran.
            settingsBusy = settings.state == OnlineServicesSettingsFile::LoadState::NotLoaded;
        });
        return gate != FileOpResult::Busy && !settingsBusy;
    }

    // Checks no consent itself; persistSnapshot calls it from inside the settings lock, after its
    // checks. For generation 3 the name starts with "g3-", which attemptUpload later compares with
    // the generation then current.
    juce::File writeBatchToDisk(const TelemetryBatchDoc& batch)
    {
        queueFolder.createDirectory();
        const juce::File file =
            queueFolder.getChildFile("g" + juce::String(consentGeneration) + "-" + juce::String(batch.batchId) + ".json");
        // Batches carry the installation identity, so they are owner-only like the other private files.
        return writePrivate(file, batchText(batch)) ? file : juce::File();
    }

    // The batch is built before the gate is taken, so the settings are held only for the checks
    // and the write. An empty result with busy false is final: there were no events, the consent
    // no longer fits or the write failed.
    juce::File persistSnapshot(const CounterSnapshot& snapshot, bool* busy = nullptr)
    {
        TelemetryBatchDoc batch;
        batch.events = batchEventsFor(snapshot);
        // busy is not written on this path, so callers set it to false beforehand.
        if (batch.events.empty())
            return {};
        batch.writerVersion = writerVersion;
        batch.installationId = installationId;
        batch.sessionId = sessionId;
        batch.runtimeFormat = runtimeFormat;
        batch.consentCopyVersion = consentCopyVersion;
        batch.batchId = juce::Uuid().toString().toStdString();
        batch.createdAtUnixSeconds = snapshot.createdAtUnixSeconds;

        juce::File written;
        const bool settled = withSettledSettings([&](const OnlineServicesSettingsDoc& d, std::uint64_t lastOrder) {
            const auto& pending = d.pendingDeletionIds;
            // An order above the journal's last one means the settings record a choice the journal
            // does not, so nothing is written on their word. Identity and generation must still be
            // those this worker was built with; a worker left from an earlier consent therefore
            // writes nothing, even when consent has been granted again under a new generation.
            if (d.privacyChoiceOrder > lastOrder || d.analyticsConsentStatus != ConsentStatus::Granted
                || installationId.empty() || d.analyticsConsentGeneration != consentGeneration
                || d.installationId != installationId
                || std::find(pending.begin(), pending.end(), installationId) != pending.end())
                return;
            written = writeBatchToDisk(batch);
        });
        if (busy != nullptr)
            *busy = !settled;
        return written;
    }

    void pruneQueue()
    {
        const auto files = queuedFiles(queueFolder);
        std::vector<QueuedBatchInfo> infos;
        // infos[i] describes files[i], so the indices returned below are valid for files as well.
        for (const auto& file : files)
            infos.push_back({file.getLastModificationTime().toMilliseconds() / 1000,
                             static_cast<std::uint64_t>(std::max<juce::int64>(file.getSize(), 0))});
        for (const std::size_t i :
             selectQueueFilesToRemove(infos, nowMs() / 1000, kMaxQueueAgeSeconds, kMaxQueueBytes))
            files[i].deleteFile();
    }

    // Works in three steps: a file already accepted is only removed, then file and settings are
    // checked under the gate, and the request is made after the gate is released, so a slow
    // service does not block users of the settings.
    void attemptUpload(const juce::File& file)
    {
        const std::string path = file.getFullPathName().toStdString();
        {
            const std::lock_guard lock(stateMutex);
            if (sentFiles.count(path) != 0)
            {
                // Accepted by the service at an earlier pass: remove it, never send it twice.
                if (!file.existsAsFile() || file.deleteFile())
                    sentFiles.erase(path);
                return;
            }
        }

        // Stays empty unless every check in the callback passes, which also covers a gate that was
        // busy and a callback that never ran.
        std::string body;
        withSettledSettings([&](const OnlineServicesSettingsDoc& d, std::uint64_t lastOrder) {
            if (d.privacyChoiceOrder > lastOrder)
                return;
            // From here on, deleting and plainly returning mean different things. A file that
            // cannot be read, belongs to another or a pending identity, or comes from another
            // generation is deleted for good; one that merely may not be sent now stays for a
            // later pass.
            std::string text;
            TelemetryBatchDoc batch;
            if (!readPrivate(file, text) || !parseBatchText(text, batch))
            {
                file.deleteFile();
                return;
            }
            const auto& pending = d.pendingDeletionIds;
            if (batch.installationId != d.installationId
                || std::find(pending.begin(), pending.end(), batch.installationId) != pending.end())
            {
                file.deleteFile();
                return;
            }
            const juce::String name = file.getFileName();
            // The dash closes the number: with generation 1 the prefix "g1-" does not match a file
            // named "g12-...".
            const juce::String prefix = "g" + juce::String(d.analyticsConsentGeneration) + "-";
            // A name without the leading "g" states no generation, so it passes only while the
            // settings are still at generation 0.
            const bool passesUnnamed = d.analyticsConsentGeneration == 0 && !name.startsWith("g");
            if (!name.startsWith(prefix) && !passesUnnamed)
            {
                file.deleteFile();
                return;
            }
            // The file fits the settings, but consent or this worker may not. It is kept, since a
            // worker built for the current identity and generation can still send it.
            if (d.analyticsConsentStatus != ConsentStatus::Granted || installationId.empty()
                || d.analyticsConsentGeneration != consentGeneration || d.installationId != installationId
                || batch.installationId != installationId)
                return;
            body = text;
        });
        if (body.empty() || signal->exitRequested())
            return;

        if (!canSend())
        {
            setStatus(ServiceStatus::NoServiceConfigured);
            return;
        }
        {
            // One backoff covers all files, so after a failure the rest of the pass returns here
            // without a request until the delay is over.
            const std::lock_guard lock(stateMutex);
            if (!backoff.mayTry(nowMs()))
                return;
        }
        const bool ok = sender ? sender(juce::String(body)) : postToTelemetryEndpoint(juce::String(body));
        if (!ok)
        {
            // A request that failed while the worker was being stopped does not lengthen the
            // delay, though the status still becomes Failed.
            const std::lock_guard lock(stateMutex);
            if (!signal->exitRequested())
                backoff.onFailure(nowMs());
            status = ServiceStatus::Failed;
            return;
        }
        // removed stays false when the settings are held and the callback does not run. The path
        // then goes into sentFiles, and the next pass deletes the file instead of posting it
        // again.
        bool removed = false;
        OnlineServicesSettingsFile settings(settingsPath);
        settings.tryWithLockedDoc([&](const OnlineServicesSettingsDoc&) { removed = file.deleteFile(); });
        const std::lock_guard lock(stateMutex);
        backoff.onSuccess();
        status = ServiceStatus::Sent;
        if (!removed && file.existsAsFile())
            sentFiles.insert(path);
    }

    bool postToTelemetryEndpoint(const juce::String& body)
    {
        // The length is counted in UTF-8 bytes, not characters: "é" is one character but two
        // bytes, and a character count would cut the body short.
        const juce::URL endpoint = juce::URL(juce::String(serviceAddress) + "/api/v1/telemetry/batches")
                                       .withPOSTData(juce::MemoryBlock(body.toRawUTF8(), body.getNumBytesAsUTF8()));
        const juce::String headers =
            juce::String("Content-Type: application/json\r\nUser-Agent: ") + kServiceUserAgent;
        const int code = signal->send(endpoint, true, {}, headers);
        // Any 2xx code counts as accepted: 204 gives true, 302 and 500 give false.
        return code >= 200 && code <= 299;
    }

    // The barrier is taken anew for each file, so another instance can get in between two files.
    // If it is held, the file is skipped and stays on disk for a later pass.
    void folderPass(const juce::File& file)
    {
        const juce::File folder = queueFolder;
        withUploadBarrier(folder, [this, &file] { attemptUpload(file); });
    }

    // Each round first empties the queue, then goes over the folder if that is due, and sleeps
    // only when the round got nothing done.
    void run(std::unique_ptr<CounterSnapshot> buffer)
    {
        // The buffer holds a popped snapshot not yet written: it goes before anything newer.
        bool holding = false;
        while (!signal->exitRequested())
        {
            bool drained = false;
            // holding is tested first so that pop does not run and overwrite the snapshot still in
            // the buffer.
            while (holding || (queue != nullptr && queue->pop(*buffer)))
            {
                holding = false;
                // A settings read of this or another instance holds the settings only for a moment;
                // the snapshot waits for it rather than being lost.
                bool busy = false;
                juce::File written = persistSnapshot(*buffer, &busy);
                // With the defaults this waits about 250 * 20 ms = 5 s. The exit flag is checked
                // between sleeps, so a stop is noticed after one step rather than after the whole
                // wait.
                for (int attempt = 0; busy && attempt < busyRetries && !signal->exitRequested(); ++attempt)
                {
                    std::this_thread::sleep_for(std::chrono::milliseconds(kBusyRetryWaitMs));
                    written = persistSnapshot(*buffer, &busy);
                }
                if (busy)
                {
                    // Still held after the wait: the counts stay in the buffer for the next pass (or,
                    // once stopped, for whoever retires the worker) instead of being overwritten.
                    holding = true;
                    if (!signal->exitRequested())
                        busyWaitsGivenUp.fetch_add(1);
                    break;
                }
                if (written != juce::File())
                    folderPass(written);
                // The snapshot has been written or finally refused by now and holding is false, so
                // there is nothing to hand over and a plain return is enough.
                if (signal->exitRequested())
                    return;
                drained = true;
            }
            if (signal->exitRequested())
                break;
            const std::int64_t now = nowMs();
            if (now >= nextMaintenanceMs)
            {
                bool attempted = false;
                if (queueFolder.getFullPathName().isNotEmpty() && queueFolder.isDirectory())
                {
                    // Pruning precedes the listing, so files past their age or over the budget are
                    // not uploaded first. If the barrier is held, pruning is left to a later pass.
                    withUploadBarrier(queueFolder, [this] { pruneQueue(); });
                    for (const auto& file : queuedFiles(queueFolder))
                    {
                        if (signal->exitRequested())
                            break;
                        folderPass(file);
                        attempted = true;
                    }
                }
                // Counted from the start of the pass: after one that took 15 s, the next is due 45
                // s later.
                nextMaintenanceMs = now + kFolderPassIntervalMs;
                // Snapshots may have arrived during the uploads, so the queue is looked at again
                // before sleeping. This does not spin, as the next folder pass has just been moved
                // a minute ahead.
                if (drained || attempted)
                    continue;
            }
            else if (drained)
                continue;
            signal->waitFor(kIdleWaitMs);
        }
        if (holding)
        {
            // Stopped before the settings came free: whoever retires the worker writes it.
            const std::lock_guard lock(stateMutex);
            unwritten = std::move(buffer);
        }
    }
};

AnalyticsUploadWorker::AnalyticsUploadWorker(std::shared_ptr<AnalyticsCollectionQueue> queue, juce::File queueFolder,
                                             juce::File settingsPath, std::string installationId,
                                             std::string sessionId, RuntimeFormat runtimeFormat,
                                             std::int32_t consentCopyVersion, std::uint64_t consentGeneration,
                                             Sender sender, std::string serviceAddress)
    : state(std::make_shared<State>())
{
    state->queue = std::move(queue);
    state->queueFolder = std::move(queueFolder);
    state->settingsPath = std::move(settingsPath);
    state->installationId = std::move(installationId);
    state->sessionId = std::move(sessionId);
    state->runtimeFormat = runtimeFormat;
    state->consentCopyVersion = consentCopyVersion;
    state->consentGeneration = consentGeneration;
    state->sender = std::move(sender);
    state->serviceAddress = std::move(serviceAddress);
    // Set before any upload is tried, so status() reports the missing service even if no batch is
    // ever written.
    if (!state->canSend())
        state->status = ServiceStatus::NoServiceConfigured;
}

AnalyticsUploadWorker::~AnalyticsUploadWorker()
{
    stop();
}

void AnalyticsUploadWorker::start()
{
    // The thread gets its own shared_ptr and not this, so State stays valid even if the thread
    // outlasts the join limit and the worker object is gone.
    auto s = state;
    thread.start("Zavrin Upload", s->signal,
                 [s] { s->run(std::make_unique<CounterSnapshot>()); });
}

bool AnalyticsUploadWorker::stop(int limitMs)
{
    return thread.stop(limitMs);
}

void AnalyticsUploadWorker::wake()
{
    state->signal->wake();
}

void AnalyticsUploadWorker::requestStop()
{
    state->signal->requestExit();
}

juce::File AnalyticsUploadWorker::persistSnapshot(const CounterSnapshot& snapshot)
{
    return state->persistSnapshot(snapshot);
}

juce::File AnalyticsUploadWorker::persistSnapshot(const CounterSnapshot& snapshot, bool& busy)
{
    return state->persistSnapshot(snapshot, &busy);
}

juce::File AnalyticsUploadWorker::writeBatchToDisk(const TelemetryBatchDoc& batch)
{
    return state->writeBatchToDisk(batch);
}

// The lock file lies beside the folder, as "analytics-queue.upload.lock" for "analytics-queue", so
// removing the folder does not remove the lock.
juce::File AnalyticsUploadWorker::uploadLockFileFor(const juce::File& queueFolder)
{
    return queueFolder.getSiblingFile(queueFolder.getFileName() + ".upload.lock");
}

// The mutex keeps out threads of this process and the file lock keeps out other processes. fn must
// not enter the barrier again, because trying a std::mutex the same thread already owns is
// undefined.
bool AnalyticsUploadWorker::withUploadBarrier(const juce::File& queueFolder, const std::function<void()>& fn)
{
    std::unique_lock process(uploadBarrierMutex(), std::try_to_lock);
    if (!process.owns_lock())
        return false;
    const juce::File parent = queueFolder.getParentDirectory();
    if (!parent.isDirectory() && !parent.createDirectory())
        return false;
    const std::string lockPath = uploadLockFileFor(queueFolder).getFullPathName().toStdString();
    // O_NOFOLLOW makes the open fail when the path is a symbolic link; that is reported like a
    // held barrier, and fn does not run.
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
    {
        ::close(fd);
        return false;
    }
    // Declared after the mutex lock, so the file lock is released first and the mutex last, also
    // when fn throws.
    const HandleGuard guard{fd};
    fn();
    return true;
}

void AnalyticsUploadWorker::pruneQueue()
{
    state->pruneQueue();
}

void AnalyticsUploadWorker::attemptUpload(const juce::File& file)
{
    state->attemptUpload(file);
}

bool AnalyticsUploadWorker::postToTelemetryEndpoint(const juce::String& body)
{
    return state->postToTelemetryEndpoint(body);
}

void AnalyticsUploadWorker::setBusyRetriesForTesting(int retries)
{
    state->busyRetries = retries;
}

std::uint32_t AnalyticsUploadWorker::busyWaitsGivenUp() const
{
    return state->busyWaitsGivenUp.load();
}

// The move leaves null behind, so the snapshot is handed over once and cannot be written twice.
std::unique_ptr<CounterSnapshot> AnalyticsUploadWorker::takeUnwrittenSnapshot()
{
    const std::lock_guard lock(state->stateMutex);
    return std::move(state->unwritten);
}

ServiceStatus AnalyticsUploadWorker::status() const
{
    const std::lock_guard lock(state->stateMutex);
    return state->status;
}

std::int64_t AnalyticsUploadWorker::retryDelayMs() const
{
    const std::lock_guard lock(state->stateMutex);
    return state->backoff.currentDelayMs();
}

} // namespace zavrin::ui
