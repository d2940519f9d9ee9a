#pragma once

// The upload worker: turns queued counter snapshots into batch files in the "analytics-queue"
// folder, keeps the folder within its age and size budget and uploads each batch once the settings
// and the privacy journal still say it may go. Every folder step runs under the upload barrier, a
// process-wide mutex plus a lock file shared with other running instances; nothing ever waits for it.

#include "online/OnlineServicesSettingsFile.h"
#include "online/ServiceConnection.h"
#include "online/analytics/AnalyticsCollectionQueue.h"
#include "online/analytics/TelemetryBatchDoc.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zavrin
{

struct QueuedBatchInfo
{
    std::int64_t modifiedAtUnixSeconds = 0;
    std::uint64_t sizeBytes = 0;
};

// The indices (ascending) of the queued files to delete: those older than maxAge, then, newest first,
// every file that would take the total above maxBytes.
std::vector<std::size_t> selectQueueFilesToRemove(const std::vector<QueuedBatchInfo>& infos, std::int64_t now,
                                                  std::int64_t maxAgeSeconds, std::int64_t maxTotalBytes);

} // namespace zavrin

namespace zavrin::ui
{

std::mutex& uploadBarrierMutex();

class AnalyticsUploadWorker
{
public:
    using Sender = std::function<bool(const juce::String&)>;

    static constexpr const char* kQueueFolderName = "analytics-queue";
    static constexpr std::int64_t kMaxQueueAgeSeconds = 2592000;  // 30 days
    static constexpr std::int64_t kMaxQueueBytes = 5 * 1024 * 1024;
    static constexpr std::int64_t kFolderPassIntervalMs = 60000;
    static constexpr int kIdleWaitMs = 2000;
    // A snapshot that finds the settings held waits this often, this long; then it is kept for the
    // next pass, ahead of newer snapshots.
    static constexpr int kBusyRetries = 250;
    static constexpr int kBusyRetryWaitMs = 20;

    // serviceAddress: scheme, host and port of the service; empty means nothing is ever sent.
    AnalyticsUploadWorker(std::shared_ptr<AnalyticsCollectionQueue> queue, juce::File queueFolder,
                          juce::File settingsPath, std::string installationId, std::string sessionId,
                          RuntimeFormat runtimeFormat, std::int32_t consentCopyVersion,
                          std::uint64_t consentGeneration, Sender sender, std::string serviceAddress);
    // Stops the thread: cancels the request in flight and waits at most the join limit.
    ~AnalyticsUploadWorker();

    AnalyticsUploadWorker(const AnalyticsUploadWorker&) = delete;
    AnalyticsUploadWorker& operator=(const AnalyticsUploadWorker&) = delete;

    // Starts "Zavrin Upload" (thread names hold 15 characters).
    void start();
    // True when the thread ended within the limit.
    bool stop(int limitMs = BoundedWorkerThread::kJoinLimitMs);
    void wake();
    // Asks the thread to end and cancels the request in flight, without waiting for it.
    void requestStop();

    // Writes one batch for the snapshot; an empty file when nothing was written.
    juce::File persistSnapshot(const CounterSnapshot& snapshot);
    // The same; busy tells that nothing was written because another thread or instance held the
    // privacy-intent gate or the settings file, or a privacy choice waited in the journal, so a
    // later attempt may succeed.
    juce::File persistSnapshot(const CounterSnapshot& snapshot, bool& busy);
    juce::File writeBatchToDisk(const TelemetryBatchDoc& batch);
    // The snapshot the thread had taken from the queue but could not write before it was asked to
    // stop (the settings were held); null when there is none. Read once the thread has ended.
    std::unique_ptr<CounterSnapshot> takeUnwrittenSnapshot();
    // Waits for held settings that ran out with the snapshot kept for the next pass; for the tests,
    // which may also shorten the wait (before start).
    std::uint32_t busyWaitsGivenUp() const;
    void setBusyRetriesForTesting(int retries);

    // Runs fn under the upload barrier; false (fn not run) when another thread or instance holds it
    // or the lock file cannot be made.
    static bool withUploadBarrier(const juce::File& queueFolder, const std::function<void()>& fn);
    static juce::File uploadLockFileFor(const juce::File& queueFolder);

    // Callers hold the upload barrier.
    void pruneQueue();
    void attemptUpload(const juce::File& file);

    bool postToTelemetryEndpoint(const juce::String& body);

    ServiceStatus status() const;
    // The wait before the next upload attempt after failures (0 after a success).
    std::int64_t retryDelayMs() const;

    struct State;

private:
    std::shared_ptr<State> state;
    BoundedWorkerThread thread;
};

} // namespace zavrin::ui
