// What the processor does before playback: preparing the engine, pushing the parameters, installing
// the embedded audio once, and the output layouts it accepts.

#include "ProcessorFixture.h"

#include "app/assets/MaterialCache.h"
#include "engine/core/ParamRegistry.h"
#include "engine/voices/PercussionLibrary.h"
#include "engine/voices/VoiceLibraries.h"
#include "support/MessageLoop.h"

#include <sys/resource.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{

using zavrin::ParamID;

int filledSlots(const zavrin::SampleBank& bank)
{
    int filled = 0;
    for (int slot = 0; slot < bank.slotCount(); ++slot)
        filled += bank.recording(slot) != nullptr ? 1 : 0;
    return filled;
}

TEST_F(ProcessorTest, PreparationInstallsEveryResourceOnceAndLaterPreparationsDecodeNothing)
{
    ZavrinAudioProcessor processor;
    EXPECT_FALSE(processor.embeddedAudioInstalled);
    processor.prepareToPlay(48000.0, 512);
    ASSERT_TRUE(processor.embeddedAudioInstalled);
    zavrin::Engine& engine = processor.engine;
    EXPECT_EQ(filledSlots(engine.voice1Samples), engine.voice1Samples.slotCount());
    EXPECT_EQ(filledSlots(engine.voice2Samples), engine.voice2Samples.slotCount());
    EXPECT_EQ(filledSlots(engine.percussionSamples), engine.percussionSamples.slotCount());
    for (int slot = 0; slot < engine.voice2Wavetables.slotCount(); ++slot)
        EXPECT_NE(engine.voice2Wavetables.table(slot), nullptr) << slot;
    ASSERT_NE(engine.effects.reverb.spring, nullptr);
    EXPECT_TRUE(engine.effects.reverb.spring->hasInstalledImpulse());
    const int attempted = processor.embeddedAudio.slotsAttempted();
    EXPECT_GT(attempted, 800);

    // A new device rate: the engine follows it, the material stays exactly as it was.
    const auto* recording = engine.voice2Samples.recording(3).get();
    const auto* table = engine.voice1Wavetables.table(2).get();
    processor.prepareToPlay(44100.0, 256);
    EXPECT_EQ(processor.embeddedAudio.slotsAttempted(), attempted);
    EXPECT_EQ(engine.voice2Samples.recording(3).get(), recording);
    EXPECT_EQ(engine.voice1Wavetables.table(2).get(), table);
    EXPECT_DOUBLE_EQ(processor.sampleRate, 44100.0);
    EXPECT_DOUBLE_EQ(engine.effects.reverb.sampleRate, 44100.0);
}

// The page faults this thread takes while reading every page of the recordings.
long faultsReading(const std::vector<std::shared_ptr<const zavrin::SampleRecording>>& recordings)
{
    rusage before{};
    ::getrusage(RUSAGE_THREAD, &before);
    for (const auto& recording : recordings)
    {
        const auto* bytes = reinterpret_cast<const volatile unsigned char*>(recording->pcm.data());
        for (std::size_t at = 0; at < recording->pcm.size_bytes(); at += 1024)
            static_cast<void>(bytes[at]); // a volatile read, always made
    }
    rusage after{};
    ::getrusage(RUSAGE_THREAD, &after);
    return after.ru_minflt + after.ru_majflt - before.ru_minflt - before.ru_majflt;
}

// Every zone of voice 2's sampled instrument `token`, as the processor's bank holds it.
std::vector<std::shared_ptr<const zavrin::SampleRecording>> voice2Zones(const zavrin::Engine& engine,
                                                                        const char* token)
{
    std::vector<std::shared_ptr<const zavrin::SampleRecording>> zones;
    const int index = zavrin::voice2IndexForToken(token);
    if (index < 0)
        return zones;
    const zavrin::VoiceLibraryEntry& entry = zavrin::voice2Library()[static_cast<std::size_t>(index)];
    for (int zone = 0; entry.instrument != nullptr && zone < entry.instrument->zoneCount; ++zone)
        if (const auto& recording = engine.voice2Samples.recording(entry.firstSampleSlot + zone))
            zones.push_back(recording);
    return zones;
}

// Points the user's cache folder at a fresh folder of the test's own while it lives, so that the
// recordings come from a cache file this process makes and maps, and no page of it is mapped yet.
struct FreshCacheHome
{
    juce::File folder =
        juce::File::createTempFile("zavrin-cache").withFileExtension("").getNonexistentSibling();
    std::string previous;
    bool hadPrevious = false;
    FreshCacheHome()
    {
        folder.createDirectory();
        if (const char* value = std::getenv("XDG_CACHE_HOME"))
        {
            previous = value;
            hadPrevious = true;
        }
        ::setenv("XDG_CACHE_HOME", folder.getFullPathName().toRawUTF8(), 1);
    }
    ~FreshCacheHome()
    {
        if (hadPrevious)
            ::setenv("XDG_CACHE_HOME", previous.c_str(), 1);
        else
            ::unsetenv("XDG_CACHE_HOME");
        folder.deleteRecursively();
    }
};

TEST_F(ProcessorTest, TheChosenSoundsRecordingsAreMappedBeforeTheirFirstNotes)
{
    const FreshCacheHome cache;
    ASSERT_EQ(zavrin::sharedMaterialBytes(), 0u) << "another engine of the process still holds material";
    ZavrinAudioProcessor processor;
    const auto choose = [&processor](ParamID id, int index)
    {
        const zavrin::ParamSchema* schema = zavrin::paramSchemaFor(id);
        ASSERT_NE(schema, nullptr);
        auto* parameter = processor.valueTreeState.getParameter(schema->apvtsId);
        ASSERT_NE(parameter, nullptr);
        ASSERT_GE(index, 0);
        parameter->setValueNotifyingHost(parameter->convertTo0to1(static_cast<float>(index)));
    };
    choose(ParamID::voice2Shape, zavrin::voice2IndexForToken("mark_ii_rhodes"));
    const int stone = zavrin::percussionIndexForToken("stone");
    choose(ParamID::percSound, stone);
    processor.prepareToPlay(48000.0, 512);
    ASSERT_TRUE(processor.embeddedAudioInstalled);
    ASSERT_TRUE(juce::File(zavrin::materialCachePath()).existsAsFile());
    const zavrin::Engine& engine = processor.engine;

    // The sounds chosen when the processor was prepared: voice 2's instrument and the percussion's takes.
    auto chosen = voice2Zones(engine, "mark_ii_rhodes");
    const zavrin::PercussionLibraryEntry& takes =
        zavrin::percussionLibrary()[static_cast<std::size_t>(stone)];
    ASSERT_NE(takes.instrument, nullptr);
    for (int zone = 0; zone < takes.instrument->zoneCount; ++zone)
        chosen.push_back(engine.percussionSamples.recording(takes.firstSampleSlot + zone));
    ASSERT_GT(chosen.size(), 10u);
    EXPECT_EQ(faultsReading(chosen), 0);

    // An instrument nobody chose is still unmapped: reading it faults (which shows the reads above
    // would have seen faults too).
    const auto unchosen = voice2Zones(engine, "picked_upright");
    ASSERT_FALSE(unchosen.empty());
    EXPECT_GT(faultsReading(unchosen), 0);

    // A sound chosen later is read on the message thread soon after.
    const auto next = voice2Zones(engine, "electric_celeste");
    ASSERT_FALSE(next.empty());
    choose(ParamID::voice2Shape, zavrin::voice2IndexForToken("electric_celeste"));
    ASSERT_TRUE(processor.soundChoiceChanged.load());
    ASSERT_EQ(zavrin::test::runMessageLoopUntil([&] { return !processor.soundChoiceChanged.load(); }, 20000),
              zavrin::test::MessageLoopResult::ConditionMet);
    EXPECT_EQ(faultsReading(next), 0);
}

TEST_F(ProcessorTest, PreparationStartsTheEngineAtTheStoredParameterValuesWithoutAGlide)
{
    ZavrinAudioProcessor processor;
    processor.prepareToPlay(48000.0, 512);
    // A smoothed parameter changed by the host only moves the engine's target...
    const zavrin::ParamSchema* cutoff = zavrin::paramSchemaFor(ParamID::filterCutoff);
    ASSERT_NE(cutoff, nullptr);
    ASSERT_TRUE(cutoff->smoothed);
    auto* parameter = processor.valueTreeState.getParameter(cutoff->apvtsId);
    ASSERT_NE(parameter, nullptr);
    const float wanted = cutoff->minValue + 0.25f * (cutoff->maxValue - cutoff->minValue);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(wanted));
    const float stored = processor.valueTreeState.getRawParameterValue(cutoff->apvtsId)->load();
    EXPECT_NE(processor.engine.params.currentValue(ParamID::filterCutoff), stored);

    // ...and the next preparation puts it in place at once.
    processor.prepareToPlay(48000.0, 512);
    EXPECT_FLOAT_EQ(processor.engine.params.currentValue(ParamID::filterCutoff), stored);
    EXPECT_FLOAT_EQ(processor.engine.params.targetValue(ParamID::filterCutoff), stored);
    EXPECT_EQ(processor.engine.params.step[static_cast<std::size_t>(ParamID::filterCutoff)].load(), 0.0f);
}

TEST_F(ProcessorTest, OnlyAMonoOrStereoMainOutputIsAccepted)
{
    const ZavrinAudioProcessor processor;
    struct Case
    {
        const char* name;
        juce::AudioChannelSet output;
        bool accepted;
    };
    const Case cases[] = {
        {"stereo", juce::AudioChannelSet::stereo(), true},
        {"mono", juce::AudioChannelSet::mono(), true},
        {"four channels", juce::AudioChannelSet::quadraphonic(), false},
        {"5.1", juce::AudioChannelSet::create5point1(), false},
        {"no output", juce::AudioChannelSet::disabled(), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add(c.output);
        EXPECT_EQ(processor.isBusesLayoutSupported(layout), c.accepted);
        // An input bus, which the processor never has, does not change the answer.
        layout.inputBuses.add(juce::AudioChannelSet::stereo());
        EXPECT_EQ(processor.isBusesLayoutSupported(layout), c.accepted);
    }
    juce::AudioProcessor::BusesLayout none;
    EXPECT_FALSE(processor.isBusesLayoutSupported(none));
}

} // namespace
