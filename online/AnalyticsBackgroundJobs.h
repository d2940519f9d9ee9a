#pragma once

// A job thread of the online services: runs the functions posted to it one at a time, in the order
// they were posted, so jobs of one kind never overlap. Jobs hold only shared records and file paths,
// never the object that posted them. Three threads of this kind live from their first use to the
// end of the process: one for settings reads (and the update check's stamping), one for consent
// changes and one that retires stopped upload workers.

#include <atomic>
#include <functional>
#include <memory>

namespace zavrin::ui
{

class AnalyticsBackgroundJobs
{
public:
    // At exit the thread is given this long to finish the jobs still queued (they are told to give
    // up through the cancellation flag); a thread still busy then is left to end on its own.
    static constexpr int kExitLimitMs = 5000;

    AnalyticsBackgroundJobs();
    ~AnalyticsBackgroundJobs();

    AnalyticsBackgroundJobs(const AnalyticsBackgroundJobs&) = delete;
    AnalyticsBackgroundJobs& operator=(const AnalyticsBackgroundJobs&) = delete;

    // Any thread. There is no result and no way to cancel a queued job.
    void post(std::function<void()> job);

    // Set once the thread is being destroyed; jobs that wait in retry loops watch it.
    std::shared_ptr<const std::atomic<bool>> cancellationFlag() const;

    struct Shared;

private:
    std::shared_ptr<Shared> shared;
};

AnalyticsBackgroundJobs& analyticsReadJobs();
AnalyticsBackgroundJobs& analyticsBackgroundJobs();
AnalyticsBackgroundJobs& analyticsRetirementJobs();

} // namespace zavrin::ui
