#pragma once

#include <juce_graphics/juce_graphics.h>

// The dashed outline of the pads' empty places (an empty pad, the vacated slot of a drag, the card of
// a dragged empty pad): a rounded rectangle stroked in dashes 4 px long with 3 px gaps, mitred and
// with butt ends. A rectangle with a negative side is drawn at size 0.
void strokeDashedRoundedRectangle(juce::Graphics& g, juce::Rectangle<float> area, float cornerRadius, float thickness,
                                  juce::Colour colour);
