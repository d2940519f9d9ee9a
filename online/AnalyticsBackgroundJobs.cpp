#include "online/AnalyticsBackgroundJobs.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace zavrin::ui
{

// Everything the thread touches, kept alive by the thread itself, so a thread that outlives its
// owner at exit never reads freed memory.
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
};

AnalyticsBackgroundJobs::AnalyticsBackgroundJobs() : shared(std::make_shared<Shared>())
{
    std::thread([s = shared] {
        juce::Thread::setCurrentThreadName("Zavrin Analytics Jobs");
        s->run();
    }).detach();
}

AnalyticsBackgroundJobs::~AnalyticsBackgroundJobs()
{
    std::unique_lock lock(shared->mutex);
    shared->stopping = true;
    shared->cancelled->store(true, std::memory_order_release);
    shared->wake.notify_all();
    // Jobs queued before this still run; the wait is bounded so that exit never hangs on one.
    shared->wake.wait_for(lock, std::chrono::milliseconds(kExitLimitMs), [this] { return shared->ended; });
}

void AnalyticsBackgroundJobs::post(std::function<void()> job)
{
    {
        const std::lock_guard lock(shared->mutex);
        shared->queue.push_back(std::move(job));
    }
    shared->wake.notify_all();
}

std::shared_ptr<const std::atomic<bool>> AnalyticsBackgroundJobs::cancellationFlag() const
{
    return shared->cancelled;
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

} // namespace zavrin::ui
