#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace zavrin::gallery
{

// Every kind of knob (plain, bipolar, stepped, detent dots, one-sided, modulated) in the three sizes,
// with its caption and with a readout showing, and captions to the left.
std::unique_ptr<juce::Component> makeKnobSheet();

} // namespace zavrin::gallery
