#pragma once

#include "ui/toolkit/HoverTipTarget.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace zavrin::ui
{

// The small round "i" beside a settings row's label. It does nothing when clicked; resting the
// pointer on it shows its tip after a short 150 ms, quicker than other controls, since the icon is
// there only for its tip. The owner writes the tip and switches it on.
class InfoIconButton : public juce::Component, public HoverTipTarget
{
public:
    InfoIconButton();

    void paint(juce::Graphics& g) override;

    // A ring with the dot and stem of an "i", in a 100 by 100 box, filled even-odd.
    juce::Path icon;

    static constexpr int kTipDelayMs = 150;
};

} // namespace zavrin::ui
