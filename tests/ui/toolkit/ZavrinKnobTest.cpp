/*
 * Drives a rotary knob with synthetic mouse gestures and then examines how it is painted. The
 * first half logs the callbacks and checks how pointer travel becomes a value for plain, fine,
 * stepped, detent and one-sided knobs, with bad numbers among the inputs. The second half paints
 * the knob into an image and samples pixels on the track's circle, using the knob's own geometry
 * functions to find the place for a value. Modulation links the two: an update stores the
 * modulated value and says whether a repaint is due, and painting then draws from it.
 */
#include "ui/toolkit/ZavrinKnob.h"

#include "online/registries/AnalyticsRecorderSlots.h"
#include "ui/toolkit/Theme.h"

#include "support/ImageChecks.h"
#include "support/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace zavrin::ui
{
namespace
{

using test::MouseGesture;
using test::paintImage;
using test::pixelAt;

// NaN fails every ordered comparison, so it can pass through a simple clamp unchanged. That is why
// it turns up in so many cases below.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr int kShift = juce::ModifierKeys::shiftModifier;

// Every callback of a knob in the order they came, as "start 0.5", "change 0.6", "end 0.6".
struct CallLog
{
    std::vector<std::pair<std::string, float>> calls;

    // The callbacks hold a pointer to this log, so it must stay in place for as long as the knob
    // may call back.
    void attach(ZavrinKnob& knob)
    {
        knob.onDragStart = [this](float v) { calls.emplace_back("start", v); };
        knob.onValueChange = [this](float v) { calls.emplace_back("change", v); };
        knob.onDragEnd = [this](float v) { calls.emplace_back("end", v); };
    }

    // Matches the kind alone, whatever value came with it.
    int count(const std::string& kind) const
    {
        return int(std::count_if(calls.begin(), calls.end(), [&](const auto& c) { return c.first == kind; }));
    }

    // True for an empty log too, so a test using it must also check that something was reported.
    bool allFinite() const
    {
        return std::all_of(calls.begin(), calls.end(),
                           [](const auto& c) { return std::isfinite(c.second) && c.second >= 0.0f && c.second <= 1.0f; });
    }
};

// Drags from y = 200 to `toY` in 1 px moves, as a real pointer would arrive.
void dragInSteps(MouseGesture& mouse, float fromY, float toY, int modifiers = 0)
{
    // The first move is one pixel away from `fromY` and the last lands on `toY`: 200 to 100 makes
    // 100 moves. Equal ends make none.
    const float step = toY < fromY ? -1.0f : 1.0f;
    for (float y = fromY + step; step < 0 ? y >= toY : y <= toY; y += step)
        mouse.drag(20.0f, y, modifiers);
}

TEST(ZavrinKnob, DraggingAPlainKnobUpReachesTheTopAndStopsCallingBack)
{
    ZavrinKnob knob;
    knob.setSize(43, 43);
    CallLog log;
    log.attach(knob);
    MouseGesture mouse(knob);

    // The y positions lie far outside the 43 px knob. Only the distance from the press matters.
    mouse.press(20, 200);
    // The full range takes 200 px, so each pixel adds 0.005 and 100 px lift the default 0.5 to 1.
    dragInSteps(mouse, 200, 100);
    EXPECT_FLOAT_EQ(knob.value, 1.0f);
    const int changes = log.count("change");
    // One change for each pixel moved.
    EXPECT_EQ(changes, 100);
    // Another 40 px at the upper end move nothing, so nothing may be reported.
    dragInSteps(mouse, 100, 60);
    mouse.drag(60, 60); // sideways movement is ignored
    EXPECT_EQ(log.count("change"), changes);
    mouse.release(60, 60);

    ASSERT_GE(log.calls.size(), 2u);
    // The start callback carries the value before the drag and the end callback the final one.
    EXPECT_EQ(log.calls.front(), std::make_pair(std::string("start"), 0.5f));
    EXPECT_EQ(log.calls.back(), std::make_pair(std::string("end"), 1.0f));
    EXPECT_EQ(log.count("start"), 1);
    EXPECT_EQ(log.count("end"), 1);

    // Downwards lowers it at the same rate.
    mouse.press(20, 0);
    // A new press measures from the current value: 1 - 30 × 0.005 = 0.85.
    mouse.drag(20, 30);
    EXPECT_NEAR(knob.value, 0.85f, 1e-6f);
}

TEST(ZavrinKnob, FineDragWithShiftMovesATenthAndNeverJumpsWhenShiftChanges)
{
    ZavrinKnob knob;
    knob.fineDragEnabled = true;
    MouseGesture mouse(knob);

    mouse.press(20, 200, kShift);
    EXPECT_TRUE(knob.fineDragActive);
    // The fine rate is 0.0005 a pixel, so 100 px give 0.05.
    mouse.drag(20, 100, kShift);
    EXPECT_NEAR(knob.value, 0.55f, 1e-6f);
    mouse.release(20, 100);

    // Shift pressed mid-drag continues from the current value at the fine rate.
    knob.value = 0.5f;
    mouse.press(20, 200);
    mouse.drag(20, 180);
    EXPECT_NEAR(knob.value, 0.6f, 1e-6f);
    // Shift arrives on a move without travel, so the value must stay. Applying the fine rate to
    // the whole way since the press would give 0.5 + 20 × 0.0005 = 0.51, a jump back from 0.6.
    mouse.drag(20, 180, kShift);
    EXPECT_NEAR(knob.value, 0.6f, 1e-6f);
    EXPECT_TRUE(knob.fineDragActive);
    // 100 px at the fine rate, counted from where Shift went down: 0.6 + 0.05.
    mouse.drag(20, 80, kShift);
    EXPECT_NEAR(knob.value, 0.65f, 1e-6f);
    // And released again, the normal rate resumes from there.
    mouse.drag(20, 80);
    // Counting all 120 px since the press at the normal rate would run to the top. The drag starts
    // afresh here too.
    EXPECT_NEAR(knob.value, 0.65f, 1e-6f);
    // 20 px at the normal rate add 0.1 to 0.65.
    mouse.drag(20, 60);
    EXPECT_NEAR(knob.value, 0.75f, 1e-6f);
    mouse.release(20, 60);

    // Without the option Shift changes nothing.
    knob.fineDragEnabled = false;
    knob.value = 0.5f;
    mouse.press(20, 200, kShift);
    mouse.drag(20, 100, kShift);
    EXPECT_FLOAT_EQ(knob.value, 1.0f);
}

TEST(ZavrinKnob, FineDragNeverAppliesToSteppedOrOneSidedKnobs)
{
    ZavrinKnob stepped;
    stepped.fineDragEnabled = true;
    stepped.snapToValues = true;
    stepped.snapValues = {0.0f, 0.5f, 1.0f};
    stepped.value = 0.0f;
    MouseGesture steppedMouse(stepped);
    steppedMouse.press(20, 200, kShift);
    // 51 px are 0.255 at the normal rate, just nearer to 0.5 than to 0. At the fine rate it would
    // be 0.0255 and the knob would stay at 0.
    steppedMouse.drag(20, 149, kShift);
    EXPECT_FALSE(stepped.fineDragActive);
    EXPECT_FLOAT_EQ(stepped.value, 0.5f);

    ZavrinKnob oneSided;
    oneSided.fineDragEnabled = true;
    oneSided.anchor = 0.25f;
    oneSided.anchorAllowsAbove = true;
    oneSided.snapValues = {0.0f};
    oneSided.value = 0.25f;
    MouseGesture oneSidedMouse(oneSided);
    oneSidedMouse.press(20, 200, kShift);
    // The normal rate gives 0.25 + 50 × 0.005 = 0.5; the fine one would give only 0.275.
    oneSidedMouse.drag(20, 150, kShift);
    EXPECT_FALSE(oneSided.fineDragActive);
    EXPECT_NEAR(oneSided.value, 0.5f, 1e-6f);
}

TEST(ZavrinKnob, SteppedDetentAndOneSidedDrags)
{
    struct Case
    {
        const char* name;
        std::function<void(ZavrinKnob&)> setUp;
        float start;
        std::vector<std::pair<float, float>> moves; // pixels up from the press, value expected there
    };
    // Around a detent the first 0.02 of travel, 4 px, is swallowed, and the remaining 0.48 is
    // stretched over the 0.5 left to the end. At 52 px: 0.26 - 0.02 = 0.24, and 0.24 × 0.5 / 0.48
    // = 0.25, which gives 0.75. At 100 px the stretch lands exactly on 1, so the dead band costs
    // no range.
    const Case cases[] = {
        {"stepped 0/0.5/1: the tie at 50 px keeps the earlier entry",
         [](ZavrinKnob& k) {
             // 50 px are 0.25, as far from 0 as from 0.5, and 150 px are 0.75, between 0.5 and 1.
             // Both ties go to the entry listed first; one more pixel tips them over.
             k.snapToValues = true;
             k.snapValues = {0.0f, 0.5f, 1.0f};
         },
         0.0f,
         {{49.0f, 0.0f}, {50.0f, 0.0f}, {51.0f, 0.5f}, {150.0f, 0.5f}, {151.0f, 1.0f}}},
        {"detent at 0.5: 4 px dead band, then smoothly to the top at 100 px",
         [](ZavrinKnob& k) { k.detents = {0.5f}; },
         0.5f,
         {{1.0f, 0.5f}, {4.0f, 0.5f}, {5.0f, 0.5f + 0.005f * 0.5f / 0.48f}, {52.0f, 0.75f}, {100.0f, 1.0f}}},
        {"detent at 0.5, downwards",
         [](ZavrinKnob& k) { k.detents = {0.5f}; },
         0.5f,
         {{-4.0f, 0.5f}, {-100.0f, 0.0f}}},
        {"one-sided, anchor 0.25, stop at 0",
         [](ZavrinKnob& k) {
             // Above the anchor the knob moves freely, below it there is only the stop. 25 px down
             // is 0.125, halfway between anchor and stop, and still holds the anchor. 26 px down
             // is 0.12 and drops to 0.
             k.anchor = 0.25f;
             k.anchorAllowsAbove = true;
             k.snapValues = {0.0f};
         },
         0.25f,
         {{-25.0f, 0.25f}, {-26.0f, 0.0f}, {-40.0f, 0.0f}, {10.0f, 0.3f}}},
        {"snapping set without positions drags plainly",
         [](ZavrinKnob& k) { k.snapToValues = true; },
         0.5f,
         {{20.0f, 0.6f}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ZavrinKnob knob;
        c.setUp(knob);
        // Set directly and before the log is attached, so the log holds only what the gesture
        // causes.
        knob.value = c.start;
        CallLog log;
        log.attach(knob);
        MouseGesture mouse(knob);
        mouse.press(20, 300);
        float last = c.start;
        int expectedChanges = 0;
        for (const auto& [up, expected] : c.moves)
        {
            // Every move is measured from the press at y = 300, not from the move before it.
            mouse.drag(20, 300 - up);
            EXPECT_NEAR(knob.value, expected, 1e-5f) << "at " << up << " px";
            // The number of changes follows from the expected values alone. For the stepped case
            // 0, 0, 0.5, 0.5, 1 makes two.
            if (std::abs(expected - last) > 1e-7f)
                ++expectedChanges;
            last = expected;
        }
        // A change is reported only when the value moved.
        EXPECT_EQ(log.count("change"), expectedChanges);
    }
}

TEST(ZavrinKnob, DoubleClickRestoresTheDefaultAsAFullGesture)
{
    ZavrinKnob knob;
    knob.snapToValues = true;
    knob.snapValues = {0.0f, 1.0f}; // snapping does not apply to the default
    knob.defaultValue = 0.5f;
    knob.value = 0.5f;
    CallLog log;
    log.attach(knob);
    MouseGesture mouse(knob);

    // The knob already stands at its default, and a change is reported all the same. In a drag, a
    // value that stays put reports none.
    mouse.doubleClick(20, 20);
    const std::vector<std::pair<std::string, float>> expected = {{"start", 0.5f}, {"change", 0.5f}, {"end", 0.5f}};
    EXPECT_EQ(log.calls, expected);

    log.calls.clear();
    knob.value = 1.0f;
    knob.defaultValue = 1.4f; // written out of range by an owner
    // The default is limited to 1 when it is used, so the callbacks never see 1.4.
    mouse.doubleClick(20, 20);
    const std::vector<std::pair<std::string, float>> clamped = {{"start", 1.0f}, {"change", 1.0f}, {"end", 1.0f}};
    EXPECT_EQ(log.calls, clamped);
}

TEST(ZavrinKnob, ClickWithoutMovementReportsGestureSlotZeroOnRelease)
{
    // Keeps the arguments of each call in order: id, kind, origin, value.
    struct Recorder : InteractionRecorder
    {
        std::vector<std::array<std::int32_t, 4>> calls;
        void record(std::int32_t id, std::int32_t kind, std::int32_t origin, std::int32_t value) override
        {
            calls.push_back({id, kind, origin, value});
        }
    } recorder;
    // The recorder is registered globally by pointer but lives on this test's stack.
    setInteractionRecorder(&recorder);

    ZavrinKnob knob;
    EXPECT_EQ(knob.auditableSlots(), std::vector<GestureSlot>{GestureSlot::Main});
    EXPECT_TRUE(knob.getMouseCursor() == juce::MouseCursor(juce::MouseCursor::UpDownResizeCursor));
    knob.bindAnalytics(GestureSlot::Main, analyticsBindingFor(ControlId::SynthFilterCutoff));
    CallLog log;
    log.attach(knob);
    MouseGesture mouse(knob);
    mouse.press(20, 20);
    // A press alone records nothing; the gesture is reported once, when it ends.
    EXPECT_TRUE(recorder.calls.empty());
    mouse.release(20, 20);
    // Taken out again before the ASSERT below, which leaves the test on failure. Otherwise later
    // tests would call a recorder that no longer exists.
    setInteractionRecorder(nullptr);

    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.calls[0][0], std::int32_t(ControlId::SynthFilterCutoff));
    EXPECT_EQ(recorder.calls[0][2], std::int32_t(InputOrigin::Mouse));
    // No change between start and end, because the pointer never moved.
    const std::vector<std::pair<std::string, float>> expected = {{"start", 0.5f}, {"end", 0.5f}};
    EXPECT_EQ(log.calls, expected);
}

TEST(ZavrinKnob, NothingNonFiniteOrOutOfRangeReachesTheCallbacks)
{
    struct Case
    {
        const char* name;
        std::function<void(ZavrinKnob&)> setUp;
        float expectedAfterDrag; // 20 px up
    };
    // 20 px up add 0.1. A value of NaN or below 0 counts as 0 and ends at 0.1; one above 1 counts
    // as 1 and stays there. NaN steps and detents are passed over: with 0.2 as the only step left,
    // 0.6 snaps to it. A detent listed twice acts once: (0.1 - 0.02) × 0.5 / 0.48 above 0.5. A NaN
    // dead zone swallows nothing, which leaves a plain 0.6.
    const Case cases[] = {
        {"NaN value", [](ZavrinKnob& k) { k.value = kNaN; }, 0.1f},
        {"value above 1", [](ZavrinKnob& k) { k.value = 3.0f; }, 1.0f},
        {"value below 0", [](ZavrinKnob& k) { k.value = -2.0f; }, 0.1f},
        {"a stop above 1", [](ZavrinKnob& k) {
             k.snapToValues = true;
             k.snapValues = {0.0f, 1.5f};
             k.value = 0.0f;
         }, 0.0f},
        {"NaN among the steps", [](ZavrinKnob& k) {
             k.snapToValues = true;
             k.snapValues = {kNaN, 0.2f};
         }, 0.2f},
        {"anchor above 1", [](ZavrinKnob& k) {
             k.anchor = 1.5f;
             k.anchorAllowsAbove = true;
             k.snapValues = {0.0f};
             k.value = 0.0f;
         }, 0.0f},
        {"NaN detent", [](ZavrinKnob& k) { k.detents = {kNaN}; }, 0.6f},
        {"duplicate detents", [](ZavrinKnob& k) { k.detents = {0.5f, 0.5f}; }, 0.5f + 0.08f * 0.5f / 0.48f},
        {"NaN dead zone", [](ZavrinKnob& k) {
             k.detents = {0.5f};
             k.detentDeadZone = kNaN;
         }, 0.6f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ZavrinKnob knob;
        c.setUp(knob);
        // The default is bad in every case, so that the double click at the end is tested with it
        // as well.
        knob.defaultValue = kNaN;
        CallLog log;
        log.attach(knob);
        MouseGesture mouse(knob);
        mouse.press(20, 100);
        mouse.drag(20, 80);
        EXPECT_NEAR(knob.value, c.expectedAfterDrag, 1e-5f);
        // 400 px above the press is twice the whole range, which forces every knob against its
        // upper limit.
        mouse.drag(20, -300);
        mouse.release(20, -300);
        mouse.doubleClick(20, 20);
        EXPECT_TRUE(std::isfinite(knob.value));
        EXPECT_TRUE(log.allFinite());
        // Makes sure that allFinite() had something to judge.
        EXPECT_GE(log.count("change"), 1);
    }
}

TEST(ZavrinKnob, ModulationDisplayRepaintsOnlyForSteps)
{
    ZavrinKnob knob;
    // The result says whether a repaint is due. A modulatedValue of -1 means no modulation, and a
    // new knob already starts that way.
    EXPECT_FALSE(updateKnobModulationDisplay(knob, false, 0.0f)); // nothing to clear
    EXPECT_TRUE(updateKnobModulationDisplay(knob, true, 0.5f));
    EXPECT_FLOAT_EQ(knob.modulatedValue, 0.5f);
    EXPECT_TRUE(knob.hasLastPaintedModulation);
    EXPECT_FLOAT_EQ(knob.lastPaintedModulation, 0.5f);
    // A slow modulation is stored but not repainted until it has moved a whole step.
    EXPECT_FALSE(updateKnobModulationDisplay(knob, true, 0.502f));
    EXPECT_FLOAT_EQ(knob.modulatedValue, 0.502f);
    EXPECT_FLOAT_EQ(knob.lastPaintedModulation, 0.5f);
    EXPECT_TRUE(updateKnobModulationDisplay(knob, true, 0.4969f));
    EXPECT_FLOAT_EQ(knob.lastPaintedModulation, 0.4969f);
    // Values above 1 are limited before they are stored.
    EXPECT_TRUE(updateKnobModulationDisplay(knob, true, 1.7f));
    EXPECT_FLOAT_EQ(knob.modulatedValue, 1.0f);

    // Switching off ignores the value passed in, and asks for one repaint to remove the old arc.
    // Repeating it finds nothing left to clear.
    EXPECT_TRUE(updateKnobModulationDisplay(knob, false, 0.3f));
    EXPECT_FLOAT_EQ(knob.modulatedValue, -1.0f);
    EXPECT_FALSE(knob.hasLastPaintedModulation);
    EXPECT_FALSE(updateKnobModulationDisplay(knob, false, 0.3f));

    // A NaN modulated value counts as unmodulated.
    EXPECT_TRUE(updateKnobModulationDisplay(knob, true, 0.2f));
    // The repaint is due because an arc was showing; NaN clears it just as switching off does.
    EXPECT_TRUE(updateKnobModulationDisplay(knob, true, kNaN));
    EXPECT_FLOAT_EQ(knob.modulatedValue, -1.0f);

    updateKnobModulationDisplay(knob, true, 0.2f);
    resetKnobModulationDisplay(knob);
    EXPECT_FLOAT_EQ(knob.modulatedValue, -1.0f);
    EXPECT_FALSE(knob.hasLastPaintedModulation);
}

// --- Painting -------------------------------------------------------------------------------------

constexpr int kSide = 86; // R = 78: the track has a radius of 36.1 px and is 3.85 px wide

// Gives the knob its size on every call, so the sampling helpers below can count on kSide. The
// scale only enlarges the image.
juce::Image paintKnob(ZavrinKnob& knob, float scale = 1.0f)
{
    knob.setSize(kSide, kSide);
    return test::paintComponent(knob, scale);
}

// The colour on the track's circle at the angle of a value (or at an angle in radians).
juce::Colour onTrackAtAngle(const juce::Image& image, float angle, float scale = 1.0f)
{
    // Angle 0 points to 12 o'clock and grows clockwise, hence sine for x and minus cosine for y.
    // The geometry is in unscaled units, so the scale is applied last, to the finished point.
    const KnobGeometry geometry = knobGeometry(float(kSide), float(kSide));
    const float x = (geometry.centreX + geometry.trackRadius * std::sin(angle)) * scale;
    const float y = (geometry.centreY - geometry.trackRadius * std::cos(angle)) * scale;
    return pixelAt(image, int(std::floor(x)), int(std::floor(y)));
}

juce::Colour onTrack(const juce::Image& image, float v, float scale = 1.0f)
{
    return onTrackAtAngle(image, knobAngleForValue(v), scale);
}

// The arc and lit dots are amber (or their deep partner): far more red than blue. The track, the
// unlit dots and the cap are greys.
bool isArc(juce::Colour c)
{
    // Amber 0xFFA933 and its deep partner 0xCC7600 both have 204 more red than blue, so the limit
    // of 100 leaves room for blending. Teal has more blue than red and never passes, so teal arcs
    // are checked by their channels.
    return c.getAlpha() > 200 && int(c.getRed()) - int(c.getBlue()) > 100;
}

// Searches the whole image, so a count of 0 also rules out stray dots and rounded ends.
int arcPixelCount(const juce::Image& image)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            count += isArc(pixelAt(image, x, y)) ? 1 : 0;
    return count;
}

bool isGreyTrack(juce::Colour c)
{
    // The limit on red keeps out brighter greys, such as the near-white pointer.
    return c.getAlpha() > 200 && std::abs(int(c.getRed()) - int(c.getBlue())) < 12 && c.getRed() < 0x60;
}

TEST(ZavrinKnobPainting, PlainKnobArcRunsFromTheStartToTheValue)
{
    ZavrinKnob knob;
    knob.value = 0.0f;
    // An arc without length must not leave even its rounded ends behind.
    EXPECT_EQ(arcPixelCount(paintKnob(knob)), 0);

    knob.value = 0.5f;
    const juce::Image half = paintKnob(knob);
    // The samples keep away from 0 and 0.5, where rounded and blended ends would make the colour
    // uncertain.
    EXPECT_TRUE(isArc(onTrack(half, 0.05f)));
    EXPECT_TRUE(isArc(onTrack(half, 0.45f)));
    EXPECT_TRUE(isGreyTrack(onTrack(half, 0.6f)));
    EXPECT_TRUE(isGreyTrack(onTrack(half, 0.95f)));

    // At display scale 2 the same places, twice as far out.
    const juce::Image twice = paintKnob(knob, 2.0f);
    EXPECT_EQ(twice.getWidth(), 2 * kSide);
    EXPECT_TRUE(isArc(onTrack(twice, 0.25f, 2.0f)));
    EXPECT_TRUE(isGreyTrack(onTrack(twice, 0.75f, 2.0f)));
}

TEST(ZavrinKnobPainting, ArcIsDeeperAtItsStartThanAtItsEnd)
{
    ZavrinKnob knob;
    knob.value = 1.0f;
    const juce::Image image = paintKnob(knob);
    const juce::Colour start = onTrack(image, 0.04f);
    const juce::Colour end = onTrack(image, 0.96f);
    ASSERT_TRUE(isArc(start));
    // A margin of 30 out of the 51 steps between the two greens, since the samples sit slightly
    // inside the arc's ends.
    ASSERT_TRUE(isArc(end));
    // Amber runs from its deep partner (green 0x76) to full colour (green 0xA9).
    EXPECT_LT(int(start.getGreen()), int(end.getGreen()) - 30);
    EXPECT_NEAR(int(end.getGreen()), int(theme().accentAmber.getGreen()), 8);
    EXPECT_NEAR(int(start.getGreen()), int(theme().accentAmberDeep.getGreen()), 10);

    // An accent colour replaces amber.
    knob.accentColour = theme().accentTeal;
    const juce::Colour teal = onTrack(paintKnob(knob), 0.96f);
    EXPECT_NEAR(int(teal.getGreen()), int(theme().accentTeal.getGreen()), 10);
    EXPECT_NEAR(int(teal.getBlue()), int(theme().accentTeal.getBlue()), 10);
}

TEST(ZavrinKnobPainting, BipolarArcStartsAtTheGapEdge)
{
    ZavrinKnob knob;
    // A bipolar arc grows from the middle, so 0.5 is its empty state.
    knob.bipolar = true;
    knob.value = 0.5f;
    const juce::Image centre = paintKnob(knob);
    EXPECT_EQ(arcPixelCount(centre), 0);
    // The gap at 12 o'clock is open (but for the anti-aliased edges of the rounded ends).
    EXPECT_LT(onTrackAtAngle(centre, 0.0f).getAlpha(), 40);
    EXPECT_TRUE(isGreyTrack(onTrackAtAngle(centre, 0.3f)));

    knob.value = 0.75f;
    const juce::Image right = paintKnob(knob);
    // The arc starts at the edge of the gap, not at angle 0. An extra 0.08 radians is almost 3 px
    // along the track, enough to clear the rounded end.
    const float gap = knobGeometry(float(kSide), float(kSide)).gapHalfAngle;
    EXPECT_LT(onTrackAtAngle(right, 0.0f).getAlpha(), 40);
    EXPECT_TRUE(isArc(onTrackAtAngle(right, gap + 0.08f)));
    EXPECT_TRUE(isArc(onTrack(right, 0.7f)));
    EXPECT_TRUE(isGreyTrack(onTrack(right, 0.85f)));
    // The other half must stay unlit, or the arc would have run across the gap.
    EXPECT_FALSE(isArc(onTrackAtAngle(right, -gap - 0.1f)));

    knob.value = 0.25f;
    const juce::Image left = paintKnob(knob);
    EXPECT_TRUE(isArc(onTrackAtAngle(left, -gap - 0.08f)));
    EXPECT_FALSE(isArc(onTrackAtAngle(left, gap + 0.1f)));
}

TEST(ZavrinKnobPainting, ModulatedArcRunsBetweenValueAndModulatedValue)
{
    ZavrinKnob knob;
    // With modulation the arc no longer starts at the lower end: 0.2 lies below the set value and
    // must be plain track.
    knob.value = 0.3f;
    knob.modulatedValue = 0.7f;
    const juce::Image up = paintKnob(knob);
    EXPECT_TRUE(isArc(onTrack(up, 0.4f)));
    EXPECT_TRUE(isArc(onTrack(up, 0.6f)));
    EXPECT_FALSE(isArc(onTrack(up, 0.2f)));
    EXPECT_FALSE(isArc(onTrack(up, 0.8f)));
    // Deep at the set value, full colour at the modulated one.
    EXPECT_LT(int(onTrack(up, 0.34f).getGreen()), int(onTrack(up, 0.66f).getGreen()) - 20);

    // Modulation downwards turns the gradient round: the deep end stays with the set value, now on
    // the right, so green falls from 0.13 to 0.27.
    knob.modulatedValue = 0.1f;
    const juce::Image down = paintKnob(knob);
    EXPECT_TRUE(isArc(onTrack(down, 0.2f)));
    EXPECT_FALSE(isArc(onTrack(down, 0.05f)));
    EXPECT_FALSE(isArc(onTrack(down, 0.4f)));
    EXPECT_GT(int(onTrack(down, 0.13f).getGreen()), int(onTrack(down, 0.27f).getGreen()) + 10);

    // A NaN modulated value is no modulation: the arc from the start to the value.
    knob.modulatedValue = kNaN;
    const juce::Image plain = paintKnob(knob);
    EXPECT_TRUE(isArc(onTrack(plain, 0.05f)));
    EXPECT_FALSE(isArc(onTrack(plain, 0.4f)));

    // Bipolar and modulated across the top: the gap stays open.
    knob.bipolar = true;
    // Runs from left of 12 o'clock to right of it, so the arc has to be drawn in two parts around
    // the gap.
    knob.value = 0.4f;
    knob.modulatedValue = 0.6f;
    const juce::Image across = paintKnob(knob);
    EXPECT_TRUE(isArc(onTrack(across, 0.43f)));
    EXPECT_TRUE(isArc(onTrack(across, 0.57f)));
    EXPECT_LT(onTrackAtAngle(across, 0.0f).getAlpha(), 40);
}

TEST(ZavrinKnobPainting, SteppedKnobLightsTheDotOfItsValue)
{
    ZavrinKnob knob;
    knob.snapToValues = true;
    knob.snapValues = {0.0f, 0.5f, 1.0f};
    knob.value = 0.5f;
    const juce::Image image = paintKnob(knob);
    // The dots sit on the same circle as the track, so the sampling by value works for them too.
    EXPECT_TRUE(isArc(onTrack(image, 0.5f)));
    const juce::Colour unlit = onTrack(image, 0.0f);
    EXPECT_GT(unlit.getAlpha(), 200);
    EXPECT_FALSE(isArc(unlit));
    EXPECT_FALSE(isArc(onTrack(image, 1.0f)));
    // No track between the dots.
    EXPECT_EQ(onTrack(image, 0.25f).getAlpha(), 0);

    // The modulated value decides which dot is lit.
    knob.modulatedValue = 1.0f;
    const juce::Image modulated = paintKnob(knob);
    EXPECT_TRUE(isArc(onTrack(modulated, 1.0f)));
    EXPECT_FALSE(isArc(onTrack(modulated, 0.5f)));
}

TEST(ZavrinKnobPainting, DetentDotsLightOnlyAtTheirValue)
{
    ZavrinKnob knob;
    knob.showDetentDots = true;
    knob.detents = {0.25f, 0.5f, 0.75f};
    // Matches the third detent exactly; the other dots are painted but unlit.
    knob.value = 0.75f;
    const juce::Image image = paintKnob(knob);
    EXPECT_TRUE(isArc(onTrack(image, 0.75f)));
    EXPECT_FALSE(isArc(onTrack(image, 0.25f)));
    EXPECT_GT(onTrack(image, 0.25f).getAlpha(), 200);
    // Dots replace the track, so the space between them stays empty.
    EXPECT_EQ(onTrack(image, 0.6f).getAlpha(), 0);

    // Between two detents no dot lights, not even the nearest.
    knob.value = 0.6f;
    EXPECT_EQ(arcPixelCount(paintKnob(knob)), 0);
}

TEST(ZavrinKnobPainting, SnapValuesOfAKnobThatIsNotSteppedShowAsMarksBesideTheArc)
{
    // Two knobs alike in everything but snapValues, so any difference between the pictures comes
    // from the marks.
    ZavrinKnob plain;
    plain.bipolar = true;
    plain.value = 0.9f;
    ZavrinKnob marked;
    marked.bipolar = true;
    marked.value = 0.9f;
    marked.snapValues = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
    const juce::Image without = paintKnob(plain);
    const juce::Image with = paintKnob(marked);
    // The marks change the track where they sit and nothing between them; the knob stays unstepped.
    EXPECT_NE(onTrack(with, 0.25f), onTrack(without, 0.25f));
    // Halfway between the marks at 0.25 and 0.5 the pictures must agree exactly.
    EXPECT_EQ(onTrack(with, 0.375f), onTrack(without, 0.375f));
    EXPECT_TRUE(isArc(onTrack(with, 0.85f)));
}

TEST(ZavrinKnobPainting, OneSidedKnobAtItsStopShowsNoArcAndALitDot)
{
    ZavrinKnob knob;
    // Continuous from 0.25 upwards, with a single stop at 0.
    knob.anchor = 0.25f;
    knob.anchorAllowsAbove = true;
    knob.snapValues = {0.0f};
    knob.value = 0.0f;
    const juce::Image atStop = paintKnob(knob);
    EXPECT_TRUE(isArc(onTrack(atStop, 0.0f)));
    EXPECT_FALSE(isArc(onTrack(atStop, 0.5f)));
    EXPECT_TRUE(isGreyTrack(onTrack(atStop, 0.5f)));
    // The track covers only the continuous side.
    EXPECT_EQ(onTrack(atStop, 0.12f).getAlpha(), 0);

    knob.value = 0.6f;
    const juce::Image continuous = paintKnob(knob);
    // The arc begins at the anchor, so 0.3 is already lit, and the stop's dot has gone out.
    EXPECT_TRUE(isArc(onTrack(continuous, 0.3f)));
    EXPECT_TRUE(isArc(onTrack(continuous, 0.55f)));
    EXPECT_TRUE(isGreyTrack(onTrack(continuous, 0.8f)));
    EXPECT_FALSE(isArc(onTrack(continuous, 0.0f)));
}

TEST(ZavrinKnobPainting, CapShadingAndPointerTurnWithTheValue)
{
    const KnobGeometry geometry = knobGeometry(float(kSide), float(kSide));
    // Finds a pixel on the cap from an angle and a radius, with angles counted as on the track.
    const auto capPoint = [&](float angle, float radius) {
        return juce::Point<int>(int(geometry.centreX + radius * std::sin(angle)),
                                int(geometry.centreY - radius * std::cos(angle)));
    };
    for (const float v : {0.0f, 0.5f, 1.0f})
    {
        // Every point below is taken relative to the value's angle, so the same checks hold in all
        // three positions only if the cap turns as a whole.
        SCOPED_TRACE(v);
        ZavrinKnob knob;
        knob.value = v;
        const juce::Image image = paintKnob(knob);
        const float angle = knobAngleForValue(v);
        // The pointer: near-white just inside the rim, along the value's angle.
        const auto tip = capPoint(angle, geometry.capRadius - 8.0f);
        EXPECT_GT(pixelAt(image, tip.x, tip.y).getBrightness(), 0.85f);
        // Beside the pointer the cap is darker near it than opposite it.
        const auto near = capPoint(angle + 0.6f, geometry.capRadius - 10.0f);
        const auto far = capPoint(angle + std::numbers::pi_v<float>, geometry.capRadius - 10.0f);
        EXPECT_LT(pixelAt(image, near.x, near.y).getBrightness(), pixelAt(image, far.x, far.y).getBrightness());
    }
}

// Whole pictures, to keep the glow, the inset shadows, the shaded cap and the pointer as they are.
TEST(ZavrinKnobPainting, MatchesItsReferencePictures)
{
    // Three knobs that together take in the plain arc, a modulated arc across the gap, and dots in
    // another accent colour.
    ZavrinKnob plainKnob;
    plainKnob.value = 0.7f;
    ZavrinKnob bipolarModulated;
    bipolarModulated.bipolar = true;
    bipolarModulated.value = 0.35f;
    bipolarModulated.modulatedValue = 0.65f;
    ZavrinKnob steppedTeal;
    steppedTeal.snapToValues = true;
    steppedTeal.snapValues = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
    steppedTeal.value = 0.25f;
    steppedTeal.accentColour = theme().accentTeal;
    const std::pair<ZavrinKnob*, const char*> pictures[] = {
        {&plainKnob, "knob-plain-2x.png"},
        {&bipolarModulated, "knob-bipolar-modulated-2x.png"},
        {&steppedTeal, "knob-stepped-2x.png"},
    };
    for (const auto& [knob, name] : pictures)
    {
        SCOPED_TRACE(name);
        // At 43 px and scale 2 each picture is 86 px wide, so a reference only fits this size and
        // scale.
        knob->setSize(43, 43);
        EXPECT_TRUE(test::matchesReference(test::paintComponent(*knob, 2.0f),
                                           juce::String(ZAVRIN_TEST_REFERENCES) + "/" + name));
    }
}

TEST(ZavrinKnobPainting, NothingIsPaintedWithoutRoomAndBadValuesStillPaint)
{
    ZavrinKnob knob;
    knob.setSize(0, 40);
    // paint() is called directly on a fixed 40 × 40 image, because a picture in the knob's own
    // size would have no pixels to look at.
    EXPECT_TRUE(test::inkBounds(paintImage(40, 40, 1.0f, [&](juce::Graphics& g) { knob.paint(g); })).isEmpty());
    knob.setSize(40, 0);
    EXPECT_TRUE(test::inkBounds(paintImage(40, 40, 1.0f, [&](juce::Graphics& g) { knob.paint(g); })).isEmpty());

    struct Case
    {
        const char* name;
        std::function<void(ZavrinKnob&)> setUp;
    };
    // No exact picture is expected of these. Painting has to get through the bad numbers and still
    // draw the cap.
    const Case cases[] = {
        {"NaN value and modulation", [](ZavrinKnob& k) {
             k.value = kNaN;
             k.modulatedValue = kNaN;
         }},
        {"out of range", [](ZavrinKnob& k) {
             k.value = 7.0f;
             k.modulatedValue = 3.0f;
             k.bipolar = true;
         }},
        {"anchor above 1 with NaN stops", [](ZavrinKnob& k) {
             // Both the anchor and the first stop are unusable, which leaves 0 as the one valid
             // stop.
             k.anchor = 1.5f;
             k.snapValues = {kNaN, 0.0f};
         }},
        {"stepped with only NaN", [](ZavrinKnob& k) {
             k.snapToValues = true;
             // With NaN passed over, a stepped knob is left without any position to light.
             k.snapValues = {kNaN};
         }},
        {"NaN detent dots", [](ZavrinKnob& k) {
             k.showDetentDots = true;
             k.detents = {kNaN, 0.5f};
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ZavrinKnob bad;
        c.setUp(bad);
        // Sampled 6 px below the centre, well within the cap. A NaN that reached the shared
        // geometry could leave this spot blank.
        const juce::Image image = paintKnob(bad);
        // The cap is always there.
        EXPECT_GT(pixelAt(image, kSide / 2, kSide / 2 + 6).getAlpha(), 200);
        EXPECT_TRUE(test::inkBounds(image).getWidth() <= kSide);
    }
}

} // namespace
} // namespace zavrin::ui
