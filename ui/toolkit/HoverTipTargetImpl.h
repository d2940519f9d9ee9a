#pragma once

#include "ui/toolkit/HoverTip.h"
#include "ui/toolkit/HoverTipTarget.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>

// The hover logic behind HoverTipTarget. Kept in its own header so tests can drive it step by step
// with their own clock and pointer, without a display.

namespace zavrin::ui
{

class HoverTipTarget::Impl final : private juce::MouseListener, private juce::Timer
{
public:
    Impl(HoverTipTarget& owner, juce::Component& control);
    ~Impl() override;

    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    static constexpr int kTickMs = 40;
    static constexpr int kMargin = 4; // least distance between a card and the window's edge

    // The pointer entered or moved over the control or one of its children.
    void pointerArrived();
    // A button was pressed or the wheel turned over the control: no tip until the pointer leaves.
    void pressedOrWheeled();
    // The 40 ms step: shows the tip once the delay has passed, hides it once the pointer has left.
    void tick();
    // Shows the tip now, replacing any other tip on screen.
    void show();
    // Removes this target's tip, if it shows.
    void hide();

    HoverTipTarget& target;
    juce::Component::SafePointer<juce::Component> component;
    std::unique_ptr<HoverTip> tip;
    bool tracking = false;
    bool suppressed = false;
    std::uint32_t enteredAtMs = 0;

    // What the hover rules read from the outside world; tests replace them.
    std::function<std::uint32_t()> nowMs;
    std::function<bool(const juce::Component&)> isShowing;
    std::function<bool(const juce::Component&)> isPointerOver;

    // The target whose tip is on screen, in the whole process.
    static Impl* activeTip;

private:
    void startTracking();

    void mouseEnter(const juce::MouseEvent&) override;
    void mouseMove(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void timerCallback() override;
};

} // namespace zavrin::ui
