// The MIDI learn overlay on its own: which clicks it takes, which control a click arms, and what it
// paints.

#include "ui/main/MidiLearnOverlay.h"

#include "app/processor/ProcessorFixture.h"
#include "ui/toolkit/Theme.h"
#include "support/ControlTestSupport.h"
#include "support/ImageChecks.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

// A window-sized parent holding a few controls, with the overlay over all of them.
class LearnOverlay : public ProcessorTest
{
protected:
    // Lays out one control for each way a click can end: a tagged knob with an untagged child, a
    // tagged button, one without a tag, one whose action does not exist, and the two buttons that
    // stay usable.
    void SetUp() override
    {
        ProcessorTest::SetUp();
        processor = std::make_unique<ZavrinAudioProcessor>();
        overlay = std::make_unique<MidiLearnOverlay>(*processor);

        window.setSize(600, 400);
        window.setVisible(true);
        knob.setBounds(40, 40, 80, 100);
        // The tag says what a control can be learned as. A bare name is a parameter, and the
        // prefix "action:" marks an action.
        knob.getProperties().set("midiLearnTarget", "filterCutoff");
        // The bounds are relative to the knob, so in the window the caption covers x 40 to 120 and
        // y 120 to 140. It has no tag of its own.
        knobCaption.setBounds(0, 80, 80, 20); // inside the knob
        knob.addAndMakeVisible(knobCaption);
        holdButton.setBounds(200, 40, 60, 30);
        holdButton.getProperties().set("midiLearnTarget", "action:hold.chord");
        untagged.setBounds(300, 40, 60, 30);
        unknownAction.setBounds(400, 40, 60, 30);
        unknownAction.getProperties().set("midiLearnTarget", "action:nosuch.thing");
        learnButton.setBounds(10, 360, 80, 30);
        learnButton.getProperties().set("midiLearnTarget", "action:transport.play");
        pianoButton.setBounds(100, 360, 80, 30);
        for (juce::Component* c : {&knob, &holdButton, &untagged, &unknownAction, &learnButton, &pianoButton})
            window.addAndMakeVisible(c);

        overlay->passThroughA = &learnButton;
        overlay->passThroughB = &pianoButton;
        // The overlay covers the window from its origin, so window and overlay coordinates are the
        // same. It is added last, which puts it above the other children.
        overlay->setBounds(window.getLocalBounds());
        window.addAndMakeVisible(*overlay);
    }

    void TearDown() override
    {
        // The overlay was given the processor by reference, so it goes first.
        overlay.reset();
        processor.reset();
        ProcessorTest::TearDown();
    }

    // Calls mouseDown directly, so hitTest is not asked. Whether a click would reach the overlay
    // at all is tested separately.
    void clickAt(int x, int y)
    {
        overlay->mouseDown(zavrin::test::mouseEventAt(*overlay, {static_cast<float>(x), static_cast<float>(y)}));
    }

    juce::Component window, knob, knobCaption, holdButton, untagged, unknownAction, learnButton, pianoButton;
    std::unique_ptr<ZavrinAudioProcessor> processor;
    std::unique_ptr<MidiLearnOverlay> overlay;
};

TEST_F(LearnOverlay, TakesEveryClickButTheTwoModeButtons)
{
    struct Case
    {
        const char* name;
        int x, y;
        bool taken;
    };
    // The points sit at the edges: (179, 389) is the last pixel of PIANO MODE, whose box ends
    // before 180 and 390, y 359 is one pixel above it, and x 95 lies in the gap between 90 and
    // 100.
    const Case cases[] = {
        {"MIDI LEARN", 20, 370, false},   {"PIANO MODE", 179, 389, false}, {"beside the buttons", 95, 370, true},
        {"a knob", 60, 60, true},         {"empty space", 580, 10, true},  {"just above PIANO MODE", 100, 359, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(overlay->hitTest(c.x, c.y), c.taken);
        // Asks the same question through the window. Where the overlay declines, JUCE must go on
        // to the button beneath.
        EXPECT_EQ(window.getComponentAt(c.x, c.y) == overlay.get(), c.taken);
    }
    // With nothing to let through it takes everything.
    overlay->passThroughA = nullptr;
    overlay->passThroughB = nullptr;
    // The same point that the first case let through.
    EXPECT_TRUE(overlay->hitTest(20, 370));
}

TEST_F(LearnOverlay, AClickArmsTheNearestTaggedControl)
{
    zavrin::test::RecordingInteractionRecorder recorder;
    const zavrin::test::ScopedInteractionRecorder installed(recorder);

    struct Case
    {
        const char* name;
        int x, y;
        juce::Component* armed;
        zavrin::MidiTarget target;
    };
    const Case cases[] = {
        {"the caption inside the knob arms the knob", 50, 130, &knob, zavrin::MidiTarget::parameter("filterCutoff")},
        {"a button's action", 210, 50, &holdButton, zavrin::MidiTarget::action("hold.chord")},
        {"the knob itself", 60, 50, &knob, zavrin::MidiTarget::parameter("filterCutoff")},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Cleared for each case, since the first and third arm the same knob and an old target
        // would let the third pass without doing anything.
        processor->learnTarget = {};
        recorder.gestures.clear();
        clickAt(c.x, c.y);
        EXPECT_EQ(processor->learnTarget, c.target);
        EXPECT_EQ(overlay->armedControl.getComponent(), c.armed);
        // One click, one recorded gesture. The ASSERT also protects the reads of the first entry
        // below.
        ASSERT_EQ(recorder.gestures.size(), 1u);
        EXPECT_EQ(recorder.gestures[0].controlId, static_cast<std::int32_t>(zavrin::ControlId::MidiLearnTargetSelect));
        EXPECT_EQ(recorder.gestures[0].origin, static_cast<std::int32_t>(zavrin::ui::InputOrigin::Mouse));
        // The overlay is back in place after looking beneath itself.
        EXPECT_TRUE(overlay->isVisible());
    }
}

TEST_F(LearnOverlay, AClickOnNothingUsableKeepsTheArmedControl)
{
    clickAt(210, 50);
    ASSERT_EQ(overlay->armedControl.getComponent(), &holdButton);
    // In turn a control without a tag, one tagged with an unknown action, and empty space. None
    // may replace or clear what was armed before.
    for (auto [x, y] : {std::pair{310, 50}, std::pair{410, 50}, std::pair{580, 300}})
    {
        SCOPED_TRACE(x);
        clickAt(x, y);
        EXPECT_EQ(overlay->armedControl.getComponent(), &holdButton);
        EXPECT_EQ(processor->learnTarget, zavrin::MidiTarget::action("hold.chord"));
    }
    // Without a parent there is nothing beneath to ask.
    window.removeChildComponent(overlay.get());
    // The point clicked next lies on the knob, which would normally be armed, so a target that
    // stays empty shows that nothing was looked up.
    processor->learnTarget = {};
    clickAt(60, 60);
    EXPECT_EQ(processor->learnTarget, zavrin::MidiTarget{});
}

TEST_F(LearnOverlay, PaintsALightDimACentredCardAndAnAmberOutline)
{
    const auto& theme = zavrin::ui::theme();
    for (const float scale : {1.0f, 2.0f})
    {
        SCOPED_TRACE(scale);
        // Needed for the second scale, as the first pass ends with the knob armed.
        overlay->armedControl = nullptr;
        // The overlay is painted by itself, without the controls below, so the expected colours
        // come from the theme alone.
        const juce::Image plain = zavrin::test::paintComponent(*overlay, scale);
        const int s = static_cast<int>(scale);

        // The dim everywhere outside the card.
        EXPECT_TRUE(zavrin::test::sameColour(zavrin::test::pixelAt(plain, 5 * s, 5 * s), theme.scrimLight));
        EXPECT_TRUE(zavrin::test::sameColour(zavrin::test::pixelAt(plain, 595 * s, 395 * s), theme.scrimLight));

        // The card: 300 wide, centred, in the scrim colour, with the title and the description inked
        // inside it.
        const auto card = overlay->cardBounds();
        EXPECT_EQ(card.getWidth(), 300);
        // Centred: (600 - 300) / 2 = 150.
        EXPECT_EQ(card.getX(), 150);
        EXPECT_NEAR(card.getCentreY(), 200, 1);
        EXPECT_GT(card.getHeight(), 56 + 16);
        // The card lies on top of the dim, so the expected colour is the two blended in that
        // order.
        const juce::Colour cardColour = theme.scrimLight.overlaidWith(theme.scrim);
        EXPECT_TRUE(zavrin::test::sameColour(zavrin::test::pixelAt(plain, (card.getX() + 4) * s, card.getCentreY() * s),
                                             cardColour));
        const auto textInk = zavrin::test::inkDifferingFrom(plain, card.reduced(12) * s, cardColour);
        EXPECT_FALSE(textInk.isEmpty());
        // Ink is searched for up to 12 px from the card's edge but must stay 20 px away from it,
        // so text that runs into the margin is caught.
        EXPECT_TRUE((card.reduced(20) * s).contains(textInk));

        // No outline while nothing is armed; an amber outline 1 px inside the armed knob's bounds.
        EXPECT_TRUE(zavrin::test::sameColour(zavrin::test::pixelAt(plain, 41 * s, 80 * s), theme.scrimLight));
        overlay->armedControl = &knob;
        const juce::Image armed = zavrin::test::paintComponent(*overlay, scale);
        // The knob's (40, 40, 80, 100) drawn in by 1 px on each side.
        EXPECT_EQ(overlay->armedOutlineBounds(), juce::Rectangle<float>(41.0f, 41.0f, 78.0f, 98.0f));
        const juce::Colour left = zavrin::test::pixelAt(armed, 41 * s, 90 * s);
        const juce::Colour bottom = zavrin::test::pixelAt(armed, 80 * s, 139 * s);
        EXPECT_TRUE(zavrin::test::sameColour(left, theme.scrimLight.overlaidWith(theme.accentAmber), 40));
        EXPECT_TRUE(zavrin::test::sameColour(bottom, theme.scrimLight.overlaidWith(theme.accentAmber), 40));
        // The middle of the knob keeps the plain dim, so the armed mark is an outline and not a
        // fill.
        EXPECT_TRUE(zavrin::test::sameColour(zavrin::test::pixelAt(armed, 80 * s, 90 * s), theme.scrimLight));
    }

    // A control that goes away takes its outline with it.
    {
        // Destroyed at the end of this block while still armed. The overlay is not told, so its
        // reference has to become empty by itself, or the next call would read a dead component.
        juce::Component doomed;
        doomed.setBounds(300, 40, 60, 30);
        window.addAndMakeVisible(doomed);
        overlay->armedControl = &doomed;
        EXPECT_FALSE(overlay->armedOutlineBounds().isEmpty());
    }
    EXPECT_TRUE(overlay->armedOutlineBounds().isEmpty());
}

TEST_F(LearnOverlay, ReportsItsThreeGesturesAsLearnControls)
{
    EXPECT_EQ(overlay->auditableSlots(),
              (std::vector<zavrin::ui::GestureSlot>{zavrin::ui::GestureSlot{0}, zavrin::ui::GestureSlot{1},
                                                    zavrin::ui::GestureSlot{2}}));
    zavrin::test::RecordingInteractionRecorder recorder;
    const zavrin::test::ScopedInteractionRecorder installed(recorder);
    // Completes two of the slots directly, without a click, to see which control each is reported
    // as.
    overlay->completeGesture(MidiLearnOverlay::kActivateSlot, zavrin::ui::InputOrigin::Mouse);
    overlay->completeGesture(MidiLearnOverlay::kCancelSlot, zavrin::ui::InputOrigin::Mouse);
    ASSERT_EQ(recorder.gestures.size(), 2u);
    // The numbers are written out and not taken from the enum, so renumbering the controls fails
    // here.
    EXPECT_EQ(recorder.gestures[0].controlId, 153);
    EXPECT_EQ(recorder.gestures[1].controlId, 155);
    EXPECT_EQ(overlay->observedSurface, zavrin::SurfaceId::ModalMidiLearnOverlay);
}

} // namespace
