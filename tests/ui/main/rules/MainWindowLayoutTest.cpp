/*
 * Checks the rectangles that computeMainWindowLayout derives from the window size, the preferred
 * widths and the mode and visibility flags. Each test starts from baseInput, changes the few
 * fields it is about and compares the result with pixel values worked out for the base size. A
 * last group of checks drops exact positions and asks only that small windows give sizes that are
 * not negative and stay above the bottom edge. Changing a margin or gap in the layout therefore
 * means recalculating the tables here.
 */
#include "ui/main/rules/MainWindowLayout.h"

#include "ui/toolkit/rules/WindowScale.h"

#include <gtest/gtest.h>

#include <vector>

namespace zavrin::ui
{
namespace
{

// Leaves the mode, grid order and button visibility at their defaults, which the first test relies
// on: Advanced mode, chords on the left, and neither Save nor Delete shown.
MainWindowLayoutInput baseInput()
{
    MainWindowLayoutInput in;
    in.width = kWindowBaseWidth;
    in.height = kWindowBaseHeight;
    in.feedbackPreferredWidth = 120;
    in.updatePreferredWidth = 150;
    in.logoOutlineWidth = 150.05f;
    in.selectorContentWidth = 300;
    return in;
}

struct Named
{
    const char* name;
    LayoutRect actual;
    LayoutRect expected;
};

// Uses EXPECT, so one wrong rectangle does not hide the others; the trace gives the name of the
// row.
void expectAll(const std::vector<Named>& rows)
{
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.actual, r.expected);
    }
}

TEST(MainWindowLayout, AdvancedModeAtBaseSize)
{
    const auto l = computeMainWindowLayout(baseInput());
    EXPECT_EQ(l.headerHeight, 56);
    EXPECT_TRUE(l.modMatrixLaidOut);
    // The numbers add up across the 1524 px window. Feedback ends at 1388 + 120 = 1508, 16 px from
    // the edge. The selector starts at 537 because selector, Save, Save As and Delete with 10 px
    // gaps take 300 + 28 + 64 + 28 + 30 = 450, and (1524 - 450) / 2 = 537. The lower columns fill
    // 559 + 12 + 350 + 12 + 559 = 1492, the width between the margins.
    expectAll({
        {"dialogs", l.fullWindow, {0, 0, 1524, 1082}},
        {"feedback ends at the right margin", l.feedbackButton, {1388, 14, 120, 28}},
        {"settings 10 px left of feedback", l.settingsButton, {1350, 14, 28, 28}},
        {"help 10 px left of settings", l.helpButton, {1312, 14, 28, 28}},
        {"update badge beside the logo", l.updateButton, {176, 14, 150, 28}},
        {"performance selector", l.performanceSelector, {537, 10, 300, 36}},
        {"save as right of the selector", l.savePerformanceAsButton, {847, 14, 64, 28}},
        {"footer", l.footer, {0, 1018, 1524, 64}},
        {"matrix page", l.modMatrixPanel, {1216, 56, 292, 534}},
        {"synth card", l.synthCard, {16, 56, 1184, 296}},
        {"synth page", l.synthPanel, {24, 64, 1168, 280}},
        {"phrase editor card", l.phraseEditorCard, {16, 364, 1184, 226}},
        {"phrase editor", l.phraseEditor, {32, 380, 1152, 194}},
        {"lower band", l.lowerBand, {16, 602, 1492, 416}},
        {"chord grid on the left", l.chordGridArea, {16, 602, 559, 416}},
        {"phrase grid on the right", l.phraseGridArea, {949, 602, 559, 416}},
        {"LFO page", l.lfoPanel, {587, 602, 350, 101}},
        {"performance panel", l.performancePanel, {587, 715, 350, 303}},
    });
}

TEST(MainWindowLayout, SimplifiedModeLeavesMatrixAloneAndWidensCards)
{
    auto in = baseInput();
    in.simplifiedMode = true;
    const auto l = computeMainWindowLayout(in);
    // The matrix rectangle is not compared in this mode; the flag tells the caller that it was not
    // laid out. The cards take over its space: 1184 + 16 + 292 = 1492.
    EXPECT_FALSE(l.modMatrixLaidOut);
    expectAll({
        {"synth card", l.synthCard, {16, 56, 1492, 296}},
        {"synth page", l.synthPanel, {24, 64, 1476, 280}},
        {"phrase editor card", l.phraseEditorCard, {16, 364, 1492, 226}},
        {"phrase editor", l.phraseEditor, {32, 380, 1460, 194}},
        {"lower band unchanged", l.lowerBand, {16, 602, 1492, 416}},
    });
}

TEST(MainWindowLayout, SwappedGridsExchangeColumns)
{
    auto in = baseInput();
    in.chordsOnLeft = false;
    const auto l = computeMainWindowLayout(in);
    // Both grid columns are 559 px wide, so the swap exchanges x positions and nothing else.
    expectAll({
        {"phrase grid on the left", l.phraseGridArea, {16, 602, 559, 416}},
        {"chord grid on the right", l.chordGridArea, {949, 602, 559, 416}},
        {"middle column stays", l.lfoPanel, {587, 602, 350, 101}},
    });
}

TEST(MainWindowLayout, PerformanceButtonsFollowWhatShows)
{
    struct Case
    {
        const char* name;
        bool save;
        bool del;
        LayoutRect saveRect;
        LayoutRect saveAs;
        LayoutRect del_;
    };
    // A visible Save takes 28 px plus a 10 px gap, moving Save As from 847 to 885. Delete follows
    // Save As: 847 + 64 + 10 = 921, or 959 when Save shows too.
    const Case cases[] = {
        {"neither", false, false, {}, {847, 14, 64, 28}, {}},
        {"save shows", true, false, {847, 14, 28, 28}, {885, 14, 64, 28}, {}},
        {"delete shows", false, true, {}, {847, 14, 64, 28}, {921, 14, 28, 28}},
        {"both show", true, true, {847, 14, 28, 28}, {885, 14, 64, 28}, {959, 14, 28, 28}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto in = baseInput();
        in.saveVisible = c.save;
        in.deleteVisible = c.del;
        const auto l = computeMainWindowLayout(in);
        // For a hidden button the {} in the table is only a filler, so its rectangle is not
        // compared.
        if (c.save)
        {
            EXPECT_EQ(l.savePerformanceButton, c.saveRect);
        }
        EXPECT_EQ(l.savePerformanceAsButton, c.saveAs);
        if (c.del)
        {
            EXPECT_EQ(l.deletePerformanceButton, c.del_);
        }
    }
}

TEST(MainWindowLayout, TinyWindowsNeverGiveNegativeSizes)
{
    // Each size breaks a different assumption: 20 px is narrower than the two 16 px side margins,
    // 100 px is lower than header and footer together (56 + 64 = 120), and 1524 x 500 has the full
    // width but too little height.
    const int sizes[][2] = {{0, 0}, {20, 30}, {40, 100}, {600, 300}, {1524, 500}};
    for (const auto& s : sizes)
    {
        for (const bool simplified : {false, true})
        {
            SCOPED_TRACE(testing::Message() << s[0] << " x " << s[1] << (simplified ? " simplified" : ""));
            auto in = baseInput();
            in.width = s[0];
            in.height = s[1];
            in.simplifiedMode = simplified;
            const auto l = computeMainWindowLayout(in);
            for (const LayoutRect& r : {l.footer, l.modMatrixPanel, l.synthCard, l.synthPanel, l.phraseEditorCard,
                                        l.phraseEditor, l.lowerBand, l.chordGridArea, l.phraseGridArea,
                                        l.lfoPanel, l.performancePanel})
            {
                EXPECT_GE(r.width, 0);
                EXPECT_GE(r.height, 0);
                if (r.height > 0) // an inset of nothing may sit past the edge, but covers nothing
                {
                    EXPECT_LE(r.bottom(), s[1]);
                }
            }
            // The header has to shrink below its usual 56 px when the window is lower than that,
            // for example at a height of 30.
            EXPECT_LE(l.headerHeight, s[1]);
            EXPECT_EQ(l.footer.bottom(), s[1]);
        }
    }
}

TEST(MainWindowLayout, BadgeRoundsHalvesToEven)
{
    // 144.5 and 145.5 are exact in a float, so they are real ties; rounding halves up would give
    // 145 for the first. 144.6 is no tie and goes to the nearest number.
    EXPECT_EQ(roundHalfToEven(144.5f), 144);
    EXPECT_EQ(roundHalfToEven(145.5f), 146);
    EXPECT_EQ(roundHalfToEven(144.6f), 145);
    auto in = baseInput();
    in.logoOutlineWidth = 150.0f; // 144.0 exactly
    EXPECT_EQ(computeMainWindowLayout(in).updateButton.x, 176);
}

} // namespace
} // namespace zavrin::ui
