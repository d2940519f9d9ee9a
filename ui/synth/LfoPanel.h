#pragma once

#include "app/processor/ZavrinAudioProcessor.h"
#include "ui/toolkit/Button.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zavrin::ui
{

// The LFO page: its LFO 1 and LFO 2 tabs over a labelled card until the LFO controls exist.
class LfoPanel : public juce::Component, private juce::Timer
{
public:
    explicit LfoPanel(ZavrinAudioProcessor& processor);
    ~LfoPanel() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    // 0 for LFO 1, 1 for LFO 2.
    std::function<void(int)> onLfoTabChosen;

    // Shows that LFO, remembers it in the processor and tells the window.
    void chooseTab(int tab);

    ZavrinAudioProcessor& processor;
    Button lfo1Tab{"LFO 1", ButtonSize::Small};
    Button lfo2Tab{"LFO 2", ButtonSize::Small};

private:
    void timerCallback() override {}
};

} // namespace zavrin::ui
