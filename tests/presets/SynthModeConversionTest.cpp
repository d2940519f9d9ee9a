/*
 * Fills a SimplifiedMacroTargets by hand, converts it, and compares the three returned maps by
 * index: sound values in 0, filter values in 1, the envelope amount in 2. Expected filter numbers
 * come from approximateFilterForAdvanced itself, so the first test checks how results are placed
 * in the batches, not the approximation. The last test checks the starting values of the macros.
 */
#include "presets/SynthModeConversion.h"

#include "documents/KnobMigrations.h"

#include <gtest/gtest.h>

namespace
{

using zavrin::ParamID;
using zavrin::ParamMap;

// Reads the limit from the schema, so the expectation follows a change of range. The id must have
// a schema entry, because the pointer is used unchecked.
float rangeMax(ParamID id)
{
    return zavrin::paramSchemaFor(id)->maxValue;
}

TEST(SynthModeConversion, TheMacroTargetsBecomeAdvancedValuesInThreeBatches)
{
    zavrin::SimplifiedMacroTargets targets;
    targets.voice1Shape = 7;
    targets.percSound = 4;
    targets.voice2Octave = -1;
    targets.voice1Drift = true;
    targets.voice2Filter = false;
    targets.ampEnvRelease = 1.25f;
    targets.compReduction = 0.3f;
    targets.reverbCharacter = 0.6f;
    targets.delayTime = 0.2f;
    targets.filterEnvAmount = 0.5f;
    targets.filterEnabled = true;
    targets.lowpassHz = 1200.0f;

    const auto maps = zavrin::advancedParamsFromSimplifiedTargets(targets);
    const ParamMap& sound = maps[0];
    EXPECT_EQ(sound.at("voice1Shape"), 7.0f);
    EXPECT_EQ(sound.at("percSound"), 4.0f);
    EXPECT_EQ(sound.at("voice2Octave"), -1.0f);
    EXPECT_EQ(sound.at("voice1Drift"), 1.0f);
    EXPECT_EQ(sound.at("voice2Filter"), 0.0f);
    EXPECT_EQ(sound.at("ampEnvRelease"), 1.25f);
    // From here the key differs from the field name: compReduction arrives as fxCompMix,
    // reverbCharacter as fxReverbCtrl2, delayTime as fxDelayCtrl1.
    EXPECT_EQ(sound.at("fxCompMix"), 0.3f);
    EXPECT_EQ(sound.at("fxReverbCtrl2"), 0.6f);
    EXPECT_EQ(sound.at("fxDelayCtrl1"), 0.2f);
    // The cutoff belongs to the second batch, and the exact size below makes a stray or lost key
    // fail.
    EXPECT_EQ(sound.count("filterCutoff"), 0u);
    EXPECT_EQ(sound.size(), 38u);

    const zavrin::AdvancedFilterApproximation filter = zavrin::approximateFilterForAdvanced(targets);
    const ParamMap expectedFilter{{"filterCutoff", filter.cutoffHz},
                                  {"filterDrive", 0.0f},
                                  {"filterMode", static_cast<float>(filter.filterMode)},
                                  {"filterResonance", filter.resonance},
                                  {"filterStructure", 0.0f}};
    EXPECT_EQ(maps[1], expectedFilter);
    // The amount is rescaled against the approximated cutoff, not the 1200 Hz that was asked for.
    EXPECT_EQ(maps[2], (ParamMap{{"filterEnvAmount",
                                  zavrin::rescaleFixedWidthFilterEnvAmount(0.5f, filter.cutoffHz)}}));
}

TEST(SynthModeConversion, WithTheSimplifiedFilterOffTheAdvancedFilterIsWideOpen)
{
    zavrin::SimplifiedMacroTargets targets;
    targets.filterEnabled = false;
    // A cutoff well below the maximum, which must not show in the result while the filter is off.
    targets.lowpassHz = 800.0f;
    const ParamMap filter = zavrin::advancedParamsFromSimplifiedTargets(targets)[1];
    EXPECT_EQ(filter.at("filterMode"), 0.0f);
    EXPECT_EQ(filter.at("filterCutoff"), rangeMax(ParamID::filterCutoff));
    EXPECT_EQ(filter.at("filterResonance"), 0.0f);
}

TEST(SynthModeConversion, TheSimplifiedPageStartsFromEveryMacroAtItsDefault)
{
    const ParamMap defaults = zavrin::simplifiedMacroDefaults();
    EXPECT_EQ(defaults.size(), 12u);
    EXPECT_EQ(defaults.at("macroFilter"), 0.5f);
    EXPECT_EQ(defaults.at("macroAmpShape"), 0.5f);
    EXPECT_EQ(defaults.at("macroGrit"), 0.0f);
    EXPECT_EQ(defaults.at("macroSpaceEnable"), 1.0f);
    EXPECT_EQ(defaults.count("phraseQuantize"), 0u);
}

} // namespace
