#include "ui/toolkit/Theme.h"

#include "support/ImageChecks.h"

#include <gtest/gtest.h>

#include <limits>

namespace zavrin::ui
{
namespace
{

using test::inkBounds;
using test::paintImage;
using test::pixelAt;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A 24 x 16 highlight with 8 px of room for its halo on every side.
const juce::Rectangle<float> kBounds(12.0f, 12.0f, 24.0f, 16.0f);

juce::Image highlight(juce::Rectangle<float> bounds, float intensity, RoundedCorners corners = {},
                      float scale = 1.0f, juce::Colour colour = theme().accentAmber, float radius = 3.0f)
{
    return paintImage(48, 40, scale,
                      [&](juce::Graphics& g) { paintHighlightFill(g, bounds, radius, colour, intensity, corners); });
}

bool sameImage(const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}

TEST(HighlightFill, HaloRingsHaveAlphasTwoFourSevenTwelveAtFullIntensity)
{
    const juce::Image image = highlight(kBounds, 1.0f);
    // Along the middle row, left of the body: each band two pixels wide adds one more ring, each
    // laid over the ones outside it (JUCE blends a premultiplied source as a + d * (256 - a) / 256).
    const int ringAlphas[] = {2, 4, 7, 12};
    int expected = 0;
    const int row = 20;
    EXPECT_EQ(pixelAt(image, 3, row).getAlpha(), 0);
    for (int ring = 0; ring < 4; ++ring)
    {
        const int a = ringAlphas[ring];
        expected = a + (expected * (256 - a)) / 256;
        for (int x : {4 + 2 * ring, 5 + 2 * ring})
        {
            EXPECT_EQ(pixelAt(image, x, row).getAlpha(), expected) << "ring " << ring + 1 << " at x " << x;
            // Above the body, the same rings stack the same way.
            EXPECT_EQ(pixelAt(image, 24, x).getAlpha(), expected) << "ring " << ring + 1 << " at y " << x;
        }
    }
    // The halo reaches exactly 8 px out.
    EXPECT_EQ(inkBounds(image), juce::Rectangle<int>(4, 4, 40, 32));
}

TEST(HighlightFill, BodyRunsFromTheColourToItsDeepPartner)
{
    const juce::Image image = highlight(kBounds, 1.0f);
    const juce::Colour centre = pixelAt(image, 24, 20);
    const juce::Colour amber = theme().accentAmber;
    EXPECT_EQ(centre.getAlpha(), 255);
    EXPECT_NEAR(centre.getRed(), amber.getRed(), 3);
    EXPECT_NEAR(centre.getGreen(), amber.getGreen(), 6);
    EXPECT_NEAR(centre.getBlue(), amber.getBlue(), 6);
    // Near the side, most of the way to the deep amber.
    const juce::Colour side = pixelAt(image, 14, 20);
    EXPECT_LT(side.getGreen(), centre.getGreen() - 20);
    EXPECT_GT(side.getRed(), 200);

    // At half intensity the body's alpha is nearest(255 x 0.5) = 128 (halves go to even), laid
    // over the halo rings, which also cover the body's area.
    const juce::Image half = highlight(kBounds, 0.5f);
    const int rings = pixelAt(half, 10, 20).getAlpha();
    EXPECT_GT(rings, 0);
    EXPECT_NEAR(pixelAt(half, 24, 20).getAlpha(), 128 + rings * (256 - 128) / 256, 1);
}

TEST(HighlightFill, OnlySelectedCornersAreRounded)
{
    const RoundedCorners topOnly{true, true, false, false};
    const juce::Image image = highlight(kBounds, 1.0f, topOnly);
    const juce::Image rounded = highlight(kBounds, 1.0f);
    // The outermost ring's corners: square at the bottom, rounded at the top.
    EXPECT_EQ(pixelAt(image, 4, 4).getAlpha(), 0);
    EXPECT_EQ(pixelAt(image, 43, 4).getAlpha(), 0);
    EXPECT_EQ(pixelAt(image, 4, 35).getAlpha(), 2);
    EXPECT_EQ(pixelAt(image, 43, 35).getAlpha(), 2);
    EXPECT_EQ(pixelAt(rounded, 4, 35).getAlpha(), 0);
    // The body and its outline fill the square bottom corner pixel completely.
    EXPECT_EQ(pixelAt(image, 12, 27).getAlpha(), 255);
    EXPECT_LT(pixelAt(rounded, 12, 27).getAlpha(), 200);
    EXPECT_LT(pixelAt(image, 12, 12).getAlpha(), 200);
}

TEST(HighlightFill, NothingOrClampedForBadInput)
{
    struct Case
    {
        const char* name;
        juce::Rectangle<float> bounds;
        float intensity;
        float radius;
    };
    const Case nothing[] = {
        {"intensity 0", kBounds, 0.0f, 3.0f},
        {"negative intensity", kBounds, -1.0f, 3.0f},
        {"NaN intensity", kBounds, kNaN, 3.0f},
        {"empty", {12.0f, 12.0f, 0.0f, 16.0f}, 1.0f, 3.0f},
        {"negative width", {12.0f, 12.0f, -24.0f, 16.0f}, 1.0f, 3.0f},
        {"negative height", {12.0f, 12.0f, 24.0f, -16.0f}, 1.0f, 3.0f},
        {"NaN width", {12.0f, 12.0f, kNaN, 16.0f}, 1.0f, 3.0f},
        {"infinite position", {kInf, 12.0f, 24.0f, 16.0f}, 1.0f, 3.0f},
    };
    for (const auto& c : nothing)
    {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(inkBounds(highlight(c.bounds, c.intensity, {}, 1.0f, theme().accentAmber, c.radius)).isEmpty());
    }

    const juce::Image full = highlight(kBounds, 1.0f);
    EXPECT_TRUE(sameImage(highlight(kBounds, 2.0f), full));
    EXPECT_TRUE(sameImage(highlight(kBounds, kInf), full));
    EXPECT_TRUE(sameImage(highlight(kBounds, 1.0f, {}, 1.0f, theme().accentAmber, -4.0f),
                          highlight(kBounds, 1.0f, {}, 1.0f, theme().accentAmber, 0.0f)));
    EXPECT_FALSE(inkBounds(highlight(kBounds, 1.0f, {}, 1.0f, theme().accentAmber, kNaN)).isEmpty());
}

TEST(HighlightFill, MatchesTheStoredPicturesAtBothScales)
{
    for (const float scale : {1.0f, 2.0f})
    {
        SCOPED_TRACE(scale);
        const juce::Image image = paintImage(120, 40, scale, [](juce::Graphics& g) {
            g.fillAll(theme().windowBackground);
            paintHighlightFill(g, {12.0f, 12.0f, 24.0f, 16.0f}, 3.0f, theme().accentAmber, 1.0f, {});
            paintHighlightFill(g, {48.0f, 12.0f, 24.0f, 16.0f}, 5.0f, theme().accentTeal, 0.6f,
                               {true, true, false, false});
            paintHighlightFill(g, {84.0f, 12.0f, 24.0f, 16.0f}, 0.0f, theme().stepHighlight, 0.3f, {});
        });
        const juce::String name = scale == 1.0f ? "highlight-1x.png" : "highlight-2x.png";
        EXPECT_TRUE(test::matchesReference(image, juce::String(ZAVRIN_TEST_REFERENCES) + "/" + name));
    }
}

TEST(HighlightHalo, RepaintAreaGrowsNinePixelsAndStaysInsideTheParent)
{
    const juce::Rectangle<int> parent(0, 0, 100, 50);
    struct Case
    {
        const char* name;
        juce::Rectangle<int> child;
        juce::Rectangle<int> area;
    };
    const Case cases[] = {
        {"at the origin", {0, 0, 20, 10}, {0, 0, 29, 19}},
        {"inside", {50, 20, 20, 10}, {41, 11, 38, 28}},
        {"at the far corner", {90, 45, 20, 10}, {81, 36, 19, 14}},
        {"beyond the parent", {120, 70, 10, 10}, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto area = detail::haloRepaintArea(c.child, parent);
        if (c.area.isEmpty())
            EXPECT_TRUE(area.isEmpty());
        else
            EXPECT_EQ(area, c.area);
        EXPECT_GE(area.getX(), 0);
        EXPECT_GE(area.getY(), 0);
    }
}

TEST(HighlightHalo, RepaintsWithOrWithoutAParent)
{
    juce::Component parent;
    juce::Component child;
    parent.setBounds(0, 0, 100, 50);
    child.setBounds(0, 0, 20, 10);
    repaintHighlightHalo(child); // no parent: repaints itself
    parent.addAndMakeVisible(child);
    child.setTransform(juce::AffineTransform::scale(2.0f));
    repaintHighlightHalo(child);
    // The transformed child covers 40 x 20 of its parent; its halo area follows that.
    EXPECT_EQ(detail::haloRepaintArea(child.getBoundsInParent(), parent.getLocalBounds()),
              juce::Rectangle<int>(0, 0, 49, 29));
}

} // namespace
} // namespace zavrin::ui
