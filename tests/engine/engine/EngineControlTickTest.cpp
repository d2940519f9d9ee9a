/*
 * Checks what the engine's control tick resolves from its parameters: glides, tempo, effect
 * switches, voice settings, held notes and LFOs. Tests set parameters through a rig, then either
 * call the tick alone through ticks() or render audio when notes, effects or per-sample glides
 * matter, and read the engine's resolved records directly. In these tests rig.set puts a value in
 * place without a glide, while params.setTarget starts one, so choosing the wrong call changes
 * what a test measures. Fresh rigs are built for the separate cases, so no engine state carries
 * over between them.
 */
#include "EngineRig.h"

#include "engine/voices/VoiceLibraries.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

namespace zavrin
{
namespace
{

using test::armEvent;
using test::EngineRig;
using test::rms;
using test::scheduleOf;

// Advances the control side alone, in whole ticks and without rendering audio. Fifteen ticks cover
// 480 samples, so one tick is 32 samples; counts below follow from that.
void ticks(Engine& engine, int count)
{
    for (int i = 0; i < count; ++i)
        engine.resolveControl(kControlTickSamples);
}

TEST(EngineControlTick, CutoffGlidesAlongAStraightLineAndRestartsFromWhereItIs)
{
    EngineRig rig;
    Engine& engine = rig.engine;
    engine.params.setTarget(ParamID::filterCutoff, 1000.0f);

    // The cutoff starts at 9000, so halfway along a straight line to 1000 it is (9000 + 1000) / 2
    // = 5000.
    ticks(engine, 15); // half of the 960-sample glide
    EXPECT_NEAR(engine.voiceParams.filterCutoff, 5000.0f, 0.05f);
    ticks(engine, 15);
    EXPECT_EQ(engine.voiceParams.filterCutoff, 1000.0f);
    // Arrival must be exact and must clear the step, or later ticks would carry the value past its
    // target.
    EXPECT_EQ(engine.params.step[static_cast<std::size_t>(ParamID::filterCutoff)].load(), 0.0f);

    // A new target half-way through a glide starts a whole new glide from the value reached.
    engine.params.setTarget(ParamID::filterCutoff, 9000.0f);
    ticks(engine, 15);
    const float reached = engine.voiceParams.filterCutoff;
    EXPECT_NEAR(reached, 5000.0f, 0.05f);
    engine.params.setTarget(ParamID::filterCutoff, 3000.0f);
    // Starting from about 5000, half of a new full-length glide gives (5000 + 3000) / 2 = 4000.
    // Had the new target only used up the 15 ticks left of the old glide, the cutoff would already
    // be at 3000 here.
    ticks(engine, 15);
    EXPECT_NEAR(engine.voiceParams.filterCutoff, (reached + 3000.0f) / 2.0f, 0.2f);
    ticks(engine, 15);
    EXPECT_EQ(engine.voiceParams.filterCutoff, 3000.0f);
    EXPECT_NEAR(engine.voiceParams.filterCutoffNormalized,
                paramRawToNormalized(ParamID::filterCutoff, 3000.0f), 1e-6f);
}

TEST(EngineControlTick, CutoffMappingFollowsEveryCutoffOfAGlideAndAReturn)
{
    // The mapping is kept from tick to tick while the cutoff stays: along glides, at rest, and back
    // at a value it had before, it must be the mapping of this tick's cutoff, bit for bit.
    EngineRig rig;
    Engine& engine = rig.engine;
    // The repeated 1000 covers a cutoff at rest, and the later 1000 and 3000 return to values
    // already mapped once, where a stale kept mapping would show.
    const float targets[] = {1000.0f, 1000.0f, 3000.0f, 1000.0f, 20.0f, 20000.0f, 3000.0f};
    for (const float target : targets)
    {
        SCOPED_TRACE(target);
        engine.params.setTarget(ParamID::filterCutoff, target);
        // A glide takes 30 ticks, so 32 include two at rest on the target.
        for (int tick = 0; tick < 32; ++tick)
        {
            engine.resolveControl(kControlTickSamples);
            // Comparing bits rather than values with a tolerance catches a mapping left over from
            // a neighbouring tick, which could differ by very little.
            ASSERT_EQ(std::bit_cast<std::uint32_t>(engine.voiceParams.filterCutoffNormalized),
                      std::bit_cast<std::uint32_t>(
                          paramRawToNormalized(ParamID::filterCutoff, engine.voiceParams.filterCutoff)))
                << "tick " << tick;
        }
        EXPECT_EQ(engine.voiceParams.filterCutoff, target);
    }
}

TEST(EngineControlTick, MasterVolumeGlidesSampleBySampleOverTheWholeRamp)
{
    EngineRig rig(44100.0, 512);
    rig.set(ParamID::masterVolume, 1.0f);
    rig.engine.params.setTarget(ParamID::masterVolume, 0.0f);
    // 441 is not a multiple of the 32-sample tick (13 ticks and 25 samples), so a volume that
    // moved only once per tick would miss the midpoint. One sample's step is 1/882, about 0.0011,
    // so the 1e-4 tolerance also catches an error of a single sample.
    rig.render(441); // half the 882-sample ramp
    EXPECT_NEAR(rig.engine.params.currentValue(ParamID::masterVolume), 0.5f, 1e-4f);
    rig.render(441);
    EXPECT_EQ(rig.engine.params.currentValue(ParamID::masterVolume), 0.0f);
}

TEST(EngineControlTick, TempoFollowsTheHostOnlyWhenItReportsOne)
{
    struct Case
    {
        const char* name;
        bool sync;
        double hostTempo;
        float expected;
    };
    // A host tempo of 0 means that none is reported, so even with sync on the parameter's 140 must
    // win.
    const Case cases[] = {
        {"host tempo 0 with sync", true, 0.0, 140.0f},
        {"host tempo with sync", true, 97.5, 97.5f},
        {"host tempo without sync", false, 97.5, 140.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EngineRig rig;
        rig.set(ParamID::globalTempo, 140.0f);
        rig.engine.hostSyncEnabled = c.sync;
        rig.engine.hostTempo = c.hostTempo;
        ticks(rig.engine, 1);
        EXPECT_EQ(rig.engine.resolvedTempo, c.expected);
        // The harmony frame must carry the same tempo as the engine, so both are checked after the
        // one tick.
        EXPECT_EQ(rig.engine.harmony.frame.timing.tempoBpm, c.expected);
        EXPECT_EQ(rig.engine.resolvedTempoBpm(), c.expected);
    }

    // The tick uses the glided tempo, the query reports the target.
    EngineRig rig;
    rig.engine.params.setTarget(ParamID::globalTempo, 180.0f);
    // Three ticks are 96 samples: enough for the glide to have left its start, too few for it to
    // arrive.
    ticks(rig.engine, 3);
    EXPECT_GT(rig.engine.resolvedTempo, 120.0f);
    EXPECT_LT(rig.engine.resolvedTempo, 180.0f);
    EXPECT_EQ(rig.engine.resolvedTempoBpm(), 180.0f);
}

TEST(EngineControlTick, ReverbFamilyFollowsTheUnmodulatedSpace)
{
    struct Case
    {
        float space;
        ReverbFamily family;
    };
    // The borders 0.0625 and 0.1875 are exact in a float, so these pairs pin down that a border
    // value belongs to the family above it.
    const Case cases[] = {{0.0f, ReverbFamily::spring},   {0.0624f, ReverbFamily::spring},
                          {0.0625f, ReverbFamily::plate}, {0.1874f, ReverbFamily::plate},
                          {0.1875f, ReverbFamily::room},  {1.0f, ReverbFamily::room}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.space);
        EngineRig rig;
        rig.set(ParamID::fxReverbCtrl1, c.space);
        // The matrix moves the space, but the family comes from the parameter itself.
        rig.engine.modMatrix.setCell(ModSource::lfo, ModDest::fxReverbCtrl1, 1.0f);
        // Only one tick follows, so the new cell has to act at full depth at once; otherwise the
        // modulation might be too small to put the family to the test.
        rig.engine.modMatrix.snapSmoothing();
        ticks(rig.engine, 1);
        EXPECT_EQ(rig.engine.effectsParams.reverbFamily, c.family);
    }
}

TEST(EngineControlTick, LabSettingsFollowTheSympathizeSwitch)
{
    EngineRig rig;
    rig.set(ParamID::fxSympathize, 1.0f);
    ticks(rig.engine, 1);
    EXPECT_TRUE(rig.engine.labParams.forceSympathize);
    // The switch is applied to the resolved copy only. Writing it back into the settings would
    // leave sympathize forced after the switch goes off.
    EXPECT_FALSE(rig.engine.labSettings.forceSympathize);
    EXPECT_EQ(rig.engine.labParams.harmonyHoldSeconds, rig.engine.labSettings.harmonyHoldSeconds);
    rig.set(ParamID::fxSympathize, 0.0f);
    ticks(rig.engine, 1);
    EXPECT_FALSE(rig.engine.labParams.forceSympathize);
}

TEST(EngineControlTick, SwitchedOffEffectsPlayNothing)
{
    EngineRig rig;
    // The mixes are well above zero, so the zeros expected below can come only from the switches.
    rig.set(ParamID::fxCompMix, 0.5f);
    rig.set(ParamID::fxSatMix, 0.5f);
    rig.set(ParamID::fxCrushMix, 0.5f);
    rig.set(ParamID::fxDelayMix, 0.5f);
    rig.set(ParamID::fxReverbMix, 0.5f);
    for (ParamID id : {ParamID::fxCompEnable, ParamID::fxSatEnable, ParamID::fxCrushEnable,
                       ParamID::fxDelayEnable, ParamID::fxReverbEnable})
        rig.set(id, 0.0f);
    ticks(rig.engine, 1);
    const EffectsParams& fx = rig.engine.effectsParams;
    EXPECT_EQ(fx.compReduction, 0.0f);
    EXPECT_EQ(fx.satAmount, 0.0f);
    EXPECT_EQ(fx.crushMix, 0.0f);
    EXPECT_EQ(fx.delayMix, 0.0f);
    EXPECT_EQ(fx.reverbMix, 0.0f);
    EXPECT_FALSE(fx.delayOn);
    for (bool on : rig.engine.effectSwitchStates)
        EXPECT_FALSE(on);

    rig.set(ParamID::fxDelayEnable, 1.0f);
    rig.engine.restoreRevision.store(3);
    ticks(rig.engine, 1);
    // The mix parameter kept its 0.5 while the effect was off, so switching on brings it back
    // without setting it again.
    EXPECT_EQ(rig.engine.effectsParams.delayMix, 0.5f);
    EXPECT_TRUE(rig.engine.effectsParams.delayOn);
    EXPECT_EQ(rig.engine.effectsParams.restoreRevision, 3u);
}

// The reverb tail left in the room after a short chord, measured a while after the notes ended.
double reverbTailAfterToggle(bool toggleOff, bool setOnAgain)
{
    EngineRig rig;
    rig.set(ParamID::fxReverbMix, 1.0f);
    rig.set(ParamID::fxReverbCtrl1, 0.9f); // a large room
    rig.set(ParamID::ampEnvRelease, 0.01f);
    ChordPressResult results;
    rig.render(512, scheduleOf({armEvent(0, 0, 127.0f)}), &results);
    rig.renderFor(4096);
    // The release names its press by the id that the arming render wrote into results, so the two
    // renders must stay in this order.
    rig.render(512, scheduleOf({test::disarmEvent(0, results.entries[0].pressId)}));
    rig.renderFor(4800); // the voices have ended; the room still rings

    if (toggleOff)
    {
        rig.set(ParamID::fxReverbEnable, 0.0f);
        // The engine has to run while the switch is off. Setting 0 and then 1 with no render
        // between them would leave the tick nothing to notice.
        rig.render(64);
        rig.set(ParamID::fxReverbEnable, 1.0f);
    }
    else if (setOnAgain)
    {
        rig.set(ParamID::fxReverbEnable, 1.0f); // already on
    }
    // Lets the switch take effect before the measured block. The toggled run is 64 samples longer
    // than the other two, far too little for natural decay to explain the drop the test asks for.
    rig.render(64);
    rig.render(2048);
    return rms(rig.channels[0]);
}

TEST(EngineControlTick, AnEffectSwitchedOnStartsFromSilence)
{
    const double untouched = reverbTailAfterToggle(false, false);
    const double onAgain = reverbTailAfterToggle(false, true);
    const double toggled = reverbTailAfterToggle(true, false);
    EXPECT_GT(untouched, 1e-4);
    // Both runs render the same blocks with the same events, so exact equality is a fair demand.
    EXPECT_EQ(onAgain, untouched); // switching on what is on resets nothing
    EXPECT_LT(toggled, untouched * 0.05);
}

TEST(EngineControlTick, VoiceSwitchesSilenceTheirVoiceWhateverTheMatrixSays)
{
    EngineRig rig;
    rig.set(ParamID::voice1Volume, 1.0f);
    rig.set(ParamID::voice2Volume, 1.0f);
    rig.set(ParamID::voice2Enable, 0.0f);
    // Full velocity at full depth pushes voice 2's volume up, so the zero below holds only if the
    // switch has the last word over the matrix.
    rig.engine.modMatrix.setCell(ModSource::velocity, ModDest::voice2Volume, 1.0f);
    rig.engine.modMatrix.snapSmoothing();
    rig.engine.synth.chordVelocity = 1.0f;
    ticks(rig.engine, 2);
    EXPECT_EQ(rig.engine.voiceParams.voice2Volume, 0.0f);
    EXPECT_EQ(rig.engine.voiceParams.voice1Volume, 1.0f);

    rig.set(ParamID::voice2Enable, 1.0f);
    rig.set(ParamID::voice1Enable, 0.0f);
    ticks(rig.engine, 1);
    // The matrix still acts on this volume, so the test asks only that it is above zero, not for
    // an exact value.
    EXPECT_GT(rig.engine.voiceParams.voice2Volume, 0.0f);
    EXPECT_EQ(rig.engine.voiceParams.voice1Volume, 0.0f);
}

TEST(EngineControlTick, VoiceRecordCarriesTheBanksAndTheChosenInstrument)
{
    EngineRig rig;
    Engine& engine = rig.engine;
    const int sampled = voice2MultisampleBase();
    // Stops the test before the library is indexed with this position further down.
    ASSERT_LT(sampled, static_cast<int>(voice2Library().size()));
    rig.set(ParamID::voice2Shape, static_cast<float>(sampled));
    rig.set(ParamID::voice1Drift, 1.0f);
    rig.set(ParamID::percIgnoreAmpEnv, 0.0f);
    rig.set(ParamID::percEnable, 0.0f);
    ticks(engine, 1);

    const VoiceParams& voice = engine.voiceParams;
    const VoiceLibraryEntry& entry = voice2Library()[static_cast<std::size_t>(sampled)];
    EXPECT_EQ(voice.voice2Instrument, entry.instrument);
    EXPECT_EQ(voice.voice2InstrumentGain, entry.gainTrim);
    EXPECT_EQ(voice.voice2SampleSlot, entry.firstSampleSlot);
    EXPECT_EQ(voice.voice1Instrument, nullptr); // an oscillator
    EXPECT_EQ(voice.voice1InstrumentGain, 0.0f);
    EXPECT_EQ(voice.voice1Vintage, 1.0f);
    EXPECT_TRUE(voice.percIgnoreAmpEnv);
    EXPECT_FALSE(voice.percEnabled);
    // The record points at the engine's own banks instead of holding copies, so it must not be
    // used after the engine is gone.
    EXPECT_EQ(voice.voice1Wavetables, &engine.voice1Wavetables);
    EXPECT_EQ(voice.voice2Samples, &engine.voice2Samples);
    EXPECT_EQ(voice.percussionSamples, &engine.percussionSamples);
    EXPECT_EQ(engine.phrasePerformance.gateUnmodulated, engine.params.targetValue(ParamID::phraseGate));
}

TEST(EngineControlTick, HeldNotesKeepTheTwelveLowest)
{
    EngineRig rig;
    Engine& engine = rig.engine;
    engine.synth.setChordSize(6); // all eighteen voices may take notes
    for (int i = 0; i < 12; ++i)
        engine.synth.noteOn(60 + 2 * i, 0.8f, i, 12);
    // With 60, 62 and so on up to 82 already held, this makes thirteen notes for a list of twelve.
    // The newest note is also the lowest, so it must push out 82 rather than be refused for coming
    // late.
    engine.synth.noteOn(40, 0.8f, 12, 13);
    ticks(engine, 40); // past the tracker's debounce

    const HeldNoteList& held = engine.harmony.frame.heldNotes;
    ASSERT_EQ(held.count, 12);
    EXPECT_EQ(held.notes[0], 40);
    EXPECT_EQ(held.notes[11], 60 + 2 * 10); // the highest note, 82, left the list
    // Strictly rising order also rules out duplicates.
    for (int i = 1; i < held.count; ++i)
        EXPECT_LT(held.notes[static_cast<std::size_t>(i - 1)], held.notes[static_cast<std::size_t>(i)]);
}

TEST(EngineControlTick, HarmonyFollowsTheArmedChord)
{
    EngineRig rig;
    Engine& engine = rig.engine;
    rig.render(512, scheduleOf({armEvent(0, 0)}));
    // Gives the held notes time to pass the tracker's debounce before the harmony frame is read.
    rig.renderFor(2048);
    ASSERT_TRUE(engine.sequencer.chordArmed);
    EXPECT_TRUE(engine.harmony.frame.latched);
    EXPECT_EQ(engine.harmony.frame.rootPitchClass, engine.chords[0].rootPc);
    EXPECT_GT(engine.harmony.frame.heldNotes.count, 0);
}

TEST(EngineControlTick, LfosRunOnlyWhileSomethingPlays)
{
    EngineRig rig;
    Engine& engine = rig.engine;
    rig.set(ParamID::lfoRate, 0.0f); // a thirty-second note per cycle
    // With nothing playing, even a hundred ticks at this fast rate must leave the position at
    // exactly zero.
    ticks(engine, 100);
    EXPECT_EQ(engine.lfo1.beatPosition, 0.0);

    rig.render(512, scheduleOf({armEvent(0, 0)}));
    rig.renderFor(4096);
    EXPECT_GT(engine.lfo1.beatPosition, 0.0);
    EXPECT_GT(engine.lfo2.beatPosition, 0.0);
    // The LFO swings between -1 and 1 while the matrix source runs from 0 to 1: -1 becomes 0, 0
    // becomes 0.5 and 1 stays 1.
    EXPECT_EQ(engine.modMatrix.source(ModSource::lfo), 0.5f * engine.lfo1.value + 0.5f);
    EXPECT_EQ(engine.modMatrix.source(ModSource::velocity), engine.synth.chordVelocity);
}

} // namespace
} // namespace zavrin
