#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// One pad of a grid: its label and the glow the window drives. A press and a release with the mouse
// go to the grid through the two callbacks.
class PadButton : public juce::Component
{
public:
    PadButton(int index, juce::Colour accent);

    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseDoubleClick(const juce::MouseEvent& event) override;

    // Each change repaints the pad.
    void setLit(bool on);
    void setQueued(bool on);
    void setWaiting(bool on);
    void setGlowLevel(float level);
    void setLabel(const juce::String& text);

    const int index;
    const juce::Colour accent;
    juce::String label;
    bool lit = false;
    bool queued = false;
    bool waiting = false;
    float glowLevel = 0.0f;

    std::function<void(int, const juce::ModifierKeys&)> onPress;
    std::function<void(int)> onRelease;
    std::function<void(int)> onDoubleClick;
};
