#include "ui/pads/PadButton.h"

#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/Theme.h"

PadButton::PadButton(int padIndex, juce::Colour accentColour) : index(padIndex), accent(accentColour)
{
    setPaintingIsUnclipped(true);
}

void PadButton::paint(juce::Graphics& g)
{
    const auto& t = zavrin::ui::theme();
    const auto area = getLocalBounds().toFloat().reduced(2.0f);
    g.setColour(t.padFill);
    g.fillRoundedRectangle(area, t.radiusControl);
    // Lit pads glow fully; queued and waiting pads breathe with their glow level.
    float intensity = 0.0f;
    if (lit)
        intensity = 1.0f;
    if (queued || waiting)
        intensity = std::max(intensity, glowLevel);
    if (intensity > 0.0f)
        zavrin::ui::paintHighlightFill(g, area, t.radiusControl, accent, intensity);
    g.setColour(lit ? t.textOnAccent : t.padText);
    g.setFont(zavrin::ui::sansFontPt(11.0f, 600));
    g.drawFittedText(label, getLocalBounds().reduced(6), juce::Justification::centred, 2);
}

void PadButton::mouseDown(const juce::MouseEvent& event)
{
    if (onPress)
        onPress(index, event.mods);
}

void PadButton::mouseUp(const juce::MouseEvent&)
{
    if (onRelease)
        onRelease(index);
}

void PadButton::mouseDoubleClick(const juce::MouseEvent&)
{
    if (onDoubleClick)
        onDoubleClick(index);
}

void PadButton::setLit(bool on)
{
    if (lit != on)
    {
        lit = on;
        repaint();
    }
}

void PadButton::setQueued(bool on)
{
    if (queued != on)
    {
        queued = on;
        repaint();
    }
}

void PadButton::setWaiting(bool on)
{
    if (waiting != on)
    {
        waiting = on;
        repaint();
    }
}

void PadButton::setGlowLevel(float level)
{
    glowLevel = level;
    repaint();
}

void PadButton::setLabel(const juce::String& text)
{
    if (label != text)
    {
        label = text;
        repaint();
    }
}
