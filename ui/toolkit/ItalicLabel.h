#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A caption of word-wrapped slanted text with an optional bold heading line. The embedded family has
// no italic face, so each glyph of the regular face is sheared about its own baseline.

namespace zavrin::ui
{

// How many lines a text takes when wrapped to a width by the platform layout; at least 1, also for
// an empty text.
int wrappedLineCount(const juce::Font& font, const juce::String& text, int width);

class ItalicLabel : public juce::Component
{
public:
    ItalicLabel();
    ~ItalicLabel() override;

    void paint(juce::Graphics& g) override;

    // The height that shows the heading and every wrapped line of the body at this width.
    int preferredHeightForWidth(int width) const;

    // How far the top of a glyph leans right, as a share of its height above the baseline.
    static constexpr float kShear = 0.16f;

    juce::String text;
    juce::String heading;
    juce::Font font;
    juce::Colour colour{juce::Colours::white};
    juce::Justification justification{juce::Justification::centredLeft};
};

} // namespace zavrin::ui
