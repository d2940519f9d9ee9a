/*
 * Paints the window's backdrop from back to front: a flat fill, four elliptic glows, the cards and
 * then the logo. BackdropImageCache renders that same sequence into an image at the context's
 * physical pixel scale and afterwards copies the image until the size, scale or cards differ. The
 * logo is built from paths in logo units, and a single transform maps bars and word mark to window
 * pixels, so the three parts keep their spacing.
 */
#include "ui/main/MainWindowPainting.h"

#include "ui/main/LogoWordmark.h"
#include "ui/toolkit/Theme.h"

#include <algorithm>
#include <cmath>

namespace zavrin::ui
{

namespace
{

constexpr float kLogoScale = 0.96f;
constexpr float kLogoLeft = 16.0f;
constexpr float kLogoBoxHeight = 24.0f;
constexpr float kHeaderHeight = 56.0f;
constexpr float kBarCorner = 1.5f;

// Bars are 10 by 6 logo units starting at x 0. The callers pass y 5.5 and 14.5, so the two cover
// 5.5 to 11.5 and 14.5 to 20.5 with a gap of 3.
juce::Path roundedBar(float y)
{
    juce::Path bar;
    bar.addRoundedRectangle(0.0f, y, 10.0f, 6.0f, kBarCorner);
    return bar;
}

void fillLogoPart(juce::Graphics& g, const juce::Path& path, juce::Colour colour, const juce::AffineTransform& toWindow)
{
    if (path.isEmpty() || g.getClipBounds().isEmpty())
        return;
    g.setColour(colour);
    g.fillPath(path, toWindow);
}

} // namespace

void paintBackgroundGlow(juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour inner, juce::Colour outer,
                         juce::Point<float> centre, float fx, float fy)
{
    const float rx = fx * bounds.getWidth();
    const float ry = fy * bounds.getHeight();
    // Also keeps the division by rx below from seeing zero.
    if (rx <= 0.0f || ry <= 0.0f)
        return;
    // The second point lies rx to the right of the centre, which makes rx the radius of the round
    // gradient before the squash.
    const juce::ColourGradient gradient(inner, centre, outer, {centre.x + rx, centre.y}, true);
    const juce::Graphics::ScopedSaveState saved(g);
    // Squash a round gradient along y so that it becomes an ellipse with radii rx and ry.
    const auto squash = juce::AffineTransform::scale(1.0f, ry / rx, centre.x, centre.y);
    g.addTransform(squash);
    g.setGradientFill(gradient);
    // The fill goes through the squash too, so the bounds are first stretched by its inverse. With
    // bounds 1000 by 500, both factors 0.5 and the centre at y 250, rx is 500, ry 250 and the
    // squash 0.5; the rectangle then runs from y -250 to 750 and lands on 0 to 500. Rounding
    // outwards avoids a bare edge.
    g.fillRect(bounds.transformedBy(squash.inverted()).getSmallestIntegerContainer().toFloat());
}

juce::Path makeLogoWordmarkPath()
{
    juce::Path path;
    path.addPath(juce::Drawable::parseSVGPath(kLogoWordmarkPathA));
    path.addPath(juce::Drawable::parseSVGPath(kLogoWordmarkPathB));
    return path;
}

float logoOutlineWidth()
{
    // The bars start at x 0 and the word mark ends at 150.05, so the width comes to about 150.05.
    juce::Path outline = roundedBar(5.5f);
    outline.addPath(roundedBar(14.5f));
    outline.addPath(makeLogoWordmarkPath());
    return outline.getBounds().getWidth();
}

void paintLogo(juce::Graphics& g, int windowHeight)
{
    const float headerHeight = std::min(static_cast<float>(windowHeight), kHeaderHeight);
    // Scaling comes first, so the offsets are window pixels. A full header of 56 puts the 24 high
    // box at y 16; a window only 40 high puts it at y 8.
    const auto toWindow = juce::AffineTransform::scale(kLogoScale)
                              .translated(kLogoLeft, (headerHeight - kLogoBoxHeight) / 2.0f);
    const Theme& t = theme();
    fillLogoPart(g, roundedBar(5.5f), t.accentTeal, toWindow);
    fillLogoPart(g, roundedBar(14.5f), t.accentAmber, toWindow);
    fillLogoPart(g, makeLogoWordmarkPath(), t.textPrimary, toWindow);
}

void paintMainWindowBackdrop(juce::Graphics& g, int width, int height, std::span<const juce::Rectangle<int>> cards)
{
    const Theme& t = theme();
    g.fillAll(t.windowBackground);

    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    const juce::Rectangle<float> bounds(0.0f, 0.0f, w, h);
    struct Glow
    {
        float cx, cy, fx, fy;
        juce::Colour inner, outer;
    };
    // Centres are in pixels, radii are fractions of the window. At 1000 by 600 the first glow sits
    // at about (803, 447) with radii of about 619 and 290. The order matters because each
    // translucent glow blends over those before it. The third is transparent in the middle and
    // tints the area towards and beyond its rim.
    const Glow glows[] = {
        {0.8034f * w, 0.7442f * h, 0.6194f, 0.4836f, t.accentTeal.withAlpha(std::uint8_t{0x59}),
         t.accentAmber.withAlpha(std::uint8_t{0x05})},
        {0.0f, h, 0.9519f, 0.7068f, t.accentAmber.withAlpha(std::uint8_t{0x59}), t.accentAmber.withAlpha(std::uint8_t{0})},
        {0.5f * w, 0.5005f * h, 0.9566f, 0.7131f, t.accentTeal.withAlpha(std::uint8_t{0}),
         t.accentTeal.withAlpha(std::uint8_t{0x2E})},
        {0.0f, 0.0f, 0.9524f, 0.7074f, t.accentAmber.withAlpha(std::uint8_t{0x2E}), t.accentAmber.withAlpha(std::uint8_t{0})},
    };
    for (const auto& glow : glows)
        paintBackgroundGlow(g, bounds, glow.inner, glow.outer, {glow.cx, glow.cy}, glow.fx, glow.fy);

    g.setColour(t.panelFill);
    for (const auto& card : cards)
        g.fillRoundedRectangle(card.toFloat(), t.radiusPanel);

    paintLogo(g, height);
}

void BackdropImageCache::paint(juce::Graphics& g, int width, int height,
                               std::span<const juce::Rectangle<int>> cards)
{
    if (width <= 0 || height <= 0)
        return;
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int pixelWidth = juce::roundToInt(static_cast<float>(width) * scale);
    const int pixelHeight = juce::roundToInt(static_cast<float>(height) * scale);
    // Written as a negation so that a scale that is not a number also takes the direct path, which
    // leaves the cached image as it was.
    if (!(scale > 0.0f) || pixelWidth <= 0 || pixelHeight <= 0)
    {
        paintMainWindowBackdrop(g, width, height, cards);
        return;
    }
    // Whatever else the backdrop comes to depend on has to join this comparison, or an outdated
    // image would be shown. Cards in a different order count as a change.
    const bool same = image.isValid() && cachedWidth == width && cachedHeight == height && cachedScale == scale &&
                      std::equal(cards.begin(), cards.end(), cachedCards.begin(), cachedCards.end());
    if (!same)
    {
        image = juce::Image(juce::Image::ARGB, pixelWidth, pixelHeight, true);
        {
            // The inner scope ends this context before the image is drawn. An 800 wide window at
            // scale 1.5 gets 1200 pixels, and the transform lets the painting code keep using
            // window units.
            juce::Graphics ig(image);
            ig.addTransform(juce::AffineTransform::scale(scale));
            paintMainWindowBackdrop(ig, width, height, cards);
        }
        cachedWidth = width;
        cachedHeight = height;
        cachedScale = scale;
        cachedCards.assign(cards.begin(), cards.end());
        ++renderCount;
    }
    // Opaque pixels over whatever is below: a plain copy of the region being repainted.
    g.drawImageTransformed(image, juce::AffineTransform::scale(1.0f / scale));
}

} // namespace zavrin::ui
