#pragma once

// What an owner of a key handler would be sounding, kept from the notes the handler reports
// alone, and the seeded draws that drive the long random key streams through it.

#include "engine/chords/ChordCapture.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <set>

namespace zavrin::test
{

// Whole numbers from a seeded xorshift32 generator, so a stream replays the same on every run.
class SeededDraw
{
public:
    explicit SeededDraw(std::uint32_t seed) : state(seed) {}

    // A number from 0 to bound - 1.
    int below(std::uint32_t bound)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<int>(state % bound);
    }

private:
    std::uint32_t state;
};

// The sounding notes: a note may not start while it sounds, and a stop must name a sounding note.
struct SoundingNotes
{
    std::set<int> notes;

    // A negative note starts nothing.
    void start(int note)
    {
        if (note >= 0)
        {
            EXPECT_TRUE(notes.insert(note).second) << "started a note twice: " << note;
        }
    }

    // A negative note stops nothing.
    void stop(int note)
    {
        if (note < 0)
            return;
        EXPECT_EQ(notes.erase(note), 1u) << "stopped a note that was not sounding: " << note;
    }

    void stop(const DroppedNotes& dropped)
    {
        for (int i = 0; i < dropped.count; ++i)
            stop(dropped.notes[static_cast<std::size_t>(i)]);
    }
};

} // namespace zavrin::test
