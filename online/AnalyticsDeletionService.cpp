/*
 * Requests deletion of an installation's data, retrying until it succeeds or is stopped, then
 * removes the installation id from the settings file. ensure keeps one entry per settings file and
 * id and starts a worker, whose thread runs attempt under the upload barrier and then the
 * afterDeletion step. If the worker is still running, ensure only marks the entry, and the
 * supervisor thread later starts another worker if the settings still list the id. The service's
 * mutex guards the entries and the stopping flag.
 */
#include "online/AnalyticsDeletionService.h"

#include "online/AnalyticsIdentity.h"
#include "online/AnalyticsUploadWorker.h"
#include "online/OnlineServicesSettingsFile.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace zavrin::ui
{

// Shared by the worker and its thread's function, so it lives as long as either needs it. The
// constructor fills it before start; after that only status is reassigned.
struct AnalyticsDeletionWorker::State
{
    std::string installationId;
    std::string deletionProof;
    juce::File queueFolder;
    Sender sender;
    std::function<bool()> afterDeletion;
    std::int32_t retryMs = 60000;
    std::string serviceAddress;
    std::shared_ptr<WorkerSignal> signal = std::make_shared<WorkerSignal>();
    std::atomic<ServiceStatus> status{ServiceStatus::Waiting};

    bool attempt()
    {
        if (signal->exitRequested())
            return false;
        // A custom sender replaces the address and proof checks as well as the HTTP request.
        if (sender)
            return sender(installationId);
        if (!isUsableServiceAddress(serviceAddress))
        {
            status = ServiceStatus::NoServiceConfigured;
            return false;
        }
        // A current identity goes only with its own proof; an older one only without any.
        if (isVersion2Identity(installationId))
        {
            // The id must be "v2_" followed by the digest of the proof, so a proof that belongs to
            // another installation is not sent.
            if (deletionProof.empty() || "v2_" + AnalyticsIdentity::digestProof(deletionProof) != installationId)
                return false;
        }
        else if (!deletionProof.empty())
            return false;
        const juce::URL url(juce::String(serviceAddress) + "/api/v1/telemetry/installations/"
                            + juce::URL::addEscapeChars(juce::String(installationId), false));
        juce::String headers = juce::String("User-Agent: ") + kServiceUserAgent;
        if (!deletionProof.empty())
            headers << "\r\nX-Zavrin-Deletion-Proof: " << juce::String(deletionProof);
        const int code = signal->send(url, false, "DELETE", headers);
        return code >= 200 && code <= 299;
    }

    void run()
    {
        RetryBackoff backoff;
        while (!signal->exitRequested())
        {
            bool ok = false;
            // When withUploadBarrier returns false, the loop tries again after one second without
            // recording a failure, so the back-off delay does not grow.
            if (!AnalyticsUploadWorker::withUploadBarrier(queueFolder, [this, &ok] { ok = attempt(); }))
            {
                signal->waitFor(1000);
                continue;
            }
            // A success that arrives once exit is requested also ends here: afterDeletion is not
            // run, so the id is not removed from the settings.
            if (!ok || signal->exitRequested())
            {
                if (status != ServiceStatus::NoServiceConfigured)
                    status = ServiceStatus::Failed;
                // Without a usable address nothing is attempted: wait as long as back-off allows.
                backoff.onFailure(nowMs());
                signal->waitFor(static_cast<int>(backoff.currentDelayMs()));
                continue;
            }
            status = ServiceStatus::Sent;
            // From here on the deletion request is not repeated, only afterDeletion, every retryMs
            // until it returns true or exit is requested.
            while (!signal->exitRequested())
            {
                if (afterDeletion == nullptr || afterDeletion())
                    return;
                signal->waitFor(retryMs);
            }
            return;
        }
    }
};

AnalyticsDeletionWorker::AnalyticsDeletionWorker(std::string installationId, std::string deletionProof,
                                                 juce::File queueFolder, Sender sender,
                                                 std::function<bool()> afterDeletion, std::int32_t retryMs,
                                                 std::string serviceAddress)
    : state(std::make_shared<State>())
{
    state->installationId = std::move(installationId);
    state->deletionProof = std::move(deletionProof);
    state->queueFolder = std::move(queueFolder);
    state->sender = std::move(sender);
    state->afterDeletion = std::move(afterDeletion);
    state->retryMs = retryMs;
    state->serviceAddress = std::move(serviceAddress);
    // Set before the thread starts, so status reports the missing address even before the first
    // attempt.
    if (!state->sender && !isUsableServiceAddress(state->serviceAddress))
        state->status = ServiceStatus::NoServiceConfigured;
}

AnalyticsDeletionWorker::~AnalyticsDeletionWorker()
{
    thread.stop();
}

void AnalyticsDeletionWorker::start()
{
    auto s = state;
    thread.start("Zavrin Deletion", s->signal, [s] { s->run(); });
}

bool AnalyticsDeletionWorker::isRunning() const
{
    return thread.isRunning();
}

ServiceStatus AnalyticsDeletionWorker::status() const
{
    return state->status.load();
}

struct AnalyticsDeletionService::Entry
{
    juce::File settingsFile;
    juce::File queueFolder;
    std::string installationId;
    std::string deletionProof;
    Sender sender;
    std::int32_t retryMs = 60000;
    std::function<void()> completion;
    std::unique_ptr<AnalyticsDeletionWorker> worker;
    bool recheck = false;
};

AnalyticsDeletionService::AnalyticsDeletionService(std::string address) : serviceAddress(std::move(address)) {}

AnalyticsDeletionService::~AnalyticsDeletionService()
{
    stopAndJoin();
    const std::lock_guard lock(mutex);
    entries.clear();
}

// Entries stay, without their workers, so a later ensure can start a worker and a supervisor
// again.
void AnalyticsDeletionService::stopAndJoin()
{
    std::thread supervisor;
    std::vector<std::unique_ptr<AnalyticsDeletionWorker>> workers;
    {
        const std::lock_guard lock(mutex);
        stopping = true;
        // Threads are moved out under the lock and joined after its release, because supervise
        // needs the same mutex to see stopping and return.
        supervisor = std::move(thread);
        for (const auto& [key, entry] : entries)
            if (entry->worker != nullptr)
                workers.push_back(std::move(entry->worker));
    }
    wake.notify_all();
    if (supervisor.joinable())
        supervisor.join();
    // Each destruction cancels its worker's request and joins it.
    workers.clear();
    const std::lock_guard lock(mutex);
    stopping = false;
}

void AnalyticsDeletionService::ensure(const juce::File& settingsFile, const juce::File& queueFolder,
                                      const std::string& installationId, Sender sender, std::int32_t retryMs,
                                      std::function<void()> completion, const std::string& deletionProof)
{
    const std::string key = settingsFile.getFullPathName().toStdString() + "\n" + installationId;
    const std::lock_guard lock(mutex);
    auto& entry = entries[key];
    // Only the first call for a key fills the entry. Later calls reuse its stored sender, proof,
    // retry time and completion, and their own are ignored.
    if (entry == nullptr)
    {
        entry = std::make_shared<Entry>();
        entry->settingsFile = settingsFile;
        entry->queueFolder = queueFolder;
        entry->installationId = installationId;
        entry->deletionProof = deletionProof;
        entry->sender = std::move(sender);
        entry->retryMs = retryMs;
        entry->completion = std::move(completion);
    }
    if (entry->worker != nullptr && entry->worker->isRunning())
        entry->recheck = true;
    else
        start(*entry);
    if (!thread.joinable())
        thread = std::thread([this] {
            juce::Thread::setCurrentThreadName("Zavrin DelWatch");
            supervise();
        });
    wake.notify_one();
}

// Callers hold the mutex and have checked that no worker is running; replacing a running one would
// block here until its thread ended.
void AnalyticsDeletionService::start(Entry& entry)
{
    const juce::File settingsFile = entry.settingsFile;
    const std::string id = entry.installationId;
    const std::function<void()> completion = entry.completion;
    // Runs on the worker's thread without the service's mutex, so it captures copies and not the
    // entry. If the settings change fails, the worker calls it again, and completion with it, so
    // completion must tolerate repeats.
    auto afterDeletion = [settingsFile, id, completion] {
        if (completion)
            completion();
        OnlineServicesSettingsFile settings(settingsFile);
        return settings.tryMutateDetailed([&id](OnlineServicesSettingsDoc& doc) {
                   auto& pending = doc.pendingDeletionIds;
                   pending.erase(std::remove(pending.begin(), pending.end(), id), pending.end());
                   doc.pendingDeletionProofs.erase(id);
               })
               == OnlineServicesSettingsFile::FileOpResult::Ok;
    };
    entry.worker.reset(); // its thread has ended already
    entry.worker = std::make_unique<AnalyticsDeletionWorker>(entry.installationId, entry.deletionProof,
                                                             entry.queueFolder, entry.sender, afterDeletion,
                                                             entry.retryMs, serviceAddress);
    entry.recheck = false;
    entry.worker->start();
}

void AnalyticsDeletionService::supervise()
{
    while (true)
    {
        std::vector<std::shared_ptr<Entry>> due;
        {
            std::unique_lock lock(mutex);
            // The timeout is needed because a worker that ends does not notify, and a notification
            // sent while the loop is busy below is lost.
            wake.wait_for(lock, std::chrono::milliseconds(100));
            if (stopping)
                return;
            for (const auto& [key, entry] : entries)
                if (entry->recheck && (entry->worker == nullptr || !entry->worker->isRunning()))
                    due.push_back(entry);
        }
        // The settings files are read without the mutex, so a slow disk does not hold up ensure;
        // the shared pointers keep the entries alive meanwhile.
        for (const auto& entry : due)
        {
            OnlineServicesSettingsFile settings(entry->settingsFile);
            // recheck stays set, so a file that could not be loaded is tried again on the next
            // round.
            if (!settings.tryLoad() || settings.state != OnlineServicesSettingsFile::LoadState::Loaded)
                continue;
            const auto& pending = settings.doc.pendingDeletionIds;
            const bool listed = std::find(pending.begin(), pending.end(), entry->installationId) != pending.end();
            const std::lock_guard lock(mutex);
            // The earlier test is repeated because ensure may have started a worker while the file
            // was being read.
            if (!entry->recheck || (entry->worker != nullptr && entry->worker->isRunning()))
                continue;
            if (listed)
                start(*entry);
            else
                entry->recheck = false;
        }
    }
}

std::size_t AnalyticsDeletionService::entryCount() const
{
    const std::lock_guard lock(mutex);
    return entries.size();
}

std::size_t AnalyticsDeletionService::runningWorkerCount() const
{
    const std::lock_guard lock(mutex);
    return static_cast<std::size_t>(std::count_if(entries.begin(), entries.end(), [](const auto& pair) {
        return pair.second->worker != nullptr && pair.second->worker->isRunning();
    }));
}

AnalyticsDeletionService& analyticsDeletionService()
{
    // Made first, so the barrier mutex that the workers take outlives the service at exit.
    uploadBarrierMutex();
    static AnalyticsDeletionService service(configuredServiceAddress());
    return service;
}

} // namespace zavrin::ui
