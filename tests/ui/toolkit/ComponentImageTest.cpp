/*
 * Checks that renderComponentImage draws a component with its visible children into an image
 * scaled from its size. A solid red child on an empty parent makes the painted area easy to
 * measure.
 */
#include "ui/toolkit/ComponentImage.h"

#include "support/ImageChecks.h"

#include <gtest/gtest.h>

namespace zavrin::ui
{
namespace
{

struct Filled : juce::Component
{
    explicit Filled(juce::Colour colour) : colour(colour) {}
    void paint(juce::Graphics& g) override { g.fillAll(colour); }
    juce::Colour colour;
};

TEST(ComponentImage, PaintsTheComponentAndItsChildrenAtTheScale)
{
    juce::Component parent;
    parent.setSize(40, 20);
    Filled child(juce::Colours::red);
    child.setBounds(10, 5, 10, 10);
    parent.addAndMakeVisible(child);

    struct Case
    {
        float scale;
        juce::Rectangle<int> size;
        juce::Rectangle<int> ink;
    };
    // At 1.5 the child spans y 7.5 to 22.5, and the partly covered rows count, so the ink runs
    // from 7 to 23, a height of 16.
    const Case cases[] = {
        {1.0f, {0, 0, 40, 20}, {10, 5, 10, 10}},
        {2.0f, {0, 0, 80, 40}, {20, 10, 20, 20}},
        {1.5f, {0, 0, 60, 30}, {15, 7, 15, 16}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.scale);
        const juce::Image image = renderComponentImage(parent, c.scale);
        EXPECT_EQ(image.getBounds(), c.size);
        EXPECT_EQ(test::inkBounds(image, 0), c.ink);
        EXPECT_EQ(test::pixelAt(image, c.ink.getCentreX(), c.ink.getCentreY()), juce::Colours::red);
        EXPECT_EQ(test::pixelAt(image, 1, 1).getAlpha(), 0);
    }

    // The parent paints nothing itself, so hiding the child must leave the image empty.
    child.setVisible(false);
    EXPECT_TRUE(test::inkBounds(renderComponentImage(parent, 2.0f)).isEmpty());
}

} // namespace
} // namespace zavrin::ui
