/*
 * Checks wrapping, preferred height, mouse handling and painting of an italic label with an
 * optional heading of weight 700. Expected sizes are computed from the same font calls instead of
 * being written as pixels, so they follow whichever font the platform supplies. The paint tests
 * set text and size first, render the label to an image and then measure the ink in it.
 */
#include "ui/toolkit/ItalicLabel.h"

#include "ui/toolkit/Fonts.h"
#include "support/ImageChecks.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zavrin::ui
{
namespace
{

TEST(ItalicLabel, WrappedLineCountFollowsThePlatformLayout)
{
    const juce::Font font = sansFontPt(13.0f, 400);
    // Rounding up and adding 4 px in the cases leaves room for exactly two words: the third word
    // of "Chord bank phrase" needs a second line, and three pairs of words need three.
    const int twoWords = int(std::ceil(font.getStringWidthFloat("Chord bank")));
    struct Case
    {
        const char* name;
        juce::String text;
        int width;
        int lines;
    };
    const Case cases[] = {
        {"empty", "", 100, 1},
        {"empty in no width", "", 0, 1},
        {"fits", "Chord bank", twoWords + 4, 1},
        {"breaks between words", "Chord bank phrase", twoWords + 4, 2},
        {"line break", "Chord\nbank", 500, 2},
        {"three lines", "Chord bank Chord bank Chord bank", twoWords + 4, 3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(wrappedLineCount(font, c.text, c.width), c.lines);
    }
    // A single word wider than the width is broken by the layout, never lost.
    EXPECT_GE(wrappedLineCount(font, "Supercalifragilistic", 30), 2);
}

TEST(ItalicLabel, PreferredHeightCountsHeadingAndWrappedLines)
{
    ItalicLabel label;
    // A label with neither heading nor text wants no height at all, although wrappedLineCount
    // gives 1 for an empty string.
    EXPECT_EQ(label.preferredHeightForWidth(200), 0);
    const int headingHeight = juce::roundToInt(sansFont(label.font.getHeight(), 700).getHeight());
    label.heading = "Tip";
    EXPECT_EQ(label.preferredHeightForWidth(200), headingHeight + 4);
    label.text = "Chord bank Chord bank Chord bank";
    const int width = int(std::ceil(label.font.getStringWidthFloat("Chord bank"))) + 4;
    // The three lines are multiplied before rounding: a font height of 17.4 gives 52, while
    // rounding each line first would give 51.
    EXPECT_EQ(label.preferredHeightForWidth(width), juce::roundToInt(3.0f * label.font.getHeight()) + headingHeight + 4);
    label.heading = {};
    EXPECT_EQ(label.preferredHeightForWidth(width), juce::roundToInt(3.0f * label.font.getHeight()));
}

TEST(ItalicLabel, IgnoresClicksAndPaintsNothingWithoutText)
{
    ItalicLabel label;
    bool self = true;
    bool children = true;
    label.getInterceptsMouseClicks(self, children);
    EXPECT_FALSE(self);
    EXPECT_FALSE(children);
    label.setSize(200, 60);
    EXPECT_TRUE(test::inkBounds(test::paintComponent(label, 1.0f)).isEmpty());
}

TEST(ItalicLabel, HeadingOnlyStaysAtTheTopAndABodyAloneIsCentred)
{
    ItalicLabel heading;
    heading.heading = "Heading";
    heading.setSize(200, 100);
    const auto headingInk = test::inkBounds(test::paintComponent(heading, 1.0f));
    ASSERT_FALSE(headingInk.isEmpty());
    EXPECT_LE(headingInk.getBottom(), juce::roundToInt(sansFont(heading.font.getHeight(), 700).getHeight()));

    ItalicLabel body;
    body.text = "one line of body";
    body.setSize(300, 100);
    const auto bodyInk = test::inkBounds(test::paintComponent(body, 1.0f));
    ASSERT_FALSE(bodyInk.isEmpty());
    // The line box is centred; its ink sits within that box.
    const int lineHeight = juce::roundToInt(body.font.getHeight());
    // With a line height of 20 the box runs from row 40 to row 60.
    const int boxTop = (100 - lineHeight) / 2;
    EXPECT_GE(bodyInk.getY(), boxTop);
    EXPECT_LE(bodyInk.getBottom(), boxTop + lineHeight);
    EXPECT_GT(bodyInk.getY(), 30);
}

TEST(ItalicLabel, GlyphsLeanRightByAShareOfTheirHeight)
{
    ItalicLabel label;
    label.font = sansFontPt(60.0f, 400);
    label.text = "l";
    label.setSize(100, 100);
    const juce::Image image = test::paintComponent(label, 1.0f);
    const auto ink = test::inkBounds(image, 128);
    ASSERT_GT(ink.getHeight(), 30);
    const auto leftEdgeOfRow = [&](int y) {
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getAlpha() > 128)
                return x;
        return -1;
    };
    const int top = leftEdgeOfRow(ink.getY() + 2);
    const int bottom = leftEdgeOfRow(ink.getBottom() - 3);
    // The sampled rows lie at ink top + 2 and ink bottom - 3, so they are height - 5 rows apart:
    // ink 60 px high is compared over 55 rows.
    const float expected = ItalicLabel::kShear * float(ink.getHeight() - 5);
    EXPECT_NEAR(float(top - bottom), expected, 2.0f);
}

} // namespace
} // namespace zavrin::ui
