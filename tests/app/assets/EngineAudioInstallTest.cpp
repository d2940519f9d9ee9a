// The embedded audio installed into a whole engine, the way the processor prepares it.

#include "app/assets/EngineAudioInstall.h"
#include "engine/core/ParamRegistry.h"
#include "engine/engine/Engine.h"
#include "engine/voices/PercussionLibrary.h"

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
