/*
 * Checks how the plugin's saved state is written, read and upgraded. Writing gives a fixed, sorted
 * set of members and leaves out some parameters. Reading either refuses the text and keeps the
 * target as it was, or replaces unusable members by defaults and then runs the upgrade steps that
 * the stored schema version calls for. The PluginStateLadder tests cover those steps, mostly
 * through complete texts, and once by calling the upgrade directly from each starting version.
 */
#include "documents/PluginState.h"

#include "documents/DocumentJson.h"
#include "documents/ElementJson.h"
#include "engine/chords/DefaultChordBank.h"
#include "engine/phrases/PhraseGenerator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zavrin
{
namespace
{

// Compared as an ordered list, so a new member has to be inserted at its sorted place: uppercase
// letters sort before lowercase ones, and a shorter name comes before its extensions. The MIDI
// bindings, the input channel and the tempo sync switch are missing here because they are read
// from old states but no longer written.
const std::vector<std::string> kWrittenMembers = {
    "activePerformanceId", "chordBankSourceId",   "chords",       "lfoPanelSelectedLfo",
    "modMatrix",           "modMatrixSelectedDest", "modMatrixSelectedSource", "params",
    "phraseBankSourceId",  "phrases",             "pianoMode",    "productId",
    "schemaVersion",       "simplified",          "synthPresetSourceId",    "writerVersion",
};

// Parameters that must not appear in a written state. sampleSnapshot sets masterVolume and
// voiceLeading, so the writer has something to leave out.
const std::vector<std::string> kGlobalScopeNames = {"masterVolume",          "chordTriggerMode",
                                                    "voiceLeading",          "velocitySensitivity",
                                                    "lfoRestartOnChordPress", "lfo2RestartOnChordPress"};

// Reads into a default-constructed snapshot. A refusal is recorded as a failure but does not stop
// the test, which then goes on with whatever the snapshot holds.
EngineSnapshot read(const std::string& text)
{
    EngineSnapshot snapshot;
    EXPECT_TRUE(fromJsonString(text, snapshot)) << text;
    return snapshot;
}

// Starts from the default state and changes members of each kind, so that a member lost on the way
// shows up as a difference. The parameters mix ordinary names, two that the writer omits and one
// that no registry needs to know.
EngineSnapshot sampleSnapshot()
{
    EngineSnapshot s = defaultPluginStateSnapshot();
    s.params = {{"filterCutoff", 1234.5f}, {"voice1Volume", 0.25f}, {"masterVolume", 0.9f},
                {"voiceLeading", 1.0f},    {"futureKnob", 0.5f}};
    s.phrases[3].loopEnd = 12;
    s.phrases[3].velocities[2] = 40;
    s.chords[5] = Chord{};
    s.modMatrix = {{"lfo", "filterCutoff", 0.5f}, {"velocity", "voice1Volume", -0.25f}};
    s.activePerformanceId = "perf-1";
    s.synthPresetSourceId = "synth-1";
    s.chordBankSourceId = "chords-1";
    s.phraseBankSourceId = "phrases-1";
    s.modMatrixSelectedSource = 3;
    s.modMatrixSelectedDest = -1;
    s.lfoPanelSelectedLfo = 1;
    s.simplified = true;
    s.pianoMode = true;
    return s;
}

TEST(PluginState, WritesTheSixteenMembersSortedWithoutGlobalScopeParameters)
{
    const std::string text = toJsonString(sampleSnapshot());
    Json root;
    ASSERT_TRUE(parseDocumentText(text, root));
    std::vector<std::string> keys;
    for (const auto& [key, value] : root.items())
        keys.push_back(key);
    EXPECT_EQ(keys, kWrittenMembers);
    // The members appear in the text in that order too.
    std::size_t last = 0;
    for (const std::string& key : kWrittenMembers)
    {
        // The line break and the two spaces match a key at the outermost indentation, so a nested
        // key of the same name is not found by mistake. The opening brace comes first, so even the
        // first match lies beyond the starting value of 0.
        const std::size_t at = text.find("\n  \"" + key + "\"");
        ASSERT_NE(at, std::string::npos) << key;
        EXPECT_GT(at, last) << key;
        last = at;
    }
    EXPECT_EQ(root["schemaVersion"], 32);
    EXPECT_EQ(root["productId"], "zavrin");
    EXPECT_EQ(root["writerVersion"], "0.8.0");
    for (const std::string& name : kGlobalScopeNames)
        EXPECT_FALSE(root["params"].contains(name)) << name;
    EXPECT_TRUE(root["params"].contains("futureKnob")); // unknown names are kept
    // The text uses bare line feeds and ends without one, which keeps the written bytes the same
    // on each platform.
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_NE(text.back(), '\n');
}

TEST(PluginState, RoundTripKeepsEveryMemberButGlobalScopeParameters)
{
    const EngineSnapshot written = sampleSnapshot();
    const EngineSnapshot back = read(toJsonString(written));
    EXPECT_EQ(back.params.at("filterCutoff"), 1234.5f);
    EXPECT_EQ(back.params.at("voice1Volume"), 0.25f);
    // An omitted parameter stays absent after reading; the reader does not fill in a default for
    // it.
    EXPECT_EQ(back.params.count("masterVolume"), 0u);
    EXPECT_EQ(back.params.count("voiceLeading"), 0u);
    EXPECT_EQ(back.phrases, written.phrases);
    EXPECT_EQ(back.chords, written.chords);
    EXPECT_EQ(back.modMatrix, written.modMatrix);
    EXPECT_EQ(back.activePerformanceId, "perf-1");
    EXPECT_EQ(back.synthPresetSourceId, "synth-1");
    EXPECT_EQ(back.chordBankSourceId, "chords-1");
    EXPECT_EQ(back.phraseBankSourceId, "phrases-1");
    EXPECT_EQ(back.modMatrixSelectedSource, 3);
    EXPECT_EQ(back.modMatrixSelectedDest, -1);
    EXPECT_EQ(back.lfoPanelSelectedLfo, 1);
    EXPECT_TRUE(back.simplified);
    EXPECT_TRUE(back.pianoMode);
    EXPECT_EQ(back.schemaVersion, 32u);
    EXPECT_EQ(back.writerVersion, "0.8.0");
}

TEST(PluginState, RefusedTextsLeaveTheSnapshotAlone)
{
    struct Case
    {
        const char* name;
        std::string text;
    };
    // Balanced brackets, so the text is well-formed JSON and is refused for its depth of 200
    // alone.
    const std::string deep = std::string(200, '[') + std::string(200, ']');
    // A version above 32 is refused, and 32.5 shows that the comparison has to come before the
    // fraction is cut off. 18446744073709551615 is the largest unsigned 64-bit number; converted
    // to a signed one it would become -1 and pass for an old state. A malformed binding refuses
    // the whole text, unlike a malformed parameter, which is skipped. In the last case the string
    // alone fills the size limit, so the characters around it exceed it.
    const Case cases[] = {
        {"not json", "{\"params\": "},
        {"array", "[]"},
        {"version 33", R"({"schemaVersion": 33})"},
        {"version 33.5", R"({"schemaVersion": 33.5})"},
        {"version 32.5", R"({"schemaVersion": 32.5})"},
        {"huge version", R"({"schemaVersion": 1e300})"},
        {"huge unsigned version", R"({"schemaVersion": 18446744073709551615})"},
        {"version text", R"({"schemaVersion": "5"})"},
        {"product number", R"({"productId": 5})"},
        {"writer object", R"({"writerVersion": {}})"},
        {"cc binding number", R"({"schemaVersion": 8, "midiCcMap": [{"cc": 1, "target": "filterCutoff"}, 7]})"},
        {"cc binding channel text", R"({"schemaVersion": 8, "midiCcMap": [{"cc": 1, "channel": "2"}]})"},
        {"note binding learned text", R"({"midiNoteMap": [{"note": 60, "learned": "yes"}]})"},
        {"deep nesting", "{\"params\": " + deep + "}"},
        {"too large", "{\"writerVersion\": \"" + std::string(kMaxDocumentTextBytes, 'x') + "\"}"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The target holds the sample instead of defaults, so a refused read that had cleared or
        // partly filled it would be noticed.
        EngineSnapshot snapshot = sampleSnapshot();
        EXPECT_FALSE(fromJsonString(c.text, snapshot));
        EXPECT_EQ(snapshot, sampleSnapshot());
    }
}

TEST(PluginState, MembersReadAsTheirTypesAllow)
{
    // Each unusable member falls back by itself and leaves its neighbours alone. Numbers beyond a
    // member's range move to the nearest limit: channel 40 becomes 16, source 9 becomes 5 and LFO
    // 7 becomes 1. Types are not converted, so a 1 does not switch tempoSyncEnabled on and a true
    // does not become a parameter value of 1.
    const EngineSnapshot s = read(R"({
        "productId": "other", "writerVersion": "9",
        "params": {"filterCutoff": 500, "voice1Volume": "loud", "percVolume": 1e200, "sidesWidth": true},
        "phrases": 5, "chords": {}, "modMatrix": "x",
        "midiInputChannel": 40, "tempoSyncEnabled": 1, "hostTransportEnabled": true,
        "activePerformanceId": 3, "modMatrixSelectedSource": 9, "modMatrixSelectedDest": -1,
        "lfoPanelSelectedLfo": 7, "simplified": "yes", "pianoMode": true, "unknown": [1]})");
    EXPECT_EQ(s.schemaVersion, 32u); // absent: the current version
    EXPECT_EQ(s.productId, "other");
    EXPECT_EQ(s.params.at("filterCutoff"), 500.0f);
    EXPECT_EQ(s.params.count("voice1Volume"), 0u);
    EXPECT_EQ(s.params.count("percVolume"), 0u); // beyond float: skipped, never converted
    EXPECT_EQ(s.params.count("sidesWidth"), 0u);
    EXPECT_EQ(s.phrases, defaultPhraseBank());
    EXPECT_EQ(s.chords, defaultChordBank());
    EXPECT_TRUE(s.modMatrix.empty());
    EXPECT_EQ(s.midiInputChannel, 16);
    EXPECT_FALSE(s.tempoSyncEnabled);
    EXPECT_TRUE(s.hostTransportEnabled);
    EXPECT_EQ(s.activePerformanceId, "");
    EXPECT_EQ(s.modMatrixSelectedSource, 5);
    EXPECT_EQ(s.modMatrixSelectedDest, -1);
    EXPECT_EQ(s.lfoPanelSelectedLfo, 1);
    EXPECT_FALSE(s.simplified);
    EXPECT_TRUE(s.pianoMode);

    struct Selection
    {
        int source;
        int expected;
    };
    // -1 is a valid value of its own and is kept, but other negative numbers go to 0 and not to
    // -1. A plain clamp to the range from -1 to 5 would therefore turn -7 into the wrong
    // selection.
    for (const Selection& c : {Selection{-1, -1}, Selection{-7, 0}, Selection{2, 2}, Selection{40, 5}})
    {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(read("{\"modMatrixSelectedSource\": " + std::to_string(c.source) + "}").modMatrixSelectedSource,
                  c.expected);
    }
    EXPECT_EQ(read(R"({"modMatrixSelectedDest": 99})").modMatrixSelectedDest, 24);
    EXPECT_EQ(read(R"({"lfoPanelSelectedLfo": -3})").lfoPanelSelectedLfo, 0);
}

// The name is stored in a character array; building the string from its data stops at the
// terminating zero, so the unused rest of the array does not take part in comparisons.
std::string nameOf(const Phrase& phrase)
{
    return std::string(phrase.name.data());
}

TEST(PluginState, ShortAndLongPadArraysReplaceOnlyTheirPads)
{
    Json three = Json::array();
    for (int i = 0; i < 3; ++i)
        three.push_back(Json{{"name", "Mine"}});
    Json twenty = Json::array();
    for (int i = 0; i < 20; ++i)
        twenty.push_back(Json{{"name", "P" + std::to_string(i)}});
    // With three stored phrases, pads 0 to 2 are replaced and pads 3 to 15 keep the default bank's
    // phrases.
    const EngineSnapshot a = read(Json{{"phrases", three}}.dump());
    for (std::size_t i = 0; i < 16; ++i)
    {
        SCOPED_TRACE(i);
        if (i < 3)
            EXPECT_EQ(nameOf(a.phrases[i]), "Mine");
        else
            EXPECT_EQ(a.phrases[i], defaultPhraseBank()[i]);
    }
    const EngineSnapshot b = read(Json{{"phrases", twenty}}.dump());
    // Stored entries beyond the 16 pads are ignored, so the last pad gets P15 and the entries P16
    // to P19 are dropped.
    EXPECT_EQ(nameOf(b.phrases[15]), "P15");
    // A phrase key of the wrong type takes its default.
    const EngineSnapshot c = read(R"({"phrases": [{"name": "x", "loopStart": "4"}]})");
    // The fallback for a single key is the value of a plain Phrase, which need not be what this
    // pad holds in the default bank. The other keys of the same phrase are still read.
    EXPECT_EQ(c.phrases[0].loopStart, Phrase{}.loopStart);
    EXPECT_EQ(nameOf(c.phrases[0]), "x");
}

TEST(PluginState, LegacyBindingsAndChannelAreRead)
{
    // Neither binding names a behavior, so the reader supplies one: "absolute" for the controller
    // and "pad" for the note, whose target is a chord pad.
    const EngineSnapshot s = read(R"({"schemaVersion": 8, "midiInputChannel": 3, "tempoSyncEnabled": true,
        "midiCcMap": [{"cc": 20, "target": "filterCutoff"}],
        "midiNoteMap": [{"note": 60, "target": "chordPad:2", "channel": 4}]})");
    ASSERT_EQ(s.midiCcMap.size(), 1u);
    EXPECT_EQ(s.midiCcMap[0].cc, 20);
    EXPECT_EQ(s.midiCcMap[0].behavior, "absolute");
    ASSERT_EQ(s.midiNoteMap.size(), 1u);
    EXPECT_EQ(s.midiNoteMap[0].note, 60);
    EXPECT_EQ(s.midiNoteMap[0].channel, 4);
    EXPECT_EQ(s.midiNoteMap[0].behavior, "pad");
    EXPECT_EQ(s.midiInputChannel, 3);
    EXPECT_TRUE(s.tempoSyncEnabled);
    // The snapshot reports the version that was stored, even though the upgrade steps have already
    // run on its contents.
    EXPECT_EQ(s.schemaVersion, 8u);
}

TEST(PluginStateLadder, UpgradesOldStates)
{
    struct Case
    {
        const char* name;
        const char* text;
        const char* param;
        float expected; // below -1000: the parameter must be absent
    };
    // Several cases come in pairs on both sides of a step. At 25, a spreadMode of 0.7 becomes the
    // width 0.7 with mode 0, while 2.2 and 2.6 round to modes 2 and 3; at 26 the value 2.6 is left
    // alone. Version 2.9 is cut to 2, so the step for version 2 still moves oscShape, which
    // rounding to 3 would have skipped. A boolean version is not refused and counts as old enough
    // for that step.
    const Case cases[] = {
        {"oscShape moves", R"({"schemaVersion": 2, "params": {"oscShape": 3}})", "voice1Shape", 3.0f},
        {"oscShape goes", R"({"schemaVersion": 2, "params": {"oscShape": 3}})", "oscShape", -2000.0f},
        {"no oscShape after v2", R"({"schemaVersion": 3, "params": {"oscShape": 3, "voice1Shape": 1}})",
         "voice1Shape", 1.0f},
        {"width from mode", R"({"schemaVersion": 25, "params": {"spreadMode": 0.7}})", "spreadWidth", 0.7f},
        {"mode from width", R"({"schemaVersion": 25, "params": {"spreadMode": 0.7}})", "spreadMode", 0.0f},
        {"mode 2.2", R"({"schemaVersion": 25, "params": {"spreadMode": 2.2}})", "spreadMode", 2.0f},
        {"mode 2.6", R"({"schemaVersion": 25, "params": {"spreadMode": 2.6}})", "spreadMode", 3.0f},
        {"mode kept at 26", R"({"schemaVersion": 26, "params": {"spreadMode": 2.6}})", "spreadMode", 2.6f},
        {"mode reset at 10", R"({"schemaVersion": 10, "params": {"spreadMode": 3}})", "spreadMode", 0.0f},
        {"percussion follows amp env", R"({"schemaVersion": 22, "params": {}})", "percIgnoreAmpEnv", 1.0f},
        {"percussion switch kept at 23", R"({"schemaVersion": 23, "params": {"percIgnoreAmpEnv": 0}})",
         "percIgnoreAmpEnv", 0.0f},
        {"chorus gone at 27", R"({"schemaVersion": 27, "params": {"fxChorusMix": 0.5, "macroChorus": 1}})",
         "fxChorusMix", -2000.0f},
        {"chorus kept at 28", R"({"schemaVersion": 28, "params": {"fxChorusMix": 0.5}})", "fxChorusMix", 0.5f},
        {"fraction cut", R"({"schemaVersion": 2.9, "params": {"oscShape": 3}})", "voice1Shape", 3.0f},
        {"boolean version", R"({"schemaVersion": true, "params": {"oscShape": 3}})", "voice1Shape", 3.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const EngineSnapshot s = read(c.text);
        if (c.expected < -1000.0f)
            EXPECT_EQ(s.params.count(c.param), 0u);
        else
        {
            ASSERT_EQ(s.params.count(c.param), 1u);
            EXPECT_FLOAT_EQ(s.params.at(c.param), c.expected);
        }
    }
}

TEST(PluginStateLadder, EachStepRunsForItsLastVersionAndNotTheNext)
{
    // A state that every observable step changes: the result from version v differs from that of
    // v + 1 exactly where a step's last version is v. A step moved by one version moves its
    // boundary. (Three cannot show: the step at 24 only snaps what 25 rounds the same way, and those
    // at 12 and 16 change the chorus cells and keys that 27 removes.)
    EngineSnapshot rich = defaultPluginStateSnapshot();
    // The values are chosen so that steps leave a trace: oscShape is there to be moved at 2, the
    // crossed loop below to be repaired at 21, percIgnoreAmpEnv is 0 so that setting it to 1 at 22
    // shows, and fxChorusMix is there to be removed at 27.
    rich.params = {{"oscShape", 3.0f},        {"spreadMode", 0.6f},       {"voice1Shape", 5.0f},
                   {"voice2Shape", 7.0f},     {"voice1Volume", 0.3f},     {"voice2Volume", 0.8f},
                   {"voice1Enable", 1.0f},    {"voice2Enable", 1.0f},     {"filterCutoff", 800.0f},
                   {"filterEnvAmount", 0.5f}, {"fxSatCtrl1", 0.7f},       {"fxSatCtrl2", 0.9f},
                   {"fxReverbCtrl1", 0.2f},   {"fxReverbCtrl2", 0.9f},    {"fxDelayCtrl1", 0.37f},
                   {"fxDelayCtrl2", 0.9f},    {"fxChorusCtrl1", 0.3f},    {"fxChorusMix", 0.5f},
                   {"percSound", 5.0f},       {"macroPercussion", 5.0f},  {"percIgnoreAmpEnv", 0.0f}};
    rich.modMatrix = {{"lfo", "ampEnvAttack", 0.25f}, {"lfo", "fxCompCtrl1", 0.5f}, {"lfo", "fxReverbCtrl1", 0.5f},
                      {"lfo", "voice2Volume", 0.5f}};
    rich.phrases[0].loopStart = 10;
    rich.phrases[0].loopEnd = 3;
    // Upgrades a fresh copy each time, so the runs differ in the starting version alone. Comparing
    // the written texts covers parameters, cells and phrases at once.
    const auto upgraded = [&rich](std::int64_t version) {
        EngineSnapshot s = rich;
        upgradePluginState(version, s);
        return toJsonString(s);
    };
    std::vector<int> boundaries;
    // Neighbouring starting versions run the same steps except those whose last version is the
    // lower one. For example, starting at 21 repairs the crossed loop and starting at 22 does not,
    // so 21 is recorded. Starting at the current version closes the range as the state that needs
    // no step.
    for (int version = 0; version < kPluginStateSchemaVersion; ++version)
        if (upgraded(version) != upgraded(version + 1))
            boundaries.push_back(version);
    // A new step whose last version is v adds v to this list, provided the state above contains
    // something that the step changes.
    const std::vector<int> expected = {2, 10, 14, 15, 17, 18, 19, 20, 21, 22, 23, 25, 26, 27, 28, 29, 30};
    EXPECT_EQ(boundaries, expected);
}

TEST(PluginStateLadder, Version27DropsRetiredCellsAfterRenamingThem)
{
    const EngineSnapshot s = read(R"({"schemaVersion": 11, "modMatrix": [
        {"source": "lfo", "dest": "fxChorusCtrl2", "amount": 0.5},
        {"source": "lfo", "dest": "fxCompCtrl1", "amount": 0.5},
        {"source": "lfo", "dest": "macroChorus", "amount": 0.5},
        {"source": "lfo", "dest": "ampEnvAttack", "amount": 0.25},
        {"source": "lfo", "dest": "filterCutoff", "amount": 0.75}],
        "params": {"fxChorusCtrl1": 0.3, "fxChorusEnable": 1, "macroChorusEnable": 1}})");
    // The ampEnvAttack cell survives under its new name ampEnvDecay with its amount of 0.25. The
    // removal at 27 runs after the older steps have renamed cells, so it has to match the names
    // that those steps leave behind, not just the ones stored at version 11. The surviving cells
    // keep their order.
    const std::vector<ModMatrixCellDoc> expected = {{"lfo", "ampEnvDecay", 0.25f}, {"lfo", "filterCutoff", 0.75f}};
    EXPECT_EQ(s.modMatrix, expected);
    // The list also holds names that the input never stored as parameters, such as fxChorusMix, so
    // a step that created one of them would be caught too.
    for (const char* name : {"fxChorusCtrl1", "fxChorusCtrl2", "fxChorusMix", "fxChorusEnable", "macroChorus",
                             "macroChorusEnable"})
        EXPECT_EQ(s.params.count(name), 0u) << name;
    // A version-28 state keeps its cells as they are.
    EXPECT_EQ(read(R"({"schemaVersion": 28, "modMatrix": [{"source": "lfo", "dest": "fxCompCtrl1", "amount": 1}]})")
                  .modMatrix.size(),
              1u);
}

TEST(PluginStateLadder, Version21AndOlderValidatesPhrases)
{
    const std::string phrase = R"("phrases": [{"loopStart": 10, "loopEnd": 3}])";
    const EngineSnapshot old = read("{\"schemaVersion\": 21, " + phrase + "}");
    // Validating a second time must change nothing, which shows that the reader already did it.
    // The order check below is needed as well, since this comparison alone would also pass if
    // validation left the crossed loop of 10 and 3 as it is.
    Phrase validated = old.phrases[0];
    validatePhrase(validated);
    EXPECT_EQ(old.phrases[0], validated);
    EXPECT_LT(old.phrases[0].loopStart, old.phrases[0].loopEnd);
    // Newer states are left to the engine's restore.
    const EngineSnapshot newer = read("{\"schemaVersion\": 22, " + phrase + "}");
    EXPECT_EQ(newer.phrases[0].loopStart, 10);
}

} // namespace
} // namespace zavrin
