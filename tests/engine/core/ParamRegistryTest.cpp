/*
 * Checks the parameter table and what is built on it: lookups by id and by two kinds of name, the
 * mapping between raw values and 0..1 positions, and the list of layout descriptors. The first
 * test pins down the table itself, with rows in id order, because the layout tests index the
 * descriptors with an id. The mapping tests compare chosen points with hand-written results, then
 * send a spread of positions through both directions for each row. The row count 97 is written out
 * in several tests, so adding or removing a parameter means changing them together.
 */
#include "engine/core/ParamRegistry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <thread>

using namespace zavrin;

namespace
{

// Counts names as commas plus one, so "LP,BP,HP" has two commas and gives 3. Empty text needs its
// own answer, or it would count as one name. The pointer must not be null, because a std::string
// cannot be built from one.
int choiceCount(const char* choices)
{
    std::string text(choices);
    if (text.empty())
        return 0;
    int count = 1;
    for (char c : text)
        count += c == ',' ? 1 : 0;
    return count;
}

} // namespace

TEST(ParamRegistry, RowsAreInIdOrderAndConsistent)
{
    // The fixed count catches a row added or lost, which a loop bounded by paramRegistrySize()
    // cannot notice.
    ASSERT_EQ(paramRegistrySize(), 97);
    std::set<std::string> serializedNames;
    std::set<std::string> treeIds;
    for (int i = 0; i < paramRegistrySize(); ++i)
    {
        const ParamSchema& row = paramRegistry()[i];
        SCOPED_TRACE(row.serializedName);
        EXPECT_EQ(static_cast<int>(row.id), i);
        // Compares addresses: the lookup has to hand out the table's own row, not an equal copy.
        EXPECT_EQ(paramSchemaFor(row.id), &row);
        // insert().second is false when the name is already in the set, so the later of two equal
        // rows is the one reported.
        EXPECT_TRUE(serializedNames.insert(row.serializedName).second) << "duplicate serialized name";
        EXPECT_TRUE(treeIds.insert(row.apvtsId).second) << "duplicate tree id";
        EXPECT_EQ(paramIdForSerializedName(row.serializedName), row.id);
        EXPECT_EQ(paramIdForApvtsId(row.apvtsId), row.id);
        // Strictly less, since a range of zero width leaves nothing to divide by when a raw value
        // becomes a 0..1 position.
        EXPECT_LT(row.minValue, row.maxValue);
        EXPECT_GE(row.defaultValue, row.minValue);
        EXPECT_LE(row.defaultValue, row.maxValue);
        // Kinds other than Float count in whole steps, so the default and both ends must equal
        // their own rounding. The choice-list length check in the layout test relies on this when
        // it casts max minus min to int.
        if (row.kind != ParamKind::Float)
        {
            EXPECT_EQ(row.defaultValue, std::round(row.defaultValue));
            EXPECT_EQ(row.minValue, std::round(row.minValue));
            EXPECT_EQ(row.maxValue, std::round(row.maxValue));
        }
        if (row.kind == ParamKind::Bool)
        {
            EXPECT_EQ(row.minValue, 0.0f);
            EXPECT_EQ(row.maxValue, 1.0f);
            EXPECT_FALSE(row.smoothed) << "a switch never glides";
        }
    }
}

TEST(ParamRegistry, RowsCarryTheirFullDescription)
{
    // A second, hand-written record of selected rows. A table edit that stays consistent with
    // itself, such as a changed default within the range, passes the test above but fails here.
    struct Case
    {
        ParamID id;
        const char* serializedName;
        const char* apvtsId;
        const char* label;
        ParamKind kind;
        float defaultValue, minValue, maxValue;
        bool smoothed;
        ParamScope scope;
    };
    const Case cases[] = {
        {ParamID::globalTempo, "globalTempo", "global_tempo", "Tempo", ParamKind::Float, 120, 30, 300, true,
         ParamScope::Performance},
        {ParamID::masterVolume, "masterVolume", "master_volume", "Master Volume", ParamKind::Float, 0.8f, 0,
         1, true, ParamScope::GlobalSettings},
        {ParamID::voice2Shape, "voice2Shape", "voice2_shape", "Voice 2 Shape", ParamKind::Choice, 3, 0, 25,
         false, ParamScope::SynthPreset},
        {ParamID::filterCutoff, "filterCutoff", "filter_cutoff", "Filter Cutoff", ParamKind::Float, 9000, 20,
         20000, true, ParamScope::SynthPreset},
        {ParamID::chordOctave, "chordOctave", "chord_octave", "Octave", ParamKind::Int, 0, -3, 3, false,
         ParamScope::Performance},
        {ParamID::phraseSwing, "phraseSwing", "phrase_swing", "Swing/Lurch", ParamKind::Float, 0, -1, 1,
         false, ParamScope::Performance},
        {ParamID::phraseLurch3, "phraseLurch3", "phrase_lurch_3", "Lurch Beat 3", ParamKind::Float, 0, -1, 1,
         false, ParamScope::Performance},
        {ParamID::fxDelayCtrl1, "fxDelayCtrl1", "fx_delay_ctrl1", "Delay Time", ParamKind::Float, 0.5f, 0, 1,
         false, ParamScope::SynthPreset},
        {ParamID::macroFilter, "macroFilter", "macro_filter", "Filter", ParamKind::Float, 0.5f, 0, 1, true,
         ParamScope::SynthPreset},
        {ParamID::phraseQuantize, "phraseQuantize", "phrase_quantize", "Phrase Quantize", ParamKind::Choice,
         2, 0, 7, false, ParamScope::Performance},
        {ParamID::lfo2RestartOnChordPress, "lfo2RestartOnChordPress", "lfo2_restart_on_chord_press",
         "LFO 2 Restart On Chord Press", ParamKind::Bool, 0, 0, 1, false, ParamScope::GlobalSettings},
        {ParamID::fxSympathize, "fxSympathize", "fx_sympathize", "Sympathize", ParamKind::Bool, 0, 0, 1,
         false, ParamScope::SynthPreset},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.serializedName);
        const ParamSchema* row = paramSchemaFor(c.id);
        // ASSERT leaves the test at this point, before a null row would be dereferenced.
        ASSERT_NE(row, nullptr);
        EXPECT_STREQ(row->serializedName, c.serializedName);
        EXPECT_STREQ(row->apvtsId, c.apvtsId);
        EXPECT_STREQ(row->label, c.label);
        EXPECT_EQ(row->kind, c.kind);
        // Floats are compared exactly, so the master volume row passes only if it holds the same
        // float as 0.8f.
        EXPECT_EQ(row->defaultValue, c.defaultValue);
        EXPECT_EQ(row->minValue, c.minValue);
        EXPECT_EQ(row->maxValue, c.maxValue);
        EXPECT_EQ(row->smoothed, c.smoothed);
        EXPECT_EQ(row->scope, c.scope);
    }
}

TEST(ParamRegistry, GlobalSettingsHoldExactlyTheSixSharedSettings)
{
    // Building the whole set and comparing it once catches a missing setting as well as an extra
    // one, whatever the table order.
    std::set<std::string> global;
    for (int i = 0; i < paramRegistrySize(); ++i)
    {
        if (paramRegistry()[i].scope == ParamScope::GlobalSettings)
            global.insert(paramRegistry()[i].serializedName);
    }
    const std::set<std::string> expected{"masterVolume",           "chordTriggerMode",
                                         "voiceLeading",           "velocitySensitivity",
                                         "lfoRestartOnChordPress", "lfo2RestartOnChordPress"};
    EXPECT_EQ(global, expected);
}

TEST(ParamRegistry, LookupsMatchWholeNamesOfTheirOwnKind)
{
    struct Case
    {
        const char* name;
        // A std::string rather than a C string so that it can carry a NUL: the "trailing NUL" case
        // is the 12 letters of filterCutoff plus one NUL, length 13. A lookup that compared up to
        // the first NUL would wrongly accept it.
        std::string text;
        std::optional<ParamID> bySerializedName;
        std::optional<ParamID> byTreeId;
    };
    const Case cases[] = {
        {"serialized name", "filterCutoff", ParamID::filterCutoff, std::nullopt},
        {"tree id", "filter_cutoff", std::nullopt, ParamID::filterCutoff},
        {"name shared by both", "quantize", ParamID::quantize, ParamID::quantize},
        {"trailing character", "filterCutoffs", std::nullopt, std::nullopt},
        {"missing character", "filterCutof", std::nullopt, std::nullopt},
        {"trailing NUL", std::string("filterCutoff\0", 13), std::nullopt, std::nullopt},
        {"other case", "FilterCutoff", std::nullopt, std::nullopt},
        {"empty", "", std::nullopt, std::nullopt},
        {"digit after underscore", "phrase_lurch_1", std::nullopt, ParamID::phraseLurch1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each text goes through both lookups, so a tree id accepted as a serialized name fails
        // just as a missed match does.
        EXPECT_EQ(paramIdForSerializedName(c.text), c.bySerializedName);
        EXPECT_EQ(paramIdForApvtsId(c.text), c.byTreeId);
    }
}

TEST(ParamRegistry, IdsBeyondTheTableHaveNoRowAndMapToZero)
{
    // 97 is the first id past the last row. The cast -1 lies outside too, whether a bounds check
    // sees it as negative or as a very large number.
    for (const auto id : {static_cast<ParamID>(97), static_cast<ParamID>(-1)})
    {
        SCOPED_TRACE(static_cast<std::uint32_t>(id));
        EXPECT_EQ(paramSchemaFor(id), nullptr);
        // The input is 0.5 so that the fallback of 0 can be told apart from a value merely passed
        // through.
        EXPECT_EQ(paramRawToNormalized(id, 0.5f), 0.0f);
        EXPECT_EQ(paramNormalizedToRaw(id, 0.5f), 0.0f);
    }
}

TEST(ParamMapping, RawToNormalizedFollowsTheSkew)
{
    struct Case
    {
        const char* name;
        ParamID id;
        float raw;
        float normalized;
    };
    // With a skew the centre value sits at 0.5: on a straight line a cutoff of 1000 in 20..20000
    // would land at 980 / 19980, about 0.049. Linear rows follow (raw - min) / (max - min), so
    // tempo 165 gives 135 / 270 = 0.5 and octave 1 in -3..3 gives 4 / 6. Raw values outside the
    // range stop at 0 or 1.
    const Case cases[] = {
        {"cutoff centre", ParamID::filterCutoff, 1000.0f, 0.5f},
        {"cutoff minimum", ParamID::filterCutoff, 20.0f, 0.0f},
        {"cutoff maximum", ParamID::filterCutoff, 20000.0f, 1.0f},
        {"cutoff above range", ParamID::filterCutoff, 25000.0f, 1.0f},
        {"cutoff below range", ParamID::filterCutoff, 0.0f, 0.0f},
        {"envelope time centre", ParamID::filterEnvRelease, 0.5f, 0.5f},
        {"volume centre", ParamID::percVolume, 0.25f, 0.5f},
        {"linear tempo", ParamID::globalTempo, 165.0f, 0.5f},
        {"linear bipolar", ParamID::phraseSwing, -0.5f, 0.25f},
        {"int", ParamID::chordOctave, 1.0f, 4.0f / 6.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(paramRawToNormalized(c.id, c.raw), c.normalized, 1e-6f);
    }
}

TEST(ParamMapping, NormalizedToRawFollowsTheSkew)
{
    struct Case
    {
        const char* name;
        ParamID id;
        float normalized;
        float raw;
        // Largest absolute error allowed, in raw units. Zero demands the exact float, as for the
        // cutoff maximum, where a result slightly above 20000 would leave the range. The cutoff
        // centre gets 0.01 because floats near 1000 are already about 0.00006 apart.
        float tolerance;
    };
    const Case cases[] = {
        {"envelope time centre", ParamID::ampEnvAttack, 0.5f, 0.5f, 1e-6f},
        {"envelope time minimum", ParamID::ampEnvAttack, 0.0f, 0.001f, 0.0f},
        {"envelope time maximum", ParamID::ampEnvAttack, 1.0f, 4.0f, 1e-6f},
        {"cutoff centre", ParamID::filterCutoff, 0.5f, 1000.0f, 0.01f},
        {"cutoff maximum", ParamID::filterCutoff, 1.0f, 20000.0f, 0.0f},
        {"clamped above", ParamID::filterCutoff, 1.5f, 20000.0f, 0.0f},
        {"clamped below", ParamID::voice1Volume, -0.5f, 0.0f, 0.0f},
        {"linear octave centre", ParamID::voice1Octave, 0.5f, 0.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(paramNormalizedToRaw(c.id, c.normalized), c.raw, c.tolerance);
    }
}

TEST(ParamMapping, EveryParameterRoundTripsThroughTheHostRange)
{
    for (int i = 0; i < paramRegistrySize(); ++i)
    {
        const ParamSchema& row = paramRegistry()[i];
        SCOPED_TRACE(row.serializedName);
        // The trip starts from the position, so the mapping must not snap to whole steps. A Bool
        // at 0.37 has to give raw 0.37, and tempo at 0.37 gives 129.9; rounding that to 130 would
        // come back as about 0.3704, far outside the tolerance.
        for (float n : {0.0f, 0.1f, 0.37f, 0.5f, 0.81f, 1.0f})
            EXPECT_NEAR(paramRawToNormalized(row.id, paramNormalizedToRaw(row.id, n)), n, 2e-5f) << n;
    }
}

TEST(ParamLayout, DescriptorsDescribeTheHostRanges)
{
    const auto& descriptors = paramLayoutDescriptors();
    // Stops the test on a wrong size, because the loop and the lookups by id below index without a
    // bounds check.
    ASSERT_EQ(descriptors.size(), 97u);
    for (std::size_t i = 0; i < descriptors.size(); ++i)
    {
        const ParamLayoutDescriptor& d = descriptors[i];
        SCOPED_TRACE(d.schema->serializedName);
        EXPECT_EQ(d.schema, &paramRegistry()[i]);
        // Tempo alone tells the host to move in steps of 1; an interval of 0 leaves the others
        // continuous.
        EXPECT_EQ(d.interval, d.schema->id == ParamID::globalTempo ? 1.0f : 0.0f);
        // A centre of 0 marks a row without a skew, so there is nothing to check. For the others
        // the descriptor's centre must agree with both mapping directions, or the host and the
        // engine would place the same value differently.
        if (d.skewCentre > 0.0f)
        {
            EXPECT_NEAR(paramRawToNormalized(d.schema->id, d.skewCentre), 0.5f, 1e-6f);
            EXPECT_NEAR(paramNormalizedToRaw(d.schema->id, 0.5f), d.skewCentre, d.skewCentre * 1e-5f);
        }
        if (d.schema->kind != ParamKind::Choice)
        {
            EXPECT_STREQ(d.choices, "");
        }
        // A choice list names every value of its range.
        if (choiceCount(d.choices) > 0)
        {
            // Both ends of the range count, hence the + 1: phraseQuantize runs 0..7 and needs 8
            // names. An empty list counts as 0 and is let through.
            EXPECT_EQ(choiceCount(d.choices), static_cast<int>(d.schema->maxValue - d.schema->minValue) + 1);
        }
    }

    // The loop above skips rows without a centre, so a skew that got lost would pass there
    // unnoticed. The total catches it.
    int skewed = 0;
    for (const auto& d : descriptors)
        skewed += d.skewCentre > 0.0f ? 1 : 0;
    EXPECT_EQ(skewed, 10);
    // Indexing by id works because the descriptors were just shown to follow the table, which is
    // in id order.
    EXPECT_STREQ(descriptors[static_cast<std::size_t>(ParamID::filterMode)].choices,
                 "LP,BP,HP,Notch,Formant,Comb,Pipe,Metal,Phase,Dual");
    EXPECT_STREQ(descriptors[static_cast<std::size_t>(ParamID::quantize)].choices,
                 descriptors[static_cast<std::size_t>(ParamID::phraseQuantize)].choices);
    EXPECT_STREQ(
        descriptors[static_cast<std::size_t>(ParamID::percSound)].choices,
        "None,White Noise,Pink Noise,Brown Noise,Click,Guitar 1,Guitar 2,Bass 1,Bass 2,Cutting Board,"
        "EP Attack,PVC Pipe,Prepared Piano,Soda Bottle,Stone,Wood Click");
}

TEST(ParamLayout, IsOneListSharedByEveryThread)
{
    // Each thread writes only its own slot, so the two need no lock. The slots are read after both
    // joins, which make the writes visible here.
    const std::vector<ParamLayoutDescriptor>* seen[2] = {nullptr, nullptr};
    std::thread a([&] { seen[0] = &paramLayoutDescriptors(); });
    std::thread b([&] { seen[1] = &paramLayoutDescriptors(); });
    a.join();
    b.join();
    // Equal addresses mean one shared list; two lists with equal contents would fail.
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0], &paramLayoutDescriptors());
    EXPECT_EQ(seen[0]->size(), 97u);
}
