#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A themed card with a title: what the parts of the window that are not built yet paint.
namespace zavrin::ui
{
void paintStandInCard(juce::Graphics& g, juce::Rectangle<int> bounds, const juce::String& title);
} // namespace zavrin::ui
