#pragma once

// A batch: the aggregate usage events of one counter snapshot with the identity of the installation
// and of the worker run that made it. The same compact JSON text is the queued file and, unchanged,
// the body of the upload.

#include "online/analytics/AnalyticsCollectionQueue.h"
#include "online/analytics/AnalyticsCounters.h"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace zavrin
{

enum class RuntimeFormat : std::int32_t
{
    Standalone = 0,
    Vst3 = 1,
    Au = 2,
    Unknown = 3,
};

struct FeatureUsedAggregate
{
    std::int32_t controlId = 0;
    std::int32_t interactionKind = 0;
    std::int32_t inputOrigin = 0;
    std::optional<std::int32_t> boundedProperty;
    std::uint32_t count = 0;
    bool operator==(const FeatureUsedAggregate&) const = default;
};

struct HelpViewedAggregate
{
    std::int32_t surfaceId = 0;
    std::int32_t surfaceKind = 0; // 0 help step, 1 modal
    std::int32_t openReason = 0;
    std::uint32_t viewCount = 0;
    std::int32_t visibleDurationBucket = 0;
    std::int32_t exitKind = 0;
    bool operator==(const HelpViewedAggregate&) const = default;
};

struct MidiInputObservedAggregate
{
    std::uint32_t eventCount = 0;
    bool operator==(const MidiInputObservedAggregate&) const = default;
};

using TelemetryEvent = std::variant<FeatureUsedAggregate, HelpViewedAggregate, MidiInputObservedAggregate>;

struct TelemetryBatchDoc
{
    std::int32_t schemaVersion = 1;
    std::string productId = "zavrin";
    std::string writerVersion;
    // 32 lowercase hexadecimal digits of a random version-4 UUID.
    std::string batchId;
    std::string installationId;
    std::string sessionId;
    std::int64_t createdAtUnixSeconds = 0;
    RuntimeFormat runtimeFormat = RuntimeFormat::Unknown;
    std::int32_t consentCopyVersion = 0;
    // Feature events first, then help views, then at most one MIDI event.
    std::vector<TelemetryEvent> events;
    bool operator==(const TelemetryBatchDoc&) const = default;
};

// One event per non-zero counter, controls 0..258, then kinds, then origins; bounded values ascending.
std::vector<FeatureUsedAggregate> expandInteractionCounters(const InteractionCounterBank& bank);
// One event per non-zero observation cell of every surface that has views.
std::vector<HelpViewedAggregate> expandSurfaceObservations(const SurfaceObservationTracker& tracker);
std::optional<MidiInputObservedAggregate> expandMidiActivity(std::uint32_t eventCount);

// The events of a snapshot in batch order; empty when nothing was counted.
std::vector<TelemetryEvent> batchEventsFor(const ui::CounterSnapshot& snapshot);

const char* runtimeFormatToken(RuntimeFormat format) noexcept;

void to_json(nlohmann::json& j, const TelemetryEvent& event);
void to_json(nlohmann::json& j, const TelemetryBatchDoc& doc);
// Fills the document or throws the JSON library's exception (type, out-of-range or other error).
void from_json(const nlohmann::json& j, TelemetryBatchDoc& doc);

// The compact text of a batch: one line, keys in byte order.
std::string batchText(const TelemetryBatchDoc& doc);

// A queued file is outside data: larger texts, and JSON nested deeper than a batch ever is, are
// refused before they are parsed.
inline constexpr std::size_t kMaxBatchBytes = 1024 * 1024;
inline constexpr int kMaxBatchDepth = 4;

// Parses and reads a batch text; no exception leaves it. On false the document is unchanged.
bool parseBatchText(const std::string& text, TelemetryBatchDoc& doc);

} // namespace zavrin
