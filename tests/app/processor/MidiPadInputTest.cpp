// The audio thread's held-pad tables, the rings and the published map tables, on their own.

#include "app/processor/MidiMapTables.h"
#include "app/processor/MidiPadInput.h"
#include "app/processor/MidiRings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace
{

using zavrin::BlockPadEvents;
using zavrin::MidiPadInput;
using zavrin::PadTarget;
using zavrin::PendingPhraseOff;
using Type = zavrin::PerformanceEventType;

constexpr PadTarget chordPad(int pad)
{
    return {PadTarget::kChordPad, pad};
}

constexpr PadTarget phrasePad(int pad)
{
    return {PadTarget::kPhrasePad, pad};
}

// One step of a case: a note press or release of a pad by a source.
struct Step
{
    int source;
    PadTarget target;
    bool pressed;
    // The cases that compare event text leave this at its default, since describe() does not show
    // velocity.
    int velocity = 100;
};

// The event types a block ends with, as text: "0:p3" is an arm of pad 3 ...
std::string describe(const BlockPadEvents& events)
{
    // Holds only type and pad, in schedule order. Velocity, press id and offset are left out, so
    // tests that need them read the events themselves. A block without events gives an empty text.
    std::string text;
    for (int i = 0; i < events.schedule.count; ++i)
    {
        const zavrin::PerformanceEvent& e = events.schedule.events[static_cast<std::size_t>(i)];
        if (!text.empty())
            text += ' ';
        text += std::to_string(static_cast<int>(e.type)) + ":p" + std::to_string(e.pad);
    }
    return text;
}

// The held-pad tables live in input and last from block to block, while block() starts with empty
// events and no pending release. The ring comes first because input is built on it, and members
// are constructed in the order they are declared.
struct Fixture
{
    zavrin::PadNotificationRing ring;
    MidiPadInput input{ring};
    BlockPadEvents events;
    PendingPhraseOff pendingOff;

    // Plays the steps in one block, then puts a pending phrase-input release in its place.
    std::string block(const std::vector<Step>& steps)
    {
        events.clear();
        pendingOff = {};
        // A pad or source outside the tables is accepted too and just adds nothing; false means
        // that the block has no room.
        for (const Step& s : steps)
            EXPECT_TRUE(input.tryScheduleNoteEvent(events, s.target, s.source, s.pressed, s.velocity, 0, pendingOff));
        // The end of phrase input waits until all steps are in, because a later press can cancel
        // it. Releasing the last phrase pad gives "6:p0 3:p-1", but with another phrase pad
        // pressed in the same block it gives "6:p0 2:p1", without the 3.
        EXPECT_TRUE(MidiPadInput::insertPendingPhraseOff(events, pendingOff));
        return describe(events);
    }
};

TEST(MidiPadInput, PressesReleasesAndLegatoRefiresMakeTheRightEvents)
{
    struct Case
    {
        const char* name;
        std::vector<Step> first;  // a block before
        std::vector<Step> steps;  // the block looked at
        const char* expected;
    };
    // The numbers are those of PerformanceEventType, so reordering that enum changes these texts.
    // In these cases 0 is a chord press, 1 a chord release (which names no pad, hence -1), 4 the
    // refire of an older chord, 6 a phrase pad release, 5 the refire of an older phrase pad, 2 a
    // phrase press and 3 the end of phrase input.
    const Case cases[] = {
        {"chord press", {}, {{36, chordPad(0), true}}, "0:p0"},
        {"chord press twice is ignored", {}, {{36, chordPad(0), true}, {36, chordPad(0), true}}, "0:p0"},
        {"newer chord released refires the older",
         {{36, chordPad(0), true}, {37, chordPad(1), true}},
         {{37, chordPad(1), false}},
         "1:p-1 4:p0"},
        {"older chord released does not refire",
         {{36, chordPad(0), true}, {37, chordPad(1), true}},
         {{36, chordPad(0), false}},
         "1:p-1"},
        {"two phrase pads, newer released", {{52, phrasePad(0), true}, {53, phrasePad(1), true}},
         {{53, phrasePad(1), false}}, "6:p1 5:p0"},
        {"last phrase pad released ends phrase input", {{52, phrasePad(0), true}}, {{52, phrasePad(0), false}},
         "6:p0 3:p-1"},
        {"phrase released then another pressed in the block", {{52, phrasePad(0), true}},
         {{52, phrasePad(0), false}, {53, phrasePad(1), true}}, "6:p0 2:p1"},
        {"second source on a held phrase pad adds no event", {{52, phrasePad(0), true}},
         {{60, phrasePad(0), true}}, ""},
        {"a pad outside the grid plays nothing", {}, {{36, chordPad(16), true}, {37, phrasePad(-1), true}}, ""},
        {"a source outside the table plays nothing", {}, {{2048, chordPad(0), true}, {-1, chordPad(0), true}}, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.block(c.first);
        // The second call clears the events of the first but not the held pads, so only the steps
        // looked at show up here, played on top of what the first block left held.
        EXPECT_EQ(f.block(c.steps), c.expected);
    }
}

TEST(MidiPadInput, ARefireCarriesTheOlderPressOwnVelocityPressIdAndQuietNotification)
{
    Fixture f;
    f.block({{36, chordPad(0), true, 40}, {37, chordPad(1), true, 110}});
    // The engine answered press ids 7 and 8.
    zavrin::ChordPressResult results;
    results.entries[0].pressId = 7;
    results.entries[1].pressId = 8;
    // Results match the block's events by index, so pad 0 keeps id 7 and pad 1 keeps id 8. This
    // has to happen before the next block clears the events.
    f.input.keepPressIds(f.events, results);
    // Drops the notifications of the two presses, so that the two counted below come from the
    // release alone.
    while (f.ring.readyCount() > 0)
        f.ring.advance(1);

    f.block({{37, chordPad(1), false}});
    ASSERT_EQ(f.events.schedule.count, 2);
    EXPECT_EQ(f.events.schedule.events[0].pressId, 8u);
    const zavrin::PerformanceEvent& refire = f.events.schedule.events[1];
    EXPECT_EQ(refire.pressId, 7u);
    // Velocity stays on the 0 to 127 scale, and it is the 40 of pad 0's own press, not the 110 of
    // the pad just released.
    EXPECT_FLOAT_EQ(refire.velocity, 40.0f);
    ASSERT_EQ(f.ring.readyCount(), 2);
    EXPECT_FALSE(f.ring.peek(0).pressed);
    EXPECT_TRUE(f.ring.peek(1).pressed);
    EXPECT_TRUE(f.ring.peek(1).quiet);
}

TEST(MidiPadInput, ControllersPlayChordsAtFullVelocityAndValue63Releases)
{
    Fixture f;
    f.events.clear();
    // Controller 20 with value 70 at offset 5: the value only decides between press and release,
    // so the chord plays at 127 and not at 70.
    ASSERT_TRUE(f.input.tryScheduleCcEvent(f.events, chordPad(2), 20, 70, 5, f.pendingOff));
    ASSERT_EQ(f.events.schedule.count, 1);
    EXPECT_FLOAT_EQ(f.events.schedule.events[0].velocity, 127.0f);
    EXPECT_EQ(f.events.schedule.events[0].offset, 5);
    EXPECT_FALSE(f.events.sources[0].isNote);
    EXPECT_EQ(f.input.heldChordPad(false, 20), 2);
    EXPECT_EQ(f.input.heldChordPad(true, 20), -1); // notes and controllers are separate sources

    // The events were not cleared, so this release becomes the second event of the same block.
    ASSERT_TRUE(f.input.tryScheduleCcEvent(f.events, chordPad(2), 20, 63, 9, f.pendingOff));
    EXPECT_EQ(f.events.schedule.count, 2);
    EXPECT_EQ(f.events.schedule.events[1].type, Type::disarmChordPress);
    EXPECT_EQ(f.input.heldChordPad(false, 20), -1);
}

TEST(MidiPadInput, AFullBlockRefusesWithoutChangingAnything)
{
    Fixture f;
    f.events.clear();
    // Sixteen events fill a block.
    for (int i = 0; i < 16; ++i)
        ASSERT_TRUE(f.input.tryScheduleNoteEvent(f.events, chordPad(i), i, true, 100, 0, f.pendingOff));
    EXPECT_FALSE(f.input.tryScheduleNoteEvent(f.events, chordPad(0), 100, true, 100, 0, f.pendingOff));
    // A refused press must leave no trace in the table, or the source would count as held without
    // an event that started it.
    EXPECT_EQ(f.input.heldChordPad(true, 100), -1);

    // A release needs room for a possible refire as well.
    f.events.schedule.count = 15;
    // The count is set by hand to reach the limit. A release may need two places, itself and a
    // refire: 15 + 2 is over 16 and is refused, while 14 + 2 just fits. After the refusal the pad
    // is still held, so the release can be tried again.
    EXPECT_FALSE(f.input.tryScheduleNoteEvent(f.events, chordPad(0), 0, false, 0, 0, f.pendingOff));
    EXPECT_EQ(f.input.heldChordPad(true, 0), 0);
    f.events.schedule.count = 14;
    EXPECT_TRUE(f.input.tryScheduleNoteEvent(f.events, chordPad(0), 0, false, 0, 0, f.pendingOff));
    EXPECT_EQ(f.input.heldChordPad(true, 0), -1);
}

TEST(MidiPadInput, ReleasingEverythingGivesNoRefiresAndEmptiesTheTables)
{
    Fixture f;
    f.block({{36, chordPad(0), true}, {37, chordPad(1), true}, {52, phrasePad(0), true}, {53, phrasePad(1), true}});
    EXPECT_TRUE(f.input.tryScheduleCcEvent(f.events, chordPad(5), 30, 127, 0, f.pendingOff));
    f.events.clear();
    f.pendingOff = {};
    ASSERT_TRUE(f.input.releaseEverything(f.events, 3, f.pendingOff));
    ASSERT_TRUE(MidiPadInput::insertPendingPhraseOff(f.events, f.pendingOff));
    // Notes go first in source order, then controllers. The end of phrase input, 3, sits right
    // behind the last phrase release and before the controller's chord release, not at the end of
    // the block. No 4 or 5 appears, although older pads were still held when newer ones were
    // released.
    EXPECT_EQ(describe(f.events), "1:p-1 1:p-1 6:p0 6:p1 3:p-1 1:p-1");
    for (int source : {36, 37, 52, 53})
    {
        EXPECT_EQ(f.input.heldChordPad(true, source), -1);
        EXPECT_EQ(f.input.heldPhrasePad(true, source), -1);
    }
    EXPECT_EQ(f.input.heldChordPad(false, 30), -1);
}

TEST(SpscRing, HoldsOneRecordLessThanItsCapacityAndKeepsOrder)
{
    // One slot stays free, the usual way to tell a full ring from an empty one, so a capacity of 4
    // holds 3 records.
    zavrin::SpscRing<int, 4> ring;
    EXPECT_TRUE(ring.push(1));
    EXPECT_TRUE(ring.push(2));
    EXPECT_TRUE(ring.push(3));
    EXPECT_FALSE(ring.push(4));
    ASSERT_EQ(ring.readyCount(), 3);
    EXPECT_EQ(ring.peek(0), 1);
    EXPECT_EQ(ring.peek(2), 3);
    // Leaves only the 3 and frees two slots, so 5 and 6 fit and the ring then holds 3, 5, 6 across
    // the end of its storage.
    ring.advance(2);
    EXPECT_TRUE(ring.push(5)); // wraps
    EXPECT_TRUE(ring.push(6));
    EXPECT_EQ(ring.readyCount(), 3);
    EXPECT_EQ(ring.peek(0), 3);
    EXPECT_EQ(ring.peek(2), 6);
    ring.discardAll();
    EXPECT_EQ(ring.readyCount(), 0);
}

TEST(PublishedMidiMaps, AReaderOnlyEverSeesWholePublications)
{
    // The writer publishes tables whose every word equals the publication number; a reader that
    // copies while the writer works must never see two numbers in one copy.
    zavrin::PublishedMidiMaps maps;
    // On a loaded machine the writer could finish before the reader is ever scheduled between two
    // publications, so every so often it waits for the reader to land a copy before going on.
    std::atomic<bool> done{false};
    std::atomic<bool> readerReady{false};
    std::atomic<int> copies{0};
    std::thread writer([&] {
        zavrin::MidiMapTable table{};
        // Without this wait the writer could be far ahead before the reading loop has even
        // started.
        while (!readerReady.load())
            std::this_thread::yield();
        for (std::uint32_t n = 1; n <= 20000; ++n)
        {
            table.fill(n);
            maps.publish(table, table);
            // Ten pauses in 20000 publications, which is what the minimum of 10 copies at the end
            // rests on. The five-second limit keeps the test from hanging when the reader already
            // has the newest tables and so counts no further copy.
            if (n % 2000 == 0)
            {
                const int seen = copies.load();
                const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                while (copies.load() == seen && std::chrono::steady_clock::now() < giveUp)
                    std::this_thread::yield();
            }
        }
        done = true;
    });
    zavrin::MidiMapTable notes{};
    zavrin::MidiMapTable ccs{};
    zavrin::MidiMapTable scratchNotes{};
    zavrin::MidiMapTable scratchCcs{};
    std::uint64_t generation = 0;
    bool torn = false;
    readerReady = true;
    while (!done.load())
        if (maps.refresh(notes, ccs, scratchNotes, scratchCcs, generation))
        {
            ++copies;
            // Both tables were published from the same one, so comparing everything with notes[0]
            // finds a mix within a table as well as notes and controllers from different
            // publications.
            for (std::size_t i = 0; i < notes.size(); ++i)
                torn = torn || notes[i] != notes[0] || ccs[i] != notes[0];
        }
    writer.join();
    // The loop may see done before it has copied the last publication, so that one is fetched
    // here, after the writer has ended.
    maps.refresh(notes, ccs, scratchNotes, scratchCcs, generation);
    EXPECT_EQ(notes[0], 20000u);
    EXPECT_FALSE(torn);
    EXPECT_GE(copies.load(), 10);
    // Nothing new: the reader keeps its tables.
    EXPECT_FALSE(maps.refresh(notes, ccs, scratchNotes, scratchCcs, generation));
}

} // namespace
