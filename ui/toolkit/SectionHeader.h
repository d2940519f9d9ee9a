#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The title of a section of a settings page or synth panel, with a thin rule under it.

namespace zavrin::ui
{

class SectionHeader : public juce::Component
{
public:
    explicit SectionHeader(const juce::String& titleText);
    ~SectionHeader() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    juce::Label title;
    int spacingBelow = 16; // owners give the header a height of 25 + this, or less when less is free
    int indent = 0;        // left inset of the title; the rule is never indented
};

} // namespace zavrin::ui
