/*
 * Rounds the summed glyph widths up, so a fractional width is not cut short by a pixel.
 */
#include "ui/toolkit/LabelWidth.h"

#include "ui/toolkit/Fonts.h"

#include <cmath>

namespace zavrin::ui
{

int measureLabelWidth(const juce::String& text)
{
    if (text.isEmpty())
        return 0;
    return static_cast<int>(std::ceil(sansFontPt(10.0f, 500).getStringWidthFloat(text.toUpperCase())));
}

} // namespace zavrin::ui
