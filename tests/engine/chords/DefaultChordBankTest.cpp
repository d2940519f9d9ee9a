/*
 * Pins the factory bank, pad by pad, to a table written out by hand, and checks that edits to one
 * returned bank do not reach the next. The first test walks bank and table with the same index, so
 * the order of the table rows is the order of the pads. The second changes its own copy before it
 * asks for another bank.
 */
#include "engine/chords/DefaultChordBank.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zavrin;

TEST(DefaultChordBank, HoldsTheFactoryChordsPadByPad)
{
    struct Pad
    {
        const char* name;
        std::vector<int> notes;
        int rootPc;
        int formId;
    };
    const Pad pads[16] = {
        {"C", {48, 52, 55}, 0, 0},       {"Dm", {50, 53, 57}, 2, 16},       {"Em", {52, 55, 59}, 4, 16},
        {"F", {53, 57, 60}, 5, 0},       {"G", {55, 59, 62}, 7, 0},         {"Am", {57, 60, 64}, 9, 16},
        {"Bdim", {59, 62, 65}, 11, 39},  {"Cadd9", {48, 50, 52, 55}, 0, 5}, {"C7", {48, 52, 55, 58}, 0, 25},
        {"D", {50, 54, 57}, 2, 0},       {"E", {52, 56, 59}, 4, 0},         {"Fm", {53, 56, 60}, 5, 16},
        {"G7", {55, 59, 62, 65}, 7, 25}, {"A7", {57, 61, 64, 67}, 9, 25},   {"Bb", {58, 62, 65}, 10, 0},
        {"C5", {48, 55}, 0, 46},
    };

    const auto bank = defaultChordBank();
    for (std::size_t i = 0; i < bank.size(); ++i)
    {
        SCOPED_TRACE(pads[i].name);
        const Chord& chord = bank[i];
        ASSERT_EQ(chord.count, static_cast<int>(pads[i].notes.size()));
        // Runs over the whole note storage, not just the first count entries: C5 holds two notes,
        // so entry 2 and those after it must read 0.
        for (std::size_t n = 0; n < chord.notes.size(); ++n)
            EXPECT_EQ(chord.notes[n], n < pads[i].notes.size() ? pads[i].notes[n] : 0) << "note entry " << n;
        EXPECT_EQ(std::string(fixedTextView(chord.name)), pads[i].name);
        EXPECT_EQ(chord.rootPc, pads[i].rootPc);
        EXPECT_EQ(chord.formId, pads[i].formId);

        // Everything else is a plain library chord: no label until the editor syncs it.
        EXPECT_EQ(fixedTextView(chord.label), "");
        EXPECT_EQ(chord.spelling, ChordSpelling::canonical);
        EXPECT_EQ(chord.shape, ChordVoicingShape::defaultShape);
        EXPECT_FALSE(chord.noRoot);
        EXPECT_EQ(chord.inversion, 0);
        EXPECT_FALSE(chord.captured);
        EXPECT_EQ(chord.inversionBasis, 0);
    }
}

TEST(DefaultChordBank, IsBuiltAfreshOnEveryCall)
{
    auto first = defaultChordBank();
    // The second bank must show the factory values again: 48 for the lowest note of C, and 2 for
    // the note count of C5.
    first[0].notes[0] = 60;
    first[15].count = 0;
    const auto second = defaultChordBank();
    EXPECT_EQ(second[0].notes[0], 48);
    EXPECT_EQ(second[15].count, 2);
    EXPECT_TRUE(second == defaultChordBank());
}
