// Where the synth page puts its controls, as numbers.

#include "ui/synth/SynthPageLayout.h"

#include <gtest/gtest.h>

namespace
{

using zavrin::ui::layoutSynthPage;
using zavrin::ui::SynthPageBounds;
using zavrin::ui::SynthPageSizes;
using Rect = juce::Rectangle<int>;

// The page at the window's base size, with preferred widths of the order the widgets report.
SynthPageSizes baseSizes()
{
    // The 8 px margins leave an inner area from 8 to 1160 across and from 8 to 272 down. The
    // expected rectangles in the tests are worked out from these numbers, so a change to one of
    // them moves the results.
    SynthPageSizes s;
    s.width = 1168;
    s.height = 280;
    s.selector = 180;
    s.saveVisible = true;
    s.deleteVisible = true;
    s.panning = 100;
    s.panningWidth = 90;
    const zavrin::ui::SynthColumnWidths voice{60, 50, 43, 43, 43, {43, 43, 43, 43}};
    // A width of -1 marks a control the column does not have. Percussion has it in the filter and
    // thicken places, and the layout answers with empty rectangles for both.
    s.columns = {voice, voice, {60, -1, 43, -1, 43, {43, 43, 43, 43}}};
    s.drive = 40;
    s.structureA = 50;
    s.structureB = 56;
    s.sympathize = 80;
    s.effectButtons = {90, 85, 80, 50, 60};
    return s;
}

TEST(SynthPageLayout, PresetRowRunsLeftToRightWithTheSharedKnobsFlushRight)
{
    SynthPageSizes s = baseSizes();
    SynthPageBounds b = layoutSynthPage(s);
    // Each item starts 10 px after the one before it ends: 8 + 180 + 10 = 198, 198 + 28 + 10 =
    // 236, 236 + 64 + 10 = 310. The knobs are placed from the right edge instead: 1160 - 90 =
    // 1070, then 1070 - 12 - 100 = 958.
    EXPECT_EQ(b.selector, Rect(8, 8, 180, 28));
    EXPECT_EQ(b.save, Rect(198, 8, 28, 28));
    EXPECT_EQ(b.saveAs, Rect(236, 8, 64, 28));
    EXPECT_EQ(b.deleteButton, Rect(310, 8, 28, 28));
    EXPECT_EQ(b.panningWidth, Rect(1070, 8, 90, 43));
    EXPECT_EQ(b.panning, Rect(958, 8, 100, 43));

    // Without Save, Save As moves up to the selector.
    s.saveVisible = false;
    b = layoutSynthPage(s);
    EXPECT_TRUE(b.save.isEmpty());
    EXPECT_EQ(b.saveAs, Rect(198, 8, 64, 28));
}

TEST(SynthPageLayout, ColumnsShareTheLeftAreaAndEachLinesUpItsLowerKnobs)
{
    const SynthPageSizes s = baseSizes();
    const SynthPageBounds b = layoutSynthPage(s);

    // The headers start at 51, the 8 px margin plus the 43 px row. The three columns span 8 to
    // 302, 326 to 620 and 644 to 883, and one more gap of 24 leads to 907. Their headers are inset
    // 4 px on both sides, so the first runs from 12 to 298.
    EXPECT_EQ(b.effectsHeader, Rect(907, 51, 253, 41)) << "the Effects column, flush right";
    // Voice columns of 294, gaps of 24, Percussion narrower by one knob and 12.
    EXPECT_EQ(b.columns[0].header, Rect(12, 51, 286, 41));
    EXPECT_EQ(b.columns[1].header.getX(), 326 + 4);
    EXPECT_EQ(b.columns[2].header, Rect(648, 51, 231, 41));

    // The section fills from the right edge at 298. The pills are 8 px apart and the knobs 12 px
    // apart, and the source selector takes what is left: 145 - 12 - 12 = 121.
    const auto& voice1 = b.columns[0];
    EXPECT_EQ(voice1.enableToggle, Rect(12, 54, 20, 12));
    EXPECT_EQ(voice1.vintage, Rect(238, 51, 60, 18));
    EXPECT_EQ(voice1.filter, Rect(180, 51, 50, 18));
    EXPECT_EQ(voice1.volume, Rect(255, 92, 43, 76));
    EXPECT_EQ(voice1.thicken, Rect(200, 92, 43, 76));
    EXPECT_EQ(voice1.extra, Rect(145, 92, 43, 76));
    EXPECT_EQ(voice1.source, Rect(12, 92, 121, 28));
    EXPECT_EQ(voice1.lowerHeader, Rect(12, 176, 284, 41));
    EXPECT_TRUE(b.columns[2].filter.isEmpty() && b.columns[2].thicken.isEmpty());

    for (std::size_t c = 0; c < 3; ++c)
    {
        SCOPED_TRACE(c);
        const auto& column = b.columns[c];
        const Rect first = column.lowerKnobs[0];
        EXPECT_EQ(first.getX() + first.getWidth() / 2 - s.dialDiameter / 2, column.header.getX())
            << "the first dial starts at the column's inner edge";
        for (const Rect& knob : column.lowerKnobs)
            EXPECT_EQ(knob.getY(), 217);
        if (c < 2)
        {
            EXPECT_EQ(column.lowerKnobs[3].getRight(), column.volume.getRight()) << "spread to VOLUME's edge";
        }
    }
    EXPECT_EQ(b.columns[0].lowerKnobs[1].getX(), 76);
    EXPECT_EQ(b.columns[0].lowerKnobs[2].getX(), 153);

    // The Filter header's pills: B at its right edge, A left of it, DRIVE 8 px further left.
    EXPECT_EQ(b.structureB, Rect(240, 176, 56, 18));
    EXPECT_EQ(b.structureA, Rect(184, 176, 56, 18));
    EXPECT_EQ(b.drive, Rect(136, 176, 40, 18));

    // Effect rows top to bottom: BITCRUSHER, COMPRESSION, SATURATION, DELAY, REVERB.
    const int slotsInRowOrder[] = {2, 0, 1, 3, 4};
    for (int row = 0; row < 5; ++row)
    {
        // Slots keep an order of their own, so row 0 is slot 2. The buttons share the widest
        // width, 90, and repeat every 28 + 8 = 36 px. The 12 px pill is centred by (28 - 12) / 2 =
        // 8.
        const auto slot = static_cast<std::size_t>(slotsInRowOrder[row]);
        EXPECT_EQ(b.effectButtons[slot], Rect(907 + 28, 92 + row * 36, 90, 28));
        EXPECT_EQ(b.effectPills[slot], Rect(907, 92 + row * 36 + 8, 20, 12));
    }
    EXPECT_EQ(b.effectKnobs[0], Rect(907 + 118 + 16, 92, 253 - 118 - 16, 54));
    EXPECT_EQ(b.effectKnobs[2].getY(), 92 + 2 * 62);
}

TEST(SynthPageLayout, SimplifiedFormGivesTheBodyEverythingBelowTheRow)
{
    SynthPageSizes s = baseSizes();
    s.simplified = true;
    s.width = 1476;
    const SynthPageBounds b = layoutSynthPage(s);
    // The body begins 8 px under the row, 8 + 43 + 8 = 59, and ends at 59 + 213 = 272, 8 px above
    // the bottom.
    EXPECT_EQ(b.simplifiedBody, Rect(8, 59, 1476 - 16, 280 - 67));
    EXPECT_EQ(b.panningWidth.getRight(), 1476 - 8);
    EXPECT_TRUE(b.columns[0].header.isEmpty());
}

TEST(SynthPageLayout, NarrowPanelsShrinkEveryItemButNeverBelowZero)
{
    struct Case
    {
        int width, height;
        bool simplified;
    };
    // At widths 0 and 10, and at height 12, the margins alone take more than there is, so a plain
    // subtraction would go negative. At width 200 the row's preferred widths add up to 490 against
    // 184 available.
    for (const Case& c : {Case{0, 0, false}, Case{0, 0, true}, Case{200, 100, false}, Case{200, 100, true},
                          Case{10, 300, false}, Case{600, 12, false}})
    {
        SCOPED_TRACE(juce::String(c.width) + " x " + juce::String(c.height) + (c.simplified ? " simplified" : ""));
        SynthPageSizes s = baseSizes();
        s.width = c.width;
        s.height = c.height;
        s.simplified = c.simplified;
        const SynthPageBounds b = layoutSynthPage(s);
        std::vector<Rect> all{b.selector, b.save, b.saveAs, b.deleteButton, b.panning, b.panningWidth,
                              b.simplifiedBody, b.drive, b.structureA, b.structureB, b.effectsHeader, b.sympathize};
        for (const auto& column : b.columns)
        {
            all.insert(all.end(), {column.header, column.vintage, column.filter, column.source, column.extra,
                                   column.thicken, column.volume, column.lowerHeader});
            all.insert(all.end(), column.lowerKnobs.begin(), column.lowerKnobs.end());
        }
        all.insert(all.end(), b.effectButtons.begin(), b.effectButtons.end());
        all.insert(all.end(), b.effectKnobs.begin(), b.effectKnobs.end());
        for (const Rect& r : all)
            EXPECT_TRUE(r.getWidth() >= 0 && r.getHeight() >= 0) << r.toString();
        // The row's items stay inside the panel's inner width.
        EXPECT_LE(b.selector.getWidth() + b.save.getWidth() + b.saveAs.getWidth() + b.deleteButton.getWidth()
                      + b.panning.getWidth() + b.panningWidth.getWidth(),
                  std::max(c.width - 16, 0));
    }
}

} // namespace
