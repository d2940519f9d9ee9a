/*
 * Drives a SynthJoystick with synthetic mouse presses, drags and releases, and checks the
 * positions it reports, its spring-back after a release and the pixels it paints. Pointer pixels
 * turn into a position in the unit disc through the geometry of well and travel, so the expected
 * numbers for the default 88 px square follow from a centre of 44 and a travel of 26. Reports
 * arrive through onPositionChange and are kept in order by the fixture. The tests advance the
 * return by hand with stepReturn, so no test has to wait for time to pass.
 */
#include "ui/main/SynthJoystick.h"

#include "ColourCentroid.h"

#include "support/ControlTestSupport.h"
#include "support/ImageChecks.h"
#include "support/SyntheticMouse.h"
#include "ui/toolkit/Theme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{

using zavrin::JoystickUiSource;
using zavrin::Vec2;
using zavrin::ui::SynthJoystick;

struct Report
{
    Vec2 position;
    JoystickUiSource source;
    bool springBack;
};

// Joins a joystick to a list of what it reports. The callback keeps this fixture's address, so a
// fixture must stay where it was constructed.
struct Fixture
{
    Fixture(int w = 88, int h = 88)
    {
        joystick.setSize(w, h);
        joystick.onPositionChange = [this](Vec2 p, JoystickUiSource s, bool back) {
            reports.push_back({p, s, back});
        };
    }
    SynthJoystick joystick;
    std::vector<Report> reports;
};

TEST(SynthJoystick, GeometryOfWellAndTravel)
{
    struct Case
    {
        const char* name;
        float w, h;
        float well, travel;
    };
    // The well radius is half the smaller side less 2, and the travel is the well radius less 16.
    // For 120 by 88 that is 44 - 2 = 42 and 42 - 16 = 26; for 37 px it is 18.5 - 2 = 16.5 and 0.5.
    const Case cases[] = {
        {"88 square", 88.0f, 88.0f, 42.0f, 26.0f},
        {"the smaller side counts", 120.0f, 88.0f, 42.0f, 26.0f},
        {"37 px is the smallest that travels", 37.0f, 60.0f, 16.5f, 0.5f},
        {"36 px does not travel", 36.0f, 36.0f, 16.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto g = zavrin::ui::joystickGeometry(c.w, c.h);
        EXPECT_FLOAT_EQ(g.wellRadius, c.well);
        EXPECT_FLOAT_EQ(g.travelRadius, c.travel);
        // Each centre coordinate follows its own side: 120 by 88 is centred at 60, 44, although
        // both radii come from the 88.
        EXPECT_FLOAT_EQ(g.centreX, c.w / 2.0f);
        EXPECT_FLOAT_EQ(g.centreY, c.h / 2.0f);
    }
}

TEST(SynthJoystick, PointerMapsIntoTheUnitDiscAndTinyJoysticksReportTheCentre)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        float size;
        float px, py;
        float x, y;
    };
    // A position is the pointer's offset from the centre divided by the travel, with y turned so
    // that up is positive: 57 - 44 = 13 px down gives -13 / 26 = -0.5. The rim row starts as (2,
    // 2) and is scaled back to length 1, which keeps its direction. Without a positive travel or a
    // finite pointer the answer is the centre.
    const Case cases[] = {
        {"26 px right is full right", 88.0f, 70.0f, 44.0f, 1.0f, 0.0f},
        {"26 px up is full up", 88.0f, 44.0f, 18.0f, 0.0f, 1.0f},
        {"13 px down is half down", 88.0f, 44.0f, 57.0f, 0.0f, -0.5f},
        {"52 px up and right clamps to the rim", 88.0f, 96.0f, -8.0f, 0.70710677f, 0.70710677f},
        {"centre", 88.0f, 44.0f, 44.0f, 0.0f, 0.0f},
        {"travel 0 (36 px)", 36.0f, 30.0f, 10.0f, 0.0f, 0.0f},
        {"travel below 0 (20 px)", 20.0f, 19.0f, 1.0f, 0.0f, 0.0f},
        {"pointer not a number", 88.0f, nan, 44.0f, 0.0f, 0.0f},
        {"pointer infinite", 88.0f, inf, 44.0f, 0.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Fixture f(static_cast<int>(c.size), static_cast<int>(c.size));
        zavrin::test::MouseGesture mouse(f.joystick);
        mouse.press(c.px, c.py);
        // Even a press that maps to the centre must report once. Stopping here on an empty list
        // also keeps back() below from being called on it.
        ASSERT_EQ(f.reports.size(), 1u);
        const Report& r = f.reports.back();
        EXPECT_TRUE(std::isfinite(r.position.x) && std::isfinite(r.position.y));
        EXPECT_NEAR(r.position.x, c.x, 1e-5f);
        EXPECT_NEAR(r.position.y, c.y, 1e-5f);
        EXPECT_EQ(r.source, JoystickUiSource::pointer);
        EXPECT_FALSE(r.springBack);
        // No owner overrides the position here, so a press moves both the joystick's own position
        // and the shown one. One axis is checked on each.
        EXPECT_NEAR(f.joystick.position.x, c.x, 1e-5f);
        EXPECT_NEAR(f.joystick.shownPosition.y, c.y, 1e-5f);
        mouse.release(c.px, c.py);
    }
}

TEST(SynthJoystick, ReleaseSpringsBackInElevenTicksEndingAtTheCentre)
{
    Fixture f;
    zavrin::test::RecordingInteractionRecorder recorder;
    const zavrin::test::ScopedInteractionRecorder scoped(recorder);
    f.joystick.bindAnalytics(zavrin::ui::GestureSlot::Main,
                             zavrin::ui::analyticsBindingFor(zavrin::ControlId::PerformanceSynthJoystick));
    zavrin::test::MouseGesture mouse(f.joystick);
    mouse.press(44.0f, 44.0f);
    // An offset of 15.6 px right and 7.8 px down, which is (0.6, -0.3) after division by the
    // travel of 26.
    mouse.drag(44.0f + 0.6f * 26.0f, 44.0f + 0.3f * 26.0f);
    ASSERT_EQ(f.reports.size(), 2u);
    EXPECT_NEAR(f.reports.back().position.x, 0.6f, 1e-5f);
    EXPECT_NEAR(f.reports.back().position.y, -0.3f, 1e-5f);
    mouse.release(44.0f + 0.6f * 26.0f, 44.0f + 0.3f * 26.0f);
    // Press, drag and release together count as one gesture, recorded by the time the release
    // returns.
    ASSERT_EQ(recorder.gestures.size(), 1u);
    EXPECT_EQ(recorder.gestures[0].controlId,
              static_cast<std::int32_t>(zavrin::ControlId::PerformanceSynthJoystick));
    EXPECT_EQ(recorder.gestures[0].origin, static_cast<std::int32_t>(zavrin::ui::InputOrigin::Mouse));
    EXPECT_TRUE(f.joystick.isReturning());

    f.reports.clear();
    // About 0.67, the length at release, so the very first tick already has to come closer to the
    // centre.
    float previousLength = std::hypot(0.6f, -0.3f);
    for (int tick = 1; tick <= 11; ++tick)
    {
        SCOPED_TRACE(tick);
        ASSERT_TRUE(f.joystick.isReturning());
        f.joystick.stepReturn();
        ASSERT_EQ(f.reports.size(), static_cast<std::size_t>(tick));
        const Report& r = f.reports.back();
        EXPECT_TRUE(r.springBack);
        const float length = std::hypot(r.position.x, r.position.y);
        EXPECT_LT(length, previousLength);
        previousLength = length;
        // The return keeps its direction.
        if (tick < 11)
        {
            // The ratio stays at -0.3 / 0.6 = -0.5. The eleventh tick is left out because at the
            // centre the quotient would be 0 / 0.
            EXPECT_NEAR(r.position.y / r.position.x, -0.5f, 1e-4f);
        }
    }
    // Compared exactly: the last tick has to land on zero, not merely near it, or a small offset
    // would stay behind after the return.
    EXPECT_EQ(f.reports.back().position.x, 0.0f);
    EXPECT_EQ(f.reports.back().position.y, 0.0f);
    EXPECT_EQ(f.joystick.position.x, 0.0f);
    EXPECT_FALSE(f.joystick.isReturning());
}

TEST(SynthJoystick, APressDuringTheReturnStopsItAndReportsTheNewPosition)
{
    Fixture f;
    zavrin::test::MouseGesture mouse(f.joystick);
    mouse.press(70.0f, 44.0f);
    mouse.release(70.0f, 44.0f);
    // Two of the eleven ticks, so the press below meets a return that is still under way.
    f.joystick.stepReturn();
    f.joystick.stepReturn();
    ASSERT_TRUE(f.joystick.isReturning());
    f.reports.clear();
    mouse.press(44.0f, 18.0f);
    EXPECT_FALSE(f.joystick.isReturning());
    ASSERT_EQ(f.reports.size(), 1u);
    EXPECT_FALSE(f.reports[0].springBack);
    EXPECT_NEAR(f.reports[0].position.x, 0.0f, 1e-6f);
    EXPECT_NEAR(f.reports[0].position.y, 1.0f, 1e-6f);
}

TEST(SynthJoystick, AReleaseWhileTheKeyboardDrivesItDoesNotSpringBack)
{
    Fixture f;
    zavrin::test::MouseGesture mouse(f.joystick);
    mouse.press(70.0f, 44.0f);
    // The source changes between press and release, as when keys take over while the button is
    // still down. The release then must not pull the position away from them.
    f.joystick.source = JoystickUiSource::keyboard;
    mouse.release(70.0f, 44.0f);
    EXPECT_FALSE(f.joystick.isReturning());
}

TEST(SynthJoystick, ThePuckIsDrawnWhereTheOwnerSaysNotWhereThePointerIs)
{
    Fixture f;
    const auto& t = zavrin::ui::theme();
    // The pointer is full right, but the owner (an axis held by MIDI) says (-0.5, 0.5).
    f.joystick.onPositionChange = [&f](Vec2, JoystickUiSource, bool) {
        // Replaces the fixture's callback, so nothing is added to reports in this test. With a
        // travel of 26 the shown position lies 13 px left of the centre and 13 px above it.
        f.joystick.setShownPosition({-0.5f, 0.5f});
    };
    zavrin::test::MouseGesture mouse(f.joystick);
    mouse.press(70.0f, 44.0f);
    for (const float scale : {1.0f, 2.0f})
    {
        SCOPED_TRACE(scale);
        const juce::Image image = zavrin::test::paintComponent(f.joystick, scale);
        const juce::Point<float> face = colourCentroid(image, image.getBounds(), t.joystickPuck);
        // The image grows with the scale, so the centroid is divided by it before being compared
        // in component pixels: 44 - 13 = 31 on both axes.
        EXPECT_NEAR(face.x / scale, 44.0f - 13.0f, 1.0f);
        EXPECT_NEAR(face.y / scale, 44.0f - 13.0f, 1.0f);
    }
    mouse.release(70.0f, 44.0f);
}

TEST(SynthJoystick, PaintsWellOutlineArrowsAndPuckFromTheTheme)
{
    Fixture f;
    const auto& t = zavrin::ui::theme();
    const juce::Image image = zavrin::test::paintComponent(f.joystick, 1.0f);
    // The well: inside its radius the well colour, outside it nothing.
    EXPECT_EQ(zavrin::test::pixelAt(image, 22, 44), t.joystickWell);
    EXPECT_EQ(zavrin::test::pixelAt(image, 44, 66), t.joystickWell);
    // This corner pixel is about 60 px from the centre, well beyond the well radius of 42, so it
    // must stay fully transparent.
    EXPECT_EQ(zavrin::test::pixelAt(image, 1, 1).getAlpha(), 0);
    // The right arrow's tip region (a = 32: x 72..80 around y 44) is in the arrow colour.
    EXPECT_EQ(zavrin::test::pixelAt(image, 76, 44), t.joystickArrow);
    // The up arrow at the same distance as the right one: 44 - 32 = 12.
    EXPECT_EQ(zavrin::test::pixelAt(image, 44, 12), t.joystickArrow);
    // The centred puck: face in the puck colour, the rim around it in neither puck nor well colour.
    const juce::Point<float> face = colourCentroid(image, image.getBounds(), t.joystickPuck);
    EXPECT_NEAR(face.x, 44.0f, 0.6f);
    EXPECT_NEAR(face.y, 44.0f, 0.6f);
    // Nine pixels above the centre, still inside the puck's radius of 12 but past its face.
    const juce::Colour rim = zavrin::test::pixelAt(image, 44, 44 - 9);
    EXPECT_NE(rim, t.joystickPuck);
    EXPECT_NE(rim, t.joystickWell);
    // Outside the puck (radius 12) the well shows again.
    EXPECT_EQ(zavrin::test::pixelAt(image, 44 + 15, 44), t.joystickWell);
}

} // namespace
