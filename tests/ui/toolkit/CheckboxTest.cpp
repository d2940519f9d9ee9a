/*
 * Checks the look that modal::styleCheckbox gives an AuditableToggleButton, and the clicks and
 * analytics of the button itself. Painting tests style a button, render it and probe fixed places:
 * the box on the left, the tick inside it and the caption from x 20. The mouse and Return tests
 * leave the styling out, since toggling and reporting belong to the button. Return posts its
 * click, so that test needs a message loop that has not yet run in the process.
 */
#include "ui/toolkit/Checkbox.h"

#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/Theme.h"
#include "support/ControlTestSupport.h"
#include "support/ImageChecks.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zavrin::ui
{
namespace
{

using test::paintComponent;
using test::pixelAt;
using test::sameColour;

// The ink right of the box column, where only the caption paints.
juce::Rectangle<int> captionInk(const juce::Image& image, int from = 12)
{
    // The clipped image counts from its own corner, so the result is shifted back by from. That
    // offset is in picture pixels: 12 at scale 1, but 24 at scale 2.
    const juce::Image right = image.getClippedImage({from, 0, image.getWidth() - from, image.getHeight()});
    return test::inkBounds(right).translated(from, 0);
}

TEST(Checkbox, StyleGivesTheThemeColoursAndTheSharedLook)
{
    AuditableToggleButton box("Loop");
    modal::styleCheckbox(box);
    // Comparing addresses shows that the box uses the one shared look and not a copy.
    EXPECT_EQ(&box.getLookAndFeel(), &modal::checkboxLookAndFeel());
    EXPECT_EQ(box.findColour(juce::ToggleButton::textColourId), theme().textPrimary);
    EXPECT_EQ(box.findColour(juce::ToggleButton::tickColourId), theme().checkboxTick);
    EXPECT_EQ(box.auditableSlots(), std::vector<GestureSlot>{GestureSlot::Main});
    EXPECT_EQ(box.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::PointingHandCursor));
}

TEST(Checkbox, PaintsTheBoxTheTickSquareAndTheCaptionFromTwenty)
{
    const Theme& t = theme();
    struct Case
    {
        const char* name;
        bool on;
        bool enabled;
        juce::Colour box;  // at the box's edge
        juce::Colour tick; // the square painted over the box at its centre
        int captionAlpha;
    };
    // Disabling paints at 40 % alpha, 0.4 x 255 = 102, for the box, the tick and the caption
    // alike.
    const Case cases[] = {
        {"off", false, true, t.fieldFill, juce::Colours::transparentBlack, 255},
        {"on", true, true, t.fieldFill, t.checkboxTick, 255},
        {"disabled and on", true, false, t.fieldFill.withAlpha(juce::uint8(102)), t.checkboxTick.withAlpha(juce::uint8(102)), 102},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        AuditableToggleButton box("Don't show this again");
        modal::styleCheckbox(box);
        box.setSize(200, 20);
        box.setToggleState(c.on, juce::dontSendNotification);
        box.setEnabled(c.enabled);
        const juce::Image image = paintComponent(box, 2.0f);
        // Box (0, 4, 12, 12) and tick (3, 7, 6, 6) in logical pixels.
        EXPECT_PRED3(sameColour, pixelAt(image, 2, 20), c.box, 2) << pixelAt(image, 2, 20).toDisplayString(true);
        // Picture (12, 20) is logical (6, 10), the centre of the tick. The tick is blended over
        // the box, so in the disabled row two layers at 40 % add up to 1 - 0.6 x 0.6 = 64 % alpha,
        // not 40 %.
        EXPECT_PRED3(sameColour, pixelAt(image, 12, 20), c.box.overlaidWith(c.tick), 2) << pixelAt(image, 12, 20).toDisplayString(true);
        // Picture x 30 is logical 15, in the gap between the box's end at 12 and the caption's
        // start at 20.
        EXPECT_EQ(pixelAt(image, 30, 20).getAlpha(), 0) << "nothing between box and caption";
        const juce::Colour ink = test::farthestColourFrom(image, {40, 0, 360, 40}, juce::Colours::transparentBlack);
        EXPECT_PRED3(sameColour, ink, t.textPrimary.withAlpha(juce::uint8(c.captionAlpha)), 14)
            << ink.toDisplayString(true);
        const auto caption = captionInk(image, 24);
        // Logical 20 is picture 40. The four spare pixels allow for the blank space that a glyph
        // may have on its left.
        EXPECT_GE(caption.getX(), 40);
        EXPECT_LE(caption.getX(), 44);
    }
}

TEST(Checkbox, CaptionStartsAtTwentyWhateverItsLengthAndNotAtAllBelowTwenty)
{
    for (const juce::String caption : {"A", "Make available to all users", "Delete my existing anonymous data"})
    {
        SCOPED_TRACE(caption);
        AuditableToggleButton box(caption);
        modal::styleCheckbox(box);
        // At 120 wide the text has 100 pixels, so the captions range from one that fits easily to
        // one that has to be shortened.
        box.setSize(120, 20);
        const auto ink = captionInk(paintComponent(box, 1.0f));
        EXPECT_GE(ink.getX(), 20);
        EXPECT_LE(ink.getX(), 22);
        EXPECT_LE(ink.getRight(), 120) << "cut short with an ellipsis";
    }
    AuditableToggleButton narrow("Loop");
    modal::styleCheckbox(narrow);
    // The caption would start at 20, beyond the right edge at 18, so it has no room and must be
    // left out.
    narrow.setSize(18, 20);
    EXPECT_TRUE(captionInk(paintComponent(narrow, 1.0f)).isEmpty());
}

TEST(Checkbox, HoverAndPressChangeNothing)
{
    AuditableToggleButton box("Loop");
    modal::styleCheckbox(box);
    box.setSize(100, 20);
    // The box is on, so the comparison covers the tick as well.
    box.setToggleState(true, juce::dontSendNotification);
    // Calls the look directly, so the highlight and press flags can be set without a mouse.
    const auto draw = [&](bool highlighted, bool down) {
        return test::paintImage(100, 20, 2.0f, [&](juce::Graphics& g) {
            modal::checkboxLookAndFeel().drawToggleButton(g, box, highlighted, down);
        });
    };
    const juce::Image rest = draw(false, false);
    // Covers the three flag combinations other than rest, and requires identical pixels.
    for (const auto& [highlighted, down] : {std::pair{true, false}, std::pair{false, true}, std::pair{true, true}})
        EXPECT_TRUE(test::samePixels(draw(highlighted, down), rest)) << highlighted << down;
}

TEST(Checkbox, PreferredWidthIsTheUpperCaseCaptionPlusTwenty)
{
    // An empty caption still needs the 20 pixels in front of the text.
    EXPECT_EQ(modal::CheckboxLookAndFeel::preferredWidth({}), 20);
    const float width = sansFontPt(10.0f, 600).getStringWidthFloat("LOOP");
    EXPECT_EQ(modal::CheckboxLookAndFeel::preferredWidth("loop"), int(std::ceil(width)) + 20);
    // The caption is measured in upper case, so the case it was typed in must not change the
    // width.
    EXPECT_EQ(modal::CheckboxLookAndFeel::preferredWidth("loop"), modal::CheckboxLookAndFeel::preferredWidth("LOOP"));
}

TEST(Checkbox, MouseClicksToggleAndReportMouse)
{
    test::RecordingInteractionRecorder recorder;
    const test::ScopedInteractionRecorder installed(recorder);
    AuditableToggleButton box("Loop");
    box.bindAnalytics(GestureSlot::Main, analyticsBindingFor(ControlId::SynthEffectEnable, 3));
    box.setBounds(0, 0, 100, 20);
    box.setVisible(true);
    int clicks = 0;
    box.onClick = [&] { ++clicks; };
    // A key event comes first, so the mouse click has to replace a keyboard origin.
    box.keyStateChanged(true);
    test::clickWithMouse(box);
    EXPECT_TRUE(box.getToggleState());
    EXPECT_EQ(clicks, 1);
    ASSERT_EQ(recorder.gestures.size(), 1u);
    // The closing 3 is the number passed to analyticsBindingFor above.
    EXPECT_EQ(recorder.gestures[0], (test::RecordedGesture{217, 1, 0, 3}));
    test::clickWithMouse(box);
    EXPECT_FALSE(box.getToggleState());
    EXPECT_EQ(recorder.gestures.size(), 2u);
}

TEST(Checkbox, ReturnTogglesAndReportsKeyboardSpaceDoesNothing)
{
    if (!test::messageLoopAvailable())
        GTEST_SKIP() << "the message loop already ran in this process (run each test on its own, as CTest does)";
    test::RecordingInteractionRecorder recorder;
    const test::ScopedInteractionRecorder installed(recorder);
    AuditableToggleButton box("Loop");
    AuditableToggleButton disabled("Loop");
    for (AuditableToggleButton* b : {&box, &disabled})
    {
        b->bindAnalytics(GestureSlot::Main, analyticsBindingFor(ControlId::SynthEffectEnable, 3));
        b->setBounds(0, 0, 100, 20);
        b->setVisible(true);
    }
    // The disabled box shares the binding, so a toggle that slipped through would be recorded too.
    disabled.setEnabled(false);

    // The keys that must do nothing go first. Posted clicks arrive in order, so a wrong one would
    // be delivered before the click that ends the loop.
    EXPECT_FALSE(box.keyPressed(juce::KeyPress(juce::KeyPress::spaceKey)));
    EXPECT_FALSE(disabled.keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
    EXPECT_TRUE(box.keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
    EXPECT_EQ(test::runMessageLoopUntil([&] { return box.getToggleState(); }, 2000),
              test::MessageLoopResult::ConditionMet);

    EXPECT_FALSE(disabled.getToggleState());
    ASSERT_EQ(recorder.gestures.size(), 1u);
    EXPECT_EQ(recorder.gestures[0].origin, int(InputOrigin::Keyboard));
}

} // namespace
} // namespace zavrin::ui
