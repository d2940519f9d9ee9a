/*
 * Follows usage counts from a snapshot to the JSON text of a telemetry batch and back.
 * batchEventsFor turns non-zero counters into a list of events, batchText writes a document as
 * compact JSON, and parseBatchText reads it again. The reader underneath throws the JSON library's
 * exceptions, while parseBatchText turns them into false and leaves the caller's document as it
 * was. Texts that are too large or nested too deeply are refused too.
 */
#include "online/analytics/TelemetryBatchDoc.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace zavrin
{
namespace
{

using nlohmann::json;

// Holds one event of each of the three types. The expected text in WritesCompactSortedTokens
// spells out these same values, so the two have to change together.
TelemetryBatchDoc sampleBatch()
{
    TelemetryBatchDoc doc;
    doc.writerVersion = "0.8.0";
    doc.batchId = "0123456789abcdef0123456789abcdef";
    doc.installationId = "v2_abc";
    doc.sessionId = "fedcba9876543210fedcba9876543210";
    doc.createdAtUnixSeconds = 1700000000;
    doc.runtimeFormat = RuntimeFormat::Vst3;
    doc.consentCopyVersion = 1;
    // The first event is kind 5, origin 0, value 3, counted twice. The second is surface 8,
    // surface kind 1, open reason 3, one view in bucket 1, exit kind 5.
    doc.events = {FeatureUsedAggregate{static_cast<std::int32_t>(ControlId::ChordBankPad), 5, 0, 3, 2},
                  HelpViewedAggregate{8, 1, 3, 1, 1, 5}, MidiInputObservedAggregate{42}};
    return doc;
}

// Events come out by control, then by value, then the surfaces, with MIDI last.
TEST(TelemetryBatchDoc, SnapshotExpandsInBatchOrder)
{
    auto snapshot = std::make_unique<ui::CounterSnapshot>();
    EXPECT_TRUE(batchEventsFor(*snapshot).empty()) << "nothing counted, no events";

    const auto slot = *boundedControlSlot(ControlId::ChordBankPad);
    // Value 7 is filled before value 3, yet 3 must come out first: the order follows the table,
    // not the time of counting.
    snapshot->counters.boundedCounts[slot][5][0][7] = 4;
    snapshot->counters.boundedCounts[slot][5][0][3] = 2;
    // A bounded control's plain cell is never reported.
    snapshot->counters.counts[static_cast<std::size_t>(ControlId::ChordBankPad)][5][0] = 9;
    snapshot->counters.counts[0][0][1] = 1;
    snapshot->surfaces.enter(SurfaceId::ModalSavePreset, OpenReason::UserAction, 0.0);
    // Open for 6000 ms, which is bucket 1, 5 to 15 seconds.
    snapshot->surfaces.exit(ExitKind::Complete, 6000.0);
    // Observation cells of a surface without views are skipped.
    snapshot->surfaces.observations[3][0][0][0] = 5;
    snapshot->midiEventCount = 12;

    const auto events = batchEventsFor(*snapshot);
    // One plain gesture, two bounded values, one surface and one MIDI event. The 9 in the plain
    // cell and the 5 on surface 3 must not appear.
    ASSERT_EQ(events.size(), 5u);
    // A plain gesture carries no value at all, which keeps it apart from a bounded gesture with
    // value 0.
    EXPECT_EQ(std::get<FeatureUsedAggregate>(events[0]), (FeatureUsedAggregate{0, 0, 1, std::nullopt, 1}));
    const auto pad = static_cast<std::int32_t>(ControlId::ChordBankPad);
    EXPECT_EQ(std::get<FeatureUsedAggregate>(events[1]), (FeatureUsedAggregate{pad, 5, 0, 3, 2}));
    EXPECT_EQ(std::get<FeatureUsedAggregate>(events[2]), (FeatureUsedAggregate{pad, 5, 0, 7, 4}));
    EXPECT_EQ(std::get<HelpViewedAggregate>(events[3]), (HelpViewedAggregate{8, 1, 3, 1, 1, 5}));
    EXPECT_EQ(std::get<MidiInputObservedAggregate>(events[4]).eventCount, 12u);
    // A count of zero gives no event, so an idle snapshot stays empty.
    EXPECT_FALSE(expandMidiActivity(0).has_value());
}

// The whole text is compared, so a renamed key, a changed token or added white space fails here.
// Keys are in alphabetical order at every level, not in the order of the struct's fields.
TEST(TelemetryBatchDoc, WritesCompactSortedTokens)
{
    const std::string expected =
        R"({"batchId":"0123456789abcdef0123456789abcdef","consentCopyVersion":1,"createdAtUnixSeconds":1700000000,)"
        R"("events":[{"boundedProperty":3,"controlId":"chord_bank.pad","count":2,"inputOrigin":"mouse",)"
        R"("interactionKind":"pad_press","name":"feature_used"},{"exitKind":"complete","name":"help_viewed",)"
        R"("openReason":"user_action","surfaceId":"modal.save_preset","surfaceKind":"modal","viewCount":1,)"
        R"("visibleDurationBucket":"5_to_15_seconds"},{"eventCount":42,"name":"midi_input_observed"}],)"
        R"("installationId":"v2_abc","productId":"zavrin","runtimeFormat":"vst3","schemaVersion":1,)"
        R"("sessionId":"fedcba9876543210fedcba9876543210","writerVersion":"0.8.0"})";
    EXPECT_EQ(batchText(sampleBatch()), expected);

    // Values outside their tables are written as empty tokens; only the format falls back.
    TelemetryBatchDoc odd;
    odd.runtimeFormat = static_cast<RuntimeFormat>(9);
    // Control 400, kind 6 and origin 3 all lie outside their tables, and the event is written all
    // the same.
    odd.events = {FeatureUsedAggregate{400, 6, 3, std::nullopt, 1}};
    const json j = json::parse(batchText(odd));
    EXPECT_EQ(j["runtimeFormat"], "unknown");
    EXPECT_EQ(j["events"][0]["controlId"], "");
    EXPECT_EQ(j["events"][0]["interactionKind"], "");
    EXPECT_EQ(j["events"][0]["inputOrigin"], "");
}

TEST(TelemetryBatchDoc, RoundTripsFieldForField)
{
    const TelemetryBatchDoc doc = sampleBatch();
    TelemetryBatchDoc back;
    ASSERT_TRUE(parseBatchText(batchText(doc), back));
    EXPECT_EQ(back, doc);

    // A single key is enough for the reader: the others may be absent.
    TelemetryBatchDoc unknown;
    ASSERT_TRUE(parseBatchText(R"({"runtimeFormat":"unknown"})", unknown));
    EXPECT_EQ(unknown.runtimeFormat, RuntimeFormat::Unknown);
    EXPECT_EQ(json::parse(batchText(unknown))["runtimeFormat"], "unknown");
}

// Unknown event names are skipped, but a known event with a missing key, an unknown token or a
// negative count refuses the whole text. Each text goes through the throwing reader first and then
// through parseBatchText, and both must agree.
TEST(TelemetryBatchDoc, ReaderReportsTheLibrarysErrors)
{
    struct Case
    {
        const char* name;
        const char* text;
        const char* message; // part of what(); null when the read succeeds
    };
    const Case cases[] = {
        {"empty object", "{}", nullptr},
        {"unknown event name skipped", R"({"events":[{"name":"other"},{}]})", nullptr},
        {"events not an array", R"({"events":7})", nullptr},
        {"array", "[]", "cannot use value() with array"},
        {"wrong type", R"({"productId":3})", "type_error"},
        {"event not an object", R"({"events":[1]})", "cannot use value() with number"},
        {"unknown control", R"({"events":[{"name":"feature_used","controlId":"no.such","interactionKind":"press",)"
                            R"("inputOrigin":"mouse","count":1}]})",
         "unknown controlId: no.such"},
        {"missing key", R"({"events":[{"name":"midi_input_observed"}]})", "key 'eventCount' not found"},
        {"unknown bucket", R"({"events":[{"name":"help_viewed","surfaceId":"modal.save_preset","surfaceKind":"modal",)"
                           R"("openReason":"user_action","viewCount":1,"visibleDurationBucket":"forever","exitKind":"next"}]})",
         "unknown visibleDurationBucket: forever"},
        {"negative count", R"({"events":[{"name":"midi_input_observed","eventCount":-1}]})", "out of range"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TelemetryBatchDoc doc;
        try
        {
            from_json(json::parse(c.text), doc);
            // Reached only when nothing was thrown, so a case that expects a message fails here.
            EXPECT_EQ(c.message, nullptr);
        }
        catch (const json::exception& e)
        {
            // A case that should have been read fails here and shows the error. The search below
            // must not run with a null message.
            ASSERT_NE(c.message, nullptr) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        // Starts out filled, so a refused text that had changed even one field would be noticed.
        TelemetryBatchDoc checked = sampleBatch();
        EXPECT_EQ(parseBatchText(c.text, checked), c.message == nullptr);
        if (c.message != nullptr)
        {
            EXPECT_EQ(checked, sampleBatch()) << "a refused text leaves the document unchanged";
        }
    }
}

TEST(TelemetryBatchDoc, RefusesOversizedOrDeeplyNestedTexts)
{
    TelemetryBatchDoc doc;
    EXPECT_FALSE(parseBatchText("not json", doc));
    // Leading spaces are valid JSON and {} alone is accepted, so only the size can refuse this
    // text.
    EXPECT_FALSE(parseBatchText(std::string(kMaxBatchBytes + 1, ' ') + "{}", doc));
    // This text nests five levels: document, events, event, a and b. The accepted one at the end
    // has four, and as both use an unknown event name, which is skipped, only the depth separates
    // them.
    EXPECT_FALSE(parseBatchText(R"({"events":[{"name":"x","a":{"b":{"c":1}}}]})", doc));
    EXPECT_FALSE(parseBatchText(std::string(100000, '[') + std::string(100000, ']'), doc));
    EXPECT_TRUE(parseBatchText(R"({"events":[{"name":"x","a":[1]}]})", doc));
}

} // namespace
} // namespace zavrin
