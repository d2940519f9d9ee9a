#include "engine/core/SmoothedParamBank.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>

using namespace zavrin;

namespace
{

constexpr ParamID kParam = ParamID::filterCutoff;

std::unique_ptr<SmoothedParamBank> preparedBank(double sampleRate = 48000.0)
{
    auto bank = std::make_unique<SmoothedParamBank>();
    bank->prepare(sampleRate);
    return bank;
}

float stepOf(const SmoothedParamBank& bank, ParamID id)
{
    return bank.step[static_cast<std::size_t>(id)].load();
}

} // namespace

TEST(SmoothedParamBank, StartsEmptyWithARampOfOneSample)
{
    SmoothedParamBank bank;
    EXPECT_EQ(bank.rampSamples, 1.0f);
    for (int i = 0; i < kParamCount; ++i)
    {
        EXPECT_EQ(bank.targetValue(static_cast<ParamID>(i)), 0.0f);
        EXPECT_EQ(bank.currentValue(static_cast<ParamID>(i)), 0.0f);
    }
}

TEST(SmoothedParamBank, RampLastsTwentyMilliseconds)
{
    struct Case
    {
        double sampleRate;
        float rampSamples;
    };
    const Case cases[] = {
        {48000.0, 960.0f}, {44100.0, 882.0f}, {96000.0, 1920.0f}, {10.0, 1.0f}, {0.0, 1.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.sampleRate);
        SmoothedParamBank bank;
        bank.prepare(c.sampleRate);
        EXPECT_EQ(bank.rampSamples, c.rampSamples);
    }
}

TEST(SmoothedParamBank, GlideEndsExactlyOnTargetAfterTheRamp)
{
    struct Case
    {
        float from;
        float to;
    };
    const Case cases[] = {{0.0f, 1.0f},      {1.0f, 0.0f},     {0.0f, 0.3f},
                          {20.0f, 20000.0f}, {9000.0f, 20.0f}, {-1.0f, 0.7f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        auto bank = preparedBank();
        bank->setImmediate(kParam, c.from);
        bank->setTarget(kParam, c.to);

        bank->advance(kParam, 1);
        const float perSample = (c.to - c.from) / 960.0f;
        EXPECT_EQ(stepOf(*bank, kParam), perSample);
        EXPECT_FLOAT_EQ(bank->currentValue(kParam), c.from + perSample);

        bank->advance(kParam, 958);
        EXPECT_NE(bank->currentValue(kParam), c.to) << "arrived early";
        bank->advance(kParam, 1);
        EXPECT_EQ(bank->currentValue(kParam), c.to);
        EXPECT_EQ(stepOf(*bank, kParam), 0.0f);

        bank->advance(kParam, 32);
        EXPECT_EQ(bank->currentValue(kParam), c.to);
    }
}

TEST(SmoothedParamBank, NewTargetMidGlideStartsAFullGlideFromTheValueReached)
{
    auto bank = preparedBank();
    bank->setImmediate(kParam, 0.0f);
    bank->setTarget(kParam, 1.0f);
    bank->advance(kParam, 480);
    const float reached = bank->currentValue(kParam);
    EXPECT_NEAR(reached, 0.5f, 1e-5f);

    bank->setTarget(kParam, 0.0f);
    bank->advance(kParam, 1);
    EXPECT_EQ(stepOf(*bank, kParam), -reached / 960.0f);
    bank->advance(kParam, 958);
    EXPECT_GT(bank->currentValue(kParam), 0.0f);
    bank->advance(kParam, 1);
    EXPECT_EQ(bank->currentValue(kParam), 0.0f);
}

TEST(SmoothedParamBank, ReturningToTheRunningTargetDoesNotRestartTheGlide)
{
    auto bank = preparedBank();
    bank->setImmediate(kParam, 0.0f);
    bank->setTarget(kParam, 1.0f);
    bank->advance(kParam, 100);

    // A host gesture that wanders away and back between two ticks is never seen as a change.
    bank->setTarget(kParam, 0.25f);
    bank->setTarget(kParam, 1.0f);
    bank->advance(kParam, 1);
    EXPECT_EQ(stepOf(*bank, kParam), 1.0f / 960.0f);
    bank->advance(kParam, 859);
    EXPECT_EQ(bank->currentValue(kParam), 1.0f);
}

TEST(SmoothedParamBank, ImmediateValuesDoNotGlide)
{
    auto bank = preparedBank();
    bank->setImmediate(kParam, 0.0f);
    bank->setTarget(kParam, 1.0f);
    bank->advance(kParam, 100);

    bank->setImmediate(kParam, 5000.0f);
    EXPECT_EQ(bank->currentValue(kParam), 5000.0f);
    EXPECT_EQ(stepOf(*bank, kParam), 0.0f);
    bank->advance(kParam, 32);
    EXPECT_EQ(bank->currentValue(kParam), 5000.0f);
    EXPECT_EQ(bank->targetValue(kParam), 5000.0f);
}

TEST(SmoothedParamBank, IdsBeyondTheTableAreIgnored)
{
    auto bank = preparedBank();
    const auto outside = static_cast<ParamID>(kParamCount);
    bank->setTarget(outside, 3.0f);
    bank->setImmediate(outside, 3.0f);
    bank->advance(outside, 32);
    EXPECT_EQ(bank->targetValue(outside), 0.0f);
    EXPECT_EQ(bank->currentValue(outside), 0.0f);
}

TEST(SmoothedParamBank, AdvancingEveryParameterAllocatesNothing)
{
    auto bank = preparedBank();
    for (int i = 0; i < kParamCount; ++i)
        bank->setTarget(static_cast<ParamID>(i), static_cast<float>(i + 1));

    test::AllocationScope scope;
    bank->advanceAll(32);
    EXPECT_EQ(scope.count(), 0);

    for (int i = 0; i < kParamCount; ++i)
    {
        SCOPED_TRACE(i);
        const float expected = 32.0f * static_cast<float>(i + 1) / 960.0f;
        EXPECT_NEAR(bank->currentValue(static_cast<ParamID>(i)), expected, expected * 1e-5f);
    }
}
