/*
 * Checks the path from the macro parameters to the sound in simplified mode. Preparing an engine
 * fills its macro catalogue, the macros are resolved against that catalogue into targets, and a
 * control tick copies the targets into the voice and effect parameters that rendering uses. The
 * tests follow these stages in turn, and the last one renders blocks while counting allocations.
 * Simplified mode needs two flags here, one on the engine and one on its modulation matrix, and
 * the tests set both by hand.
 */
#include "EngineRig.h"

#include "engine/voices/SimplifiedMacros.h"
#include "engine/voices/VoiceLibraries.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zavrin
{
namespace
{

using test::EngineRig;

TEST(EngineSimplified, PrepareFillsTheMacroCatalogue)
{
    // Built without EngineRig, whose constructor already prepares the engine and would hide the
    // empty catalogue.
    const auto engine = std::make_unique<Engine>();
    EXPECT_EQ(engine->macroCatalog.percussionCount, 0); // empty until prepared
    engine->setDefaultParams();
    engine->prepare(48000.0, 512);
    const SimplifiedMacroCatalog& catalog = engine->macroCatalog;

    struct Position
    {
        const char* voice1;
        const char* voice2;
    };
    // Row p holds the two source tokens expected at voice position p, so the order of the rows
    // matters.
    const Position positions[kSimplifiedVoicePositions] = {
        {"sine", "saw"},
        {"vs_061_tine1", "spoon_guitar"},
        {"vs_048_ohhh", "saw"},
        {"vs_082_oboe", "triangle"},
        {"saw", "saw"},
        {"vs_071_ahhfem", "electric_celeste"},
        {"vs_055_wmreed", "electric_celeste"},
        {"vs_117_sine_2oct", "picked_upright"},
        {"vs_129_pulse_2oct", "roland_ep_09"},
    };
    for (int p = 0; p < kSimplifiedVoicePositions; ++p)
    {
        SCOPED_TRACE(p);
        const auto i = static_cast<std::size_t>(p);
        // A source the library lacks gives its first entry.
        EXPECT_EQ(catalog.voice1Choices[i], std::max(0, voice1IndexForToken(positions[p].voice1)));
        EXPECT_EQ(catalog.voice2Choices[i], std::max(0, voice2IndexForToken(positions[p].voice2)));
    }
    // The loop above would also pass if a token were missing and both sides fell back to 0. These
    // two checks prove that at least "vs_061_tine1" and "roland_ep_09" are found, and beyond the
    // first entry.
    EXPECT_GT(catalog.voice1Choices[1], 0);
    EXPECT_GT(catalog.voice2Choices[8], 0);

    const std::vector<int>& sounds = simplifiedPercussionSounds();
    ASSERT_EQ(catalog.percussionCount, std::min<int>(32, static_cast<int>(sounds.size())));
    // Stops here on an empty catalogue, since the loop below would then check nothing.
    ASSERT_GT(catalog.percussionCount, 0);
    EXPECT_EQ(catalog.percussionScale, 1.0f);
    for (int i = 0; i < catalog.percussionCount; ++i)
    {
        const auto index = static_cast<std::size_t>(i);
        EXPECT_EQ(catalog.percussionSounds[index], sounds[index]);
        EXPECT_EQ(catalog.percussionVolumes[index], simplifiedPercussionVolume(sounds[index]));
        EXPECT_EQ(catalog.percussionTrims[index], 1.0f);
    }
}

TEST(EngineSimplified, CurrentMacrosResolveFromTargetsWithoutModulation)
{
    EngineRig rig;
    Engine& engine = rig.engine;
    engine.phrases[0].subdivision = Subdivision::sixteenth; // steps of 1/8 s at 120 bpm
    rig.set(ParamID::macroFilter, 0.2f);
    engine.params.setTarget(ParamID::macroFilter, 0.9f); // still gliding towards 0.9
    engine.params.advance(ParamID::macroFilter, 10);
    // Full negative depth with the source at 1 and the smoothing snapped: if modulation leaked
    // into the result, the filter macro would be pulled well away from 0.9.
    engine.modMatrix.setCell(ModSource::lfo, ModDest::macroFilter, -1.0f);
    engine.modMatrix.setSource(ModSource::lfo, 1.0f);
    engine.modMatrix.snapSmoothing();

    // The expected input is built from target values, with 0.9 written out for the filter, so
    // neither the glide that began at 0.2 nor the LFO has a part in it.
    SimplifiedMacroValues values;
    values.voice = engine.params.targetValue(ParamID::macroVoice);
    values.percussion = engine.params.targetValue(ParamID::macroPercussion);
    values.filter = 0.9f;
    values.filterShape = engine.params.targetValue(ParamID::macroFilterShape);
    values.ampShape = engine.params.targetValue(ParamID::macroAmpShape);
    values.grit = engine.params.targetValue(ParamID::macroGrit);
    values.crush = engine.params.targetValue(ParamID::macroCrush);
    values.space = engine.params.targetValue(ParamID::macroSpace);
    values.filterEnable = engine.params.targetValue(ParamID::macroFilterEnable) >= 0.5f;
    values.gritEnable = engine.params.targetValue(ParamID::macroGritEnable) >= 0.5f;
    values.crushEnable = engine.params.targetValue(ParamID::macroCrushEnable) >= 0.5f;
    values.spaceEnable = engine.params.targetValue(ParamID::macroSpaceEnable) >= 0.5f;
    SimplifiedMacroTargets expected;
    // The step length in seconds: a 4-beat bar at 120 bpm lasts 240 / 120 = 2 s, and a sixteenth
    // of it 0.125 s.
    resolveSimplifiedMacros(values, engine.macroCatalog, 240.0 / 120.0 / 16.0, expected);

    const SimplifiedMacroTargets got = engine.resolveCurrentSimplifiedMacros();
    // Exact comparison of floats is right here, as both sides come from the same calculation with
    // equal inputs.
    EXPECT_EQ(got.lowpassHz, expected.lowpassHz);
    EXPECT_EQ(got.highpassHz, expected.highpassHz);
    EXPECT_EQ(got.voice1Shape, expected.voice1Shape);
    EXPECT_EQ(got.ampEnvRelease, expected.ampEnvRelease);
    EXPECT_EQ(got.reverbMix, expected.reverbMix);
}

TEST(EngineSimplified, TickTakesVoicesAndEffectsFromTheMacros)
{
    EngineRig rig;
    Engine& engine = rig.engine;
    engine.simplifiedMode = true;
    engine.modMatrix.simplified = true;
    // Switches and choices the advanced mode would obey.
    rig.set(ParamID::voice1Enable, 0.0f);
    rig.set(ParamID::voice2Enable, 0.0f);
    rig.set(ParamID::percEnable, 0.0f);
    rig.set(ParamID::fxReverbEnable, 0.0f);
    rig.set(ParamID::fxDelayEnable, 0.0f);
    rig.set(ParamID::fxReverbCtrl1, 0.0f); // the spring, in the advanced mode
    rig.set(ParamID::macroSpace, 0.8f);
    rig.set(ParamID::macroSpaceEnable, 1.0f);
    rig.set(ParamID::macroVoice, 0.5f);
    // All start as off, so finding them on at the end shows that the tick itself wrote them.
    engine.effectSwitchStates = {false, false, false, false, false};
    engine.resolveControl(kControlTickSamples);

    // Usable as the reference for the tick because the parameters were set without a glide and no
    // modulation cell was set.
    const SimplifiedMacroTargets targets = engine.resolveCurrentSimplifiedMacros();
    const VoiceParams& voice = engine.voiceParams;
    EXPECT_EQ(voice.voice1Shape, targets.voice1Shape);
    EXPECT_EQ(voice.voice1Volume, targets.voice1Volume);
    EXPECT_EQ(voice.voice2Volume, targets.voice2Volume);
    EXPECT_GT(voice.voice1Volume + voice.voice2Volume, 0.0f); // the voice switches are not consulted
    EXPECT_TRUE(voice.macroFilterActive);
    EXPECT_TRUE(voice.percEnabled);

    const EffectsParams& fx = engine.effectsParams;
    EXPECT_EQ(fx.reverbFamily, ReverbFamily::room);
    EXPECT_EQ(fx.reverbMix, targets.reverbMix);
    EXPECT_GT(fx.reverbMix, 0.0f);
    EXPECT_TRUE(fx.delayOn);
    for (bool on : engine.effectSwitchStates)
        EXPECT_TRUE(on);
}

TEST(EngineSimplified, MacroSoundRendersWithoutAllocating)
{
    EngineRig rig;
    Engine& engine = rig.engine;
    engine.simplifiedMode = true;
    engine.modMatrix.simplified = true;
    rig.set(ParamID::macroVoice, 0.3f);
    rig.set(ParamID::macroPercussion, 0.5f);
    rig.set(ParamID::macroSpace, 0.5f);
    rig.set(ParamID::macroGrit, 0.4f);
    engine.modMatrix.setCell(ModSource::lfo, ModDest::macroFilter, 0.5f);
    // One chord, a running phrase and 16 further blocks come before the count starts, so work done
    // only on first use is not measured.
    rig.render(512, test::scheduleOf({test::armEvent(0, 2)}));
    rig.startPhrase(0, 512);
    rig.renderFor(8192);
    // Room for the 100 blocks rendered below; without it the rig's own recording would grow and be
    // counted as allocations.
    for (auto& channel : rig.recorded)
        channel.reserve(channel.size() + 100 * 512);

    test::AllocationScope scope;
    // Every tenth block arms a chord, on pads 0, 10, 4, 14, 8, 2, 12, 6, 0 and 10. The schedules
    // are built inside the counted scope, so they must not allocate either.
    for (int b = 0; b < 100; ++b)
        rig.render(512, b % 10 == 0 ? test::scheduleOf({test::armEvent(0, b % 16)}) : PerformanceSchedule{});
    EXPECT_EQ(scope.count(), 0);
    // Together with the level check this keeps a silent engine, which would hardly need to
    // allocate, from passing.
    EXPECT_GT(rig.engine.synth.noteOnCount, 4u);
    EXPECT_GT(test::rms(rig.recorded[0]), 0.01);
    EXPECT_TRUE(test::allFinite(rig.recorded[0]));
}

} // namespace
} // namespace zavrin
