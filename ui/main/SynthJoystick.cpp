/*
 * Turns pointer positions into a unit-disc position, reports it through `onPositionChange` and
 * draws the puck. A press or drag sets both `position` and `shownPosition`; letting go starts a
 * timer whose steps bring both back to the centre and report on the way. `setShownPosition`
 * changes the drawing alone, so an outside value can be displayed without being reported back or
 * altering where a return starts.
 */
#include "ui/main/SynthJoystick.h"

#include "ui/toolkit/Theme.h"

#include <algorithm>
#include <cmath>

namespace zavrin::ui
{

JoystickGeometry joystickGeometry(float width, float height)
{
    JoystickGeometry g;
    g.centreX = width / 2.0f;
    g.centreY = height / 2.0f;
    // A 100 x 100 component gives a well radius of 48 and a travel radius of 48 - 16 = 32; at 36
    // px the travel is exactly 0.
    g.wellRadius = std::min(width, height) / 2.0f - 2.0f;
    g.travelRadius = g.wellRadius - (SynthJoystick::kPuckRadius + 4.0f);
    return g;
}

Vec2 joystickPositionForPointer(const JoystickGeometry& geometry, float px, float py)
{
    const float t = geometry.travelRadius;
    // Written as a negated comparison so that NaN is caught along with zero and negative radii,
    // before the divisions below.
    if (!(t > 0.0f) || !std::isfinite(t))
        return {};
    // Screen y grows downwards, hence the minus sign. With centre 50 and travel 32, a pointer at x
    // = 98 gives 1.5, which the length limit below brings back to 1.
    Vec2 v{(px - geometry.centreX) / t, -(py - geometry.centreY) / t};
    if (!std::isfinite(v.x) || !std::isfinite(v.y))
        return {};
    const float length = std::hypot(v.x, v.y);
    if (length > 1.0f)
    {
        v.x /= length;
        v.y /= length;
    }
    return v;
}

SynthJoystick::SynthJoystick() = default;

SynthJoystick::~SynthJoystick()
{
    stopTimer();
}

std::vector<GestureSlot> SynthJoystick::auditableSlots() const
{
    return {GestureSlot::Main};
}

void SynthJoystick::mouseDown(const juce::MouseEvent& event)
{
    // A return still running would move the puck away from under the pointer at its next tick.
    stopTimer();
    source = JoystickUiSource::pointer;
    movePointerTo(event.position);
}

void SynthJoystick::mouseDrag(const juce::MouseEvent& event)
{
    source = JoystickUiSource::pointer;
    movePointerTo(event.position);
}

void SynthJoystick::mouseUp(const juce::MouseEvent&)
{
    completeGesture(GestureSlot::Main, InputOrigin::Mouse);
    // The source is tested at release, so if it was switched to the keyboard during the drag, no
    // return starts here.
    if (source != JoystickUiSource::keyboard)
        startReturn();
}

void SynthJoystick::movePointerTo(juce::Point<float> where)
{
    const Vec2 v = joystickPositionForPointer(
        joystickGeometry(static_cast<float>(getWidth()), static_cast<float>(getHeight())), where.x, where.y);
    position = v;
    shownPosition = v;
    repaint();
    if (onPositionChange)
        onPositionChange(v, source, false);
}

void SynthJoystick::setShownPosition(Vec2 newPosition)
{
    // The window's poll shows the axes every tick; only a move needs drawing.
    if (newPosition.x == shownPosition.x && newPosition.y == shownPosition.y)
        return;
    shownPosition = newPosition;
    repaint();
}

void SynthJoystick::startReturn()
{
    // Starts from `position`, not `shownPosition`, which may be displaying an axis held elsewhere.
    returnAnimator.start(position.x, position.y);
    startTimer(kReturnTimerMs);
}

void SynthJoystick::stopReturn()
{
    stopTimer();
}

void SynthJoystick::timerCallback()
{
    stepReturn();
}

void SynthJoystick::stepReturn()
{
    // A fixed step per tick, not the time that really passed: a return always takes the same number
    // of ticks however late the timer fires.
    const Vec2 p = returnAnimator.advance(kReturnStepSeconds);
    // Updated at every step, so a return that is stopped and started again continues from where
    // the puck had got to.
    position = p;
    shownPosition = p;
    repaint();
    if (onPositionChange)
        onPositionChange(p, source, true);
    // Tested after the callback, so the final step is reported too, while `isReturning` is still
    // true.
    if (!returnAnimator.isActive())
        stopTimer();
}

void SynthJoystick::paint(juce::Graphics& g)
{
    const Theme& t = theme();
    const JoystickGeometry geo =
        joystickGeometry(static_cast<float>(getWidth()), static_cast<float>(getHeight()));
    const float cx = geo.centreX;
    const float cy = geo.centreY;
    const float r = geo.wellRadius;
    if (r > 0.0f)
    {
        const juce::Rectangle<float> well(cx - r, cy - r, 2.0f * r, 2.0f * r);
        g.setColour(t.joystickWell);
        g.fillEllipse(well);
        g.setColour(t.hairline);
        g.drawEllipse(well, 1.0f);
    }

    // The arrows' centres lie 10 px inside the well's edge and their tips 4 px further out: with
    // radius 48, the top tip is 42 px above the centre and its base 34 px.
    const float a = r - 10.0f;
    juce::Path arrows;
    arrows.addTriangle(cx, cy - a - 4.0f, cx + 4.0f, cy - a + 4.0f, cx - 4.0f, cy - a + 4.0f);
    arrows.addTriangle(cx, cy + a + 4.0f, cx - 4.0f, cy + a - 4.0f, cx + 4.0f, cy + a - 4.0f);
    arrows.addTriangle(cx - a - 4.0f, cy, cx - a + 4.0f, cy - 4.0f, cx - a + 4.0f, cy + 4.0f);
    arrows.addTriangle(cx + a + 4.0f, cy, cx + a - 4.0f, cy + 4.0f, cx + a - 4.0f, cy - 4.0f);
    g.setColour(t.joystickArrow);
    g.fillPath(arrows);

    // In a component too small for travel, a negative radius would move the puck the wrong way; 0
    // keeps it in the middle.
    const float travel = std::max(0.0f, geo.travelRadius);
    const float sx = std::isfinite(shownPosition.x) ? shownPosition.x : 0.0f;
    const float sy = std::isfinite(shownPosition.y) ? shownPosition.y : 0.0f;
    const juce::Point<float> p(cx + sx * travel, cy - sy * travel);
    g.setColour(t.joystickPuck);
    g.fillEllipse(p.x - kPuckRadius, p.y - kPuckRadius, 2.0f * kPuckRadius, 2.0f * kPuckRadius);
    // A 7 px line around the circle of diameter 17 covers the ring between radii 5 and 12, leaving a
    // flat face of radius 5 in the middle.
    g.setGradientFill(juce::ColourGradient(t.joystickPuckRimTop, p.x, p.y - kPuckRadius,
                                           t.joystickPuckRimBottom, p.x, p.y + kPuckRadius, false));
    g.drawEllipse(p.x - 8.5f, p.y - 8.5f, 17.0f, 17.0f, 7.0f);
}

} // namespace zavrin::ui
