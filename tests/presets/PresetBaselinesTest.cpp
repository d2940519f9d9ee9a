/*
 * Checks how the live engine state is compared with the stored documents it came from and how it
 * is captured into a performance. Rounding noise in parameters is absorbed first, modulation
 * amounts are brought into one fixed list form, and the comparisons themselves are then exact.
 * Captures start from defaultSnapshot, a blank state in which each test changes just what it is
 * about. The last test covers where a baseline comes from: a user document, a factory document or
 * a default one.
 */
#include "presets/PresetBaselines.h"
#include "presets/PresetFamily.h"

#include "documents/BlankDocuments.h"
#include "engine/chords/DefaultChordBank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace
{

using zavrin::ModDest;
using zavrin::ModMatrixAmounts;
using zavrin::ModMatrixCellDoc;
using zavrin::ModSource;
using zavrin::ParamMap;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

float& cell(ModMatrixAmounts& amounts, ModSource source, ModDest dest)
{
    // The first index is the source and the second the destination, both by enumerator value;
    // swapping them would address another cell or run out of the array.
    return amounts[static_cast<std::size_t>(source)][static_cast<std::size_t>(dest)];
}

// Every registry parameter at its default, as an engine snapshot holds them.
zavrin::EngineSnapshot defaultSnapshot()
{
    zavrin::EngineSnapshot snapshot;
    const zavrin::ParamSchema* rows = zavrin::paramRegistry();
    // Fills in global parameters too, not just those a preset or performance stores, so the
    // capture has something to filter out.
    for (int i = 0; i < zavrin::paramRegistrySize(); ++i)
        snapshot.params[rows[i].serializedName] = rows[i].defaultValue;
    snapshot.chords = {};
    snapshot.phrases = zavrin::blankPhraseBankDoc(4).phrases;
    return snapshot;
}

TEST(ParamRoundingNoise, AbsorbsOnlyFiniteDifferencesWithinTheRangeTolerance)
{
    struct Case
    {
        const char* name;
        const char* param;
        float target;
        float reference;
        // True means the target takes the reference's value exactly; false means it keeps its own,
        // however close the two are.
        bool absorbed;
    };
    // filterResonance and ampEnvSustain run 0..1 (tolerance about 1e-6); filterCutoff up to 20000.
    const Case cases[] = {
        {"last bits of 0.3 (as read back through the host range)", "ampEnvSustain", 0.3f, std::nextafter(std::nextafter(0.3f, 1.0f), 1.0f), true},
        {"one step of float at 0.3", "ampEnvSustain", 0.3f, std::nextafter(0.3f, 1.0f), true},
        {"a real edit of 0.001", "ampEnvSustain", 0.3f, 0.301f, false},
        {"2e-6 is beyond the tolerance", "filterResonance", 0.5f, 0.502f, false},
        {"a wide range allows more", "filterCutoff", 9000.0f, 9000.01f, true},
        {"but not a hertz", "filterCutoff", 9000.0f, 9001.0f, false},
        {"NaN target", "ampEnvSustain", kNaN, 0.3f, false},
        {"NaN reference", "ampEnvSustain", 0.3f, kNaN, false},
        {"infinite reference", "ampEnvSustain", 0.3f, kInf, false},
        {"unknown name", "noSuchKnob", 0.3f, std::nextafter(0.3f, 1.0f), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // One parameter in each map keeps the cases independent. The first map is changed in
        // place, and the second supplies the values to snap to.
        ParamMap target{{c.param, c.target}};
        zavrin::absorbParamRoundingNoise(target, {{c.param, c.reference}});
        const float expected = c.absorbed ? c.reference : c.target;
        // NaN never equals itself, so EXPECT_EQ would fail even when the target was correctly left
        // alone.
        if (std::isnan(expected))
            EXPECT_TRUE(std::isnan(target.at(c.param)));
        else
            EXPECT_EQ(target.at(c.param), expected);
    }
}

TEST(ParamRoundingNoise, NeitherAddsNorTouchesNamesTheOtherMapLacks)
{
    ParamMap target{{"ampEnvSustain", 0.3f}};
    // The maps share no name, so the target must come out with its single entry unchanged and
    // without gaining filterResonance.
    zavrin::absorbParamRoundingNoise(target, {{"filterResonance", 0.2f}});
    EXPECT_EQ(target, (ParamMap{{"ampEnvSustain", 0.3f}}));
}

TEST(LiveModCells, ListSourceBySourceInDestinationOrderWithoutZeros)
{
    // The braces zero the whole matrix; without them the untouched cells would hold arbitrary
    // values.
    ModMatrixAmounts amounts{};
    cell(amounts, ModSource::lfo, ModDest::filterCutoff) = 0.5f;
    cell(amounts, ModSource::velocity, ModDest::spread) = -0.25f;
    cell(amounts, ModSource::velocity, ModDest::filterEnvAmount) = 0.75f;
    // Negative zero compares equal to zero, so this cell must be left out just like an untouched
    // one.
    cell(amounts, ModSource::aftertouch, ModDest::macroGrit) = -0.0f;
    // The order comes from the enumerations and not from the assignments above: filterEnvAmount
    // was set after spread but is listed first. The destination spread is written as "spreadMode",
    // so stored ids are not simply the enumerator names.
    const std::vector<ModMatrixCellDoc> expected{
        {"velocity", "filterEnvAmount", 0.75f},
        {"velocity", "spreadMode", -0.25f},
        {"lfo", "filterCutoff", 0.5f},
    };
    EXPECT_EQ(zavrin::modMatrixCellsFromAmounts(amounts), expected);
}

TEST(LiveModCells, StoredCellsNameTheirMatrixCellByKnownIdsOnly)
{
    const auto target = zavrin::modMatrixCellTarget({"lfo2", "spreadMode", 0.1f});
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(target->first, ModSource::lfo2);
    EXPECT_EQ(target->second, ModDest::spread);
    // An unknown source, a parameter that is no modulation destination, and a known source in the
    // wrong case: each gives an empty result, and none falls back to another cell.
    EXPECT_FALSE(zavrin::modMatrixCellTarget({"lfo3", "filterCutoff", 0.1f}));
    EXPECT_FALSE(zavrin::modMatrixCellTarget({"velocity", "masterVolume", 0.1f}));
    EXPECT_FALSE(zavrin::modMatrixCellTarget({"Velocity", "filterCutoff", 0.1f}));
}

TEST(LiveModCells, StoredCellsTakeTheFormTheMatrixListsThemIn)
{
    // Each row tests one rule: the second voice2Volume cell replaces the first, so 0.75 remains;
    // the unknown source "wheel" is dropped; 2.0 is limited to 1.0; and the zero amount
    // disappears. The rest is sorted by source, which moves lfo from the front to the end.
    const std::vector<ModMatrixCellDoc> stored{{"lfo", "voice1Volume", 0.25f},
                                               {"velocity", "voice2Volume", 0.5f},
                                               {"velocity", "voice2Volume", 0.75f},
                                               {"wheel", "filterCutoff", 0.5f},
                                               {"aftertouch", "phraseGate", 2.0f},
                                               {"lfo2", "fxSatMix", 0.0f}};
    const std::vector<ModMatrixCellDoc> expected{{"velocity", "voice2Volume", 0.75f},
                                                 {"aftertouch", "phraseGate", 1.0f},
                                                 {"lfo", "voice1Volume", 0.25f}};
    EXPECT_EQ(zavrin::appliedModMatrixCells(stored), expected);
    // Applying the result again changes nothing. Without that, a preset could seem edited right
    // after it was loaded.
    EXPECT_EQ(zavrin::appliedModMatrixCells(expected), expected);
}

TEST(LiveModCells, TheSimplifiedMatrixKeepsOneSignedSourcePerMacroRow)
{
    ModMatrixAmounts amounts{};
    // Equal strength on one row: velocity's 0.4 stays and lfo's -0.4 goes, so a tie falls to the
    // source that comes first.
    cell(amounts, ModSource::velocity, ModDest::macroGrit) = 0.4f;
    cell(amounts, ModSource::lfo, ModDest::macroGrit) = -0.4f;
    // The -0.7 stays with its sign and the 0.5 goes, so a negative amount must not lose merely for
    // being the smaller number.
    cell(amounts, ModSource::aftertouch, ModDest::macroSpace) = -0.7f;
    cell(amounts, ModSource::lfo2, ModDest::macroSpace) = 0.5f;
    // Dropped, as filterCutoff is not a macro destination. The macroFilterShape amount on the next
    // line is dropped too, although no other source competes for it.
    cell(amounts, ModSource::velocity, ModDest::filterCutoff) = 0.9f;
    cell(amounts, ModSource::lfo, ModDest::macroFilterShape) = 0.3f;

    ModMatrixAmounts expected{};
    cell(expected, ModSource::velocity, ModDest::macroGrit) = 0.4f;
    cell(expected, ModSource::aftertouch, ModDest::macroSpace) = -0.7f;
    EXPECT_EQ(zavrin::canonicalSimplifiedModAmounts(amounts), expected);
}

TEST(SynthPresetChanges, CompareParametersModeAndCellsExactly)
{
    zavrin::SynthPresetDoc baseline;
    baseline.id = "warm";
    baseline.params = {{"ampEnvSustain", 0.3f}, {"filterCutoff", 9000.0f}};
    baseline.modMatrix = {{"velocity", "filterCutoff", 0.5f}, {"lfo", "fxSatMix", 0.25f}};
    const ParamMap params = baseline.params;
    const auto cells = baseline.modMatrix;

    // The starting point for the table below: identical parameters, mode and cells must not
    // differ, so each later case is caused by its one change.
    EXPECT_FALSE(zavrin::synthPresetDiffers(params, false, cells, baseline));

    struct Case
    {
        const char* name;
        ParamMap params;
        bool simplified;
        std::vector<ModMatrixCellDoc> cells;
    };
    // No tolerance applies here: a single float step counts as a change, so rounding noise has to
    // be absorbed beforehand. The "a name" case keeps the number of parameters the same, which a
    // comparison of sizes and values alone would miss. Cells are compared in order, so lists must
    // be in the fixed order before they get here.
    const Case changed[] = {
        {"a value", {{"ampEnvSustain", std::nextafter(0.3f, 1.0f)}, {"filterCutoff", 9000.0f}}, false, cells},
        {"a NaN never equals", {{"ampEnvSustain", kNaN}, {"filterCutoff", 9000.0f}}, false, cells},
        {"a name", {{"ampEnvSustain", 0.3f}, {"filterDrive", 9000.0f}}, false, cells},
        {"a missing parameter", {{"ampEnvSustain", 0.3f}}, false, cells},
        {"the synth mode", params, true, cells},
        {"an amount", params, false, {{"velocity", "filterCutoff", 0.5f}, {"lfo", "fxSatMix", 0.3f}}},
        {"the same cells in another order", params, false, {cells[1], cells[0]}},
        {"a cell less", params, false, {cells[0]}},
    };
    for (const Case& c : changed)
    {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(zavrin::synthPresetDiffers(c.params, c.simplified, c.cells, baseline));
    }

    // A preset never saved carries no parameters and always differs.
    zavrin::SynthPresetDoc fresh;
    fresh.name = "New Synth Preset";
    // Even with no live cells, the live parameters are enough to differ from the empty parameter
    // map.
    EXPECT_TRUE(zavrin::synthPresetDiffers(params, false, {}, fresh));
}

TEST(BankChanges, AChordBankNeverSavedDiffersButAPhraseBankOnlyByContent)
{
    zavrin::ChordBankDoc chords;
    chords.name = "New Chord Bank";
    // The chords are identical, so it is the empty id alone that makes the bank differ. Once an id
    // is set below, the content decides.
    EXPECT_TRUE(zavrin::chordBankDiffers(chords.chords, chords));
    chords.id = "mine";
    EXPECT_FALSE(zavrin::chordBankDiffers(chords.chords, chords));
    auto live = chords.chords;
    live[15] = zavrin::defaultChordBank()[0];
    EXPECT_TRUE(zavrin::chordBankDiffers(live, chords));

    zavrin::PhraseBankDoc phrases;
    // This bank has no id either, yet it does not differ: phrase banks are judged by content
    // alone.
    EXPECT_FALSE(zavrin::phraseBankDiffers(phrases.phrases, phrases));
    auto livePhrases = phrases.phrases;
    // One field of one phrase is enough to make the banks differ.
    livePhrases[7].loopEnd = 8;
    EXPECT_TRUE(zavrin::phraseBankDiffers(livePhrases, phrases));
}

TEST(PerformanceCapture, SplitsParametersByScopeAndNamesChildrenAfterTheirSources)
{
    zavrin::EngineSnapshot snapshot = defaultSnapshot();
    snapshot.params["ampEnvSustain"] = 0.25f;
    snapshot.simplified = true;
    snapshot.modMatrix = {{"lfo", "macroGrit", 0.5f}};
    snapshot.chords[3] = zavrin::defaultChordBank()[3];

    zavrin::SynthPresetDoc synth;
    synth.id = "pad";
    synth.name = "Pad";
    // Set so that the checks below can show that the stamp and the product id do not travel into
    // the embedded copy.
    synth.updatedAtUnix = 77;
    synth.productId = "zavrin";
    zavrin::ChordBankDoc chords;
    chords.name = "New Chord Bank";
    zavrin::PhraseBankDoc phrases;
    phrases.id = "grooves";
    phrases.name = "Grooves";
    phrases.owner = zavrin::PresetOwner::global;

    // The braces hold the performance's own id, name, owner and time. Each source document is
    // followed by its dirty flag, so the order of these bool arguments matters: nothing in their
    // type would reveal a swap.
    const zavrin::PerformanceDoc doc = zavrin::buildPerformanceDoc(
        snapshot, {"live", "Live", zavrin::PresetOwner::user, 1234}, synth, true, chords, false, phrases, true);

    EXPECT_EQ(doc.id, "live");
    EXPECT_EQ(doc.updatedAtUnix, 1234);
    EXPECT_EQ(doc.synthPreset.sourceId, std::optional<std::string>("pad"));
    EXPECT_TRUE(doc.synthPreset.dirty);
    EXPECT_EQ(doc.synthPreset.data.name, "Pad");
    // The embedded preset keeps the source's name, but its time goes from 77 to 0 and its product
    // id is emptied. Its contents come from the snapshot: the sustain of 0.25 was never in the
    // source document.
    EXPECT_EQ(doc.synthPreset.data.updatedAtUnix, 0);
    EXPECT_TRUE(doc.synthPreset.data.productId.empty());
    EXPECT_TRUE(doc.synthPreset.data.simplified);
    EXPECT_EQ(doc.synthPreset.data.modMatrix, snapshot.modMatrix);
    EXPECT_EQ(doc.synthPreset.data.params.at("ampEnvSustain"), 0.25f);
    // An empty id becomes no source at all, not a source with an empty name.
    EXPECT_FALSE(doc.chordBank.sourceId.has_value());
    EXPECT_EQ(doc.chordBank.data.name, "New Chord Bank");
    EXPECT_EQ(doc.chordBank.data.chords, snapshot.chords);
    EXPECT_EQ(doc.phraseBank.sourceId, std::optional<std::string>("grooves"));
    EXPECT_EQ(doc.phraseBank.data.owner, zavrin::PresetOwner::global);
    EXPECT_TRUE(doc.phraseBank.dirty);

    // Each scope in its own map, global settings in neither.
    for (const auto& [name, value] : doc.synthPreset.data.params)
        EXPECT_EQ(zavrin::paramSchemaFor(*zavrin::paramIdForSerializedName(name))->scope,
                  zavrin::ParamScope::SynthPreset) << name;
    for (const auto& [name, value] : doc.params)
        EXPECT_EQ(zavrin::paramSchemaFor(*zavrin::paramIdForSerializedName(name))->scope,
                  zavrin::ParamScope::Performance) << name;
    // The loops above show that no parameter is in the wrong map; equal sizes with the blank
    // documents show that none was left out.
    EXPECT_EQ(doc.synthPreset.data.params.size(), zavrin::blankSynthPresetDoc(false).params.size());
    EXPECT_EQ(doc.params.size(), zavrin::blankPerformanceDoc().params.size());
    // Both counts have to be zero for the sum to be zero.
    EXPECT_EQ(doc.synthPreset.data.params.count("masterVolume") + doc.params.count("masterVolume"), 0u);
}

TEST(PerformanceCapture, AnUntouchedBlankStaysBlankUntilAChordOrAParameterMoves)
{
    const zavrin::ChordBankDoc noChords;
    const zavrin::PhraseBankDoc noPhrases;
    // The source documents have no ids and every dirty flag is true, so the blank check cannot be
    // passing just because nothing was marked as changed.
    const auto capture = [&](const zavrin::EngineSnapshot& snapshot) {
        zavrin::SynthPresetDoc synth;
        synth.name = "New Synth Preset";
        return zavrin::buildPerformanceDoc(snapshot, {"", "New Performance", zavrin::PresetOwner::user, 0}, synth,
                                           true, noChords, true, noPhrases, true);
    };

    // Each of the three blank phrase sizes counts as untouched in both synth modes, so choosing a
    // size or a mode is not yet an edit.
    for (const int size : {4, 5, 6})
        for (const bool simplified : {false, true})
        {
            SCOPED_TRACE(std::to_string(size) + (simplified ? " simplified" : " advanced"));
            zavrin::EngineSnapshot snapshot = defaultSnapshot();
            snapshot.phrases = zavrin::blankPhraseBankDoc(size).phrases;
            snapshot.simplified = simplified;
            EXPECT_TRUE(zavrin::isUntouchedBlankPerformance(capture(snapshot)));
        }

    struct Case
    {
        const char* name;
        // A plain function pointer, so the lambdas in the table must not capture anything.
        void (*change)(zavrin::EngineSnapshot&);
        bool untouched;
    };
    // Unlike synthPresetDiffers, this check tolerates rounding noise: one float step above 0.7 or
    // above 0 stays untouched, while moving the sustain to 0.69 does not. A single chord, phrase
    // or modulation cell also ends the blank state.
    const Case cases[] = {
        {"rounding noise on a synth knob", [](auto& s) { s.params["ampEnvSustain"] = std::nextafter(0.7f, 1.0f); }, true},
        {"rounding noise on a performance knob",
         [](auto& s) { s.params["phraseSwing"] = std::nextafter(0.0f, 1.0f); }, true},
        {"a synth knob moved", [](auto& s) { s.params["ampEnvSustain"] = 0.69f; }, false},
        {"a performance knob moved", [](auto& s) { s.params["phraseSwing"] = 0.1f; }, false},
        {"one chord set", [](auto& s) { s.chords[0] = zavrin::defaultChordBank()[0]; }, false},
        {"one phrase edited", [](auto& s) { s.phrases[2].loopEnd = 8; }, false},
        {"a modulation cell", [](auto& s) { s.modMatrix = {{"lfo", "filterCutoff", 0.5f}}; }, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so one change cannot carry over to the next.
        zavrin::EngineSnapshot snapshot = defaultSnapshot();
        c.change(snapshot);
        EXPECT_EQ(zavrin::isUntouchedBlankPerformance(capture(snapshot)), c.untouched);
    }
}

TEST(PresetFamilyBaselines, ResolveTheUsersDocumentFirstThenTheFactorysElseADefault)
{
    zavrin::ui::PresetFamily<zavrin::ChordBankDoc> family;
    zavrin::ChordBankDoc mine;
    // The same id as the factory bank below, so the lookup has two candidates and the order of
    // search decides.
    mine.id = "shared-id";
    mine.name = "Mine";
    zavrin::ChordBankDoc factory;
    factory.id = "shared-id";
    factory.name = "Factory";
    factory.owner = zavrin::PresetOwner::global;
    zavrin::ChordBankDoc onlyFactory = factory;
    onlyFactory.id = "only-factory";
    family.store.userDocs = {mine};
    family.store.globalDocs = {factory, onlyFactory};

    family.resolveBaselineFromSourceId("shared-id");
    EXPECT_EQ(family.baseline.name, "Mine");
    family.resolveBaselineFromSourceId("only-factory");
    EXPECT_EQ(family.baseline.name, "Factory");
    EXPECT_EQ(family.baseline.owner, zavrin::PresetOwner::global);
    family.resolveBaselineFromSourceId("gone");
    EXPECT_EQ(family.baseline, zavrin::ChordBankDoc{});
    // Starts from a non-default baseline, so the check below shows that an empty source id really
    // clears it and does not leave the old one standing.
    family.baseline = mine;
    family.resolveBaselineFromSourceId("");
    EXPECT_EQ(family.baseline, zavrin::ChordBankDoc{});

    // The baseline is a copy: changing the store afterwards leaves it alone.
    family.resolveBaselineFromSourceId("shared-id");
    // A pointer or reference into the store would dangle after this.
    family.store.userDocs.clear();
    EXPECT_EQ(family.baseline.name, "Mine");

    // The empty id is what makes a new chord bank count as differing until it is saved, as
    // chordBankDiffers is shown to do above.
    family.resetBaselineToNew("New Chord Bank");
    EXPECT_TRUE(family.baseline.id.empty());
    EXPECT_EQ(family.baseline.name, "New Chord Bank");
    EXPECT_EQ(family.baseline.chords, zavrin::ChordBankDoc{}.chords);
}

} // namespace
