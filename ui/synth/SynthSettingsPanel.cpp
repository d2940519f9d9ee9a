#include "ui/synth/SynthSettingsPanel.h"

#include "ui/toolkit/StandInCard.h"

SynthSettingsPanel::SynthSettingsPanel(ZavrinAudioProcessor& owner, zavrin::ui::ModDisplayRegistry* modRegistry)
    : processor(owner), registry(modRegistry), simplifiedBody(owner)
{
    addChildComponent(simplifiedBody);
    for (auto* button : {&saveButton, &saveAsButton, &deleteButton})
        addAndMakeVisible(*button);
    saveButton.onClick = [this]
    {
        if (onSavePreset)
            onSavePreset();
    };
    saveAsButton.onClick = [this]
    {
        if (onSavePresetAs)
            onSavePresetAs();
    };
    deleteButton.onClick = [this]
    {
        if (onDeletePreset)
            onDeletePreset();
    };
}

void SynthSettingsPanel::paint(juce::Graphics& g)
{
    zavrin::ui::paintStandInCard(g, getLocalBounds(), simplifiedMode ? "SYNTH (SIMPLIFIED)" : "SYNTH (ADVANCED)");
}

void SynthSettingsPanel::resized()
{
    auto area = getLocalBounds().reduced(8);
    auto tools = area.removeFromTop(28);
    for (auto* button : {&deleteButton, &saveAsButton, &saveButton})
        button->setBounds(tools.removeFromRight(80).reduced(2));
    simplifiedBody.setBounds(area.withTrimmedTop(4));
}

void SynthSettingsPanel::setSimplifiedMode(bool simplified)
{
    calls.push_back("setSimplifiedMode(" + juce::String(static_cast<int>(simplified)) + ")");
    simplifiedMode = simplified;
    simplifiedBody.setVisible(simplified);
    repaint();
}

void SynthSettingsPanel::refreshSynthPresetSelector(bool force)
{
    calls.push_back("refreshSynthPresetSelector(" + juce::String(static_cast<int>(force)) + ")");
}

void SynthSettingsPanel::runThroughGate(std::function<void()> load)
{
    if (onPresetSelected)
        onPresetSelected(std::move(load));
    else
        load();
}

void SynthSettingsPanel::choosePreset(zavrin::PresetOwner owner, const std::string& id)
{
    runThroughGate([this, owner, id]
    {
        if (processor.loadSynthPreset(owner, id) && onAfterSwitch)
            onAfterSwitch();
    });
}

void SynthSettingsPanel::chooseBlankPreset()
{
    runThroughGate([this]
    {
        processor.createBlankSynthPreset(simplifiedMode);
        if (onAfterSwitch)
            onAfterSwitch();
    });
}
