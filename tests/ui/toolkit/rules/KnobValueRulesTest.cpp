/*
 * Checks the arithmetic of a rotary knob, mostly through tables whose row names SCOPED_TRACE
 * prints on failure. Values run from 0 to 1; some functions turn them into angles, arcs and sizes,
 * others turn a vertical drag in pixels into a new value. What a drag does depends on a
 * KnobDragRules, built here by small helpers that add steps, an anchor with stops, or detents. The
 * detent map is tested on its own as well as through knobDragValue, so a change to its formula
 * shows up in both places.
 */
#include "ui/toolkit/rules/KnobValueRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace zavrin
{
namespace
{

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The knob functions use radians, with 0 at 12 o'clock and negative angles to the left.
float degrees(float d)
{
    return d * std::numbers::pi_v<float> / 180.0f;
}

TEST(KnobValueRules, ArcRangesSplitAroundTheGap)
{
    struct Case
    {
        const char* name;
        float a, b, gap;
        std::vector<ArcRange> expected;
    };
    // An arc from -1 to 1 with a gap of 0.1 loses the part between -0.1 and 0.1. Pieces shorter
    // than 0.001 are dropped: from -0.1005 the left piece would be 0.0005 long, so just the right
    // one remains. Reversed ends are put in order, and an end that is not finite gives no arc.
    const Case cases[] = {
        {"across the gap", -1.0f, 1.0f, 0.1f, {{-1.0f, -0.1f}, {0.1f, 1.0f}}},
        {"inside the gap", 0.05f, 0.08f, 0.1f, {}},
        {"shorter than 0.001", 0.5f, 0.5005f, 0.0f, {}},
        {"no arc at all", -2.356f, -2.356f, 0.0f, {}},
        {"reversed, no gap", 1.0f, -1.0f, 0.0f, {{-1.0f, 1.0f}}},
        {"negative gap is no gap", -1.0f, 1.0f, -0.1f, {{-1.0f, 1.0f}}},
        {"right of the gap", 0.2f, 1.0f, 0.1f, {{0.2f, 1.0f}}},
        {"starting at the gap edge", 0.1f, 1.0f, 0.1f, {{0.1f, 1.0f}}},
        {"left of the gap", -1.0f, -0.2f, 0.1f, {{-1.0f, -0.2f}}},
        {"into the gap from the left", -0.5f, 0.05f, 0.1f, {{-0.5f, -0.1f}}},
        {"out of the gap to the right", 0.5f, -0.05f, 0.1f, {{0.1f, 0.5f}}},
        {"left stub too short", -0.1005f, 0.5f, 0.1f, {{0.1f, 0.5f}}},
        {"right stub too short", -0.5f, 0.1005f, 0.1f, {{-0.5f, -0.1f}}},
        {"from the gap edge to 12 o'clock", -0.1088f, 0.0f, 0.1088f, {}},
        {"NaN", kNaN, 1.0f, 0.1f, {}},
        {"infinite", -kInf, 1.0f, 0.1f, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::array<ArcRange, 2> ranges{};
        const int count = knobArcRanges(c.a, c.b, c.gap, ranges);
        // A wrong count has to end the test here, or the loop could index past the end of
        // expected.
        ASSERT_EQ(count, int(c.expected.size()));
        for (int i = 0; i < count; ++i)
        {
            EXPECT_FLOAT_EQ(ranges[size_t(i)].start, c.expected[size_t(i)].start);
            EXPECT_FLOAT_EQ(ranges[size_t(i)].end, c.expected[size_t(i)].end);
        }
    }
}

TEST(KnobValueRules, ValuesSitOnA270DegreeDial)
{
    struct Case
    {
        const char* name;
        float value;
        float angleDegrees;
    };
    // The angle is -135 + 270 * value degrees after clamping, so 0.75 gives 67.5. NaN goes to the
    // bottom, but infinity to the top.
    const Case cases[] = {
        {"bottom", 0.0f, -135.0f}, {"centre", 0.5f, 0.0f},   {"three quarters", 0.75f, 67.5f},
        {"top", 1.0f, 135.0f},     {"above", 1.5f, 135.0f},  {"below", -0.2f, -135.0f},
        {"NaN", kNaN, -135.0f},    {"infinite", kInf, 135.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(knobAngleForValue(c.value), degrees(c.angleDegrees), 1e-5f);
    }
}

TEST(KnobValueRules, GeometryComesFromTheKnobUnit)
{
    const KnobGeometry small = knobGeometry(43.0f, 43.0f);
    EXPECT_FLOAT_EQ(small.unit, 39.0f);
    EXPECT_FLOAT_EQ(small.trackRadius, 18.0375f);
    EXPECT_FLOAT_EQ(small.trackWidth, 1.925f);
    EXPECT_FLOAT_EQ(small.glowWidth, 4.0f);
    EXPECT_FLOAT_EQ(small.dotDiameter, 3.0f);
    EXPECT_FLOAT_EQ(small.capRadius, 15.0f);
    EXPECT_FLOAT_EQ(small.rimWidth, 2.0f);
    EXPECT_FLOAT_EQ(small.pointerLength, 12.0f);
    EXPECT_FLOAT_EQ(small.trackShadow, 1.182f);
    EXPECT_NEAR(small.gapHalfAngle, 0.1088f, 1e-4f);

    // The smaller side decides; the centre is the middle of the bounds.
    const KnobGeometry wide = knobGeometry(172.0f, 86.0f);
    // The side doubles from 43 to 86, so lengths double too (unit 39 to 78, cap radius 15 to 30),
    // while the gap, being an angle, stays the same.
    EXPECT_FLOAT_EQ(wide.unit, 78.0f);
    EXPECT_FLOAT_EQ(wide.capRadius, 30.0f);
    EXPECT_FLOAT_EQ(wide.centreX, 86.0f);
    EXPECT_FLOAT_EQ(wide.centreY, 43.0f);
    EXPECT_NEAR(wide.gapHalfAngle, small.gapHalfAngle, 1e-6f);

    // The explicit std::pair gives the list its element type, which cannot be deduced from the
    // bare braces after it.
    for (const auto& [w, h] : {std::pair{0.0f, 43.0f}, {43.0f, 0.0f}, {-5.0f, 10.0f}, {kNaN, 10.0f}})
    {
        const KnobGeometry none = knobGeometry(w, h);
        EXPECT_EQ(none.unit, 0.0f);
        EXPECT_EQ(none.trackRadius, 0.0f);
    }
}

TEST(KnobValueRules, ArcBodiesAreCutIntoPiecesOfAboutThreeDegrees)
{
    // 270 / 3 gives 90 pieces. The count stays between 1 and 96, so 1000 degrees does not give 333
    // and a NaN angle still gives 1.
    EXPECT_EQ(knobArcPieceCount(degrees(-135.0f), degrees(135.0f)), 90);
    EXPECT_EQ(knobArcPieceCount(degrees(10.0f), degrees(14.8f)), 2);
    EXPECT_EQ(knobArcPieceCount(0.0f, degrees(1.0f)), 1);
    EXPECT_EQ(knobArcPieceCount(0.0f, degrees(1000.0f)), 96);
    EXPECT_EQ(knobArcPieceCount(0.0f, kNaN), 1);
}

// The options of the knobs in the drag table.
const float kSteps[] = {0.0f, 0.5f, 1.0f};
// The helpers below take std::span, which owns nothing; arrays at namespace scope outlive the
// rules built from them.
const float kStopAtZero[] = {0.0f};
const float kStopAtOne[] = {1.0f};
const float kDetentAtHalf[] = {0.5f};
const float kNaNAndThird[] = {kNaN, 0.3f};
const float kZeroAndBeyond[] = {0.0f, 1.5f};
// NaN weighs more here than among snap values, where it is passed over: one NaN detent switches
// off the whole list, including the valid 0.5.
const float kNaNDetent[] = {kNaN, 0.5f};

// Relies on the defaults of KnobDragRules meaning no steps, no anchor, no detents and fine drag
// off.
KnobDragRules plain()
{
    return {};
}

KnobDragRules stepped(std::span<const float> values)
{
    KnobDragRules rules;
    rules.snapToValues = true;
    rules.snapValues = values;
    return rules;
}

// The value moves continuously on one side of the anchor, above it if above is true; on the other
// side it can rest only at the stops or at the anchor itself. The stops go into the same
// snapValues that stepped() fills, but snapToValues keeps its default.
KnobDragRules anchored(float anchor, bool above, std::span<const float> stops)
{
    KnobDragRules rules;
    rules.anchor = anchor;
    rules.anchorAllowsAbove = above;
    rules.snapValues = stops;
    return rules;
}

KnobDragRules detented(std::span<const float> detents, float deadZone = 0.02f)
{
    KnobDragRules rules;
    rules.detents = detents;
    rules.detentDeadZone = deadZone;
    return rules;
}

TEST(KnobValueRules, DragsMoveTheValueByTheirRules)
{
    struct Case
    {
        const char* name;
        KnobDragRules rules;
        float start;
        float pixelsUp;
        // Passed straight to knobDragValue, which obeys it even though plain() leaves
        // fineDragEnabled off; deciding whether fine drag applies is the job of
        // knobFineDragApplies.
        bool fine;
        float expected;
    };
    // A normal drag moves 1 / 200 = 0.005 per pixel, a fine one 0.0005. With a detent at 0.5 and a
    // dead zone of 0.02, 4 px up gives position 0.52, still in the band; 5 px gives 0.525, and the
    // 0.005 past the band is stretched by 0.5 / 0.48 so that 100 px still reaches 1. With the
    // anchor at 0.25 and a stop at 0, 25 px down gives 0.125, a tie that the anchor wins, while 26
    // px gives 0.12 and takes the stop.
    const Case cases[] = {
        {"plain, 100 px up from the centre reaches the top", plain(), 0.5f, 100.0f, false, 1.0f},
        {"plain, further up stays at the top", plain(), 0.5f, 160.0f, false, 1.0f},
        {"plain, 30 px down", plain(), 0.5f, -30.0f, false, 0.35f},
        {"plain, full travel is 200 px", plain(), 0.0f, 200.0f, false, 1.0f},
        {"fine, 100 px moves 0.05", plain(), 0.5f, 100.0f, true, 0.55f},
        {"stepped, 50 px is a tie and the earlier entry wins", stepped(kSteps), 0.0f, 50.0f, false, 0.0f},
        {"stepped, 51 px reaches the middle", stepped(kSteps), 0.0f, 51.0f, false, 0.5f},
        {"stepped, 200 px reaches the top", stepped(kSteps), 0.0f, 200.0f, false, 1.0f},
        {"stepped without positions drags plainly", stepped({}), 0.0f, 20.0f, false, 0.1f},
        {"stepped, NaN entries are passed over", stepped(kNaNAndThird), 0.0f, 10.0f, false, 0.3f},
        {"stepped, an entry above 1 gives 1", stepped(kZeroAndBeyond), 0.0f, 200.0f, false, 1.0f},
        {"detent, 4 px stays in the band", detented(kDetentAtHalf), 0.5f, 4.0f, false, 0.5f},
        {"detent, -4 px stays in the band", detented(kDetentAtHalf), 0.5f, -4.0f, false, 0.5f},
        {"detent, 5 px leaves it smoothly", detented(kDetentAtHalf), 0.5f, 5.0f, false, 0.5f + 0.005f * 0.5f / 0.48f},
        {"detent, 100 px reaches the top", detented(kDetentAtHalf), 0.5f, 100.0f, false, 1.0f},
        {"detent, 100 px down reaches the bottom", detented(kDetentAtHalf), 0.5f, -100.0f, false, 0.0f},
        {"detent, a press away from it keeps the value", detented(kDetentAtHalf), 0.75f, 0.0f, false, 0.75f},
        {"detent, fine drags ignore it", detented(kDetentAtHalf), 0.5f, 4.0f, true, 0.502f},
        {"detent with a NaN entry is ignored", detented(kNaNDetent), 0.5f, 4.0f, false, 0.52f},
        {"detent with a NaN dead zone has no band", detented(kDetentAtHalf, kNaN), 0.5f, 4.0f, false, 0.52f},
        {"anchor 0.25, just above the half-way point", anchored(0.25f, true, kStopAtZero), 0.25f, -25.0f, false, 0.25f},
        {"anchor 0.25, below 0.125 takes the stop", anchored(0.25f, true, kStopAtZero), 0.25f, -26.0f, false, 0.0f},
        {"anchor 0.25, continuous above", anchored(0.25f, true, kStopAtZero), 0.25f, 50.0f, false, 0.5f},
        {"anchor 0.25, back from the stop", anchored(0.25f, true, kStopAtZero), 0.0f, 60.0f, false, 0.3f},
        {"anchor 0.75 below, the stop above", anchored(0.75f, false, kStopAtOne), 0.75f, 30.0f, false, 1.0f},
        {"anchor 0.75 below, continuous below", anchored(0.75f, false, kStopAtOne), 0.75f, -30.0f, false, 0.6f},
        {"anchor above 1 works as 1", anchored(1.5f, true, kStopAtZero), 0.0f, 100.0f, false, 1.0f},
        {"anchor without stops", anchored(0.5f, true, {}), 0.5f, -60.0f, false, 0.5f},
        {"NaN start counts as 0", plain(), kNaN, 20.0f, false, 0.1f},
        {"start above 1 counts as 1", plain(), 1.7f, -20.0f, false, 0.9f},
        {"NaN movement is no movement", plain(), 0.4f, kNaN, false, 0.4f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const float value = knobDragValue(c.rules, c.start, c.pixelsUp, c.fine);
        EXPECT_NEAR(value, c.expected, 1e-5f);
    }
}

TEST(KnobValueRules, FineDragAndTheDetentMapApplyOnlyToPlainKnobs)
{
    // Fine drag needs the option in the rules and a true second argument, and gives way to steps
    // or an anchor.
    KnobDragRules enabled;
    enabled.fineDragEnabled = true;
    EXPECT_TRUE(knobFineDragApplies(enabled, true));
    EXPECT_FALSE(knobFineDragApplies(enabled, false));
    EXPECT_FALSE(knobFineDragApplies(plain(), true));

    KnobDragRules steppedFine = stepped(kSteps);
    steppedFine.fineDragEnabled = true;
    EXPECT_FALSE(knobFineDragApplies(steppedFine, true));
    // Steps without any positions count as a plain knob, matching the drag table, where such a
    // knob moves smoothly.
    KnobDragRules emptySteps = stepped({});
    emptySteps.fineDragEnabled = true;
    EXPECT_TRUE(knobFineDragApplies(emptySteps, true));

    KnobDragRules anchoredFine = anchored(0.25f, true, kStopAtZero);
    anchoredFine.fineDragEnabled = true;
    EXPECT_FALSE(knobFineDragApplies(anchoredFine, true));
    anchoredFine.anchor = kNaN;
    EXPECT_TRUE(knobFineDragApplies(anchoredFine, true));

    EXPECT_TRUE(knobDetentMapApplies(detented(kDetentAtHalf), false));
    EXPECT_FALSE(knobDetentMapApplies(detented(kDetentAtHalf), true));
    EXPECT_FALSE(knobDetentMapApplies(detented({}), false));
    EXPECT_FALSE(knobDetentMapApplies(detented(kNaNDetent), false));
    KnobDragRules both = detented(kDetentAtHalf);
    // An anchor of 0 is a real anchor, since only negative or NaN anchors mean none, so it turns
    // the detent map off.
    both.anchor = 0.0f;
    EXPECT_FALSE(knobDetentMapApplies(both, false));
    both = stepped(kSteps);
    both.detents = kDetentAtHalf;
    EXPECT_FALSE(knobDetentMapApplies(both, false));
}

TEST(KnobValueRules, DetentMapRunsBothWays)
{
    const float two[] = {0.25f, 0.75f};
    struct Case
    {
        const char* name;
        float value;
        float position;
    };
    // Each detent owns the positions within 0.02 of it, and the stretches between the bands are
    // scaled to cover the remaining values. Values 0 to 0.25 share positions 0 to 0.23, so 0.125
    // sits at 0.115; values 0.25 to 0.75 share 0.27 to 0.73, so 0.3 sits at 0.27 + 0.05 * 0.46 /
    // 0.5 = 0.316.
    const Case cases[] = {
        {"bottom", 0.0f, 0.0f},
        {"below the first", 0.125f, 0.115f},
        {"the first", 0.25f, 0.25f},
        {"between", 0.5f, 0.5f},
        {"just above the first", 0.3f, 0.27f + 0.05f * 0.46f / 0.5f},
        {"the second", 0.75f, 0.75f},
        {"above the last", 0.875f, 0.77f + 0.125f * 0.23f / 0.25f},
        {"top", 1.0f, 1.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const float position = detentPositionForValue(c.value, two, 0.02f);
        EXPECT_NEAR(position, c.position, 1e-5f);
        EXPECT_NEAR(detentValueForPosition(position, two, 0.02f), c.value, 1e-5f);
    }
    // Every position inside a band means its detent.
    for (const float p : {0.23f, 0.24f, 0.26f, 0.27f})
        EXPECT_FLOAT_EQ(detentValueForPosition(p, two, 0.02f), 0.25f) << p;
    // Out-of-range input is clamped first.
    EXPECT_FLOAT_EQ(detentPositionForValue(1.5f, two, 0.02f), 1.0f);
    EXPECT_FLOAT_EQ(detentValueForPosition(-0.5f, two, 0.02f), 0.0f);
    EXPECT_FLOAT_EQ(detentValueForPosition(kNaN, two, 0.02f), 0.0f);
}

TEST(KnobValueRules, DegenerateDetentStretchesPassThrough)
{
    struct Case
    {
        const char* name;
        std::vector<float> detents;
        float deadZone;
        float value;          // for the value-to-position direction
        float position;       // its position
        // This direction gets its own input because a whole band maps to one value, so a round
        // trip cannot be expected there.
        float atPosition;     // for the position-to-value direction
        float valueAtPosition; // its value
    };
    // Where bands overlap or run past an end, no stretch is left to scale and the value is its own
    // position, as with 0.505 between 0.5 and 0.51; in the other direction the first matching band
    // wins and gives 0.5. Detents outside 0 to 1 are not clamped: with -0.2 and 1.3, value 0.5
    // sits at -0.18 + 0.7 * 1.46 / 1.5 = 0.501333.
    const Case cases[] = {
        {"detents at 0 and 1", {0.0f, 1.0f}, 0.02f, 0.5f, 0.5f, 0.01f, 0.0f},
        {"detents at 0 and 1, top band", {0.0f, 1.0f}, 0.02f, 0.99f, 0.9704f, 0.99f, 1.0f},
        {"equal detents", {0.5f, 0.5f}, 0.02f, 0.3f, 0.288f, 0.712f, 0.7f},
        {"overlapping bands", {0.5f, 0.51f}, 0.02f, 0.505f, 0.505f, 0.505f, 0.5f},
        {"first band reaching 0", {0.01f}, 0.02f, 0.005f, 0.005f, 0.0f, 0.01f},
        {"last band reaching 1", {0.99f}, 0.02f, 0.995f, 0.995f, 1.0f, 0.99f},
        {"detents outside the range", {-0.2f, 1.3f}, 0.02f, 0.5f, 0.501333f, 0.5f, 0.498630f},
        {"no dead zone", {0.5f}, 0.0f, 0.3f, 0.3f, 0.7f, 0.7f},
        {"dead zone wider than the travel", {0.5f}, 2.0f, 0.3f, 0.3f, 0.9f, 0.5f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const float p = detentPositionForValue(c.value, c.detents, c.deadZone);
        EXPECT_TRUE(std::isfinite(p));
        EXPECT_NEAR(p, c.position, 1e-5f);
        const float v = detentValueForPosition(c.atPosition, c.detents, c.deadZone);
        EXPECT_TRUE(std::isfinite(v));
        EXPECT_NEAR(v, c.valueAtPosition, 1e-5f);
    }
}

TEST(KnobValueRules, NearestStopAndLitDot)
{
    // 0.25 lies midway between 0 and 0.5, and 0.75 midway between 0.5 and 1; both ties go to the
    // earlier entry.
    EXPECT_EQ(nearestSnapIndex(0.25f, kSteps), 0u);
    EXPECT_EQ(nearestSnapIndex(0.26f, kSteps), 1u);
    EXPECT_EQ(nearestSnapIndex(0.75f, kSteps), 1u);
    // The index refers to the full list, so the skipped NaN still takes up place 0.
    EXPECT_EQ(nearestSnapIndex(0.2f, kNaNAndThird), 1u);
    const float onlyNaN[] = {kNaN};
    EXPECT_FALSE(nearestSnapIndex(0.2f, onlyNaN).has_value());
    EXPECT_FALSE(nearestSnapIndex(0.2f, {}).has_value());

    struct Case
    {
        const char* name;
        float display;
        float anchor;
        bool above;
        std::optional<std::size_t> lit;
    };
    // A dot lights when the shown value is within 0.0001 of its step: 0.50005 does, 0.5002 does
    // not. With an anchor, dots light only on the side of the stops, so 0.5 stays dark above an
    // anchor of 0.25 although it matches a step.
    const Case cases[] = {
        {"on a step", 0.5f, -1.0f, false, 1u},
        {"within 0.0001", 0.50005f, -1.0f, false, 1u},
        {"too far from any step", 0.5002f, -1.0f, false, std::nullopt},
        {"beyond the anchor", 0.0f, 0.25f, true, 0u},
        {"at the anchor", 0.25f, 0.25f, true, std::nullopt},
        {"on the continuous side", 0.5f, 0.25f, true, std::nullopt},
        {"beyond an anchor below", 1.0f, 0.75f, false, 2u},
        {"NaN", kNaN, -1.0f, false, std::nullopt},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(knobLitSnapIndex(c.display, kSteps, c.anchor, c.above), c.lit);
    }
}

TEST(KnobValueRules, ModulationDisplayAndAnchorPresence)
{
    // A negative or NaN second argument means no modulation and shows the knob's own value; 0 is a
    // real modulated value and replaces it.
    EXPECT_FLOAT_EQ(knobDisplayValue(0.3f, -1.0f), 0.3f);
    EXPECT_FLOAT_EQ(knobDisplayValue(0.3f, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(knobDisplayValue(0.3f, 0.8f), 0.8f);
    EXPECT_FLOAT_EQ(knobDisplayValue(0.3f, kNaN), 0.3f);
    EXPECT_FALSE(knobIsModulated(kNaN));
    EXPECT_FALSE(knobIsModulated(-0.5f));
    EXPECT_TRUE(knobIsModulated(0.0f));

    EXPECT_FALSE(knobHasAnchor(-1.0f));
    EXPECT_FALSE(knobHasAnchor(-0.001f));
    EXPECT_FALSE(knobHasAnchor(kNaN));
    EXPECT_TRUE(knobHasAnchor(0.0f));
    EXPECT_TRUE(knobHasAnchor(1.5f));

    EXPECT_EQ(clampKnobValue(kNaN), 0.0f);
    EXPECT_EQ(clampKnobValue(kInf), 1.0f);
    EXPECT_EQ(clampKnobValue(-kInf), 0.0f);
    EXPECT_EQ(clampKnobValue(0.4f), 0.4f);
}

} // namespace
} // namespace zavrin
