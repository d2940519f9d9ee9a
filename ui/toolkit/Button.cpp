/*
 * Draws a themed button, reports its clicks as gestures and builds a few icon shapes. The input
 * handlers note in lastInputOrigin whether mouse or keyboard came last, and clicked reports with
 * that origin. bodyBounds takes the side labels' room off the component and preferredBounds adds
 * the same room, so the two have to change together. paintButton reads the public fields afresh
 * and carries just haloPainted over to the next paint; the fields are plain data, so whoever
 * changes one has to ask for the repaint.
 */
#include "ui/toolkit/Button.h"

#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/KeyboardClick.h"

#include <algorithm>
#include <cmath>

namespace zavrin::ui
{
namespace
{

constexpr float kDisabledAlpha = 0.4f;
// Share of the way the fill moves toward the sunken colour while pressed; the next one moves it
// toward the text colour under the mouse.
constexpr float kDownTowardSunken = 0.18f;
constexpr float kOverTowardText = 0.12f;
constexpr int kSwitchWidth = 20;
constexpr int kSwitchHeight = 12;
// Taken off on all four sides when painting; preferredBounds adds twice this, as 16, to the icon
// size.
constexpr float kIconOnlyPadding = 8.0f;
constexpr int kIconGap = 6;

juce::Font sideLabelFont()
{
    return sansFontPt(8.0f, 600);
}

juce::Font captionFont(const ButtonMetrics& metrics)
{
    return sansFontPt(metrics.fontPt, 600);
}

// Rounds up so that the text never gets less room than it measures: 31.2 becomes 32.
int ceilWidth(const juce::Font& font, const juce::String& text)
{
    return static_cast<int>(std::ceil(font.getStringWidthFloat(text)));
}

// A radius set by the owner wins; without one, the two big sizes take the panel radius and the
// others the control radius.
float radiusFor(std::optional<ThemeRadius> radius, ButtonSize size)
{
    const Theme& t = theme();
    if (radius)
    {
        switch (*radius)
        {
        case ThemeRadius::Small:
            return t.radiusSmall;
        case ThemeRadius::Control:
            return t.radiusControl;
        case ThemeRadius::Panel:
            return t.radiusPanel;
        case ThemeRadius::Card:
            return t.radiusCard;
        }
        return t.radiusControl;
    }
    return size == ButtonSize::Large || size == ButtonSize::Tall ? t.radiusPanel : t.radiusControl;
}

// A path without width or height, such as one straight line, cannot be scaled to a box, so the
// callers treat it as no icon.
bool hasArea(const juce::Path& path)
{
    const juce::Rectangle<float> bounds = path.getBounds();
    return bounds.getWidth() > 0.0f && bounds.getHeight() > 0.0f;
}

// Fills the path scaled uniformly to fit the area and centred in it; nothing for an empty area.
void fillFitted(juce::Graphics& g, const juce::Path& path, juce::Rectangle<float> area)
{
    // Written as negated comparisons so that a NaN width or height is turned away too.
    if (!(area.getWidth() > 0.0f) || !(area.getHeight() > 0.0f) || !hasArea(path))
        return;
    g.fillPath(path, path.getTransformToScaleToFit(area, true, juce::Justification::centred));
}

juce::Path roundedBody(juce::Rectangle<float> area, float radius, RoundedCorners corners)
{
    juce::Path path;
    path.addRoundedRectangle(area.getX(), area.getY(), area.getWidth(), area.getHeight(), radius, radius,
                             corners.topLeft, corners.topRight, corners.bottomLeft, corners.bottomRight);
    return path;
}

} // namespace

Button::Button(const juce::String& name, ButtonSize buttonSize) : juce::Button(name), size(buttonSize)
{
    setButtonText(name);
    // The highlight's halo reaches 8 px beyond the bounds.
    setPaintingIsUnclipped(true);
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

Button::~Button() = default;

void Button::mouseDown(const juce::MouseEvent& event)
{
    // Set before the base class runs, because a button triggered on mouse down sends its click
    // from inside that call and clicked reads the origin.
    lastInputOrigin = InputOrigin::Mouse;
    juce::Button::mouseDown(event);
}

void Button::enablementChanged()
{
    setMouseCursor(isEnabled() ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    juce::Button::enablementChanged();
}

bool Button::keyPressed(const juce::KeyPress& key)
{
    return clickOnReturn(*this, key, lastInputOrigin);
}

bool Button::keyStateChanged(bool isKeyDown)
{
    // A key going down marks the next click as a keyboard one until a mouse press sets the origin
    // back. Returning false leaves the key unhandled, so it travels on to the parent.
    if (isKeyDown)
        lastInputOrigin = InputOrigin::Keyboard;
    return false;
}

void Button::clicked(const juce::ModifierKeys& modifiers)
{
    // The report goes out before JUCE calls the listeners and onClick, so a value provider still
    // sees what onClick is about to change.
    if (!clickFilter || clickFilter())
        completeGesture(GestureSlot::Main, lastInputOrigin);
    juce::Button::clicked(modifiers);
}

std::vector<GestureSlot> Button::auditableSlots() const
{
    return {GestureSlot::Main};
}

int Button::sideLabelMargin(Side side) const
{
    // A negative side turns into a huge index here, so the one upper check catches both ends and
    // such a side counts as hidden.
    const auto index = static_cast<std::size_t>(side);
    if (index >= sideLabels.size() || !sideLabels[index].visible)
        return 0;
    const SideLabelState& label = sideLabels[index];
    const juce::Font font = sideLabelFont();
    // A turned label needs its text length as height: 40 px of text give a margin of 42, while a
    // level label needs the font height plus the same 2 px gap.
    const bool turned = label.vertical && (side == Side::Top || side == Side::Bottom);
    const int extent = turned ? ceilWidth(font, label.text) : static_cast<int>(std::ceil(font.getHeight()));
    return extent + 2;
}

// Sizes the content first and the side labels after it. A metric of 0 leaves that dimension to the
// content; a fixed width is kept as it is, except that the Large size grows when its content is
// wider.
juce::Rectangle<int> Button::preferredBounds() const
{
    const ButtonMetrics m = resolveButtonMetrics(size);
    int width = m.width;
    int height = m.height;

    if (hasIcon && iconOnly)
    {
        if (width == 0)
            width = m.iconSize + 16;
        if (height == 0)
            height = m.iconSize + 16;
    }
    else
    {
        int captionWidth = 0;
        float fontHeight = 0.0f;
        if (m.fontPt > 0.0f)
        {
            const juce::Font font = captionFont(m);
            captionWidth = ceilWidth(font, getButtonText().toUpperCase());
            fontHeight = font.getHeight();
        }
        // The icon share must match the size paintButton gives the icon. With a font 14 px high, a
        // 50 px caption, an icon, a dot and an inset of 10, this is 10 + 6 + 50 + 12 + 20 = 98.
        const int content = (hasIcon ? juce::roundToInt(0.7f * fontHeight) + kIconGap : 0) + captionWidth +
                            (showDot ? 12 : 0) + 2 * m.inset;
        if (width == 0)
            width = content;
        else if (size == ButtonSize::Large)
            width = std::max(width, content);
        if (height == 0)
            height = static_cast<int>(std::ceil(fontHeight)) + 2 * m.inset;
    }

    const juce::Font labelFont = sideLabelFont();
    // Level labels above and below share the body's width, so they can just widen it. Turned ones
    // are left out, since their length goes into the height.
    for (const Side side : {Side::Top, Side::Bottom})
    {
        const SideLabelState& label = sideLabels[static_cast<std::size_t>(side)];
        if (label.visible && !label.vertical)
            width = std::max(width, ceilWidth(labelFont, label.text));
    }
    // Labels left and right stand beside the body, so their width is added after the maximum above
    // is settled. The 8 px gap is the one bodyBounds takes off again.
    for (const Side side : {Side::Left, Side::Right})
    {
        const SideLabelState& label = sideLabels[static_cast<std::size_t>(side)];
        if (label.visible)
            width += ceilWidth(labelFont, label.text) + 8;
    }
    height += sideLabelMargin(Side::Top) + sideLabelMargin(Side::Bottom);
    return {0, 0, width, height};
}

juce::Rectangle<int> Button::bodyBounds() const
{
    const int w = getWidth();
    const int h = getHeight();
    const juce::Font labelFont = sideLabelFont();
    const SideLabelState& leftLabel = sideLabels[static_cast<std::size_t>(Side::Left)];
    const SideLabelState& rightLabel = sideLabels[static_cast<std::size_t>(Side::Right)];

    // The top label is served first and the bottom one gets what is left, so the body's height
    // cannot fall below zero: at a height of 20 with two margins of 14, top takes 14, bottom 6 and
    // the body 0. Left and right share the width in the same way.
    const int top = std::min(h, sideLabelMargin(Side::Top));
    const int bottom = std::min(h - top, sideLabelMargin(Side::Bottom));
    const int left = leftLabel.visible ? std::min(w, ceilWidth(labelFont, leftLabel.text) + 8) : 0;
    const int right = rightLabel.visible ? std::min(w - left, ceilWidth(labelFont, rightLabel.text) + 8) : 0;
    const juce::Rectangle<int> area(left, top, w - left - right, h - top - bottom);
    if (size != ButtonSize::Switch)
        return area;

    // The pill keeps its size, centred, unless the area is smaller than the pill.
    const int pillWidth = std::min(kSwitchWidth, area.getWidth());
    const int pillHeight = std::min(kSwitchHeight, area.getHeight());
    return {area.getX() + (area.getWidth() - pillWidth) / 2, area.getY() + (area.getHeight() - pillHeight) / 2,
            pillWidth, pillHeight};
}

// Settles the colours first, in steps where a later one overrides an earlier one, then paints from
// back to front: body, highlight, icon or dot and caption, side labels. The order of the colour
// steps decides which state wins when several apply.
void Button::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    const Theme& t = theme();
    const bool enabled = isEnabled();
    const bool on = getToggleState() != invertToggle;
    const ButtonVisualState look = resolveButtonVisualState(visualState, on);

    float level = 0.0f;
    // A destructive or disabled button keeps level 0 and so gets no highlight. Otherwise a
    // positive highlightAmount replaces the full level of the On look: On with an amount of 0.3
    // glows at 0.3.
    if (!destructive && enabled)
    {
        if (highlightAmount > 0.0f)
            level = std::min(1.0f, highlightAmount);
        else if (look == ButtonVisualState::On)
            level = 1.0f;
    }

    const juce::Colour accent = highlightColour.value_or(t.accentAmber);
    juce::Colour fill = t.buttonFill;
    juce::Colour text = t.buttonText;
    juce::Colour outline = juce::Colours::transparentBlack;
    // Emphasis counts in the Normal look alone; an On button keeps the plain fill beneath its
    // highlight.
    if (look == ButtonVisualState::Selected || (emphasised && look == ButtonVisualState::Normal))
    {
        fill = t.buttonFillOn;
        text = t.buttonTextOn;
    }
    if (level > 0.0f)
        text = t.textOnAccent;
    // Comes after the highlight's text colour and overrides it, as the destructive colours below
    // override both.
    if (showDot)
        text = t.buttonTextOn;
    if (destructive)
    {
        fill = t.danger;
        text = t.buttonTextOn;
    }
    if (!outlined)
    {
        // Pressed is asked first because a pressed button is usually under the mouse as well.
        if (down)
            fill = fill.interpolatedWith(t.sunkenFill, kDownTowardSunken);
        else if (highlighted)
            fill = fill.interpolatedWith(t.textPrimary, kOverTowardText);
    }
    else
    {
        // Outlined replaces all the colours chosen so far, even the danger fill. Hovering raises
        // the line from half to full strength, and pressing adds nothing of its own.
        fill = juce::Colours::transparentBlack;
        text = accent;
        outline = withScaledAlpha(accent, highlighted ? 1.0f : 0.5f);
    }
    // Dimming comes last so that it scales whichever colours won above.
    if (!enabled)
    {
        fill = withScaledAlpha(fill, kDisabledAlpha);
        text = withScaledAlpha(text, kDisabledAlpha);
        outline = withScaledAlpha(outline, kDisabledAlpha);
    }

    const juce::Rectangle<int> body = bodyBounds();
    const juce::Rectangle<float> bodyArea = body.toFloat();
    const float radius = radiusFor(cornerRadius, size);
    if (!body.isEmpty())
    {
        g.setColour(fill);
        g.fillPath(roundedBody(bodyArea, radius, corners));
        if (outlined)
        {
            // Moved in by half the 1.5 px line width, so that the stroke's outer edge falls on the
            // body's edge instead of beyond it.
            const juce::Rectangle<float> line(bodyArea.getX() + 0.75f, bodyArea.getY() + 0.75f,
                                              std::max(0.0f, bodyArea.getWidth() - 1.5f),
                                              std::max(0.0f, bodyArea.getHeight() - 1.5f));
            g.setColour(outline);
            g.strokePath(roundedBody(line, radius, corners), juce::PathStrokeType(1.5f));
        }
    }

    if (level > 0.0f)
    {
        // The accent takes the same press and hover tints as the fill, so that a lit button still
        // answers to the mouse.
        juce::Colour glow = accent;
        if (down)
            glow = glow.interpolatedWith(t.sunkenFill, kDownTowardSunken);
        else if (highlighted)
            glow = glow.interpolatedWith(t.textPrimary, kOverTowardText);
        paintHighlightFill(g, bodyArea, radius, glow, level, corners);
    }
    else if (haloPainted)
    {
        // The halo of the last paint reached outside the bounds; only the parent can clear it.
        repaintHighlightHalo(*this);
    }
    // Stored after the branch above has read the previous paint's value. Going back to false also
    // ends the clearing: left true, it would make each unlit paint ask for another repaint.
    haloPainted = level > 0.0f;

    const ButtonMetrics m = resolveButtonMetrics(size);
    // An icon-only button whose path has no area goes to the other branch and shows its caption,
    // if its size has a font.
    if (hasIcon && iconOnly && hasArea(icon))
    {
        g.setColour(text);
        fillFitted(g, icon, bodyArea.reduced(kIconOnlyPadding));
    }
    else
    {
        // The layout is worked out for a body at the origin, so the body's position is added to
        // its rectangles below.
        const ButtonContentLayout layout =
            resolveButtonContentLayout(body.getWidth(), body.getHeight(), m, labelAlign, showDot);
        if (layout.hasDot)
        {
            const juce::Rectangle<float> dot(float(body.getX() + layout.dot.x), float(body.getY() + layout.dot.y),
                                             float(layout.dot.width), float(layout.dot.height));
            g.setColour(text);
            g.fillEllipse(dot);
            // The amber lies over a dot in the text colour, with the level as its alpha. A level
            // of 0.5 on a disabled button gives 0.2 and so an alpha of 51; a level that is not
            // finite gives none.
            const float glow = std::isfinite(dotLevel) ? dotLevel * (enabled ? 1.0f : kDisabledAlpha) : 0.0f;
            // The clamp has to come before the conversion, since a byte would wrap round for a
            // level above 1.
            g.setColour(t.accentAmber.withAlpha(juce::uint8(juce::roundToInt(255.0f * std::clamp(glow, 0.0f, 1.0f)))));
            g.fillEllipse(dot);
        }

        if (m.fontPt > 0.0f)
        {
            const juce::String caption = getButtonText().toUpperCase();
            const juce::Font font = captionFont(m);
            g.setFont(font);
            g.setColour(text);
            if (hasIcon && !iconOnly)
            {
                // Caption, gap and icon centred together; the icon takes the caption's size. A caption
                // wider than the room the icon leaves is cut short rather than drawn over the edge.
                const int iconSize = juce::roundToInt(0.7f * font.getHeight());
                const int captionWidth =
                    std::min(ceilWidth(font, caption), std::max(0, body.getWidth() - kIconGap - iconSize));
                // In a body 100 px wide, a 50 px caption and a 10 px icon leave 34 px, so the
                // caption starts at 17 and the icon at 73.
                const float x = bodyArea.getX() + (bodyArea.getWidth() - float(captionWidth + kIconGap + iconSize)) / 2.0f;
                g.drawText(caption, juce::Rectangle<float>(x, bodyArea.getY(), float(captionWidth), bodyArea.getHeight()),
                           juce::Justification::centred, true);
                fillFitted(g, icon, {x + float(captionWidth + kIconGap), bodyArea.getY(), float(iconSize),
                                     bodyArea.getHeight()});
            }
            else
            {
                const juce::Rectangle<float> area(float(body.getX() + layout.caption.x),
                                                  float(body.getY() + layout.caption.y), float(layout.caption.width),
                                                  float(layout.caption.height));
                // Graphics::drawText sets a single line, so a caption with line breaks is split
                // and drawn line by line, centred whatever labelAlign says.
                if (caption.containsChar('\n'))
                {
                    const juce::StringArray lines = juce::StringArray::fromLines(caption);
                    const float lineHeight = float(juce::roundToInt(font.getHeight()));
                    // Centres the block as a whole: two lines of 14 px in an area 40 px high start
                    // 6 px below its top.
                    float y = area.getY() + (area.getHeight() - lineHeight * float(lines.size())) / 2.0f;
                    for (const juce::String& line : lines)
                    {
                        g.drawText(line, juce::Rectangle<float>(area.getX(), y, area.getWidth(), lineHeight),
                                   juce::Justification::centred, true);
                        y += lineHeight;
                    }
                }
                else
                {
                    g.drawText(caption, area,
                               labelAlign == ButtonLabelAlign::Left ? juce::Justification::centredLeft
                                                                    : juce::Justification::centred,
                               true);
                }
            }
        }
    }

    // Side labels keep their full colour even when the button is disabled.
    const int w = getWidth();
    const int h = getHeight();
    const juce::Font labelFont = sideLabelFont();
    g.setFont(labelFont);
    g.setColour(t.buttonText);
    for (const Side side : {Side::Top, Side::Bottom})
    {
        const SideLabelState& label = sideLabels[static_cast<std::size_t>(side)];
        if (!label.visible)
            continue;
        const int margin = sideLabelMargin(side);
        if (label.vertical)
        {
            const float centreX = float(w) / 2.0f;
            const float centreY = side == Side::Top ? float(margin) / 2.0f : float(h) - float(margin) / 2.0f;
            // Takes the rotation back at the end of this block; otherwise the labels that follow
            // would be drawn turned as well.
            const juce::Graphics::ScopedSaveState saved(g);
            // The box is laid out level, as long as the margin is high, and a quarter turn about
            // its own centre then fits it into the margin.
            g.addTransform(juce::AffineTransform::rotation(-juce::MathConstants<float>::halfPi, centreX, centreY));
            g.drawText(label.text,
                       juce::Rectangle<float>(float(margin), labelFont.getHeight()).withCentre({centreX, centreY}),
                       juce::Justification::centred, false);
        }
        else if (side == Side::Top)
        {
            // Leaves the margin's 2 px gap on the side toward the body.
            g.drawText(label.text, 0, 0, w, std::max(margin, 2) - 2, juce::Justification::centred, false);
        }
        else
        {
            // The gap lies above the text here: at a height of 50 and a margin of 16, the text
            // fills 36 to 50.
            g.drawText(label.text, 0, h - margin + 2, w, std::max(0, margin - 2), juce::Justification::centred, false);
        }
    }
    const SideLabelState& leftLabel = sideLabels[static_cast<std::size_t>(Side::Left)];
    // The text gets just its own width at the outer edge, which leaves the 8 px gap before the
    // body: 30 px of text end at 30 and the body starts at 38.
    if (leftLabel.visible)
        g.drawText(leftLabel.text, 0, 0, ceilWidth(labelFont, leftLabel.text), h, juce::Justification::centredRight,
                   false);
    const SideLabelState& rightLabel = sideLabels[static_cast<std::size_t>(Side::Right)];
    if (rightLabel.visible)
    {
        const int textWidth = ceilWidth(labelFont, rightLabel.text);
        g.drawText(rightLabel.text, w - textWidth, 0, textWidth, h, juce::Justification::centredLeft, false);
    }
}

// Two crossing diagonals. The rounded ends reach 5 units past the end points, so the shape covers
// 17 to 83 both ways.
juce::Path makeClosePath()
{
    juce::Path strokes;
    strokes.startNewSubPath(22.0f, 22.0f);
    strokes.lineTo(78.0f, 78.0f);
    strokes.startNewSubPath(78.0f, 22.0f);
    strokes.lineTo(22.0f, 78.0f);
    return strokedIconOutline(strokes);
}

juce::Path strokedIconOutline(const juce::Path& strokes)
{
    juce::Path outline;
    juce::PathStrokeType(10.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath(outline, strokes);
    // With even-odd filling, the place where two strokes cross would come out as a hole.
    outline.setUsingNonZeroWinding(true);
    return outline;
}

juce::Path makeSavePath()
{
    juce::Path path;
    path.startNewSubPath(20.0f, 12.0f);
    path.lineTo(66.0f, 12.0f);
    path.lineTo(88.0f, 34.0f);
    path.lineTo(88.0f, 80.0f);
    path.quadraticTo(88.0f, 88.0f, 80.0f, 88.0f);
    path.lineTo(20.0f, 88.0f);
    path.quadraticTo(12.0f, 88.0f, 12.0f, 80.0f);
    path.lineTo(12.0f, 20.0f);
    path.quadraticTo(12.0f, 12.0f, 20.0f, 12.0f);
    path.closeSubPath();
    // The label window and the shutter are holes.
    path.addRoundedRectangle(30.0f, 16.0f, 34.0f, 20.0f, 3.0f);
    path.addRoundedRectangle(24.0f, 52.0f, 52.0f, 32.0f, 3.0f);
    // Even-odd filling makes the holes: a point in either inner rectangle is enclosed twice and
    // stays empty. Both have to lie within the body and apart from each other.
    path.setUsingNonZeroWinding(false);
    return path;
}

juce::Path makeTrashPath()
{
    juce::Path path;
    path.addRoundedRectangle(38.0f, 12.0f, 24.0f, 12.0f, 3.0f);
    path.addRoundedRectangle(18.0f, 24.0f, 64.0f, 10.0f, 2.0f);
    path.startNewSubPath(24.0f, 38.0f);
    path.lineTo(76.0f, 38.0f);
    path.lineTo(70.0f, 90.0f);
    path.quadraticTo(70.0f, 94.0f, 66.0f, 94.0f);
    path.lineTo(34.0f, 94.0f);
    path.quadraticTo(30.0f, 94.0f, 30.0f, 90.0f);
    path.closeSubPath();
    // Three slots 5 units wide, 7 apart and centred on x = 50. They stay inside the can, whose
    // sides slant inward toward the bottom.
    for (const float x : {35.5f, 47.5f, 59.5f})
        path.addRoundedRectangle(x, 46.0f, 5.0f, 38.0f, 2.5f);
    // Even-odd filling cuts the slots out of the can. Handle, lid and can must therefore not
    // overlap, or the shared part would be empty; handle and lid just touch at y = 24.
    path.setUsingNonZeroWinding(false);
    return path;
}

} // namespace zavrin::ui
