/*
 * Places a knob and one text line, and lets that line switch between the caption and the current
 * value. A drag start cancels the revert timer and shows the readout, value changes refresh it,
 * and the drag end arms the timer whose callback restores the caption. After construction each
 * text change is followed by layoutCaption, since the line's bounds depend on its text width. The
 * constructor takes the knob's own callbacks, so owners must set the callbacks of this widget
 * instead.
 */
#include "ui/toolkit/KnobWithLabel.h"

#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/Theme.h"

#include <cmath>

namespace zavrin::ui
{
namespace
{

constexpr int kLeftCaptionSpacing = 8;
constexpr float kCaptionKerning = 0.08f;
constexpr int kCaptionWeight = 600;

} // namespace

juce::Rectangle<int> layoutKnobBounds(int width, int height, KnobSize size, int placement)
{
    const int d = knobSizeMetrics(size).diameter;
    // In a 100 x 60 widget a 43 px knob goes to x = 57 and y = 30 - 21 = 9.
    if (placement == 1)
        return {width - d, height / 2 - d / 2, d, d};
    return {width / 2 - d / 2, 0, d, d};
}

juce::Rectangle<int> layoutKnobCaption(juce::Rectangle<int> knobBounds, int widgetWidth, int placement,
                                       int textWidth, int captionGap, int captionHeight)
{
    if (placement == 1)
        return {knobBounds.getX() - textWidth - kLeftCaptionSpacing,
                knobBounds.getY() + (knobBounds.getHeight() - captionHeight) / 2, textWidth, captionHeight};
    // A text wider than the widget sticks out evenly on both sides: a 60 px text under a 43 px
    // widget starts at x = 21 - 30 = -9.
    const int w = std::max(widgetWidth, textWidth);
    return {widgetWidth / 2 - w / 2, knobBounds.getBottom() + captionGap, w, captionHeight};
}

KnobWithLabel::KnobWithLabel(const juce::String& captionText, Formatter valueFormatter, KnobSize knobSize)
    : caption(captionText), formatter(std::move(valueFormatter))
{
    const KnobSizeMetrics metrics = knobSizeMetrics(knobSize);
    captionGap = metrics.captionGap;
    captionHeight = metrics.captionHeight;
    captionFontPt = metrics.captionFontPt;

    // The caption may be wider than the widget, so neither clips its children's painting.
    setPaintingIsUnclipped(true);

    // Later layouts take the diameter from this field, not from the bounds set here.
    knob.size = knobSize;
    knob.setBounds(knob.getX(), knob.getY(), metrics.diameter, metrics.diameter);
    addAndMakeVisible(knob);

    label.setText(caption, juce::dontSendNotification);
    label.setFont(captionFont());
    label.setColour(juce::Label::textColourId, theme().glyph);
    label.setJustificationType(juce::Justification::centred);
    label.setBorderSize(juce::BorderSize<int>(0));
    // A scale of 1 stops the label from squeezing its text to fit, which would make caption and
    // readout differ in glyph width.
    label.setMinimumHorizontalScale(1.0f);
    label.setPaintingIsUnclipped(true);
    addAndMakeVisible(label);

    knob.onDragStart = [this](float v) {
        showReadout();
        if (onDragStart)
            onDragStart(v);
    };
    knob.onValueChange = [this](float v) {
        if (readoutShowing)
        {
            label.setText(readoutText(), juce::dontSendNotification);
            layoutCaption();
        }
        if (onValueChange)
            onValueChange(v);
    };
    // The readout stays on until the timer fires, so a value change within those two seconds still
    // refreshes it.
    knob.onDragEnd = [this](float v) {
        startTimer(kReadoutRevertMs);
        if (onDragEnd)
            onDragEnd(v);
    };
}

KnobWithLabel::~KnobWithLabel()
{
    stopTimer();
}

juce::Font KnobWithLabel::captionFont() const
{
    return sansFontPt(captionFontPt, kCaptionWeight).withExtraKerningFactor(kCaptionKerning);
}

int KnobWithLabel::textWidth(const juce::String& text) const
{
    // Rounds up, as a width cut to whole pixels could be too narrow for the text.
    return int(std::ceil(label.getFont().getStringWidthFloat(text)));
}

juce::String KnobWithLabel::readoutText() const
{
    return formatter ? formatter(clampKnobValue(knob.value)) : juce::String();
}

void KnobWithLabel::resized()
{
    knob.setBounds(layoutKnobBounds(getWidth(), getHeight(), knob.size, captionPlacement));
    layoutCaption();
}

void KnobWithLabel::layoutCaption()
{
    const int t = textWidth(label.getText());
    // The caption may reach outside this widget, so the parent repaints whatever it covered.
    if (auto* parent = getParentComponent())
        parent->repaint();
    label.setBounds(layoutKnobCaption(knob.getBounds(), getWidth(), captionPlacement, t, captionGap, captionHeight));
}

// Measures the caption rather than the label's present text, so the result does not vary while a
// readout shows. With a 43 px knob and a 50 px caption it is 50 below the knob and 43 + 50 + 8 =
// 101 beside it.
int KnobWithLabel::preferredWidth() const
{
    const int d = knobSizeMetrics(knob.size).diameter;
    const int w = int(std::ceil(captionFont().getStringWidthFloat(caption)));
    if (captionPlacement == 1)
        return d + w + kLeftCaptionSpacing;
    return std::max(d, w);
}

void KnobWithLabel::showReadout()
{
    // A revert still pending from an earlier drag would otherwise bring the caption back in the
    // middle of this one.
    stopTimer();
    readoutShowing = true;
    label.setText(readoutText(), juce::dontSendNotification);
    layoutCaption();
}

void KnobWithLabel::returnToCaptionLater()
{
    startTimer(kReadoutRevertMs);
}

void KnobWithLabel::updateReadoutText()
{
    if (!readoutShowing)
        return;
    label.setText(readoutText(), juce::dontSendNotification);
    layoutCaption();
}

void KnobWithLabel::setCaptionAndFormatter(const juce::String& captionText, Formatter valueFormatter)
{
    stopTimer();
    readoutShowing = false;
    caption = captionText;
    formatter = std::move(valueFormatter);
    label.setText(caption, juce::dontSendNotification);
    layoutCaption();
}

void KnobWithLabel::timerCallback()
{
    // JUCE timers repeat until stopped; stopping here makes the revert happen once.
    stopTimer();
    readoutShowing = false;
    label.setText(caption, juce::dontSendNotification);
    layoutCaption();
}

juce::Rectangle<int> KnobWithLabel::hoverTipAnchorBounds() const
{
    juce::Rectangle<int> area;
    // Children without an area are skipped, so they cannot stretch the union towards their
    // position. The final intersection cuts off the part of a caption that reaches outside the
    // widget.
    for (const juce::Component* child : {static_cast<const juce::Component*>(&knob),
                                         static_cast<const juce::Component*>(&label)})
        if (child->getWidth() > 0 && child->getHeight() > 0)
            area = area.isEmpty() ? child->getBounds() : area.getUnion(child->getBounds());
    return area.getIntersection(getLocalBounds());
}

void KnobWithLabel::alphaChanged()
{
    juce::Component::alphaChanged();
    // The caption may lie outside this widget; only the parent's repaint covers it.
    if (auto* parent = getParentComponent())
        parent->repaint();
}

} // namespace zavrin::ui
