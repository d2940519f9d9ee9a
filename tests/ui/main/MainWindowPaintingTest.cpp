/*
 * Checks the painting of the main window's header logo and backdrop by rendering into images and
 * reading pixels back. The logo and a single glow are measured on their own first, and then the
 * whole backdrop is compared with a second one painted without cards. The last two tests treat the
 * directly painted backdrop as the reference: the cached one must equal it pixel for pixel, and
 * the cache's render count shows when it painted afresh and when it copied. The card positions
 * come from the real layout function, except in the last test, which moves a card of its own.
 */
#include "ui/main/MainWindowPainting.h"

#include "ui/main/rules/MainWindowLayout.h"
#include "ui/toolkit/rules/WindowScale.h"
#include "ui/toolkit/Theme.h"
#include "support/ImageChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace zavrin::ui
{
namespace
{

using test::inkBounds;
using test::paintImage;
using test::pixelAt;

// The largest difference in red, green or blue; alpha is left out. For (10, 20, 30) and (12, 20,
// 25) the result is 5.
int channelDistance(juce::Colour a, juce::Colour b)
{
    return std::max({std::abs(int(a.getRed()) - int(b.getRed())), std::abs(int(a.getGreen()) - int(b.getGreen())),
                     std::abs(int(a.getBlue()) - int(b.getBlue()))});
}

TEST(MainWindowPainting, WordmarkSpansItsBoxRightOfTheBars)
{
    const auto bounds = makeLogoWordmarkPath().getBounds();
    EXPECT_NEAR(bounds.getX(), 17.88f, 0.02f);
    EXPECT_NEAR(bounds.getRight(), 150.05f, 0.02f);
    EXPECT_NEAR(bounds.getY(), 5.8f, 0.02f);
    EXPECT_NEAR(bounds.getBottom(), 20.21f, 0.02f);
    EXPECT_NEAR(logoOutlineWidth(), 150.05f, 0.02f);
    // The badge beside the logo lands where the header expects it.
    MainWindowLayoutInput in;
    in.width = kWindowBaseWidth;
    in.height = kWindowBaseHeight;
    in.logoOutlineWidth = logoOutlineWidth();
    // The logo starts at 16 and is drawn at 0.96, so it ends at 16 + 0.96 * 150.05 = 160.05.
    // Another 16 px of space puts the badge at 176, and a change to the word mark's width moves
    // it.
    EXPECT_EQ(computeMainWindowLayout(in).updateButton.x, 176);
}

TEST(MainWindowPainting, LogoBarsAndWordmarkAtTheHeaderLeft)
{
    for (const float scale : {1.0f, 2.0f})
    {
        SCOPED_TRACE(scale);
        const auto image = paintImage(200, 56, scale, [](juce::Graphics& g) { paintLogo(g, kWindowBaseHeight); });
        // Turns a position in unscaled pixels into an image pixel. At scale 2, 20.8 becomes 41.6
        // and thus pixel 41.
        const auto s = [scale](float v) { return int(std::floor(v * scale)); };
        // Bars: logo units (5, 8.5) and (5, 17.5) through 0.96 x + 16.
        EXPECT_EQ(pixelAt(image, s(20.8f), s(24.2f)), theme().accentTeal);
        EXPECT_EQ(pixelAt(image, s(20.8f), s(32.8f)), theme().accentAmber);
        const auto ink = inkBounds(image, 128);
        EXPECT_NEAR(ink.getX(), 16.0f * scale, 1.0f * scale);
        // The right edge is 160.05 at scale 1 and 320.1 at scale 2. The tolerances grow with the
        // scale because soft edges and rounding do too.
        EXPECT_NEAR(ink.getRight(), (16.0f + 0.96f * 150.05f) * scale, 1.5f * scale);
        EXPECT_NEAR(ink.getY(), (16.0f + 0.96f * 5.5f) * scale, 1.0f * scale);
        EXPECT_NEAR(ink.getBottom(), (16.0f + 0.96f * 20.5f) * scale, 1.0f * scale);
        // Word mark ink in the text colour somewhere in its box.
        const auto word = image.getClippedImage({s(34.0f), 0, s(160.0f) - s(34.0f), image.getHeight()});
        // The word mark begins at 16 + 0.96 * 17.88 = 33.2, to the right of the bars. Cutting the
        // image at 34 keeps the bars' ink from satisfying this check.
        EXPECT_FALSE(inkBounds(word, 200).isEmpty());
    }
}

TEST(MainWindowPainting, LogoCentresInAShortHeader)
{
    const auto image = paintImage(200, 40, 1.0f, [](juce::Graphics& g) { paintLogo(g, 40); });
    // (40 - 24) / 2 = 8 instead of 16: the teal bar moves up by 8.
    EXPECT_EQ(pixelAt(image, 20, 16), theme().accentTeal);
    // In the tall header the amber bar covers this height. Here the whole logo has moved up and
    // its ink ends near 27.7, so the pixel must be empty.
    EXPECT_TRUE(pixelAt(image, 20, 32).isTransparent());
}

TEST(MainWindowPainting, GlowIsAnEllipseOfTheGivenRadii)
{
    // The radii are fractions of the area: 0.4 and 0.2 of 100 px give 40 px across and 20 px down.
    const auto image = paintImage(100, 100, 1.0f, [](juce::Graphics& g) {
        paintBackgroundGlow(g, {0.0f, 0.0f, 100.0f, 100.0f}, juce::Colours::red, juce::Colours::red.withAlpha(0.0f),
                            {50.0f, 50.0f}, 0.4f, 0.2f);
    });
    EXPECT_GT(pixelAt(image, 50, 50).getAlpha(), 245);
    // Half way to the rim along x (20 px) and along y (10 px) fade alike.
    const int alongX = pixelAt(image, 70, 50).getAlpha();
    // 20 of 40 px and 10 of 20 px are both half way, so each should have about half of 255. A
    // round glow would fade differently along the two axes.
    const int alongY = pixelAt(image, 50, 60).getAlpha();
    EXPECT_NEAR(alongX, 128, 20);
    EXPECT_NEAR(alongY, alongX, 12);
    // Beyond the rim the outer colour continues.
    EXPECT_LT(pixelAt(image, 50, 75).getAlpha(), 4);
    // 45 px from the centre, past the 40 px radius; the check above lies 25 px down, past the 20
    // px radius.
    EXPECT_LT(pixelAt(image, 95, 50).getAlpha(), 4);
}

TEST(MainWindowPainting, BackdropFillsBackgroundGlowsAndCards)
{
    MainWindowLayoutInput in;
    in.width = kWindowBaseWidth;
    in.height = kWindowBaseHeight;
    const auto l = computeMainWindowLayout(in);
    const auto rect = [](const LayoutRect& r) { return juce::Rectangle<int>(r.x, r.y, r.width, r.height); };
    const std::vector<juce::Rectangle<int>> cards = {rect(l.phraseEditorCard), rect(l.synthCard),
                                                     rect(l.chordGridArea), rect(l.phraseGridArea)};
    const auto image = paintImage(in.width, in.height, 1.0f,
                                  [&](juce::Graphics& g) { paintMainWindowBackdrop(g, in.width, in.height, cards); });
    const Theme& t = theme();
    // Cards lay the translucent panel fill over the glowing background.
    const auto bare = paintImage(in.width, in.height, 1.0f,
                                 [&](juce::Graphics& g) { paintMainWindowBackdrop(g, in.width, in.height, {}); });
    for (const auto& card : cards)
    {
        const int x = card.getCentreX();
        const int y = card.getCentreY();
        // The expected colour is worked out from the picture without cards, so the check holds
        // wherever the glows tint the background. The 2 allows for rounding in the blend.
        EXPECT_LE(channelDistance(pixelAt(image, x, y), pixelAt(bare, x, y).overlaidWith(t.panelFill)), 2);
        // The card must also change the pixel visibly. With a nearly clear panel fill the line
        // above would pass even if no card were painted.
        EXPECT_GT(channelDistance(pixelAt(image, x, y), pixelAt(bare, x, y)), 3);
    }
    // Outside the cards (the gap between the bands) the two pictures agree.
    EXPECT_EQ(pixelAt(image, 700, 596), pixelAt(bare, 700, 596));
    // The background is opaque everywhere and tinted by the glows: amber near the corners on the
    // left, teal towards the lower right.
    const auto bottomLeft = pixelAt(image, 4, in.height - 4);
    const auto lowerRight = pixelAt(image, int(0.8034f * in.width), 596); // the gap between the bands
    EXPECT_EQ(bottomLeft.getAlpha(), 255);
    EXPECT_GT(channelDistance(bottomLeft, t.windowBackground), 10);
    // A glow is a tint and has no exact colour to compare with, so the pixel just has to be nearer
    // to the accent than the plain background is.
    EXPECT_LT(channelDistance(bottomLeft, t.accentAmber), channelDistance(t.windowBackground, t.accentAmber));
    EXPECT_LT(channelDistance(lowerRight, t.accentTeal), channelDistance(t.windowBackground, t.accentTeal));
    // The logo is painted over the background.
    EXPECT_EQ(pixelAt(image, 20, 24), t.accentTeal);
}

// The number of pixels where two images of one size differ at all.
int differingPixels(const juce::Image& a, const juce::Image& b)
{
    int differing = 0;
    // The loops run over the first image's size, so the second must not be smaller.
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            differing += a.getPixelAt(x, y).getARGB() != b.getPixelAt(x, y).getARGB() ? 1 : 0;
    return differing;
}

TEST(MainWindowPainting, CachedBackdropMatchesThePaintedOnePixelForPixel)
{
    MainWindowLayoutInput in;
    in.width = kWindowBaseWidth;
    in.height = kWindowBaseHeight;
    const auto l = computeMainWindowLayout(in);
    const auto rect = [](const LayoutRect& r) { return juce::Rectangle<int>(r.x, r.y, r.width, r.height); };
    const std::vector<juce::Rectangle<int>> cards = {rect(l.phraseEditorCard), rect(l.synthCard),
                                                     rect(l.chordGridArea), rect(l.phraseGridArea)};
    for (const float scale : {1.0f, 2.0f})
    {
        SCOPED_TRACE(scale);
        const auto painted = paintImage(in.width, in.height, scale, [&](juce::Graphics& g)
                                        { paintMainWindowBackdrop(g, in.width, in.height, cards); });
        // A new cache for each scale, so that the render count below starts from zero.
        BackdropImageCache cache;
        const auto cached = paintImage(in.width, in.height, scale,
                                       [&](juce::Graphics& g) { cache.paint(g, in.width, in.height, cards); });
        EXPECT_EQ(differingPixels(painted, cached), 0);

        // A repaint of one region, as the window makes when a child changes, copies from the image
        // without painting it again, and the region matches the whole picture.
        const juce::Rectangle<int> region(300, 200, 180, 120);
        const auto part = paintImage(in.width, in.height, scale, [&](juce::Graphics& g) {
            g.reduceClipRegion(region);
            cache.paint(g, in.width, in.height, cards);
        });
        // One render, made by the full paint above. The clipped paint found the same size, scale
        // and cards and added none.
        EXPECT_EQ(cache.renders(), 1);
        // The region in image pixels: at scale 2 it is (600, 400, 360, 240).
        const auto pixels = (region.toFloat() * scale).getSmallestIntegerContainer();
        EXPECT_EQ(differingPixels(part.getClippedImage(pixels), painted.getClippedImage(pixels)), 0);
        EXPECT_TRUE(pixelAt(part, 10, 10).isTransparent()); // outside the region nothing is painted
    }
}

TEST(MainWindowPainting, CachedBackdropIsPaintedAgainWhenItsInputsChange)
{
    // The lambda below captures the cards by reference, so moving one here changes what the next
    // paint is given.
    std::vector<juce::Rectangle<int>> cards = {{10, 60, 200, 100}};
    BackdropImageCache cache;
    const auto paintAt = [&](int width, int height, float scale)
    { return paintImage(width, height, scale, [&](juce::Graphics& g) { cache.paint(g, width, height, cards); }); };
    struct Step
    {
        const char* name;
        int width, height;
        float scale;
        bool moveCard;
        // The running total since the cache was made, not the renders of this step alone. A step
        // that repeats the earlier inputs keeps the number before it.
        int rendersAfter;
    };
    const Step steps[] = {
        {"first paint", 400, 300, 1.0f, false, 1}, {"same again", 400, 300, 1.0f, false, 1},
        {"wider", 420, 300, 1.0f, false, 2},       {"taller", 420, 320, 1.0f, false, 3},
        {"scale 2", 420, 320, 2.0f, false, 4},     {"a card moves", 420, 320, 2.0f, true, 5},
        {"same again", 420, 320, 2.0f, false, 5},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        // The card goes from x 10 to 15 and stays there, so the final step repeats the inputs of
        // the one before it and must not paint again.
        if (step.moveCard)
            cards[0].translate(5, 0);
        const auto cached = paintAt(step.width, step.height, step.scale);
        EXPECT_EQ(cache.renders(), step.rendersAfter);
        // The count alone could be right with an old picture, so every step is also compared with
        // a fresh painting of the same inputs.
        const auto painted = paintImage(step.width, step.height, step.scale, [&](juce::Graphics& g)
                                        { paintMainWindowBackdrop(g, step.width, step.height, cards); });
        EXPECT_EQ(differingPixels(painted, cached), 0);
    }
}

} // namespace
} // namespace zavrin::ui
