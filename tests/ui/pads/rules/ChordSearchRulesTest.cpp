// The chord search dialog's arithmetic: an inversion read at another chord size, its caption, the
// step buttons' limits, the basis kept with a pad's inversion, and the dialog's layout.

#include "ui/pads/rules/ChordSearchRules.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using namespace zavrin;

// The expected captions split off whole octaves first, rounding towards zero, and name the
// inversion from the rest. A negative rest counts down from the note count: -5 steps of 4 notes
// are one octave down with -1 left over, and 4 - 1 gives "-3rd Inversion". The same -1 step
// therefore reads "-5th Inversion" with six notes.
TEST(ChordSearchRules, CaptionsNameOctavesAndInversionsForEveryChordSize)
{
    struct Case
    {
        int steps;
        int notes;
        const char* expected;
    };
    const Case cases[] = {
        {0, 4, "Root Position"},
        {1, 4, "1st Inversion"},
        {-1, 4, "-3rd Inversion"},
        {4, 4, "+1 Octave"},
        {6, 4, "+1 Octave, 2nd Inversion"},
        {8, 4, "+2 Octaves"},
        {12, 4, "+3 Octaves"},
        {-4, 4, "-1 Octave"},
        {-5, 4, "-1 Octave, -3rd Inversion"},
        {-12, 4, "-3 Octaves"},
        {-1, 5, "-4th Inversion"},
        {-2, 5, "-3rd Inversion"},
        {5, 5, "+1 Octave"},
        {7, 5, "+1 Octave, 2nd Inversion"},
        {15, 5, "+3 Octaves"},
        {-15, 5, "-3 Octaves"},
        {-1, 6, "-5th Inversion"},
        {6, 6, "+1 Octave"},
        {8, 6, "+1 Octave, 2nd Inversion"},
        {18, 6, "+3 Octaves"},
        {-18, 6, "-3 Octaves"},
        {-13, 6, "-2 Octaves, -5th Inversion"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(inversionCaption(c.steps, c.notes), c.expected) << c.steps << " steps of " << c.notes;
}

// Here the octave is rounded down, so the inversion within it runs from 0 to basis - 1, and both
// are rebuilt with the new note count. 6 steps of 4 are octave 1, inversion 2, giving 5 + 2 = 7 at
// five notes; -1 is octave -1, inversion 3, giving -5 + 3 = -2. An inversion the new chord lacks
// is capped, so 5 of 6 becomes 3 at four notes.
TEST(ChordSearchRules, ReadsAnInversionAtAnotherChordSize)
{
    struct Case
    {
        int steps;
        int basis;
        int notes;
        int expected;
    };
    const Case cases[] = {
        // The same size: unchanged up to three octaves, clamped beyond.
        {0, 4, 4, 0},
        {3, 4, 4, 3},
        {-1, 4, 4, -1},
        {-5, 4, 4, -5},
        {20, 4, 4, 12},
        {-20, 4, 4, -12},
        // Four notes read as five: octaves stay octaves, one step down stays the top inversion below.
        {1, 4, 5, 1},
        {4, 4, 5, 5},
        {6, 4, 5, 7},
        {-1, 4, 5, -2},
        {-4, 4, 5, -5},
        // Six notes read as four: an inversion beyond the chord's notes takes its top one.
        {5, 6, 4, 3},
        {-1, 6, 4, -1},
        {12, 6, 4, 8},
        // A basis of one note: every step is an octave.
        {1, 1, 4, 4},
        {-2, 1, 6, -12},
    };
    for (const Case& c : cases)
        EXPECT_EQ(inversionInChordSize(c.steps, c.basis, c.notes), c.expected)
            << c.steps << " steps of " << c.basis << " read at " << c.notes;
}

// The limit grows with the note count. With 4 notes it is 12, so a step up from 11 is allowed and
// one from 12 is refused. Stepping at the limit returns the value unchanged, which means a caller
// gets an in-range result even without asking canStepInversion first.
TEST(ChordSearchRules, StepsStopAtThreeOctavesEitherWay)
{
    for (const int n : {4, 5, 6})
    {
        SCOPED_TRACE(n);
        EXPECT_EQ(inversionStepLimit(n), 3 * n);
        EXPECT_TRUE(canStepInversion(3 * n - 1, 1, n));
        EXPECT_FALSE(canStepInversion(3 * n, 1, n));
        EXPECT_TRUE(canStepInversion(-3 * n + 1, -1, n));
        EXPECT_FALSE(canStepInversion(-3 * n, -1, n));
        EXPECT_EQ(steppedInversion(3 * n, 1, n), 3 * n);
        EXPECT_EQ(steppedInversion(-3 * n, -1, n), -3 * n);
        EXPECT_EQ(steppedInversion(0, -1, n), -1);
        EXPECT_EQ(steppedInversion(0, 1, n), 1);
    }
    EXPECT_EQ(inversionStepLimit(0), 3) << "a chord without notes still counts one";
}

TEST(ChordSearchRules, KeepsTheBasisAPadsInversionWasAuthoredAgainst)
{
    // A stored basis of 0 stands for "none kept": the present note count is used instead, with 1
    // as the floor for a chord without notes. A non-zero basis wins over the present count.
    EXPECT_EQ(authoredInversionBasis(0, 5), 5);
    EXPECT_EQ(authoredInversionBasis(0, 0), 1);
    EXPECT_EQ(authoredInversionBasis(4, 6), 4);

    EXPECT_EQ(storedInversionBasis(0, 5, 0), 0) << "root position stores no basis";
    // The chord's note count becomes the basis only when none is kept yet. An existing basis
    // stays, 4 rather than 5 in the next line, because the step count was chosen against it; it
    // even outlives a return to inversion 0.
    EXPECT_EQ(storedInversionBasis(2, 5, 0), 5);
    EXPECT_EQ(storedInversionBasis(2, 5, 4), 4);
    EXPECT_EQ(storedInversionBasis(0, 5, 6), 6);
}

TEST(ChordSearchRules, LaysTheCardAndItsColumnOutInTheCentre)
{
    ui::ChordSearchWidths widths;
    widths.shapes = {70, 70, 60, 70, 80};
    widths.noRoot = 90;
    widths.play = 80;
    widths.autoPreview = 250;
    widths.save = 120;
    widths.close = 90;
    // The card is centred, 762 - 210 = 552, and the column lies 26 px inside it on both sides,
    // leaving 420 - 52 = 368.
    const ui::ChordSearchLayout l = ui::layoutChordSearch(1524, 1082, widths);
    // cx 762, cy 541, column from 578 to 946.
    EXPECT_EQ(l.card, (ui::SearchRect{552, 150, 420, 782}));
    EXPECT_EQ(l.title, (ui::SearchRect{578, 176, 368, 24}));
    EXPECT_EQ(l.searchInput, (ui::SearchRect{578, 269, 368, 28}));
    EXPECT_EQ(l.resultList, (ui::SearchRect{578, 301, 368, 153}));
    EXPECT_EQ(l.dividerY, (std::array<int, 5>{216, 470, 655, 752, 849}));
    EXPECT_EQ(l.step2, (ui::SearchRect{578, 487, 368, 20}));
    EXPECT_EQ(l.shapes[0], (ui::SearchRect{578, 523, 70, 28}));
    // Shape buttons follow one another with 8 px gaps: 578 + 70 + 8 = 656. The fifth starts at 880
    // and asks for 80, but the column ends at 946, which leaves 66.
    EXPECT_EQ(l.shapes[1].x, 656);
    EXPECT_EQ(l.shapes[3].x, 802);
    EXPECT_EQ(l.shapes[4], (ui::SearchRect{880, 523, 66, 28})) << "the last button gets the room left";
    EXPECT_EQ(l.noRoot, (ui::SearchRect{578, 567, 90, 28}));
    EXPECT_EQ(l.inversionDown, (ui::SearchRect{578, 611, 28, 28}));
    EXPECT_EQ(l.inversionUp, (ui::SearchRect{610, 611, 28, 28}));
    EXPECT_EQ(l.inversionLabel, (ui::SearchRect{654, 611, 292, 28}));
    EXPECT_EQ(l.play, (ui::SearchRect{578, 708, 80, 28}));
    EXPECT_EQ(l.autoPreview, (ui::SearchRect{674, 708, 250, 28}));
    EXPECT_EQ(l.labelInput, (ui::SearchRect{578, 805, 368, 28}));
    EXPECT_EQ(l.save, (ui::SearchRect{826, 866, 120, 40}));
    // The pair is placed from the right edge: 946 - 120 = 826 for save, then 826 - 8 - 120 = 698
    // for close.
    EXPECT_EQ(l.close, (ui::SearchRect{698, 866, 120, 40})) << "both actions take the wider width";
}

TEST(ChordSearchRules, GivesWayWhenCaptionsOutgrowTheColumn)
{
    ui::ChordSearchWidths widths;
    widths.shapes = {100, 100, 100, 60, 50};
    widths.noRoot = 500;
    widths.play = 360;
    widths.autoPreview = 250;
    widths.save = 400;
    widths.close = 90;
    const ui::ChordSearchLayout l = ui::layoutChordSearch(1000, 900, widths);
    const int x0 = 500 - 184;
    // Three buttons of 100 with their gaps use 324 of the 368, so the fourth is cut from 60 to 44.
    // The fifth would start at 376; its x is held at the column's right edge and its width becomes
    // 0 instead of negative.
    EXPECT_EQ(l.shapes[3], (ui::SearchRect{x0 + 324, 432, 44, 28}));
    EXPECT_EQ(l.shapes[4], (ui::SearchRect{x0 + 368, 432, 0, 28}));
    EXPECT_EQ(l.noRoot.width, 368);
    EXPECT_EQ(l.play.width, 360);
    EXPECT_EQ(l.autoPreview, (ui::SearchRect{x0 + 368, 617, 0, 28})) << "no room right of a wide PLAY";
    EXPECT_EQ(l.save, (ui::SearchRect{x0, 775, 368, 40}));
    EXPECT_EQ(l.close.width, 0);
    for (const ui::SearchRect& r : {l.shapes[0], l.shapes[4], l.noRoot, l.play, l.autoPreview, l.save, l.close})
        EXPECT_LE(r.x + r.width, x0 + 368) << "nothing leaves the column";
}

} // namespace
