/*
 * Checks the in-memory side of usage counting, from a single gesture to the queue that carries
 * whole snapshots. The recorder takes raw numbers and, while recording is on, adds to one cell of
 * the counter bank or passes dialogs on to the observation tracker. The tracker turns an enter and
 * an exit into a view and a cell chosen by surface, open reason, duration bucket and exit kind.
 * Numbers outside the tables must be dropped without touching another cell, which is why many
 * tests compare the total over all cells as well as the expected one.
 */
#include "online/analytics/AnalyticsCollectionQueue.h"
#include "online/analytics/AnalyticsCounters.h"
#include "online/analytics/ZavrinAnalyticsRecorder.h"

#include <gtest/gtest.h>

#include <memory>

namespace zavrin
{
namespace
{

// Sums every counter of a bank, so a test can say "exactly one cell moved".
std::uint64_t totalOf(const InteractionCounterBank& bank)
{
    std::uint64_t total = 0;
    for (const auto& a : bank.counts)
        for (const auto& b : a)
            for (const auto n : b)
                total += n;
    // The bounded table has a fourth index, the gesture's value, and is added so that a count
    // landing in the wrong table shows up too.
    for (const auto& a : bank.boundedCounts)
        for (const auto& b : a)
            for (const auto& c : b)
                for (const auto n : c)
                    total += n;
    return total;
}

// Sums the observation cells only. Views are counted apart from them, so the two can differ, as
// with an exit kind that has no cell.
std::uint64_t totalObservations(const SurfaceObservationTracker& tracker)
{
    std::uint64_t total = 0;
    for (const auto& a : tracker.observations)
        for (const auto& b : a)
            for (const auto& c : b)
                for (const auto n : c)
                    total += n;
    return total;
}

// The recorder holds on to the bank and the tracker, so both are declared before it. Recording
// starts switched off, and a test that expects counts has to turn it on.
struct RecorderFixture : ::testing::Test
{
    std::unique_ptr<InteractionCounterBank> bank = std::make_unique<InteractionCounterBank>();
    SurfaceObservationTracker tracker;
    ZavrinAnalyticsRecorder recorder{*bank, tracker};
};

TEST_F(RecorderFixture, NothingIsCountedWhileRecordingIsOff)
{
    // The last argument is the gesture's value, and -1 stands for a plain gesture without one.
    recorder.record(0, 0, 0, -1);
    recorder.record(static_cast<std::int32_t>(ControlId::ChordBankPad), 5, 0, 3);
    recorder.enterSurface(4, 1, 0.0);
    recorder.exitSurface(2, 1000.0);
    EXPECT_EQ(totalOf(*bank), 0u);
    // No observation may stay open either, or an exit after recording is turned on would count a
    // dialog opened before.
    EXPECT_FALSE(tracker.active.has_value());
    EXPECT_EQ(tracker.viewCount(SurfaceId::ModalGlobalSettings), 0u);
}

// The table has 259 controls, 6 kinds and 3 origins, so [258][5][2] is its last cell. The refused
// cases step one past the end on each axis, or below zero.
TEST_F(RecorderFixture, PlainGesturesCountOnlyInsideTheTable)
{
    recorder.recording = true;
    struct Case
    {
        const char* name;
        std::int32_t control, kind, origin;
        bool counts;
    };
    const Case cases[] = {
        {"last cell", 258, 5, 2, true},  {"control 259", 259, 0, 0, false}, {"kind 6", 0, 6, 0, false},
        {"origin 3", 0, 0, 3, false},    {"negative control", -1, 0, 0, false}, {"negative kind", 0, -1, 0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case starts from zero, so the total is that case's own.
        bank->reset();
        recorder.record(c.control, c.kind, c.origin, -1);
        EXPECT_EQ(totalOf(*bank), c.counts ? 1u : 0u);
        if (c.counts)
        {
            // Fixed to the cell of the one case that counts; another counting case would need its
            // own indices here.
            EXPECT_EQ(bank->counts[258][5][2], 1u);
        }
    }
}

TEST_F(RecorderFixture, BoundedGesturesCountUpToTheControlsMaximum)
{
    recorder.recording = true;
    const auto pad = static_cast<std::int32_t>(ControlId::ChordBankPad); // maximum 15
    // Bounded controls have their own numbering in boundedCounts, so the slot is looked up and not
    // taken from the control id. The lookup is empty for a control without a bounded value.
    const auto slot = *boundedControlSlot(ControlId::ChordBankPad);
    for (std::int32_t v = 0; v <= 15; ++v)
        recorder.record(pad, 5, 1, v);
    // Values 0 to 15 give 16 gestures, each in its own cell.
    EXPECT_EQ(totalOf(*bank), 16u);
    EXPECT_EQ(bank->boundedCounts[slot][5][1][15], 1u);
    EXPECT_EQ(bank->counts[static_cast<std::size_t>(pad)][5][1], 0u) << "a valued gesture never counts as plain";

    // 16 is one above the maximum, and kind 6 is one past the last kind. Such gestures are
    // dropped, not clamped to 15, so the total stays at 16.
    recorder.record(pad, 5, 1, 16);
    recorder.record(pad, 5, 1, 156);
    recorder.record(pad, 6, 1, 3);
    // The next line proves something only while control 0 has no bounded value, so that is
    // asserted first.
    ASSERT_FALSE(controlEntryFor(static_cast<ControlId>(0))->boundedPropertyName.has_value());
    recorder.record(0, 0, 0, 0); // a value on a control without a bounded argument
    EXPECT_EQ(totalOf(*bank), 16u);
}

// A lower bound is part of its class: 4999 ms is still under 5 seconds, while 5000 ms is already 5
// to 15. A negative duration, as from a clock that stepped back, falls into the shortest class.
TEST(DurationBucket, BoundsBelongToTheLongerClass)
{
    struct Case
    {
        std::int64_t ms;
        DurationBucket bucket;
        const char* token;
    };
    const Case cases[] = {
        {-50, DurationBucket::Under5Seconds, "under_5_seconds"},
        {4999, DurationBucket::Under5Seconds, "under_5_seconds"},
        {5000, DurationBucket::From5To15Seconds, "5_to_15_seconds"},
        {29999, DurationBucket::From15To30Seconds, "15_to_30_seconds"},
        {30000, DurationBucket::From30To60Seconds, "30_to_60_seconds"},
        {60000, DurationBucket::From1To2Minutes, "1_to_2_minutes"},
        {299999, DurationBucket::From2To5Minutes, "2_to_5_minutes"},
        {300000, DurationBucket::Over5Minutes, "over_5_minutes"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.ms);
        EXPECT_EQ(durationBucketFor(c.ms), c.bucket);
        EXPECT_STREQ(durationBucketToken(c.bucket), c.token);
    }
    // 7 is one past the last bucket and must give an empty text, not a null pointer.
    EXPECT_STREQ(durationBucketToken(static_cast<DurationBucket>(7)), "");
}

TEST(SurfaceObservationTracker, CountsOnlyFinishedObservations)
{
    SurfaceObservationTracker tracker;
    tracker.exit(ExitKind::Close, 10.0);
    EXPECT_EQ(totalObservations(tracker), 0u) << "exit without enter";

    tracker.enter(SurfaceId::ModalSavePreset, OpenReason::UserAction, 0.0);
    // Entering while another dialog is open replaces it, so the save dialog loses its observation.
    tracker.enter(SurfaceId::ModalChordSearch, OpenReason::HeaderHelp, 1000.0);
    tracker.exit(ExitKind::Escape, 7000.0);
    EXPECT_EQ(tracker.viewCount(SurfaceId::ModalSavePreset), 0u) << "a replaced observation is never counted";
    EXPECT_EQ(tracker.viewCount(SurfaceId::ModalChordSearch), 1u);
    // Surface 7, open reason 1, bucket 1, exit kind 3: the dialog was open from 1000 to 7000 ms,
    // and 6000 ms falls into 5 to 15 seconds.
    EXPECT_EQ(tracker.observations[7][1][1][3], 1u);

    tracker.enter(SurfaceId::ModalChordSearch, OpenReason::HeaderHelp, 0.0);
    tracker.exit(static_cast<ExitKind>(6), 100.0);
    EXPECT_EQ(tracker.viewCount(SurfaceId::ModalChordSearch), 2u) << "exit kind 6 still adds a view";
    EXPECT_EQ(totalObservations(tracker), 1u);

    // Surfaces outside the table read as zero views.
    EXPECT_EQ(tracker.viewCount(static_cast<SurfaceId>(16)), 0u);
    EXPECT_EQ(tracker.viewCount(static_cast<SurfaceId>(-1)), 0u);
}

// resetCounts clears the numbers but keeps the open dialog with its start time, so a dialog that
// spans a reset is counted afterwards with its full duration. Here that is 400000 ms, above the
// 300000 ms where the last bucket, index 6, begins.
TEST(SurfaceObservationTracker, ResetCountsKeepsTheOpenDialogAndResetDropsIt)
{
    SurfaceObservationTracker tracker;
    tracker.enter(SurfaceId::ModalGlobalSettings, OpenReason::UserAction, 0.0);
    tracker.resetCounts();
    tracker.exit(ExitKind::Close, 400000.0);
    EXPECT_EQ(tracker.viewCount(SurfaceId::ModalGlobalSettings), 1u);
    EXPECT_EQ(tracker.observations[4][3][6][2], 1u);

    tracker.enter(SurfaceId::ModalGlobalSettings, OpenReason::UserAction, 0.0);
    tracker.reset();
    // Nothing is open after the full reset, so this exit counts neither a view nor an observation.
    tracker.exit(ExitKind::Close, 10.0);
    EXPECT_EQ(tracker.viewCount(SurfaceId::ModalGlobalSettings), 0u);
    EXPECT_EQ(totalObservations(tracker), 0u);
}

// A full queue refuses the new snapshot and keeps the old ones: 8 is lost, and 1 to 7 come out in
// order. One snapshot object is reused throughout, which works because push copies it.
TEST(AnalyticsCollectionQueue, HoldsSevenSnapshotsInOrderAndRefusesAnEighth)
{
    auto queue = std::make_shared<ui::AnalyticsCollectionQueue>();
    auto snapshot = std::make_unique<ui::CounterSnapshot>();
    for (std::uint32_t i = 1; i <= 7; ++i)
    {
        snapshot->midiEventCount = i;
        EXPECT_TRUE(queue->push(*snapshot));
    }
    snapshot->midiEventCount = 8;
    EXPECT_FALSE(queue->push(*snapshot));
    EXPECT_EQ(queue->waiting(), 7u);

    for (std::uint32_t i = 1; i <= 7; ++i)
    {
        ASSERT_TRUE(queue->pop(*snapshot));
        EXPECT_EQ(snapshot->midiEventCount, i);
    }
    EXPECT_FALSE(queue->pop(*snapshot));
    snapshot->midiEventCount = 9;
    EXPECT_TRUE(queue->push(*snapshot)) << "space comes back once read";
}

// Every instance has a queue, while only one that shares usage fills it: an empty queue holds no
// snapshot storage, and the first push makes it.
TEST(AnalyticsCollectionQueue, MakesItsSlotsOnlyWithTheFirstPush)
{
    auto queue = std::make_shared<ui::AnalyticsCollectionQueue>();
    auto snapshot = std::make_unique<ui::CounterSnapshot>();
    EXPECT_FALSE(queue->holdsSlots());
    EXPECT_FALSE(queue->pop(*snapshot));
    EXPECT_EQ(queue->waiting(), 0u);
    EXPECT_FALSE(queue->holdsSlots()) << "reading an empty queue makes nothing";

    snapshot->counters.counts[3][0][0] = 5;
    ASSERT_TRUE(queue->push(*snapshot));
    EXPECT_TRUE(queue->holdsSlots());
    // A second object receives the snapshot, so the 5 can only have come through the queue.
    auto out = std::make_unique<ui::CounterSnapshot>();
    ASSERT_TRUE(queue->pop(*out));
    EXPECT_EQ(out->counters.counts[3][0][0], 5u);
}

} // namespace
} // namespace zavrin
