/*
 * Checks how MIDI notes are named and how the sentences confirming a new mapping are put together
 * from the control's name and its source.
 */
#include "ui/main/rules/MidiLearnNotice.h"

#include <gtest/gtest.h>

#include <climits>

namespace zavrin
{
namespace
{

TEST(MidiLearnNotice, NotesAreNamedWithSharpsAndOctaveFromMinusOne)
{
    struct Case
    {
        int note;
        const char* expected;
    };
    // The octave is note / 12 - 1 and the remainder picks the name: 61 is 5 * 12 + 1, so C#4. -12
    // divides evenly and would pass for a C without a range check.
    const Case cases[] = {
        {0, "C-1"},  {11, "B-1"}, {12, "C0"},  {60, "C4"},  {61, "C#4"}, {70, "A#4"},
        {127, "G9"}, {128, ""},   {-1, ""},    {-12, ""},   {-13, ""},   {INT_MIN, ""}, {INT_MAX, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(midiNoteName(c.note), c.expected);
    }
}

TEST(MidiLearnNotice, SentencesNameTheControlAndTheSource)
{
    EXPECT_EQ(controllerMappedNotice("Filter Cutoff", 74), "Filter Cutoff is now mapped to CC74");
    EXPECT_EQ(controllerMappedNotice("Hold Chord", 0), "Hold Chord is now mapped to CC0");
    EXPECT_EQ(noteMappedNotice("Chord Pad 3", 61), "Chord Pad 3 is now mapped to C#4");
    // A note no MIDI message can carry leaves the sentence without a name rather than inventing one.
    EXPECT_EQ(noteMappedNotice("Chord Pad 3", 200), "Chord Pad 3 is now mapped to ");
}

} // namespace
} // namespace zavrin
