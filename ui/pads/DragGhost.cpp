/*
 * Paints the card in layers: a drop shadow first, then either the dashed empty look or the
 * highlighted fill with the label on top. Both looks share one enlarged card rectangle worked out
 * from the component's size.
 */
#include "ui/pads/DragGhost.h"

#include "ui/pads/DashedRoundedOutline.h"
#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/Theme.h"

#include <algorithm>

DragGhost::DragGhost()
{
    // The pointer belongs to the pad underneath, which keeps the drag.
    setInterceptsMouseClicks(false, false);
}

void DragGhost::paint(juce::Graphics& g)
{
    const auto& t = zavrin::ui::theme();
    constexpr float kScale = 1.05f;
    const float margin = static_cast<float>(kMargin);
    const float cw = std::max(static_cast<float>(getWidth()) - 2.0f * margin, 0.0f);
    const float ch = std::max(static_cast<float>(getHeight()) - 2.0f * margin, 0.0f);
    // Scales about the cell's centre: a cell 100 px wide gives a card 105 px wide starting at 12 -
    // 2.5 = 9.5, so it grows into the margin equally on both sides.
    const juce::Rectangle<float> card(margin + (cw - kScale * cw) / 2.0f, margin + (ch - kScale * ch) / 2.0f, kScale * cw,
                                      kScale * ch);

    juce::Path shape;
    shape.addRoundedRectangle(card, t.radiusPanel);
    juce::DropShadow(t.shadow.withAlpha(static_cast<juce::uint8>(0x80)), 8, {}).drawForPath(g, shape);

    if (showsEmpty)
    {
        g.setColour(t.padFill);
        g.fillPath(shape);
        strokeDashedRoundedRectangle(g, card, t.radiusPanel, 2.0f, t.buttonTextOn.withAlpha(static_cast<juce::uint8>(0x99)));
        return;
    }
    zavrin::ui::paintHighlightFill(g, card, 8.0f, colour.value_or(t.accentAmber), 1.0f);
    g.setColour(t.textOnAccent);
    g.setFont(zavrin::ui::sansFontPt(16.0f, 600));
    const int left = juce::roundToInt(card.getX() + 8.0f);
    const int top = juce::roundToInt(card.getY() + 8.0f);
    // Keeps the text area from turning inside out when the card is narrower than its 16 px of
    // padding.
    const int right = std::max(left, juce::roundToInt(card.getRight() - 8.0f));
    const int bottom = std::max(top, juce::roundToInt(card.getBottom() - 8.0f));
    g.drawFittedText(label, juce::Rectangle<int>::leftTopRightBottom(left, top, right, bottom),
                     juce::Justification::centred, 3);
}
