// The embedded audio installed into a whole engine, the way the processor prepares it.

#include "app/assets/EngineAudioInstall.h"
#include "engine/core/ParamRegistry.h"
#include "engine/core/SharedFloats.h"
#include "engine/engine/Engine.h"
#include "engine/voices/PercussionLibrary.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

using namespace zavrin;

namespace
{

std::unique_ptr<Engine> preparedEngine()
{
    auto engine = std::make_unique<Engine>();
    engine->setDefaultParams();
    engine->prepare(48000.0, 512);
    return engine;
}

// Presses chord pad 1 with only the reverb's wet signal sounding for `pressSeconds`, then renders
// on; returns the RMS of the output between `fromSeconds` and `toSeconds`.
double springTailRms(Engine& engine, double pressSeconds, double fromSeconds, double toSeconds)
{
    engine.params.setImmediate(ParamID::fxReverbCtrl1, 0.03f); // the spring family
    engine.params.setImmediate(ParamID::fxReverbMix, 1.0f);
    engine.params.setImmediate(ParamID::ampEnvRelease, 0.05f);

    std::vector<float> left(512);
    std::vector<float> right(512);
    std::array<float*, 2> channels = {left.data(), right.data()};
    AudioBlock block{channels.data(), 2, 512};
    double sum = 0.0;
    long counted = 0;
    std::uint32_t pressId = 0;
    const long total = static_cast<long>(toSeconds * 48000.0) / 512;
    for (long b = 0; b < total; ++b)
    {
        PerformanceSchedule schedule;
        if (b == 0)
        {
            schedule.events[0].type = PerformanceEventType::armChord;
            schedule.events[0].velocity = 110.0f;
            schedule.count = 1;
        }
        if (b == static_cast<long>(pressSeconds * 48000.0) / 512)
        {
            schedule.events[0].type = PerformanceEventType::disarmChordPress;
            schedule.events[0].pressId = pressId;
            schedule.count = 1;
        }
        ChordPressResult results;
        engine.render(block, schedule, &results);
        if (b == 0)
            pressId = results.entries[0].pressId;
        if (b * 512 >= static_cast<long>(fromSeconds * 48000.0))
        {
            for (int i = 0; i < 512; ++i)
                sum += static_cast<double>(left[static_cast<std::size_t>(i)]) *
                       left[static_cast<std::size_t>(i)];
            counted += 512;
        }
    }
    return counted > 0 ? std::sqrt(sum / static_cast<double>(counted)) : 0.0;
}

} // namespace

TEST(EngineAudioInstall, FillsEveryBankSlotAndTheSpringOnce)
{
    auto engine = preparedEngine();
    const EmbeddedAudioInstallResult first = installEmbeddedAudio(*engine);
    EXPECT_TRUE(first.complete());
    EXPECT_EQ(first.wavetablesInstalled, (voice1MultisampleBase() - 4) + (voice2MultisampleBase() - 4));
    EXPECT_EQ(first.recordingsInstalled, voice1SampleSlotCount() + voice2SampleSlotCount());
    EXPECT_EQ(first.percussionInstalled, percussionSampleSlotCount());
    EXPECT_TRUE(first.springImpulseInstalled);
    EXPECT_TRUE(first.springImpulsePresent);

    for (int slot = 0; slot < engine->voice1Wavetables.slotCount(); ++slot)
    {
        SCOPED_TRACE(slot);
        const float* table = engine->voice1Wavetables.mipFor(slot, 0.001f);
        ASSERT_NE(table, nullptr);
        EXPECT_TRUE(std::any_of(table, table + kWavetableLength, [](float v) { return v != 0.0f; }));
    }
    for (int slot = 0; slot < engine->voice2Samples.slotCount(); ++slot)
        EXPECT_GT(engine->voice2Samples.lengthSamples(slot), 0) << "slot " << slot;
    for (int slot = 0; slot < engine->percussionSamples.slotCount(); ++slot)
        EXPECT_GT(engine->percussionSamples.lengthSamples(slot), 0) << "percussion slot " << slot;

    // Preparing again for another rate keeps the banks and the response; installing again fills
    // the banks anew but leaves the spring's response alone.
    engine->prepare(44100.0, 256);
    EXPECT_GT(engine->voice2Samples.lengthSamples(0), 0);
    const EmbeddedAudioInstallResult second = installEmbeddedAudio(*engine);
    EXPECT_TRUE(second.complete());
    EXPECT_FALSE(second.springImpulseInstalled);
    EXPECT_TRUE(second.springImpulsePresent);
}

TEST(EngineAudioInstall, EnginesOfOneProcessShareTheMaterialAndTheLastOneReleasesIt)
{
    const std::size_t before = sharedMaterialBytes();
    auto first = preparedEngine();
    ASSERT_TRUE(installEmbeddedAudio(*first).complete());
    const std::size_t withOne = sharedMaterialBytes();
    // Every recording and table of the banks, at least 50 MB of 16-bit samples.
    EXPECT_GT(withOne - before, std::size_t{50} << 20);

    // A second processor's engine, at another rate, installs everything and adds nothing.
    auto second = std::make_unique<Engine>();
    second->setDefaultParams();
    second->prepare(44100.0, 256);
    ASSERT_TRUE(installEmbeddedAudio(*second).complete());
    EXPECT_EQ(sharedMaterialBytes(), withOne);
    for (int slot = 0; slot < first->voice2Samples.slotCount(); ++slot)
        ASSERT_EQ(second->voice2Samples.data(slot), first->voice2Samples.data(slot)) << "slot " << slot;
    for (int slot = 0; slot < first->percussionSamples.slotCount(); ++slot)
        ASSERT_EQ(second->percussionSamples.data(slot), first->percussionSamples.data(slot)) << "slot " << slot;
    for (int slot = 0; slot < first->voice1Wavetables.slotCount(); ++slot)
        ASSERT_EQ(second->voice1Wavetables.mipFor(slot, 0.01f), first->voice1Wavetables.mipFor(slot, 0.01f));

    // The material stays while either engine holds it and goes with the last.
    first.reset();
    EXPECT_EQ(sharedMaterialBytes(), withOne);
    EXPECT_GT(second->voice2Samples.lengthSamples(0), 0);
    second.reset();
    EXPECT_EQ(sharedMaterialBytes(), before);
}

TEST(EngineAudioInstall, EnginesAtOneRateShareTheSpringResponseAndItsSpectraAndSoundAlike)
{
    const auto spectra = [](const Engine& engine, bool tail) {
        const ReverbConvolver& c = engine.effects.reverb.spring->convolver;
        return (tail ? c.tailSegment : c.headSegment).impulseSpectra.get();
    };
    auto first = preparedEngine();
    ASSERT_TRUE(installEmbeddedAudio(*first).springImpulsePresent);
    const SharedFloatsUse withOne = sharedFloatsUse();
    auto second = preparedEngine();
    ASSERT_TRUE(installEmbeddedAudio(*second).springImpulsePresent);

    // The second engine's spring holds the first one's arrays: nothing new is kept.
    const ReverbSpring& a = *first->effects.reverb.spring;
    const ReverbSpring& b = *second->effects.reverb.spring;
    EXPECT_EQ(a.impulseL.get(), b.impulseL.get());
    EXPECT_EQ(a.impulseR.get(), b.impulseR.get());
    for (const bool tail : {false, true})
    {
        ASSERT_NE(spectra(*first, tail), nullptr);
        EXPECT_EQ(spectra(*first, tail), spectra(*second, tail)) << (tail ? "tail" : "head");
    }
    ASSERT_GT(first->effects.reverb.spring->convolver.tailSegment.partitions, 10);
    EXPECT_EQ(sharedFloatsUse().arrays, withOne.arrays);
    EXPECT_EQ(sharedFloatsUse().bytes, withOne.bytes);

    // Both springs ring the same, bit for bit, and the shared response is the one that rings.
    const double tailA = springTailRms(*first, 0.3, 0.6, 1.2);
    const double tailB = springTailRms(*second, 0.3, 0.6, 1.2);
    EXPECT_GT(tailA, 1e-3);
    EXPECT_EQ(tailA, tailB);

    // An engine at another rate prepares spectra of its own from the same installed response.
    auto other = std::make_unique<Engine>();
    other->setDefaultParams();
    other->prepare(44100.0, 512);
    ASSERT_TRUE(installEmbeddedAudio(*other).springImpulsePresent);
    EXPECT_EQ(other->effects.reverb.spring->impulseL.get(), a.impulseL.get());
    EXPECT_NE(spectra(*other, true), spectra(*first, true));
}

TEST(EngineAudioInstall, CountsEverySlotAsFailedBeforeTheBanksAreSized)
{
    // An engine that was never prepared has no bank slots: nothing lands, and the result says so.
    auto engine = std::make_unique<Engine>();
    const EmbeddedAudioInstallResult result = installEmbeddedAudio(*engine);
    EXPECT_FALSE(result.complete());
    EXPECT_EQ(result.wavetablesInstalled, 0);
    EXPECT_EQ(result.recordingsInstalled, 0);
    EXPECT_EQ(result.wavetablesFailed, voice1MultisampleBase() - 4 + voice2MultisampleBase() - 4);
    EXPECT_EQ(result.recordingsFailed, voice1SampleSlotCount() + voice2SampleSlotCount());
    EXPECT_EQ(result.percussionInstalled, 0);
    EXPECT_EQ(result.percussionFailed, percussionSampleSlotCount());
    // The response is kept and prepared with the reverb later.
    EXPECT_TRUE(result.springImpulsePresent);
}

TEST(EngineAudioInstall, TheInstalledSpringRingsOnAfterTheChordEnds)
{
    // The same short chord through the spring family, with and without the installed response:
    // only the installed one leaves a reverberant tail once the voices have died away.
    auto withSpring = preparedEngine();
    ASSERT_TRUE(installEmbeddedSpringImpulse(withSpring->effects.reverb));
    auto without = preparedEngine();

    const double tailWith = springTailRms(*withSpring, 0.3, 0.6, 1.2);
    const double tailWithout = springTailRms(*without, 0.3, 0.6, 1.2);
    EXPECT_GT(tailWith, 1e-3);
    EXPECT_GT(tailWith, 10.0 * tailWithout);
}

TEST(EngineAudioInstall, BusyRenderingWithTheInstalledMaterialAllocatesNothing)
{
    // Everything that reads the installed material at once: a wavetable and a sampled instrument
    // in Pair mode, sampled percussion, a phrase with ratchets switched on and off under changing
    // chords, host sync, the spring then the plate reverb, and one block longer than the engine's
    // work buffers.
    auto engine = preparedEngine();
    ASSERT_TRUE(installEmbeddedAudio(*engine).complete());
    engine->refreshSimplifiedMacroCatalog();
    const auto set = [&](ParamID id, float value) { engine->params.setImmediate(id, value); };
    set(ParamID::voice1Shape, 4.0f);  // WmBell, a wavetable
    set(ParamID::voice2Shape, 19.0f); // Mark II Rhodes, a sampled instrument
    set(ParamID::voice2Volume, 0.6f);
    set(ParamID::percSound, 5.0f); // Guitar 1, a sampled one-shot
    set(ParamID::spreadMode, 2.0f); // Pair
    set(ParamID::fxDelayMix, 0.4f);
    set(ParamID::fxReverbMix, 0.6f);
    set(ParamID::fxReverbCtrl1, 0.05f); // the spring family
    set(ParamID::phraseStrum, 0.3f);
    engine->modMatrix.setCell(ModSource::lfo, ModDest::filterCutoff, 0.4f);
    engine->hostSyncEnabled = true;
    engine->hostPlaying = true;
    engine->hostBeatKnown = true;
    engine->hostTempo = 128.0;
    engine->setPlaying(true);

    constexpr int kLongBlock = 10000; // beyond kEngineMaxBlock
    std::vector<float> left(kLongBlock);
    std::vector<float> right(kLongBlock);
    std::array<float*, 2> channels = {left.data(), right.data()};
    double sum = 0.0;
    long counted = 0;
    std::uint32_t pressId = 0;
    const auto renderBlock = [&](int b, int samples)
    {
        PerformanceSchedule schedule;
        if (b == 0)
        {
            schedule.events[0].type = PerformanceEventType::pressPhrasePad;
            schedule.events[0].pad = 0;
            schedule.count = 1;
        }
        else if (b % 24 == 1)
        {
            schedule.events[0].type = PerformanceEventType::disarmChordPress;
            schedule.events[0].pressId = pressId;
            schedule.events[1].type = PerformanceEventType::armChord;
            schedule.events[1].offset = 100;
            schedule.events[1].pad = (b / 24) % 8;
            schedule.events[1].velocity = 100.0f;
            schedule.count = 2;
        }
        if (b % 40 == 20)
            engine->setRatchets(engine->sequencer.ratchetCount >= 2 ? 1 : 3);
        if (b == 150)
            engine->params.setImmediate(ParamID::fxReverbCtrl1, 0.17f); // the plate family
        ChordPressResult results;
        AudioBlock block{channels.data(), 2, samples};
        engine->render(block, schedule, &results);
        if (schedule.count == 2)
            pressId = results.entries[1].pressId;
        engine->hostBeat = engine->hostPredictedBeat; // the host moves on as predicted
        for (int i = 0; i < samples; ++i)
            sum += static_cast<double>(left[static_cast<std::size_t>(i)]) * left[static_cast<std::size_t>(i)];
        counted += samples;
    };

    // Warm up, then count over about six seconds.
    for (int b = 0; b < 20; ++b)
        renderBlock(b, 512);
    test::AllocationScope scope;
    for (int b = 20; b < 300; ++b)
        renderBlock(b, b == 200 ? kLongBlock : 512);
    EXPECT_EQ(scope.count(), 0);
    EXPECT_TRUE(engine->sequencer.hostSynced);
    EXPECT_GT(std::sqrt(sum / static_cast<double>(counted)), 0.01);
}
