/*
 * Pins down how the global settings are turned into JSON, read back and merged with another copy.
 * Most reading tests start from one of two fixtures: a JSON object with just the required keys, or
 * a document filled with unusual values. The reader either repairs a bad value or refuses the
 * whole text, and after a refusal the target must be unchanged. Further tests tie the stored
 * binding words to the MIDI layer's enums, and the last ones run the three-way merge, where a
 * setting changed in one instance wins and the others keep the values already stored.
 */
#include "documents/GlobalSettingsDoc.h"

#include "documents/DocumentJson.h"
#include "midi/ControllerBinding.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace zavrin
{
namespace
{

// The seven required keys and nothing else: every other member takes its reading default.
Json minimalSettings()
{
    // The params object is present but empty, and reading it must leave the map empty: parameter
    // defaults come from blankGlobalSettingsDoc, not from the reader.
    return Json{{"schemaVersion", 19},         {"params", Json::object()}, {"tempoSyncEnabled", false},
                {"hostTransportEnabled", true}, {"midiInputChannel", 0},    {"midiCcMap", Json::array()},
                {"midiNoteMap", Json::array()}};
}

// Fills many members with values unlike their reading defaults, so that a member lost in writing,
// or touched by a failed read, shows up when documents are compared.
GlobalSettingsDoc sampleSettings()
{
    GlobalSettingsDoc doc = blankGlobalSettingsDoc();
    doc.writerVersion = "0.8.0";
    // A name unknown to the parameter registry has to survive writing and reading, along with its
    // negative value.
    doc.params["notARegistryName"] = -2.5f;
    doc.midiInputChannel = 3;
    MidiCcBindingDoc cc;
    cc.cc = 74;
    cc.target = "param:filterCutoff";
    cc.simplifiedTarget = "param:macroFilter";
    cc.learned = false;
    cc.profileId = "generic-keys";
    cc.profileRevision = 2;
    doc.midiCcMap = {cc};
    MidiNoteBindingDoc note;
    note.note = 36;
    note.target = "chordPad:0";
    note.simplifiedTarget = "chordPad:0";
    note.behavior = "trigger";
    doc.midiNoteMap = {note};
    doc.lastAppliedControllerId = "generic-keys";
    doc.lastAppliedControllerRevision = 2;
    doc.gridLayout = true;
    doc.uiScale = 5;
    // The escaped bytes are the UTF-8 form of a capital U with umlaut, which tests a device name
    // outside ASCII whatever the encoding of the source file.
    doc.disabledMidiInputs = {"Virtual \xC3\x9C", "Port 2"};
    doc.polyphony = 5;
    doc.metronomeEnabled = true;
    return doc;
}

TEST(GlobalSettingsDoc, BlankHoldsTheGlobalScopeParameterDefaults)
{
    const GlobalSettingsDoc blank = blankGlobalSettingsDoc();
    const ParamMap expected = {{"masterVolume", 0.8f},       {"chordTriggerMode", 0.0f},
                               {"voiceLeading", 0.0f},       {"velocitySensitivity", 1.0f},
                               {"lfoRestartOnChordPress", 0.0f}, {"lfo2RestartOnChordPress", 0.0f}};
    EXPECT_EQ(blank.params, expected);
    // Clearing the parameters must leave a default-constructed document, which proves that the
    // blank one differs from it in nothing else that the comparison covers.
    GlobalSettingsDoc withoutParams = blank;
    withoutParams.params.clear();
    EXPECT_EQ(withoutParams, GlobalSettingsDoc{});
}

TEST(GlobalSettingsDoc, DefaultBlankAndSampleReadBackEqual)
{
    for (const GlobalSettingsDoc& doc : {GlobalSettingsDoc{}, blankGlobalSettingsDoc(), sampleSettings()})
    {
        GlobalSettingsDoc read;
        // Puts a value into the target beforehand, so the reader has to replace it and can't pass
        // by leaving members alone.
        read.uiScale = 3;
        ASSERT_TRUE(fromJsonString(toJsonString(doc), read));
        EXPECT_EQ(read, doc);
        // Compared on its own so that the check doesn't depend on whether the equality operator
        // includes the version.
        EXPECT_EQ(read.schemaVersion, doc.schemaVersion);
    }
}

// Fixes the stored form: the exact key names, their order and the JSON type of the values. Adding
// or renaming a member means changing these lists and globalSettingsKeys together.
TEST(GlobalSettingsDoc, WritesEveryKeyInByteOrderWithItsJsonType)
{
    const Json json = sampleSettings();
    const std::vector<std::string> expected = {
        "chordHoldLatch", "controllerQuestionAnswered", "disabledMidiInputs", "gridLayout",
        "hasCompletedOrientation", "hasSeenChordBankOrientation", "hasSeenPhraseBankOrientation",
        "hostTransportEnabled", "lastAppliedControllerId", "lastAppliedControllerRevision", "metronomeEnabled",
        "midiCcMap", "midiInputChannel", "midiNoteMap", "params", "phraseHoldLatch", "polyphony", "productId",
        "schemaVersion", "showControllerMappingApplyPrompts", "showModAmountsInMatrix",
        "showModMatrixClearAllPrompts", "showUnsavedChangesPrompts", "simplifiedSynthMode", "tempoSyncEnabled",
        "uiScale", "usesMidiController", "writerVersion"};
    std::vector<std::string> keys;
    for (auto it = json.begin(); it != json.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(globalSettingsKeys(), expected);

    // The member is a bool, but it is stored as the number 1, not as true.
    EXPECT_TRUE(json["gridLayout"].is_number_integer());
    EXPECT_EQ(json["gridLayout"], 1);
    EXPECT_TRUE(json["uiScale"].is_number_integer());
    EXPECT_TRUE(json["polyphony"].is_number_integer());
    EXPECT_EQ(json["polyphony"], 5);
    EXPECT_TRUE(json["params"]["masterVolume"].is_number_float());

    // The two kinds of binding share their keys except for the number itself, "cc" or "note",
    // which moves to a different place in the sorted order.
    const std::vector<std::string> ccKeys = {"behavior", "cc", "channel", "disposition", "learned", "profileId",
                                             "profileRevision", "routingClass", "simplifiedTarget", "target",
                                             "transform"};
    const std::vector<std::string> noteKeys = {"behavior", "channel", "disposition", "learned", "note",
                                               "profileId", "profileRevision", "routingClass",
                                               "simplifiedTarget", "target", "transform"};
    for (const auto& [list, expectedKeys] :
         {std::pair{json["midiCcMap"], ccKeys}, std::pair{json["midiNoteMap"], noteKeys}})
    {
        // Stops before list[0] is used on an empty list.
        ASSERT_EQ(list.size(), 1u);
        std::vector<std::string> bindingKeys;
        for (auto it = list[0].begin(); it != list[0].end(); ++it)
            bindingKeys.push_back(it.key());
        EXPECT_EQ(bindingKeys, expectedKeys);
    }

    const std::string text = toJsonString(sampleSettings());
    // 0.8 has no exact float form; widened to double it prints as 0.800000011920929. The next
    // check shows that a whole number keeps its ".0", so it remains a floating-point value in the
    // file.
    EXPECT_NE(text.find("\"masterVolume\": 0.800000011920929,"), std::string::npos) << text;
    EXPECT_NE(text.find("\"velocitySensitivity\": 1.0"), std::string::npos);
    EXPECT_NE(text.find("\"gridLayout\": 1,"), std::string::npos);
    EXPECT_EQ(text.back(), '}');
}

// One row of the reading table: edit alters the minimal JSON, readable says whether the reader
// should accept the result, and check runs only when it did.
struct ReadCase
{
    const char* name;
    std::function<void(Json&)> edit;
    bool readable;
    std::function<void(const GlobalSettingsDoc&)> check;
};

// Runs each edit against a fresh minimal document. The table shows which keys are repaired and
// which make the whole text unreadable, a difference that has to be kept for files already stored.
TEST(GlobalSettingsDoc, ReadingRules)
{
    // Placeholder for rows that are expected to be refused, where check isn't called.
    const auto nothing = [](const GlobalSettingsDoc&) {};
    // Builds an edit that makes the given element the only CC binding. The inner lambda copies the
    // element, since the parameter is gone by the time the loop runs the edit.
    const auto ccElement = [](Json element) { return [element](Json& j) { j["midiCcMap"] = Json::array({element}); }; };
    // Strictness differs by key. Polyphony keeps the integers 5 and 6 and turns 7, 5.0 or "6" into
    // 4. uiScale cuts 3.7 to 3 and sets 8 or 1e300 to 0, but a string there refuses the document.
    // midiInputChannel refuses numbers beyond 32 bits instead of resetting them.
    const ReadCase cases[] = {
        {"required keys only: every reading default", [](Json&) {}, true,
         [](const GlobalSettingsDoc& d)
         {
             // These values must come from the reader: the target holds the sample beforehand,
             // with polyphony 5 and the metronome on, and both have to be replaced.
             EXPECT_FALSE(d.showModAmountsInMatrix);
             EXPECT_EQ(d.polyphony, 4);
             EXPECT_TRUE(d.showUnsavedChangesPrompts);
             EXPECT_TRUE(d.showModMatrixClearAllPrompts);
             EXPECT_TRUE(d.showControllerMappingApplyPrompts);
             EXPECT_EQ(d.productId, "zavrin");
             EXPECT_TRUE(d.params.empty());
             EXPECT_FALSE(d.controllerQuestionAnswered);
             EXPECT_FALSE(d.metronomeEnabled);
         }},
        {"without tempoSyncEnabled", [](Json& j) { j.erase("tempoSyncEnabled"); }, false, nothing},
        {"without midiNoteMap", [](Json& j) { j.erase("midiNoteMap"); }, false, nothing},
        {"not an object", [](Json& j) { j = Json::array(); }, false, nothing},
        {"polyphony 5", [](Json& j) { j["polyphony"] = 5; }, true, [](const auto& d) { EXPECT_EQ(d.polyphony, 5); }},
        {"polyphony 6", [](Json& j) { j["polyphony"] = 6; }, true, [](const auto& d) { EXPECT_EQ(d.polyphony, 6); }},
        {"polyphony 7", [](Json& j) { j["polyphony"] = 7; }, true, [](const auto& d) { EXPECT_EQ(d.polyphony, 4); }},
        {"polyphony 5.0", [](Json& j) { j["polyphony"] = 5.0; }, true, [](const auto& d) { EXPECT_EQ(d.polyphony, 4); }},
        {"polyphony \"6\"", [](Json& j) { j["polyphony"] = "6"; }, true, [](const auto& d) { EXPECT_EQ(d.polyphony, 4); }},
        {"polyphony 2^64-1", [](Json& j) { j["polyphony"] = 18446744073709551615ull; }, true,
         [](const auto& d) { EXPECT_EQ(d.polyphony, 4); }},
        {"uiScale 7", [](Json& j) { j["uiScale"] = 7; }, true, [](const auto& d) { EXPECT_EQ(d.uiScale, 7); }},
        {"uiScale 8", [](Json& j) { j["uiScale"] = 8; }, true, [](const auto& d) { EXPECT_EQ(d.uiScale, 0); }},
        {"uiScale -1", [](Json& j) { j["uiScale"] = -1; }, true, [](const auto& d) { EXPECT_EQ(d.uiScale, 0); }},
        {"uiScale 3.7", [](Json& j) { j["uiScale"] = 3.7; }, true, [](const auto& d) { EXPECT_EQ(d.uiScale, 3); }},
        {"uiScale 1e300", [](Json& j) { j["uiScale"] = 1e300; }, true, [](const auto& d) { EXPECT_EQ(d.uiScale, 0); }},
        {"uiScale a string", [](Json& j) { j["uiScale"] = "2"; }, false, nothing},
        {"gridLayout 2", [](Json& j) { j["gridLayout"] = 2; }, true, [](const auto& d) { EXPECT_FALSE(d.gridLayout); }},
        {"gridLayout 1.0", [](Json& j) { j["gridLayout"] = 1.0; }, true, [](const auto& d) { EXPECT_TRUE(d.gridLayout); }},
        {"gridLayout true", [](Json& j) { j["gridLayout"] = true; }, true, [](const auto& d) { EXPECT_TRUE(d.gridLayout); }},
        {"metronomeEnabled a string", [](Json& j) { j["metronomeEnabled"] = "on"; }, true,
         [](const auto& d) { EXPECT_FALSE(d.metronomeEnabled); }},
        {"metronomeEnabled true", [](Json& j) { j["metronomeEnabled"] = true; }, true,
         [](const auto& d) { EXPECT_TRUE(d.metronomeEnabled); }},
        {"showUnsavedChangesPrompts 1", [](Json& j) { j["showUnsavedChangesPrompts"] = 1; }, false, nothing},
        {"hostTransportEnabled 1", [](Json& j) { j["hostTransportEnabled"] = 1; }, false, nothing},
        {"showModAmountsInMatrix null", [](Json& j) { j["showModAmountsInMatrix"] = nullptr; }, false, nothing},
        {"controllerQuestionAnswered taken from usesMidiController", [](Json& j) { j["usesMidiController"] = true; },
         true, [](const auto& d) { EXPECT_TRUE(d.controllerQuestionAnswered); }},
        {"controllerQuestionAnswered given",
         [](Json& j)
         {
             // When both keys are present the explicit answer wins; usesMidiController only fills
             // in for a missing controllerQuestionAnswered, as the row before shows.
             j["usesMidiController"] = true;
             j["controllerQuestionAnswered"] = false;
         },
         true, [](const auto& d) { EXPECT_FALSE(d.controllerQuestionAnswered); }},
        {"midiInputChannel 3.9 and schemaVersion true",
         [](Json& j)
         {
             // Integer keys also take other JSON scalars: a fraction is cut towards zero, so 3.9
             // gives 3, and true counts as 1. A string is refused, as a later row shows for
             // schemaVersion.
             j["midiInputChannel"] = 3.9;
             j["schemaVersion"] = true;
         },
         true,
         [](const auto& d)
         {
             EXPECT_EQ(d.midiInputChannel, 3);
             EXPECT_EQ(d.schemaVersion, 1);
         }},
        {"midiInputChannel beyond 32 bits", [](Json& j) { j["midiInputChannel"] = 4294967296LL; }, false, nothing},
        {"midiInputChannel -1e300", [](Json& j) { j["midiInputChannel"] = -1e300; }, false, nothing},
        {"schemaVersion a string", [](Json& j) { j["schemaVersion"] = "19"; }, false, nothing},
        {"lastAppliedControllerRevision 2.5", [](Json& j) { j["lastAppliedControllerRevision"] = 2.5; }, true,
         [](const auto& d) { EXPECT_EQ(d.lastAppliedControllerRevision, 2); }},
        {"params booleans and unknown names",
         [](Json& j) { j["params"] = {{"masterVolume", true}, {"future", 3}}; }, true,
         [](const auto& d) { EXPECT_EQ(d.params, (ParamMap{{"future", 3.0f}, {"masterVolume", 1.0f}})); }},
        {"params holding a string", [](Json& j) { j["params"] = {{"masterVolume", "0.5"}}; }, false, nothing},
        {"params beyond the float range", [](Json& j) { j["params"] = {{"masterVolume", 1e300}}; }, false, nothing},
        {"params an array", [](Json& j) { j["params"] = Json::array(); }, false, nothing},
        {"disabledMidiInputs holding a number", [](Json& j) { j["disabledMidiInputs"] = {"a", 1}; }, false, nothing},
        {"disabledMidiInputs a string", [](Json& j) { j["disabledMidiInputs"] = "a"; }, false, nothing},
        {"midiCcMap an object", [](Json& j) { j["midiCcMap"] = Json::object(); }, false, nothing},
        {"binding cc 7.0 and a numeric target", ccElement({{"cc", 7.0}, {"target", 12}}), true,
         [](const auto& d)
         {
             // The bad fields fall back one by one and the binding stays in the list. A controller
             // number must be a JSON integer, so even 7.0 becomes -1, unlike uiScale, where
             // fractions are cut.
             ASSERT_EQ(d.midiCcMap.size(), 1u);
             EXPECT_EQ(d.midiCcMap[0].cc, -1);
             EXPECT_EQ(d.midiCcMap[0].target, "");
         }},
        {"binding cc beyond 32 bits", ccElement({{"cc", 4294967297LL}}), true,
         [](const auto& d) { EXPECT_EQ(d.midiCcMap.at(0).cc, -1); }},
        {"binding a string element",
         [](Json& j) { j["midiCcMap"] = Json::array({"cc 7", {{"cc", 7}, {"target", "param:fxReverbMix"}}}); }, true,
         [](const auto& d)
         {
             // An element that isn't an object becomes a default binding instead of being dropped,
             // so the bindings after it keep their positions.
             ASSERT_EQ(d.midiCcMap.size(), 2u);
             EXPECT_EQ(d.midiCcMap[0], MidiCcBindingDoc{});
             EXPECT_EQ(d.midiCcMap[1].cc, 7);
             // Without a simplifiedTarget of its own, a binding takes over its target.
             EXPECT_EQ(d.midiCcMap[1].simplifiedTarget, "param:fxReverbMix");
         }},
        {"binding channel a string", ccElement({{"cc", 7}, {"channel", "3"}}), false, nothing},
        {"binding learned 0", ccElement({{"cc", 7}, {"learned", 0}}), false, nothing},
        {"binding transform a number", ccElement({{"cc", 7}, {"transform", 1}}), false, nothing},
        {"binding channel, number and words kept as read",
         ccElement({{"cc", 200}, {"channel", 17}, {"behavior", "Trigger"}, {"routingClass", "other"}}), true,
         [](const auto& d)
         {
             // Reading doesn't check ranges or known words: 200 lies above the highest MIDI
             // controller number, 127, and 17 above the 16 channels, yet both are kept, as is the
             // capital letter in "Trigger".
             const MidiCcBindingDoc& b = d.midiCcMap.at(0);
             EXPECT_EQ(b.cc, 200);
             EXPECT_EQ(b.channel, 17);
             EXPECT_EQ(b.behavior, "Trigger");
             EXPECT_EQ(b.routingClass, "other");
             EXPECT_TRUE(b.learned);
         }},
        {"note binding without behavior",
         [](Json& j) { j["midiNoteMap"] = Json::array({{{"note", 36}, {"target", "chordPad:0"}, {"channel", -1}}}); },
         true,
         [](const auto& d)
         {
             ASSERT_EQ(d.midiNoteMap.size(), 1u);
             EXPECT_EQ(d.midiNoteMap[0].note, 36);
             // A note binding without a behavior reads as "pad", a word that the MIDI layer
             // converts to trigger for notes.
             EXPECT_EQ(d.midiNoteMap[0].behavior, "pad");
             EXPECT_EQ(d.midiNoteMap[0].channel, -1);
             EXPECT_EQ(d.midiNoteMap[0].simplifiedTarget, "chordPad:0");
         }},
    };
    for (const ReadCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Json json = minimalSettings();
        c.edit(json);
        // Starts from a filled target on purpose: a successful read has to overwrite old values
        // with defaults, and a refused one must leave all of them in place.
        GlobalSettingsDoc doc = sampleSettings();
        // Goes through text instead of handing over the Json value, so the parser is part of each
        // case.
        const bool read = fromJsonString(json.dump(), doc);
        // An ASSERT ends the whole test, so rows after the first wrong verdict aren't run; the
        // trace above names the row concerned.
        ASSERT_EQ(read, c.readable);
        if (read)
            c.check(doc);
        else
            EXPECT_EQ(doc, sampleSettings()) << "a failed read changed its target";
    }
}

// Repairs made in reading reach the file at the next save: gridLayout 2 becomes false and is
// written as 0, and polyphony 9 becomes 4.
TEST(GlobalSettingsDoc, NormalisedValuesAreWrittenBackNormalised)
{
    Json json = minimalSettings();
    json["gridLayout"] = 2;
    json["polyphony"] = 9;
    // An unknown key at the top level is lost on the way through the document, whereas unknown
    // names inside params are kept.
    json["laterKey"] = "dropped";
    GlobalSettingsDoc doc;
    ASSERT_TRUE(fromJsonString(json.dump(), doc));
    const Json written = doc;
    EXPECT_EQ(written["gridLayout"], 0);
    EXPECT_EQ(written["polyphony"], 4);
    EXPECT_FALSE(written.contains("laterKey"));
}

TEST(GlobalSettingsDoc, TrailingTextAndBadJsonAreUnreadable)
{
    // The first text is a complete document followed by " x", so the reader must insist on
    // consuming the whole input, not just a valid beginning.
    for (const std::string& text : {minimalSettings().dump() + " x", std::string("{"), std::string()})
    {
        GlobalSettingsDoc doc = sampleSettings();
        EXPECT_FALSE(fromJsonString(text, doc));
        EXPECT_EQ(doc, sampleSettings());
    }
}

// The stored words are the ones the MIDI layer converts; the record defaults read as the model's.
TEST(GlobalSettingsDoc, BindingWordsAreTheMidiLayersWords)
{
    namespace w = bindingWords;
    // Compares each enum's name with the constant used in the documents, so renaming a word on one
    // side alone fails here before stored bindings stop being understood.
    EXPECT_EQ(midiInputBehaviorName(MidiInputBehavior::absolute), w::absolute);
    EXPECT_EQ(midiInputBehaviorName(MidiInputBehavior::trigger), w::trigger);
    EXPECT_EQ(midiInputBehaviorName(MidiInputBehavior::toggle), w::toggle);
    EXPECT_EQ(midiInputBehaviorName(MidiInputBehavior::gate), w::gate);
    EXPECT_EQ(midiValueTransformName(MidiValueTransform::absolute), w::absolute);
    EXPECT_EQ(midiValueTransformName(MidiValueTransform::centered), w::centered);
    EXPECT_EQ(midiValueTransformName(MidiValueTransform::unipolarModWheel), w::unipolarModWheel);
    EXPECT_EQ(midiRoutingClassName(MidiRoutingClass::surfaceControl), w::surfaceControl);
    EXPECT_EQ(midiRoutingClassName(MidiRoutingClass::legacyKeyboard), w::legacyKeyboard);
    EXPECT_EQ(midiBindingDispositionName(MidiBindingDisposition::bind), w::bind);
    EXPECT_EQ(midiBindingDispositionName(MidiBindingDisposition::consume), w::consume);

    // Default records stand for bindings whose optional words are absent from the file, so
    // converting them shows what such a binding does.
    const MidiCcBindingDoc cc;
    const MidiNoteBindingDoc note;
    EXPECT_EQ(midiInputBehaviorFromName(cc.behavior, MidiSourceKind::cc), MidiInputBehavior::absolute);
    EXPECT_EQ(midiInputBehaviorFromName(note.behavior, MidiSourceKind::note), MidiInputBehavior::trigger);
    EXPECT_EQ(note.behavior, w::pad);
    // The meaning of "pad" depends on the source kind: trigger for a note, but absolute for a
    // controller.
    EXPECT_EQ(midiInputBehaviorFromName(w::pad, MidiSourceKind::cc), MidiInputBehavior::absolute);
    EXPECT_EQ(midiValueTransformFromName(cc.transform), MidiValueTransform::absolute);
    EXPECT_EQ(midiRoutingClassFromName(cc.routingClass), MidiRoutingClass::legacyKeyboard);
    EXPECT_EQ(midiBindingDispositionFromName(cc.disposition), MidiBindingDisposition::bind);
}

// The base is the common starting point: a value in mine that differs from it counts as my change
// and goes into the result, and anything else is taken from theirs.
TEST(GlobalSettingsMerge, ChangedSettingsTakeMineAndTheRestKeepTheirs)
{
    GlobalSettingsDoc base = blankGlobalSettingsDoc();
    GlobalSettingsDoc mine = base;
    mine.chordHoldLatch = true;
    mine.params["masterVolume"] = 0.3f;
    mine.writerVersion = "0.9.0";
    mine.schemaVersion = 19;
    GlobalSettingsDoc theirs = base;
    theirs.schemaVersion = 15;
    theirs.uiScale = 3;
    theirs.params["voiceLeading"] = 1.0f;
    theirs.params["onlyOnDisk"] = 2.0f;
    // Changed on both sides: the base has 0.8, mine 0.3 and theirs 0.5. Mine has to win, so the
    // result is 0.3.
    theirs.params["masterVolume"] = 0.5f;
    // Mine left its binding list as in the base, so the list with one entry from theirs must come
    // through.
    theirs.midiCcMap = {MidiCcBindingDoc{}};

    const GlobalSettingsDoc merged = mergeGlobalSettings(base, mine, theirs);
    EXPECT_TRUE(merged.chordHoldLatch);
    EXPECT_EQ(merged.uiScale, 3);
    EXPECT_EQ(merged.params.at("masterVolume"), 0.3f);
    EXPECT_EQ(merged.params.at("voiceLeading"), 1.0f);
    // Neither base nor mine knows this parameter, and that must not be mistaken for a removal.
    EXPECT_EQ(merged.params.at("onlyOnDisk"), 2.0f);
    EXPECT_EQ(merged.midiCcMap.size(), 1u);
    // The merged document carries the writer and schema version of mine, not the 15 that theirs
    // holds.
    EXPECT_EQ(merged.writerVersion, "0.9.0");
    EXPECT_EQ(merged.schemaVersion, 19);

    // A parameter this instance removed is removed from the file too.
    GlobalSettingsDoc withoutVolume = base;
    // Present in the base but absent in mine means removed, and this beats the change to 0.5 in
    // theirs.
    withoutVolume.params.erase("masterVolume");
    EXPECT_EQ(mergeGlobalSettings(base, withoutVolume, theirs).params.count("masterVolume"), 0u);
}

TEST(GlobalSettingsMerge, NumbersCompareByValueAndNanIsNoChange)
{
    GlobalSettingsDoc base = blankGlobalSettingsDoc();
    GlobalSettingsDoc theirs = base;
    theirs.params["masterVolume"] = 0.25f;
    GlobalSettingsDoc mine = base;
    // NaN is unequal even to itself, so a plain comparison would take it for a change and
    // overwrite the 0.25 from theirs.
    mine.params["masterVolume"] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(mergeGlobalSettings(base, mine, theirs).params.at("masterVolume"), 0.25f);

    // 1 and 1.0 are the same value: no change of mine.
    Json b = {{"uiScale", 1}};
    // An integer in the base and a floating-point number in mine: comparing by JSON type would see
    // a change and replace the 4 in theirs.
    Json m = {{"uiScale", 1.0}};
    Json t = {{"uiScale", 4}};
    // The JSON form of the merge writes its result into the third argument, so t is both the input
    // for theirs and the output.
    mergeGlobalSettingsJson(b, m, t);
    EXPECT_EQ(t["uiScale"], 4);
    // A key only theirs holds is left alone.
    t["later"] = true;
    // Merging again into the same object also shows that a repeated merge with no change of mine
    // leaves it as it is.
    mergeGlobalSettingsJson(b, m, t);
    EXPECT_EQ(t["later"], true);
}

} // namespace
} // namespace zavrin
