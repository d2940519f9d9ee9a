#include "online/AnalyticsBackgroundJobs.h"

#include "online/AnalyticsDeletionService.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <condition_variable>
#include <deque>

namespace zavrin::ui
{

// Everything one run of the thread touches, kept alive by the thread itself, so a thread that
// outlives its owner at exit never reads freed memory.
struct AnalyticsBackgroundJobs::Shared
{
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> queue;
    bool stopping = false;
    bool ended = false;
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);

    void run()
    {
        while (true)
        {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return stopping || !queue.empty(); });
                if (queue.empty())
                    break;
                job = std::move(queue.front());
                queue.pop_front();
            }
            job();
        }
        {
            const std::lock_guard lock(mutex);
            ended = true;
        }
        wake.notify_all();
    }

    void requestStop()
    {
        {
            const std::lock_guard lock(mutex);
            stopping = true;
        }
        cancelled->store(true, std::memory_order_release);
        wake.notify_all();
    }
};

AnalyticsBackgroundJobs::~AnalyticsBackgroundJobs()
{
    const std::lock_guard hold(control);
    if (!thread.joinable())
        return;
    shared->requestStop();
    // Jobs queued before this still run; the wait is bounded so that exit never hangs on one.
    std::unique_lock lock(shared->mutex);
    const bool ended =
        shared->wake.wait_for(lock, std::chrono::milliseconds(kExitLimitMs), [this] { return shared->ended; });
    lock.unlock();
    if (ended)
        thread.join();
    else
        thread.detach();
}

void AnalyticsBackgroundJobs::ensureShared()
{
    if (shared == nullptr)
        shared = std::make_shared<Shared>();
}

void AnalyticsBackgroundJobs::post(std::function<void()> job)
{
    const std::lock_guard hold(control);
    ensureShared();
    {
        const std::lock_guard lock(shared->mutex);
        shared->queue.push_back(std::move(job));
    }
    if (!thread.joinable())
        thread = std::thread([s = shared] {
            juce::Thread::setCurrentThreadName("Zavrin Jobs");
            s->run();
        });
    shared->wake.notify_all();
}

std::shared_ptr<const std::atomic<bool>> AnalyticsBackgroundJobs::cancellationFlag()
{
    const std::lock_guard hold(control);
    ensureShared();
    return shared->cancelled;
}

void AnalyticsBackgroundJobs::requestStop()
{
    const std::lock_guard hold(control);
    if (shared != nullptr)
        shared->requestStop();
}

void AnalyticsBackgroundJobs::stopAndJoin()
{
    std::shared_ptr<Shared> stopped;
    std::thread ending;
    {
        // A job posted from now on belongs to a new run, with a flag of its own; the join below
        // holds nothing a job could wait for.
        const std::lock_guard hold(control);
        stopped = std::move(shared);
        ending = std::move(thread);
    }
    if (stopped != nullptr)
        stopped->requestStop();
    if (ending.joinable())
        ending.join();
}

AnalyticsBackgroundJobs& analyticsReadJobs()
{
    static AnalyticsBackgroundJobs jobs;
    return jobs;
}

AnalyticsBackgroundJobs& analyticsBackgroundJobs()
{
    static AnalyticsBackgroundJobs jobs;
    return jobs;
}

AnalyticsBackgroundJobs& analyticsRetirementJobs()
{
    static AnalyticsBackgroundJobs jobs;
    return jobs;
}

namespace
{

std::mutex& leaseMutex()
{
    static std::mutex mutex;
    return mutex;
}

int leases = 0; // guarded by leaseMutex

} // namespace

OnlineServicesThreadsLease::OnlineServicesThreadsLease()
{
    // Made before any lease can end, so that the threads' owners outlive every lease at exit.
    analyticsDeletionService();
    analyticsReadJobs();
    analyticsBackgroundJobs();
    analyticsRetirementJobs();
    const std::lock_guard lock(leaseMutex());
    ++leases;
}

OnlineServicesThreadsLease::~OnlineServicesThreadsLease()
{
    const std::lock_guard lock(leaseMutex());
    if (--leases > 0)
        return;
    // Every wait is cancelled first, so the joins below take only as long as the jobs' last steps.
    AnalyticsBackgroundJobs* const all[] = {&analyticsReadJobs(), &analyticsBackgroundJobs(),
                                            &analyticsRetirementJobs()};
    for (AnalyticsBackgroundJobs* jobs : all)
        jobs->requestStop();
    // Consent changes may start deletion workers and retirements stop upload workers, so the job
    // threads end before the deletion service's threads.
    for (AnalyticsBackgroundJobs* jobs : all)
        jobs->stopAndJoin();
    analyticsDeletionService().stopAndJoin();
}

} // namespace zavrin::ui
