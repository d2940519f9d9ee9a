#pragma once

#include "ui/toolkit/HoverTipTarget.h"
#include "ui/toolkit/rules/HoverTipMarkup.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <vector>

namespace zavrin::ui
{

// The room left around a tip's card for its shadow, on every side of the popup.
constexpr int kHoverTipShadowMargin = 12;

// The size of a tip's card for a layout: the text's width and height in lines plus the insets of the
// size class, each rounded up to whole pixels.
juce::Rectangle<int> hoverTipCardSize(float layoutWidth, float heightInLines, HoverTipSize size);

// The popup that shows one tip: a card with a shadow, laid over the top-level component. It takes no
// mouse clicks, so the pointer keeps acting on whatever lies under it.
class HoverTip final : public juce::Component
{
public:
    HoverTip();
    ~HoverTip() override;

    // Lays out `markup` with the fonts and metrics of `options.size`, then repaints.
    void relayout();

    void paint(juce::Graphics& g) override;

    HoverTipOptions options;
    juce::String markup;

    // The current layout.
    std::vector<HoverTipSegment> segments;
    std::int32_t lineCount = 0;
    float heightInLines = 0.0f;
    float width = 0.0f;
};

} // namespace zavrin::ui
