#pragma once

// A job thread of the online services: runs the functions posted to it one at a time, in the order
// they were posted, so jobs of one kind never overlap. Jobs hold only shared records and file paths,
// never the object that posted them. Three of these serve the processors: one for settings reads
// (and the update check's stamping), one for consent changes and one that retires stopped upload
// workers. Each thread starts with the first job posted to it and is joined when the last processor
// goes (OnlineServicesThreadsLease), so no thread of ours runs once the plug-in's code may be
// unloaded; a later job starts it again.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace zavrin::ui
{

class AnalyticsBackgroundJobs
{
public:
    // At process exit a thread still running is given this long to finish the jobs still queued
    // (they are told to give up through the cancellation flag); one still busy then is left to end
    // on its own.
    static constexpr int kExitLimitMs = 5000;

    AnalyticsBackgroundJobs() = default;
    ~AnalyticsBackgroundJobs();

    AnalyticsBackgroundJobs(const AnalyticsBackgroundJobs&) = delete;
    AnalyticsBackgroundJobs& operator=(const AnalyticsBackgroundJobs&) = delete;

    // Any thread; starts the thread when it is not running. There is no result and no way to cancel
    // a queued job.
    void post(std::function<void()> job);

    // Set once the thread is being stopped; jobs that wait in retry loops watch it. Each run of the
    // thread has its own flag: take it when posting the job that watches it.
    std::shared_ptr<const std::atomic<bool>> cancellationFlag();

    // Raises the cancellation flag and wakes the thread, without waiting: the jobs still queued run,
    // giving up their waits.
    void requestStop();
    // requestStop, then waits for the thread to end and joins it. The next post starts a new one.
    void stopAndJoin();

    struct Shared;

private:
    // Callers hold `control`.
    void ensureShared();

    std::mutex control;
    std::shared_ptr<Shared> shared;
    std::thread thread;
};

AnalyticsBackgroundJobs& analyticsReadJobs();
AnalyticsBackgroundJobs& analyticsBackgroundJobs();
AnalyticsBackgroundJobs& analyticsRetirementJobs();

// Held by every live processor's online services. When the last lease ends, the three job threads
// (with the upload workers the retirement job stops) and the process-wide deletion service's threads
// are stopped and joined, the waits of their jobs cancelled first.
class OnlineServicesThreadsLease
{
public:
    OnlineServicesThreadsLease();
    ~OnlineServicesThreadsLease();
    OnlineServicesThreadsLease(const OnlineServicesThreadsLease&) = delete;
    OnlineServicesThreadsLease& operator=(const OnlineServicesThreadsLease&) = delete;
};

} // namespace zavrin::ui
