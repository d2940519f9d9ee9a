/*
 * Covers the JSON form of the elements inside documents: chords, phrases and modulation matrix
 * cells. Reading is lenient, so a missing key or wrong type gives a default and a number outside
 * its range is repaired rather than refused. The helpers and tests call from_json on targets that
 * already hold other values, which shows that old content does not leak through. Writing is
 * checked against exact text or key lists, and round trips through dumped text must give equal
 * elements.
 */
#include "documents/ElementJson.h"

#include "documents/DocumentJson.h"
#include "engine/chords/DefaultChordBank.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace zavrin
{
namespace
{

Chord readChord(const std::string& text)
{
    Chord chord;
    chord.count = 5; // the reader must start from the empty chord, not from what the target held
    // Calls from_json directly because Json's get would build a fresh chord and hide leftovers
    // from the target.
    from_json(Json::parse(text), chord);
    return chord;
}

Phrase readPhrase(const std::string& text)
{
    Phrase phrase;
    // The default is true, so a reader that kept the target's value would be caught.
    phrase.loop = false;
    from_json(Json::parse(text), phrase);
    return phrase;
}

// Collects only the first `count` entries, since the fixed array has further slots that are not
// part of the chord.
std::vector<int> notesOf(const Chord& chord)
{
    std::vector<int> notes;
    for (int i = 0; i < chord.count; ++i)
        notes.push_back(chord.notes[static_cast<std::size_t>(i)]);
    return notes;
}

TEST(ChordJson, ReadsLenientlyWithDefaultsAndClamps)
{
    struct Case
    {
        const char* name;
        const char* json;
        // An entry of the wrong type becomes note 0 instead of being skipped, so later notes keep
        // their positions. At most six are kept, each clamped to 0 to 127.
        std::vector<int> notes;
        // Clamped to -1 to 11, so 12 gives 11 and -5 gives -1, which means no root.
        int rootPc;
        // Clamped to -1 to 32767.
        int formId;
        int spelling;
        // Shape and spelling are cut to their low byte before they are checked. 257 is 256 + 1 and
        // gives shape 1, while a result that names no known value falls back to 0.
        int shape;
        // Cut to the low byte, then limited to three times the basis. Basis 0 means the number of
        // notes, and an empty chord counts as one. So 20 becomes 9 with three notes, 6 with basis
        // 2, and 5 becomes 3 without notes.
        int inversion;
        int basis;
        bool captured;
    };
    // The largest unsigned 64-bit value, 2^64-1, is still an integer to the parser, so rootPc
    // clamps it to 11. 2^64 no longer fits, is stored as a double and counts as the wrong type, so
    // rootPc keeps -1. The same reasoning separates formId 2^63, which gives 32767, from formId
    // 1e300, which gives -1.
    const Case cases[] = {
        {"not an object: null", "null", {}, -1, -1, 0, 0, 0, 0, false},
        {"not an object: array", "[1, 2]", {}, -1, -1, 0, 0, 0, 0, false},
        {"not an object: number", "7", {}, -1, -1, 0, 0, 0, 0, false},
        {"fractional note counts at 0", R"({"notes": [60.0, 64, 67]})", {0, 64, 67}, -1, -1, 0, 0, 0, 0, false},
        {"eight notes keep six, clamped", R"({"notes": [200, -5, 62, 64, 65, 67, 69, 71]})",
         {127, 0, 62, 64, 65, 67}, -1, -1, 0, 0, 0, 0, false},
        {"string note counts at 0", R"({"notes": ["C", 64]})", {0, 64}, -1, -1, 0, 0, 0, 0, false},
        {"notes not an array", R"({"notes": 60})", {}, -1, -1, 0, 0, 0, 0, false},
        {"rootPc above", R"({"rootPc": 12})", {}, 11, -1, 0, 0, 0, 0, false},
        {"rootPc below", R"({"rootPc": -5})", {}, -1, -1, 0, 0, 0, 0, false},
        {"rootPc string", R"({"rootPc": "C"})", {}, -1, -1, 0, 0, 0, 0, false},
        {"formId kept", R"({"formId": 42})", {}, -1, 42, 0, 0, 0, 0, false},
        {"formId clamped high", R"({"formId": 40000})", {}, -1, 32767, 0, 0, 0, 0, false},
        {"formId clamped low", R"({"formId": -9})", {}, -1, -1, 0, 0, 0, 0, false},
        {"spelling 2 taken", R"({"spelling": 2})", {}, -1, -1, 2, 0, 0, 0, false},
        {"spelling 3 is canonical", R"({"spelling": 3})", {}, -1, -1, 0, 0, 0, 0, false},
        {"shape 4 taken", R"({"shape": 4})", {}, -1, -1, 0, 4, 0, 0, false},
        {"shape 7 is default", R"({"shape": 7})", {}, -1, -1, 0, 0, 0, 0, false},
        {"shape 257 is its low byte", R"({"shape": 257})", {}, -1, -1, 0, 1, 0, 0, false},
        {"source captured", R"({"source": "captured"})", {}, -1, -1, 0, 0, 0, 0, true},
        {"source in another case", R"({"source": "Captured"})", {}, -1, -1, 0, 0, 0, 0, false},
        {"inversion with three notes", R"({"notes": [60, 64, 67], "inversion": 20})", {60, 64, 67}, -1, -1, 0, 0,
         9, 0, false},
        {"inversion below with three notes", R"({"notes": [60, 64, 67], "inversion": -20})", {60, 64, 67}, -1, -1,
         0, 0, -9, 0, false},
        {"inversion with basis 2", R"({"notes": [60, 64, 67], "inversion": 20, "inversionBasis": 2})",
         {60, 64, 67}, -1, -1, 0, 0, 6, 2, false},
        {"inversion with no notes", R"({"inversion": 5})", {}, -1, -1, 0, 0, 3, 0, false},
        {"inversion with four notes", R"({"notes": [1, 2, 3, 4], "inversion": -12})", {1, 2, 3, 4}, -1, -1, 0, 0,
         -12, 0, false},
        {"inversion is its low byte", R"({"notes": [1, 2, 3, 4], "inversion": 258})", {1, 2, 3, 4}, -1, -1, 0, 0,
         2, 0, false},
        {"basis 9 reads 6", R"({"inversionBasis": 9})", {}, -1, -1, 0, 0, 0, 6, false},
        // Numbers beyond every integer type: a fraction or exponent is the wrong type, a huge
        // integer is clamped or cut to its low byte; none may reach an undefined conversion.
        {"formId 1e300", R"({"formId": 1e300})", {}, -1, -1, 0, 0, 0, 0, false},
        {"formId -1e300", R"({"formId": -1e300})", {}, -1, -1, 0, 0, 0, 0, false},
        {"formId 2^63", R"({"formId": 9223372036854775808})", {}, -1, 32767, 0, 0, 0, 0, false},
        {"rootPc 2^64-1", R"({"rootPc": 18446744073709551615})", {}, 11, -1, 0, 0, 0, 0, false},
        {"rootPc 2^64", R"({"rootPc": 18446744073709551616})", {}, -1, -1, 0, 0, 0, 0, false},
        {"note -2^63", R"({"notes": [-9223372036854775808]})", {0}, -1, -1, 0, 0, 0, 0, false},
        {"shape 2^63+1", R"({"shape": 9223372036854775809})", {}, -1, -1, 0, 1, 0, 0, false},
        {"inversion -2^63", R"({"inversion": -9223372036854775808})", {}, -1, -1, 0, 0, 0, 0, false},
        {"spelling 2^64-1", R"({"spelling": 18446744073709551615})", {}, -1, -1, 0, 0, 0, 0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Chord chord = readChord(c.json);
        EXPECT_EQ(notesOf(chord), c.notes);
        EXPECT_EQ(chord.rootPc, c.rootPc);
        EXPECT_EQ(chord.formId, c.formId);
        // The enums are compared as integers so that the table can list plain numbers.
        EXPECT_EQ(static_cast<int>(chord.spelling), c.spelling);
        EXPECT_EQ(static_cast<int>(chord.shape), c.shape);
        EXPECT_EQ(chord.inversion, c.inversion);
        EXPECT_EQ(chord.inversionBasis, c.basis);
        EXPECT_EQ(chord.captured, c.captured);
    }
}

TEST(ChordJson, ReadsNoRootOnlyFromABoolean)
{
    EXPECT_TRUE(readChord(R"({"noRoot": true})").noRoot);
    // A number is not converted to a boolean, so 1 leaves the default false.
    EXPECT_FALSE(readChord(R"({"noRoot": 1})").noRoot);
}

// Names are cut to whole UTF-8 characters that fit their field: 15 bytes for a chord symbol, 63 for a
// chord label and 31 for a phrase name.
TEST(ElementJson, CutsTextToWholeCharactersWithinEachField)
{
    const std::string two = "\xC3\xA9";           // U+00E9
    const std::string three = "\xE2\x99\xAD";     // U+266D
    const std::string four = "\xF0\x9D\x84\x9E";  // U+1D11E
    struct Case
    {
        const char* name;
        std::string text;
        std::string expected;
    };
    const auto letters = [](std::size_t n) { return std::string(n, 'a'); };

    // Runs the same cases against one text field, with lengths worked out from its byte limit. For
    // limit 15, 13 letters and a two-byte character fill the field exactly; with 14 letters the
    // character would end at byte 16, so it is dropped whole and 14 letters remain.
    const auto check = [&](const char* key, std::size_t limit, auto read)
    {
        // The NUL case passes an explicit length of 5, because a string built from the bare
        // literal would already end at the NUL.
        const Case cases[] = {
            {"too long ASCII", letters(limit + 5), letters(limit)},
            {"two-byte character ends exactly at the limit", letters(limit - 2) + two, letters(limit - 2) + two},
            {"two-byte character one byte over", letters(limit - 1) + two, letters(limit - 1)},
            {"three-byte character ends at the limit", letters(limit - 3) + three, letters(limit - 3) + three},
            {"three-byte character over", letters(limit - 2) + three, letters(limit - 2)},
            {"four-byte character ends at the limit", letters(limit - 4) + four, letters(limit - 4) + four},
            {"four-byte character over", letters(limit - 3) + four + "b", letters(limit - 3)},
            {"NUL ends the text", std::string("ab\0cd", 5), "ab"},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(key) + ": " + c.name);
            EXPECT_EQ(read(Json{{key, c.text}}), c.expected);
        }
    };
    // The lambdas copy the text into a std::string before their local element goes out of scope.
    check("name", 15, [](const Json& j) { Chord c; from_json(j, c); return std::string(fixedTextView(c.name)); });
    check("label", 63,
          [](const Json& j) { Chord c; from_json(j, c); return std::string(fixedTextView(c.label)); });
    check("name", 31,
          [](const Json& j) { Phrase p; from_json(j, p); return std::string(fixedTextView(p.name)); });
}

TEST(ChordJson, CutsANameBeforeAnInvalidByte)
{
    // Only a value built in code can hold such bytes; document text with them fails to parse.
    Chord chord;
    // The literal is split because a hex escape takes in every hex digit after it, so "\xFF7"
    // would be read as one number. The valid 7 after the bad byte is lost too: the text is cut
    // there, not repaired.
    from_json(Json{{"name", std::string("Cm\xFF" "7")}}, chord);
    EXPECT_EQ(fixedTextView(chord.name), "Cm");
}

TEST(ChordJson, WritesEveryKeyAndTheBasisOnlyWhenSet)
{
    Chord chord;
    // Only the first four notes count; the two nines must not appear in the output.
    chord.notes = {60, 63, 67, 70, 9, 9};
    chord.count = 4;
    copyFixedText(chord.name, "Cm7");
    copyFixedText(chord.label, "Cm7");
    chord.rootPc = 0;
    chord.formId = 12;
    chord.spelling = ChordSpelling::flats;
    chord.shape = ChordVoicingShape::drop2;
    chord.inversion = -2;

    // Keys come out sorted, and spelling and shape are written as numbers. "inversionBasis" is
    // missing because it is still 0.
    EXPECT_EQ(Json(chord).dump(),
              R"({"formId":12,"inversion":-2,"label":"Cm7","name":"Cm7","noRoot":false,)"
              R"("notes":[60,63,67,70],"rootPc":0,"shape":3,"source":"library","spelling":2})");

    chord.inversionBasis = 3;
    chord.captured = true;
    // A chord without notes still gets a "notes" key holding an empty array, not null.
    chord.count = 0;
    const Json written = chord;
    EXPECT_EQ(written.at("inversionBasis"), 3);
    EXPECT_EQ(written.at("source"), "captured");
    EXPECT_EQ(written.at("notes"), Json::array());
}

TEST(ChordJson, RoundTripsGiveEqualChords)
{
    std::vector<Chord> chords;
    for (const Chord& chord : defaultChordBank())
        chords.push_back(chord);
    Chord captured;
    captured.notes = {40, 47, 52, 56, 59, 64};
    captured.count = 6;
    // Split before the 9, which would otherwise be read as part of the hex escape.
    copyFixedText(captured.name, "E\xE2\x99\xAD" "9");
    copyFixedText(captured.label, "Unidentified \xF0\x9D\x84\x9E");
    captured.captured = true;
    captured.noRoot = true;
    captured.inversionBasis = 4;
    // Basis 4 allows inversions up to 12 either way, so -11 comes back unchanged.
    captured.inversion = -11;
    captured.shape = ChordVoicingShape::quartal;
    chords.push_back(captured);
    chords.push_back(Chord{});

    for (std::size_t i = 0; i < chords.size(); ++i)
    {
        SCOPED_TRACE(i);
        const Json written = chords[i];
        Chord read;
        // Going through text gives the reader the number types that the parser chooses, as with a
        // saved document.
        from_json(Json::parse(written.dump()), read);
        EXPECT_TRUE(read == chords[i]);
    }
}

TEST(PhraseJson, ReadsVelocityProfilesBeneathStoredVelocities)
{
    struct Case
    {
        const char* name;
        const char* json;
        int profile;
        std::vector<int> firstSteps;
    };
    // The profile first fills all steps with its pattern, then stored velocities replace steps
    // from the start. With alternating5v1 and two stored values of 100, the result is 100, 100,
    // 104, 80. Stored integers are clamped to 10 to 127, but a string or 64.0 is skipped and
    // leaves the pattern's value, unlike chord notes, where a wrong type becomes 0.
    const Case cases[] = {
        {"no profile key", R"({})", 0, {95, 95, 95, 95}},
        {"legacy95", R"({"velocityDefaultProfile": "legacy95"})", 0, {95, 95, 95, 95}},
        {"alternating4v1", R"({"velocityDefaultProfile": "alternating4v1"})", 1, {98, 69, 98, 69}},
        {"alternating5v1", R"({"velocityDefaultProfile": "alternating5v1"})", 2, {104, 80, 104, 80}},
        {"alternating6v1", R"({"velocityDefaultProfile": "alternating6v1"})", 3, {108, 88, 108, 88}},
        {"unknown name", R"({"velocityDefaultProfile": "Alternating5v1"})", 0, {95, 95, 95, 95}},
        {"stored velocities override the pattern",
         R"({"velocityDefaultProfile": "alternating5v1", "velocities": [100, 100]})", 2, {100, 100, 104, 80}},
        {"velocities without a profile", R"({"velocities": [100, 100]})", 0, {100, 100, 95, 95}},
        {"velocities are clamped and repaired", R"({"velocities": [0, 200, "x", 64.0, 18446744073709551615]})", 0,
         {10, 127, 95, 95, 127}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Phrase phrase = readPhrase(c.json);
        EXPECT_EQ(phrase.velocityDefaultProfile, c.profile);
        for (std::size_t s = 0; s < c.firstSteps.size(); ++s)
            EXPECT_EQ(phrase.velocities[s], c.firstSteps[s]) << "step " << s;
        // No case stores a value this far along, so the last step must still show the profile's
        // own velocity.
        EXPECT_EQ(phrase.velocities[15], profileDefaultVelocity(phrase.velocityDefaultProfile, 15));
    }
}

TEST(PhraseJson, ReadsSettingsLenientlyAndRepairsThem)
{
    struct Case
    {
        const char* name;
        const char* json;
        int subdivision;
        int loopStart;
        int loopEnd;
        bool loop;
        std::vector<int> firstStrums;
    };
    // A loop start of 300 is clamped to 15, and the end must lie after the start, so -4 ends up as
    // 16. Strum directions are clamped to -1 to 1. Entries of the wrong type are skipped: steps 3
    // and 4 keep their defaults, -1 and 1. Subdivision names must match in case, and an unknown
    // one gives the default.
    const Case cases[] = {
        {"defaults", R"({})", 2, 0, 16, true, {1, -1, 1, -1}},
        {"every subdivision name", R"({"subdivision": "1/8T"})", 3, 0, 16, true, {1, -1, 1, -1}},
        {"last subdivision", R"({"subdivision": "1/2"})", 7, 0, 16, true, {1, -1, 1, -1}},
        {"unknown subdivision", R"({"subdivision": "1/64"})", 2, 0, 16, true, {1, -1, 1, -1}},
        {"subdivision in another case", R"({"subdivision": "1/8t"})", 2, 0, 16, true, {1, -1, 1, -1}},
        {"loop range kept", R"({"loopStart": 4, "loopEnd": 12, "loop": false})", 2, 4, 12, false, {1, -1, 1, -1}},
        {"loop range repaired", R"({"loopStart": 300, "loopEnd": -4})", 2, 15, 16, true, {1, -1, 1, -1}},
        {"fractional loop end is ignored", R"({"loopEnd": 8.0})", 2, 0, 16, true, {1, -1, 1, -1}},
        {"loop as integer is ignored", R"({"loop": 0})", 2, 0, 16, true, {1, -1, 1, -1}},
        {"strums clamped, others skipped", R"({"strumDirections": [5, -5, 0, "x", 1e300]})", 2, 0, 16, true,
         {1, -1, 0, -1, 1}},
        {"huge loop bounds", R"({"loopStart": -9223372036854775808, "loopEnd": 9223372036854775808})", 2, 0, 16,
         true, {1, -1, 1, -1}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Phrase phrase = readPhrase(c.json);
        EXPECT_EQ(static_cast<int>(phrase.subdivision), c.subdivision);
        EXPECT_EQ(phrase.loopStart, c.loopStart);
        EXPECT_EQ(phrase.loopEnd, c.loopEnd);
        EXPECT_EQ(phrase.loop, c.loop);
        for (std::size_t s = 0; s < c.firstStrums.size(); ++s)
            EXPECT_EQ(phrase.strumDirections[s], c.firstStrums[s]) << "step " << s;
    }
}

TEST(PhraseJson, ReadsCellsRowByRow)
{
    // Builds seven rows of twenty cells, more than the six rows of sixteen that a phrase holds, so
    // surplus input is exercised too.
    Json rows = Json::array();
    for (int r = 0; r < 7; ++r)
    {
        Json row = Json::array();
        for (int s = 0; s < 20; ++s)
            row.push_back(Json{{"on", true}, {"dur", 1}});
        rows.push_back(row);
    }
    // The integer 1 is not a boolean, so the cell stays off, and length 0 is raised to 1.
    rows[0][0] = Json{{"on", 1}, {"dur", 0}};
    // Fifteen steps remain from step 1 to the end of the sixteen, so 300 is cut to 15.
    rows[0][1] = Json{{"on", true}, {"dur", 300}};
    rows[0][2] = Json{{"on", true}, {"dur", 3}};
    rows[0][3] = Json{{"on", true}, {"dur", 3.0}};
    rows[0][4] = "on";
    // From step 14 only two steps are left, so 20 becomes 2.
    rows[0][14] = Json{{"on", true}, {"dur", 20}};
    // An object where an array is expected; its "on" key must not switch on a cell of that row.
    rows[1] = Json{{"on", true}};
    rows[2] = Json::array({Json{{"on", true}, {"dur", 2}}});

    Phrase phrase;
    from_json(Json{{"rows", rows}}, phrase);
    const auto& r0 = phrase.rows[0];
    EXPECT_FALSE(r0[0].on);
    EXPECT_EQ(r0[0].dur, 1);
    EXPECT_TRUE(r0[1].on);
    EXPECT_EQ(r0[1].dur, 15) << "a long note is cut at the phrase's end";
    EXPECT_EQ(r0[2].dur, 3);
    EXPECT_EQ(r0[3].dur, 1) << "a fractional length is the wrong type";
    EXPECT_FALSE(r0[4].on);
    EXPECT_EQ(r0[14].dur, 2);
    EXPECT_TRUE(r0[15].on) << "the first sixteen cells of a longer row are read";

    for (const PhraseCell& cell : phrase.rows[1])
        EXPECT_FALSE(cell.on) << "a row given as an object keeps its defaults";
    EXPECT_TRUE(phrase.rows[2][0].on);
    EXPECT_FALSE(phrase.rows[2][1].on) << "cells beyond a short row keep their defaults";
    EXPECT_TRUE(phrase.rows[5][0].on) << "the sixth row is read";
}

TEST(PhraseJson, ReadsAValueThatIsNotAnObjectAsTheDefaultPhrase)
{
    for (const char* text : {"null", "[]", "\"phrase\"", "3"})
    {
        SCOPED_TRACE(text);
        // Comparing the whole phrase also proves that the loop flag preset by readPhrase was
        // reset.
        EXPECT_TRUE(readPhrase(text) == Phrase{});
    }
}

TEST(PhraseJson, WritesNineKeysAndRoundTrips)
{
    Phrase phrase;
    phrase.rows[0][0] = {true, 4};
    phrase.rows[5][15] = {true, 1};
    // Step 7 plus length 9 ends exactly at 16, the longest note that is not cut here.
    phrase.rows[3][7] = {true, 9};
    phrase.velocities[3] = 127;
    phrase.velocities[4] = 10;
    // The untouched velocities stay at 95 although this profile's pattern is 108 and 88. They
    // survive the round trip only because stored velocities take precedence over the profile.
    phrase.velocityDefaultProfile = 3;
    phrase.loopStart = 2;
    phrase.loopEnd = 14;
    phrase.subdivision = Subdivision::quarterTriplet;
    phrase.loop = false;
    phrase.strumDirections[6] = 0;
    copyFixedText(phrase.name, "Gall\xC3\xB3p");

    const Json written = phrase;
    std::vector<std::string> keys;
    for (const auto& [key, value] : written.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"loop", "loopEnd", "loopStart", "name", "rows", "strumDirections",
                                              "subdivision", "velocities", "velocityDefaultProfile"}));
    EXPECT_EQ(written.at("subdivision"), "1/4T");
    EXPECT_EQ(written.at("velocityDefaultProfile"), "alternating6v1");
    EXPECT_EQ(written.at("rows").size(), 6u);
    EXPECT_EQ(written.at("rows")[3].size(), 16u);
    // The extra parentheses keep the macro from splitting its argument at the commas inside the
    // braces.
    EXPECT_EQ(written.at("rows")[3][7], (Json{{"dur", 9}, {"on", true}}));

    Phrase read;
    from_json(Json::parse(written.dump()), read);
    EXPECT_TRUE(read == phrase);
}

TEST(PhraseJson, WritesKnownNamesForOutOfRangeValues)
{
    Phrase phrase;
    // Values that no name exists for are written under a fallback name, so the text remains one
    // the reader understands.
    phrase.subdivision = static_cast<Subdivision>(9);
    phrase.velocityDefaultProfile = 4;
    const Json written = phrase;
    EXPECT_EQ(written.at("subdivision"), "1/16");
    EXPECT_EQ(written.at("velocityDefaultProfile"), "legacy95");
}

TEST(ModMatrixCellJson, ReadsLenientlyAndClampsTheAmount)
{
    struct Case
    {
        const char* name;
        const char* json;
        const char* source;
        const char* dest;
        float amount;
    };
    // Amounts are clamped to -1 to 1. A number beyond the range of float, such as 1e300, must
    // still give 1, so the limit has to apply before narrowing. A string amount is not parsed and
    // gives 0.
    const Case cases[] = {
        {"complete", R"({"source": "lfo2", "dest": "filterCutoff", "amount": -0.25})", "lfo2", "filterCutoff",
         -0.25f},
        {"above", R"({"source": "lfo", "amount": 2})", "lfo", "", 1.0f},
        {"below", R"({"amount": -3.5})", "", "", -1.0f},
        {"string amount", R"({"amount": "0.5"})", "", "", 0.0f},
        {"beyond float", R"({"amount": 1e300})", "", "", 1.0f},
        {"beyond float below", R"({"amount": -1e300})", "", "", -1.0f},
        {"huge integer", R"({"amount": 18446744073709551615})", "", "", 1.0f},
        {"source not a string", R"({"source": 3, "dest": null})", "", "", 0.0f},
        {"not an object", R"([1, 2, 3])", "", "", 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Starts with every field set, so a key that is absent must be seen to reset its field to
        // empty text or 0.
        ModMatrixCellDoc cell{"velocity", "volume", 0.5f};
        from_json(Json::parse(c.json), cell);
        EXPECT_EQ(cell.source, c.source);
        EXPECT_EQ(cell.dest, c.dest);
        EXPECT_EQ(cell.amount, c.amount);
    }
}

TEST(ModMatrixCellJson, WritesTheShortestWideningAndRoundTrips)
{
    struct Case
    {
        float amount;
        const char* text;
    };
    // The float is widened to double, and the shortest decimal that identifies that double is
    // written. 0.14f therefore shows the digits of its nearest float, and reading narrows back to
    // the same value. Whole numbers keep ".0", and 1e-40f covers a subnormal float.
    const Case cases[] = {
        {0.14f, "0.14000000059604645"}, {0.25f, "0.25"}, {1.0f, "1.0"}, {-1.0f, "-1.0"},
        {0.8f, "0.800000011920929"},    {0.0f, "0.0"},   {1e-40f, "9.99994610111476e-41"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        const ModMatrixCellDoc cell{"joystick1x", "filterCutoff", c.amount};
        const std::string text = Json(cell).dump();
        EXPECT_EQ(text, std::string(R"({"amount":)") + c.text + R"(,"dest":"filterCutoff","source":"joystick1x"})");
        ModMatrixCellDoc read;
        from_json(Json::parse(text), read);
        // Exact equality is intended: no tolerance is needed when each float comes back unchanged.
        EXPECT_TRUE(read == cell);
    }
}

TEST(ModMatrixCellDoc, ComparesAmountsAsFloats)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN differs from itself, so a cell holding one does not equal an identical cell. A
    // comparison of raw bytes would give the opposite answer.
    EXPECT_FALSE((ModMatrixCellDoc{"lfo", "volume", nan} == ModMatrixCellDoc{"lfo", "volume", nan}));
    EXPECT_TRUE((ModMatrixCellDoc{"lfo", "volume", 0.5f} == ModMatrixCellDoc{"lfo", "volume", 0.5f}));
    EXPECT_FALSE((ModMatrixCellDoc{"lfo", "volume", 0.5f} == ModMatrixCellDoc{"lfo2", "volume", 0.5f}));
}

} // namespace
} // namespace zavrin
