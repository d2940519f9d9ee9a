#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The one-line message card of the main window's notices. The window decides when it shows, fades
// and hides; the toast never takes a click from what lies beneath it.

namespace zavrin::ui
{

class ToastComponent : public juce::Component
{
public:
    ToastComponent();
    ~ToastComponent() override;

    void paint(juce::Graphics& g) override;

    // Shows a message at once, fully opaque: sized to the text, centred on the anchor area when there
    // is one, else centred 116 px above the parent's bottom edge.
    void layoutFor(const juce::String& newMessage);

    static constexpr int kHeight = 36;
    static constexpr int kDistanceFromBottom = 116;

    juce::String message;
    float elapsedSeconds = 0.0f; // advanced by the window's timer, which fades and hides from it
    bool held = false;           // while set, the window neither ages nor fades the toast
    juce::Rectangle<int> anchorArea;
};

} // namespace zavrin::ui
