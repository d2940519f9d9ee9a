/*
 * Checks how chord banks and phrase banks become JSON text and come back, which inputs the reader
 * tolerates and which it refuses. Two builders supply documents with varied content, and
 * chordBankText turns the chord sample into JSON, lets a test alter it and writes it as text.
 * Table-driven tests feed such texts to fromJsonString and inspect the resulting document. A
 * refused text must leave the target as it was. ChordBankDoc equality leaves out the schema
 * version, so tests that depend on that field compare it separately.
 */
#include "documents/BankDocs.h"

#include "documents/DocumentJson.h"
#include "documents/ElementJson.h"
#include "engine/chords/DefaultChordBank.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace zavrin
{
namespace
{

// A small chord bank as a program would save it: factory chords, a global owner and a non-ASCII name.
ChordBankDoc sampleChordBank()
{
    ChordBankDoc doc;
    doc.id = "b3f1c2";
    doc.name = "Nocturne \xE2\x99\xAD";
    doc.owner = PresetOwner::global;
    // The refusal cases search the written text for this exact number and for the id above, so a
    // change here must be repeated there.
    doc.updatedAtUnix = 1767225600;
    doc.chords = defaultChordBank();
    doc.chords[15] = Chord{};
    doc.chords[14].captured = true;
    // The reader limits the inversion to three times the basis. With basis 3 the limit is 9, so -7
    // survives a round trip; with basis 2 it would come back as -6.
    doc.chords[14].inversionBasis = 3;
    doc.chords[14].inversion = -7;
    return doc;
}

// Gives each phrase different content, so that a reader which mixed up phrases, rows or steps
// would fail the round trip.
PhraseBankDoc samplePhraseBank()
{
    PhraseBankDoc doc;
    doc.id = "p-01";
    doc.name = "Pulse";
    doc.updatedAtUnix = -5;
    for (int i = 0; i < kPhraseBankSize; ++i)
    {
        Phrase& phrase = doc.phrases[static_cast<std::size_t>(i)];
        // The length must stay 1: phrase 15 puts its cell on the last step, where a longer note
        // would be cut on reading and no longer compare equal.
        phrase.rows[static_cast<std::size_t>(i % kPhraseRows)][static_cast<std::size_t>(i)] = {true, 1};
        phrase.velocityDefaultProfile = static_cast<std::uint8_t>(i % 4);
        // Runs from 10 for phrase 0 to 115 for phrase 15, inside the 10 to 127 that the reader
        // keeps unchanged.
        phrase.velocities[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(10 + i * 7);
        phrase.subdivision = static_cast<Subdivision>(i % kSubdivisionCount);
        phrase.loop = i % 3 != 0;
        copyFixedText(phrase.name, "Step " + std::to_string(i + 1));
    }
    return doc;
}

// Compares the schema version too, unlike the equality of ChordBankDoc.
bool samePhraseBanks(const PhraseBankDoc& a, const PhraseBankDoc& b)
{
    return a.schemaVersion == b.schemaVersion && a.id == b.id && a.name == b.name && a.owner == b.owner &&
           a.updatedAtUnix == b.updatedAtUnix && a.phrases == b.phrases;
}

// The JSON of a valid chord bank with `chords` elements, changed by `edit`, as text.
std::string chordBankText(const std::function<void(Json&)>& edit = {}, std::size_t chords = 16)
{
    Json json = Json(sampleChordBank());
    // Resizing needs the underlying array type, since Json itself has no resize. A count of 15
    // drops the last chord; 17 appends a copy of the first factory chord.
    json["chords"].get_ref<Json::array_t&>().resize(chords, Json(defaultChordBank()[0]));
    // Runs after the resize, so an edit may replace or erase the whole "chords" value. An empty
    // function counts as false and is skipped.
    if (edit)
        edit(json);
    return writeDocumentText(json);
}

TEST(BankDocs, RoundTripsGiveEqualValues)
{
    const ChordBankDoc chords = sampleChordBank();
    ChordBankDoc readChords;
    ASSERT_TRUE(fromJsonString(toJsonString(chords, 2), readChords));
    EXPECT_TRUE(readChords == chords);
    // Needed besides the comparison above, which would accept a differing schema version.
    EXPECT_EQ(readChords.schemaVersion, 2);

    const PhraseBankDoc phrases = samplePhraseBank();
    PhraseBankDoc readPhrases;
    ASSERT_TRUE(fromJsonString(toJsonString(phrases, 2), readPhrases));
    EXPECT_TRUE(samePhraseBanks(readPhrases, phrases));

    // The written text is a fixed point: writing what was read gives the same text.
    EXPECT_EQ(toJsonString(readChords, 2), toJsonString(chords, 2));
    EXPECT_EQ(toJsonString(readPhrases, 2), toJsonString(phrases, 2));
}

TEST(BankDocs, WritesSortedKeysIndentedByTwoWithLfOnly)
{
    // The second argument is 4 here and 2 in the other calls, yet two spaces of indentation are
    // expected each time.
    const std::string chords = toJsonString(ChordBankDoc{}, 4);
    // Searching backwards from position 0 can only match at the very start, which makes this a
    // prefix check. "formId" comes first because an empty chord has no key that sorts before it.
    EXPECT_EQ(chords.rfind("{\n  \"chords\": [\n    {\n      \"formId\": -1,\n", 0), 0u) << chords.substr(0, 80);
    EXPECT_EQ(chords.find('\r'), std::string::npos);
    // The text ends with the brace itself, without a final line break.
    EXPECT_EQ(chords.back(), '}');
    EXPECT_NE(chords.find("\"notes\": [],"), std::string::npos) << "empty arrays are written as []";
    EXPECT_NE(chords.find("\n  \"id\": \"\",\n  \"kind\": \"chordBank\",\n  \"name\": \"\",\n  \"owner\": \"user\",\n"
                          "  \"schemaVersion\": 2,\n  \"updatedAtUnix\": 0\n}"),
              std::string::npos);

    const std::string phrases = toJsonString(samplePhraseBank(), 2);
    EXPECT_EQ(phrases.rfind("{\n  \"id\": \"p-01\",\n  \"kind\": \"phraseBank\",\n  \"name\": \"Pulse\",\n"
                            "  \"owner\": \"user\",\n  \"phrases\": [\n",
                            0),
              0u);
    EXPECT_EQ(phrases.find('\r'), std::string::npos);

    // Non-ASCII text is written as UTF-8, not escaped.
    EXPECT_NE(toJsonString(sampleChordBank(), 2).find("\"name\": \"Nocturne \xE2\x99\xAD\""), std::string::npos);
}

TEST(BankDocs, WritesTextThatIsNotUtf8AsReplacementCharacters)
{
    // Only code can put such bytes into a document; the writer must still give readable text.
    ChordBankDoc doc;
    // 0xE9 opens a three-byte UTF-8 sequence that never continues, so the writer puts one U+FFFD
    // (EF BF BD) in its place.
    doc.name = "Caf\xE9";
    doc.chords[0].label[0] = '\xFF';
    std::string text;
    // The JSON library's dump throws on invalid UTF-8 unless told to replace it, so a writer using
    // the default setting would fail here.
    ASSERT_NO_THROW(text = toJsonString(doc, 2));
    ChordBankDoc read;
    ASSERT_TRUE(fromJsonString(text, read));
    EXPECT_EQ(read.name, "Caf\xEF\xBF\xBD");
    EXPECT_EQ(fixedTextView(read.chords[0].label), "\xEF\xBF\xBD");
}

TEST(BankDocs, AcceptsWhatTheLenientRulesAllow)
{
    struct Case
    {
        const char* name;
        std::string text;
        // Receives the document after a successful read and checks just the part its case is
        // about.
        std::function<void(const ChordBankDoc&)> check;
    };
    const std::string valid = chordBankText();
    // Extra chords are dropped, fractions are cut toward zero, and "kind" may be absent or name
    // another bank. An owner that is not spelled exactly falls back to user instead of failing the
    // read.
    const Case cases[] = {
        {"17 chords read the first 16", chordBankText({}, 17),
         [](const ChordBankDoc& d) { EXPECT_TRUE(d.chords == sampleChordBank().chords); }},
        {"a byte order mark", "\xEF\xBB\xBF" + valid, [](const ChordBankDoc& d) { EXPECT_TRUE(d == sampleChordBank()); }},
        {"16 nulls are empty chords", chordBankText([](Json& j) { j["chords"] = Json::array(); j["chords"].get_ref<Json::array_t&>().resize(16); }),
         [](const ChordBankDoc& d) {
             // A resized Json array is filled with nulls, and a null element reads as the default
             // chord.
             for (const Chord& chord : d.chords)
                 EXPECT_TRUE(chord == Chord{});
         }},
        {"a fraction of the time is dropped", chordBankText([](Json& j) { j["updatedAtUnix"] = 100.9; }),
         [](const ChordBankDoc& d) { EXPECT_EQ(d.updatedAtUnix, 100); }},
        {"a negative fraction is dropped toward zero", chordBankText([](Json& j) { j["updatedAtUnix"] = -100.9; }),
         [](const ChordBankDoc& d) { EXPECT_EQ(d.updatedAtUnix, -100); }},
        {"the largest time", chordBankText([](Json& j) { j["updatedAtUnix"] = INT64_MAX; }),
         [](const ChordBankDoc& d) { EXPECT_EQ(d.updatedAtUnix, INT64_MAX); }},
        {"schema version 1 stays 1", chordBankText([](Json& j) { j["schemaVersion"] = 1; }),
         [](const ChordBankDoc& d) { EXPECT_EQ(d.schemaVersion, 1); }},
        {"a fractional schema version", chordBankText([](Json& j) { j["schemaVersion"] = 2.7; }),
         [](const ChordBankDoc& d) { EXPECT_EQ(d.schemaVersion, 2); }},
        {"no kind", chordBankText([](Json& j) { j.erase("kind"); }),
         [](const ChordBankDoc& d) { EXPECT_TRUE(d == sampleChordBank()); }},
        {"another kind", chordBankText([](Json& j) { j["kind"] = "phraseBank"; }),
         [](const ChordBankDoc& d) { EXPECT_TRUE(d == sampleChordBank()); }},
        {"owner in another case", chordBankText([](Json& j) { j["owner"] = "Global"; }),
         [](const ChordBankDoc& d) { EXPECT_EQ(d.owner, PresetOwner::user); }},
        {"unknown keys are ignored", chordBankText([](Json& j) { j["extra"] = Json::array({1, 2}); }),
         [](const ChordBankDoc& d) { EXPECT_TRUE(d == sampleChordBank()); }},
        {"a chord of the first schema", chordBankText([](Json& j) {
             // Replaces the whole element, so keys such as "source" and "inversionBasis" are
             // absent and must come from the defaults.
             j["chords"][0] = Json{{"formId", 3}, {"name", "Dm"}, {"notes", {62, 65, 69}}, {"rootPc", 2}};
         }),
         [](const ChordBankDoc& d) {
             // The count is not stored in the JSON; it follows from the three entries in "notes".
             EXPECT_EQ(d.chords[0].count, 3);
             EXPECT_FALSE(d.chords[0].captured);
             EXPECT_EQ(d.chords[0].inversionBasis, 0);
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ChordBankDoc doc;
        // Marks the target, so cases comparing with the whole sample also show that the old name
        // was overwritten.
        doc.name = "before";
        ASSERT_TRUE(fromJsonString(c.text, doc));
        c.check(doc);
    }
}

TEST(BankDocs, RefusesBadDocumentsAndKeepsTheTarget)
{
    const std::string valid = chordBankText();
    // Deep enough to exhaust the stack of a recursive parser, so the depth has to be limited
    // before parsing.
    std::string deep(100000, '[');
    deep += std::string(100000, ']');
    const std::string nested65 = std::string(65, '[') + std::string(65, ']');
    // The name holds a plain '@' for now, because the writer would turn an invalid byte into a
    // replacement character. The byte is swapped in after writing.
    const std::string latin1Name = chordBankText([](Json& j) { j["name"] = "Caf@"; });

    struct Case
    {
        const char* name;
        std::string text;
    };
    // Replaces the first occurrence of `from` in finished text. `from` must be present: otherwise
    // find returns npos and replace throws std::out_of_range.
    auto withByte = [](std::string text, const std::string& from, const std::string& to)
    {
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // Required keys must exist with the right type, although elements inside the bank are read
    // leniently. 2^40 fits 64 bits but not the schema version's field, and 2^63 is one more than
    // the largest time. 2^64 and 1e400 are put in as text because no standard C++ integer or
    // ordinary double can hold them.
    const Case cases[] = {
        {"15 chords", chordBankText({}, 15)},
        {"chords not an array", chordBankText([](Json& j) { j["chords"] = Json::object(); })},
        {"no chords", chordBankText([](Json& j) { j.erase("chords"); })},
        {"no id", chordBankText([](Json& j) { j.erase("id"); })},
        {"no name", chordBankText([](Json& j) { j.erase("name"); })},
        {"no owner", chordBankText([](Json& j) { j.erase("owner"); })},
        {"no schema version", chordBankText([](Json& j) { j.erase("schemaVersion"); })},
        {"no time", chordBankText([](Json& j) { j.erase("updatedAtUnix"); })},
        {"schema version as a string", chordBankText([](Json& j) { j["schemaVersion"] = "2"; })},
        {"id as a number", chordBankText([](Json& j) { j["id"] = 7; })},
        {"owner as a number", chordBankText([](Json& j) { j["owner"] = 1; })},
        {"time as a boolean", chordBankText([](Json& j) { j["updatedAtUnix"] = true; })},
        // Numbers that do not fit the field fail the read instead of being converted.
        {"schema version 1e300", chordBankText([](Json& j) { j["schemaVersion"] = 1e300; })},
        {"schema version -1e300", chordBankText([](Json& j) { j["schemaVersion"] = -1e300; })},
        {"schema version 2^40", chordBankText([](Json& j) { j["schemaVersion"] = 1099511627776; })},
        {"time 2^63", chordBankText([](Json& j) { j["updatedAtUnix"] = 9223372036854775808ull; })},
        {"time 2^63 as a float", chordBankText([](Json& j) { j["updatedAtUnix"] = 9223372036854775808.0; })},
        {"time 2^64", withByte(valid, "\"updatedAtUnix\": 1767225600", "\"updatedAtUnix\": 18446744073709551616")},
        {"time -1e300", chordBankText([](Json& j) { j["updatedAtUnix"] = -1e300; })},
        {"time 1e400 overflows the parser", withByte(valid, "\"updatedAtUnix\": 1767225600", "\"updatedAtUnix\": 1e400")},
        // Text that is not one well-formed document.
        {"a Latin-1 byte in the name", withByte(latin1Name, "Caf@", "Caf\xE9")},
        {"an overlong form in a chord label",
         withByte(chordBankText([](Json& j) { j["chords"][3]["label"] = "C@"; }), "C@", "C\xC0\xAF")},
        {"a surrogate escape alone", withByte(valid, "\"id\": \"b3f1c2\"", "\"id\": \"\\ud800\"")},
        {"a trailing comment", valid + "\n// saved by hand"},
        {"a leading comment", "/* bank */" + valid},
        {"a second value", valid + "\n{}"},
        {"a broken byte order mark", "\xEF\xBB" + valid},
        {"not JSON", "chord bank"},
        {"empty text", ""},
        {"an array", "[]"},
        {"null", "null"},
        {"a 100,000-deep array", deep},
        {"nesting one level too deep", nested65},
        {"cut short", valid.substr(0, valid.size() / 2)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ChordBankDoc doc = sampleChordBank();
        // Differs from the version in the texts, so a version written before the failure was
        // noticed would show up. The comparison with `before` cannot see it, hence the separate
        // check of 7.
        doc.schemaVersion = 7;
        const ChordBankDoc before = doc;
        EXPECT_FALSE(fromJsonString(c.text, doc));
        EXPECT_TRUE(doc == before);
        EXPECT_EQ(doc.schemaVersion, 7);
    }
}

TEST(BankDocs, RefusesPhraseBanksWithTooFewPhrases)
{
    Json json = Json(samplePhraseBank());
    // Removes the last of the sixteen phrases, leaving one too few.
    json["phrases"].erase(15);
    PhraseBankDoc doc = samplePhraseBank();
    doc.name = "kept";
    EXPECT_FALSE(fromJsonString(writeDocumentText(json), doc));
    EXPECT_EQ(doc.name, "kept");

    // Brings the count back to sixteen with a phrase that has only a name.
    json["phrases"].push_back(Json{{"name", "no loop key"}});
    ASSERT_TRUE(fromJsonString(writeDocumentText(json), doc));
    // The target's phrase 15 had loop set to false, since 15 % 3 is 0. Reading true therefore
    // proves that the default was applied, not the old value kept.
    EXPECT_TRUE(doc.phrases[15].loop) << "a phrase without \"loop\" loops";
    EXPECT_EQ(fixedTextView(doc.phrases[15].name), "no loop key");
}

TEST(BankDocs, RefusesTextLargerThanTheCap)
{
    // A valid bank padded with white space just past the cap.
    std::string text = chordBankText();
    // JSON allows white space after the value, so only the size changes. The subtraction needs a
    // bank smaller than the cap, as the unsigned result would otherwise wrap.
    text.append(kMaxDocumentTextBytes - text.size(), ' ');
    ChordBankDoc doc;
    ASSERT_TRUE(fromJsonString(text, doc)) << "exactly at the cap is still read";
    text.push_back(' ');
    // Clears the result of the successful read, so the last check can tell that the refused text
    // wrote nothing.
    doc = ChordBankDoc{};
    EXPECT_FALSE(fromJsonString(text, doc));
    EXPECT_TRUE(doc == ChordBankDoc{});
}

TEST(ChordBankDoc, EqualityIgnoresOnlyTheSchemaVersion)
{
    const ChordBankDoc base = sampleChordBank();
    struct Case
    {
        const char* name;
        std::function<void(ChordBankDoc&)> change;
        // True for the schema version alone; a new field that takes part in equality belongs here
        // with false.
        bool equal;
    };
    const Case cases[] = {
        {"schema version", [](ChordBankDoc& d) { d.schemaVersion = 1; }, true},
        {"time", [](ChordBankDoc& d) { d.updatedAtUnix += 1; }, false},
        {"id", [](ChordBankDoc& d) { d.id += "x"; }, false},
        {"name", [](ChordBankDoc& d) { d.name.clear(); }, false},
        {"owner", [](ChordBankDoc& d) { d.owner = PresetOwner::user; }, false},
        {"a chord", [](ChordBankDoc& d) { d.chords[9].inversion = 1; }, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ChordBankDoc changed = base;
        c.change(changed);
        EXPECT_EQ(changed == base, c.equal);
    }
}

} // namespace
} // namespace zavrin
