/*
 * Checks the layout, painting and title label of SectionHeader. The title shrinks by the indent
 * while the rule below it keeps the full width of the header.
 */
#include "ui/toolkit/SectionHeader.h"

#include "ui/toolkit/Theme.h"
#include "support/ImageChecks.h"

#include <gtest/gtest.h>

namespace zavrin::ui
{
namespace
{

TEST(SectionHeader, TitleIsIndentedButTheRuleSpansTheFullWidth)
{
    struct Case
    {
        const char* name;
        int width;
        int indent;
        juce::Rectangle<int> title;
    };
    // The title's width is the header's less the indent, never below zero: 300 - 24 gives 276,
    // while 20 - 24 gives 0 with x still at 24.
    const Case cases[] = {
        {"no indent", 300, 0, {0, 0, 300, 18}},
        {"indented", 300, 24, {24, 0, 276, 18}},
        {"narrower than its indent", 20, 24, {24, 0, 0, 18}},
        {"no width", 0, 0, {0, 0, 0, 18}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SectionHeader header("Voice 1");
        header.indent = c.indent;
        header.setSize(c.width, 41);
        EXPECT_EQ(header.title.getBounds(), c.title);
        if (c.width == 0)
            continue;
        // Calling paint() directly leaves out child components, so the title label adds no ink and
        // the rule, 1 px high at y 24, is all that inkBounds can find.
        const juce::Image image = test::paintImage(c.width, 41, 1.0f, [&](juce::Graphics& g) { header.paint(g); });
        EXPECT_EQ(test::inkBounds(image), juce::Rectangle<int>(0, 24, c.width, 1));
        EXPECT_EQ(test::pixelAt(image, c.width - 1, 24), theme().textTertiary);
    }
}

TEST(SectionHeader, TitleIsTheThemesTertiaryTextNeverSqueezed)
{
    SectionHeader header("Filter envelope");
    EXPECT_EQ(header.title.getText(), "Filter envelope");
    EXPECT_EQ(header.title.findColour(juce::Label::textColourId), theme().textTertiary);
    EXPECT_EQ(header.title.getMinimumHorizontalScale(), 1.0f);
    EXPECT_EQ(header.title.getJustificationType(), juce::Justification(juce::Justification::centredLeft));
    EXPECT_TRUE(header.title.isVisible());
    EXPECT_EQ(header.title.getParentComponent(), &header);
    EXPECT_EQ(header.spacingBelow, 16);
}

} // namespace
} // namespace zavrin::ui
