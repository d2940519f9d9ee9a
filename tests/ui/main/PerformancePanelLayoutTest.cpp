#include "ui/main/PerformancePanelLayout.h"

#include <gtest/gtest.h>

namespace
{

using R = juce::Rectangle<int>;

void expectNoNegativeSizes(const R& r, const char* what)
{
    EXPECT_GE(r.getWidth(), 0) << what;
    EXPECT_GE(r.getHeight(), 0) << what;
}

TEST(ChordPerformanceLayout, TheMainWindowSizeWithAndWithoutLearnButtons)
{
    for (const bool learn : {false, true})
    {
        SCOPED_TRACE(learn);
        const ChordPerformanceLayout l = layoutChordPerformancePanel(350, 303, learn);
        EXPECT_EQ(l.upperCard, R(0, 0, 350, 171));
        EXPECT_EQ(l.phrasePanel, R(0, 0, 350, 171));
        EXPECT_EQ(l.lowerCard, R(0, 183, 350, 120));
        EXPECT_EQ(l.leftColumn, R(16, 199, 103, 88));
        EXPECT_EQ(l.joystick, R(131, 199, 88, 88));
        EXPECT_EQ(l.rightColumn, R(231, 199, 103, 88));
        if (learn)
        {
            // Side by side, 8 px apart, their bottom 2 px above the disc's top (disc radius 42 in 88).
            EXPECT_EQ(l.learnX, R(131, 175, 40, 24));
            EXPECT_EQ(l.learnY, R(179, 175, 40, 24));
        }
        else
        {
            EXPECT_TRUE(l.learnX.isEmpty());
            EXPECT_TRUE(l.learnY.isEmpty());
        }
    }
}

TEST(ChordPerformanceLayout, ShortAndNarrowPanelsNeverGetNegativeSizes)
{
    struct Case
    {
        const char* name;
        int w, h;
        R upper, lower, joystick, left, right;
    };
    const Case cases[] = {
        // 171 px or less: all height to the knob card, an empty lower card.
        {"171 high", 350, 171, R(0, 0, 350, 171), R(0, 171, 350, 0), R(131, 187, 88, 0), R(16, 187, 103, 0),
         R(231, 187, 103, 0)},
        {"100 high", 350, 100, R(0, 0, 350, 100), R(0, 100, 350, 0), R(131, 116, 88, 0), R(16, 116, 103, 0),
         R(231, 116, 103, 0)},
        // Narrower than two columns beside the joystick: the columns shrink to 0, never below.
        {"120 wide", 120, 303, R(0, 0, 120, 171), R(0, 183, 120, 120), R(28, 199, 76, 88), R(16, 199, 0, 88),
         R(104, 199, 0, 88)},
        {"20 wide", 20, 303, R(0, 0, 20, 171), R(0, 183, 20, 120), R(16, 199, 0, 88), R(16, 199, 0, 88),
         R(16, 199, 0, 88)},
        {"nothing", 0, 0, R(0, 0, 0, 0), R(0, 0, 0, 0), R(16, 16, 0, 0), R(16, 16, 0, 0), R(16, 16, 0, 0)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (const bool learn : {false, true})
        {
            const ChordPerformanceLayout l = layoutChordPerformancePanel(c.w, c.h, learn);
            EXPECT_EQ(l.upperCard, c.upper);
            EXPECT_EQ(l.lowerCard, c.lower);
            EXPECT_EQ(l.joystick, c.joystick);
            EXPECT_EQ(l.leftColumn, c.left);
            EXPECT_EQ(l.rightColumn, c.right);
            for (const R& r :
                 {l.upperCard, l.lowerCard, l.joystick, l.leftColumn, l.rightColumn, l.learnX, l.learnY})
                expectNoNegativeSizes(r, "rectangle");
        }
    }
}

TEST(PhrasePerformanceLayout, SixKnobsInTwoRowsAndTheBeatButtonBesideTheFirst)
{
    const std::array<int, 6> preferred{40, 40, 40, 40, 40, 40};
    const PhrasePerformanceLayout l = layoutPhrasePerformancePanel(350, 171, 59, preferred, {30, 30});
    // Columns 79, 79 and 80 wide at x 16, 135 and 254; knobs 8 px narrower, centred.
    EXPECT_EQ(l.knobs[0], R(20, 16, 71, 59));
    EXPECT_EQ(l.knobs[1], R(139, 16, 71, 59));
    EXPECT_EQ(l.knobs[2], R(258, 16, 72, 59));
    EXPECT_EQ(l.knobs[3], R(20, 96, 71, 59));
    EXPECT_EQ(l.knobs[4], R(139, 96, 71, 59));
    EXPECT_EQ(l.knobs[5], R(258, 96, 72, 59));
    // Left of the second knob by 6 px, or right of the first by 6 px, whichever is further left.
    EXPECT_EQ(l.beatButton, R(97, 16, 30, 30));
    const PhrasePerformanceLayout wideButton =
        layoutPhrasePerformancePanel(350, 171, 59, preferred, {50, 30});
    EXPECT_EQ(wideButton.beatButton, R(83, 16, 50, 30));
}

TEST(PhrasePerformanceLayout, AKnobNeverNarrowerThanItsCaptionAndNoNegativeColumns)
{
    const std::array<int, 6> preferred{90, 10, 10, 10, 10, 10};
    const PhrasePerformanceLayout l = layoutPhrasePerformancePanel(350, 171, 59, preferred, {30, 30});
    EXPECT_EQ(l.knobs[0], R(11, 16, 90, 59)); // wider than its column, centred (the half truncated toward 0)

    for (const int w : {100, 60, 0})
    {
        SCOPED_TRACE(w);
        const PhrasePerformanceLayout narrow =
            layoutPhrasePerformancePanel(w, 100, 59, {0, 0, 0, 0, 0, 0}, {30, 30});
        for (const R& knob : narrow.knobs)
            expectNoNegativeSizes(knob, "knob");
    }
    const PhrasePerformanceLayout narrow =
        layoutPhrasePerformancePanel(60, 100, 59, {0, 0, 0, 0, 0, 0}, {30, 30});
    // 28 px inside: columns 0, gaps 28 then 0, and the last column takes what is left (0).
    EXPECT_EQ(narrow.knobs[0].getWidth(), 0);
    EXPECT_EQ(narrow.knobs[2].getWidth(), 0);
    EXPECT_EQ(narrow.knobs[0].getX(), 16);
    EXPECT_EQ(narrow.knobs[1].getX(), 44);
    EXPECT_EQ(narrow.knobs[2].getX(), 44);
    // Rows share a short card: the first takes what fits, the second what is left.
    EXPECT_EQ(narrow.knobs[0].getHeight(), 59);
    EXPECT_EQ(narrow.knobs[3].getY(), 16 + 59 + 9);
    EXPECT_EQ(narrow.knobs[3].getHeight(), 0);
}

} // namespace
