#include "ui/dialogs/InfoIconButton.h"

namespace zavrin::ui
{

namespace
{
const juce::Colour kIconColour{0xFF83807C};
}

InfoIconButton::InfoIconButton()
{
    icon.addEllipse(4.0f, 4.0f, 92.0f, 92.0f);
    icon.addEllipse(12.0f, 12.0f, 76.0f, 76.0f); // cut out of the disc by the even-odd fill: the ring
    icon.addEllipse(44.0f, 22.0f, 12.0f, 12.0f);
    icon.addRoundedRectangle(44.0f, 44.0f, 12.0f, 28.0f, 6.0f);
    icon.setUsingNonZeroWinding(false);
    options.delayMs = kTipDelayMs;
}

void InfoIconButton::paint(juce::Graphics& g)
{
    if (icon.isEmpty())
        return;
    g.setColour(kIconColour);
    g.fillPath(icon, icon.getTransformToScaleToFit(getLocalBounds().toFloat(), true));
}

} // namespace zavrin::ui
