#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Mouse gestures made of synthesised juce::MouseEvents and handed straight to a component's
// handlers, so controls are driven without a window or a display:
//
//     zavrin::test::MouseGesture mouse(knob);
//     mouse.press(20, 100);
//     mouse.drag(20, 50, juce::ModifierKeys::shiftModifier);
//     mouse.release(20, 50);
//
// Positions are in the component's own coordinates; the left button is always held while pressed.

namespace zavrin::test
{

class MouseGesture
{
public:
    explicit MouseGesture(juce::Component& target) : component(target) {}

    void press(float x, float y, int modifiers = 0)
    {
        downAt = {x, y};
        downTime = juce::Time::getCurrentTime();
        dragged = false;
        component.mouseDown(event(x, y, modifiers | juce::ModifierKeys::leftButtonModifier, 1));
    }

    void drag(float x, float y, int modifiers = 0)
    {
        dragged = true;
        component.mouseDrag(event(x, y, modifiers | juce::ModifierKeys::leftButtonModifier, 1));
    }

    void release(float x, float y, int modifiers = 0) { component.mouseUp(event(x, y, modifiers, 1)); }

    // The double-click event alone; JUCE sends it between the second press and its release.
    void doubleClick(float x, float y)
    {
        component.mouseDoubleClick(event(x, y, juce::ModifierKeys::leftButtonModifier, 2));
    }

private:
    juce::MouseEvent event(float x, float y, int modifiers, int clicks) const
    {
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {x, y},
                                juce::ModifierKeys(modifiers), juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                                juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
                                &component, &component, juce::Time::getCurrentTime(), downAt, downTime, clicks,
                                dragged);
    }

    juce::Component& component;
    juce::Point<float> downAt;
    juce::Time downTime;
    bool dragged = false;
};

} // namespace zavrin::test
