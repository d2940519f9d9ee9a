#pragma once

#include "ui/toolkit/HoverTipTarget.h"
#include "ui/toolkit/KnobSize.h"
#include "ui/toolkit/ZavrinKnob.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zavrin::ui
{

// Where the knob goes in a widget of width x height: centred at the top (placement 0) or
// right-aligned and vertically centred (placement 1), at the diameter of its size class.
juce::Rectangle<int> layoutKnobBounds(int width, int height, KnobSize size, int placement);

// Where the caption line goes beside the knob: centred below it and as wide as the widget or the
// text, whichever is wider (placement 0), or ending 8 px left of it and vertically centred on it
// (placement 1). `textWidth` is the width of the line's current text in whole pixels.
juce::Rectangle<int> layoutKnobCaption(juce::Rectangle<int> knobBounds, int widgetWidth, int placement,
                                       int textWidth, int captionGap, int captionHeight);

// The knob widget the panels place: a ZavrinKnob in one of three sizes with a caption below it (or
// to its left). While the knob is dragged the caption line shows the value through the owner's
// formatter; 2000 ms after the release the caption returns. The knob's gesture callbacks are
// forwarded, so a parameter attachment binds to this widget, and hover tips point at knob and caption
// together.
class KnobWithLabel : public juce::Component, private juce::Timer, public HoverTipTarget
{
public:
    using Formatter = std::function<juce::String(float)>;

    KnobWithLabel(const juce::String& captionText, Formatter valueFormatter, KnobSize knobSize);
    ~KnobWithLabel() override;

    void resized() override;
    void alphaChanged() override;
    juce::Rectangle<int> hoverTipAnchorBounds() const override;

    // The width the widget needs for its caption (not for a readout).
    int preferredWidth() const;

    // Switches the caption line to the readout of the knob's current value.
    void showReadout();
    // Returns to the caption 2000 ms from now, as after a drag of the knob itself.
    void returnToCaptionLater();
    // Refreshes a showing readout after an attachment moved the knob; does nothing otherwise.
    void updateReadoutText();
    // Rebinds the widget: the new caption shows at once and a pending revert is dropped.
    void setCaptionAndFormatter(const juce::String& captionText, Formatter valueFormatter);

    static constexpr int kReadoutRevertMs = 2000;

    std::function<void(float)> onDragStart;
    std::function<void(float)> onValueChange;
    std::function<void(float)> onDragEnd;
    juce::String caption;
    Formatter formatter;
    bool readoutShowing = false;
    int captionGap = 0;
    int captionHeight = 16;
    float captionFontPt = 8.0f;
    int captionPlacement = 0; // 0 below the knob, 1 to its left
    ZavrinKnob knob;
    juce::Label label;

private:
    void timerCallback() override;
    juce::String readoutText() const;
    void layoutCaption();
    int textWidth(const juce::String& text) const;
    juce::Font captionFont() const;

    friend struct KnobWithLabelTestAccess; // lets tests fire and inspect the revert timer
};

} // namespace zavrin::ui
