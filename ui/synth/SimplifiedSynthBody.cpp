#include "ui/synth/SimplifiedSynthBody.h"

#include "ui/toolkit/StandInCard.h"

namespace zavrin::ui
{

SimplifiedSynthBody::SimplifiedSynthBody(ZavrinAudioProcessor& owner) : processor(owner)
{
    applyDefaultModSourcesForNewPreset();
    calls.clear();
}

void SimplifiedSynthBody::paint(juce::Graphics& g) { paintStandInCard(g, getLocalBounds(), "SIMPLIFIED SYNTH"); }

void SimplifiedSynthBody::refreshModPairFromLive(int pair)
{
    calls.push_back("refreshModPairFromLive(" + juce::String(pair) + ")");
}

void SimplifiedSynthBody::applyDefaultModSourcesForNewPreset()
{
    calls.push_back("applyDefaultModSourcesForNewPreset()");
    constexpr std::array<ModSource, 5> defaults{ModSource::lfo, ModSource::aftertouch, ModSource::velocity,
                                                ModSource::joystick1x, ModSource::joystick1y};
    for (std::size_t i = 0; i < modPairs.size(); ++i)
        modPairs[i] = {defaults[i], 0.0f};
}

} // namespace zavrin::ui
