#include "ui/main/TransportFooterComponent.h"

#include "support/ControlTestSupport.h"
#include "ui/toolkit/Theme.h"

#include <gtest/gtest.h>

using Fader = TransportFooterComponent::OutputMeterSlider;
using zavrin::test::pixelAt;

namespace
{

struct FaderRig
{
    FaderRig()
    {
        fader.setRange(0.0, 1.0);
        fader.setValue(0.8, juce::dontSendNotification);
        fader.setBounds(0, 0, 145, 28);
        fader.onValueCommitted = [this] { ++commits; };
        fader.bindAnalytics(zavrin::ui::GestureSlot::Main, zavrin::ui::analyticsBindingFor(zavrin::ControlId::FooterOutputFader));
    }

    void drag(float fromX, float toX)
    {
        fader.mouseDown(zavrin::test::mouseEventAt(fader, {fromX, 14.0f}));
        fader.mouseDrag(zavrin::test::mouseEventAt(fader, {toX, 14.0f}));
        fader.mouseUp(zavrin::test::mouseEventAt(fader, {toX, 14.0f}));
    }

    Fader fader;
    int commits = 0;
};

// Whether two colours are within a few steps per channel.
::testing::AssertionResult near(juce::Colour actual, juce::Colour expected, int tolerance = 3)
{
    const auto d = [](juce::uint8 a, juce::uint8 b) { return std::abs(int(a) - int(b)); };
    if (d(actual.getRed(), expected.getRed()) <= tolerance && d(actual.getGreen(), expected.getGreen()) <= tolerance &&
        d(actual.getBlue(), expected.getBlue()) <= tolerance && d(actual.getAlpha(), expected.getAlpha()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.toDisplayString(true) << " is not " << expected.toDisplayString(true);
}

// The columns of a row whose alpha is above half.
std::pair<int, int> inkColumns(const juce::Image& image, int y)
{
    int first = -1;
    int last = -1;
    for (int x = 0; x < image.getWidth(); ++x)
        if (pixelAt(image, x, y).getAlpha() > 127)
        {
            if (first < 0)
                first = x;
            last = x;
        }
    return {first, last + 1};
}

} // namespace

TEST(OutputMeterSlider, DragReportsItsGestureAndCommitsOnlyAChange)
{
    zavrin::test::RecordingInteractionRecorder recorder;
    const zavrin::test::ScopedInteractionRecorder installed(recorder);
    FaderRig rig;

    rig.drag(20.0f, 20.0f); // a click away from the value moves it there
    EXPECT_LT(rig.fader.getValue(), 0.5);
    EXPECT_EQ(rig.commits, 1);
    ASSERT_EQ(recorder.gestures.size(), 1u);
    EXPECT_EQ(recorder.gestures[0].controlId, 128);
    EXPECT_EQ(recorder.gestures[0].origin, 0);

    rig.drag(20.0f, 20.0f); // ends where it started
    EXPECT_EQ(rig.commits, 1);
    EXPECT_EQ(recorder.gestures.size(), 2u);

    rig.drag(20.0f, 90.0f);
    EXPECT_GT(rig.fader.getValue(), 0.5);
    EXPECT_EQ(rig.commits, 2);
    EXPECT_EQ(recorder.gestures.size(), 3u);
}

TEST(OutputMeterSlider, EachArrowKeyThatMovesTheValueCommitsOnceWithoutAGesture)
{
    zavrin::test::RecordingInteractionRecorder recorder;
    const zavrin::test::ScopedInteractionRecorder installed(recorder);
    FaderRig rig;

    EXPECT_TRUE(rig.fader.keyPressed(juce::KeyPress(juce::KeyPress::leftKey)));
    EXPECT_EQ(rig.commits, 1);
    EXPECT_TRUE(rig.fader.keyPressed(juce::KeyPress(juce::KeyPress::upKey)));
    EXPECT_EQ(rig.commits, 2);
    EXPECT_FALSE(rig.fader.keyPressed(juce::KeyPress('a')));
    EXPECT_EQ(rig.commits, 2);

    rig.fader.setValue(1.0, juce::dontSendNotification);
    rig.fader.keyPressed(juce::KeyPress(juce::KeyPress::rightKey)); // already at the end
    EXPECT_EQ(rig.commits, 2);
    EXPECT_TRUE(recorder.gestures.empty());
}

TEST(OutputMeterSlider, PaintsTwoBarsAndTheThumb)
{
    const auto& t = zavrin::ui::theme();
    FaderRig rig;
    for (const float scale : {1.0f, 2.0f})
    {
        SCOPED_TRACE(scale);
        const int s = int(scale);

        // Silent, thumb at the left: two bare tracks, 8 px high at y 5 and 15, and the thumb.
        rig.fader.meterLevel = 0.0f;
        rig.fader.setValue(0.0, juce::dontSendNotification);
        juce::Image image = zavrin::test::paintComponent(rig.fader, scale);
        const int x = 70 * s;
        for (int y = 0; y < 28 * s; ++y)
        {
            const bool inBar = (y >= 5 * s && y < 13 * s) || (y >= 15 * s && y < 23 * s);
            EXPECT_EQ(pixelAt(image, x, y).getAlpha(), inBar ? 255 : 0) << "y " << y;
        }
        EXPECT_TRUE(near(pixelAt(image, 140 * s, 9 * s), t.meterTrack));
        EXPECT_TRUE(near(pixelAt(image, 20 * s, 19 * s), t.meterTrack));
        // The thumb alone fills the gap between the bars, 8 px wide at the left end.
        EXPECT_EQ(inkColumns(image, 14 * s), std::make_pair(0, 8 * s));
        EXPECT_TRUE(near(pixelAt(image, 4 * s, 14 * s), t.meterThumb));

        // Full level, thumb at the right end: both bars run green to yellow across the whole width.
        rig.fader.meterLevel = 1.0f;
        rig.fader.setValue(1.0, juce::dontSendNotification);
        image = zavrin::test::paintComponent(rig.fader, scale);
        EXPECT_EQ(inkColumns(image, 14 * s), std::make_pair(137 * s, 145 * s));
        // The thumb overhangs the top edge, so its rounded corners narrow the first row.
        const auto top = inkColumns(image, 0);
        EXPECT_GT(top.first, 137 * s);
        EXPECT_LT(top.second, 145 * s);
        for (const int barY : {9, 19})
        {
            EXPECT_TRUE(near(pixelAt(image, 6 * s, barY * s), t.meterLow, 8));
            EXPECT_TRUE(near(pixelAt(image, 130 * s, barY * s), t.meterHigh, 20));
            EXPECT_TRUE(near(pixelAt(image, 72 * s, barY * s), t.meterLow.interpolatedWith(t.meterHigh, 0.5f), 8));
        }

        // Half level: the bars end in the middle, the track beyond.
        rig.fader.meterLevel = 0.5f;
        rig.fader.setValue(0.0, juce::dontSendNotification);
        image = zavrin::test::paintComponent(rig.fader, scale);
        EXPECT_TRUE(near(pixelAt(image, 60 * s, 9 * s), t.meterLow.interpolatedWith(t.meterHigh, 60.5f / 145.0f), 8));
        EXPECT_TRUE(near(pixelAt(image, 80 * s, 9 * s), t.meterTrack));
        EXPECT_TRUE(near(pixelAt(image, 80 * s, 19 * s), t.meterTrack));
    }
}
