#include "ui/pads/StepGridComponent.h"

#include "ui/toolkit/StandInCard.h"

StepGridComponent::StepGridComponent() { setName("StepGridComponent"); }

void StepGridComponent::paint(juce::Graphics& g) { zavrin::ui::paintStandInCard(g, getLocalBounds(), "STEP GRID"); }

void StepGridComponent::setPolyphony(zavrin::PolyphonyCount count)
{
    calls.push_back("setPolyphony(" + juce::String(static_cast<int>(count)) + ")");
    polyphony = count;
}

void StepGridComponent::setMode(int newMode)
{
    calls.push_back("setMode(" + juce::String(newMode) + ")");
    mode = newMode;
    repaint();
}
