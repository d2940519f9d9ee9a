/*
 * Measures and draws word-wrapped text through one height calculation: paintWrappedText calls
 * textHeight, then limits the result to the area it was given.
 */
#include "ui/dialogs/OrientationText.h"

#include "ui/toolkit/ItalicLabel.h"

#include <algorithm>

namespace zavrin::ui::orientation
{

int textHeight(const juce::Font& font, const juce::String& text, int width)
{
    // The product is rounded, not each line: 3 lines of a 15.4 high font give 46.2, so 46.
    return juce::roundToInt(static_cast<float>(wrappedLineCount(font, text, std::max(width, 1))) * font.getHeight());
}

int paintWrappedText(juce::Graphics& g, const juce::Font& font, juce::Colour colour, const juce::String& text,
                     juce::Rectangle<int> area)
{
    // The inner max keeps the upper bound from falling below 0, which std::clamp requires.
    const int height = std::clamp(textHeight(font, text, area.getWidth()), 0, std::max(area.getHeight(), 0));
    if (height <= 0 || area.getWidth() <= 0 || text.isEmpty())
        return height;
    juce::Graphics::ScopedSaveState saved(g);
    // drawMultiLineText takes no height limit, so the clip cuts off the lines that do not fit; the
    // saved state restores the caller's clip afterwards.
    g.reduceClipRegion(area.getX(), area.getY(), area.getWidth(), height);
    g.setFont(font);
    g.setColour(colour);
    g.drawMultiLineText(text, area.getX(), area.getY() + juce::roundToInt(font.getAscent()), area.getWidth(),
                        juce::Justification::left);
    return height;
}

} // namespace zavrin::ui::orientation
