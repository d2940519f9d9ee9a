/*
 * Checks how typed chord names become a root pitch class and a form id. parseRoot() splits off the
 * note letter and its accidental and hands back the remaining text, findForm() maps a quality to a
 * row of the catalogue, and parseChordName() gives the combined result. Letter case carries
 * meaning only for a leading M, which separates major from minor, and one test keeps the alias
 * keys unambiguous.
 */
#include "engine/chords/ChordLibrary.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace zavrin;
using namespace zavrin::ChordLibrary;

TEST(ChordNameParser, ParsesTypedNames)
{
    struct Case
    {
        std::string input;
        int rootPc; // -1: nothing recognised
        int formId;
    };
    // The accidental is taken before the quality, so "C#5" is the power chord on pitch class 1,
    // not C with a raised fifth. In "Bbb" the second b is left over as an unknown quality, and the
    // whole name is refused. One space may stand before the word "sharp", but not two, and none
    // before the sign. Outer spaces are trimmed, a tab is not.
    const Case cases[] = {
        {"C", 0, 0},       {"  G7  ", 7, 25},   {"c#m7", 1, 18}, {"C sharp minor", 1, 16},
        {"Db maj7", 1, 2}, {"CM7", 0, 2},       {"CMaj7", 0, 2}, {"Cm7", 0, 18},
        {"C mM7", 0, 19},  {"CmM7", 0, 19},     {"Gflat", 6, 0}, {"GFLAT", 6, 0},
        {"E#", 5, 0},      {"Fb", 4, 0},        {"B#", 0, 0},    {"Cb", 11, 0},
        {"Ab -", 8, 16},   {"C+7", 0, 45},      {"Co7", 0, 40},  {"C%7", 0, 38},
        {"C add 9", 0, 5}, {"C 69", 0, 3},      {"C#5", 1, 46},  {"Cb5", 11, 46},
        {"Bbmaj7", 10, 2}, {"bb", 10, 0},       {"C/E", -1, 0},  {"Bbb", -1, 0},
        {"C #", -1, 0},    {"C  sharp", -1, 0}, {"Csus", -1, 0}, {"H7", -1, 0},
        {"", -1, 0},       {"   ", -1, 0},      {"\tC", -1, 0},  {"C\xE2\x99\xAF", -1, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE("input \"" + c.input + "\"");
        const std::optional<ChordId> id = parseChordName(c.input);
        if (c.rootPc < 0)
        {
            // The row ends here, because an empty result must not be dereferenced below.
            EXPECT_FALSE(id.has_value());
            continue;
        }
        ASSERT_TRUE(id.has_value());
        EXPECT_EQ(id->rootPc, c.rootPc);
        EXPECT_EQ(id->formId, c.formId);
    }
}

TEST(ChordNameParser, FindsFormsByNormalisedQuality)
{
    struct Case
    {
        const char* quality;
        int formId; // -1: none
    };
    // A slash belongs to the quality here, as in "m/maj9", and does not introduce a bass note.
    // Raised-fifth spellings are kept apart: "7#5" is form 30, while "C+7" in the test above gives
    // form 45.
    const Case cases[] = {
        {"", 0},        {"M", 0},        {"MIN", 16},      {"dominant 7", 25}, {"alt", 37},
        {"7#5", 30},    {"aug9", -1},    {"maj 7", 2},     {"MAJ7", 2},        {"M#11", 9},
        {"m/maj9", 51}, {"halfdim", 38}, {"11sus4", 14},   {"+maj7", 44},      {"no3", 46},
        {"mM9", 51},    {"m6add9", 52},  {"minadd11", 49}, {"7b5#9", 55},      {"m", 16},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.quality);
        const auto form = findForm(c.quality);
        if (c.formId < 0)
            EXPECT_FALSE(form.has_value());
        else
            EXPECT_EQ(form, std::optional<short>(static_cast<short>(c.formId)));
    }
}

TEST(ChordNameParser, AliasIndexHasOneFormPerKey)
{
    // The loop below would still pass if an alias were dropped from the table, so the fixed count
    // catches that. It has to be updated when keys are added or removed.
    EXPECT_EQ(aliasIndex().size(), 107u);
    // Every symbol and alias finds its own row: no key is shared between two rows.
    const auto& table = formTable();
    for (std::size_t id = 0; id < table.size(); ++id)
    {
        EXPECT_EQ(findForm(table[id].symbol), std::optional<short>(static_cast<short>(id)))
            << table[id].symbol;
        for (const auto& alias : table[id].aliases)
            EXPECT_EQ(findForm(alias), std::optional<short>(static_cast<short>(id))) << alias;
    }
}

TEST(ChordNameParser, NormalisesQualityText)
{
    struct Case
    {
        const char* input;
        const char* expected;
    };
    // A capital M at the very start becomes "maj" unless it begins a word such as "Maj7" or
    // "Min7". The test looks at the first character before spaces are removed, so " M7" ends up as
    // the minor "m7".
    const Case cases[] = {
        {"maj 7", "maj7"}, {"MAJ7", "maj7"}, {"Maj7", "maj7"},   {"M7", "maj7"}, {"m7", "m7"},
        {"Min7", "min7"},  {"M", "maj"},     {"M#11", "maj#11"}, {"mM7", "mm7"}, {" M7", "m7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(normalizeQuality(c.input), c.expected) << c.input;
}

TEST(ChordNameParser, ReadsRootSpellingAndRest)
{
    struct Case
    {
        const char* input;
        int pitchClass;
        ChordSpelling spelling;
        const char* rest;
    };
    // Accidentals move the letter by a semitone, so "eFlat7" is 4 - 1 = 3. Natural roots report
    // canonical spelling, and spaces between the root and the rest are dropped.
    const Case cases[] = {
        {"C", 0, ChordSpelling::canonical, ""},        {"F#m7", 6, ChordSpelling::sharps, "m7"},
        {"Bb maj7", 10, ChordSpelling::flats, "maj7"}, {"A sharp   m", 10, ChordSpelling::sharps, "m"},
        {"eFlat7", 3, ChordSpelling::flats, "7"},      {"Dm", 2, ChordSpelling::canonical, "m"},
        {"D  m", 2, ChordSpelling::canonical, "m"},    {"Gsharp", 8, ChordSpelling::sharps, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.input);
        const auto root = parseRoot(c.input);
        ASSERT_TRUE(root.has_value());
        EXPECT_EQ(root->pitchClass, c.pitchClass);
        EXPECT_EQ(root->spelling, c.spelling);
        EXPECT_EQ(root->rest, c.rest);
    }
    EXPECT_FALSE(parseRoot("").has_value());
    EXPECT_FALSE(parseRoot("H").has_value());
    EXPECT_FALSE(parseRoot("1C").has_value());
}
