/*
 * Checks the migrations that carry sound choices stored as menu positions from old menus to newer
 * ones. The first tests pin the old token lists themselves, because a stored position has a
 * meaning only while those lists keep their order and length. The later tests run one migration on
 * a small parameter map, and in one test on modulation cells too, and compare the whole result, so
 * a key that is added, lost or changed by accident fails as well. Expected voice positions mostly
 * come from a token lookup in today's library, while the percussion tables spell their positions
 * out as numbers.
 */
#include "documents/LegacySourceMenus.h"

#include "ParamMapTestSupport.h"

#include "engine/voices/PercussionLibrary.h"
#include "engine/voices/SimplifiedMacros.h"
#include "engine/voices/VoiceLibraries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zavrin
{
namespace
{

// Used as a stored input and never as an expected value: NaN is unequal to itself, so a whole-map
// comparison that expected it could not succeed.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

using Cells = std::vector<ModMatrixCellDoc>;

bool contains(const std::vector<std::string>& list, std::string_view token)
{
    return std::find(list.begin(), list.end(), token) != list.end();
}

// --- The stored menus ------------------------------------------------------------------------

TEST(LegacySourceMenus, OldVoice2MenuHoldsTheOscillatorsThenTheWavetablesInNumberOrder)
{
    const std::vector<std::string> tokens = legacyVoice2Tokens();
    // Stops the test on a wrong size, since the iterator range and the fixed positions 14, 41 and
    // 99 below would otherwise read past the end.
    ASSERT_EQ(tokens.size(), 100u);
    EXPECT_EQ(std::vector<std::string>(tokens.begin(), tokens.begin() + 4),
              (std::vector<std::string>{"saw", "square", "triangle", "sine"}));
    // With strictly rising numbers above 31, the spot checks below pin nearly the whole list:
    // positions 4 to 14 are eleven tables ending at 42, so they must be 32 to 42, and positions 15
    // to 41 must be 43 to 69. Positions 42 to 99 are 58 tables within 70 to 128, so exactly one
    // number is skipped there.
    int previous = 31;
    for (std::size_t i = 4; i < tokens.size(); ++i)
    {
        SCOPED_TRACE(tokens[i]);
        int number = 0;
        // %3d reads decimal even with a leading zero, so "042" gives 42, and a result of 1 means
        // that a number was found after the prefix.
        ASSERT_EQ(std::sscanf(tokens[i].c_str(), "vs_%3d_", &number), 1);
        EXPECT_GT(number, previous);
        previous = number;
    }
    EXPECT_EQ(tokens[14], "vs_042_fmtahh");
    EXPECT_EQ(tokens[41], "vs_069_fmtorg");
    EXPECT_EQ(tokens[99], "vs_128_prodigy_saw");
    EXPECT_EQ(std::set<std::string>(tokens.begin(), tokens.end()).size(), tokens.size());
}

TEST(LegacySourceMenus, Voice1MenuOfVersion28IsTheOldVoice2MenuBuiltOnce)
{
    EXPECT_EQ(voice1TokensV28(), legacyVoice2Tokens());
    // Equal addresses show that both calls return a reference to the same vector, so callers may
    // hold views into it between calls.
    EXPECT_EQ(&voice1TokensV28(), &voice1TokensV28());
}

TEST(LegacySourceMenus, EveryRetiredWavetableIsInTheVersion28MenuAndItsReplacementInTodaysLibrary)
{
    std::set<std::string_view> retired;
    for (const TokenReplacement& pair : kVoice1TrimReplacements)
    {
        SCOPED_TRACE(std::string(pair.retired));
        // insert reports false in second when the token is already in the set, which catches a
        // table listed with two replacements.
        EXPECT_TRUE(retired.insert(pair.retired).second) << "retired twice";
        EXPECT_TRUE(contains(voice1TokensV28(), pair.retired));
        EXPECT_GE(voice1IndexForToken(pair.replacement), 0);
    }
    // The tokens that were kept are all still offered.
    int kept = 0;
    for (const std::string& token : voice1TokensV28())
    {
        if (retired.contains(token))
            continue;
        ++kept;
        EXPECT_GE(voice1IndexForToken(token), 0) << token;
    }
    // 26 kept out of 100 means that 74 tokens are retired. A token dropped from the replacement
    // table by mistake would count as kept and change this number.
    EXPECT_EQ(kept, 26);
}

TEST(LegacySourceMenus, PercussionMenusDropAndAddOnlyTheirChangedSounds)
{
    // Sets compare membership and ignore order, so this test holds when a menu is merely
    // reordered; the position tables further down are what fix the order. The sizes follow from
    // the edits: 15 less the clap is 14, then less the blip and plus four instruments is 17.
    const std::set<std::string_view> legacy(kLegacyPercussionTokens.begin(), kLegacyPercussionTokens.end());
    const std::set<std::string_view> v23(kPercussionTokensV23.begin(), kPercussionTokensV23.end());
    const std::set<std::string_view> v28(kPercussionTokensV28.begin(), kPercussionTokensV28.end());
    EXPECT_EQ(legacy.size(), 15u);
    EXPECT_EQ(v23.size(), 14u);
    EXPECT_EQ(v28.size(), 17u);

    std::set<std::string_view> expectedV23 = legacy;
    expectedV23.erase("clap");
    EXPECT_EQ(v23, expectedV23);

    std::set<std::string_view> expectedV28 = v23;
    expectedV28.erase("blip");
    expectedV28.insert({"guitar_1", "guitar_2", "bass_1", "bass_2"});
    EXPECT_EQ(v28, expectedV28);

    // Entry 0 is checked by itself because it names no sound of the version 28 menu, so the loop
    // over names that must exist there starts at 1.
    EXPECT_EQ(kSimplifiedPercussionTokensV28[0], "");
    for (std::size_t i = 1; i < kSimplifiedPercussionTokensV28.size(); ++i)
        EXPECT_TRUE(v28.contains(kSimplifiedPercussionTokensV28[i])) << kSimplifiedPercussionTokensV28[i];
}

// --- storedIndex ---------------------------------------------------------------------------------

TEST(LegacySourceMenus, StoredIndexRoundsHalvesAwayFromZeroAndFallsBackToTheDefault)
{
    struct Case
    {
        const char* name;
        std::optional<float> stored;
        int expected;
    };
    // -0.5 becomes -1, where a plain floor(x + 0.5) would give 0. Values that are not finite also
    // give -1, which lies below every menu and so names no sound. Finite values beyond int stop at
    // its limits, because converting them directly is undefined behaviour in C++.
    const Case cases[] = {
        {"absent gives the default sine", std::nullopt, 3},
        {"exact", 7.0f, 7},
        {"half up", 2.5f, 3},
        {"just below half", 2.49f, 2},
        {"negative half", -0.5f, -1},
        {"not a number", kNaN, -1},
        {"infinite", kInf, -1},
        {"negative infinite", -kInf, -1},
        {"beyond int", 1e30f, std::numeric_limits<int>::max()},
        {"beyond int below", -1e30f, std::numeric_limits<int>::min()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ParamMap params;
        // Leaving the key out, rather than storing some marker value, is what exercises the
        // fallback to the parameter's default.
        if (c.stored)
            params["voice2Shape"] = *c.stored;
        EXPECT_EQ(storedIndex(params, ParamID::voice2Shape), c.expected);
    }
}

// --- The voice swap of the oldest menus ----------------------------------------------------------

TEST(LegacySourceMenus, VoicesSwapWhenTheirSoundsNowBelongToTheOtherVoice)
{
    const float celeste = static_cast<float>(voice2IndexForToken("electric_celeste"));
    const float saw2 = static_cast<float>(voice2IndexForToken("saw"));
    const float sine2 = static_cast<float>(voice2IndexForToken("sine"));
    // Fails if the token is missing from the library or sits among its first four entries, where a
    // swapped result could be mistaken for an ordinary oscillator choice.
    ASSERT_GE(celeste, 4.0f);

    // The two voices hold different values in each pair, so a pair that the swap forgets, or
    // copies in one direction, shows up in the result.
    const ParamMap voiceSettings = {
        {"voice1Volume", 0.3f}, {"voice2Volume", 0.9f}, {"voice1Drift", 1.0f},   {"voice2Drift", 0.0f},
        {"voice1Filter", 0.0f}, {"voice2Filter", 1.0f}, {"voice1Octave", -1.0f}, {"voice2Octave", 1.0f},
        {"voice1Enable", 0.0f}, {"voice2Enable", 1.0f},
    };
    const ParamMap swappedSettings = {
        {"voice1Volume", 0.9f}, {"voice2Volume", 0.3f}, {"voice1Drift", 0.0f},  {"voice2Drift", 1.0f},
        {"voice1Filter", 1.0f}, {"voice2Filter", 0.0f}, {"voice1Octave", 1.0f}, {"voice2Octave", -1.0f},
        {"voice1Enable", 1.0f}, {"voice2Enable", 0.0f},
    };
    // A swap renames the destination of a cell that targets a voice and keeps its source and
    // amount. The filterCutoff cell belongs to neither voice and must come through unchanged, in
    // its place.
    const Cells volumeCells = {
        {"lfo", "voice1Volume", 0.5f}, {"velocity", "voice2Volume", -0.25f}, {"lfo2", "filterCutoff", 0.1f}};
    const Cells swappedCells = {
        {"lfo", "voice2Volume", 0.5f}, {"velocity", "voice1Volume", -0.25f}, {"lfo2", "filterCutoff", 0.1f}};

    struct Case
    {
        const char* name;
        ParamMap params;
        Cells cells;
        ParamMap expected;
        Cells expectedCells;
    };
    // Voice 2 results are positions in today's library, but voice 1 results stay in the version 28
    // menu, which equals the old voice 2 menu. That is why a wavetable at 14 or 50 keeps its
    // number when it moves to voice 1; migrateVoice1MenuV29 translates it later. In the case with
    // absent names, voice 1 receives voice 2's default volume of 0 and voice 2 receives the stored
    // 0.25. Position 100 is the first one past the 100 old voice 2 entries.
    const Case cases[] = {
        {"old voice 1 played a sample that only voice 2 offers",
         withParams(voiceSettings, {{"voice1Shape", 36.0f}, {"voice2Shape", 0.0f}}), volumeCells,
         withParams(swappedSettings, {{"voice1Shape", 0.0f}, {"voice2Shape", celeste}}), swappedCells},
        {"old voice 2 played a wavetable that only voice 1 offers",
         withParams(voiceSettings, {{"voice1Shape", 0.0f}, {"voice2Shape", 14.0f}}), volumeCells,
         withParams(swappedSettings, {{"voice1Shape", 14.0f}, {"voice2Shape", saw2}}), swappedCells},
        {"swap writes both names of every pair, absent ones at their defaults",
         {{"voice2Shape", 50.0f}, {"voice1Volume", 0.25f}},
         {},
         withParams(kDefaultVoiceSettingsBesidesVolume, {{"voice1Shape", 50.0f},
                                                         {"voice2Shape", saw2},
                                                         {"voice1Volume", 0.0f},
                                                         {"voice2Volume", 0.25f}}),
         {}},
        {"no shapes stored: saw and sine need no swap and no name is added", voiceSettings, volumeCells,
         voiceSettings, volumeCells},
        {"two oscillators stay", withParams(voiceSettings, {{"voice1Shape", 2.0f}, {"voice2Shape", 1.0f}}),
         volumeCells, withParams(voiceSettings, {{"voice1Shape", 2.0f}, {"voice2Shape", 1.0f}}), volumeCells},
        {"a user sample slot no library offers selects entry 0",
         {{"voice1Shape", 5.0f}},
         volumeCells,
         {{"voice1Shape", 0.0f}},
         volumeCells},
        {"only voice 2 stored keeps voice 1 absent",
         {{"voice2Shape", 3.0f}},
         {},
         {{"voice2Shape", sine2}},
         {}},
        {"indices outside the menus and values that are not finite name no sound",
         {{"voice1Shape", 41.0f}, {"voice2Shape", 100.0f}},
         volumeCells,
         {{"voice1Shape", 0.0f}, {"voice2Shape", 0.0f}},
         volumeCells},
        {"not a number",
         {{"voice1Shape", kNaN}, {"voice2Shape", -kInf}},
         volumeCells,
         {{"voice1Shape", 0.0f}, {"voice2Shape", 0.0f}},
         volumeCells},
        {"huge",
         {{"voice1Shape", 1e30f}, {"voice2Shape", -1e30f}},
         {},
         {{"voice1Shape", 0.0f}, {"voice2Shape", 0.0f}},
         {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The migration edits both arguments in place, so it works on copies and the table keeps
        // its inputs.
        ParamMap params = c.params;
        Cells cells = c.cells;
        migrateLegacySourceMenus(params, cells);
        EXPECT_EQ(params, c.expected);
        EXPECT_EQ(cells, c.expectedCells);
    }
}

// --- Percussion menus ----------------------------------------------------------------------------

struct PercussionCase
{
    float stored;
    float expected;
};

// Runs one migration over a table of stored and expected positions. percVolume travels along as a
// bystander that must keep its value, and a final run without percSound checks that the migration
// does not write a default for a choice that was never stored.
void expectPercussionMap(void (*migrate)(ParamMap&), std::initializer_list<PercussionCase> cases)
{
    for (const PercussionCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "percSound " << c.stored);
        ParamMap params = {{"percSound", c.stored}, {"percVolume", 0.7f}};
        migrate(params);
        EXPECT_EQ(params, (ParamMap{{"percSound", c.expected}, {"percVolume", 0.7f}}));
    }
    ParamMap absent = {{"percVolume", 0.7f}};
    migrate(absent);
    EXPECT_EQ(absent, (ParamMap{{"percVolume", 0.7f}})) << "an absent percSound stays absent";
}

// Gives the two-argument migration the signature that expectPercussionMap takes. The cells can be
// thrown away because the maps passed in store no voice shapes, so nothing is swapped.
void migrateLegacyPercussionOnly(ParamMap& params)
{
    Cells cells;
    migrateLegacySourceMenus(params, cells);
}

TEST(LegacySourceMenus, LegacyPercussionIndicesMoveToTheVersion23Menu)
{
    // Position 7 is the clap, which the version 23 menu lacks, so it selects entry 0; the other
    // thirteen sounds land on 1 to 13, each once. 1.5 rounds to 2 and therefore gives 11. 15 is
    // the first position past the menu's 15 entries.
    expectPercussionMap(migrateLegacyPercussionOnly,
                        {{0, 0},  {1, 1},  {2, 11}, {3, 12},   {4, 2},    {5, 10},    {6, 13},   {7, 0},
                         {8, 9},  {9, 8},  {10, 6}, {11, 7},   {12, 5},   {13, 4},    {14, 3},   {1.5f, 11},
                         {-1, 0}, {15, 0}, {20, 0}, {kNaN, 0}, {kInf, 0}, {-kInf, 0}, {3e9f, 0}, {-3e9f, 0}});
}

TEST(LegacySourceMenus, Version23PercussionMovesToTheVersion28Menu)
{
    // The four guitars and basses now come first, so position 1 moves up by four to 5. Position 2
    // is the blip, which is gone, and the sounds after it move up by three: 3 becomes 6 and 13
    // becomes 16. 2.5 rounds to 3 and gives 6.
    expectPercussionMap(migratePercussionMenuV24,
                        {{0, 0},    {1, 5},  {2, 0},  {3, 6},   {4, 7},    {5, 8},    {6, 9},
                         {7, 10},   {8, 11}, {9, 12}, {10, 13}, {11, 14},  {12, 15},  {13, 16},
                         {2.5f, 6}, {-1, 0}, {14, 0}, {20, 0},  {kNaN, 0}, {kInf, 0}, {1e30f, 0}});
}

TEST(LegacySourceMenus, Version28PercussionMovesToTodaysLibrary)
{
    // Today's library: none, white, pink and brown noise, click, the two guitars and basses, then
    // sounds that the version 28 menu did not have; its other sounds are gone and select none.
    ASSERT_EQ(percussionIndexForToken("guitar_1"), 5);
    // The click at 5 moves to 4 and the noises at 14 to 16 move to 1 to 3. 15.5 rounds to 16 and
    // gives 3, and 17 is the first position past the menu.
    expectPercussionMap(migratePercussionMenuV30,
                        {{0, 0},  {1, 5},  {2, 6},  {3, 7},  {4, 8},    {5, 4},     {6, 0},    {7, 0},
                         {8, 0},  {9, 0},  {10, 0}, {11, 0}, {12, 0},   {13, 0},    {14, 1},   {15, 2},
                         {16, 3}, {-1, 0}, {17, 0}, {20, 0}, {kNaN, 0}, {-kInf, 0}, {0.4f, 0}, {15.5f, 3}});
}

TEST(LegacySourceMenus, OldSimplifiedPercussionStepsBecomeTodaysMacroValues)
{
    const float pink = simplifiedPercussionMacroForSound(percussionIndexForToken("pink_noise"));
    const float white = simplifiedPercussionMacroForSound(percussionIndexForToken("white_noise"));
    // The table can tell its outcomes apart only if these two values differ from each other and
    // from the 0 expected for no sound.
    ASSERT_GT(pink, 0.0f);
    ASSERT_GT(white, 0.0f);
    ASSERT_NE(pink, white);

    struct Case
    {
        float stored;
        float expected;
    };
    // The stored value times 5, rounded and kept within 0 to 5, gives the old step: 0.09 gives
    // 0.45 and step 0, 0.8 gives step 4, and 7.0 stops at step 5. 3e38 is finite, yet five times
    // it exceeds the float range; it must still count as the last step, whereas a stored infinity
    // gives 0. Finiteness therefore has to be judged on the stored value and not on a float
    // product.
    const Case cases[] = {
        {0.0f, 0.0f},
        {0.09f, 0.0f},
        {-3.0f, 0.0f},
        {0.2f, 0.0f} /* muted_baby_grand is gone */,
        {0.8f, white},
        {1.0f, pink},
        {0.9f, pink} /* 4.5 rounds up */,
        {7.0f, pink},
        {kNaN, 0.0f},
        {kInf, 0.0f},
        {-kInf, 0.0f},
        {3e38f, pink} /* beyond the last step */,
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "macroPercussion " << c.stored);
        ParamMap params = {{"macroPercussion", c.stored}};
        migratePercussionMenuV30(params);
        EXPECT_EQ(params, (ParamMap{{"macroPercussion", c.expected}}));
    }
}

// --- Voice 1 menu of version 29 ------------------------------------------------------------------

TEST(LegacySourceMenus, Version28Voice1ChoicesMoveToTodaysLibraryWithRetiredTablesReplaced)
{
    struct Case
    {
        const char* name;
        float stored;
        const char* token; // the sound it ends on
    };
    // Each position is read in the version 28 menu, so 14 means vs_042_fmtahh and 13.5 rounds up
    // to it. Position 4 is the first wavetable after the four oscillators. Positions outside 0 to
    // 99 and values that are not finite end on saw.
    const Case cases[] = {
        {"saw stays", 0.0f, "saw"},
        {"sine stays", 3.0f, "sine"},
        {"a retired sine table", 4.0f, "sine"},
        {"vs_042_fmtahh is kept", 14.0f, "vs_042_fmtahh"},
        {"vs_046_pulse_2 is kept", 18.0f, "vs_046_pulse_2"},
        {"vs_069_fmtorg is replaced by saw", 41.0f, "saw"},
        {"vs_081_wwind is replaced by vs_082_oboe", 53.0f, "vs_082_oboe"},
        {"vs_104_voxpunch is kept", 76.0f, "vs_104_voxpunch"},
        {"vs_100_bell is replaced by the two-octave triangle", 72.0f, "vs_130_triangle_2oct"},
        {"the last entry is replaced by saw", 99.0f, "saw"},
        {"rounds half up", 13.5f, "vs_042_fmtahh"},
        {"beyond the menu", 100.0f, "saw"},
        {"below the menu", -1.0f, "saw"},
        {"not a number", kNaN, "saw"},
        {"infinite", kInf, "saw"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int expected = voice1IndexForToken(c.token);
        // Without this check, a misspelled token would turn the lookup's failure value into the
        // expected result.
        ASSERT_GE(expected, 0);
        // voice2Shape belongs to another menu and must pass through untouched.
        ParamMap params = {{"voice1Shape", c.stored}, {"voice2Shape", 12.0f}};
        migrateVoice1MenuV29(params);
        EXPECT_EQ(params, (ParamMap{{"voice1Shape", static_cast<float>(expected)}, {"voice2Shape", 12.0f}}));
    }
    ParamMap absent = {{"voice2Shape", 12.0f}};
    migrateVoice1MenuV29(absent);
    EXPECT_EQ(absent, (ParamMap{{"voice2Shape", 12.0f}}));
}

} // namespace
} // namespace zavrin
