/*
 * Checks the JSON form of a performance, which embeds a synth preset, a chord bank and a phrase
 * bank, each with an optional source id and a dirty flag, next to parameters of its own. The tests
 * share one sample document: it is written and read back, or its text is altered in one place
 * before reading. Between them they draw the line between odd input that is replaced by defaults
 * and input that makes the whole read fail. Because equality skips the dirty flags and schema
 * versions, those are checked separately where they matter.
 */
#include "documents/PerformanceDoc.h"

#include "documents/BlankDocuments.h"
#include "documents/DocumentJson.h"
#include "engine/chords/DefaultChordBank.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace zavrin
{
namespace
{

// Builds the document that the other tests start from. Its three children differ on purpose: the
// synth preset has a source id, the chord bank has none, and the phrase bank has one along with a
// raised dirty flag.
PerformanceDoc samplePerformance()
{
    PerformanceDoc doc = blankPerformanceDoc();
    doc.id = "film-opening-1717283204217";
    doc.name = "Film Opening";
    doc.owner = PresetOwner::global;
    doc.updatedAtUnix = 1714000000;
    doc.synthPreset.sourceId = "warm-pad-1714000000000";
    doc.synthPreset.data.id = "warm-pad-1714000000000";
    doc.synthPreset.data.modMatrix = {{"lfo", "filterCutoff", 0.5f}};
    doc.chordBank.data.chords = defaultChordBank();
    doc.phraseBank.sourceId = "";
    doc.phraseBank.dirty = true;
    doc.phraseBank.data.phrases[2].rows[0][4].on = true;
    doc.params["globalTempo"] = 90.0f;
    return doc;
}

// The written sample with one child's JSON replaced.
std::string withChild(const char* key, const Json& child)
{
    // Starts from the real written text, so the replaced member is the single difference from a
    // valid document. The key may be any top-level member; the tests also pass "params", "id" and
    // "owner".
    Json json = Json::parse(toJsonString(samplePerformance()));
    json[key] = child;
    return json.dump();
}

TEST(PerformanceDoc, RoundTripsWithChildrenAndSources)
{
    const PerformanceDoc doc = samplePerformance();
    const std::string text = toJsonString(doc);
    PerformanceDoc read;
    ASSERT_TRUE(fromJsonString(text, read));
    EXPECT_TRUE(read == doc);
    EXPECT_EQ(read.synthPreset.sourceId, doc.synthPreset.sourceId);
    EXPECT_FALSE(read.chordBank.sourceId.has_value());
    ASSERT_TRUE(read.phraseBank.sourceId.has_value());
    // Needs its own check, because the comparison above would also succeed with the flag lost.
    EXPECT_TRUE(read.phraseBank.dirty);
    // Writing what was read gives the same text byte for byte, so loading and saving an unchanged
    // performance does not alter it.
    EXPECT_EQ(toJsonString(read), text);

    // Keys sorted; a child is data, dirty, sourceId, an absent source written as null.
    const Json json = Json::parse(text);
    EXPECT_EQ(json.size(), 10u);
    EXPECT_EQ(json["kind"], "performance");
    EXPECT_TRUE(json["chordBank"]["sourceId"].is_null());
    // The first quote in the text opens the first key, so equal positions mean that chordBank is
    // written first.
    EXPECT_EQ(text.find("\"chordBank\""), text.find('"'));
    // The child is dumped alone because its siblings contain the same three keys, which a search
    // of the full text could find instead.
    const std::string child = json["phraseBank"].dump(2);
    EXPECT_LT(child.find("\"data\""), child.find("\"dirty\""));
    EXPECT_LT(child.find("\"dirty\""), child.find("\"sourceId\""));
    EXPECT_NE(text.find("\"quantize\": 2.0"), std::string::npos);
}

TEST(PerformanceDoc, ReadsChildrenLeniently)
{
    struct Case
    {
        const char* name;
        const char* key;
        Json child;
    };
    // None of these children carries a data member, and that is what makes them acceptable. A
    // source id or dirty flag of the wrong type counts as absent or false.
    const Case cases[] = {
        {"synth null", "synthPreset", nullptr},
        {"chords {}", "chordBank", Json::object()},
        {"phrases a number", "phraseBank", 5},
        {"source 5, dirty yes", "chordBank", Json{{"sourceId", 5}, {"dirty", "yes"}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PerformanceDoc doc;
        ASSERT_TRUE(fromJsonString(withChild(c.key, c.child), doc));
        const PerformanceDoc blank;
        // The synth child is compared piece by piece, since reading fills in its parameters and it
        // need not equal a default-constructed one. The other two children must equal their blank
        // forms.
        if (std::string(c.key) == "synthPreset")
        {
            // The default preset with every parameter at its default, as its written form reads.
            EXPECT_FALSE(doc.synthPreset.sourceId.has_value());
            EXPECT_FALSE(doc.synthPreset.dirty);
            EXPECT_TRUE(doc.synthPreset.data.name.empty());
            EXPECT_EQ(doc.synthPreset.data.params, blankSynthPresetDoc(false).params);
            // Another write and read must give an equal document, so the filled-in defaults are a
            // stable result.
            PerformanceDoc again;
            ASSERT_TRUE(fromJsonString(toJsonString(doc), again));
            EXPECT_TRUE(again == doc);
        }
        else if (std::string(c.key) == "chordBank")
        {
            EXPECT_TRUE(doc.chordBank == blank.chordBank);
            EXPECT_FALSE(doc.chordBank.dirty);
            // The fallback is an empty bank, not the default chords that the sample holds.
            EXPECT_EQ(doc.chordBank.data.chords[0].count, 0);
        }
        else
        {
            EXPECT_TRUE(doc.phraseBank == blank.phraseBank);
        }
    }
}

TEST(PerformanceDoc, UpgradesTheSynthChildAndKeepsItsOwnVersion)
{
    Json json = Json::parse(toJsonString(samplePerformance()));
    json["schemaVersion"] = 1;
    // The child upgrades by its own version: 17 rises to 25 while the performance around it stays
    // at 1, and the stored spreadMode of 2.25 ends as 1. The missing kind does not prevent
    // reading.
    json["synthPreset"]["data"]["schemaVersion"] = 17;
    json["synthPreset"]["data"]["params"] = Json{{"spreadMode", 2.25}};
    json.erase("kind");
    PerformanceDoc doc;
    ASSERT_TRUE(fromJsonString(json.dump(), doc));
    EXPECT_EQ(doc.schemaVersion, 1);
    EXPECT_EQ(doc.synthPreset.data.schemaVersion, 25);
    EXPECT_FLOAT_EQ(doc.synthPreset.data.params.at("spreadMode"), 1.0f);
    // One parameter was stored, yet the map has the full count, so the others were filled in.
    EXPECT_EQ(doc.synthPreset.data.params.size(), blankSynthPresetDoc(false).params.size());
}

TEST(PerformanceDoc, ParamsAreRequiredNumbersKeptAsGiven)
{
    PerformanceDoc doc;
    ASSERT_TRUE(fromJsonString(withChild("params", Json::object()), doc));
    EXPECT_TRUE(doc.params.empty());
    // An unknown name is kept with its value, neither dropped nor limited to a range, so
    // parameters from a newer writer survive.
    ASSERT_TRUE(fromJsonString(withChild("params", Json{{"someFutureKnob", 99.5}}), doc));
    EXPECT_FLOAT_EQ(doc.params.at("someFutureKnob"), 99.5f);
}

TEST(PerformanceDoc, RefusesBadDocumentsAndKeepsTheTarget)
{
    Json fifteenChords = Json::parse(toJsonString(samplePerformance()))["chordBank"];
    // Removes the last of the 16 chords by its index.
    fifteenChords["data"]["chords"].erase(15);
    Json badSynth = Json::parse(toJsonString(samplePerformance()))["synthPreset"];
    badSynth["data"].erase("params");
    Json noParams = Json::parse(toJsonString(samplePerformance()));
    noParams.erase("params");
    Json noChords = Json::parse(toJsonString(samplePerformance()));
    noChords.erase("chordBank");

    struct Case
    {
        const char* name;
        std::string text;
    };
    // Compare with the lenient cases: a child without data is accepted, but data that is present
    // and malformed is refused, and so is a performance that lacks the child altogether. Parameter
    // values must be numbers; a boolean is not converted.
    const Case cases[] = {
        {"a 15-chord child", withChild("chordBank", fifteenChords)},
        {"a synth child without params", withChild("synthPreset", badSynth)},
        {"phrase data null", withChild("phraseBank", Json{{"data", nullptr}})},
        {"no params", noParams.dump()},
        {"params with a string", withChild("params", Json{{"globalTempo", "fast"}})},
        {"params with a boolean", withChild("params", Json{{"globalTempo", true}})},
        {"no chord bank child", noChords.dump()},
        {"id a number", withChild("id", 4)},
        {"owner null", withChild("owner", nullptr)},
        {"not JSON", "{"},
        {"an array", "[]"},
    };
    const PerformanceDoc original = samplePerformance();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The target starts as a full document, so a read that fails halfway and has already
        // stored something shows up as a difference.
        PerformanceDoc doc = original;
        EXPECT_FALSE(fromJsonString(c.text, doc));
        EXPECT_TRUE(doc == original);
        EXPECT_TRUE(doc.phraseBank.dirty);
    }
}

TEST(PerformanceDoc, EqualityIgnoresDirtyAndVersionsOnly)
{
    const PerformanceDoc base = samplePerformance();
    PerformanceDoc same = base;
    same.phraseBank.dirty = false;
    same.synthPreset.dirty = true;
    same.schemaVersion = 7;
    same.chordBank.data.schemaVersion = 1;
    same.synthPreset.data.schemaVersion = 3;
    EXPECT_TRUE(same == base);

    PerformanceDoc emptySource = base;
    // A source id that is set differs from one that is not, whatever text it holds.
    emptySource.chordBank.sourceId = "";
    EXPECT_FALSE(emptySource == base);
    PerformanceDoc extraParam = base;
    extraParam.params["lfoRate"] = 2.0f;
    EXPECT_FALSE(extraParam == base);
    PerformanceDoc phrase = base;
    phrase.phraseBank.data.phrases[0].velocities[0] = 60;
    EXPECT_FALSE(phrase == base);
    PerformanceDoc phraseBankName = base;
    phraseBankName.phraseBank.data.name = "Other";
    EXPECT_FALSE(phraseBankName == base);
    PerformanceDoc synth = base;
    synth.synthPreset.data.simplified = true;
    EXPECT_FALSE(synth == base);
    PerformanceDoc nanParam = base;
    nanParam.params["globalTempo"] = std::numeric_limits<float>::quiet_NaN();
    // Parameters compare as plain floats, so a document holding a NaN is not even equal to itself.
    // Code that uses equality to detect changes would see one each time.
    EXPECT_FALSE(nanParam == nanParam);
}

} // namespace
} // namespace zavrin
