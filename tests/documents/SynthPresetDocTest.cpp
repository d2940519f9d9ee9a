/*
 * Checks that a synth preset survives the trip to JSON text and back, that older and newer
 * versions read as version 25 with a full parameter set, and that a refused text changes nothing.
 * Most cases build their text with presetText and give it to fromJsonString, while samplePreset
 * supplies a filled document for the round trip, refusal and equality tests. Equality skips the
 * schema version and the two writer tokens, so tests that care about those compare them
 * separately.
 */
#include "documents/SynthPresetDoc.h"

#include "documents/BlankDocuments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zavrin
{
namespace
{

// Counts the live registry instead of holding a fixed number, so the expected size of a fully read
// params map follows when parameters are added.
int synthScopeCount()
{
    int count = 0;
    for (int i = 0; i < paramRegistrySize(); ++i)
        count += paramRegistry()[i].scope == ParamScope::SynthPreset ? 1 : 0;
    return count;
}

// A preset text with the given version, params and any extra keys.
std::string presetText(const std::string& version, const std::string& params, const std::string& extra = "")
{
    // The arguments are pasted in as raw JSON, so a case can pass a wrong type such as a quoted
    // "25". Any extra keys must bring their own leading comma.
    return R"({"schemaVersion": )" + version + R"(, "id": "p-1", "name": "Pad", "owner": "global", )" +
           R"("updatedAtUnix": 1700000000, "params": )" + params + extra + "}";
}

// Starts from the blank document because reading fills in missing parameters: a sample with only
// the two values set here would not equal itself after a round trip.
SynthPresetDoc samplePreset()
{
    SynthPresetDoc doc = blankSynthPresetDoc(false);
    doc.id = "warm-pad-1714000000000";
    // The two escaped bytes are one UTF-8 letter, so the round trip also covers names outside
    // ASCII.
    doc.name = "Warm \xC3\xA9 Pad";
    doc.owner = PresetOwner::global;
    doc.updatedAtUnix = 1714000000;
    doc.params["filterCutoff"] = 2300.0f;
    doc.params["ampEnvSustain"] = 0.8f;
    doc.modMatrix = {{"lfo", "filterCutoff", 0.25f}, {"velocity", "voice2Volume", -0.5f}};
    doc.productId = "zavrin";
    doc.writerVersion = "0.8.0";
    return doc;
}

TEST(SynthPresetDoc, RoundTripsAVersion25Document)
{
    const SynthPresetDoc doc = samplePreset();
    SynthPresetDoc read;
    ASSERT_TRUE(fromJsonString(toJsonString(doc), read));
    EXPECT_TRUE(read == doc);
    EXPECT_EQ(read.productId, "zavrin");
    EXPECT_EQ(read.writerVersion, "0.8.0");
    // Writing the read document again must give the same text, so loading and saving an unchanged
    // preset does not alter it.
    EXPECT_EQ(toJsonString(read), toJsonString(doc));
}

TEST(SynthPresetDoc, WritesTheKeysInSortedOrder)
{
    SynthPresetDoc doc;
    doc.owner = PresetOwner::global;
    const std::string text = toJsonString(doc);
    // Some entries include their value, so the same walk also pins the defaults of a new document
    // and the spacing after the colon.
    const std::vector<std::string> keys = {"\"id\"",     "\"kind\"",          "\"modMatrix\": []", "\"name\"",
                                           "\"owner\": \"global\"", "\"params\": {}", "\"productId\"",
                                           "\"schemaVersion\": 25", "\"simplified\": false",
                                           "\"updatedAtUnix\"", "\"writerVersion\""};
    // Starting at 0 works for the first key too, because the opening brace puts it at a later
    // position.
    std::size_t at = 0;
    for (const std::string& key : keys)
    {
        SCOPED_TRACE(key);
        const std::size_t found = text.find(key);
        ASSERT_NE(found, std::string::npos);
        EXPECT_GT(found, at);
        at = found;
    }
    EXPECT_NE(text.find("\"kind\": \"synthPreset\""), std::string::npos);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_NE(text.back(), '\n');
    SynthPresetDoc valued;
    valued.params["ampEnvSustain"] = 0.8f;
    valued.params["voice1Volume"] = 1.0f;
    // The float nearest to 0.8 is slightly larger, and the text shows it widened to a double. A
    // whole value keeps its ".0", as the next check shows.
    EXPECT_NE(toJsonString(valued).find("\"ampEnvSustain\": 0.800000011920929"), std::string::npos);
    EXPECT_NE(toJsonString(valued).find("\"voice1Volume\": 1.0"), std::string::npos);
}

TEST(SynthPresetDoc, EveryVersionReadsAs25WithEveryParameter)
{
    struct Case
    {
        const char* name;
        const char* version;
        float spreadMode; // what a stored 2.25 panning mode becomes
    };
    // Up to version 17 a 2.25 is snapped to 2, which the continuous-mode step then reads as mode 1;
    // versions 25 and 40 run no step.
    const Case cases[] = {{"v3", "3", 1.0f}, {"v3.9 truncated", "3.9", 1.0f}, {"v17", "17", 1.0f},
                          {"v25", "25", 2.25f}, {"v40", "40", 2.25f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SynthPresetDoc doc;
        ASSERT_TRUE(fromJsonString(presetText(c.version, R"({"spreadMode": 2.25, "filterCutoff": 1200})"), doc));
        // The version is that of the document in memory, so even a version 40 text reports 25 once
        // read.
        EXPECT_EQ(doc.schemaVersion, 25);
        // Only two parameters are in the text; the rest of the set has to be filled in by the
        // reader.
        EXPECT_EQ(static_cast<int>(doc.params.size()), synthScopeCount());
        EXPECT_FLOAT_EQ(doc.params.at("spreadMode"), c.spreadMode);
        EXPECT_FLOAT_EQ(doc.params.at("filterCutoff"), 1200.0f);
        EXPECT_FLOAT_EQ(doc.params.at("voice1Volume"), 0.8f); // filled at its default
    }
    // A stored version of true reads as 1, which runs the oldest step: the panning mode is reset.
    SynthPresetDoc old;
    ASSERT_TRUE(fromJsonString(presetText("true", R"({"spreadMode": 3})"), old));
    EXPECT_FLOAT_EQ(old.params.at("spreadMode"), 0.0f);
}

TEST(SynthPresetDoc, KeepsNamesTheRegistryDoesNotKnow)
{
    // A newer file's names survive reading and are written back.
    for (const char* version : {"25", "40"})
    {
        SCOPED_TRACE(version);
        SynthPresetDoc doc;
        ASSERT_TRUE(fromJsonString(presetText(version, R"({"fxChorusMix": 0.5, "fxFutureKnob": 0.25})"), doc));
        EXPECT_FLOAT_EQ(doc.params.at("fxChorusMix"), 0.5f);
        EXPECT_FLOAT_EQ(doc.params.at("fxFutureKnob"), 0.25f);
        // The two unknown names come on top of the full set, so they neither replace a known
        // parameter nor stop the filling.
        EXPECT_EQ(static_cast<int>(doc.params.size()), synthScopeCount() + 2);
        EXPECT_NE(toJsonString(doc).find("\"fxFutureKnob\": 0.25"), std::string::npos);
    }
}

TEST(SynthPresetDoc, AcceptsWhatTheRulesAllow)
{
    SynthPresetDoc doc;
    // A boolean is taken as a number here, and an object in place of the matrix array reads as no
    // cells.
    ASSERT_TRUE(fromJsonString(presetText("25", R"({"filterCutoff": true})", R"(, "modMatrix": {})"), doc));
    EXPECT_FLOAT_EQ(doc.params.at("filterCutoff"), 1.0f);
    EXPECT_TRUE(doc.modMatrix.empty());
    EXPECT_FALSE(doc.simplified);
    EXPECT_TRUE(doc.productId.empty());
    EXPECT_TRUE(doc.writerVersion.empty());
    EXPECT_EQ(doc.owner, PresetOwner::global);

    // The same document is read into again, so values left from the first text have to be
    // replaced.
    ASSERT_TRUE(fromJsonString(R"({"schemaVersion": 25, "id": "", "name": "", "owner": "Global",
                                   "updatedAtUnix": 5.7, "params": {}, "simplified": true,
                                   "modMatrix": [{"source": "lfo", "dest": "filterCutoff", "amount": 3}, 7]})",
                               doc));
    // The owner is matched by exact case: "Global" is not "global" and falls back to user.
    EXPECT_EQ(doc.owner, PresetOwner::user);
    // A fractional time is cut, not rounded: 5.7 gives 5.
    EXPECT_EQ(doc.updatedAtUnix, 5);
    EXPECT_TRUE(doc.simplified);
    // The stray 7 is not dropped; it keeps its place in the list as a blank cell.
    ASSERT_EQ(doc.modMatrix.size(), 2u);
    EXPECT_FLOAT_EQ(doc.modMatrix[0].amount, 1.0f); // clamped by the lenient cell reader
    EXPECT_TRUE(doc.modMatrix[1].source.empty());
}

TEST(SynthPresetDoc, RefusesBadDocumentsAndKeepsTheTarget)
{
    struct Case
    {
        const char* name;
        std::string text;
    };
    // The limits are narrow in places. A boolean passes as a parameter value but not as
    // updatedAtUnix, an object passes as modMatrix but an array does not pass as params, and
    // writerVersion may be absent but not null.
    const Case cases[] = {
        {"empty object", "{}"},
        {"not JSON", "{\"schemaVersion\": 25,"},
        {"trailing text", presetText("25", "{}") + " x"},
        {"version 1e300", presetText("1e300", "{}")},
        {"version a string", presetText("\"25\"", "{}")},
        {"simplified a string", presetText("25", "{}", R"(, "simplified": "true")")},
        {"productId a number", presetText("25", "{}", R"(, "productId": 1)")},
        {"writerVersion null", presetText("25", "{}", R"(, "writerVersion": null)")},
        {"params an array", presetText("25", "[]")},
        {"params with a string", presetText("25", R"({"filterCutoff": "high"})")},
        {"params beyond a float", presetText("25", R"({"filterCutoff": 1e300})")},
        {"updatedAtUnix a boolean", R"({"schemaVersion": 25, "id": "", "name": "", "owner": "user",
                                       "updatedAtUnix": true, "params": {}})"},
        {"no params", R"({"schemaVersion": 25, "id": "", "name": "", "owner": "user", "updatedAtUnix": 0})"},
        {"id a number", R"({"schemaVersion": 25, "id": 1, "name": "", "owner": "user", "updatedAtUnix": 0,
                           "params": {}})"},
    };
    const SynthPresetDoc original = samplePreset();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The target starts out filled, so a reader that assigned fields one by one before hitting
        // the bad one would be caught by the comparison below.
        SynthPresetDoc doc = original;
        EXPECT_FALSE(fromJsonString(c.text, doc));
        EXPECT_TRUE(doc == original);
        EXPECT_EQ(doc.productId, original.productId);
    }
}

TEST(SynthPresetDoc, EqualityIgnoresOnlyVersionAndTokens)
{
    const SynthPresetDoc base = samplePreset();
    SynthPresetDoc tokens = base;
    tokens.schemaVersion = 3;
    tokens.productId = "other";
    tokens.writerVersion = "9";
    EXPECT_TRUE(tokens == base);

    SynthPresetDoc reordered = base;
    // The cells are the same but in another order, and that order is part of the preset.
    std::swap(reordered.modMatrix[0], reordered.modMatrix[1]);
    EXPECT_FALSE(reordered == base);
    SynthPresetDoc simplified = base;
    simplified.simplified = true;
    EXPECT_FALSE(simplified == base);
    SynthPresetDoc extra = base;
    // The value is zero, yet the documents differ, because the presence of a name counts and not
    // only its value.
    extra.params["fxFutureKnob"] = 0.0f;
    EXPECT_FALSE(extra == base);
    SynthPresetDoc negativeZero = base;
    // Negative zero has other bits but compares equal to zero, so parameters are compared by
    // value.
    negativeZero.params["filterEnvAmount"] = -0.0f;
    EXPECT_TRUE(negativeZero == base);
}

} // namespace
} // namespace zavrin
