#include "engine/chords/Chord.h"
#include "engine/core/FixedText.h"

#include <gtest/gtest.h>

#include <string>

using namespace zavrin;

// The name shown for a chord in a spelling the caller chooses (a capture in the pad's spelling), which
// need not be the chord's own.
TEST(SpelledChordName, FollowsTheAskedSpellingNotTheChordsOwn)
{
    struct Case
    {
        const char* name;
        int rootPc;
        ChordSpelling own;
        ChordSpelling asked;
        const char* expected;
    };
    const Case cases[] = {
        {"C#m7", 1, ChordSpelling::canonical, ChordSpelling::flats, "Dbm7"},
        {"C#m7/G#", 1, ChordSpelling::sharps, ChordSpelling::flats, "Dbm7/Ab"},
        {"Bbmaj7", 10, ChordSpelling::flats, ChordSpelling::sharps, "A#maj7"},
        {"C#m7", 1, ChordSpelling::flats, ChordSpelling::canonical, "C#m7"},
        {"C#m7", -1, ChordSpelling::canonical, ChordSpelling::flats, "C#m7"},
        {"", -1, ChordSpelling::canonical, ChordSpelling::flats, ""},
        // An out-of-range spelling reads as canonical.
        {"C#m7", 1, ChordSpelling::canonical, static_cast<ChordSpelling>(7), "C#m7"},
        {"G#m7b5/D#", 8, ChordSpelling::canonical, ChordSpelling::flats, "Abm7b5/Eb"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Chord chord;
        copyFixedText(chord.name, c.name);
        chord.rootPc = static_cast<std::int8_t>(c.rootPc);
        chord.spelling = c.own;
        const auto shown = spelledChordName(chord, c.asked);
        EXPECT_EQ(std::string(fixedTextView(shown)), c.expected);
        EXPECT_EQ(shown.back(), '\0');
    }
}
