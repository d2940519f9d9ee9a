#pragma once

#include "engine/core/PolyphonyCount.h"
#include "engine/phrases/Phrase.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <vector>

// The phrase editor's step grid. Until steps can be edited it paints a labelled card and records what
// the window asks of it.
class StepGridComponent : public juce::Component
{
public:
    StepGridComponent();
    void paint(juce::Graphics& g) override;

    void setPolyphony(zavrin::PolyphonyCount count);
    // 0 steps, 1 velocity, 2 strum.
    void setMode(int newMode);

    zavrin::PolyphonyCount polyphony = 4;
    int mode = 0;
    int playheadStep = -1;
    zavrin::Phrase livePhrase;
    bool hasLivePhrase = false;
    zavrin::Phrase shownPhrase;

    std::vector<juce::String> calls;
};
