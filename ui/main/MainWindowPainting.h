#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <span>
#include <vector>

// What the main window paints behind its children: the background with its four coloured glows,
// the panel cards and the logo. Free functions so that the pictures are tested without building
// the window.

namespace zavrin::ui
{

// An elliptic glow with radii fx * width and fy * height of the bounds around the centre: the
// inner colour at the centre fading to the outer colour at the rim, the outer colour beyond it.
void paintBackgroundGlow(juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour inner, juce::Colour outer,
                         juce::Point<float> centre, float fx, float fy);

// The "zavrin" word mark in logo units: x 17.88 to 150.05, y 5.8 to 20.21, right of the two bars.
juce::Path makeLogoWordmarkPath();

// Width of the whole logo (both bars and the word mark) in logo units.
float logoOutlineWidth();

// The logo at the left of a header of min(windowHeight, 56) pixels: teal bar, amber bar, word mark.
void paintLogo(juce::Graphics& g, int windowHeight);

// Background, glows, the cards (in the order given) and the logo of a window of width x height.
void paintMainWindowBackdrop(juce::Graphics& g, int width, int height, std::span<const juce::Rectangle<int>> cards);

// The backdrop kept as an image at the context's pixel scale, painted again only when the size, the
// scale or the cards change. Its four full-window gradients cost far more than copying pixels, and
// every repaint of a child (a meter, a lit pad) repaints the backdrop under it. The image is made
// as a repaint of the whole window would paint it, so at a whole pixel scale the copy matches.
class BackdropImageCache
{
public:
    void paint(juce::Graphics& g, int width, int height, std::span<const juce::Rectangle<int>> cards);
    // How many times the image was painted: tests check that a repaint reuses it.
    int renders() const noexcept { return renderCount; }

private:
    juce::Image image;
    int cachedWidth = 0;
    int cachedHeight = 0;
    float cachedScale = 0.0f;
    std::vector<juce::Rectangle<int>> cachedCards;
    int renderCount = 0;
};

} // namespace zavrin::ui
