/*
 * Builds the rounded outline as a path, cuts it into dashes and fills the result, since the dashed
 * stroke is itself a closed shape.
 */
#include "ui/pads/DashedRoundedOutline.h"

#include <algorithm>

void strokeDashedRoundedRectangle(juce::Graphics& g, juce::Rectangle<float> area, float cornerRadius, float thickness,
                                  juce::Colour colour)
{
    area.setSize(std::max(area.getWidth(), 0.0f), std::max(area.getHeight(), 0.0f));
    juce::Path outline;
    outline.addRoundedRectangle(area, cornerRadius);
    juce::Path dashed;
    const float dashes[] = {4.0f, 3.0f};
    const juce::PathStrokeType stroke(thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    // The lengths alternate dash and gap, so their count must be even.
    stroke.createDashedStroke(dashed, outline, dashes, 2);
    g.setColour(colour);
    g.fillPath(dashed);
}
