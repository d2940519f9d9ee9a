#include "ui/toolkit/HoverTipTarget.h"

namespace zavrin::ui
{

class HoverTipTarget::Impl
{
};

HoverTipTarget::HoverTipTarget() = default;

HoverTipTarget::~HoverTipTarget() = default;

juce::Rectangle<int> HoverTipTarget::hoverTipAnchorBounds() const
{
    return {};
}

void HoverTipTarget::setHoverTipEnabled(bool shouldBeEnabled)
{
    enabled = shouldBeEnabled;
}

} // namespace zavrin::ui
