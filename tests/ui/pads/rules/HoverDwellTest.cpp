/*
 * Checks the delay before a hovered slot takes effect. observe records a candidate and its anchor
 * point, advance adds time and returns true on the step that commits, and reset sets the starting
 * slot.
 */
#include "ui/pads/rules/HoverDwell.h"

#include <gtest/gtest.h>

namespace zavrin
{
namespace
{

constexpr float kStep = 1.0f / 30.0f;

// The steps it takes until advance commits, or -1 within 30 steps.
int stepsToCommit(HoverDwell& dwell)
{
    // The bound lets a dwell that fails to commit end the test instead of looping forever.
    for (int step = 1; step <= 30; ++step)
        if (dwell.advance(kStep))
            return step;
    return -1;
}

TEST(HoverDwell, ACandidateCommitsOnTheEighthStepOfThirtyPerSecond)
{
    HoverDwell dwell;
    dwell.reset(0, 50, 50);
    EXPECT_FALSE(dwell.advance(kStep)) << "nothing to commit while candidate and committed agree";
    dwell.observe(3, 350, 50, false);
    EXPECT_EQ(dwell.committedSlot, 0);
    // Seven steps, about 0.233 s, are not enough; the eighth reaches about 0.267 s.
    EXPECT_EQ(stepsToCommit(dwell), 8);
    EXPECT_EQ(dwell.committedSlot, 3);
    EXPECT_FALSE(dwell.advance(kStep));
}

TEST(HoverDwell, MovingBeyondTheRadiusOrToAnotherSlotRestartsTheDwell)
{
    struct Case
    {
        const char* name;
        int slot;
        float x, y;
        int expectedSteps; // from the second observation
    };
    const Case cases[] = {
        {"within 10 px keeps counting", 3, 357, 57, 4},
        {"more than 10 px restarts", 3, 361, 50, 8},
        {"another slot restarts", 2, 352, 50, 8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        HoverDwell dwell;
        dwell.reset(0, 50, 50);
        dwell.observe(3, 350, 50, false);
        // Four of the eight steps are used up first, so a dwell that continues needs 4 more and a
        // restarted one needs 8. Moving by (7, 7) is about 9.9 px and continues; moving by 11
        // restarts.
        for (int i = 0; i < 4; ++i)
            ASSERT_FALSE(dwell.advance(kStep));
        dwell.observe(c.slot, c.x, c.y, false);
        EXPECT_EQ(stepsToCommit(dwell), c.expectedSteps);
        EXPECT_EQ(dwell.committedSlot, c.slot);
    }
}

TEST(HoverDwell, CommitNowTakesEffectAtOnceAndTheAnchorStays)
{
    HoverDwell dwell;
    dwell.reset(5, 0, 0);
    dwell.observe(-1, 500, 0, true);
    EXPECT_EQ(dwell.committedSlot, -1);
    EXPECT_EQ(dwell.candidateSlot, -1);
    // Candidate and committed slot already agree, so no second commit is reported.
    EXPECT_FALSE(dwell.advance(kStep));
    dwell.observe(6, 100, 0, true);
    EXPECT_EQ(dwell.committedSlot, 6);
    EXPECT_FLOAT_EQ(dwell.anchorX, 100.0f);
}

} // namespace
} // namespace zavrin
