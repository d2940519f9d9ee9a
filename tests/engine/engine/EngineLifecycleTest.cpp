/*
 * Checks the engine's state at its edges: right after construction, after the defaults are set,
 * after prepare, and when render is called too early or with nothing to fill. Callers construct,
 * set the defaults, prepare and then render; the tests stop between these steps and read the
 * engine's fields directly. A bare Engine serves where the unprepared state matters, EngineRig
 * where a ready engine is needed. Several tests first put odd values into fields or buffers, so
 * that a reset or a write can be told from a value that was there all along.
 */
#include "EngineRig.h"

#include "engine/chords/DefaultChordBank.h"
#include "engine/phrases/PhraseGenerator.h"
#include "engine/voices/PercussionLibrary.h"
#include "engine/voices/VoiceLibraries.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zavrin
{
namespace
{

using test::EngineRig;

// A bare engine is inspected before setDefaultParams or prepare, so these are the values of
// construction alone. Minus one stands for none in notes, pads and pitch classes; zero could not,
// as it is a valid value for each of them.
TEST(Engine, StartsInTheFactoryState)
{
    const auto engine = std::make_unique<Engine>();

    EXPECT_TRUE(engine->playing);
    EXPECT_EQ(engine->polyphony, 4);
    EXPECT_FALSE(engine->simplifiedMode);
    EXPECT_FALSE(engine->metronomeEnabled);
    EXPECT_TRUE(engine->hostTransportEnabled);
    EXPECT_FALSE(engine->hostSyncEnabled);
    EXPECT_EQ(engine->hostBarBeats, 4.0);
    // The block limit is 0 until prepare sets it from the host's block size.
    EXPECT_EQ(engine->maxBlock, 0);
    EXPECT_EQ(engine->sampleRate, 48000.0f);
    EXPECT_EQ(engine->clockSampleRate, 48000.0);
    EXPECT_EQ(engine->tickPhase, 0);
    EXPECT_FLOAT_EQ(engine->limiterRelease, 0.999f);
    EXPECT_EQ(engine->limiterReduction, 0.0f);
    EXPECT_EQ(engine->params.rampSamples, 1.0f);
    EXPECT_EQ(engine->harmony.sampleRate, 48000.0);
    EXPECT_EQ(engine->harmony.frame.rootPitchClass, -1);
    EXPECT_EQ(engine->harmony.frame.timing.tempoBpm, 120.0f);
    EXPECT_EQ(engine->resolvedTempo, 120.0f);
    EXPECT_EQ(engine->effectsParams.reverbFamily, ReverbFamily::room);
    // A control tick replaces this -1, so a later test can read it to prove that no tick ran.
    EXPECT_EQ(engine->phrasePerformance.gateUnmodulated, -1.0f);
    for (bool on : engine->effectSwitchStates)
        EXPECT_TRUE(on); // the first tick resets no effect
    EXPECT_EQ(engine->lfo1.randomState, 0x9e3779b9u);
    EXPECT_EQ(engine->lfo2.randomState, 0x85ebca6bu);
    EXPECT_FALSE(engine->voicer.hasPrevious);
    EXPECT_EQ(engine->currentChord.rootPc, -1);
    EXPECT_EQ(engine->currentChord.formId, -1);
    EXPECT_EQ(engine->previewChord.count, 0);
    // Capture window and keyboard limit both start at the polyphony of 4; setPolyphony later moves
    // them along with it.
    EXPECT_EQ(engine->chordCapture.capacity, 4);
    EXPECT_EQ(engine->pianoInput.limit, 4);
    EXPECT_EQ(engine->pianoInput.voiceCount, 0);
    for (const DirectNoteSlot& slot : engine->pianoVoices)
    {
        EXPECT_EQ(slot.note, -1);
        EXPECT_EQ(noteHandleVoice(slot.handle), kNoSynthVoice);
        EXPECT_EQ(noteHandleSerial(slot.handle), 0u);
    }
    for (const DirectNoteSlot& slot : engine->captureVoices)
        EXPECT_EQ(slot.note, -1);
    EXPECT_TRUE(engine->chordUndoHistory.empty());
    EXPECT_TRUE(engine->phraseUndoHistory.empty());
    EXPECT_EQ(engine->outputPeak.load(), 0.0f);
    for (const MidiCcMap* map : {&engine->midiCcMap, &engine->midiNoteMap})
        for (int number = 0; number < MidiCcMap::kSize; ++number)
        {
            const MidiTarget target = map->target(number);
            EXPECT_EQ(target.type, MidiTargetType::none);
            EXPECT_EQ(target.pad, -1);
            EXPECT_EQ(target.toId(), "");
        }
    for (const EffectsLabParams* lab : {&engine->labSettings, &engine->labParams})
    {
        EXPECT_EQ(lab->harmonyHoldSeconds, 2.0f);
        EXPECT_EQ(lab->harmonyHarmonics, 8.0f);
        EXPECT_FALSE(lab->forceSympathize);
    }

    const auto factoryChords = defaultChordBank();
    const auto factoryPhrases = defaultPhraseBank();
    const auto factoryRealizations = makeBankRealizations(factoryChords);
    // Each of the 16 pads has realizations in three sizes, which must match those made from the
    // factory chord on the same pad.
    for (std::size_t pad = 0; pad < 16; ++pad)
    {
        SCOPED_TRACE(pad);
        EXPECT_TRUE(engine->chords[pad] == factoryChords[pad]);
        EXPECT_TRUE(engine->phrases[pad] == factoryPhrases[pad]);
        for (std::size_t size = 0; size < 3; ++size)
        {
            const ChordCore& got = engine->chordRealizations[pad].entries[size];
            const ChordCore& want = factoryRealizations[pad].entries[size];
            EXPECT_EQ(got.count, want.count);
            EXPECT_EQ(got.notes, want.notes);
        }
    }
}

TEST(Engine, DefaultParametersTakeEffectAtOnce)
{
    const auto engine = std::make_unique<Engine>();
    // Built with every parameter at 0 until the defaults are set.
    EXPECT_EQ(engine->params.targetValue(ParamID::globalTempo), 0.0f);

    // One parameter is written and advanced first, so setDefaultParams has to replace values
    // already in use as well as fill in untouched zeros.
    engine->params.setTarget(ParamID::filterCutoff, 123.0f);
    engine->params.advance(ParamID::filterCutoff, 1);
    engine->setDefaultParams();

    const ParamSchema* rows = paramRegistry();
    for (int i = 0; i < paramRegistrySize(); ++i)
    {
        SCOPED_TRACE(rows[i].serializedName);
        // The stores are indexed by parameter id, not by the row's place in the registry.
        const auto index = static_cast<std::size_t>(rows[i].id);
        EXPECT_EQ(engine->params.target[index].load(), rows[i].defaultValue);
        EXPECT_EQ(engine->params.current[index].load(), rows[i].defaultValue);
        EXPECT_EQ(engine->params.lastTarget[index].load(), rows[i].defaultValue);
        // With current equal to target and no step left, there is no glide from 0 up to the
        // default when playing begins.
        EXPECT_EQ(engine->params.step[index].load(), 0.0f);
    }
}

TEST(Engine, PrepareSetsBlockLimitGlideLengthAndLimiter)
{
    struct Case
    {
        const char* name;
        double sampleRate;
        int blockSize;
        // The glide lasts 20 ms: 44100 * 0.02 = 882 samples and 8000 * 0.02 = 160. At 40 Hz that
        // would be 0.8, which is raised to one whole sample.
        float rampSamples;
        // The host's block size, cut down to at most 8192: 16384 becomes 8192, while 64 stays 64.
        int maxBlock;
    };
    const Case cases[] = {
        {"44.1 kHz, oversized blocks", 44100.0, 16384, 882.0f, 8192},
        {"8 kHz, small blocks", 8000.0, 64, 160.0f, 64},
        {"48 kHz", 48000.0, 512, 960.0f, 512},
        {"a rate too low for a whole glide sample", 40.0, 256, 1.0f, 256},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto engine = std::make_unique<Engine>();
        engine->setDefaultParams();
        // Left-over clock, bar, limiter and sequencer values, as from an earlier run: prepare must
        // return each of them to zero.
        engine->tickPhase = 7;
        engine->playedSamples = 1234;
        engine->barBeat = 2.5;
        engine->limiterReduction = 0.5f;
        engine->sequencer.stepDuration = 100.0;
        engine->sequencer.gateSamples = 50.0;
        engine->prepare(c.sampleRate, c.blockSize);

        EXPECT_EQ(engine->maxBlock, c.maxBlock);
        EXPECT_FLOAT_EQ(engine->params.rampSamples, c.rampSamples);
        EXPECT_EQ(engine->sampleRate, static_cast<float>(c.sampleRate));
        EXPECT_EQ(engine->clockSampleRate, c.sampleRate);
        EXPECT_EQ(engine->sequencer.sampleRate, c.sampleRate);
        EXPECT_EQ(engine->harmony.sampleRate, c.sampleRate);
        EXPECT_EQ(engine->tickPhase, 0);
        EXPECT_EQ(engine->playedSamples, 0u);
        EXPECT_EQ(engine->barBeat, 0.0);
        EXPECT_EQ(engine->sequencer.stepDuration, 0.0);
        EXPECT_EQ(engine->sequencer.gateSamples, 0.0);
        EXPECT_EQ(engine->limiterReduction, 0.0f);
        // The limiter's gain reduction falls to -60 dB of itself in 230 ms at every rate (to the
        // nearest sample).
        float reduction = 1.0f;
        int samples = 0;
        // Counts the multiplications that take 1.0 down to 0.001. The cap of ten seconds' worth of
        // samples ends the loop if the factor does not shrink the value.
        while (reduction > 1e-3f && samples < 10 * static_cast<int>(c.sampleRate))
        {
            reduction *= engine->limiterRelease;
            ++samples;
        }
        // The slack of one sample period matters at low rates: at 40 Hz the fall takes 10 samples,
        // or 0.25 s, which is 0.02 s over but within 1/40 s.
        EXPECT_NEAR(samples / c.sampleRate, 0.2303, 0.0005 + 1.0 / c.sampleRate);
        EXPECT_EQ(engine->voice1Wavetables.slotCount(), voice1MultisampleBase() - 4);
        EXPECT_EQ(engine->voice2Wavetables.slotCount(), voice2MultisampleBase() - 4);
        EXPECT_EQ(engine->percussionSamples.slotCount(), percussionSampleSlotCount());
        EXPECT_EQ(engine->voice1Samples.slotCount(), voice1SampleSlotCount());
        EXPECT_EQ(engine->voice2Samples.slotCount(), voice2SampleSlotCount());
    }
}

TEST(Engine, PrepareAgainKeepsPadsParametersMatrixAndImprovisationSeed)
{
    EngineRig rig;
    Engine& engine = rig.engine;
    Chord chord = engine.chords[3];
    engine.chords[0] = chord;
    rig.set(ParamID::filterCutoff, 1234.0f);
    engine.modMatrix.setCell(ModSource::lfo, ModDest::fxReverbMix, 0.5f);
    const std::uint32_t firstDraw = engine.sequencer.improviseRng.nextU32();
    // After two draws, a generator that merely carried on would give its third value, not
    // firstDraw.
    engine.sequencer.improviseRng.nextU32();

    engine.prepare(44100.0, 256);

    EXPECT_TRUE(engine.chords[0] == chord);
    EXPECT_EQ(engine.params.targetValue(ParamID::filterCutoff), 1234.0f);
    EXPECT_EQ(engine.modMatrix.amount(ModSource::lfo, ModDest::fxReverbMix), 0.5f);
    // The improvisation starts from the same seed after every prepare.
    EXPECT_EQ(engine.sequencer.improviseRng.nextU32(), firstDraw);
}

TEST(Engine, RenderBeforePrepareWritesSilenceAndChangesNothing)
{
    const auto engine = std::make_unique<Engine>();
    engine->setDefaultParams();
    engine->hostRestartPending = true;
    // Non-zero samples, so that the zeros checked below must have been written by render.
    std::vector<float> left(256, 0.5f);
    std::vector<float> right(256, -0.5f);
    float* channels[] = {left.data(), right.data()};
    const AudioBlock block{channels, 2, 256};
    // The arm event at offset 0 must stay unplayed: the sequencer remains unarmed and the result
    // entry keeps the status nothing.
    const PerformanceSchedule schedule = test::scheduleOf({test::armEvent(0, 0)});
    ChordPressResult results;

    engine->render(block, schedule, &results);

    EXPECT_TRUE(std::all_of(left.begin(), left.end(), [](float v) { return v == 0.0f; }));
    EXPECT_TRUE(std::all_of(right.begin(), right.end(), [](float v) { return v == 0.0f; }));
    EXPECT_EQ(engine->tickPhase, 0);
    EXPECT_EQ(engine->playedSamples, 0u);
    // The pending restart is kept, not used up by a block that played nothing.
    EXPECT_TRUE(engine->hostRestartPending);
    EXPECT_FALSE(engine->sequencer.chordArmed);
    EXPECT_EQ(results.entries[0].status, ChordPressStatus::nothing);
    EXPECT_EQ(engine->phrasePerformance.gateUnmodulated, -1.0f); // no control tick ran
}

TEST(Engine, RenderWithoutChannelsOrSamplesDoesNothing)
{
    EngineRig rig;
    std::vector<float> left(64, 0.5f);
    float* channels[] = {left.data()};
    const PerformanceSchedule schedule = test::scheduleOf({test::armEvent(0, 0)});

    // No channels, then no samples. Unlike a render before prepare, this leaves the buffer as it
    // was, here at 0.5.
    rig.engine.render(AudioBlock{channels, 0, 64}, schedule, nullptr);
    rig.engine.render(AudioBlock{channels, 1, 0}, schedule, nullptr);

    EXPECT_EQ(left[0], 0.5f);
    EXPECT_FALSE(rig.engine.sequencer.chordArmed);
    EXPECT_EQ(rig.engine.tickPhase, 0);
}

} // namespace
} // namespace zavrin
