#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A clearly named stand-in for a panel or dialog of the main window that is not built yet: it takes
// the place (and the stacking position) the real component will take and paints only its name, so
// that the window can be composed, laid out and looked at before every part exists.

class PendingPanel : public juce::Component
{
public:
    explicit PendingPanel(const juce::String& partName);
    void paint(juce::Graphics& g) override;
};
