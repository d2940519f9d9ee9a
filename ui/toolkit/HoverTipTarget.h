#pragma once

#include "ui/toolkit/rules/HoverTipMarkup.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace zavrin::ui
{

// The options a target hands to its popup as a whole, each time the tip shows.
struct HoverTipOptions
{
    HoverTipSize size = HoverTipSize::Standard;
    std::optional<juce::Colour> background; // the card's fill instead of the theme's tip fill
    float opacity = 1.0f;                   // scales the card's fill, outline and shadow, not the text
    std::optional<std::int32_t> gap;        // distance to the control instead of the size's own gap
    std::int32_t delayMs = 1000;            // how long the pointer rests before the tip shows (< 0: 0)
};

// The mixin that gives a control a hover tip. A control inherits it beside juce::Component; its
// owner writes `markup`, `options` and `side`, then switches the tip on. Once on, the tip shows when
// the pointer has stayed over the control (children included) for the delay, counted from the
// moment it arrived, and goes when the pointer leaves, the control hides, is pressed or the tip is
// switched off. At most one tip is on screen in the whole process.
class HoverTipTarget
{
public:
    HoverTipTarget();
    virtual ~HoverTipTarget();

    HoverTipTarget(const HoverTipTarget&) = delete;
    HoverTipTarget& operator=(const HoverTipTarget&) = delete;

    // The rectangle the tip points at, in the control's own coordinates. Empty stands for the whole
    // control.
    virtual juce::Rectangle<int> hoverTipAnchorBounds() const;

    // Switching on starts listening to the control's mouse; switching off removes a shown tip at
    // once.
    void setHoverTipEnabled(bool shouldBeEnabled);
    bool isHoverTipEnabled() const noexcept { return enabled; }

private:
    bool enabled = false;

public:
    HoverTipOptions options;
    HoverTipSide side = HoverTipSide::Below;
    juce::String markup; // the tip text in hover-tip markup; an empty text never shows

    class Impl;

private:
    friend class Impl;
    friend struct HoverTipTargetTestAccess; // lets tests step the hover rules without a display
    std::unique_ptr<Impl> impl;
};

} // namespace zavrin::ui
