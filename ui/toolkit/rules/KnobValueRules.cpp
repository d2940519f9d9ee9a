/*
 * Converts between a knob's value, the drag position a gesture has reached (both 0..1) and angles
 * on the dial. A drag runs through knobDragValue, which turns the start value into a position,
 * adds the pixels moved and lets one rule pick the result, tried in the order stepped, anchored,
 * detents, plain. The predicates that test for these modes are shared by both ends of the drag, so
 * start and result use the same mapping as long as the caller passes the same rules and fine flag.
 * No state is kept between calls.
 */
#include "ui/toolkit/rules/KnobValueRules.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>

namespace zavrin
{
namespace
{

constexpr float kMinArcLength = 0.001f;      // radians; shorter arcs are not drawn
constexpr float kLitDotTolerance = 0.0001f;  // how near a stop the display value must be to light it
constexpr float kDegreesToRadians = std::numbers::pi_v<float> / 180.0f;

float clampPosition(float position)
{
    return clampKnobValue(position);
}

// A dead zone that cannot be negative or NaN.
float saneDeadZone(float deadZone)
{
    return deadZone > 0.0f ? deadZone : 0.0f;
}

bool allFinite(std::span<const float> values)
{
    return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

// Maps x from the stretch [fromLo, fromHi] onto [toLo, toHi]; a stretch without length on either
// side passes x through unchanged.
float mapStretch(float x, float fromLo, float fromHi, float toLo, float toHi)
{
    // The negated comparisons also catch a NaN length, which a plain "<= 0" test would let through
    // to the division.
    if (!(fromHi - fromLo > 0.0f) || !(toHi - toLo > 0.0f))
        return x;
    return toLo + (x - fromLo) * (toHi - toLo) / (fromHi - fromLo);
}

} // namespace

int knobArcRanges(float a, float b, float gap, std::array<ArcRange, 2>& ranges)
{
    if (!std::isfinite(a) || !std::isfinite(b) || std::abs(b - a) < kMinArcLength)
        return 0;
    const float lo = std::min(a, b);
    const float hi = std::max(a, b);
    // An arc that only touches the edge of the gap counts as clear of it and stays whole. A gap
    // that is zero, negative or NaN means there is no gap.
    if (!(gap > 0.0f) || lo >= gap || hi <= -gap)
    {
        ranges[0] = {lo, hi};
        return 1;
    }
    int count = 0;
    if (lo < -gap)
    {
        // The min cuts an arc that ends inside the gap. With gap 0.1, the arc -1 to 0.05 gives the
        // single piece -1 to -0.1, while -1 to 1 gives -1 to -0.1 and 0.1 to 1.
        const ArcRange left{lo, std::min(hi, -gap)};
        if (left.end - left.start >= kMinArcLength)
            ranges[size_t(count++)] = left;
    }
    if (hi > gap)
    {
        const ArcRange right{std::max(lo, gap), hi};
        // Slivers are dropped here as well, and because count is the index, a right piece without
        // a left one lands in slot 0.
        if (right.end - right.start >= kMinArcLength)
            ranges[size_t(count++)] = right;
    }
    return count;
}

float knobAngleForValue(float value)
{
    const float shown = value > 0.0f ? std::min(value, 1.0f) : 0.0f;
    // Value 0.5 gives 0.5 * 270 - 135 = 0 degrees, which is 12 o'clock.
    return (shown * kKnobSweepDegrees + kKnobStartDegrees) * kDegreesToRadians;
}

float clampKnobValue(float value)
{
    // This has to come before std::clamp, whose comparisons are both false for NaN and would hand
    // it back unchanged. Infinities need no such test, as they clamp to 0 or 1.
    if (std::isnan(value))
        return 0.0f;
    return std::clamp(value, 0.0f, 1.0f);
}

bool knobIsModulated(float modulatedValue)
{
    return modulatedValue >= 0.0f;
}

float knobDisplayValue(float value, float modulatedValue)
{
    // The result is not clamped, so a modulated value above 1 comes out as it is;
    // knobAngleForValue limits it for the dial.
    return knobIsModulated(modulatedValue) ? modulatedValue : value;
}

bool knobHasAnchor(float anchor)
{
    return anchor >= 0.0f;
}

KnobGeometry knobGeometry(float width, float height)
{
    KnobGeometry g;
    const float side = std::min(width, height);
    // Each centre coordinate is guarded on its own, because one infinite dimension can still leave
    // a finite side.
    g.centreX = std::isfinite(width) ? width / 2.0f : 0.0f;
    g.centreY = std::isfinite(height) ? height / 2.0f : 0.0f;
    // When side is zero, negative or not finite, r is 0 and so are the sizes derived from it. The
    // numerators over 39 below are therefore pixel sizes on a 43 px knob.
    const float r = std::isfinite(side) && side > 0.0f ? side * 39.0f / 43.0f : 0.0f;
    g.unit = r;
    g.trackRadius = 0.4625f * r;
    g.trackWidth = 1.925f / 39.0f * r;
    g.glowWidth = 4.0f / 39.0f * r;
    g.dotDiameter = 3.0f / 39.0f * r;
    g.capRadius = 15.0f / 39.0f * r;
    g.rimWidth = 2.0f / 39.0f * r;
    g.pointerWidth = 2.0f / 39.0f * r;
    g.pointerLength = 12.0f / 39.0f * r;
    g.pointerEndRadius = 1.0f / 39.0f * r;
    g.pointerShadow = 1.0f / 39.0f * r;
    g.trackShadow = 1.182f / 39.0f * r;
    // The gap leaves one unit of space plus half the track's width on each side of 12 o'clock, so the
    // rounded ends of the two halves never meet; in units of R it is the same at every size.
    g.gapHalfAngle = (1.0f / 39.0f + 1.925f / 78.0f) / 0.4625f;
    return g;
}

int knobArcPieceCount(float start, float end)
{
    const float degrees = std::abs(end - start) / kDegreesToRadians;
    // Caught before std::lround, which has no defined result for NaN or infinity.
    if (!std::isfinite(degrees))
        return 1;
    // The full 270 degree sweep gives 90 pieces; a 1 degree arc rounds to 0 and is raised to 1.
    return std::clamp(int(std::lround(degrees / 3.0f)), 1, 96);
}

bool knobIsStepped(const KnobDragRules& rules)
{
    return rules.snapToValues && !rules.snapValues.empty();
}

bool knobFineDragApplies(const KnobDragRules& rules, bool shiftHeld)
{
    // knobDragValue uses the fine rate for whatever flag it is given, so stepped and anchored
    // drags keep the normal rate only when the caller takes the flag from here.
    return rules.fineDragEnabled && shiftHeld && !knobIsStepped(rules) && !knobHasAnchor(rules.anchor);
}

bool knobDetentMapApplies(const KnobDragRules& rules, bool fine)
{
    // A single detent that is not finite switches the whole map off, since the detents serve as
    // the ends of the stretches being interpolated.
    return !rules.detents.empty() && allFinite(rules.detents) && !knobIsStepped(rules) && !fine
           && !knobHasAnchor(rules.anchor);
}

float detentPositionForValue(float value, std::span<const float> detents, float deadZone)
{
    const float v = clampKnobValue(value);
    if (detents.empty())
        return v;
    assert(std::is_sorted(detents.begin(), detents.end()) && "detents must be ascending");
    const float d = saneDeadZone(deadZone);
    // A value exactly on a detent starts at the centre of its band. The strict comparisons below
    // do not cover this case.
    for (const float detent : detents)
        if (v == detent)
            return v;

    const float first = detents.front();
    const float last = detents.back();
    // With one detent at 0.5 and a dead zone of 0.02, value 0.25 maps to 0.25 * 0.48 / 0.5 = 0.24.
    // A first detent closer to 0 than the dead zone leaves no stretch, so the value passes
    // through.
    if (v < first)
        return clampPosition(mapStretch(v, 0.0f, first, 0.0f, std::max(first - d, 0.0f)));
    if (v > last)
        return clampPosition(mapStretch(v, last, 1.0f, std::min(last + d, 1.0f), 1.0f));
    for (size_t k = 1; k < detents.size(); ++k)
    {
        const float below = detents[k - 1];
        const float above = detents[k];
        // Detents closer than two dead zones leave no room between their bands: with 0.50 and 0.53
        // the stretch would run from 0.52 to 0.51, so the value is kept as the position.
        if (v > below && v < above)
            return clampPosition(
                mapStretch(v, below, above, std::min(below + d, 1.0f), std::max(above - d, 0.0f)));
    }
    return v; // only reached with detents out of order
}

float detentValueForPosition(float position, std::span<const float> detents, float deadZone)
{
    const float p = clampPosition(position);
    if (detents.empty())
        return p;
    assert(std::is_sorted(detents.begin(), detents.end()) && "detents must be ascending");
    const float d = saneDeadZone(deadZone);
    // This is where a detent sticks: with 0.5 and a dead zone of 0.02, positions from about 0.48
    // to 0.52 all give 0.5. Where bands overlap, the lower detent wins because it is tested first.
    for (const float detent : detents)
        if (p >= std::max(detent - d, 0.0f) && p <= std::min(detent + d, 1.0f))
            return clampKnobValue(detent);

    const float first = detents.front();
    const float last = detents.back();
    if (p < std::max(first - d, 0.0f))
        return clampKnobValue(mapStretch(p, 0.0f, std::max(first - d, 0.0f), 0.0f, first));
    // p is at most 1, so getting past this test means last + d is below 1 and can be used
    // unclipped.
    if (p > std::min(last + d, 1.0f))
        return clampKnobValue(mapStretch(p, last + d, 1.0f, last, 1.0f));
    for (size_t k = 1; k < detents.size(); ++k)
    {
        const float bandEnd = std::min(detents[k - 1] + d, 1.0f);
        const float bandStart = std::max(detents[k] - d, 0.0f);
        // The inverse of the stretch in detentPositionForValue; the clipping of the band edges
        // must stay the same in both, or a drag would not return to its start value.
        if (p > bandEnd && p < bandStart)
            return clampKnobValue(mapStretch(p, bandEnd, bandStart, detents[k - 1], detents[k]));
    }
    return p; // only reached with detents out of order
}

std::optional<std::size_t> nearestSnapIndex(float position, std::span<const float> snapValues)
{
    std::optional<std::size_t> best;
    float bestDistance = 0.0f;
    for (std::size_t i = 0; i < snapValues.size(); ++i)
    {
        if (!std::isfinite(snapValues[i]))
            continue;
        const float distance = std::abs(snapValues[i] - position);
        // The strict comparison gives a tie to the earlier entry. The index counts skipped entries
        // too, so it fits the caller's span.
        if (!best || distance < bestDistance)
        {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

float anchoredValueForPosition(float position, float anchor, bool anchorAllowsAbove,
                               std::span<const float> stops)
{
    const float p = clampPosition(position);
    // An anchor written above 1 works as an anchor at the top of the travel.
    const float a = std::min(anchor, 1.0f);
    if (anchorAllowsAbove ? p >= a : p <= a)
        return p;
    // With anchor 0.5, values above allowed and a stop at 0.25, position 0.4 gives 0.5 and
    // position 0.3 gives 0.25. A stop on the continuous side lies no nearer than the anchor, so it
    // cannot win.
    float best = a;
    float bestDistance = std::abs(p - a);
    for (const float stop : stops)
    {
        if (!std::isfinite(stop))
            continue;
        const float distance = std::abs(stop - p);
        if (distance < bestDistance)
        {
            best = stop;
            bestDistance = distance;
        }
    }
    return clampKnobValue(best);
}

float knobDragStartPosition(const KnobDragRules& rules, float startValue, bool fine)
{
    const float v = clampKnobValue(startValue);
    // Without this step the value would jump as soon as a drag begins: 0.25 must start at 0.24 in
    // the example above so that zero pixels give 0.25 again.
    if (knobDetentMapApplies(rules, fine))
        return detentPositionForValue(v, rules.detents, rules.detentDeadZone);
    return v;
}

float knobDragValue(const KnobDragRules& rules, float startValue, float pixelsUp, bool fine)
{
    const float start = knobDragStartPosition(rules, startValue, fine);
    const float rate = fine ? kKnobFineDragPerPixel : kKnobDragPerPixel;
    // The offset is added before clamping: from 0.8, 60 px up reaches 1.1 and is held at 1, and
    // the value leaves 1 only once pixelsUp falls below 40.
    const float p = clampPosition(start + (std::isfinite(pixelsUp) ? pixelsUp : 0.0f) * rate);
    if (knobIsStepped(rules))
    {
        const auto index = nearestSnapIndex(p, rules.snapValues);
        // The index is empty when no snap value is finite; the drag then behaves as a plain one.
        return index ? clampKnobValue(rules.snapValues[*index]) : p;
    }
    // Here snapValues act as the stops beside the anchor, which works without snapToValues because
    // the stepped case has already returned.
    if (knobHasAnchor(rules.anchor))
        return anchoredValueForPosition(p, rules.anchor, rules.anchorAllowsAbove, rules.snapValues);
    if (knobDetentMapApplies(rules, fine))
        return detentValueForPosition(p, rules.detents, rules.detentDeadZone);
    return p;
}

bool knobDisplayBeyondAnchor(float display, float anchor, bool anchorAllowsAbove)
{
    if (!knobHasAnchor(anchor))
        return true;
    return anchorAllowsAbove ? display < anchor : display > anchor;
}

std::optional<std::size_t> knobLitSnapIndex(float display, std::span<const float> snapValues, float anchor,
                                            bool anchorAllowsAbove)
{
    if (std::isnan(display) || !knobDisplayBeyondAnchor(display, anchor, anchorAllowsAbove))
        return std::nullopt;
    const auto index = nearestSnapIndex(display, snapValues);
    // The nearest stop alone is not enough: with a stop at 0.25, a display of 0.25005 lights it
    // and 0.26 lights nothing.
    if (index && std::abs(snapValues[*index] - display) <= kLitDotTolerance)
        return index;
    return std::nullopt;
}

} // namespace zavrin
