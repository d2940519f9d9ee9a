/*
 * Checks ChordCapture, which turns key presses and releases into a sliding window of sounding
 * notes and a chord to commit. Each noteOn() or noteOff() result tells the owner which note to
 * start, in which slot, which note to stop, and whether the gesture has ended. Held keys, window
 * and committed chord are separate: a key can be held outside the window, and a full window stays
 * committed after its notes are released. cancel() drops all capture until the held keys are up,
 * and reset() forgets the keys as well. A long random run at the end ties these rules together.
 */
#include "engine/chords/ChordCapture.h"

#include "SoundingNotes.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

using namespace zavrin;
using zavrin::test::SeededDraw;
using zavrin::test::SoundingNotes;

namespace
{

std::vector<int> windowOf(const ChordCapture& capture)
{
    return std::vector<int>(capture.window.begin(), capture.window.begin() + capture.windowCount);
}

std::vector<int> heldOf(const ChordCapture& capture)
{
    // The held keys are kept in rising order, not in the order of pressing: in the cancel test 48
    // is pressed last and still comes first.
    return std::vector<int>(capture.held.begin(), capture.held.begin() + capture.heldCount);
}

// The committed notes as the engine reads them after a release, or nothing.
std::vector<int> committedNotes(const ChordCapture& capture)
{
    // Six places are the largest capacity, so the array fits every window size.
    std::array<std::int8_t, 6> out{};
    if (!capture.committable(out))
        return {};
    return std::vector<int>(out.begin(), out.begin() + capture.committedCount);
}

void expectNothing(const CaptureNoteResult& r)
{
    // In a result -1 means no note or no slot. All four fields at rest tell the owner to start
    // nothing, stop nothing and commit nothing.
    EXPECT_EQ(r.note, -1);
    EXPECT_EQ(r.slot, -1);
    EXPECT_EQ(r.stopNote, -1);
    EXPECT_FALSE(r.allReleased);
}

} // namespace

// The default capacity is four. Slots follow the press number, not the free place: the fifth
// press, counted from 0 as number 4, gives 4 mod 4 = slot 0. It also pushes out 48, the oldest
// note, which must then be stopped.
TEST(ChordCapture, SlidesTheWindowAndCommitsTheLastFullWindowOnRelease)
{
    ChordCapture capture;
    const int presses[] = {48, 52, 55, 59, 62};
    const int slots[] = {0, 1, 2, 3, 0};
    const int stops[] = {-1, -1, -1, -1, 48};
    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(i);
        const auto r = capture.noteOn(presses[i]);
        EXPECT_EQ(r.note, presses[i]);
        EXPECT_EQ(r.slot, slots[i]);
        EXPECT_EQ(r.stopNote, stops[i]);
        EXPECT_FALSE(r.allReleased);
    }
    EXPECT_EQ(windowOf(capture), (std::vector<int>{52, 55, 59, 62}));
    // 48 no longer sounds but its key is still down, so it stays in the held list and still keeps
    // the gesture open.
    EXPECT_EQ(heldOf(capture), (std::vector<int>{48, 52, 55, 59, 62}));

    // The key pushed out of the window is still held: its release stops nothing.
    const auto outOfWindow = capture.noteOff(48);
    EXPECT_EQ(outOfWindow.stopNote, -1);
    EXPECT_FALSE(outOfWindow.allReleased);

    // Released in an order unlike the pressing, so that allReleased can only come from the last
    // key going up, here 55.
    const int releases[] = {62, 52, 59, 55};
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(releases[i]);
        const auto r = capture.noteOff(releases[i]);
        EXPECT_EQ(r.stopNote, releases[i]);
        EXPECT_EQ(r.allReleased, i == 3);
        EXPECT_EQ(r.note, -1);
        EXPECT_EQ(r.slot, -1);
    }
    // Window notes released along the way left the window but not the committed chord.
    EXPECT_EQ(capture.windowCount, 0);
    // The chord is the last window that was full, so releasing 62 first does not shrink it to
    // three notes.
    EXPECT_EQ(committedNotes(capture), (std::vector<int>{52, 55, 59, 62}));
    EXPECT_EQ(capture.committedCount, 4);
    // Reading does not consume it.
    EXPECT_EQ(committedNotes(capture), (std::vector<int>{52, 55, 59, 62}));
}

TEST(ChordCapture, CommittedNotesAreSortedAndSizedByCapacity)
{
    struct Case
    {
        const char* name;
        int capacity;
        std::vector<int> presses;
        std::vector<int> slots;
        std::vector<int> stops;
        std::vector<int> committed;
    };
    // In the six-note case the seventh press, number 6, returns to slot 0 and stops 60, the oldest
    // note. 50 is pressed last but is committed first, because the committed notes are sorted by
    // pitch.
    const Case cases[] = {
        {"five of five, played downwards",
         5,
         {72, 67, 64, 60, 55},
         {0, 1, 2, 3, 4},
         {-1, -1, -1, -1, -1},
         {55, 60, 64, 67, 72}},
        {"six, seventh slides",
         6,
         {60, 62, 64, 65, 67, 69, 50},
         {0, 1, 2, 3, 4, 5, 0},
         {-1, -1, -1, -1, -1, -1, 60},
         {50, 62, 64, 65, 67, 69}},
        {"five never fill six", 6, {60, 62, 64, 65, 67}, {0, 1, 2, 3, 4}, {-1, -1, -1, -1, -1}, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ChordCapture capture;
        // Set before the first press, so the whole gesture runs with one window size.
        capture.capacity = c.capacity;
        for (std::size_t i = 0; i < c.presses.size(); ++i)
        {
            const auto r = capture.noteOn(c.presses[i]);
            EXPECT_EQ(r.slot, c.slots[i]) << "press " << i;
            EXPECT_EQ(r.stopNote, c.stops[i]) << "press " << i;
        }
        // All keys go up in the order they were pressed, including one that has already slid out
        // of the window.
        for (const int note : c.presses)
            capture.noteOff(note);
        EXPECT_EQ(committedNotes(capture), c.committed);
    }
}

TEST(ChordCapture, AGestureThatNeverFillsTheWindowCommitsNothing)
{
    ChordCapture capture;
    for (const int note : {60, 64, 67})
        capture.noteOn(note);
    for (const int note : {64, 60, 67})
    {
        SCOPED_TRACE(note);
        const auto r = capture.noteOff(note);
        EXPECT_EQ(r.stopNote, note);
        EXPECT_EQ(r.allReleased, note == 67);
    }
    std::array<std::int8_t, 6> out{};
    // A marker value shows that a refused commit leaves the caller's array as it was.
    out.fill(99);
    EXPECT_FALSE(capture.committable(out));
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::int8_t n) { return n == 99; }));
}

TEST(ChordCapture, RepeatedOrUnknownKeysChangeNothing)
{
    ChordCapture capture;
    capture.noteOn(60);
    capture.noteOn(64);

    SCOPED_TRACE("repeated press of a note in the window");
    expectNothing(capture.noteOn(64));
    EXPECT_EQ(windowOf(capture), (std::vector<int>{60, 64}));
    // A repeated press must not be counted, or the next new note would skip a slot.
    EXPECT_EQ(capture.pressCounter, 2);

    // 70 is a valid note that is not held; the others lie outside 0 to 127. Neither kind may
    // disturb the two held keys.
    for (const int note : {70, -1, 128, 300})
    {
        SCOPED_TRACE(note);
        expectNothing(capture.noteOff(note));
        EXPECT_EQ(heldOf(capture), (std::vector<int>{60, 64}));
        EXPECT_EQ(windowOf(capture), (std::vector<int>{60, 64}));
    }

    // With nothing held, a stray release is not the end of a gesture.
    ChordCapture idle;
    expectNothing(idle.noteOff(60));
}

// Refusing must happen before a number is narrowed to eight bits. 316 is 60 + 256 and would turn
// into 60, so its release would end the real key's note.
TEST(ChordCapture, NotesOutsideTheMidiRangeAreRefusedAndTheirReleaseIsHarmless)
{
    ChordCapture capture;
    capture.noteOn(60);
    for (const int note : {-1, -60, 128, 200, 316})
    {
        SCOPED_TRACE(note);
        expectNothing(capture.noteOn(note));
        expectNothing(capture.noteOff(note));
        EXPECT_EQ(heldOf(capture), (std::vector<int>{60}));
        EXPECT_EQ(windowOf(capture), (std::vector<int>{60}));
    }
    // The real key still ends the gesture.
    const auto r = capture.noteOff(60);
    EXPECT_EQ(r.stopNote, 60);
    EXPECT_TRUE(r.allReleased);
}

TEST(ChordCapture, CancelBlocksUntilEveryKeyIsUp)
{
    ChordCapture capture;
    for (const int note : {60, 64, 67, 71})
        capture.noteOn(note);
    // Two window notes go up first, so the window is down to 60 and 64 while the full chord of
    // four is still committed when the cancel comes.
    capture.noteOff(67);
    capture.noteOff(71);

    // Only notes still sounding are handed back, for the owner to stop. 67 and 71 were already
    // stopped by their releases.
    const DroppedNotes dropped = capture.cancel();
    ASSERT_EQ(dropped.count, 2);
    EXPECT_EQ(dropped.notes[0], 60);
    EXPECT_EQ(dropped.notes[1], 64);
    EXPECT_TRUE(capture.blocked);
    EXPECT_EQ(capture.windowCount, 0);
    EXPECT_EQ(capture.pressCounter, 0);
    EXPECT_TRUE(committedNotes(capture).empty()); // the full window seen earlier is discarded too
    // The keys are still physically down, so they stay in the held list; it decides when the block
    // ends.
    EXPECT_EQ(heldOf(capture), (std::vector<int>{60, 64}));

    // Presses while blocked count as held but take no window place.
    expectNothing(capture.noteOn(48));
    EXPECT_EQ(heldOf(capture), (std::vector<int>{48, 60, 64}));
    EXPECT_EQ(capture.windowCount, 0);

    expectNothing(capture.noteOff(60));
    expectNothing(capture.noteOff(48));
    EXPECT_TRUE(capture.blocked);
    // The last release unblocks but does not end a gesture: nothing to commit.
    expectNothing(capture.noteOff(64));
    EXPECT_FALSE(capture.blocked);
    EXPECT_TRUE(committedNotes(capture).empty());

    // The next gesture captures normally, with lanes counted from 0 again.
    const auto r = capture.noteOn(62);
    EXPECT_EQ(r.note, 62);
    EXPECT_EQ(r.slot, 0);
}

TEST(ChordCapture, CancelWithNoKeyDownDoesNotBlock)
{
    ChordCapture capture;
    capture.noteOn(60);
    capture.noteOff(60);
    // No key is down, so there is no release to wait for. If the capture blocked here, the whole
    // next gesture would be swallowed.
    const DroppedNotes dropped = capture.cancel();
    EXPECT_EQ(dropped.count, 0);
    EXPECT_FALSE(capture.blocked);
    EXPECT_EQ(capture.noteOn(62).note, 62);
}

TEST(ChordCapture, ReleasingAWindowNoteLetsTheWindowRefillWithoutSliding)
{
    ChordCapture capture;
    for (const int note : {60, 64, 67, 71})
        capture.noteOn(note);
    // The chord can be read as soon as the window fills, before any key goes up.
    EXPECT_EQ(committedNotes(capture), (std::vector<int>{60, 64, 67, 71}));

    // Leaves three notes in a window of four, so the next press finds room and pushes nothing out.
    // It fills the window again, and the new set replaces the committed one.
    EXPECT_EQ(capture.noteOff(64).stopNote, 64);
    const auto r = capture.noteOn(62);
    EXPECT_EQ(r.note, 62);
    EXPECT_EQ(r.stopNote, -1);
    EXPECT_EQ(r.slot, 0); // the fifth press of the gesture
    EXPECT_EQ(committedNotes(capture), (std::vector<int>{60, 62, 67, 71}));
}

TEST(ChordCapture, ANewGestureDiscardsTheCommittableWindow)
{
    ChordCapture capture;
    for (const int note : {60, 64, 67, 71})
        capture.noteOn(note);
    for (const int note : {60, 64, 67, 71})
        capture.noteOff(note);
    ASSERT_FALSE(committedNotes(capture).empty());

    // The first press with no key down starts a new gesture, so an old chord that was not yet read
    // is lost at this point.
    capture.noteOn(50);
    EXPECT_FALSE(capture.hasCommitted);
    EXPECT_TRUE(committedNotes(capture).empty());
}

TEST(ChordCapture, PressesWithinAGestureKeepTheCommittableWindow)
{
    // A key still down keeps the gesture alive: a later press is not a new gesture.
    ChordCapture capture;
    for (const int note : {60, 64, 67, 71})
        capture.noteOn(note);
    capture.noteOff(71);
    capture.noteOn(72);
    EXPECT_EQ(committedNotes(capture), (std::vector<int>{60, 64, 67, 72}));
}

TEST(ChordCapture, ResetForgetsEverythingButTheCapacity)
{
    ChordCapture capture;
    capture.capacity = 5;
    for (const int note : {60, 64, 67, 71, 74})
        capture.noteOn(note);
    // Cancelling with keys down sets the block, so the reset below has a block and held keys to
    // clear.
    capture.cancel();
    ASSERT_TRUE(capture.blocked);

    capture.reset();
    EXPECT_EQ(capture.heldCount, 0);
    EXPECT_EQ(capture.windowCount, 0);
    EXPECT_EQ(capture.committedCount, 0);
    EXPECT_FALSE(capture.hasCommitted);
    EXPECT_FALSE(capture.blocked);
    EXPECT_EQ(capture.pressCounter, 0);
    // The capacity is a setting of the owner and not part of the gesture.
    EXPECT_EQ(capture.capacity, 5);
    // The keys still physically down are forgotten: their releases change nothing.
    expectNothing(capture.noteOff(60));
}

TEST(ChordCapture, ACapacityOutsideItsRangeNeverOverrunsTheWindow)
{
    struct Case
    {
        const char* name;
        int capacity;
        int size;
    };
    // Values below the range act as the smallest window, four, and values above it as the largest,
    // six.
    const Case cases[] = {{"zero", 0, 4}, {"negative", -3, 4}, {"too large", 40, 6}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ChordCapture capture;
        capture.capacity = c.capacity;
        // Ten presses without a release fill and slide even the largest window, so a slot or count
        // beyond the limit would show.
        for (int note = 60; note < 70; ++note)
        {
            const auto r = capture.noteOn(note);
            EXPECT_GE(r.slot, 0);
            EXPECT_LT(r.slot, c.size);
        }
        EXPECT_EQ(capture.windowCount, c.size);
        EXPECT_EQ(capture.committedCount, c.size);
    }
}

// Plays a long seeded stream of presses, releases, cancels and capacity changes through a capture and
// tracks what an owner would be sounding from the results alone. Every stop must name a sounding
// note, no note may start twice, and once every key is up nothing may be left sounding.
TEST(ChordCapture, WhatSoundsAlwaysFollowsTheWindow)
{
    ChordCapture capture;
    SoundingNotes sounding;
    // The fixed seed repeats the same stream in every run, so a failing step number can be reached
    // again.
    SeededDraw draw(0x2545F491u);

    for (int step = 0; step < 20000; ++step)
    {
        const int action = draw.below(100);
        // Only ten keys, 55 to 64, so that repeated presses and releases of keys that are not down
        // come up often.
        const int note = 55 + draw.below(10);
        if (action < 45)
        {
            const auto r = capture.noteOn(note);
            // The pushed-out note is stopped before the new one starts, so the tracked set never
            // holds more than the window.
            sounding.stop(r.stopNote);
            sounding.start(r.note);
        }
        else if (action < 90)
        {
            sounding.stop(capture.noteOff(note).stopNote);
        }
        else if (action < 93)
        {
            sounding.stop(capture.cancel());
            capture.capacity = 4 + draw.below(3); // the owner resizes only after a cancel
        }
        else
        {
            // Draws a note below 0 or above 127; such a press or release must change nothing in
            // what sounds.
            const int stray = draw.below(2) == 0 ? -1 - draw.below(50) : 128 + draw.below(200);
            EXPECT_EQ(capture.noteOn(stray).note, -1);
            EXPECT_EQ(capture.noteOff(stray).stopNote, -1);
        }

        const std::set<int> window(capture.window.begin(), capture.window.begin() + capture.windowCount);
        // Equality checks both directions: no note hangs after leaving the window, and no window
        // note is silent. ASSERT ends the run at the first mismatch, since later steps would only
        // repeat it.
        ASSERT_EQ(sounding.notes, window) << "step " << step;
        ASSERT_LE(capture.windowCount, capture.capacity);
    }

    // Releases every key the stream could have pressed. Those not down are ignored, so the final
    // state does not depend on where the stream stopped.
    for (int note = 55; note < 65; ++note)
        sounding.stop(capture.noteOff(note).stopNote);
    EXPECT_EQ(capture.heldCount, 0);
    EXPECT_TRUE(sounding.notes.empty());
}

TEST(ChordCapture, KeyEventsAllocateNothing)
{
    ChordCapture capture;
    capture.capacity = 6;
    std::array<std::int8_t, 6> out{};
    zavrin::test::AllocationScope scope;
    // Forty presses into a window of six make it slide 34 times, so the filling and the sliding
    // are both measured.
    for (int note = 40; note < 80; ++note)
        capture.noteOn(note);
    // Lets go of every second key, which leaves twenty held, so the cancel below has notes to drop
    // and keys to wait for.
    for (int note = 40; note < 80; note += 2)
        capture.noteOff(note);
    capture.committable(out);
    capture.cancel();
    capture.reset();
    EXPECT_EQ(scope.count(), 0);
}
