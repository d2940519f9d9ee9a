/*
 * Checks a knob whose caption line turns into a value readout while the knob is dragged. Mouse
 * gestures go to the inner knob; the widget reports them through its callbacks, formats the value
 * into its label and, on release, starts a wait after which the caption returns. The layout test
 * passes fixed text widths to free functions and so needs no font, while widget tests measure the
 * caption with measuredWidth. The revert is fired by hand through KnobWithLabelTestAccess, except
 * in the last test, which lets the real timer run.
 */
#include "ui/toolkit/KnobWithLabel.h"

#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/Theme.h"

#include "support/ImageChecks.h"
#include "support/MessageLoop.h"
#include "support/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zavrin::ui
{

// Reaches the widget's private revert timer, so the 2000 ms wait is checked without waiting.
struct KnobWithLabelTestAccess
{
    static bool revertPending(const KnobWithLabel& widget) { return widget.isTimerRunning(); }
    static int revertIntervalMs(const KnobWithLabel& widget) { return widget.getTimerInterval(); }
    // Runs the callback directly and leaves the timer itself alone, so a revertPending of false
    // afterwards shows that the callback stopped it.
    static void fireRevert(KnobWithLabel& widget) { widget.timerCallback(); }
};

namespace
{

using Access = KnobWithLabelTestAccess;
using test::MouseGesture;

const juce::String kWideCaption = "FILTER CUTOFF";

juce::String percent(float v)
{
    // Rounding to whole percent absorbs float error in the dragged value, so 0.7 reads "70 %" even
    // when it is stored slightly lower.
    return juce::String(juce::roundToInt(v * 100.0f)) + " %";
}

// The caption's width in whole pixels, measured in the caption's own font.
int measuredWidth(const juce::String& text, float pointSize)
{
    // Weight 600 and the extra kerning of 0.08 have to match the widget's caption font, because
    // the tests compare this result with label widths exactly.
    return int(std::ceil(sansFontPt(pointSize, 600).withExtraKerningFactor(0.08f).getStringWidthFloat(text)));
}

TEST(KnobWithLabel, LayoutPlacesKnobAndCaption)
{
    struct Case
    {
        const char* name;
        int width, height;
        KnobSize size;
        int placement;
        int textWidth;
        juce::Rectangle<int> knob;
        juce::Rectangle<int> caption;
    };
    // Below the knob, the caption is as wide as the larger of text and widget, and each half is
    // truncated before subtracting: width 44 and text 61 give 22 - 30 = -8, and the knob gets 22 -
    // 21 = 1. To the left, the knob sits flush right at 150 - 82 = 68 and the caption is centred
    // on its height: 9 + 41 - 8 = 42.
    const Case cases[] = {
        {"small, caption wider than the widget", 43, 59, KnobSize::Small, 0, 60, {0, 0, 43, 43}, {-9, 43, 60, 16}},
        {"small, caption narrower", 43, 59, KnobSize::Small, 0, 30, {0, 0, 43, 43}, {0, 43, 43, 16}},
        {"odd halves are truncated", 44, 59, KnobSize::Small, 0, 61, {1, 0, 43, 43}, {-8, 43, 61, 16}},
        {"medium has a gap and a shorter line", 55, 71, KnobSize::Medium, 0, 20, {0, 0, 55, 55}, {0, 57, 55, 14}},
        {"large centred in a wider widget", 100, 98, KnobSize::Large, 0, 60, {9, 0, 82, 82}, {0, 82, 100, 16}},
        {"large, caption to the left", 150, 82, KnobSize::Large, 1, 60, {68, 0, 82, 82}, {0, 33, 60, 16}},
        {"caption to the left, knob centred vertically", 150, 100, KnobSize::Large, 1, 60, {68, 9, 82, 82},
         {0, 42, 60, 16}},
        {"an unknown size is as large as Large", 82, 98, KnobSize(7), 0, 10, {0, 0, 82, 82}, {0, 82, 82, 16}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const KnobSizeMetrics metrics = knobSizeMetrics(c.size);
        const auto knob = layoutKnobBounds(c.width, c.height, c.size, c.placement);
        EXPECT_EQ(knob, c.knob);
        EXPECT_EQ(layoutKnobCaption(knob, c.width, c.placement, c.textWidth, metrics.captionGap, metrics.captionHeight),
                  c.caption);
    }
}

TEST(KnobWithLabel, SizesSetTheKnobAndCaptionMetrics)
{
    struct Case
    {
        KnobSize size;
        int diameter, gap, height;
        float fontPt;
    };
    const Case cases[] = {
        {KnobSize::Small, 43, 0, 16, 8.0f},
        {KnobSize::Large, 82, 0, 16, 8.0f},
        {KnobSize::Medium, 55, 2, 14, 12.0f},
        {KnobSize(9), 82, 0, 16, 8.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(int(c.size));
        KnobWithLabel widget("RATE", {}, c.size);
        EXPECT_EQ(widget.knob.size, c.size);
        // No setSize has run yet, so the constructor itself has to give the knob its diameter.
        EXPECT_EQ(widget.knob.getBounds(), juce::Rectangle<int>(0, 0, c.diameter, c.diameter));
        EXPECT_EQ(widget.captionGap, c.gap);
        EXPECT_EQ(widget.captionHeight, c.height);
        EXPECT_FLOAT_EQ(widget.captionFontPt, c.fontPt);
        EXPECT_EQ(widget.label.getText(), "RATE");
        EXPECT_TRUE(widget.knob.isVisible());
        EXPECT_TRUE(widget.label.isVisible());
        // A juce::Label squeezes text horizontally down to this scale when it does not fit; 1
        // turns that off, so a wide caption keeps its glyph widths.
        EXPECT_FLOAT_EQ(widget.label.getMinimumHorizontalScale(), 1.0f);
    }
}

TEST(KnobWithLabel, CaptionBoundsAndPreferredWidthComeFromTheMeasuredCaption)
{
    const int t = measuredWidth(kWideCaption, 8.0f);
    ASSERT_GT(t, 43) << "the caption must be wider than a small knob for this test";

    KnobWithLabel below(kWideCaption, {}, KnobSize::Small);
    below.setSize(43, 59);
    // This is 43 / 2 - t / 2 with both halves truncated: a caption of 91 px starts at 21 - 45 =
    // -24 and overhangs the widget on both sides.
    EXPECT_EQ(below.label.getBounds(), juce::Rectangle<int>(21 - t / 2, 43, t, 16));
    EXPECT_EQ(below.preferredWidth(), t);

    KnobWithLabel narrow("LFO", {}, KnobSize::Small);
    EXPECT_EQ(narrow.preferredWidth(), 43);

    KnobWithLabel left(kWideCaption, {}, KnobSize::Large);
    // Set before setSize, whose resize then places knob and caption for the new placement.
    left.captionPlacement = 1;
    EXPECT_EQ(left.preferredWidth(), 82 + t + 8);
    left.setSize(left.preferredWidth(), 82);
    EXPECT_EQ(left.knob.getBounds(), juce::Rectangle<int>(t + 8, 0, 82, 82));
    EXPECT_EQ(left.label.getBounds(), juce::Rectangle<int>(0, 33, t, 16));

    // The preferred width follows the caption, not a wider readout.
    left.formatter = [](float) { return juce::String("A MUCH LONGER READOUT TEXT"); };
    // No resize follows, so showReadout itself has to lay the label out again for the longer text.
    left.showReadout();
    EXPECT_EQ(left.preferredWidth(), 82 + t + 8);
    EXPECT_GT(left.label.getWidth(), t);
}

TEST(KnobWithLabel, ReadoutFollowsTheDragAndRevertsAfterTwoSeconds)
{
    KnobWithLabel widget("CUTOFF", percent, KnobSize::Medium);
    widget.setSize(55, 71);
    std::vector<std::pair<std::string, float>> calls;
    widget.onDragStart = [&](float v) { calls.emplace_back("start", v); };
    widget.onValueChange = [&](float v) { calls.emplace_back("change", v); };
    widget.onDragEnd = [&](float v) { calls.emplace_back("end", v); };

    MouseGesture mouse(widget.knob);
    // Dragging up raises the value by 1 per 200 px: from 0.5 at y 100, y 90 gives 0.55 and y 60
    // gives 0.7. The press alone shows the readout without reporting a change.
    mouse.press(27, 100);
    EXPECT_TRUE(widget.readoutShowing);
    EXPECT_EQ(widget.label.getText(), "50 %");
    mouse.drag(27, 90);
    EXPECT_EQ(widget.label.getText(), "55 %");
    mouse.drag(27, 60);
    EXPECT_EQ(widget.label.getText(), "70 %");
    // The line is as wide as its text or the widget and stays centred.
    EXPECT_EQ(widget.label.getY(), 57);
    mouse.release(27, 60);

    const std::vector<std::pair<std::string, float>> expected = {
        {"start", 0.5f}, {"change", 0.55f}, {"change", 0.7f}, {"end", 0.7f}};
    ASSERT_EQ(calls.size(), expected.size());
    for (size_t i = 0; i < calls.size(); ++i)
    {
        EXPECT_EQ(calls[i].first, expected[i].first);
        EXPECT_NEAR(calls[i].second, expected[i].second, 1e-6f);
    }

    // Kept after the release until the 2000 ms timer fires, then the caption returns.
    EXPECT_TRUE(widget.readoutShowing);
    EXPECT_EQ(widget.label.getText(), "70 %");
    EXPECT_TRUE(Access::revertPending(widget));
    EXPECT_EQ(Access::revertIntervalMs(widget), 2000);
    Access::fireRevert(widget);
    EXPECT_FALSE(widget.readoutShowing);
    EXPECT_EQ(widget.label.getText(), "CUTOFF");
    EXPECT_FALSE(Access::revertPending(widget));
    EXPECT_EQ(widget.label.getWidth(), 55);
}

TEST(KnobWithLabel, NewPressKeepsTheReadoutAndStopsThePendingRevert)
{
    KnobWithLabel widget("CUTOFF", percent, KnobSize::Small);
    MouseGesture mouse(widget.knob);
    mouse.press(20, 100);
    mouse.drag(20, 80);
    mouse.release(20, 80);
    ASSERT_TRUE(Access::revertPending(widget));

    mouse.press(20, 80);
    // A revert left running would bring the caption back while the button is still held.
    EXPECT_FALSE(Access::revertPending(widget));
    EXPECT_TRUE(widget.readoutShowing);
    EXPECT_EQ(widget.label.getText(), "60 %");
    mouse.release(20, 80);
    EXPECT_TRUE(Access::revertPending(widget));
}

TEST(KnobWithLabel, ReadoutWithoutFormatterIsEmptyAndDoubleClickShowsTheDefault)
{
    KnobWithLabel bare("MIX", {}, KnobSize::Small);
    MouseGesture bareMouse(bare.knob);
    bareMouse.press(20, 100);
    bareMouse.drag(20, 90);
    EXPECT_TRUE(bare.readoutShowing);
    EXPECT_EQ(bare.label.getText(), "");
    bareMouse.release(20, 90);

    KnobWithLabel widget("MIX", percent, KnobSize::Small);
    widget.knob.value = 0.9f;
    widget.knob.defaultValue = 0.25f;
    MouseGesture mouse(widget.knob);
    mouse.doubleClick(20, 20);
    // The double click resets 0.9 to the default 0.25 and starts the same wait as a release, so
    // the readout does not stay up.
    EXPECT_EQ(widget.label.getText(), "25 %");
    EXPECT_TRUE(Access::revertPending(widget));
    Access::fireRevert(widget);
    EXPECT_EQ(widget.label.getText(), "MIX");
}

TEST(KnobWithLabel, ReadoutUpdatesAndRebindingControlTheCaptionLine)
{
    KnobWithLabel widget("DRIVE", percent, KnobSize::Small);
    widget.setSize(43, 59);

    // While the caption shows, an attachment's update changes nothing.
    widget.knob.value = 0.8f;
    widget.updateReadoutText();
    EXPECT_FALSE(widget.readoutShowing);
    EXPECT_EQ(widget.label.getText(), "DRIVE");

    widget.showReadout();
    EXPECT_EQ(widget.label.getText(), "80 %");
    widget.knob.value = 0.3f;
    widget.updateReadoutText();
    EXPECT_EQ(widget.label.getText(), "30 %");

    // Rebinding in the middle of a readout shows the new caption at once and drops the revert.
    MouseGesture mouse(widget.knob);
    mouse.press(20, 100);
    mouse.release(20, 100);
    // A press and release without movement also starts the wait, which gives the rebinding a
    // pending revert to cancel.
    ASSERT_TRUE(Access::revertPending(widget));
    widget.setCaptionAndFormatter(kWideCaption, [](float) { return juce::String("x"); });
    EXPECT_FALSE(widget.readoutShowing);
    EXPECT_FALSE(Access::revertPending(widget));
    EXPECT_EQ(widget.label.getText(), kWideCaption);
    EXPECT_EQ(widget.label.getWidth(), measuredWidth(kWideCaption, 8.0f));
    widget.showReadout();
    EXPECT_EQ(widget.label.getText(), "x");
}

TEST(KnobWithLabel, TipAnchorCoversKnobAndCaptionWithinTheWidget)
{
    KnobWithLabel below(kWideCaption, {}, KnobSize::Small);
    below.setSize(43, 59);
    EXPECT_EQ(below.hoverTipAnchorBounds(), juce::Rectangle<int>(0, 0, 43, 59));
    below.setSize(60, 80);
    // The height is 43 + 16 = 59, not 80: the free space under the caption does not belong to the
    // anchor.
    EXPECT_EQ(below.hoverTipAnchorBounds(), juce::Rectangle<int>(0, 0, 60, 59));

    KnobWithLabel left("RATE", {}, KnobSize::Large);
    left.captionPlacement = 1;
    left.setSize(left.preferredWidth() + 10, 100);
    const auto caption = left.label.getBounds();
    EXPECT_EQ(left.hoverTipAnchorBounds(), juce::Rectangle<int>(caption.getX(), 9, left.getWidth() - caption.getX(), 82));

    // An empty caption has no width and is left out.
    KnobWithLabel empty("", {}, KnobSize::Large);
    empty.captionPlacement = 1;
    empty.setSize(120, 82);
    EXPECT_EQ(empty.label.getWidth(), 0);
    // Only the knob remains, flush right at 120 - 82 = 38.
    EXPECT_EQ(empty.hoverTipAnchorBounds(), juce::Rectangle<int>(38, 0, 82, 82));

    // Nothing inside the widget: empty.
    KnobWithLabel none("RATE", {}, KnobSize::Small);
    // Without a setSize the widget is 0 x 0, so clipping to it leaves nothing of the knob's own
    // bounds.
    EXPECT_TRUE(none.hoverTipAnchorBounds().isEmpty());
}

TEST(KnobWithLabel, CaptionPaintsBeyondTheWidget)
{
    juce::Component parent;
    parent.setSize(160, 70);
    KnobWithLabel widget(kWideCaption, {}, KnobSize::Small);
    parent.addAndMakeVisible(widget);
    // JUCE normally clips a component and its children to the component's bounds, so ink outside x
    // 60 to 103 shows that the widget paints unclipped.
    widget.setBounds(60, 0, 43, 59);

    const juce::Image image = test::paintComponent(parent, 2.0f);
    // The band covers y 44 to 59, the caption line without its first row, so the knob above it
    // adds no ink.
    const juce::Rectangle<int> captionInk =
        test::inkBounds(image.getClippedImage({0, 2 * 44, image.getWidth(), 2 * 15}), 60);
    ASSERT_FALSE(captionInk.isEmpty());
    // Text reaches left of the widget's own edge (x 60 at scale 2 is 120).
    EXPECT_LT(captionInk.getX(), 120);
    EXPECT_GT(captionInk.getRight(), 2 * 103);
    // The caption is drawn in the theme's glyph colour.
    EXPECT_TRUE(widget.label.findColour(juce::Label::textColourId) == theme().glyph);
}

TEST(KnobWithLabel, RevertTimerRunsOnTheMessageLoop)
{
    // Callbacks of a juce::Timer arrive through the message loop, so without one the readout would
    // never revert by itself.
    if (!test::messageLoopAvailable())
        GTEST_SKIP() << "the message loop already ran in this process";
    KnobWithLabel widget("CUTOFF", percent, KnobSize::Small);
    MouseGesture mouse(widget.knob);
    mouse.press(20, 100);
    mouse.drag(20, 90);
    mouse.release(20, 90);
    const double releasedAt = juce::Time::getMillisecondCounterHiRes();
    std::vector<double> stillShowingAt;
    const auto result = test::runMessageLoopUntil(
        [&] {
            if (widget.readoutShowing)
                stillShowingAt.push_back(juce::Time::getMillisecondCounterHiRes() - releasedAt);
            return !widget.readoutShowing;
        },
        6000);
    const double revertedAfter = juce::Time::getMillisecondCounterHiRes() - releasedAt;
    ASSERT_EQ(result, test::MessageLoopResult::ConditionMet);
    EXPECT_EQ(widget.label.getText(), "CUTOFF");
    // Shown through the whole 2000 ms, gone soon after (the loop checks about every millisecond).
    ASSERT_FALSE(stillShowingAt.empty());
    EXPECT_GE(stillShowingAt.back(), 1950.0);
    // The clock is read after the release has already started the timer, so slightly less than
    // 2000 ms is accepted.
    EXPECT_GE(revertedAfter, 1990.0);
    EXPECT_LT(revertedAfter, 4000.0);
}

} // namespace
} // namespace zavrin::ui
