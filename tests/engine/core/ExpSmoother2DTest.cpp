/*
 * Checks a two-dimensional smoother that moves its value toward a target by the share 1 -
 * exp(-rate * dt) on each update. One test checks that share for single steps, the other that the
 * result depends on the total time and not on how it is split.
 */
#include "engine/core/ExpSmoother2D.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zavrin;

TEST(ExpSmoother2D, MovesTheShareOfTheWayGivenByRateAndTime)
{
    struct Case
    {
        const char* name;
        float rate;
        float dt;
        float share;
    };
    // With a rate of 20 and ln 2 / 20 seconds, exp(-ln 2) leaves half the way, so x goes from 10
    // to 15 and y from -4 to 0.
    const Case cases[] = {
        {"no time passes", 20.0f, 0.0f, 0.0f},
        {"half life", 20.0f, std::log(2.0f) / 20.0f, 0.5f},
        {"long step", 30.0f, 10.0f, 1.0f},
        {"no rate", 0.0f, 0.5f, 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ExpSmoother2D smoother{c.rate, {10.0f, -4.0f}};
        const Vec2 returned = smoother.update({20.0f, 4.0f}, c.dt);
        EXPECT_FLOAT_EQ(smoother.value.x, 10.0f + 10.0f * c.share);
        EXPECT_FLOAT_EQ(smoother.value.y, -4.0f + 8.0f * c.share);
        EXPECT_EQ(returned.x, smoother.value.x);
        EXPECT_EQ(returned.y, smoother.value.y);
    }
}

TEST(ExpSmoother2D, SplittingTheTimeDoesNotChangeWhereItGets)
{
    ExpSmoother2D once{12.0f, {0.0f, 0.0f}};
    ExpSmoother2D inSteps{12.0f, {0.0f, 0.0f}};
    once.update({1.0f, -1.0f}, 0.1f);
    for (int i = 0; i < 10; ++i)
        inSteps.update({1.0f, -1.0f}, 0.01f);
    // Each short step leaves exp(-0.12) of the distance, and ten of them multiply to the exp(-1.2)
    // of the single step. The tolerance covers float rounding.
    EXPECT_NEAR(once.value.x, inSteps.value.x, 1e-5f);
    EXPECT_NEAR(once.value.y, inSteps.value.y, 1e-5f);
}
