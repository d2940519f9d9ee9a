// The crash course's drawings: the tour over the embedded window picture, the presets panel and the
// computer keyboard, measured on painted images and through their layout rules.

#include "support/ImageChecks.h"

#include "resources/ZavrinImagesData.h"
#include "ui/dialogs/OrientationPanels.h"

#include <gtest/gtest.h>

#include <set>

namespace
{

using zavrin::QwertyKeyRole;
using zavrin::test::pixelAt;

juce::Image painted(juce::Component& c, int width, int height, float scale = 1.0f)
{
    c.setSize(width, height);
    return zavrin::test::paintComponent(c, scale);
}

TEST(OrientationTour, TheEmbeddedPictureIsOurWindowUnderEveryTile)
{
    const juce::Image picture = juce::ImageFileFormat::loadFrom(ZavrinImagesData::crash_course_editor_jpg,
                                                                static_cast<size_t>(ZavrinImagesData::crash_course_editor_jpgSize));
    ASSERT_TRUE(picture.isValid());
    EXPECT_EQ(picture.getWidth(), 1414);
    EXPECT_EQ(picture.getHeight(), 1060);
    // Under every tile lies a part of the window, not a flat fill.
    for (const auto* tile : OrientationTourPanel::kTiles)
    {
        SCOPED_TRACE(tile->title);
        const auto area = tile->area.toNearestInt();
        std::set<juce::uint32> colours;
        for (int y = area.getY(); y < area.getBottom(); y += 5)
            for (int x = area.getX(); x < area.getRight(); x += 5)
                colours.insert(picture.getPixelAt(x, y).getARGB() & 0xFFF0F0F0);
        EXPECT_GT(colours.size(), 20u);
    }
}

TEST(OrientationTour, TilesScaleWithThePanelAndTheBottomTitlesLineUp)
{
    OrientationTourPanel panel;
    ASSERT_TRUE(panel.screenshot.isValid());
    const juce::Image image = painted(panel, 668, 501);
    const float s = 668.0f / 1414.0f;
    for (const auto* tile : OrientationTourPanel::kTiles)
    {
        SCOPED_TRACE(tile->title);
        const auto r = OrientationTourPanel::tileBounds(*tile, 668);
        EXPECT_EQ(r, (tile->area * s).toNearestInt());
        EXPECT_TRUE(juce::Rectangle<int>(0, 0, 668, 501).contains(r));
        // The badge: orange at its centre, beside the title for the first two tiles, above for the rest.
        const auto inner = r.reduced(12);
        const int ownHeight = OrientationTourPanel::blockHeight(*tile, inner.getWidth());
        int badgeTop = -1;
        for (int y = inner.getY(); y < inner.getBottom() && badgeTop < 0; ++y)
            if (pixelAt(image, inner.getX() + 12, y) == juce::Colour(0xFFFFA933))
                badgeTop = y;
        ASSERT_GE(badgeTop, 0);
        if (tile->badgeBesideTitle)
        {
            EXPECT_NEAR(badgeTop, inner.getY() + (inner.getHeight() - ownHeight) / 2, 2);
        }
    }
    // The three tiles along the foot centre one shared height, so their badges start on one line
    // although their descriptions wrap to different numbers of lines.
    std::set<int> tops;
    for (const auto* tile : {&OrientationTourPanel::kChordsTile, &OrientationTourPanel::kPerformanceTile,
                             &OrientationTourPanel::kPhrasesTile})
    {
        const auto inner = OrientationTourPanel::tileBounds(*tile, 668).reduced(12);
        for (int y = inner.getY(); y < inner.getBottom(); ++y)
            if (pixelAt(image, inner.getX() + 12, y) == juce::Colour(0xFFFFA933))
            {
                tops.insert(y);
                break;
            }
    }
    EXPECT_EQ(tops.size(), 1u);
}

TEST(OrientationTour, WithoutAPictureTheTilesStillDrawOnAnEmptyBackground)
{
    OrientationTourPanel panel;
    panel.screenshot = juce::Image(); // as an undecodable resource leaves it
    const juce::Image image = painted(panel, 668, 501);
    // Between the tiles nothing is drawn; the tiles and their badges are.
    EXPECT_EQ(pixelAt(image, 4, 4).getAlpha(), 0);
    EXPECT_EQ(pixelAt(image, 667, 500).getAlpha(), 0);
    const auto synth = OrientationTourPanel::tileBounds(OrientationTourPanel::kSynthTile, 668);
    EXPECT_GT(pixelAt(image, synth.getX() + 4, synth.getBottom() - 4).getAlpha(), 100);
    // And with the picture, the backdrop between the tiles is the window's.
    OrientationTourPanel shown;
    const juce::Image withPicture = painted(shown, 668, 501);
    EXPECT_GT(pixelAt(withPicture, 334, 4).getAlpha(), 100);
}

TEST(OrientationPresets, BoxesShareOneHeightAndTheCardGrowsWhenNarrower)
{
    int previous = 0;
    for (const int width : {2000, 668, 420, 300})
    {
        SCOPED_TRACE(width);
        const auto layout = OrientationPresetsPanel::layoutFor(width);
        EXPECT_EQ(layout.chordBank.getHeight(), layout.phraseBank.getHeight());
        EXPECT_EQ(layout.chordBank.getHeight(), layout.synthPreset.getHeight());
        EXPECT_EQ(layout.chordBank.getY(), layout.synthPreset.getY());
        EXPECT_EQ(layout.bounds.getHeight(), layout.height);
        EXPECT_EQ(OrientationPresetsPanel::preferredHeightForWidth(width), layout.height);
        EXPECT_EQ(layout.synthPreset.getRight(), width - 20);
        if (previous > 0)
        {
            EXPECT_GE(layout.height, previous);
        }
        previous = layout.height;
    }
    EXPECT_GT(OrientationPresetsPanel::layoutFor(300).height, OrientationPresetsPanel::layoutFor(668).height);

    // Painted at 668: the three boxes' fill and the card's near-black fill.
    OrientationPresetsPanel panel;
    const auto layout = OrientationPresetsPanel::layoutFor(668);
    const juce::Image image = painted(panel, 668, layout.height, 2.0f);
    for (const auto& box : {layout.chordBank, layout.phraseBank, layout.synthPreset})
        EXPECT_EQ(pixelAt(image, (box.getX() + 4) * 2, (box.getBottom() - 4) * 2), juce::Colour(0xFF353331));
    EXPECT_EQ(pixelAt(image, 10 * 2, (layout.height - 10) * 2), juce::Colour(0xFF0D0D0C));
}

TEST(OrientationDrawings, TinyAndHugeWidthsNeverGiveANegativeRectangle)
{
    for (const int width : {0, 20, 2000})
    {
        SCOPED_TRACE(width);
        const auto layout = OrientationPresetsPanel::layoutFor(width);
        for (const auto& r : {layout.performance, layout.chordBank, layout.phraseBank, layout.synthPreset})
        {
            EXPECT_GE(r.getWidth(), 0);
            EXPECT_GE(r.getHeight(), 0);
        }
        for (const auto* tile : OrientationTourPanel::kTiles)
            EXPECT_GE(OrientationTourPanel::tileBounds(*tile, width).getWidth(), 0);
        // Painting at these widths neither fails nor draws outside the component.
        OrientationTourPanel tour;
        OrientationPresetsPanel presets;
        QwertyKeyboardIllustration keys;
        const int h = std::max(width, 1);
        painted(tour, std::max(width, 1), h);
        painted(presets, std::max(width, 1), OrientationPresetsPanel::preferredHeightForWidth(width));
        painted(keys, std::max(width, 1), QwertyKeyboardIllustration::preferredHeightForWidth(width));
    }
}

TEST(QwertyKeyboard, LabelsStayBetween8And13Points)
{
    struct Case
    {
        int width;
        float points;
    };
    for (const Case c : {Case{0, 8.0f}, Case{200, 8.0f}, Case{330, 8.0f}, Case{400, 0.42f * (400.0f / 15.0f - 3.0f)},
                         Case{510, 13.0f}, Case{668, 13.0f}, Case{2000, 13.0f}})
    {
        SCOPED_TRACE(c.width);
        EXPECT_NEAR(QwertyKeyboardIllustration::labelPointSize(c.width), c.points, 1e-4f);
    }
    EXPECT_EQ(QwertyKeyboardIllustration::preferredHeightForWidth(668), 287);
}

TEST(QwertyKeyboard, RowsSpanTheKeyboardAndKeysTakeTheirRoles)
{
    const auto units = [](const auto& row) {
        float sum = 0.0f;
        for (const auto& key : row)
            sum += key.width;
        return sum;
    };
    EXPECT_FLOAT_EQ(units(QwertyKeyboardIllustration::kRow0), 15.0f);
    EXPECT_FLOAT_EQ(units(QwertyKeyboardIllustration::kRow1), 15.0f);
    EXPECT_FLOAT_EQ(units(QwertyKeyboardIllustration::kRow2), 15.0f);
    EXPECT_FLOAT_EQ(units(QwertyKeyboardIllustration::kRow3), 15.0f);
    EXPECT_FLOAT_EQ(units(QwertyKeyboardIllustration::kRow4), 14.0f); // the extra arrow key ends it

    // Key fills on the painted keyboard at 668, in both layouts: the centre of each key by row and
    // column of units.
    struct Probe
    {
        int row;
        float unitX; // the key's centre, in key units from the left
        juce::uint32 left, right;
    };
    const Probe probes[] = {
        {0, 1.5f, 0xFFFFA933, 0xFF5DD5BB},  // 1: chord pad / phrase pad
        {0, 5.5f, 0xFFCC7600, 0xFF2AA288},  // 5: octave down / ratchet duplet
        {0, 11.5f, 0xFF2AA288, 0xFFCC7600}, // -: ratchet duplet / octave down
        {1, 2.0f, 0xFFFFA933, 0xFF5DD5BB},  // Q
        {1, 6.0f, 0xFF4F4D4A, 0xFF4F4D4A},  // T: nothing
        {2, 9.25f, 0xFF5DD5BB, 0xFFFFA933}, // K
        {3, 6.75f, 0xFF83807C, 0xFF83807C}, // B: hold in both
        {3, 14.5f, 0xFFD6455F, 0xFFD6455F}, // up arrow: joystick
        {4, 6.75f, 0xFF4F4D4A, 0xFF4F4D4A}, // space
        {4, 14.5f, 0xFFD6455F, 0xFFD6455F}, // the right arrow after the row
    };
    for (const int layout : {0, 1})
    {
        QwertyKeyboardIllustration keys;
        keys.keyMap = zavrin::qwertyKeyMapForGridLayout(layout);
        const juce::Image image = painted(keys, 668, 287);
        const float unit = 668.0f / 15.0f;
        for (const auto& p : probes)
        {
            SCOPED_TRACE(juce::String(layout) + " row " + juce::String(p.row) + " at " + juce::String(p.unitX));
            // Off the label's centre, where glyphs could cover the fill.
            const int x = juce::roundToInt(p.unitX * unit) - juce::roundToInt(unit * 0.3f);
            const int y = juce::roundToInt(static_cast<float>(p.row) * (unit + 4.0f) + 6.0f);
            EXPECT_EQ(pixelAt(image, x, y), juce::Colour(layout == 0 ? p.left : p.right));
        }
        // The legend's swatches: orange, teal and grey on the first row, one per column.
        const int top = juce::roundToInt(5.0f * unit + 16.0f);
        EXPECT_EQ(pixelAt(image, 5, top + 21), juce::Colour(0xFFFFA933));
        EXPECT_EQ(pixelAt(image, 668 / 3 + 5, top + 21), juce::Colour(0xFF5DD5BB));
        EXPECT_EQ(pixelAt(image, 2 * (668 / 3) + 5, top + 39), juce::Colour(0xFFD6455F));
    }
}

} // namespace
