/*
 * Converts counter snapshots into telemetry events, and whole batches to and from JSON text. On
 * the way out, batchEventsFor expands the counter tables into one aggregate per nonzero cell it
 * visits, and batchText serializes the document through the to_json overloads, where EventWriter
 * puts tokens in place of numbers. On the way in, parseBatchText bounds size and depth, and
 * from_json turns tokens back into numbers. The reading helpers report bad input by throwing the
 * JSON library's exceptions, which parseBatchText reduces to false; a direct caller of from_json
 * has to catch them itself.
 */
#include "online/analytics/TelemetryBatchDoc.h"

#include <nlohmann/json.hpp>

#include <limits>
#include <string_view>

namespace zavrin
{
namespace
{

using nlohmann::json;

std::string controlToken(std::int32_t id)
{
    const ControlEntry* entry = controlEntryFor(static_cast<ControlId>(id));
    return entry != nullptr ? std::string(entry->token) : std::string();
}

std::string surfaceToken(std::int32_t id)
{
    const SurfaceEntry* entry = surfaceEntryFor(static_cast<SurfaceId>(id));
    return entry != nullptr ? std::string(entry->token) : std::string();
}

// Throws the library's own exception family, so one handler catches an unknown token, a missing
// key and a wrong type.
[[noreturn]] void throwUnknown(const char* what, const std::string& token)
{
    throw json::other_error::create(501, std::string("unknown ") + what + ": " + token, nullptr);
}

std::string requiredString(const json& j, const char* key)
{
    return j.at(key).get<std::string>();
}

// Counts are unsigned 32-bit; a negative or larger number is refused rather than wrapped.
std::uint32_t requiredCount(const json& j, const char* key)
{
    const json& value = j.at(key);
    // True for signed and unsigned integers alike; a number written with a fraction, such as 3.0,
    // is held as floating point and refused.
    if (!value.is_number_integer())
        throw json::type_error::create(302, std::string("type must be number, but is ") + value.type_name(), nullptr);
    // The parser holds a nonnegative integer as unsigned and a negative one as signed, so -1 skips
    // this branch and reaches the throw below. 4294967295 is accepted, 4294967296 is not.
    if (value.is_number_unsigned())
    {
        const auto n = value.get<std::uint64_t>();
        if (n <= std::numeric_limits<std::uint32_t>::max())
            return static_cast<std::uint32_t>(n);
    }
    throw json::out_of_range::create(406, std::string("count out of range: ") + key, nullptr);
}

// The number whose text (from a table read by number) equals the token.
template <typename TextOf>
std::int32_t numberForToken(const std::string& token, std::int32_t count, TextOf textOf, const char* what)
{
    // Searches through the same kind of function that writes the token, so both directions share
    // one table: "1_to_2_minutes" stops at 4 with durationBucketToken. textOf must give a non-null
    // text for the numbers below count.
    for (std::int32_t n = 0; n < count; ++n)
        if (std::string_view(textOf(n)) == token)
            return n;
    throwUnknown(what, token);
}

FeatureUsedAggregate readFeature(const json& e)
{
    FeatureUsedAggregate f;
    const std::string control = requiredString(e, "controlId");
    const auto id = controlIdForToken(control);
    if (!id)
        throwUnknown("controlId", control);
    f.controlId = static_cast<std::int32_t>(*id);
    f.interactionKind = numberForToken(requiredString(e, "interactionKind"), kInteractionKinds, interactionKindText,
                                       "interactionKind");
    f.inputOrigin = numberForToken(requiredString(e, "inputOrigin"), kInputOrigins, inputOriginText,
                                   "inputOrigin");
    f.count = requiredCount(e, "count");
    // Absent means the gesture carried no bounded value, which differs from a value of 0; a key
    // present with null throws.
    if (e.contains("boundedProperty"))
        f.boundedProperty = e.at("boundedProperty").get<std::int32_t>();
    return f;
}

HelpViewedAggregate readHelpView(const json& e)
{
    HelpViewedAggregate h;
    const std::string surface = requiredString(e, "surfaceId");
    const auto id = surfaceIdForToken(surface);
    if (!id)
        throwUnknown("surfaceId", surface);
    h.surfaceId = static_cast<std::int32_t>(*id);
    h.surfaceKind = numberForToken(requiredString(e, "surfaceKind"), 2, surfaceKindText, "surfaceKind");
    h.openReason = numberForToken(requiredString(e, "openReason"), kOpenReasons, openReasonText, "openReason");
    h.viewCount = requiredCount(e, "viewCount");
    h.visibleDurationBucket = numberForToken(
        requiredString(e, "visibleDurationBucket"), kDurationBuckets,
        [](std::int32_t n) { return durationBucketToken(static_cast<DurationBucket>(n)); }, "visibleDurationBucket");
    h.exitKind = numberForToken(requiredString(e, "exitKind"), kExitKinds, exitKindText, "exitKind");
    return h;
}

// Called by std::visit with the alternative an event holds, and fills the caller's object in
// place. The name key is what from_json uses to pick the reader. The library's default object
// sorts its keys, so the order of these statements does not affect the text.
struct EventWriter
{
    json& j;
    void operator()(const FeatureUsedAggregate& f) const
    {
        if (f.boundedProperty)
            j["boundedProperty"] = *f.boundedProperty;
        j["controlId"] = controlToken(f.controlId);
        j["count"] = f.count;
        j["inputOrigin"] = std::string(inputOriginText(f.inputOrigin));
        j["interactionKind"] = std::string(interactionKindText(f.interactionKind));
        j["name"] = "feature_used";
    }
    void operator()(const HelpViewedAggregate& h) const
    {
        j["exitKind"] = std::string(exitKindText(h.exitKind));
        j["name"] = "help_viewed";
        j["openReason"] = std::string(openReasonText(h.openReason));
        j["surfaceId"] = surfaceToken(h.surfaceId);
        j["surfaceKind"] = std::string(surfaceKindText(h.surfaceKind));
        j["viewCount"] = h.viewCount;
        j["visibleDurationBucket"] = durationBucketToken(static_cast<DurationBucket>(h.visibleDurationBucket));
    }
    void operator()(const MidiInputObservedAggregate& m) const
    {
        j["eventCount"] = m.eventCount;
        j["name"] = "midi_input_observed";
    }
};

} // namespace

// Walks controls, kinds, origins and then values in rising order. The bank is only read; clearing
// it for the next period is left to the caller.
std::vector<FeatureUsedAggregate> expandInteractionCounters(const InteractionCounterBank& bank)
{
    std::vector<FeatureUsedAggregate> features;
    for (std::size_t control = 0; control < kCountedControls; ++control)
    {
        const auto id = static_cast<ControlId>(control);
        const ControlEntry* entry = controlEntryFor(id);
        // Decides which table is read: a control with a bounded property uses boundedCounts; one
        // without, or without a registry entry, uses counts. A count in the table not chosen
        // produces no event.
        const bool bounded = entry != nullptr && entry->boundedPropertyName.has_value();
        const auto slot = boundedControlSlot(id);
        for (std::size_t kind = 0; kind < kInteractionKinds; ++kind)
            for (std::size_t origin = 0; origin < kInputOrigins; ++origin)
            {
                const auto base = FeatureUsedAggregate{static_cast<std::int32_t>(control),
                                                       static_cast<std::int32_t>(kind),
                                                       static_cast<std::int32_t>(origin), std::nullopt, 0};
                if (!bounded)
                {
                    if (const std::uint32_t n = bank.counts[control][kind][origin]; n != 0)
                    {
                        auto f = base;
                        f.count = n;
                        features.push_back(f);
                    }
                    continue;
                }
                for (std::int32_t v = 0; v <= entry->boundedMaximum; ++v)
                {
                    // 47 and 155 are the last indices of the slot and value dimensions, so this
                    // keeps the lookup inside boundedCounts; a bounded control without a slot
                    // yields no event.
                    if (!slot || v > 155 || *slot > 47)
                        continue;
                    if (const std::uint32_t n = bank.boundedCounts[*slot][kind][origin][static_cast<std::size_t>(v)];
                        n != 0)
                    {
                        auto f = base;
                        f.boundedProperty = v;
                        f.count = n;
                        features.push_back(f);
                    }
                }
            }
    }
    return features;
}

// Each nonzero cell becomes one aggregate whose viewCount is that cell's count, not the surface's
// total: two views ended by one exit kind and one by another, otherwise alike, give aggregates of
// 2 and 1.
std::vector<HelpViewedAggregate> expandSurfaceObservations(const SurfaceObservationTracker& tracker)
{
    std::vector<HelpViewedAggregate> views;
    for (std::size_t surface = 0; surface < kCountedSurfaces; ++surface)
    {
        // exit() raises the view count along with an observation, so a zero here normally spares a
        // scan of 4 * 7 * 6 = 168 empty cells.
        if (tracker.viewCounts[surface] == 0)
            continue;
        const SurfaceEntry* entry = surfaceEntryFor(static_cast<SurfaceId>(surface));
        const std::int32_t kind = entry != nullptr ? static_cast<std::int32_t>(entry->kind) : 1;
        for (std::size_t reason = 0; reason < kOpenReasons; ++reason)
            for (std::size_t bucket = 0; bucket < kDurationBuckets; ++bucket)
                for (std::size_t exitKind = 0; exitKind < kExitKinds; ++exitKind)
                    if (const std::uint32_t n = tracker.observations[surface][reason][bucket][exitKind]; n != 0)
                        views.push_back({static_cast<std::int32_t>(surface), kind, static_cast<std::int32_t>(reason),
                                         n, static_cast<std::int32_t>(bucket), static_cast<std::int32_t>(exitKind)});
    }
    return views;
}

std::optional<MidiInputObservedAggregate> expandMidiActivity(std::uint32_t eventCount)
{
    if (eventCount == 0)
        return std::nullopt;
    return MidiInputObservedAggregate{eventCount};
}

// Features come first, then help views, then at most one MIDI event. An observation still open in
// the snapshot adds nothing, and a snapshot with all counters at zero gives an empty list.
std::vector<TelemetryEvent> batchEventsFor(const ui::CounterSnapshot& snapshot)
{
    std::vector<TelemetryEvent> events;
    for (const auto& f : expandInteractionCounters(snapshot.counters))
        events.emplace_back(f);
    for (const auto& h : expandSurfaceObservations(snapshot.surfaces))
        events.emplace_back(h);
    if (const auto midi = expandMidiActivity(snapshot.midiEventCount))
        events.emplace_back(*midi);
    return events;
}

const char* runtimeFormatToken(RuntimeFormat format) noexcept
{
    switch (format)
    {
    case RuntimeFormat::Standalone:
        return "standalone";
    case RuntimeFormat::Vst3:
        return "vst3";
    case RuntimeFormat::Au:
        return "au";
    case RuntimeFormat::Unknown:
        break;
    }
    return "unknown";
}

void to_json(json& j, const TelemetryEvent& event)
{
    // Replaces whatever j held, since EventWriter only adds or overwrites keys.
    j = json::object();
    std::visit(EventWriter{j}, event);
}

void to_json(json& j, const TelemetryBatchDoc& doc)
{
    json events = json::array();
    for (const auto& event : doc.events)
        events.push_back(json(event));
    // The library makes an object out of a list whose elements are all pairs starting with a
    // string; one entry of another shape would turn the whole into an array.
    j = json{{"batchId", doc.batchId},
             {"consentCopyVersion", doc.consentCopyVersion},
             {"createdAtUnixSeconds", doc.createdAtUnixSeconds},
             {"events", std::move(events)},
             {"installationId", doc.installationId},
             {"productId", doc.productId},
             {"runtimeFormat", runtimeFormatToken(doc.runtimeFormat)},
             {"schemaVersion", doc.schemaVersion},
             {"sessionId", doc.sessionId},
             {"writerVersion", doc.writerVersion}};
}

// Reads into a local document and assigns it at the end, so a throw leaves doc as it was. Absent
// top-level keys take the defaults given here instead of failing.
void from_json(const json& j, TelemetryBatchDoc& doc)
{
    // value() throws the library's type error 306 for a value that is not an object, and a type
    // error for a present key of the wrong type.
    TelemetryBatchDoc read;
    read.schemaVersion = j.value("schemaVersion", 1);
    read.productId = j.value("productId", std::string("zavrin"));
    read.writerVersion = j.value("writerVersion", std::string());
    read.batchId = j.value("batchId", std::string());
    read.installationId = j.value("installationId", std::string());
    read.sessionId = j.value("sessionId", std::string());
    read.createdAtUnixSeconds = j.value("createdAtUnixSeconds", std::int64_t{0});
    read.consentCopyVersion = j.value("consentCopyVersion", 0);
    const std::string format = j.value("runtimeFormat", std::string());
    // A missing or unrecognised format becomes Unknown, which is also how the written "unknown"
    // reads back.
    read.runtimeFormat = format == "standalone" ? RuntimeFormat::Standalone
                         : format == "vst3"     ? RuntimeFormat::Vst3
                         : format == "au"       ? RuntimeFormat::Au
                                                : RuntimeFormat::Unknown;
    const auto events = j.find("events");
    if (events != j.end() && events->is_array())
        for (const json& e : *events)
        {
            // An event with an unfamiliar or absent name is skipped, while an unknown token inside
            // a known event throws and rejects the whole batch.
            const std::string name = e.value("name", std::string());
            if (name == "help_viewed")
                read.events.emplace_back(readHelpView(e));
            else if (name == "feature_used")
                read.events.emplace_back(readFeature(e));
            else if (name == "midi_input_observed")
                read.events.emplace_back(MidiInputObservedAggregate{requiredCount(e, "eventCount")});
        }
    doc = std::move(read);
}

// dump() without arguments gives compact text on one line; it throws when a string is not valid
// UTF-8, and nothing here catches that.
std::string batchText(const TelemetryBatchDoc& doc)
{
    return json(doc).dump();
}

bool parseBatchText(const std::string& text, TelemetryBatchDoc& doc)
{
    // Checked first, so an oversized text costs no parse; exactly kMaxBatchBytes still passes.
    if (text.size() > kMaxBatchBytes)
        return false;
    try
    {
        // Called by the parser as it goes, so deep nesting stops the parse early. Returning false
        // would merely drop the value and carry on; the throw ends it.
        const json::parser_callback_t limitDepth = [](int depth, json::parse_event_t, json&) {
            if (depth > kMaxBatchDepth)
                throw json::other_error::create(502, "batch nested too deeply", nullptr);
            return true;
        };
        TelemetryBatchDoc read;
        from_json(json::parse(text, limitDepth), read);
        doc = std::move(read);
        return true;
    }
    catch (const std::exception&)
    {
        // Covers malformed text, the depth limit and refused fields alike; doc has not been
        // touched.
        return false;
    }
}

} // namespace zavrin
