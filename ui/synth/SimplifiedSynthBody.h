#pragma once

#include "app/processor/ZavrinAudioProcessor.h"
#include "engine/core/ModMatrix.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

namespace zavrin::ui
{

// The simplified synth page inside the synth panel: its five modulation pairs, each a source with a
// depth. Until the page is built it paints a labelled card.
class SimplifiedSynthBody : public juce::Component
{
public:
    explicit SimplifiedSynthBody(ZavrinAudioProcessor& processor);

    void paint(juce::Graphics& g) override;

    struct ModPair
    {
        ModSource source = ModSource::lfo;
        float depth = 0.0f;
    };

    // Re-reads one pair from the live matrix.
    void refreshModPairFromLive(int pair);
    // A new preset's sources: LFO 1, Aftertouch, Velocity, Joystick X, Joystick Y, each at depth 0.
    void applyDefaultModSourcesForNewPreset();

    ZavrinAudioProcessor& processor;
    std::array<ModPair, 5> modPairs{};
    std::vector<juce::String> calls;
};

} // namespace zavrin::ui
