#pragma once

// The counting side of usage analytics: fixed tables of counters that every finished gesture and
// every help-surface view raises. No event is ever logged; once a minute the tables are copied into
// a snapshot and cleared. Plain values: nothing here allocates, locks or touches a file.

#include "online/registries/AnalyticsVocabulary.h"
#include "online/registries/ControlRegistry.h"
#include "online/registries/SurfaceRegistry.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace zavrin
{

inline constexpr std::size_t kCountedControls = 259;
inline constexpr std::size_t kInteractionKinds = 6;
inline constexpr std::size_t kInputOrigins = 3;
inline constexpr std::size_t kBoundedSlots = 48;
inline constexpr std::size_t kBoundedValues = 156;
inline constexpr std::size_t kCountedSurfaces = 16;
inline constexpr std::size_t kOpenReasons = 4;
inline constexpr std::size_t kDurationBuckets = 7;
inline constexpr std::size_t kExitKinds = 6;

// How long a help surface stayed visible, in classes bounded by 5, 15, 30 and 60 seconds and 2 and
// 5 minutes; each bound belongs to the longer class.
enum class DurationBucket : std::int32_t
{
    Under5Seconds = 0,
    From5To15Seconds = 1,
    From15To30Seconds = 2,
    From30To60Seconds = 3,
    From1To2Minutes = 4,
    From2To5Minutes = 5,
    Over5Minutes = 6,
};

DurationBucket durationBucketFor(std::int64_t durationMs) noexcept;

// The batch token of a bucket; "" for a number outside 0..6.
const char* durationBucketToken(DurationBucket bucket) noexcept;

// Counters wrap on overflow, like every unsigned 32-bit count.
struct InteractionCounterBank
{
    // Gestures without a bounded value: [control][interaction kind][input origin].
    std::array<std::array<std::array<std::uint32_t, kInputOrigins>, kInteractionKinds>, kCountedControls> counts{};
    // Gestures with one: [bounded slot][interaction kind][input origin][value].
    std::array<std::array<std::array<std::array<std::uint32_t, kBoundedValues>, kInputOrigins>, kInteractionKinds>,
               kBoundedSlots>
        boundedCounts{};

    void reset() noexcept { *this = InteractionCounterBank{}; }
    bool operator==(const InteractionCounterBank&) const = default;
};

struct SurfaceObservationTracker
{
    struct ActiveObservation
    {
        std::int32_t surface = 0;
        std::int32_t openReason = 0;
        double enteredAtMs = 0.0;
        bool operator==(const ActiveObservation&) const = default;
    };

    // The one surface being watched, if any.
    std::optional<ActiveObservation> active;
    // Finished views of each surface.
    std::array<std::uint32_t, kCountedSurfaces> viewCounts{};
    // [surface][open reason][duration bucket][exit kind].
    std::array<std::array<std::array<std::array<std::uint32_t, kExitKinds>, kDurationBuckets>, kOpenReasons>,
               kCountedSurfaces>
        observations{};

    // Starts watching a surface; one still open is replaced and never counted.
    void enter(SurfaceId surface, OpenReason reason, double timeMs) noexcept;
    // Ends the open observation, if any: a view of its surface, and an observation when the exit
    // kind and open reason are in range.
    void exit(ExitKind kind, double timeMs) noexcept;
    std::uint32_t viewCount(SurfaceId surface) const noexcept;
    // Zeroes everything and forgets the open observation.
    void reset() noexcept;
    // Zeroes the counters but keeps the open observation, so a dialog open across a snapshot is
    // counted once, in the period in which it closes.
    void resetCounts() noexcept;

    bool operator==(const SurfaceObservationTracker&) const = default;
};

} // namespace zavrin
