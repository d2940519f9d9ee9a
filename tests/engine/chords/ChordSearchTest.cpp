/*
 * Runs text queries through searchChords and checks which chords come back, in what order, and
 * with which id, spelling, aliases and enharmonic text. Every query is independent, since the
 * search takes just the text and a hit limit. Expected names and form numbers are tied to the
 * chord catalogue, so renumbering or renaming forms there changes the values here.
 */
#include "engine/chords/ChordSearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace zavrin;
using ChordLibrary::searchChords;

namespace
{

// Keeps the order of the hits, so comparing two of these lists checks the ranking as well as the
// set of chords.
std::vector<std::string> namesOf(const std::vector<ChordSearchResult>& results)
{
    std::vector<std::string> names;
    for (const auto& r : results)
        names.push_back(r.name);
    return names;
}

} // namespace

TEST(ChordSearch, FindsExactNamesFirstThenLongerNamesInByteOrder)
{
    // "M7" is an alias of the major seventh, so its name CM7 matches cm7 exactly, as Cm7 does.
    const auto results = searchChords("Cm7", 100);
    // Both exact hits come first. Among the longer names, byte order puts Cm7b13 before Cm7b5
    // because '1' sorts below '5'.
    EXPECT_EQ(namesOf(results), (std::vector<std::string>{"Cm7", "Cmaj7", "Cm7b13", "Cm7b5"}));
    // Fatal, because the checks below index four hits and the name comparison above does not stop
    // the test.
    ASSERT_EQ(results.size(), 4u);
    // An id is the root's pitch class, 0 for C, followed by the form number: 18 is the minor
    // seventh and 2 the major seventh.
    EXPECT_EQ(results[0].id, (ChordId{0, 18}));
    EXPECT_EQ(results[1].id, (ChordId{0, 2}));
    EXPECT_EQ(results[1].aliases, (std::vector<std::string>{"C ma7", "CM7"}));
    EXPECT_EQ(results[2].id, (ChordId{0, 24}));
    EXPECT_EQ(results[3].id, (ChordId{0, 38}));
    for (const auto& r : results)
    {
        EXPECT_EQ(r.spelling, ChordSpelling::canonical);
        EXPECT_EQ(r.enharmonics, "");
    }
}

TEST(ChordSearch, TheSameChordTypedDifferentlyGivesTheSameHits)
{
    const auto reference = namesOf(searchChords("c#m7", 25));
    ASSERT_FALSE(reference.empty());
    EXPECT_EQ(reference.front(), "C#m7");
    // Case is ignored along with blanks and the word for the accidental, so even C#M7 ranks the
    // minor seventh first.
    for (const char* query : {"C#m7", "C sharp m7", "c# m 7", "Csharpm7", "C#M7"})
    {
        SCOPED_TRACE(query);
        const auto results = searchChords(query, 25);
        EXPECT_EQ(namesOf(results), reference);
        EXPECT_EQ(results.front().spelling, ChordSpelling::sharps);
    }
}

TEST(ChordSearch, ASlashBassPlaysNoPart)
{
    const auto slash = searchChords("C/E", 6);
    // C is also the beginning of every name on C#, and '#' sorts below digits and letters, so
    // those names directly follow the exact hit.
    EXPECT_EQ(namesOf(slash), (std::vector<std::string>{"C", "C#", "C#11", "C#13", "C#13sus4", "C#5"}));
    EXPECT_EQ(namesOf(slash), namesOf(searchChords("C", 6)));
    EXPECT_EQ(slash.front().id, (ChordId{0, 0}));
    EXPECT_EQ(slash.front().aliases, (std::vector<std::string>{"C maj", "C major"}));

    EXPECT_EQ(namesOf(searchChords("Am7/G", 25)), namesOf(searchChords("Am7", 25)));
    EXPECT_EQ(namesOf(searchChords("Am7/Gb", 25)), namesOf(searchChords("Am7", 25)));
    EXPECT_EQ(namesOf(searchChords("Am7/G sharp", 25)), namesOf(searchChords("Am7", 25)));

    // Text after the slash that is not a root alone belongs to the quality.
    const auto minorMajor = searchChords("m/maj7", 100);
    // One form on each of the twelve roots.
    ASSERT_EQ(minorMajor.size(), 12u);
    for (const auto& r : minorMajor)
    {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.id.formId, 19);
    }
    // Ordering goes by name rather than by pitch class, so A leads although its pitch class is 9.
    EXPECT_EQ(minorMajor.front().name, "AmMaj7");
}

TEST(ChordSearch, ARootOnABlackKeyListsItsOtherSpelling)
{
    struct Case
    {
        const char* query;
        ChordSpelling spelling;
        const char* name;
        ChordId id;
        const char* enharmonics;
    };
    // The typed accidental sets the spelling even when the root turns out to be a white key: e#
    // gives F with sharps, and its enharmonic text stays empty. One alternative name stands alone,
    // two are joined by "or", and three also take commas.
    const Case cases[] = {
        {"Db", ChordSpelling::flats, "Db", {1, 0}, "C#, C# maj, or C# major"},
        {"Bb", ChordSpelling::flats, "Bb", {10, 0}, "A#, A# maj, or A# major"},
        {"B flat", ChordSpelling::flats, "Bb", {10, 0}, "A#, A# maj, or A# major"},
        {"C#", ChordSpelling::sharps, "C#", {1, 0}, "Db, Db maj, or Db major"},
        {"A#", ChordSpelling::sharps, "A#", {10, 0}, "Bb, Bb maj, or Bb major"},
        {"e#", ChordSpelling::sharps, "F", {5, 0}, ""},
        {"Fb", ChordSpelling::flats, "E", {4, 0}, ""},
        {"Db6/9", ChordSpelling::flats, "Db6/9", {1, 3}, "C#6/9, C#69, or C# 6add9"},
        {"c# maj7#11", ChordSpelling::sharps, "C#maj7#11", {1, 9}, "Dbmaj7#11 or Db maj#11"},
        {"Eb7#5", ChordSpelling::flats, "Eb7#5", {3, 30}, "D#7#5"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.query);
        const auto results = searchChords(c.query, 25);
        ASSERT_FALSE(results.empty());
        EXPECT_EQ(results.front().name, c.name);
        EXPECT_EQ(results.front().id, c.id);
        EXPECT_EQ(results.front().enharmonics, c.enharmonics);
        // The spelling comes from the query, so it has to be the same on lower-ranked hits too.
        for (const auto& r : results)
            EXPECT_EQ(r.spelling, c.spelling) << r.name;
    }

    // Every hit of a flat query is named with flats.
    for (const auto& r : searchChords("Db", 100))
        EXPECT_EQ(r.name.rfind("Db", 0), 0u) << r.name;
}

TEST(ChordSearch, AQueryWithoutRootMatchesInsideNames)
{
    const auto results = searchChords("maj7", 100);
    ASSERT_EQ(results.size(), 60u); // five forms on each of twelve roots
    // Capitals sort below small letters, so AmMaj7 precedes Amaj7, and a name precedes its own
    // extensions such as Amaj7#11.
    const std::vector<std::string> first(
        {"AaugMaj7", "AmMaj7", "Amaj7", "Amaj7#11", "Amaj7sus4", "BaugMaj7"});
    const auto names = namesOf(results);
    // Stepping six entries forward is valid because the size check above is fatal.
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 6), first);
    for (const auto& r : results)
        EXPECT_EQ(r.spelling, ChordSpelling::canonical);

    // Pitch class 10 is shown canonically, with its sharp spelling as the alternative.
    const auto bb =
        std::find_if(results.begin(), results.end(), [](const auto& r) { return r.name == "Bbmaj7"; });
    ASSERT_NE(bb, results.end());
    EXPECT_EQ(bb->enharmonics, "A#maj7, A# ma7, or A#M7");
    const auto cs =
        std::find_if(results.begin(), results.end(), [](const auto& r) { return r.name == "C#maj7"; });
    ASSERT_NE(cs, results.end());
    EXPECT_EQ(cs->enharmonics, "Dbmaj7, Db ma7, or DbM7");
}

TEST(ChordSearch, SpelledOutQualitiesFindTheirChord)
{
    const auto results = searchChords("c sharp minor", 25);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].name, "C#m");
    EXPECT_EQ(results[0].id, (ChordId{1, 16}));
    // Aliases of three or more characters get a blank after the root, as in "C# min", while
    // shorter ones such as "-" are attached directly.
    EXPECT_EQ(results[0].aliases, (std::vector<std::string>{"C# min", "C# minor", "C#-"}));
    EXPECT_EQ(results[0].enharmonics, "Dbm, Db min, Db minor, or Db-");
    EXPECT_EQ(results[0].spelling, ChordSpelling::sharps);
}

TEST(ChordSearch, AliasNamesSkipTheSymbolAndLoneLetters)
{
    struct Case
    {
        const char* query;
        const char* name;
        std::vector<std::string> aliases;
    };
    const Case cases[] = {
        {"Cdim", "Cdim", {"C diminished"}}, // "o" gives no name
        {"Cdim7", "Cdim7", {"Co7", "C diminished7"}},
        {"Caug", "Caug", {"C+", "C#5"}}, // two characters: no blank
        {"C6/9", "C6/9", {"C69", "C 6add9"}},
        {"C7#5", "C7#5", {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.query);
        // With room for one hit, longer names that also match, such as Cdim7 for the query Cdim,
        // stay out of the result.
        const auto results = searchChords(c.query, 1);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].name, c.name);
        EXPECT_EQ(results[0].aliases, c.aliases);
    }
}

TEST(ChordSearch, FindsNothingForEmptyQueriesOrNoRoomForHits)
{
    struct Case
    {
        const char* name;
        const char* query;
        int limit;
    };
    // The two limit cases reuse C, which does have hits, so their empty results can come from the
    // limit alone.
    const Case cases[] = {
        {"empty", "", 25},           {"blanks only", "   ", 25},     {"limit zero", "C", 0},
        {"negative limit", "C", -3}, {"slash bass alone", "/E", 25}, {"nothing matches", "xyz", 25},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(searchChords(c.query, c.limit).empty());
    }
}

TEST(ChordSearch, TheLimitCutsTheBestHits)
{
    const auto all = namesOf(searchChords("C", 1000));
    // Ensures that even the largest limit below really cuts something and that stepping 25 entries
    // into the list is valid.
    ASSERT_GT(all.size(), 25u);
    for (const int limit : {1, 2, 25})
    {
        SCOPED_TRACE(limit);
        const auto cut = namesOf(searchChords("C", limit));
        // A limited result must be the front of the full ranking, which would fail if hits were
        // cut before being sorted.
        EXPECT_EQ(cut, std::vector<std::string>(all.begin(), all.begin() + limit));
    }
}
