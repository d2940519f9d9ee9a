#pragma once

#include "engine/core/Vec2.h"
#include "ui/toolkit/AuditableTarget.h"
#include "ui/toolkit/HoverTipTarget.h"
#include "ui/toolkit/rules/JoystickReturnAnimator.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace zavrin
{

// Who moves the on-screen joystick.
enum class JoystickUiSource : std::int32_t
{
    pointer = 0,
    keyboard = 1, // the arrow keys, driven by the side panel
};

} // namespace zavrin

namespace zavrin::ui
{

// The joystick's circles for a component of width x height: the well's radius and the distance the
// puck's centre may travel from the middle (the puck's radius 12 plus a margin of 4 inside the well).
// The travel radius is 0 or less below 37 px.
struct JoystickGeometry
{
    float centreX = 0.0f;
    float centreY = 0.0f;
    float wellRadius = 0.0f;
    float travelRadius = 0.0f;
};

JoystickGeometry joystickGeometry(float width, float height);

// The unit-disc position of a pointer at (px, py): x to the right, y upwards, clamped to length 1.
// A joystick too small to travel, or a pointer that is not finite, gives the centre: such a position
// must never reach the modulation sources as infinity or NaN.
Vec2 joystickPositionForPointer(const JoystickGeometry& geometry, float px, float py);

// The on-screen XY pad: a puck dragged inside a circular well that springs back to the centre when
// let go. It reports positions through one callback and draws the puck where its owner says
// (`setShownPosition`), so an axis held elsewhere (MIDI) shows where it really is.
class SynthJoystick : public juce::Component,
                      private juce::Timer,
                      public AuditableTarget,
                      public HoverTipTarget
{
public:
    SynthJoystick();
    ~SynthJoystick() override;

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;

    std::vector<GestureSlot> auditableSlots() const override;

    // Receives every new position with its source; the flag is true for a spring-back step.
    std::function<void(Vec2, JoystickUiSource, bool)> onPositionChange;

    void setShownPosition(Vec2 newPosition);
    // Springs back from `position` to the centre, one step of exactly 1/60 s every 16 ms.
    void startReturn();
    void stopReturn();
    bool isReturning() const { return isTimerRunning(); }

    // One spring-back step, as the 16 ms timer runs it.
    void stepReturn();

    static constexpr int kReturnTimerMs = 16;
    static constexpr float kReturnStepSeconds = 1.0f / 60.0f;
    static constexpr float kPuckRadius = 12.0f;

    Vec2 position;
    Vec2 shownPosition;
    JoystickUiSource source = JoystickUiSource::pointer;
    bool keyboardDragging = false;
    JoystickReturnAnimator returnAnimator;

private:
    void timerCallback() override;
    void movePointerTo(juce::Point<float> where);
};

} // namespace zavrin::ui
