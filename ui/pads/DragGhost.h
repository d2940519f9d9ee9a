#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// The floating card that stands for a dragged pad: the pad's cell scaled up a little with a shadow,
// glowing with the pad's label, or dashed when the dragged pad is empty. Its bounds are the cell
// enlarged by 12 px on every side, room for the shadow and the glow's halo.
class DragGhost : public juce::Component
{
public:
    DragGhost();

    void paint(juce::Graphics& g) override;

    juce::String label;
    bool showsEmpty = false;
    std::optional<juce::Colour> colour; // the theme's amber when unset

    static constexpr int kMargin = 12;
};
