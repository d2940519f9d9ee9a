/*
 * Checks how schema rows become host parameters, and how a stepped integer value is rounded and
 * clamped. Hand-made rows first pin down the rules for each kind: choice, int, bool and float. A
 * walk over the real registry then holds the processor's parameter tree to the same rules and
 * compares the engine's starting values with the schema defaults.
 */
#include "ProcessorFixture.h"

#include "app/processor/ParameterLayout.h"

#include <cmath>

namespace
{

using zavrin::ParamKind;
using zavrin::ParamLayoutDescriptor;
using zavrin::ParamSchema;

// Id, names and scope are the same for each row. The parameters built from them are never added to
// a processor, so the repeated id does not clash.
ParamSchema schemaOf(ParamKind kind, float defaultValue, float minimum, float maximum)
{
    return ParamSchema{zavrin::ParamID::globalTempo, "testParam", "test_param", "Test", kind, defaultValue,
                       minimum, maximum, false, zavrin::ParamScope::SynthPreset};
}

TEST(ParameterLayout, FollowsTheRulesForEachKind)
{
    {
        SCOPED_TRACE("a choice default of 2.7 selects 2");
        const ParamSchema schema = schemaOf(ParamKind::Choice, 2.7f, 0.0f, 3.0f);
        // The descriptor lists the schema, the skew centre, the interval and the choices as
        // comma-separated text. It points to the schema, which therefore has to outlive it.
        const auto parameter = zavrin::makeHostParameter({&schema, 0.0f, 0.0f, "A,B,C,D"});
        auto* choice = dynamic_cast<juce::AudioParameterChoice*>(parameter.get());
        ASSERT_NE(choice, nullptr);
        EXPECT_EQ(choice->getIndex(), 2);
        EXPECT_EQ(choice->choices, juce::StringArray({"A", "B", "C", "D"}));
    }
    {
        SCOPED_TRACE("an int minimum of -1.5 becomes -1");
        const ParamSchema schema = schemaOf(ParamKind::Int, 2.9f, -1.5f, 4.7f);
        const auto parameter = zavrin::makeHostParameter({&schema, 0.0f, 0.0f, ""});
        auto* integer = dynamic_cast<juce::AudioParameterInt*>(parameter.get());
        ASSERT_NE(integer, nullptr);
        // Fractions are cut off toward zero and not rounded down: -1.5 gives -1 where a floor
        // would give -2, 4.7 gives 4, and the default 2.9 gives 2.
        EXPECT_EQ(integer->getRange().getStart(), -1);
        EXPECT_EQ(integer->getRange().getEnd(), 4);
        EXPECT_EQ(integer->get(), 2);
    }
    {
        SCOPED_TRACE("a bool default of 0.5 is true, below is false");
        const ParamSchema on = schemaOf(ParamKind::Bool, 0.5f, 0.0f, 1.0f);
        const ParamSchema off = schemaOf(ParamKind::Bool, 0.49f, 0.0f, 1.0f);
        const auto onParameter = zavrin::makeHostParameter({&on, 0.0f, 0.0f, ""});
        const auto offParameter = zavrin::makeHostParameter({&off, 0.0f, 0.0f, ""});
        ASSERT_NE(dynamic_cast<juce::AudioParameterBool*>(onParameter.get()), nullptr);
        EXPECT_TRUE(dynamic_cast<juce::AudioParameterBool*>(onParameter.get())->get());
        EXPECT_FALSE(dynamic_cast<juce::AudioParameterBool*>(offParameter.get())->get());
    }
    {
        SCOPED_TRACE("the skew comes from the centre; the interval is kept");
        const ParamSchema schema = schemaOf(ParamKind::Float, 9000.0f, 20.0f, 20000.0f);
        const auto parameter = zavrin::makeHostParameter({&schema, 1000.0f, 0.5f, ""});
        auto* real = dynamic_cast<juce::AudioParameterFloat*>(parameter.get());
        ASSERT_NE(real, nullptr);
        // The skew that puts the centre at the middle of the travel is log(0.5) / log((centre -
        // min) / (max - min)). With 1000 in 20 to 20000 this is about 0.23, and the check of 0.5
        // below lands on 1000 again.
        EXPECT_NEAR(real->range.skew, std::log(0.5) / std::log(980.0 / 19980.0), 1e-5);
        EXPECT_FLOAT_EQ(real->range.interval, 0.5f);
        EXPECT_NEAR(real->range.convertFrom0to1(0.5f), 1000.0f, 0.5f);
        EXPECT_FLOAT_EQ(real->get(), 9000.0f);
        EXPECT_EQ(real->paramID, "test_param");
        EXPECT_EQ(real->getVersionHint(), 1);
    }
    {
        SCOPED_TRACE("no centre: linear");
        const ParamSchema schema = schemaOf(ParamKind::Float, 0.5f, 0.0f, 1.0f);
        const auto parameter = zavrin::makeHostParameter({&schema, 0.0f, 0.0f, ""});
        EXPECT_FLOAT_EQ(dynamic_cast<juce::AudioParameterFloat*>(parameter.get())->range.skew, 1.0f);
    }
}

TEST_F(ProcessorTest, TheTreeCarriesEveryRegistryRowWithItsRangeAndDefault)
{
    ZavrinAudioProcessor processor;
    EXPECT_EQ(processor.valueTreeState.state.getType().toString(), "PARAMS");
    // The loop below finds rows that are missing or differ; the count also finds parameters that
    // have no row.
    EXPECT_EQ(processor.getParameters().size(), zavrin::kParamCount);
    for (const ParamLayoutDescriptor& descriptor : zavrin::paramLayoutDescriptors())
    {
        const ParamSchema& schema = *descriptor.schema;
        SCOPED_TRACE(schema.apvtsId);
        auto* parameter = processor.valueTreeState.getParameter(schema.apvtsId);
        ASSERT_NE(parameter, nullptr);
        const auto& range = parameter->getNormalisableRange();
        // Kinds other than float lose the fraction of their limits, as in the int case above.
        EXPECT_FLOAT_EQ(range.start, schema.kind == ParamKind::Float ? schema.minValue : std::trunc(schema.minValue));
        EXPECT_FLOAT_EQ(range.end, schema.kind == ParamKind::Float ? schema.maxValue : std::trunc(schema.maxValue));
        if (schema.kind == ParamKind::Float && descriptor.skewCentre > 0.0f)
        {
            // The tolerance grows with the range, plus one interval: 20 to 20000 in steps of 0.5
            // would allow about 20.5.
            EXPECT_NEAR(range.convertFrom0to1(0.5f), descriptor.skewCentre,
                        1e-3f * (schema.maxValue - schema.minValue) + descriptor.interval);
        }
        if (schema.kind == ParamKind::Choice)
        {
            EXPECT_EQ(dynamic_cast<juce::AudioParameterChoice*>(parameter)->choices.size(),
                      juce::StringArray::fromTokens(descriptor.choices, ",", "").size());
        }
        if (schema.kind == ParamKind::Float)
        {
            // The default is kept as a 0 to 1 value, so converting it back can be off by float
            // rounding.
            EXPECT_NEAR(range.convertFrom0to1(parameter->getDefaultValue()), schema.defaultValue,
                        1e-4f * (schema.maxValue - schema.minValue) + descriptor.interval);
        }
        // The engine starts at the same value the tree shows.
        EXPECT_NEAR(processor.engine.params.currentValue(schema.id), schema.defaultValue, 1e-6f);
    }
}

TEST(ParameterLayout, NudgeRoundsTiesToEvenAndClamps)
{
    struct Case
    {
        const char* name;
        float current;
        int step;
        int lo;
        int hi;
        int expected;
    };
    // The value is rounded first, then the step is added and the sum clamped. So -0.5 rounds to 0
    // and a step of 1 gives 1, where rounding away from zero would give 0. Not-a-number counts as
    // the lower limit: -3 + 1 = -2. With the limits 2 and 0 the lower one wins, so 5 + 1 ends at
    // 2.
    const Case cases[] = {
        {"at the top", 3.0f, 1, -3, 3, 3},
        {"at the bottom", -3.0f, -1, -3, 3, -3},
        {"a tie rounds down to even", 2.5f, 0, -3, 3, 2},
        {"a tie rounds up to even", 1.5f, 0, -3, 3, 2},
        {"a negative tie", -0.5f, 1, -3, 3, 1},
        {"an inverted range holds at its start", 5.0f, 1, 2, 0, 2},
        {"not a number", std::nanf(""), 1, -3, 3, -2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zavrin::nudgedIntValue(c.current, c.step, c.lo, c.hi), c.expected);
    }
}

} // namespace
