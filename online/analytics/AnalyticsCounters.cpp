/*
 * Turns a surface's visible time into counters: enter() notes surface, reason and time, and exit()
 * classes the elapsed milliseconds through durationBucketFor and raises the matching cells.
 * Enumeration values are cast to unsigned before they index a table, so one comparison refuses
 * negative numbers as well as ones too large.
 */
#include "online/analytics/AnalyticsCounters.h"

namespace zavrin
{

DurationBucket durationBucketFor(std::int64_t durationMs) noexcept
{
    static constexpr std::int64_t kUpperBounds[] = {5000, 15000, 30000, 60000, 120000, 300000};
    std::int32_t bucket = 0;
    for (const std::int64_t bound : kUpperBounds)
    {
        // A bound itself fails this test and moves on: 15000 passes over 5000 and 15000 and
        // returns bucket 2, 15 to 30 seconds. A negative duration lands in bucket 0.
        if (durationMs < bound)
            return static_cast<DurationBucket>(bucket);
        ++bucket;
    }
    return DurationBucket::Over5Minutes;
}

const char* durationBucketToken(DurationBucket bucket) noexcept
{
    static constexpr const char* kTokens[] = {"under_5_seconds", "5_to_15_seconds", "15_to_30_seconds",
                                              "30_to_60_seconds", "1_to_2_minutes",  "2_to_5_minutes",
                                              "over_5_minutes"};
    const auto index = static_cast<std::uint32_t>(bucket);
    return index < kDurationBuckets ? kTokens[index] : "";
}

void SurfaceObservationTracker::enter(SurfaceId surface, OpenReason reason, double timeMs) noexcept
{
    active = ActiveObservation{static_cast<std::int32_t>(surface), static_cast<std::int32_t>(reason), timeMs};
}

void SurfaceObservationTracker::exit(ExitKind kind, double timeMs) noexcept
{
    if (!active)
        return;
    const auto surface = static_cast<std::uint32_t>(active->surface);
    const auto reason = static_cast<std::uint32_t>(active->openReason);
    if (surface < kCountedSurfaces)
    {
        // Counted before the exit kind and reason are checked, so a surface's views can exceed the
        // sum of its observations.
        ++viewCounts[surface];
        const auto bucket = static_cast<std::size_t>(
            durationBucketFor(static_cast<std::int64_t>(timeMs - active->enteredAtMs)));
        const auto exitKind = static_cast<std::uint32_t>(kind);
        if (exitKind < kExitKinds && reason < kOpenReasons)
            ++observations[surface][reason][bucket][exitKind];
    }
    active.reset();
}

std::uint32_t SurfaceObservationTracker::viewCount(SurfaceId surface) const noexcept
{
    const auto index = static_cast<std::uint32_t>(surface);
    return index < kCountedSurfaces ? viewCounts[index] : 0;
}

void SurfaceObservationTracker::reset() noexcept
{
    *this = SurfaceObservationTracker{};
}

void SurfaceObservationTracker::resetCounts() noexcept
{
    // Saved first, since reset() clears the open observation as well.
    const auto open = active;
    reset();
    active = open;
}

} // namespace zavrin
