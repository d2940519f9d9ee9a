/*
 * Runs the preset migration on parameter maps and modulation cells as older documents store them,
 * and compares everything that comes out. The version passed in selects the steps: each applies up
 * to a last version, so a lower number runs more of them and 24 or above runs none. Later steps
 * see the results of earlier ones, so the expected values depend on the order as well as on each
 * step. The map and the cell list are changed in place, which is why the table tests hand over
 * copies. The two cell filters are also called directly, so that each can be judged without the
 * other steps.
 */
#include "documents/SynthPresetMigrations.h"

#include "ParamMapTestSupport.h"

#include "engine/voices/PercussionLibrary.h"
#include "engine/voices/SimplifiedMacros.h"
#include "engine/voices/VoiceLibraries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace zavrin
{
namespace
{

using Cells = std::vector<ModMatrixCellDoc>;

TEST(SynthPresetMigrations, AnOldDocumentRunsEveryStepInOrder)
{
    // Most values here are ones that some step changes, so a step that did not run leaves a
    // visible trace. futureKnob is the opposite: no step knows it, and it has to come through
    // untouched.
    ParamMap params = {
        {"voice1Shape", 36.0f}, // electric_celeste: now a voice 2 sound, so the voices swap
        {"voice2Shape", 0.0f},  // saw
        {"voice1Volume", 0.6f},    {"voice2Volume", 0.2f},    {"spreadMode", 2.3f},
        {"sidesWidth", 0.3f},      {"percSound", 2.0f}, // white_noise in the oldest percussion menu
        {"filterEnvAmount", 0.5f}, {"filterCutoff", 5000.0f}, {"fxSatCtrl1", 0.9f},
        {"fxSatCtrl2", 0.9f},      {"fxDelayCtrl1", 0.59f},   {"fxDelayCtrl2", 1.0f},
        {"fxReverbCtrl1", 0.1f},   {"macroPercussion", 1.0f}, {"fxChorusMix", 0.5f},
        {"fxChorusEnable", 1.0f},  {"futureKnob", 0.25f},
    };
    // Two of these cells are pointed at a new destination, three are dropped and the joystick cell
    // is left alone.
    Cells cells = {{"lfo", "voice1Volume", 0.5f},  {"velocity", "ampEnvAttack", 0.3f},
                   {"lfo", "fxReverbCtrl1", 0.2f}, {"lfo2", "fxCompCtrl1", 0.1f},
                   {"lfo", "fxChorusMix", 0.1f},   {"joystick1x", "filterCutoff", 0.7f}};

    // The panning values show why order matters. The oldest step first resets the stored mode 2.3
    // to 0, and only then is the mode turned into a width, so spreadWidth ends at 0 and the stored
    // sidesWidth of 0.3 is never used. Run the other way round, the mode would still be 2.3 when
    // the width is picked.
    migrateSynthPresetParams(2, params, cells);

    // Looked up by token because the index belongs to the current library and can move when sounds
    // are added, unlike the stored 36, which is fixed by the old format.
    const float celeste = static_cast<float>(voice2IndexForToken("electric_celeste"));
    // The macro is translated on its own: a stored 1.0 becomes the macro value of pink_noise,
    // while percSound in the same document becomes white_noise.
    const float pinkMacro = simplifiedPercussionMacroForSound(percussionIndexForToken("pink_noise"));
    // voice2Shape starts at 0, so an index of 0 could not show that the sound had moved over from
    // voice 1.
    ASSERT_GT(celeste, 0.0f);
    ASSERT_GT(pinkMacro, 0.0f);
    // The volumes change places together with the shapes: 0.6 and 0.2 come out as 0.2 and 0.6. The
    // old width, chorus and other retired names must be gone from the result, not merely set to
    // zero.
    expectParamsNear(params,
                     withParams(kDefaultVoiceSettingsBesidesVolume,
                                {
                                    {"voice1Shape", 0.0f},
                                    {"voice2Shape", celeste},
                                    {"voice1Volume", 0.2f},
                                    {"voice2Volume", 0.6f},
                                    {"spreadMode", 0.0f},
                                    {"spreadWidth", 0.0f},
                                    {"percSound", static_cast<float>(percussionIndexForToken("white_noise"))},
                                    {"percIgnoreAmpEnv", 1.0f},
                                    {"filterEnvAmount", 1.0f},
                                    {"filterCutoff", 5000.0f},
                                    {"fxSatCtrl1", 0.0f},
                                    {"fxSatCtrl2", 0.5f},
                                    {"fxDelayCtrl1", 0.65f},
                                    {"fxDelayCtrl2", 0.929293f},
                                    {"fxReverbCtrl1", 0.5f},
                                    {"fxReverbCtrl2", 0.5f},
                                    {"macroPercussion", pinkMacro},
                                    {"futureKnob", 0.25f},
                                }));
    // The cell that drove voice1Volume now drives voice2Volume, so the modulation follows its
    // sound through the swap. Amounts and the order of the remaining cells do not change.
    EXPECT_EQ(cells, (Cells{{"lfo", "voice2Volume", 0.5f},
                            {"velocity", "ampEnvDecay", 0.3f},
                            {"joystick1x", "filterCutoff", 0.7f}}));
}

// Each step runs for documents up to its version and leaves later ones alone. The expected maps are
// whole: the steps that add names (percIgnoreAmpEnv up to 15, the reverb knobs up to 12, spreadWidth
// up to 23) show up wherever they run.
TEST(SynthPresetMigrations, EachStepRunsUpToItsVersion)
{
    struct Case
    {
        const char* name;
        // The versions come mostly in neighbouring pairs: the last one a step still changes, and
        // the first it leaves alone. filterEnvAmount 0.5 becomes 1 at version 8 and stays 0.5 at
        // version 9. Moving a step's limit by one therefore breaks one case of its pair.
        int version;
        ParamMap params;
        Cells cells;
        // The delay knob snaps to fixed positions, but not to the nearest knob value. At version
        // 13 a stored 0.58 goes to 0.5, while 0.59 in the test above goes to 0.65, so the border
        // lies above the midpoint of 0.575.
        ParamMap expected;
        // Compared as a list, so a step that removes or renames cells must also keep the others in
        // their order.
        Cells expectedCells;
    };
    // Old documents reach this sound from different numbers, because the menu behind percSound
    // changed: 2 at version 7 and 14 at version 22. At version 8 the number 2 meant a sound that
    // no longer exists, and it falls back to 0.
    const float white = static_cast<float>(percussionIndexForToken("white_noise"));
    const float click = static_cast<float>(percussionIndexForToken("click"));
    // A stored 1 means click at version 16 but this sound at version 17, so the version has to
    // choose the menu before the number is translated.
    const float guitar1 = static_cast<float>(percussionIndexForToken("guitar_1"));
    // The second cell has nothing to do with the step, and shows that the first one is renamed in
    // its place and not removed and added again.
    const Cells attack = {{"lfo", "ampEnvAttack", 0.4f}, {"velocity", "filterCutoff", 0.2f}};
    // The two cells on fxCompCtrl1 have different sources and stand apart, so removal must go by
    // destination and reach beyond the first match. fxCompCtrl2 is a close name that has to stay.
    const Cells comp = {{"lfo", "fxCompCtrl1", 0.4f},
                        {"velocity", "filterCutoff", 0.2f},
                        {"lfo2", "fxCompCtrl1", -0.3f},
                        {"joystick1y", "lfoRate", 0.1f},
                        {"aftertouch", "fxCompCtrl2", 0.6f}};
    // fxChorusRate begins like the retired names but is not one of them, so its cell survives at
    // version 20. A filter that matched on the prefix would drop it.
    const Cells chorus = {{"lfo", "fxChorusMix", 0.4f},        {"lfo2", "fxChorusCtrl1", 0.1f},
                          {"velocity", "filterCutoff", 0.2f},  {"lfo", "fxChorusCtrl2", 0.3f},
                          {"joystick1x", "macroChorus", 0.5f}, {"lfo", "fxChorusRate", 0.6f}};
    // All six names disappear from a version 20 document and stay in a version 21 one. That case
    // adds fxChorusRate as well, which is kept.
    const ParamMap chorusKeys = {{"fxChorusCtrl1", 0.1f}, {"fxChorusCtrl2", 0.2f},
                                 {"fxChorusMix", 0.3f},   {"fxChorusEnable", 1.0f},
                                 {"macroChorus", 0.4f},   {"macroChorusEnable", 1.0f}};
    // Up to version 23 a width is added even when the document holds no panning mode, and it is
    // then 0.
    const ParamMap noWidth = {{"spreadWidth", 0.0f}};

    // Up to version 17 panning takes two steps: 2.3 snaps to 2, and an exact 2 then becomes mode 1
    // with the sidesWidth of 0.35. Version 18 skips the snap, so 2.3 becomes mode 2 with the
    // binauralWidth of 0.65. Version 19 keeps 2.3 and still picks that width. A low mode is itself
    // the width: 0.6 gives mode 0 and width 0.6, replacing the stored 0.9. Above the top, 3.7
    // becomes mode 4 with the randomPanWidth of 0.4.
    const Case cases[] = {
        {"V7 legacy percussion white noise",
         7,
         {{"percSound", 2.0f}},
         {},
         withParams(noWidth, {{"percSound", white},
                              {"percIgnoreAmpEnv", 1.0f},
                              {"fxReverbCtrl1", 0.5f},
                              {"fxReverbCtrl2", 0.5f}}),
         {}},
        {"V8 index 2 is blip in the version 23 menu, which is gone",
         8,
         {{"percSound", 2.0f}},
         {},
         withParams(noWidth, {{"percSound", 0.0f},
                              {"percIgnoreAmpEnv", 1.0f},
                              {"fxReverbCtrl1", 0.5f},
                              {"fxReverbCtrl2", 0.5f}}),
         {}},
        {"V8 filter envelope amount",
         8,
         {{"filterEnvAmount", 0.5f}},
         {},
         withParams(noWidth, {{"filterEnvAmount", 1.0f},
                              {"percIgnoreAmpEnv", 1.0f},
                              {"fxReverbCtrl1", 0.5f},
                              {"fxReverbCtrl2", 0.5f}}),
         {}},
        {"V9 filter envelope amount stays",
         9,
         {{"filterEnvAmount", 0.5f}},
         {},
         withParams(noWidth, {{"filterEnvAmount", 0.5f},
                              {"percIgnoreAmpEnv", 1.0f},
                              {"fxReverbCtrl1", 0.5f},
                              {"fxReverbCtrl2", 0.5f}}),
         {}},
        {"V11 saturation",
         11,
         {{"fxSatCtrl1", 0.8f}},
         {},
         withParams(noWidth, {{"fxSatCtrl1", 0.0f},
                              {"percIgnoreAmpEnv", 1.0f},
                              {"fxReverbCtrl1", 0.5f},
                              {"fxReverbCtrl2", 0.5f}}),
         {}},
        {"V12 saturation stays, reverb is reset",
         12,
         {{"fxSatCtrl1", 0.8f}, {"fxReverbCtrl2", 0.9f}},
         {{"lfo", "fxReverbCtrl1", 0.4f}, {"lfo", "fxReverbCtrl2", 0.4f}},
         withParams(noWidth, {{"fxSatCtrl1", 0.8f},
                              {"percIgnoreAmpEnv", 1.0f},
                              {"fxReverbCtrl1", 0.5f},
                              {"fxReverbCtrl2", 0.5f}}),
         {{"lfo", "fxReverbCtrl2", 0.4f}}},
        {"V13 reverb stays, delay snaps",
         13,
         {{"fxReverbCtrl2", 0.9f}, {"fxDelayCtrl1", 0.58f}},
         {{"lfo", "fxReverbCtrl1", 0.4f}},
         withParams(noWidth, {{"fxReverbCtrl2", 0.9f}, {"fxDelayCtrl1", 0.5f}, {"percIgnoreAmpEnv", 1.0f}}),
         {{"lfo", "fxReverbCtrl1", 0.4f}}},
        {"V14 delay stays, amp attack cell moves to decay",
         14,
         {{"fxDelayCtrl1", 0.58f}},
         attack,
         withParams(noWidth, {{"fxDelayCtrl1", 0.58f}, {"percIgnoreAmpEnv", 1.0f}}),
         {{"lfo", "ampEnvDecay", 0.4f}, {"velocity", "filterCutoff", 0.2f}}},
        {"V15 amp attack cell stays, percussion ignores the amp envelope",
         15,
         {{"percIgnoreAmpEnv", 0.0f}},
         attack,
         withParams(noWidth, {{"percIgnoreAmpEnv", 1.0f}}),
         attack},
        {"V16 percussion setting stays, version 23 percussion menu",
         16,
         {{"percIgnoreAmpEnv", 0.0f}, {"percSound", 1.0f}},
         {},
         withParams(noWidth, {{"percIgnoreAmpEnv", 0.0f}, {"percSound", click}}),
         {}},
        {"V17 percussion is in the version 28 menu",
         17,
         {{"percSound", 1.0f}},
         {},
         withParams(noWidth, {{"percSound", guitar1}}),
         {}},
        {"V17 mode 2.3 snaps to 2, then lands on 1",
         17,
         {{"spreadMode", 2.3f}, {"sidesWidth", 0.35f}, {"binauralWidth", 0.65f}},
         {},
         {{"spreadMode", 1.0f}, {"spreadWidth", 0.35f}},
         {}},
        {"V18 mode 2.3 stays on 2",
         18,
         {{"spreadMode", 2.3f}, {"sidesWidth", 0.35f}, {"binauralWidth", 0.65f}},
         {},
         {{"spreadMode", 2.0f}, {"spreadWidth", 0.65f}},
         {}},
        {"V18 mode of exactly 2 lands on 1",
         18,
         {{"spreadMode", 2.0f}, {"sidesWidth", 0.35f}, {"binauralWidth", 0.65f}},
         {},
         {{"spreadMode", 1.0f}, {"spreadWidth", 0.35f}},
         {}},
        {"V18 low mode becomes the width",
         18,
         {{"spreadMode", 0.6f}, {"spreadWidth", 0.9f}},
         {},
         {{"spreadMode", 0.0f}, {"spreadWidth", 0.6f}},
         {}},
        {"V18 negative low mode gives width 0",
         18,
         {{"spreadMode", -0.6f}},
         {},
         {{"spreadMode", 0.0f}, {"spreadWidth", 0.0f}},
         {}},
        {"V18 high mode goes to random",
         18,
         {{"spreadMode", 3.7f}, {"randomPanWidth", 0.4f}},
         {},
         {{"spreadMode", 4.0f}, {"spreadWidth", 0.4f}},
         {}},
        {"V18 mode not a number reads as 0",
         18,
         {{"spreadMode", std::numeric_limits<float>::quiet_NaN()}, {"spreadWidth", 0.9f}},
         {},
         {{"spreadMode", 0.0f}, {"spreadWidth", 0.0f}},
         {}},
        {"V19 mode stays, compressor attack cells go in order",
         19,
         {{"spreadMode", 2.3f}, {"binauralWidth", 0.65f}},
         comp,
         {{"spreadMode", 2.3f}, {"spreadWidth", 0.65f}},
         {{"velocity", "filterCutoff", 0.2f},
          {"joystick1y", "lfoRate", 0.1f},
          {"aftertouch", "fxCompCtrl2", 0.6f}}},
        {"V20 compressor attack cells stay, chorus goes",
         20,
         withParams(chorusKeys, {{"fxChorusRate", 0.5f}}),
         chorus,
         {{"fxChorusRate", 0.5f}, {"spreadWidth", 0.0f}},
         {{"velocity", "filterCutoff", 0.2f}, {"lfo", "fxChorusRate", 0.6f}}},
        {"V20 compressor cells stay", 20, {}, comp, noWidth, comp},
        {"V21 chorus stays, voice 1 retired table replaced", 21,
         withParams(chorusKeys, {{"voice1Shape", 41.0f}}), chorus,
         withParams(withParams(chorusKeys, noWidth), {{"voice1Shape", 0.0f}}), chorus},
        {"V22 voice 1 stays, percussion to today's library",
         22,
         {{"voice1Shape", 41.0f}, {"percSound", 14.0f}},
         {},
         withParams(noWidth, {{"voice1Shape", 41.0f}, {"percSound", white}}),
         {}},
        {"V23 percussion stays, panning width from its mode",
         23,
         {{"percSound", 14.0f}, {"spreadMode", 3.0f}, {"pingPongWidth", 0.2f}, {"sidesWidth", 0.7f}},
         {},
         {{"percSound", 14.0f}, {"spreadMode", 3.0f}, {"spreadWidth", 0.2f}},
         {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The table is constant and the migration edits its arguments, so each case works on
        // copies.
        ParamMap params = c.params;
        Cells cells = c.cells;
        migrateSynthPresetParams(c.version, params, cells);
        expectParamsNear(params, c.expected);
        EXPECT_EQ(cells, c.expectedCells);
    }
}

TEST(SynthPresetMigrations, DocumentsOfVersion24AndLaterAreLeftAsTheyAre)
{
    // Nearly all of these values would be changed by a step for older documents: percSound 14 up
    // to version 22, voice1Shape 41 up to 21, spreadMode 2.3 up to 18, fxDelayCtrl1 0.58 up to 13.
    // A step that ran by mistake would therefore show.
    const ParamMap params = {{"voice1Shape", 41.0f},  {"percSound", 14.0f},      {"spreadMode", 2.3f},
                             {"pingPongWidth", 0.2f}, {"fxChorusMix", 0.3f},     {"percIgnoreAmpEnv", 0.0f},
                             {"fxDelayCtrl1", 0.58f}, {"filterEnvAmount", 0.5f}, {"macroPercussion", 0.9f}};
    // Each destination here is renamed or dropped in some older version, the latest being
    // fxChorusMix at version 20.
    const Cells cells = {{"lfo", "ampEnvAttack", 0.4f},
                         {"lfo", "fxCompCtrl1", 0.4f},
                         {"lfo", "fxChorusMix", 0.4f},
                         {"lfo", "fxReverbCtrl1", 0.4f}};
    // 24 is the first version after the last step. The higher ones stand for documents from newer
    // programs, and the largest int shows that no calculation on the version wraps round to an old
    // one.
    for (int version : {24, 25, 40, std::numeric_limits<int>::max()})
    {
        SCOPED_TRACE(version);
        ParamMap migrated = params;
        Cells migratedCells = cells;
        migrateSynthPresetParams(version, migrated, migratedCells);
        // Exact comparison is right here because nothing may be recalculated. It also fails if
        // spreadWidth is added or pingPongWidth is removed.
        EXPECT_EQ(migrated, params);
        EXPECT_EQ(migratedCells, cells);
    }
}

TEST(SynthPresetMigrations, CellFiltersRemoveOnlyTheirDestinationsAndKeepTheOrder)
{
    // The cells to be dropped are scattered among others, so a change of order would be seen.
    // FxCompCtrl1 differs only in case and fxChorusMixer only in its ending, and both must stay: a
    // destination has to match as a whole name, including case.
    const Cells cells = {
        {"lfo", "fxCompCtrl1", 0.1f},      {"lfo", "filterCutoff", 0.2f},  {"lfo", "fxChorusCtrl1", 0.3f},
        {"velocity", "fxCompCtrl1", 0.4f}, {"lfo", "fxChorusCtrl2", 0.5f}, {"lfo2", "fxCompCtrl2", 0.6f},
        {"lfo", "fxChorusMix", 0.7f},      {"lfo", "macroChorus", 0.8f},   {"lfo", "FxCompCtrl1", 0.9f},
        {"lfo", "fxChorusMixer", 1.0f},    {"lfo", "ampEnvDecay", -0.1f}};
    struct Case
    {
        const char* name;
        void (*filter)(Cells&);
        Cells expected;
    };
    // Of the eleven cells the compressor filter removes two and leaves nine; the chorus filter
    // removes four, macroChorus among them, and leaves seven. Each filter must keep the cells that
    // only the other one removes.
    const Case cases[] = {
        {"compressor attack",
         dropCompAttackModCells,
         {{"lfo", "filterCutoff", 0.2f},
          {"lfo", "fxChorusCtrl1", 0.3f},
          {"lfo", "fxChorusCtrl2", 0.5f},
          {"lfo2", "fxCompCtrl2", 0.6f},
          {"lfo", "fxChorusMix", 0.7f},
          {"lfo", "macroChorus", 0.8f},
          {"lfo", "FxCompCtrl1", 0.9f},
          {"lfo", "fxChorusMixer", 1.0f},
          {"lfo", "ampEnvDecay", -0.1f}}},
        {"retired chorus",
         dropRetiredChorusModCells,
         {{"lfo", "fxCompCtrl1", 0.1f},
          {"lfo", "filterCutoff", 0.2f},
          {"velocity", "fxCompCtrl1", 0.4f},
          {"lfo2", "fxCompCtrl2", 0.6f},
          {"lfo", "FxCompCtrl1", 0.9f},
          {"lfo", "fxChorusMixer", 1.0f},
          {"lfo", "ampEnvDecay", -0.1f}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh copy for each filter, so the second one still finds the compressor cells that
        // the first has removed.
        Cells filtered = cells;
        c.filter(filtered);
        EXPECT_EQ(filtered, c.expected);
        // A preset without modulation is a normal input, so the filters must also cope with a list
        // that has nothing to search.
        Cells empty;
        c.filter(empty);
        EXPECT_TRUE(empty.empty());
    }
}

} // namespace
} // namespace zavrin
