#pragma once

// Deletion of an identity's data on the service: one worker thread per identity sends the deletion
// request until the service accepts it and then removes the identity from the settings document.
// The process-wide service keeps one entry per settings file and identity and restarts a worker
// whose identity is still pending after it stopped.

#include "online/ServiceConnection.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace zavrin::ui
{

class AnalyticsDeletionWorker
{
public:
    using Sender = std::function<bool(const std::string&)>;

    // serviceAddress: empty means no request is ever made and the identity stays pending.
    AnalyticsDeletionWorker(std::string installationId, std::string deletionProof, juce::File queueFolder,
                            Sender sender, std::function<bool()> afterDeletion, std::int32_t retryMs,
                            std::string serviceAddress);
    // Cancels the request in flight and waits at most the join limit.
    ~AnalyticsDeletionWorker();

    AnalyticsDeletionWorker(const AnalyticsDeletionWorker&) = delete;
    AnalyticsDeletionWorker& operator=(const AnalyticsDeletionWorker&) = delete;

    // Starts "Zavrin Deletion" (thread names hold 15 characters).
    void start();
    bool isRunning() const;
    ServiceStatus status() const;

    struct State;

private:
    std::shared_ptr<State> state;
    BoundedWorkerThread thread;
};

class AnalyticsDeletionService
{
public:
    using Sender = AnalyticsDeletionWorker::Sender;

    // Starts no thread: the supervisor starts with the first worker.
    explicit AnalyticsDeletionService(std::string serviceAddress);
    ~AnalyticsDeletionService();

    AnalyticsDeletionService(const AnalyticsDeletionService&) = delete;
    AnalyticsDeletionService& operator=(const AnalyticsDeletionService&) = delete;

    // Makes sure a worker deletes the identity listed in the settings file. While its worker runs, a
    // further call only asks the supervisor to look again once it has stopped. The first call for a
    // settings file and identity fixes the entry's arguments.
    void ensure(const juce::File& settingsFile, const juce::File& queueFolder, const std::string& installationId,
                Sender sender, std::int32_t retryMs, std::function<void()> completion,
                const std::string& deletionProof);

    // Stops every worker (cancelling its request) and the supervisor, and joins them. Entries stay:
    // the next ensure for an identity starts its worker again.
    void stopAndJoin();

    // For the settings dialog and the tests.
    std::size_t entryCount() const;
    std::size_t runningWorkerCount() const;

    struct Entry;

private:
    // Callers hold the mutex.
    void start(Entry& entry);
    void supervise();

    std::string serviceAddress;
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::map<std::string, std::shared_ptr<Entry>> entries;
    std::atomic<bool> stopping{false};
    std::thread thread;
};

// The process-wide service, on the build's service address.
AnalyticsDeletionService& analyticsDeletionService();

} // namespace zavrin::ui
