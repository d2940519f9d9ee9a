/*
 * Sends parameter values into a processor from outside and checks what reaches the engine. They go
 * in by three routes: the parameter tree as a host uses it, applyParamsMap with names such as
 * masterVolume, and nudgeParam with tree ids such as chord_octave. The checks read engine.params,
 * where the target is the value asked for and the current value may still be on its way there.
 * Each test builds its own processor, so no setting carries over through one.
 */
#include "ProcessorFixture.h"

namespace
{

using zavrin::ParamID;

// Sets a tree parameter the way a host does: a 0..1 value, with the host told.
void setFromHost(ZavrinAudioProcessor& processor, const char* treeId, float raw)
{
    // raw is in the parameter's own units, such as 2.0 for an octave, and convertTo0to1 maps it to
    // the host's scale. A failed ASSERT returns from this helper but not from the calling test,
    // which then goes on with the parameter unset.
    auto* parameter = processor.valueTreeState.getParameter(treeId);
    ASSERT_NE(parameter, nullptr);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(raw));
}

TEST_F(ProcessorTest, SmoothedParametersGlideAndOthersTakeEffectAtOnce)
{
    ZavrinAudioProcessor processor;
    auto& params = processor.engine.params;
    const float volumeBefore = params.currentValue(ParamID::masterVolume);

    setFromHost(processor, "master_volume", 0.25f);
    EXPECT_FLOAT_EQ(params.targetValue(ParamID::masterVolume), 0.25f);
    EXPECT_FLOAT_EQ(params.currentValue(ParamID::masterVolume), volumeBefore); // the tick ramps to it

    struct Case
    {
        const char* treeId;
        ParamID id;
        float value;
    };
    const Case immediate[] = {{"voice1_shape", ParamID::voice1Shape, 2.0f},
                              {"chord_trigger_mode", ParamID::chordTriggerMode, 1.0f}};
    for (const Case& c : immediate)
    {
        SCOPED_TRACE(c.treeId);
        setFromHost(processor, c.treeId, c.value);
        EXPECT_FLOAT_EQ(params.currentValue(c.id), c.value);
        EXPECT_FLOAT_EQ(params.targetValue(c.id), c.value);
    }
}

TEST_F(ProcessorTest, HostValuesBeyondTheRangeAreClamped)
{
    ZavrinAudioProcessor processor;
    auto* volume = processor.valueTreeState.getParameter("master_volume");
    // 1.7 goes in unconverted, so it is outside the host's 0..1 scale itself; the target has to
    // stop at the schema's maximum.
    volume->setValueNotifyingHost(1.7f);
    EXPECT_FLOAT_EQ(processor.engine.params.targetValue(ParamID::masterVolume),
                    zavrin::paramSchemaFor(ParamID::masterVolume)->maxValue);
    volume->setValueNotifyingHost(-3.0f);
    EXPECT_FLOAT_EQ(processor.engine.params.targetValue(ParamID::masterVolume),
                    zavrin::paramSchemaFor(ParamID::masterVolume)->minValue);
}

TEST_F(ProcessorTest, ChangingTheChordOctaveRaisesItsFlag)
{
    ZavrinAudioProcessor processor;
    EXPECT_FALSE(processor.chordOctaveChanged.load());
    setFromHost(processor, "master_volume", 0.3f);
    EXPECT_FALSE(processor.chordOctaveChanged.load());
    setFromHost(processor, "chord_octave", 2.0f);
    // exchange reads the flag and lowers it in one step. The volume change above must leave it
    // down, so the octave alone raised it.
    EXPECT_TRUE(processor.chordOctaveChanged.exchange(false));
    EXPECT_FLOAT_EQ(processor.engine.params.currentValue(ParamID::chordOctave), 2.0f);
}

TEST_F(ProcessorTest, ApplyParamsMapSetsKnownNamesSkipsOthersAndRaisesTheRevisionOnce)
{
    ZavrinAudioProcessor processor;
    const auto revision = processor.engine.parameterRevision.load();
    processor.applyParamsMap({{"masterVolume", 0.5f}, {"noSuchParameter", 0.9f}, {"chordOctave", -2.0f}});
    EXPECT_FLOAT_EQ(processor.engine.params.targetValue(ParamID::masterVolume), 0.5f);
    EXPECT_EQ(processor.valueTreeState.getParameter("master_volume")->getValue(),
              processor.valueTreeState.getParameter("master_volume")->convertTo0to1(0.5f));
    EXPECT_FLOAT_EQ(processor.engine.params.currentValue(ParamID::chordOctave), -2.0f);
    // Two of the three names are known, yet the count rises by 1: it goes up once for the whole
    // map, not once for each value.
    EXPECT_EQ(processor.engine.parameterRevision.load(), revision + 1);
    EXPECT_EQ(processor.valueTreeState.getParameter("noSuchParameter"), nullptr);
}

TEST_F(ProcessorTest, NudgeMovesOnlyIntegerParametersWithinTheirRange)
{
    ZavrinAudioProcessor processor;
    auto octave = [&] { return processor.engine.params.currentValue(ParamID::chordOctave); };
    struct Case
    {
        const char* name;
        float start;
        int step;
        float expected;
    };
    const Case cases[] = {
        {"up", 0.0f, 1, 1.0f}, {"held at the top", 3.0f, 1, 3.0f}, {"held at the bottom", -3.0f, -1, -3.0f},
        {"beyond in one go", 1.0f, 9, 3.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        setFromHost(processor, "chord_octave", c.start);
        // The sum is held to the range instead of being refused: 1 + 9 = 10 ends at 3, and 3 + 1
        // stays at 3.
        processor.nudgeParam("chord_octave", c.step, 0);
        EXPECT_FLOAT_EQ(octave(), c.expected);
    }

    const float volume = processor.engine.params.targetValue(ParamID::masterVolume);
    processor.nudgeParam("master_volume", 1, 0); // a float parameter
    processor.nudgeParam("no_such_id", 1, 0);
    EXPECT_FLOAT_EQ(processor.engine.params.targetValue(ParamID::masterVolume), volume);
}

} // namespace
