// The phrase editor's tabs illustration at the help page's width, measured by its pixels.

#include "support/ImageChecks.h"
#include "ui/pads/PhraseEditorTabsIllustration.h"
#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/ItalicLabel.h"
#include "ui/toolkit/Theme.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{

TEST(PhraseEditorTabsIllustration, AsksFor166PlusItsTallestCaptionAt189Px)
{
    const juce::Font font = zavrin::ui::sansFontPt(13.0f, 500);
    int lines = 0;
    for (const auto& panel : PhraseEditorTabsIllustration::kPanels)
        lines = std::max(lines, zavrin::ui::wrappedLineCount(font, panel.caption, 189));
    EXPECT_GE(lines, 1);
    EXPECT_LE(lines, 2);
    const int height = PhraseEditorTabsIllustration::preferredHeightForWidth(668);
    EXPECT_EQ(height, 166 + juce::roundToInt(float(lines) * font.getHeight()));
    EXPECT_EQ(PhraseEditorTabsIllustration::preferredHeightForWidth(0), height) << "the width is not used";
}

TEST(PhraseEditorTabsIllustration, VelocityPanelShowsFullTwoAndPaleBars)
{
    PhraseEditorTabsIllustration drawing;
    drawing.setSize(668, PhraseEditorTabsIllustration::preferredHeightForWidth(668));
    const zavrin::ui::Theme& t = zavrin::ui::theme();
    // The second panel starts at 189 + 50; cells are 44.25 wide with 4 px gaps, rows 30 apart from 40.
    const auto centre = [](int panel, int row, int step) {
        return juce::Point<float>(float(panel * 239) + float(step) * 48.25f + 22.0f, 40.0f + float(row) * 30.0f + 12.0f);
    };
    for (const float scale : {1.0f, 2.0f})
    {
        SCOPED_TRACE(scale);
        const juce::Image image = zavrin::test::paintComponent(drawing, scale);
        const auto pixel = [&](juce::Point<float> p) {
            return zavrin::test::pixelAt(image, int(p.x * scale), int(p.y * scale));
        };
        for (int row = 0; row < 4; ++row)
        {
            SCOPED_TRACE(row);
            EXPECT_EQ(pixel(centre(1, row, 0)), t.stepAccent) << "step 0: full bar";
            EXPECT_EQ(pixel(centre(1, row, 1)) == t.stepAccent, row >= 2) << "step 1: two cells";
            // Steps 2 and 3 both light three cells; step 3 starts no note, so its bar is pale (the
            // half-transparent orange shows through to the transparent background).
            EXPECT_EQ(pixel(centre(1, row, 2)) == t.stepAccent, row >= 1);
            const juce::Colour pale = pixel(centre(1, row, 3));
            if (row >= 1)
            {
                EXPECT_LT(pale.getAlpha(), 0xF0) << pale.toDisplayString(true);
                EXPECT_GT(pale.getRed(), 150) << pale.toDisplayString(true);
            }
            else
            {
                EXPECT_LT(pale.getRed(), 120) << "unlit: " << pale.toDisplayString(true);
            }
        }
        // The steps panel: row 3 plays step 0 but not step 2.
        EXPECT_EQ(pixel(centre(0, 3, 0)), t.stepOn);
        EXPECT_EQ(pixel(centre(0, 3, 2)), t.stepGridLine);
        // The strum panel: an up arrow in the bottom row of step 0, faint cells elsewhere.
        EXPECT_EQ(pixel({float(2 * 239) + 22.0f, 40.0f + 90.0f + 12.0f}), t.stepGlyph);
        EXPECT_EQ(pixel(centre(2, 1, 0)).getAlpha(), 0x59);
    }
}

} // namespace
