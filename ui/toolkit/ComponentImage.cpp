/*
 * Draws a component and its children through a scaling transform into a fresh bitmap, with no
 * window needed.
 */
#include "ui/toolkit/ComponentImage.h"

#include <cmath>

namespace zavrin::ui
{

juce::Image renderComponentImage(juce::Component& component, float scale)
{
    // Rounding up keeps the last partial pixel: 101 wide at scale 1.5 gives 152.
    const int width = static_cast<int>(std::ceil(static_cast<float>(component.getWidth()) * scale));
    const int height = static_cast<int>(std::ceil(static_cast<float>(component.getHeight()) * scale));
    juce::Image image(juce::Image::ARGB, std::max(1, width), std::max(1, height), true);
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(scale));
    component.paintEntireComponent(g, true);
    return image;
}

} // namespace zavrin::ui
