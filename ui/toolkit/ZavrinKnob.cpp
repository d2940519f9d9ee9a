/*
 * Paints a rotary knob and turns vertical mouse drags into a value. The mouse handlers remember
 * where a drag began, let knobDragValue work out the new value under the current rules, then store
 * it, repaint and call the owner back. Painting derives all sizes from knobGeometry and chooses
 * one of four dial layouts, with the cap and pointer on top. Modulation is a second, display-only
 * value set through the free functions at the end; it moves the arc and the lit dots, while the
 * pointer stays on the knob's own value.
 */
#include "ui/toolkit/ZavrinKnob.h"

#include "ui/toolkit/Theme.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zavrin::ui
{
namespace
{

constexpr float kDetentDotTolerance = 0.000001f;
// Paired by index with the spreads below, widest and faintest first, so the overlapping layers
// grow stronger towards the centre. The loops that read them count to 4, so both arrays and those
// loops change together.
constexpr std::uint8_t kGlowAlphas[] = {3, 6, 12, 21};
constexpr float kGlowSpreads[] = {1.0f, 0.75f, 0.5f, 0.25f};

// Angle 0 points straight up and grows clockwise, the convention of JUCE's addCentredArc; y is
// subtracted because it runs downwards. An angle of pi / 2 gives the rightmost point.
juce::Point<float> pointOnCircle(const KnobGeometry& geometry, float radius, float angle)
{
    return {geometry.centreX + radius * std::sin(angle), geometry.centreY - radius * std::cos(angle)};
}

juce::Path arcPath(const KnobGeometry& geometry, const std::array<ArcRange, 2>& ranges, int count)
{
    juce::Path path;
    // Each range starts its own subpath, otherwise a line would be drawn across the gap between
    // them.
    for (int i = 0; i < count; ++i)
        path.addCentredArc(geometry.centreX, geometry.centreY, geometry.trackRadius, geometry.trackRadius, 0.0f,
                           ranges[size_t(i)].start, ranges[size_t(i)].end, true);
    return path;
}

juce::PathStrokeType roundStroke(float width)
{
    return juce::PathStrokeType(width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
}

} // namespace

ZavrinKnob::ZavrinKnob()
{
    setMouseCursor(juce::MouseCursor::UpDownResizeCursor);
}

ZavrinKnob::~ZavrinKnob() = default;

std::vector<GestureSlot> ZavrinKnob::auditableSlots() const
{
    return {GestureSlot::Main};
}

// Built anew for each mouse event that needs it, so a setting changed in the middle of a drag
// counts from the next movement.
KnobDragRules ZavrinKnob::dragRules() const
{
    KnobDragRules rules;
    rules.snapToValues = snapToValues;
    rules.snapValues = snapValues;
    rules.anchor = anchor;
    rules.anchorAllowsAbove = anchorAllowsAbove;
    rules.detents = detents;
    rules.detentDeadZone = detentDeadZone;
    rules.fineDragEnabled = fineDragEnabled;
    return rules;
}

// Later movements are measured from this start, not from the previous event, so small movements
// that a snap or detent swallows still add up. The owner is told a clamped value because the
// stored one may be out of range.
void ZavrinKnob::mouseDown(const juce::MouseEvent& event)
{
    dragStartY = float(event.getPosition().y);
    dragStartValue = value;
    fineDragActive = knobFineDragApplies(dragRules(), event.mods.isShiftDown());
    if (onDragStart)
        onDragStart(clampKnobValue(value));
}

void ZavrinKnob::mouseDrag(const juce::MouseEvent& event)
{
    const KnobDragRules rules = dragRules();
    const float y = float(event.getPosition().y);
    const bool fine = knobFineDragApplies(rules, event.mods.isShiftDown());
    if (fine != fineDragActive)
    {
        // Continue from where the value is now at the new rate, so Shift never makes it jump.
        dragStartY = y;
        dragStartValue = value;
        fineDragActive = fine;
    }
    // Already within 0..1 and finite, so the callback below never sees what an owner wrote.
    const float next = knobDragValue(rules, dragStartValue, dragStartY - y, fine);
    // Skips the repaint and callback when a snap or the end of the range holds the value. A stored
    // NaN equals nothing, so it is always replaced here.
    if (next == value)
        return;
    // Stored before the callback runs, so an owner that reads the knob from inside it sees the new
    // value.
    value = next;
    repaint();
    if (onValueChange)
        onValueChange(next);
}

// Also runs after a click without movement, so the start reported by mouseDown is matched by an
// end.
void ZavrinKnob::mouseUp(const juce::MouseEvent&)
{
    completeGesture(GestureSlot::Main, InputOrigin::Mouse);
    if (onDragEnd)
        onDragEnd(clampKnobValue(value));
}

// Reports start, change and end itself, so the owner sees the reset as one complete gesture. The
// change is sent even if the value already was the default, and the default is clamped but not
// snapped.
void ZavrinKnob::mouseDoubleClick(const juce::MouseEvent&)
{
    if (onDragStart)
        onDragStart(clampKnobValue(value));
    // A NaN default leaves the value where it is rather than reporting NaN.
    value = std::isnan(defaultValue) ? clampKnobValue(value) : clampKnobValue(defaultValue);
    repaint();
    if (onValueChange)
        onValueChange(value);
    if (onDragEnd)
        onDragEnd(value);
}

// The fallback is exactly the palette's amber, so highlightDeepFor answers with the palette's own
// deep partner.
juce::Colour ZavrinKnob::arcColour() const
{
    return accentColour.value_or(theme().accentAmber);
}

void ZavrinKnob::paint(juce::Graphics& g)
{
    const KnobGeometry geometry = knobGeometry(float(getWidth()), float(getHeight()));
    if (geometry.unit <= 0.0f)
        return;

    const float gap = bipolar ? geometry.gapHalfAngle : 0.0f;
    const bool modulated = knobIsModulated(modulatedValue);
    const float shown = clampKnobValue(value);
    // display is what the arc and the lit dots follow: the modulated value while there is one,
    // else the knob's own.
    const float display = modulated ? clampKnobValue(modulatedValue) : shown;
    const bool stepped = snapToValues && !snapValues.empty();

    // The layouts are tried in order and the first match wins: stepped, anchored, detent dots,
    // plain. A stepped knob therefore ignores the track, the arc and showDetentDots.
    if (stepped)
    {
        const auto lit = knobLitSnapIndex(display, snapValues, anchor, anchorAllowsAbove);
        // Values that are not finite are skipped but still counted, so i keeps matching the index
        // knobLitSnapIndex returned.
        for (size_t i = 0; i < snapValues.size(); ++i)
            if (std::isfinite(snapValues[i]))
                paintDetentDot(g, geometry, snapValues[i], lit && *lit == i);
    }
    else if (knobHasAnchor(anchor))
    {
        // The anchor splits the dial into a continuous side, which gets the track, and a side with
        // dots alone. With anchor 0.3 the track runs 0.3 to 1 if above is allowed, else 0 to 0.3.
        const float a = std::min(anchor, 1.0f);
        const float trackStart = anchorAllowsAbove ? a : 0.0f;
        const float trackEnd = anchorAllowsAbove ? 1.0f : a;
        paintTrack(g, geometry, trackStart, trackEnd);
        const bool onContinuousSide = anchorAllowsAbove ? shown >= a : shown <= a;
        if (onContinuousSide)
        {
            // Modulation draws from the knob's value to the modulated one, held to the track:
            // value 0.2 modulated to 0.5 on a track of 0 to 0.3 gives an arc from 0.2 to 0.3.
            // Without modulation the arc runs from the start of the track to the value.
            const float arcEnd = modulated ? std::clamp(display, trackStart, trackEnd) : shown;
            const float arcStart = modulated ? shown : trackStart;
            paintValueArc(g, geometry, knobAngleForValue(arcStart), knobAngleForValue(arcEnd), gap);
        }
        const auto lit = knobLitSnapIndex(display, snapValues, anchor, anchorAllowsAbove);
        for (size_t i = 0; i < snapValues.size(); ++i)
            if (std::isfinite(snapValues[i]))
                paintDetentDot(g, geometry, snapValues[i], lit && *lit == i);
    }
    else if (showDetentDots)
    {
        for (const float detent : detents)
            if (std::isfinite(detent))
                paintDetentDot(g, geometry, detent, std::abs(display - detent) <= kDetentDotTolerance);
    }
    else
    {
        paintTrack(g, geometry, 0.0f, 1.0f);
        const float valueAngle = knobAngleForValue(shown);
        // A modulated arc spans value to modulated value; a bipolar one starts at the edge of the
        // top gap on the value's side; any other starts at the dial's minimum.
        if (modulated)
            paintValueArc(g, geometry, valueAngle, knobAngleForValue(display), gap);
        else if (bipolar)
            paintValueArc(g, geometry, valueAngle > 0.0f ? gap : -gap, valueAngle, gap);
        else
            paintValueArc(g, geometry, knobAngleForValue(0.0f), valueAngle, 0.0f);
        // Snap values of a knob that is not stepped are marks only: they show, they do not catch.
        for (const float mark : snapValues)
            if (std::isfinite(mark))
                paintDetentDot(g, geometry, mark, std::abs(display - mark) <= kDetentDotTolerance);
    }

    // Comes last so the cap covers glow that spreads inwards from the arc.
    paintCapAndPointer(g, geometry);
}

void ZavrinKnob::paintTrack(juce::Graphics& g, const KnobGeometry& geometry, float startValue,
                            float endValue) const
{
    std::array<ArcRange, 2> ranges{};
    const int count = knobArcRanges(knobAngleForValue(startValue), knobAngleForValue(endValue),
                                    bipolar ? geometry.gapHalfAngle : 0.0f, ranges);
    if (count == 0)
        return;
    // The stroke is turned into a filled outline because paintInsetShadow needs a closed shape to
    // clip to.
    juce::Path outline;
    roundStroke(geometry.trackWidth).createStrokedPath(outline, arcPath(geometry, ranges, count));
    g.setColour(theme().knobTrack);
    g.fillPath(outline);
    paintInsetShadow(g, outline, theme().knobTrackShadow, geometry.trackShadow);
}

void ZavrinKnob::paintValueArc(juce::Graphics& g, const KnobGeometry& geometry, float a, float b, float gap) const
{
    std::array<ArcRange, 2> ranges{};
    const int count = knobArcRanges(a, b, gap, ranges);
    if (count == 0)
        return;
    const juce::Colour colour = arcColour();
    const juce::Colour deep = highlightDeepFor(colour);

    // The glow is stroked along the whole arc at once; done per piece, the translucent round ends
    // would overlap and show as beads.
    const juce::Path whole = arcPath(geometry, ranges, count);
    for (size_t i = 0; i < 4; ++i)
    {
        g.setColour(colour.withAlpha(kGlowAlphas[i]));
        g.strokePath(whole, roundStroke(geometry.trackWidth + geometry.glowWidth * kGlowSpreads[i]));
    }

    // The body darkens towards where the arc starts (a) and is full colour where it ends (b); b - a is
    // at least 0.001 whenever there is a range.
    for (int r = 0; r < count; ++r)
    {
        const ArcRange range = ranges[size_t(r)];
        // JUCE gradients run along a line or a radius, not around an arc, so the arc is cut into
        // short pieces of one colour each.
        const int pieces = knobArcPieceCount(range.start, range.end);
        const float step = (range.end - range.start) / float(pieces);
        for (int i = 0; i < pieces; ++i)
        {
            const float from = range.start + step * float(i);
            // The last piece ends exactly at the range's end, so rounding in step cannot leave it
            // short.
            const float to = i == pieces - 1 ? range.end : from + step;
            // The blend is taken at the middle of the piece, measured along a to b across both
            // ranges, so it does not restart after the gap. With a 0 and b 1, four pieces get
            // 0.125, 0.375, 0.625 and 0.875. If b lies below a, both differences are negative and
            // t still rises from 0 to 1.
            const float t = std::clamp(((from + to) / 2.0f - a) / (b - a), 0.0f, 1.0f);
            juce::Path piece;
            piece.addCentredArc(geometry.centreX, geometry.centreY, geometry.trackRadius, geometry.trackRadius, 0.0f,
                                from, to, true);
            g.setColour(deep.interpolatedWith(colour, t));
            g.strokePath(piece, roundStroke(geometry.trackWidth));
        }
    }
}

void ZavrinKnob::paintDetentDot(juce::Graphics& g, const KnobGeometry& geometry, float dotValue, bool lit) const
{
    const juce::Point<float> centre = pointOnCircle(geometry, geometry.trackRadius, knobAngleForValue(dotValue));
    const auto circle = [&](float diameter) {
        return juce::Rectangle<float>(diameter, diameter).withCentre(centre);
    };
    // A lit dot gets the arc's glow and a flat fill; an unlit one is sunken and goes through a
    // path for the inset shadow.
    if (lit)
    {
        const juce::Colour colour = arcColour();
        for (size_t i = 0; i < 4; ++i)
        {
            g.setColour(colour.withAlpha(kGlowAlphas[i]));
            g.fillEllipse(circle(geometry.dotDiameter + geometry.glowWidth * kGlowSpreads[i]));
        }
        g.setColour(colour);
        g.fillEllipse(circle(geometry.dotDiameter));
        return;
    }
    juce::Path dot;
    dot.addEllipse(circle(geometry.dotDiameter));
    g.setColour(theme().knobDetentDot);
    g.fillPath(dot);
    paintInsetShadow(g, dot, theme().knobDetentShadow, geometry.trackShadow);
}

void ZavrinKnob::paintCapAndPointer(juce::Graphics& g, const KnobGeometry& geometry) const
{
    const Theme& t = theme();
    const float angle = knobAngleForValue(clampKnobValue(value));
    const juce::Point<float> centre(geometry.centreX, geometry.centreY);
    const juce::Point<float> near = pointOnCircle(geometry, geometry.capRadius, angle);
    // The point opposite near through the centre: centre (50, 50) and near (50, 10) give (50, 90).
    const juce::Point<float> far = centre * 2.0f - near;

    // Both gradients turn with the pointer: lit at the pointer's side of the rim.
    g.setGradientFill(juce::ColourGradient(t.knobCapNear, near, t.knobCapFar, far, false));
    g.fillEllipse(juce::Rectangle<float>(geometry.capRadius * 2.0f, geometry.capRadius * 2.0f).withCentre(centre));

    // Moved in by half the rim so the stroke's outer edge meets the cap's: radius 20 with a rim of
    // 2 strokes at 19 and covers 18 to 20.
    const float ringRadius = geometry.capRadius - geometry.rimWidth / 2.0f;
    juce::Path ring;
    ring.addEllipse(juce::Rectangle<float>(ringRadius * 2.0f, ringRadius * 2.0f).withCentre(centre));
    g.setGradientFill(juce::ColourGradient(t.knobRimNear, near, t.knobRimFar, far, false));
    g.strokePath(ring, juce::PathStrokeType(geometry.rimWidth));

    // The pointer drawn upright from the rim inwards, then turned to the value: square at the rim, a
    // semicircle at its inner end.
    const float halfWidth = geometry.pointerWidth / 2.0f;
    const float top = -geometry.capRadius;
    // With the knob's centre at the origin and up negative, cap radius 20, length 10 and end
    // radius 1 put this at -11, so the tip ends at -10.
    const float endCentre = top + geometry.pointerLength - geometry.pointerEndRadius;
    juce::Path pointer;
    pointer.startNewSubPath(-halfWidth, top);
    pointer.lineTo(halfWidth, top);
    pointer.lineTo(halfWidth, endCentre);
    // From the right through the bottom to the left, continuing the current subpath: it begins
    // where the last line ended, and closing the path draws the other side.
    pointer.addCentredArc(0.0f, endCentre, halfWidth, geometry.pointerEndRadius, 0.0f,
                          std::numbers::pi_v<float> / 2.0f, std::numbers::pi_v<float> * 1.5f, false);
    pointer.closeSubPath();
    // Rotation has to come before the move, while the origin is still the knob's centre.
    pointer.applyTransform(juce::AffineTransform::rotation(angle).translated(centre));
    g.setColour(t.knobPointer);
    g.fillPath(pointer);
    paintInsetShadow(g, pointer, t.knobShadow, geometry.pointerShadow);
}

void ZavrinKnob::paintInsetShadow(juce::Graphics& g, const juce::Path& path, juce::Colour colour, float size)
{
    // Stroked on the path's outline inside a clip of the path itself, so only the inner half of each
    // stroke shows and the edge darkens from inside.
    struct Stroke
    {
        float width;
        float alphaFactor;
    };
    // Wide and faint first, so the layers build up towards the edge. At full opacity the alphas
    // are 6, 12, 24 and 42.
    constexpr Stroke strokes[] = {{2.0f, 0.022f}, {1.5f, 0.047f}, {1.0f, 0.093f}, {0.5f, 0.163f}};
    const float alpha = float(colour.getAlpha());
    // Restores the clip on leaving; otherwise everything drawn afterwards would be cut to this
    // path.
    juce::Graphics::ScopedSaveState saved(g);
    g.reduceClipRegion(path);
    for (const Stroke& stroke : strokes)
    {
        const int a = std::min(255, int(std::lround(alpha * stroke.alphaFactor)));
        g.setColour(colour.withAlpha(juce::uint8(a)));
        g.strokePath(path, juce::PathStrokeType(stroke.width * size, juce::PathStrokeType::mitered,
                                                juce::PathStrokeType::butt));
    }
}

// Returns whether a repaint was requested. Modulation that is off or NaN clears the display once;
// repeating the call does nothing.
bool updateKnobModulationDisplay(ZavrinKnob& knob, bool modulated, float modulatedValue)
{
    if (!modulated || std::isnan(modulatedValue))
    {
        if (!knobIsModulated(knob.modulatedValue))
            return false;
        resetKnobModulationDisplay(knob);
        return true;
    }
    const float v = clampKnobValue(modulatedValue);
    // Stored even when no repaint follows, so a repaint for another reason shows the latest value.
    knob.modulatedValue = v;
    // Compared with the last value that caused a repaint, not the last received, so slow drift
    // still shows: with a step of 0.01 and 0.500 painted, 0.504 and 0.508 are skipped and 0.511
    // repaints.
    if (knob.hasLastPaintedModulation && std::abs(v - knob.lastPaintedModulation) < knob.modulationRepaintStep)
        return false;
    knob.lastPaintedModulation = v;
    knob.hasLastPaintedModulation = true;
    knob.repaint();
    return true;
}

void resetKnobModulationDisplay(ZavrinKnob& knob)
{
    // Lies outside the 0 to 1 that updateKnobModulationDisplay stores, so it cannot be mistaken
    // for a modulated position. Clearing the flag below makes the next modulated value repaint
    // however close it is to the old one.
    knob.modulatedValue = -1.0f;
    knob.hasLastPaintedModulation = false;
    knob.repaint();
}

} // namespace zavrin::ui
