// What the processor does before playback: preparing the engine, pushing the parameters, installing
// the embedded audio once, and the output layouts it accepts.

#include "ProcessorFixture.h"

#include "engine/core/ParamRegistry.h"

#include <cmath>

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
