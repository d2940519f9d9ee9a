/*
 * Paints a rounded, outlined card and a title at its top left, reading the theme on each call and
 * keeping no state.
 */
#include "ui/toolkit/StandInCard.h"

#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/Theme.h"

namespace zavrin::ui
{
void paintStandInCard(juce::Graphics& g, juce::Rectangle<int> bounds, const juce::String& title)
{
    const auto& t = zavrin::ui::theme();
    // Leaves room for the outer half of the outline's stroke.
    const auto area = bounds.toFloat().reduced(1.0f);
    g.setColour(t.cardFill);
    g.fillRoundedRectangle(area, t.radiusCard);
    g.setColour(t.border);
    g.drawRoundedRectangle(area, t.radiusCard, 1.0f);
    g.setColour(t.textTertiary);
    g.setFont(zavrin::ui::sansFontPt(11.0f, 600));
    g.drawText(title, bounds.reduced(12, 8).removeFromTop(20), juce::Justification::topLeft);
}
} // namespace zavrin::ui
