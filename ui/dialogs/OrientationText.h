#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Text measuring and drawing shared by the help and onboarding drawings: a text's height is its
// word-wrapped line count times the font's height, and it is drawn the same way, so what was measured
// is what shows.

namespace zavrin::ui::orientation
{

// The height of a text word-wrapped to a width, rounded to whole pixels.
int textHeight(const juce::Font& font, const juce::String& text, int width);

// Draws a text word-wrapped to the area's width, left-justified, its first baseline at the area's
// top plus the font's ascent, cut at the area's bottom. Returns the height it took: what it needs,
// at most the area's height.
int paintWrappedText(juce::Graphics& g, const juce::Font& font, juce::Colour colour, const juce::String& text,
                     juce::Rectangle<int> area);

} // namespace zavrin::ui::orientation
