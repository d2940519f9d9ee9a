/*
 * Checks a short message card: hidden and deaf to the mouse at first, then sized, placed and shown
 * by layoutFor(). The position depends on the anchor area set beforehand and, failing that, on the
 * parent's size; with neither, the card stays where it is. The last test paints the card and looks
 * for the outline, the fill and a centred message.
 */
#include "ui/toolkit/ToastComponent.h"

#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/Theme.h"
#include "support/ImageChecks.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zavrin::ui
{
namespace
{

// The width expected for a message: its text rounded up to whole pixels, plus 32 px of padding for
// both sides together.
int toastWidthFor(const juce::String& message)
{
    return int(std::ceil(sansFontPt(13.0f, 600).getStringWidthFloat(message))) + 32;
}

TEST(ToastComponent, StartsHiddenAndNeverTakesClicks)
{
    ToastComponent toast;
    EXPECT_FALSE(toast.isVisible());
    // Both start as true, so the false below must have been written by the call.
    bool self = true;
    bool children = true;
    toast.getInterceptsMouseClicks(self, children);
    EXPECT_FALSE(self);
    EXPECT_FALSE(children);
}

TEST(ToastComponent, LandsCentredOnTheAnchorOrAboveTheParentsBottom)
{
    const juce::String message = "Saved";
    const int width = toastWidthFor(message);
    struct Case
    {
        const char* name;
        juce::Rectangle<int> anchor;
        juce::Rectangle<int> expected;
    };
    // The toast is 36 px high. Over the anchor its centre is x = 100 + 150 and y = 100 + 100, so
    // the top is 200 - 18 = 182. Without a usable anchor it is centred on 1524 / 2 = 762, with its
    // top at 1082 - 80 - 36 = 966, which leaves 80 px below it.
    const Case cases[] = {
        {"anchored", {100, 100, 300, 200}, {100 + 150 - width / 2, 182, width, 36}},
        {"no anchor: bottom centre of the window", {}, {762 - width / 2, 966, width, 36}},
        {"an anchor without height counts as none", {100, 100, 300, 0}, {762 - width / 2, 966, width, 36}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        juce::Component window;
        window.setSize(1524, 1082);
        juce::Component other;
        window.addAndMakeVisible(other);
        ToastComponent toast;
        window.addChildComponent(toast);
        window.addAndMakeVisible(other); // on top until the toast shows
        toast.anchorArea = c.anchor;
        // Stands for a toast still faded from an earlier message; layoutFor() has to bring it back
        // to full opacity.
        toast.setAlpha(0.2f);
        toast.layoutFor(message);
        EXPECT_EQ(toast.getBounds(), c.expected);
        EXPECT_EQ(toast.message, message);
        EXPECT_TRUE(toast.isVisible());
        EXPECT_EQ(toast.getAlpha(), 1.0f);
        EXPECT_EQ(window.getIndexOfChildComponent(&toast), window.getNumChildComponents() - 1) << "in front";
    }

}

TEST(ToastComponent, WithoutParentOrAnchorKeepsItsPlace)
{
    ToastComponent toast;
    toast.setTopLeftPosition(40, 50);
    // Only the size changes here, as there is nothing to place the toast against.
    toast.layoutFor("Mapping saved");
    EXPECT_EQ(toast.getBounds(), juce::Rectangle<int>(40, 50, toastWidthFor("Mapping saved"), 36));
}

TEST(ToastComponent, PaintsACardWithOutlineAndCentredMessage)
{
    const Theme& t = theme();
    ToastComponent toast;
    toast.layoutFor("Preset saved");
    const juce::Image image = test::paintComponent(toast, 2.0f);
    // At scale 2 the card is 72 px high, so row 36 is its middle, away from the corners.
    EXPECT_EQ(test::pixelAt(image, 0, 36), t.border);
    EXPECT_EQ(test::pixelAt(image, 6, 36), t.cardFill);
    // The message's ink is centred.
    juce::Image ink(juce::Image::ARGB, image.getWidth(), image.getHeight(), true);
    // Starts 4 px in, 2 px at scale 1, to leave the outline out of the ink.
    for (int y = 4; y < image.getHeight() - 4; ++y)
        for (int x = 4; x < image.getWidth() - 4; ++x)
            if (image.getPixelAt(x, y) != t.cardFill)
                ink.setPixelAt(x, y, juce::Colours::white);
    const auto box = test::inkBounds(ink);
    ASSERT_FALSE(box.isEmpty());
    // The letters' shapes shift the ink a little, and this text has no descenders to balance its
    // capital, so the vertical tolerance is wider.
    EXPECT_NEAR(box.getCentreX(), image.getWidth() / 2, 3);
    EXPECT_NEAR(box.getCentreY(), image.getHeight() / 2, 4);
}

} // namespace
} // namespace zavrin::ui
