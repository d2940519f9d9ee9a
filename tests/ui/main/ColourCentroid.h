#pragma once

#include "support/ControlTestSupport.h"
#include "support/ImageChecks.h"

// Where a plain colour is drawn: the centroid of the pixels within `area` of that colour (each
// channel within 2, fully opaque), in image pixels; (-1, -1) when there are none.
inline juce::Point<float> colourCentroid(const juce::Image& image, juce::Rectangle<int> area,
                                         juce::Colour colour)
{
    double sx = 0.0, sy = 0.0;
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const juce::Colour c = zavrin::test::pixelAt(image, x, y);
            if (c.getAlpha() == 255 && zavrin::test::sameColour(c, colour, 2))
            {
                sx += x + 0.5;
                sy += y + 0.5;
                ++n;
            }
        }
    return n == 0 ? juce::Point<float>{-1.0f, -1.0f}
                  : juce::Point<float>{static_cast<float>(sx / n), static_cast<float>(sy / n)};
}
