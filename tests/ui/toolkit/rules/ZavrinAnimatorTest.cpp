/*
 * Checks a pulse that keeps a phase within a 0.6 s period: each update moves the phase by a step
 * in seconds and returns the level there, and reset puts it back to the start.
 */
#include "ui/toolkit/rules/ZavrinAnimator.h"

#include <gtest/gtest.h>

#include <limits>

namespace zavrin
{
namespace
{

constexpr float kTick = 1.0f / 30.0f;

TEST(ZavrinAnimator, PulsesFromFullToThirtyPercentAndBackOverSixTenths)
{
    struct Case
    {
        const char* name;
        float step;
        float level;
    };
    // The levels fit 0.65 + 0.35 cos(2 pi t / 0.6). One tick is 1/18 of the period, or 20 degrees,
    // and gives 0.65 + 0.35 * 0.9397 = 0.9789.
    const Case cases[] = {
        {"one tick", kTick, 0.9789f},
        {"half the period", 0.3f, 0.3f},
        {"the whole period", 0.6f, 1.0f},
        {"a quarter", 0.15f, 0.65f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new animator for each row makes the step count from phase zero.
        ZavrinAnimator animator;
        EXPECT_NEAR(animator.update(c.step), c.level, 1e-4f);
    }
}

TEST(ZavrinAnimator, EighteenTicksMakeOnePeriodAndResetStartsAgain)
{
    ZavrinAnimator animator;
    float lowest = 1.0f;
    float level = 0.0f;
    for (int tick = 0; tick < 18; ++tick)
    {
        level = animator.update(kTick);
        lowest = std::min(lowest, level);
    }
    EXPECT_NEAR(level, 1.0f, 1e-4f);
    EXPECT_NEAR(lowest, 0.3f, 1e-4f); // the ninth tick sits at 0.3 s

    // Moves the phase off the start first; without the reset the next tick would land at 0.233 s,
    // near 0.38.
    animator.update(0.2f);
    animator.reset();
    EXPECT_NEAR(animator.update(kTick), 0.9789f, 1e-4f);
}

TEST(ZavrinAnimator, NegativeStepsWrapBackIntoThePeriod)
{
    ZavrinAnimator animator;
    // Back 0.15 s from the start is 0.45 s into the period, where the level is rising through 0.65.
    EXPECT_NEAR(animator.update(-0.15f), 0.65f, 1e-4f);
    EXPECT_NEAR(animator.update(0.15f), 1.0f, 1e-4f);
}

TEST(ZavrinAnimator, StepsThatAreNotFiniteLeaveThePhase)
{
    ZavrinAnimator animator;
    const float before = animator.update(0.1f);
    // A NaN added to the phase would stay there and spoil each later level, so such a step has to
    // be dropped before it is added.
    for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity()})
        EXPECT_FLOAT_EQ(animator.update(bad), before);
    EXPECT_NEAR(animator.update(0.2f), 0.3f, 1e-4f); // still on time: 0.3 s into the period
}

} // namespace
} // namespace zavrin
