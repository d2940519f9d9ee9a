/*
 * Shows a section title as a child label in the top 18 pixels and paints a one-pixel rule across
 * the full width below it.
 */
#include "ui/toolkit/SectionHeader.h"

#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/Theme.h"

#include <algorithm>

namespace zavrin::ui
{

SectionHeader::SectionHeader(const juce::String& titleText) : title({}, titleText)
{
    title.setFont(sansFontPt(14.0f, 600));
    title.setColour(juce::Label::textColourId, theme().textTertiary);
    title.setJustificationType(juce::Justification::centredLeft);
    // Titles are cut short rather than squeezed.
    title.setMinimumHorizontalScale(1.0f);
    addAndMakeVisible(title);
}

SectionHeader::~SectionHeader() = default;

void SectionHeader::paint(juce::Graphics& g)
{
    g.setColour(theme().textTertiary);
    // The rule fills pixel row 24, so a header less than 25 pixels high shows none.
    g.fillRect(0, 24, getWidth(), 1);
}

void SectionHeader::resized()
{
    // A header narrower than its indent gives the title no width rather than a negative one.
    title.setBounds(indent, 0, std::max(0, getWidth() - indent), 18);
}

} // namespace zavrin::ui
