#pragma once

#include "ui/toolkit/HoverTipTarget.h"

#include <juce_core/juce_core.h>

// The performance panels' hover tips: compact, below their control.
inline void showCompactTipBelow(zavrin::ui::HoverTipTarget& target, const juce::String& markup)
{
    target.markup = markup;
    target.options.size = zavrin::HoverTipSize::Compact;
    target.side = zavrin::HoverTipSide::Below;
    target.setHoverTipEnabled(true);
}
