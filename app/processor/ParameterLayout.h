#pragma once

#include "engine/core/ParamRegistry.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace zavrin
{

// The skew that puts the middle of a host range at `centre`; 1 (linear) when the centre is not
// strictly inside the range.
float skewForCentre(float minimum, float maximum, float centre) noexcept;

// One host parameter for a registry row (id = the row's tree id, version hint 1; name = its label),
// or null for a kind the tree does not carry.
std::unique_ptr<juce::RangedAudioParameter> makeHostParameter(const ParamLayoutDescriptor& descriptor);

// An integer parameter moved by `step`: the current value rounded to the nearest integer (ties to
// even) plus the step, clamped to lo..hi (hi raised to lo when it is lower).
int nudgedIntValue(float current, int step, int lo, int hi) noexcept;

// Every row of the registry, in registry order.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

} // namespace zavrin
