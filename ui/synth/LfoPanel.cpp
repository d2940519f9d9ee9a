#include "ui/synth/LfoPanel.h"

#include "ui/toolkit/StandInCard.h"

namespace zavrin::ui
{

LfoPanel::LfoPanel(ZavrinAudioProcessor& owner) : processor(owner)
{
    lfo1Tab.onClick = [this] { chooseTab(0); };
    lfo2Tab.onClick = [this] { chooseTab(1); };
    addAndMakeVisible(lfo1Tab);
    addAndMakeVisible(lfo2Tab);
    const bool second = processor.lfoPanelSelection == 1;
    lfo1Tab.visualState = second ? ButtonVisualState::Normal : ButtonVisualState::Selected;
    lfo2Tab.visualState = second ? ButtonVisualState::Selected : ButtonVisualState::Normal;
}

LfoPanel::~LfoPanel() { stopTimer(); }

void LfoPanel::paint(juce::Graphics& g) { paintStandInCard(g, getLocalBounds(), {}); }

void LfoPanel::resized()
{
    auto tabs = getLocalBounds().reduced(8).removeFromTop(28);
    lfo1Tab.setBounds(tabs.removeFromLeft(70).reduced(2));
    lfo2Tab.setBounds(tabs.removeFromLeft(70).reduced(2));
}

void LfoPanel::chooseTab(int tab)
{
    tab = tab == 1 ? 1 : 0;
    processor.lfoPanelSelection = tab;
    lfo1Tab.visualState = tab == 0 ? ButtonVisualState::Selected : ButtonVisualState::Normal;
    lfo2Tab.visualState = tab == 1 ? ButtonVisualState::Selected : ButtonVisualState::Normal;
    lfo1Tab.repaint();
    lfo2Tab.repaint();
    if (onLfoTabChosen)
        onLfoTabChosen(tab);
}

} // namespace zavrin::ui
