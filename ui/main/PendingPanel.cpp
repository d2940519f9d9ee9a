/*
 * Draws whatever getName returns at paint time, faded and on up to two lines; the constructor
 * stores the part's name there.
 */
#include "ui/main/PendingPanel.h"

#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/Theme.h"

PendingPanel::PendingPanel(const juce::String& partName)
{
    setName(partName);
}

void PendingPanel::paint(juce::Graphics& g)
{
    const auto& t = zavrin::ui::theme();
    g.setColour(t.textPrimary.withAlpha(0.35f));
    g.setFont(zavrin::ui::sansFontPt(11.0f, 500));
    g.drawFittedText(getName() + " (placeholder)", getLocalBounds().reduced(8), juce::Justification::centred, 2);
}
