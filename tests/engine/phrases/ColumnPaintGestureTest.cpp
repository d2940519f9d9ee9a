/*
 * Checks how a pointer stroke paints the velocity and strum columns of a Phrase. A stroke starts
 * with begin(), which fixes the target, the voice count and whether it erases; later drag() calls
 * carry on from the gesture's lastStep, lastRow and lastValue, and end() stops them from painting.
 * Both begin() and drag() write straight into the phrase and return whether they changed it. With
 * v voices, row 0 stands for level v and row v - 1 for level 1, and a pointer value of -1 means
 * that the value is taken from the row.
 */
#include "engine/phrases/ColumnPaintGesture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace zavrin;

namespace
{

using Target = ColumnPaintGesture::Target;

// One velocity in every column makes a column that the stroke should have left alone stand out.
// The value has to fit in a byte, since the cast would wrap a larger one.
Phrase phraseWithVelocity(int velocity)
{
    Phrase phrase;
    phrase.velocities.fill(static_cast<std::uint8_t>(velocity));
    return phrase;
}

// Both ends are included, so 0 to 10 gives eleven values. Widening to int lets the result be
// compared with a plain list of numbers and printed as numbers on failure.
std::vector<int> velocitiesOf(const Phrase& phrase, int first, int last)
{
    std::vector<int> out;
    for (int s = first; s <= last; ++s)
        out.push_back(phrase.velocities[s]);
    return out;
}

std::vector<int> strumsOf(const Phrase& phrase, int first, int last)
{
    std::vector<int> out;
    for (int s = first; s <= last; ++s)
        out.push_back(phrase.strumDirections[s]);
    return out;
}

} // namespace

TEST(ColumnPaintGesture, AClickSetsTheLevelOfItsRowOrLowersTheTopOfABar)
{
    struct Case
    {
        const char* name;
        int voices, startVelocity, step, row, expectedVelocity;
        bool erasing;
    };
    // With four voices a row asks for level 4 - row: row 0 gives 127 and row 3 gives 39. If the
    // bar already has that level, the click takes one off: at 98 (level 3) row 1 also means level
    // 3, so the step drops to level 2, which is 69. From level 1 the same drop reaches the silent
    // velocity 10, and the stroke is marked as erasing.
    const Case cases[] = {
        {"row 0 of a level-3 step is the full chord", 4, 98, 6, 0, 127, false},
        {"top of a level-3 bar lowers it to level 2", 4, 98, 6, 1, 69, false},
        {"top of a level-1 bar erases", 4, 39, 6, 3, 10, true},
        {"top of a full bar lowers it", 4, 127, 6, 0, 98, false},
        {"an inexact velocity reads as its level", 4, 95, 6, 1, 69, false},
        {"a silent step takes the clicked level", 4, 10, 6, 2, 69, false},
        {"bottom row of a silent step is one voice", 4, 10, 6, 3, 39, false},
        {"five voices, row 1", 5, 10, 6, 1, 104, false},
        {"six voices, top of a level-1 bar", 6, 30, 6, 5, 10, true},
        {"rows below the lane clamp to its bottom", 4, 98, 6, 9, 39, false},
        {"rows above the lane clamp to its top", 4, 98, 6, -4, 127, false},
        {"steps beyond the grid clamp to the last", 4, 98, 99, 0, 127, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Phrase phrase = phraseWithVelocity(c.startVelocity);
        ColumnPaintGesture gesture;
        EXPECT_TRUE(gesture.begin(phrase, Target::velocity, c.step, c.row,
                                  static_cast<PolyphonyCount>(c.voices), -1.0f));
        // Step 99 is expected to act as step 15. The same clamp is needed here, or the checks
        // below would index past the sixteen velocities.
        const int step = std::min(c.step, 15);
        EXPECT_EQ(phrase.velocities[step], c.expectedVelocity);
        EXPECT_EQ(gesture.erasing, c.erasing);
        EXPECT_TRUE(gesture.active);
        EXPECT_FALSE(gesture.moved);
        EXPECT_EQ(gesture.startStep, step);
        EXPECT_EQ(gesture.lastStep, step);
        EXPECT_EQ(gesture.lastRow, std::clamp(c.row, 0, c.voices - 1));
        for (int s = 0; s < kPhraseSteps; ++s)
        {
            if (s != step)
            {
                // Neighbours must keep their exact start velocity; 95 must not be tidied to 98
                // although both read as level 3.
                EXPECT_EQ(phrase.velocities[s], c.startVelocity) << "step " << s;
            }
        }
    }
}

TEST(ColumnPaintGesture, AStrumClickPointsUpFromTheLanesMiddle)
{
    struct Case
    {
        const char* name;
        float value;
        int row;
        int startDirection, expected;
        float lastValue;
    };
    // A negative value is replaced by the middle of the row's band, (row + 0.5) / voices: row 1 of
    // 4 gives 1.5 / 4 = 0.375, below one half and so down, while row 2 gives 0.625 and so up. When
    // a value is given, the row has no say, as row 3 with 0.49 shows.
    const Case cases[] = {
        {"exactly half is up", 0.5f, 0, -1, 1, 0.5f},
        {"just below half is down", 0.49f, 3, 1, -1, 0.49f},
        {"value above 1 is clamped", 1.7f, 0, -1, 1, 1.0f},
        {"derived from row 0 of 4", -1.0f, 0, 1, -1, 0.125f},
        {"derived from row 1 of 4", -1.0f, 1, 1, -1, 0.375f},
        {"derived from row 2 of 4", -1.0f, 2, -1, 1, 0.625f},
        {"derived from row 3 of 4", -1.0f, 3, -1, 1, 0.875f},
        {"a zero direction is painted too", 0.9f, 0, 0, 1, 0.9f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Phrase phrase;
        phrase.strumDirections[7] = static_cast<std::int8_t>(c.startDirection);
        const Phrase before = phrase;
        ColumnPaintGesture gesture;
        EXPECT_TRUE(gesture.begin(phrase, Target::strum, 7, c.row, 4, c.value));
        EXPECT_EQ(phrase.strumDirections[7], c.expected);
        EXPECT_FLOAT_EQ(gesture.lastValue, c.lastValue);
        EXPECT_EQ(phrase.velocities, before.velocities);

        // Clicking again the same way changes nothing and says so.
        EXPECT_FALSE(gesture.begin(phrase, Target::strum, 7, c.row, 4, c.value));
    }
}

TEST(ColumnPaintGesture, ADragAcrossColumnsPaintsInterpolatedRows)
{
    Phrase phrase = phraseWithVelocity(95); // level 3 of 4
    ColumnPaintGesture gesture;
    gesture.begin(phrase, Target::velocity, 2, 3, 4, -1.0f);
    ASSERT_EQ(phrase.velocities[2], 39);

    // Rows 3, 2, 2, 1, 1, 0, 0 over steps 3..9; columns already at their level keep their velocity.
    EXPECT_TRUE(gesture.drag(phrase, 9, 0, -1.0f));
    // The row falls by 3 over 7 columns and is rounded to the nearest: step 4 lies at 3 - 6/7 =
    // 2.14, so row 2 and velocity 69. Steps 6 and 7 land on row 1, level 3, which 95 already reads
    // as, so they are not rewritten to 98.
    EXPECT_EQ(velocitiesOf(phrase, 0, 10), (std::vector<int>{95, 95, 39, 39, 69, 69, 95, 95, 127, 127, 95}));
    EXPECT_TRUE(gesture.moved);
    EXPECT_EQ(gesture.lastStep, 9);
    EXPECT_EQ(gesture.lastRow, 0);

    const Phrase before = phrase;
    EXPECT_FALSE(gesture.drag(phrase, 9, 0, -1.0f));
    EXPECT_EQ(phrase, before);

    // Back to step 6 at the bottom row: rows 1, 2, 3 over steps 8, 7, 6.
    EXPECT_TRUE(gesture.drag(phrase, 6, 3, -1.0f));
    EXPECT_EQ(velocitiesOf(phrase, 6, 9), (std::vector<int>{39, 69, 98, 127}));

    // Only the row changes within a column: that column is painted with the new row.
    EXPECT_TRUE(gesture.drag(phrase, 6, 1, -1.0f));
    EXPECT_EQ(phrase.velocities[6], 98);

    // Dragging past the grid stops at its last step: rows 1, 1, 1, 1, 0, ... over steps 7..15.
    EXPECT_TRUE(gesture.drag(phrase, 40, 0, -1.0f));
    // Row 1 falls to 0 over the nine columns from 6 to 15: step 10 lies at 0.56 and rounds to row
    // 1, step 11 at 0.44 and rounds to row 0. Step 9 comes down from 127 to 98, and step 10 keeps
    // the 95 it still had.
    EXPECT_EQ(velocitiesOf(phrase, 7, 15), (std::vector<int>{98, 98, 98, 95, 127, 127, 127, 127, 127}));
    EXPECT_EQ(gesture.lastStep, 15);
}

TEST(ColumnPaintGesture, LeavingTheFirstColumnRepaintsItPlainly)
{
    Phrase phrase = phraseWithVelocity(95);
    ColumnPaintGesture gesture;
    gesture.begin(phrase, Target::velocity, 2, 1, 4, -1.0f);
    ASSERT_EQ(phrase.velocities[2], 69); // the click lowered the bar

    // Still in the first column: nothing is repainted yet.
    EXPECT_FALSE(gesture.drag(phrase, 2, 1, 0.3f));
    EXPECT_EQ(phrase.velocities[2], 69);

    // Once the stroke moves on, the first column takes the plain level of the row, level 3.
    EXPECT_TRUE(gesture.drag(phrase, 3, 1, -1.0f));
    // Column 3 is already at level 3 and keeps its 95, so the true result above comes from column
    // 2 alone, going from 69 to 98.
    EXPECT_EQ(velocitiesOf(phrase, 1, 4), (std::vector<int>{95, 98, 95, 95}));
}

TEST(ColumnPaintGesture, AStrokeThatBeganByErasingErasesThroughout)
{
    Phrase phrase = phraseWithVelocity(95);
    phrase.velocities[4] = 39;
    phrase.velocities[6] = 5; // already silent
    ColumnPaintGesture gesture;
    gesture.begin(phrase, Target::velocity, 4, 3, 4, -1.0f);
    ASSERT_TRUE(gesture.erasing);

    EXPECT_TRUE(gesture.drag(phrase, 7, 0, -1.0f));
    // Row 0 would mean a full chord in a painting stroke, but an erasing one ignores the row. Step
    // 6 keeps its 5 because it already reads as level 0.
    EXPECT_EQ(velocitiesOf(phrase, 3, 8), (std::vector<int>{95, 10, 10, 5, 10, 95}));

    // A row change within the column still erases; nothing is left to change.
    EXPECT_FALSE(gesture.drag(phrase, 7, 2, -1.0f));
    EXPECT_TRUE(gesture.drag(phrase, 8, 0, -1.0f));
    EXPECT_EQ(phrase.velocities[8], 10);
}

TEST(ColumnPaintGesture, AStrumDragInterpolatesThePointerValue)
{
    Phrase phrase; // +1, -1, +1, -1, ...
    ColumnPaintGesture gesture;
    EXPECT_TRUE(gesture.begin(phrase, Target::strum, 0, 0, 4, 0.0f));

    // Values 0.25, 0.5, 0.75 and 1 over steps 1..4.
    EXPECT_TRUE(gesture.drag(phrase, 4, 0, 1.0f));
    // Step 2 sits exactly at 0.5 and counts as up. Only step 3 really flips in this drag, from -1
    // to +1; step 5 lies beyond the stroke.
    EXPECT_EQ(strumsOf(phrase, 0, 5), (std::vector<int>{-1, -1, 1, 1, 1, -1}));

    EXPECT_FALSE(gesture.drag(phrase, 4, 0, 1.0f));
    // The same column and row with a new value repaints that column.
    EXPECT_TRUE(gesture.drag(phrase, 4, 0, 0.2f));
    EXPECT_EQ(phrase.strumDirections[4], -1);
    EXPECT_EQ(phrase.velocities, Phrase{}.velocities);
}

TEST(ColumnPaintGesture, LeavingTheFirstStrumColumnRepaintsItFromTheLastValue)
{
    Phrase phrase;
    ColumnPaintGesture gesture;
    gesture.begin(phrase, Target::strum, 5, 0, 4, 0.9f);
    gesture.drag(phrase, 5, 0, 0.1f); // same column: now points down
    ASSERT_EQ(phrase.strumDirections[5], -1);
    gesture.drag(phrase, 6, 0, 0.1f);
    // Column 5 is repainted with the last value, 0.1, and not with the 0.9 of the click, which
    // would have turned it up again.
    EXPECT_EQ(strumsOf(phrase, 5, 6), (std::vector<int>{-1, -1}));
}

TEST(ColumnPaintGesture, NothingHappensWithoutAGestureUnderWay)
{
    Phrase phrase = phraseWithVelocity(95);
    const Phrase untouched = phrase;

    ColumnPaintGesture fresh;
    EXPECT_FALSE(fresh.drag(phrase, 3, 0, -1.0f));

    ColumnPaintGesture ended;
    ended.begin(phrase, Target::velocity, 1, 0, 4, -1.0f);
    ended.end();
    EXPECT_FALSE(ended.active);
    const Phrase afterClick = phrase;
    EXPECT_FALSE(ended.drag(phrase, 9, 0, -1.0f));
    EXPECT_EQ(phrase, afterClick);
    EXPECT_FALSE(phrase == untouched);
    // Only step 1 was clicked, so the 14 bytes from step 2 to step 15 must be unchanged.
    EXPECT_EQ(std::memcmp(phrase.velocities.data() + 2, untouched.velocities.data() + 2, 14), 0);
}

// A lane of no voices has no rows to clamp into; it is read as a single row, which erases.
TEST(ColumnPaintGesture, ALaneWithoutVoicesIsOneRow)
{
    Phrase phrase = phraseWithVelocity(95);
    ColumnPaintGesture gesture;
    gesture.begin(phrase, Target::velocity, 3, 2, 0, -1.0f);
    EXPECT_EQ(gesture.lastRow, 0);
    // The single row gives (0 + 0.5) / 1 = 0.5, so the missing voice count does not end up as a
    // divisor.
    EXPECT_FLOAT_EQ(gesture.lastValue, 0.5f);
    EXPECT_EQ(phrase.velocities[3], 10);
    EXPECT_TRUE(gesture.drag(phrase, 5, 4, -1.0f));
    EXPECT_EQ(velocitiesOf(phrase, 2, 6), (std::vector<int>{95, 10, 10, 10, 95}));
}
