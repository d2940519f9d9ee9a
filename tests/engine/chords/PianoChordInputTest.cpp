/*
 * Exercises the bookkeeping between pressed piano keys and sounding voices. PianoChordInput tracks
 * the two apart: a key stays held until its release, while its voice may end earlier because a
 * newer key takes its place or the limit drops. noteOn() and noteOff() return an update naming the
 * note that started and the one that ended, with -1 for none, so an owner can follow the sound
 * from these results. The voices stay in press order, while the chord in an update is sorted by
 * pitch.
 */
#include "engine/chords/PianoChordInput.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include "ChordTestSupport.h"
#include "SoundingNotes.h"
#include <cstdint>
#include <set>
#include <vector>

using namespace zavrin;
using namespace zavrin::test;

namespace
{

// Lists the voices oldest first, the order in which they will be pushed out.
std::vector<int> voiceNotesOf(const PianoChordInput& input)
{
    std::vector<int> notes;
    for (int i = 0; i < input.voiceCount; ++i)
        notes.push_back(input.voiceAt(i).note);
    return notes;
}

std::vector<int> slotsOf(const PianoChordInput& input)
{
    std::vector<int> slots;
    for (int i = 0; i < input.voiceCount; ++i)
        slots.push_back(input.voiceAt(i).slot);
    return slots;
}

// The result of a call that did nothing. Its chord is empty and its average 0 even while voices
// sound, so a caller has to look at changed before using the chord.
void expectUnchanged(const PianoChordInputUpdate& u)
{
    EXPECT_EQ(u.note, -1);
    EXPECT_EQ(u.velocity, 0);
    EXPECT_EQ(u.slot, -1);
    EXPECT_EQ(u.droppedNote, -1);
    EXPECT_FALSE(u.changed);
    EXPECT_TRUE(u.chord == Chord{});
    EXPECT_EQ(u.averageVelocity, 0.0f);
    EXPECT_FALSE(u.allReleased);
}

// Sets the limit before the first key, so the presses themselves push out the oldest voices: five
// notes at limit 4 leave the first one held without a voice.
PianoChordInput holding(std::initializer_list<int> notes, int limit = 4)
{
    PianoChordInput input;
    input.setLimit(limit);
    for (const int note : notes)
        input.noteOn(note, 100);
    return input;
}

} // namespace

TEST(PianoChordInput, KeepsTheNewestKeysAsVoicesOnRotatingLanes)
{
    PianoChordInput input;
    struct Press
    {
        int note;
        int slot;
        int dropped;
        std::vector<int> chord;
    };
    // Slots count up and wrap at the limit, which is 4 by default. The fifth key gets 4 modulo 4 =
    // 0, the slot that 60 gives up in the same update.
    const Press presses[] = {
        {60, 0, -1, {60}},
        {64, 1, -1, {60, 64}},
        {67, 2, -1, {60, 64, 67}},
        {71, 3, -1, {60, 64, 67, 71}},
        {74, 0, 60, {64, 67, 71, 74}},
    };
    for (const auto& p : presses)
    {
        SCOPED_TRACE(p.note);
        const auto u = input.noteOn(p.note, 90);
        EXPECT_EQ(u.note, p.note);
        EXPECT_EQ(u.velocity, 90);
        EXPECT_EQ(u.slot, p.slot);
        EXPECT_EQ(u.droppedNote, p.dropped);
        EXPECT_TRUE(u.changed);
        EXPECT_EQ(notesOf(u.chord), p.chord);
        EXPECT_FALSE(u.allReleased);
    }
    EXPECT_EQ(voiceNotesOf(input), (std::vector<int>{64, 67, 71, 74}));
    // Five keys are down but four have voices; 60 still counts as held.
    EXPECT_EQ(input.heldCount, 5);
}

TEST(PianoChordInput, TheChordIsSortedWithVelocitiesFollowingTheirNotes)
{
    PianoChordInput input;
    input.noteOn(72, 100);
    input.noteOn(60, 51);
    const auto u = input.noteOn(67, 30);

    EXPECT_EQ(notesOf(u.chord), (std::vector<int>{60, 67, 72}));
    EXPECT_FLOAT_EQ(u.averageVelocity, (100.0f + 51.0f + 30.0f) / 3.0f);
    EXPECT_EQ(u.chord.rootPc, -1);
    EXPECT_EQ(u.chord.formId, -1);
    EXPECT_EQ(fixedTextView(u.chord.name), "");
    EXPECT_EQ(u.chord.notes[3], 0);
    // The voices themselves stay in press order.
    EXPECT_EQ(voiceNotesOf(input), (std::vector<int>{72, 60, 67}));
    EXPECT_EQ(input.voiceAt(1).velocity, 51);

    // What the owner arms later is the same chord.
    EXPECT_TRUE(input.currentChord() == u.chord);
}

TEST(PianoChordInput, ClampsVelocitiesAndAveragesThem)
{
    struct Case
    {
        const char* name;
        std::vector<int> velocities;
        std::vector<int> stored;
        float average;
    };
    // The average uses the stored values: 127 + 0 + 64 = 191, and a third of that is about 63.67,
    // where the raw input would give 108. The 0 counts as a voice, so a press with velocity 0 is
    // not a release.
    const Case cases[] = {
        {"too loud", {200}, {127}, 127.0f},
        {"negative", {-5}, {0}, 0.0f},
        {"half step average", {100, 51}, {100, 51}, 75.5f},
        {"clamped values count as clamped", {300, -40, 64}, {127, 0, 64}, 191.0f / 3.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PianoChordInput input;
        PianoChordInputUpdate u;
        for (std::size_t i = 0; i < c.velocities.size(); ++i)
        {
            u = input.noteOn(60 + static_cast<int>(i), c.velocities[i]);
            EXPECT_EQ(u.velocity, c.stored[i]);
            EXPECT_EQ(input.voiceAt(static_cast<int>(i)).velocity, c.stored[i]);
        }
        EXPECT_FLOAT_EQ(u.averageVelocity, c.average);
    }
}

TEST(PianoChordInput, AKeyAlreadyHeldStartsNothing)
{
    PianoChordInput input = holding({60, 64});
    // The repeat is louder, but the voice keeps its velocity of 100 and no slot is used up, so
    // nextSlot stays 2.
    expectUnchanged(input.noteOn(64, 127));
    EXPECT_EQ(voiceNotesOf(input), (std::vector<int>{60, 64}));
    EXPECT_EQ(input.voiceAt(1).velocity, 100);
    EXPECT_EQ(input.nextSlot, 2);

    // Its single release ends its voice; a second release finds nothing.
    EXPECT_EQ(input.noteOff(64).droppedNote, 64);
    expectUnchanged(input.noteOff(64));
}

TEST(PianoChordInput, AReleasedVoiceIsNotReplacedByAnOlderKey)
{
    PianoChordInput input = holding({60, 64, 67, 71, 74});

    // At limit 4, key 60 lost its voice to 74. Releasing 74 frees a place, yet the chord shrinks
    // to three notes.
    const auto u = input.noteOff(74);
    EXPECT_EQ(u.droppedNote, 74);
    EXPECT_TRUE(u.changed);
    EXPECT_EQ(notesOf(u.chord), (std::vector<int>{64, 67, 71}));
    EXPECT_FLOAT_EQ(u.averageVelocity, 100.0f);
    EXPECT_EQ(u.note, -1);
    EXPECT_FALSE(u.allReleased);

    // 60 is still held but lost its voice earlier: releasing it ends nothing, so the owner
    // cannot release some other sounding note in its name.
    const auto pushedOut = input.noteOff(60);
    EXPECT_EQ(pushedOut.droppedNote, -1);
    EXPECT_FALSE(pushedOut.changed);
    EXPECT_EQ(voiceNotesOf(input), (std::vector<int>{64, 67, 71}));
}

TEST(PianoChordInput, ReportsTheReleaseOfTheLastKey)
{
    PianoChordInput input = holding({60, 64, 67, 71, 74});
    input.noteOff(60); // a key without a voice
    input.noteOff(64);
    input.noteOff(67);
    input.noteOff(71);
    const auto last = input.noteOff(74);
    EXPECT_TRUE(last.allReleased);
    EXPECT_TRUE(last.changed);
    EXPECT_EQ(last.chord.count, 0);
    // With no voices left the average is 0, not a division by zero.
    EXPECT_EQ(last.averageVelocity, 0.0f);
    EXPECT_EQ(input.voiceCount, 0);

    // With nothing held there is nothing left to release.
    expectUnchanged(input.noteOff(74));

    // The last key counts even when it had no voice any more.
    PianoChordInput pushed = holding({60, 62, 64, 65, 67});
    for (const int note : {62, 64, 65, 67})
        EXPECT_FALSE(pushed.noteOff(note).allReleased);
    const auto voiceless = pushed.noteOff(60);
    EXPECT_TRUE(voiceless.allReleased);
    EXPECT_FALSE(voiceless.changed);
}

TEST(PianoChordInput, SetLimitClampsAndDropsTheOldestVoices)
{
    struct Case
    {
        const char* name;
        int request;
        int limit;
        std::vector<int> dropped;
        std::vector<int> voices;
        std::vector<int> slots;
    };
    // Requests are clamped to 4 to 6. Surviving voices keep their slots, so a cut to 4 leaves
    // slots 2 to 5 in use, two of them beyond the new limit. Renumbering is left to
    // compactSlots().
    const Case cases[] = {
        {"down to four", 4, 4, {60, 62}, {64, 65, 67, 69}, {2, 3, 4, 5}},
        {"down to five", 5, 5, {60}, {62, 64, 65, 67, 69}, {1, 2, 3, 4, 5}},
        {"one clamps to four", 1, 4, {60, 62}, {64, 65, 67, 69}, {2, 3, 4, 5}},
        {"nine clamps to six", 9, 6, {}, {60, 62, 64, 65, 67, 69}, {0, 1, 2, 3, 4, 5}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PianoChordInput input = holding({60, 62, 64, 65, 67, 69}, 6);
        const DroppedNotes dropped = input.setLimit(c.request);
        EXPECT_EQ(input.limit, c.limit);
        EXPECT_EQ(std::vector<int>(dropped.notes.begin(), dropped.notes.begin() + dropped.count), c.dropped);
        EXPECT_EQ(voiceNotesOf(input), c.voices);
        EXPECT_EQ(slotsOf(input), c.slots);
        EXPECT_EQ(input.heldCount, 6); // keys stay held
        // The dropped keys are voiceless now: their release must not end another voice.
        for (const int note : c.dropped)
            EXPECT_EQ(input.noteOff(note).droppedNote, -1);
    }
}

TEST(PianoChordInput, CompactSlotsRenumbersLanesInVoiceOrder)
{
    PianoChordInput input = holding({60, 62, 64, 65, 67, 69}, 6);
    input.setLimit(4);
    // The cut leaves slots 2, 3, 4 and 5; releasing 65 takes out 3. The lanes now have both an
    // offset and a gap, and compacting must remove both.
    input.noteOff(65);
    ASSERT_EQ(slotsOf(input), (std::vector<int>{2, 4, 5}));

    input.compactSlots();
    EXPECT_EQ(slotsOf(input), (std::vector<int>{0, 1, 2}));
    // Counting goes on after the three renumbered voices, so the next key cannot land on a lane in
    // use.
    EXPECT_EQ(input.nextSlot, 3);
    EXPECT_EQ(input.noteOn(72, 100).slot, 3);
    // 74 pushes out 64, the oldest voice, and takes over its slot 0.
    EXPECT_EQ(input.noteOn(74, 100).slot, 0); // 4 modulo the limit
}

TEST(PianoChordInput, ResetForgetsKeysAndVoicesButKeepsTheLimit)
{
    PianoChordInput input = holding({60, 62, 64, 65, 67}, 5);
    input.reset();
    EXPECT_EQ(input.heldCount, 0);
    EXPECT_EQ(input.voiceCount, 0);
    EXPECT_EQ(input.nextSlot, 0);
    EXPECT_EQ(input.limit, 5);
    EXPECT_TRUE(input.currentChord() == Chord{});
    // Keys still physically down were forgotten: their releases do nothing.
    expectUnchanged(input.noteOff(60));
    // The key was forgotten too, so this counts as a fresh press and not as a repeat.
    EXPECT_EQ(input.noteOn(60, 80).slot, 0);
}

TEST(PianoChordInput, CurrentChordIsTheSortedVoicesWithoutIdentity)
{
    // 67 is pushed out by the fifth key.
    PianoChordInput input = holding({67, 60, 64, 71, 55});
    const Chord chord = input.currentChord();
    Chord expected;
    expected.count = 4;
    expected.notes = {55, 60, 64, 71, 0, 0};
    EXPECT_TRUE(chord == expected);
    EXPECT_TRUE(PianoChordInput{}.currentChord() == Chord{});
}

TEST(PianoChordInput, VoiceAtOutsideTheVoicesIsNoVoice)
{
    const PianoChordInput input = holding({60, 64});
    // -1 lies before the first voice, 2 just past the last one and 6 just past the largest limit.
    for (const int index : {-1, 2, 6, 1000})
    {
        SCOPED_TRACE(index);
        const PianoVoice voice = input.voiceAt(index);
        EXPECT_EQ(voice.note, -1);
        EXPECT_EQ(voice.velocity, 0);
        EXPECT_EQ(voice.slot, -1);
    }
    EXPECT_EQ(input.voiceAt(1).note, 64);
    EXPECT_EQ(input.voiceAt(1).slot, 1);
}

TEST(PianoChordInput, NotesOutsideTheMidiRangeAreRefusedAndTheirReleaseIsHarmless)
{
    PianoChordInput input = holding({60, 64});
    // -1 and 128 sit right outside the range 0 to 127. 256 would become note 0 if cut to eight
    // bits, so it exposes a range check made after narrowing.
    for (const int note : {-1, -128, 128, 200, 256, 1000})
    {
        SCOPED_TRACE(note);
        expectUnchanged(input.noteOn(note, 100));
        expectUnchanged(input.noteOff(note));
        EXPECT_EQ(input.heldCount, 2);
        EXPECT_EQ(voiceNotesOf(input), (std::vector<int>{60, 64}));
    }
}

TEST(PianoChordInput, ALimitWrittenOutsideItsRangeNeverOverrunsTheVoices)
{
    struct Case
    {
        const char* name;
        int limit;
        int size;
    };
    const Case cases[] = {{"zero", 0, 4}, {"negative", -2, 4}, {"too large", 12, 6}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PianoChordInput input;
        // Writing the field skips the clamping in setLimit(), so noteOn() has to cope by itself: 0
        // and -2 act as 4, and 12 acts as 6. Ten keys exceed each of these sizes, so voices are
        // pushed out as well.
        input.limit = c.limit;
        for (int note = 60; note < 70; ++note)
        {
            const auto u = input.noteOn(note, 100);
            EXPECT_GE(u.slot, 0);
            EXPECT_LT(u.slot, c.size);
        }
        EXPECT_EQ(input.voiceCount, c.size);
    }
}

// Plays a long seeded stream of key events and limit changes, tracking what an owner sounding
// the keys directly would have playing, from the updates alone. Every ended voice must be one that
// sounds, no note starts twice, the sounding set always equals the voices, and once every key is
// up nothing is left sounding.
TEST(PianoChordInput, WhatSoundsAlwaysFollowsTheVoices)
{
    PianoChordInput input;
    SoundingNotes sounding;
    SeededDraw draw(0x9E3779B9u);

    for (int step = 0; step < 20000; ++step)
    {
        const int action = draw.below(100);
        // Ten notes against at most six voices make repeats, push-outs and releases of voiceless
        // keys frequent.
        const int note = 55 + draw.below(10);
        if (action < 45)
        {
            const auto u = input.noteOn(note, draw.below(128));
            // An update that did nothing has -1 in both fields. The model must ignore that value,
            // or its set would no longer match the voices.
            sounding.stop(u.droppedNote);
            sounding.start(u.note);
        }
        else if (action < 90)
        {
            sounding.stop(input.noteOff(note).droppedNote);
        }
        else if (action < 94)
        {
            // The requests reach past 4 to 6 on both sides, so clamping is part of the stream, and
            // one call may end several voices.
            sounding.stop(input.setLimit(draw.below(9)));
        }
        else if (action < 96)
        {
            input.compactSlots();
        }
        else
        {
            // Stray notes come from below 0 and above 127. The model hears nothing of them, so an
            // effect on the voices would show in the comparison below.
            const int stray = draw.below(2) == 0 ? -1 - draw.below(50) : 128 + draw.below(200);
            EXPECT_EQ(input.noteOn(stray, 100).note, -1);
            EXPECT_EQ(input.noteOff(stray).droppedNote, -1);
        }

        const auto voices = voiceNotesOf(input);
        // ASSERT stops at the first mismatch, so the reported step is the one where model and
        // voices parted.
        ASSERT_EQ(sounding.notes, std::set<int>(voices.begin(), voices.end())) << "step " << step;
        ASSERT_LE(input.voiceCount, input.limit);
        for (const int slot : slotsOf(input))
        {
            ASSERT_GE(slot, 0);
            // The bound is the largest limit, not the current one, because voices keep their slots
            // when the limit drops.
            ASSERT_LT(slot, 6);
        }
    }

    for (int note = 55; note < 65; ++note)
        sounding.stop(input.noteOff(note).droppedNote);
    EXPECT_EQ(input.heldCount, 0);
    EXPECT_EQ(input.voiceCount, 0);
    EXPECT_TRUE(sounding.notes.empty());
}

// Key events may arrive on the audio thread.
TEST(PianoChordInput, AllocatesNothing)
{
    PianoChordInput input;
    zavrin::test::AllocationScope scope;
    // 60 keys through six voices run the push-out path 54 times and leave 84 to 89. Releasing
    // every third key ends 84 and 87, so 85, 86, 88 and 89 remain for the checks below.
    input.setLimit(6);
    for (int note = 30; note < 90; ++note)
        input.noteOn(note, note);
    for (int note = 30; note < 90; note += 3)
        input.noteOff(note);
    input.setLimit(4);
    input.compactSlots();
    // Taken before reset(), which would leave an empty chord and no voice to check.
    const Chord chord = input.currentChord();
    const PianoVoice voice = input.voiceAt(0);
    input.reset();
    EXPECT_EQ(scope.count(), 0);
    EXPECT_GT(chord.count, 0);
    EXPECT_GE(voice.note, 0);
}
