/*
 * Checks the functions that convert stored knob values to the meaning or range the program uses
 * now. Most tests are tables: a parameter map, in one case with modulation cells, is copied,
 * migrated in place and compared with the expected content. Besides ordinary values the tables
 * cover missing keys, values out of range, NaN and infinities, since stored data can hold them.
 * Missing keys are treated differently by the migrations, some adding a value and others leaving
 * the map as it is.
 */
#include "documents/KnobMigrations.h"

#include "ParamMapTestSupport.h"

#include "engine/core/DelayTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace zavrin
{
namespace
{

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

using Cells = std::vector<ModMatrixCellDoc>;

// The old amount spanned four octaves; the new one spans the distance from the cutoff to 20000 Hz
// upward or 20 Hz downward. The result is amount * 4 / octaves, capped at 1 and -1. For 0.5 at
// 5000 Hz the span is log2(20000 / 5000) = 2, which gives 1.0; for -0.5 at 1280 Hz it is log2(1280
// / 20) = 6, which gives -1/3. Without a usable span the amount stays.
TEST(KnobMigrations, FilterEnvAmountReachesTheCeilingOrFloorInsteadOfFourOctaves)
{
    struct Case
    {
        const char* name;
        float amount;
        float cutoff;
        float expected;
    };
    const Case cases[] = {
        {"zero stays zero", 0.0f, 1000.0f, 0.0f},
        {"four octaves below the ceiling keep their amount", 0.5f, 1250.0f, 0.5f},
        {"two octaves below the ceiling double", 0.5f, 5000.0f, 1.0f},
        {"downward over six octaves", -0.5f, 1280.0f, -1.0f / 3.0f},
        {"at the ceiling there is no span", 1.0f, 20000.0f, 1.0f},
        {"above the ceiling there is no span", 0.7f, 25000.0f, 0.7f},
        {"at the floor there is no span downward", -0.6f, 20.0f, -0.6f},
        {"low cutoff upward", 0.25f, 40.0f, 0.25f * 4.0f / std::log2(500.0f)},
        {"capped at 1", 0.9f, 9000.0f, 1.0f},
        {"capped at -1", -1.0f, 40.0f, -1.0f},
        {"amount not a number stays", kNaN, 1000.0f, kNaN},
        {"infinite amount stays", kInf, 1000.0f, kInf},
        {"cutoff not a number", 0.5f, kNaN, 0.5f},
        {"infinite cutoff", -0.5f, kInf, -0.5f},
        {"cutoff 0", 0.5f, 0.0f, 0.5f},
        {"negative cutoff", -0.5f, -100.0f, -0.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const float result = rescaleFixedWidthFilterEnvAmount(c.amount, c.cutoff);
        // NaN is unequal to itself and the difference of two infinities is NaN, so EXPECT_NEAR
        // would fail for both even when the result is right.
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(result));
        else if (std::isinf(c.expected))
            EXPECT_EQ(result, c.expected);
        else
            EXPECT_NEAR(result, c.expected, 1e-4f);
    }
    // Repeats a table case with a literal number, because the table computes its expectation with
    // the same formula: 1 / log2(500) is about 0.1115.
    EXPECT_NEAR(rescaleFixedWidthFilterEnvAmount(0.25f, 40.0f), 0.1115f, 1e-4f);
}

// Without a stored cutoff 9000 Hz is used. Upward that leaves about 1.15 octaves, so 0.5 becomes
// 1.74 and is capped at 1. The default is used for the calculation but not added to the map, and a
// map without an amount stays unchanged.
TEST(KnobMigrations, FilterEnvAmountInAMapUsesTheStoredCutoffOrItsDefault)
{
    struct Case
    {
        const char* name;
        ParamMap params;
        ParamMap expected;
    };
    const Case cases[] = {
        {"stored cutoff",
         {{"filterEnvAmount", 0.5f}, {"filterCutoff", 5000.0f}},
         {{"filterEnvAmount", 1.0f}, {"filterCutoff", 5000.0f}}},
        {"stored cutoff keeps the amount",
         {{"filterEnvAmount", -0.5f}, {"filterCutoff", 320.0f}},
         {{"filterEnvAmount", -0.5f}, {"filterCutoff", 320.0f}}},
        {"default cutoff of 9000 Hz caps at 1", {{"filterEnvAmount", 0.5f}}, {{"filterEnvAmount", 1.0f}}},
        {"default cutoff downward",
         {{"filterEnvAmount", -0.25f}},
         {{"filterEnvAmount", -0.25f * 4.0f / std::log2(9000.0f / 20.0f)}}},
        {"no amount, nothing happens", {{"filterCutoff", 300.0f}}, {{"filterCutoff", 300.0f}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ParamMap params = c.params;
        migrateFilterEnvAmountToCeilingFloor(params);
        expectParamsNear(params, c.expected);
    }
}

// The two resets differ on missing keys: saturation overwrites the knobs that are present and adds
// none, while reverb writes both in any case.
TEST(KnobMigrations, SaturationAndReverbKnobsAreResetAndReverbSpaceCellsDropped)
{
    struct Case
    {
        const char* name;
        void (*migrate)(ParamMap&, Cells&);
        ParamMap params;
        Cells cells;
        ParamMap expected;
        Cells expectedCells;
    };
    // The saturation migration takes no cells, so this wrapper gives it the signature the table
    // needs. Having no capture, it converts to a plain function pointer.
    const auto saturation = [](ParamMap& p, Cells&) { migrateSaturationLegacyKnobs(p); };
    // Two cells target fxReverbCtrl1, one of them with a negative amount. The reverb migration
    // must drop both and keep the other two in order.
    const Cells mixed = {{"lfo", "fxReverbCtrl1", 0.5f},
                         {"velocity", "fxReverbCtrl2", 0.2f},
                         {"lfo2", "fxReverbCtrl1", -0.1f},
                         {"lfo", "fxSatCtrl1", 0.3f}};
    const Case cases[] = {
        {"saturation present",
         saturation,
         {{"fxSatCtrl1", 0.8f}, {"fxSatCtrl2", 0.1f}, {"fxSatMix", 0.4f}},
         mixed,
         {{"fxSatCtrl1", 0.0f}, {"fxSatCtrl2", 0.5f}, {"fxSatMix", 0.4f}},
         mixed},
        {"saturation only drive", saturation, {{"fxSatCtrl1", kNaN}}, {}, {{"fxSatCtrl1", 0.0f}}, {}},
        {"saturation absent stays absent", saturation, {{"fxSatMix", 0.4f}}, {}, {{"fxSatMix", 0.4f}}, {}},
        {"reverb absent gains both knobs",
         migrateReverbLegacyKnobs,
         {{"fxReverbMix", 0.3f}},
         mixed,
         {{"fxReverbCtrl1", 0.5f}, {"fxReverbCtrl2", 0.5f}, {"fxReverbMix", 0.3f}},
         {{"velocity", "fxReverbCtrl2", 0.2f}, {"lfo", "fxSatCtrl1", 0.3f}}},
        {"reverb present is overwritten",
         migrateReverbLegacyKnobs,
         {{"fxReverbCtrl1", 0.9f}, {"fxReverbCtrl2", kNaN}},
         {},
         {{"fxReverbCtrl1", 0.5f}, {"fxReverbCtrl2", 0.5f}},
         {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ParamMap params = c.params;
        Cells cells = c.cells;
        c.migrate(params, cells);
        // Exact comparison works even for the NaN inputs, because the migration overwrites them
        // and no expected map contains NaN.
        EXPECT_EQ(params, c.expected);
        EXPECT_EQ(cells, c.expectedCells);
    }
}

// The expected positions follow from rounding stored * 6 to an index from 0 to 6. So 0.08 gives
// 0.48, index 0 and 0.1, while 0.0834 gives 0.5004, index 1 and 0.25. Finite values out of range
// go to the nearest end, even 1e30, but NaN and both infinities give 0.5.
TEST(KnobMigrations, DelayTimeSnapsToTheDivisionPositions)
{
    // The table below repeats these numbers, so a changed position list fails here first.
    EXPECT_EQ(kDelayDivisionPositions, (std::array<float, 7>{0.1f, 0.25f, 0.375f, 0.5f, 0.65f, 0.8f, 1.0f}));
    struct Case
    {
        float stored;
        float expected;
    };
    const Case cases[] = {
        {0.0f, 0.1f},    {0.08f, 0.1f},   {0.0834f, 0.25f}, {0.2f, 0.25f},  {0.25f, 0.375f}, {0.4f, 0.375f},
        {0.4167f, 0.5f}, {0.5f, 0.5f},    {0.58f, 0.5f},    {0.59f, 0.65f}, {0.7f, 0.65f},   {0.75f, 0.8f},
        {0.9f, 0.8f},    {0.9167f, 1.0f}, {1.0f, 1.0f},     {-3.0f, 0.1f},  {7.0f, 1.0f},    {kNaN, 0.5f},
        {kInf, 0.5f},    {-kInf, 0.5f},   {1e30f, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "fxDelayCtrl1 " << c.stored);
        ParamMap params = {{"fxDelayCtrl1", c.stored}};
        migrateDelayTimeAndRepeats(params);
        // Comparing the whole map also shows that no repeats knob is added.
        EXPECT_EQ(params, (ParamMap{{"fxDelayCtrl1", c.expected}}));
    }
}

TEST(KnobMigrations, DelayRepeatsCompressTheirUpperHalf)
{
    struct Case
    {
        float stored;
        float expected;
    };
    const Case cases[] = {
        {0.0f, 0.0f},      {0.25f, 0.25f}, {0.5f, 0.5f}, {0.75f, 0.714646f}, {1.0f, 0.929293f},
        {2.0f, 0.929293f}, {-1.0f, 0.0f},  {kNaN, 0.5f}, {kInf, 0.5f},       {-kInf, 0.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "fxDelayCtrl2 " << c.stored);
        ParamMap params = {{"fxDelayCtrl2", c.stored}, {"fxDelayMix", 0.2f}};
        migrateDelayTimeAndRepeats(params);
        ASSERT_EQ(params.size(), 2u) << "no delay time is added";
        EXPECT_NEAR(params.at("fxDelayCtrl2"), c.expected, 1e-5f);
        EXPECT_EQ(params.at("fxDelayMix"), 0.2f);
    }
    // With neither delay knob stored, the map must come back as it was.
    ParamMap none = {{"fxDelayMix", 0.2f}};
    migrateDelayTimeAndRepeats(none);
    EXPECT_EQ(none, (ParamMap{{"fxDelayMix", 0.2f}}));
}

// The rounded mode picks the key that supplies spreadWidth: 1 sidesWidth, 2 binauralWidth, 3
// pingPongWidth, 4 randomPanWidth. If that key is missing the width is 1, even when a spreadWidth
// was stored. Mode 5 and above leaves spreadWidth as it is, present or not; mode 0, a negative,
// non-finite or missing mode keeps a stored width and otherwise adds 0. The old keys are removed,
// but spreadMode itself is not rewritten: 3.5 counts as 4 and stays 3.5.
TEST(KnobMigrations, PanningWidthComesFromTheStoredModesOwnKey)
{
    struct Case
    {
        const char* name;
        ParamMap params;
        ParamMap expected;
    };
    const Case cases[] = {
        {"ping-pong takes its width, other keys go",
         {{"spreadMode", 3.0f}, {"pingPongWidth", 0.2f}, {"sidesWidth", 0.7f}},
         {{"spreadMode", 3.0f}, {"spreadWidth", 0.2f}}},
        {"sides",
         {{"spreadMode", 1.0f}, {"sidesWidth", 0.7f}, {"spreadWidth", 0.1f}},
         {{"spreadMode", 1.0f}, {"spreadWidth", 0.7f}}},
        {"random, rounded mode",
         {{"spreadMode", 3.5f}, {"randomPanWidth", 0.4f}, {"binauralWidth", 0.3f}},
         {{"spreadMode", 3.5f}, {"spreadWidth", 0.4f}}},
        {"binaural without its key falls back to 1",
         {{"spreadMode", 2.0f}, {"spreadWidth", 0.3f}},
         {{"spreadMode", 2.0f}, {"spreadWidth", 1.0f}}},
        {"mode 5 keeps its width",
         {{"spreadMode", 5.0f}, {"spreadWidth", 0.3f}, {"sidesWidth", 0.9f}},
         {{"spreadMode", 5.0f}, {"spreadWidth", 0.3f}}},
        {"mode above 5 counts as 5", {{"spreadMode", 40.0f}}, {{"spreadMode", 40.0f}}},
        {"mode rounding to 0 adds width 0",
         {{"spreadMode", 0.4f}},
         {{"spreadMode", 0.4f}, {"spreadWidth", 0.0f}}},
        {"mode 0 keeps a stored width",
         {{"spreadMode", 0.0f}, {"spreadWidth", 0.6f}, {"sidesWidth", 0.2f}},
         {{"spreadMode", 0.0f}, {"spreadWidth", 0.6f}}},
        {"neither key", {}, {{"spreadWidth", 0.0f}}},
        {"negative mode", {{"spreadMode", -2.0f}}, {{"spreadMode", -2.0f}, {"spreadWidth", 0.0f}}},
        {"mode not a number is no mode",
         {{"spreadMode", kNaN}, {"pingPongWidth", 0.5f}},
         {{"spreadMode", kNaN}, {"spreadWidth", 0.0f}}},
        {"infinite mode is no mode",
         {{"spreadMode", kInf}, {"spreadWidth", 0.8f}},
         {{"spreadMode", kInf}, {"spreadWidth", 0.8f}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ParamMap params = c.params;
        migratePanningWidthV31(params);
        // The tolerance of 0 asks for exact values. Plain map equality would not do, since the
        // case with a NaN mode keeps that NaN and it is unequal to itself.
        expectParamsNear(params, c.expected, 0.0f);
    }
}

} // namespace
} // namespace zavrin
