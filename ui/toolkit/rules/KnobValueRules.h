#pragma once

#include <array>
#include <optional>
#include <span>

// The value maths of the rotary knob, kept free of JUCE so it is tested on its own (and in the
// sanitizer pass): where a drag takes the value (plain, fine, stepped, one-sided around an anchor,
// sticky detents), which dot is lit, where a value sits on the dial, and how an arc is split around
// the top gap of a bipolar knob. The knob component only gathers its options and calls these.

namespace zavrin
{

// One piece of an arc, angles in radians clockwise from 12 o'clock, start <= end.
struct ArcRange
{
    float start = 0.0f;
    float end = 0.0f;
};

// Splits the arc between the angles a and b (either order) around the open zone -gap..+gap at the
// top of a bipolar knob (gap 0 for any other knob). Fills the front of `ranges` and returns how many
// it wrote: 0 when the arc is shorter than 0.001 radians or lies wholly inside the gap, else 1 or 2.
int knobArcRanges(float a, float b, float gap, std::array<ArcRange, 2>& ranges);

// The dial spans 270 degrees, from -135 degrees (value 0) to +135 degrees (value 1).
inline constexpr float kKnobSweepDegrees = 270.0f;
inline constexpr float kKnobStartDegrees = -135.0f;

// Drag rates: the full travel is 200 px, or 2000 px at the fine rate.
inline constexpr float kKnobDragPerPixel = 0.005f;
inline constexpr float kKnobFineDragPerPixel = 0.0005f;

// Where a value is shown, in radians clockwise from 12 o'clock: values above 1 show at 1, values
// below 0 (and NaN) at 0.
float knobAngleForValue(float value);

// A value as the knob uses it: clamped to 0..1, NaN taken as 0, so nothing non-finite leaves a
// gesture whatever an owner wrote.
float clampKnobValue(float value);

// The value a painter shows: the modulated value when it is 0 or more, else the set value. A NaN
// modulated value counts as unmodulated.
float knobDisplayValue(float value, float modulatedValue);
bool knobIsModulated(float modulatedValue);

// A negative anchor (or NaN) means the knob is not one-sided.
bool knobHasAnchor(float anchor);

// The sizes of a knob's elements, all derived from the knob unit R = min(width, height) x 39 / 43
// so that a 43 px knob has R = 39.
struct KnobGeometry
{
    float unit = 0.0f; // R; 0 or less means nothing is drawn
    float centreX = 0.0f;
    float centreY = 0.0f;
    float trackRadius = 0.0f;
    float trackWidth = 0.0f;
    float glowWidth = 0.0f;
    float dotDiameter = 0.0f;
    float capRadius = 0.0f;
    float rimWidth = 0.0f;
    float pointerWidth = 0.0f;
    float pointerLength = 0.0f;
    float pointerEndRadius = 0.0f;
    float pointerShadow = 0.0f;
    float trackShadow = 0.0f;
    float gapHalfAngle = 0.0f; // radians, about 0.1088 at any size
};

KnobGeometry knobGeometry(float width, float height);

// How many pieces of about 3 degrees the body of an arc from start to end (radians) is cut into,
// 1 to 96.
int knobArcPieceCount(float start, float end);

// The options of a knob that decide where a drag takes its value.
struct KnobDragRules
{
    bool snapToValues = false;
    std::span<const float> snapValues;
    float anchor = -1.0f;
    bool anchorAllowsAbove = false;
    std::span<const float> detents; // ascending; the owner's promise
    float detentDeadZone = 0.02f;
    bool fineDragEnabled = false;
};

// A stepped knob: snapping is set and there is at least one position.
bool knobIsStepped(const KnobDragRules& rules);

// Whether the drag runs at the fine rate: enabled, Shift held, and neither stepped nor one-sided.
bool knobFineDragApplies(const KnobDragRules& rules, bool shiftHeld);

// Whether the sticky detents shape the drag: there are detents (all finite), and the drag is
// neither stepped, fine nor one-sided.
bool knobDetentMapApplies(const KnobDragRules& rules, bool fine);

// The detent map: each detent owns a band of drag positions of half-width `deadZone` and the
// stretches between bands map linearly onto the values between detents. A stretch without length
// passes its value or position through unchanged, so neither direction ever divides by zero.
float detentPositionForValue(float value, std::span<const float> detents, float deadZone);
float detentValueForPosition(float position, std::span<const float> detents, float deadZone);

// The index of the finite entry nearest to `position`; the earlier entry wins a tie. Empty when
// there is no finite entry.
std::optional<std::size_t> nearestSnapIndex(float position, std::span<const float> snapValues);

// The value a one-sided knob takes at a drag position: the position itself on the continuous side
// of the anchor (or at it), else the nearest of the anchor and the stops, the anchor winning ties
// and then the earlier stop.
float anchoredValueForPosition(float position, float anchor, bool anchorAllowsAbove,
                               std::span<const float> stops);

// The drag position a gesture starts from: the start value, through the detent map when it applies.
float knobDragStartPosition(const KnobDragRules& rules, float startValue, bool fine);

// The value a drag reaches after moving `pixelsUp` (negative downwards) from where it started or
// last restarted, always finite and within 0..1.
float knobDragValue(const KnobDragRules& rules, float startValue, float pixelsUp, bool fine);

// Whether the display value lies strictly beyond the anchor, on the side of the stops (always so
// without an anchor): only then is a stop's dot lit.
bool knobDisplayBeyondAnchor(float display, float anchor, bool anchorAllowsAbove);

// The stop whose dot is lit: the entry nearest to the display value when it is within 0.0001 of it
// and the display value lies beyond the anchor.
std::optional<std::size_t> knobLitSnapIndex(float display, std::span<const float> snapValues, float anchor,
                                            bool anchorAllowsAbove);

} // namespace zavrin
