#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Paints a component and its children offscreen into an image, at a display scale: what the
// picture tests compare and what the gallery saves for people to look at.

namespace zavrin::ui
{

// An ARGB image of the component's size times the scale (rounded up), transparent where the
// component paints nothing.
juce::Image renderComponentImage(juce::Component& component, float scale);

} // namespace zavrin::ui
