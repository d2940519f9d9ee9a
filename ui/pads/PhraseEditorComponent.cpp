#include "ui/pads/PhraseEditorComponent.h"

#include "ui/toolkit/StandInCard.h"

PhraseEditorComponent::PhraseEditorComponent(ZavrinAudioProcessor& owner) : processor(owner)
{
    int tab = 0;
    for (auto* button : {&phraseTab, &velocityTab, &strumTab})
    {
        button->onClick = [this, tab] { selectTab(tab); };
        addAndMakeVisible(*button);
        ++tab;
    }
    phraseTab.visualState = zavrin::ButtonVisualState::Selected;
    addAndMakeVisible(stepGrid);
    stepGrid.shownPhrase = processor.engine.phrase(editedPad);
}

void PhraseEditorComponent::resized()
{
    auto area = getLocalBounds().reduced(8);
    auto tabs = area.removeFromTop(28);
    for (auto* button : {&phraseTab, &velocityTab, &strumTab})
        button->setBounds(tabs.removeFromLeft(130).reduced(2));
    stepGrid.setBounds(area.reduced(0, 4));
}

void PhraseEditorComponent::paint(juce::Graphics& g) { zavrin::ui::paintStandInCard(g, getLocalBounds(), {}); }

void PhraseEditorComponent::setEditedPhrase(int pad)
{
    calls.push_back("setEditedPhrase(" + juce::String(pad) + ")");
    if (!zavrin::isPadIndex(pad))
        return;
    editedPad = pad;
    const zavrin::EngineLockGuard guard(processor.engineLock);
    stepGrid.shownPhrase = processor.engine.phrase(pad);
}

void PhraseEditorComponent::selectTab(int tab)
{
    int i = 0;
    for (auto* button : {&phraseTab, &velocityTab, &strumTab})
    {
        button->visualState = i == tab ? zavrin::ButtonVisualState::Selected : zavrin::ButtonVisualState::Normal;
        button->repaint();
        ++i;
    }
    stepGrid.setMode(tab);
    if (onControlUsed)
        onControlUsed();
}
