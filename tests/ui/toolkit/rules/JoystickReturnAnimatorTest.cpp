/*
 * Pins down how a joystick position returns to its centre: start() sets the position to return
 * from, and each advance() takes a step in seconds and gives the position at that moment. The
 * expected numbers fit a cubic ease-out over 0.18 s, with the start position scaled by (1 - t /
 * 0.18)^3. Once the time is up the animator turns inactive and rests at exact zero until the next
 * start().
 */
#include "ui/toolkit/rules/JoystickReturnAnimator.h"

#include <gtest/gtest.h>

#include <limits>

namespace zavrin
{
namespace
{

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(JoystickReturnAnimator, WithoutAReturnStaysAtTheCentre)
{
    JoystickReturnAnimator animator;
    const Vec2 position = animator.advance(0.05f);
    EXPECT_EQ(position.x, 0.0f);
    EXPECT_EQ(position.y, 0.0f);
    EXPECT_FALSE(animator.isActive());
}

TEST(JoystickReturnAnimator, EasesOutTowardsTheCentre)
{
    JoystickReturnAnimator animator;
    animator.start(1.0f, -0.5f);
    // Half of 0.18 s leaves 0.5^3 = 0.125 of each axis, so y becomes -0.5 * 0.125 = -0.0625.
    const Vec2 half = animator.advance(0.09f);
    EXPECT_NEAR(half.x, 0.125f, 1e-6f);
    EXPECT_NEAR(half.y, -0.0625f, 1e-6f);
    EXPECT_TRUE(animator.isActive());
}

TEST(JoystickReturnAnimator, ElevenSixtiethsEndTheReturnExactlyAtTheCentre)
{
    JoystickReturnAnimator animator;
    animator.start(0.8f, 0.6f);
    float previousX = 0.8f;
    // Ten steps make 0.1667 s, still short of 0.18 s; the eleventh makes 0.1833 s and ends the
    // return.
    for (int call = 1; call <= 10; ++call)
    {
        const Vec2 position = animator.advance(1.0f / 60.0f);
        EXPECT_LT(position.x, previousX) << "call " << call;
        EXPECT_GT(position.x, 0.0f) << "call " << call;
        previousX = position.x;
    }
    const Vec2 last = animator.advance(1.0f / 60.0f);
    EXPECT_EQ(last.x, 0.0f);
    EXPECT_EQ(last.y, 0.0f);
    EXPECT_FALSE(animator.isActive());
    const Vec2 after = animator.advance(1.0f / 60.0f);
    EXPECT_EQ(after.x, 0.0f);
}

TEST(JoystickReturnAnimator, OneLongStepEndsItAndStartRestartsFromTheNewPosition)
{
    JoystickReturnAnimator animator;
    animator.start(1.0f, 1.0f);
    const Vec2 ended = animator.advance(0.18f);
    EXPECT_EQ(ended.x, 0.0f);
    EXPECT_FALSE(animator.isActive());

    animator.start(1.0f, 1.0f);
    animator.advance(0.1f);
    // A restart must drop the 0.1 s already spent: carried over, it would make 0.19 s and the next
    // step would land on zero.
    animator.start(-0.4f, 0.2f);
    const Vec2 restarted = animator.advance(0.09f);
    EXPECT_NEAR(restarted.x, -0.05f, 1e-6f);
    EXPECT_NEAR(restarted.y, 0.025f, 1e-6f);
}

TEST(JoystickReturnAnimator, BadStepsAndPositionsMoveNothing)
{
    JoystickReturnAnimator animator;
    animator.start(1.0f, -1.0f);
    animator.advance(0.09f);
    for (const float bad : {kNaN, std::numeric_limits<float>::infinity(), -0.05f})
    {
        const Vec2 position = animator.advance(bad);
        EXPECT_NEAR(position.x, 0.125f, 1e-6f);
        EXPECT_NEAR(position.y, -0.125f, 1e-6f);
        EXPECT_TRUE(animator.isActive());
    }

    // Coordinates that are not finite count as zero, so NaN never reaches the returned position.
    animator.start(kNaN, std::numeric_limits<float>::infinity());
    const Vec2 position = animator.advance(0.01f);
    EXPECT_EQ(position.x, 0.0f);
    EXPECT_EQ(position.y, 0.0f);
}

} // namespace
} // namespace zavrin
