/*
 * Checks a text field and its caption width by measuring, painting and feeding it keys. Most tests
 * set public members of a field, give it a size, then read the editor's bounds or paint the field
 * into an image and compare single pixels with the theme. The last two work with time as well:
 * keys go straight into the editor and pass the owner's handler first, and the editor itself comes
 * and goes with the field's visibility. Both wait on the message loop, so they skip when it has
 * already run in the process.
 */
#include "ui/toolkit/TextInput.h"

#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/LabelWidth.h"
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

// A solid square, so that a glyph fitted to its box colours every pixel of it and any point inside
// can be sampled.
juce::Path squareGlyph()
{
    juce::Path path;
    path.addRectangle(0.0f, 0.0f, 10.0f, 10.0f);
    return path;
}

TEST(LabelWidth, IsTheUpperCaseCaptionAtTenPointMediumRoundedUp)
{
    // No text gives zero, not a minimum width.
    EXPECT_EQ(measureLabelWidth({}), 0);
    // Measured on the upper-case text, because the caption is shown in capitals whatever case the
    // owner wrote. Rounding up keeps the last letter from being cut by a fraction of a pixel.
    const float width = sansFontPt(10.0f, 500).getStringWidthFloat("SEARCH");
    EXPECT_EQ(measureLabelWidth("Search"), int(std::ceil(width)));
    EXPECT_EQ(measureLabelWidth("search"), measureLabelWidth("SEARCH"));
    EXPECT_GT(measureLabelWidth("Search"), measureLabelWidth("S"));
}

TEST(TextInput, EditorBoundsLeaveRoomForGlyphAndCaption)
{
    // Captions are measured at run time, since the width depends on the font, and the expected
    // boxes are built from it.
    const int caption = measureLabelWidth("Name");
    // A caption of zero width would make the caption cases below meaningless, so the test stops
    // here.
    ASSERT_GT(caption, 0);
    struct Case
    {
        const char* name;
        const char* caption;
        bool glyph;
        int width;
        juce::Rectangle<int> expected;
    };
    // The editor keeps 8 px free at the right. At the left it keeps 8 px without a caption, or the
    // caption's width plus 14 with one, and a glyph pushes everything 28 px further. Plain at 200
    // px: 200 - 8 - 8 = 184. With a caption, 22 px go besides the caption, so a field of caption +
    // 23 leaves 1 px and caption + 22 leaves none. Narrower fields keep the left edge and stop at
    // width 0, never below it.
    const Case cases[] = {
        {"plain", "", false, 200, {8, 0, 184, 28}},
        {"caption", "Name", false, 200, {caption + 14, 0, 200 - caption - 14 - 8, 28}},
        {"glyph", "", true, 200, {28 + 8, 0, 172 - 16, 28}},
        {"glyph and caption", "Name", true, 200, {28 + caption + 14, 0, 172 - caption - 14 - 8, 28}},
        {"one pixel of editor", "Name", false, caption + 23, {caption + 14, 0, 1, 28}},
        {"exactly no room", "Name", false, caption + 22, {caption + 14, 0, 0, 28}},
        {"narrower than the caption", "Name", false, 10, {caption + 14, 0, 0, 28}},
        {"glyph wider than the field", "", true, 12, {36, 0, 0, 28}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TextInput field;
        field.caption = c.caption;
        // The flag alone reserves the glyph's room; no path is set here.
        field.hasIcon = c.glyph;
        // The size comes last, so a layout made on resizing already sees the caption and the flag.
        field.setSize(c.width, 28);
        EXPECT_EQ(field.editor().getBounds(), c.expected);
    }
}

TEST(TextInput, PaintsFieldOutlineGlyphAndCaption)
{
    const Theme& t = theme();
    TextInput field;
    field.caption = "Name";
    field.icon = squareGlyph();
    field.hasIcon = true;
    field.setSize(200, 28);
    const juce::Image image = paintComponent(field, 1.0f);
    // Near the top edge and right of the caption, where only the fill shows.
    EXPECT_PRED3(sameColour, pixelAt(image, 100, 3), t.fieldFill, 1);
    EXPECT_PRED3(sameColour, pixelAt(image, 0, 14), t.fieldBorder, 2) << "the theme's outline";
    // The glyph fills its 12 px box at (8, 8).
    EXPECT_PRED3(sameColour, pixelAt(image, 14, 14), t.glyph, 2);
    // The glyph's box ends at 20, so 6 and 21 lie just outside it on either side and must still be
    // fill.
    EXPECT_PRED3(sameColour, pixelAt(image, 6, 14), t.fieldFill, 2);
    EXPECT_PRED3(sameColour, pixelAt(image, 21, 14), t.fieldFill, 2);
    // The caption starts at 36 with a glyph.
    juce::Image ink(juce::Image::ARGB, 200, 28, true);
    // Copies whatever differs clearly from the fill into an empty image, so that its ink bounds
    // are the caption's. Starting at x = 24 leaves out the glyph, and the 2 px margins leave out
    // the outline.
    for (int y = 2; y < 26; ++y)
        for (int x = 24; x < 198; ++x)
            if (!sameColour(image.getPixelAt(x, y), t.fieldFill, 24))
                ink.setPixelAt(x, y, juce::Colours::white);
    const auto captionBox = test::inkBounds(ink);
    EXPECT_GE(captionBox.getX(), 36);
    // The first letter may start up to 2 px in, because of its own side bearing.
    EXPECT_LE(captionBox.getX(), 38);
    EXPECT_LE(captionBox.getRight(), 36 + measureLabelWidth("Name"));
    // Thin letters are mostly blended with the fill by anti-aliasing. The pixel farthest from the
    // fill is the one nearest to the true caption colour, hence also the wide tolerance of 16.
    const juce::Colour captionInk = test::farthestColourFrom(image, captionBox, t.fieldFill);
    EXPECT_PRED3(sameColour, captionInk, t.fieldCaption, 16) << captionInk.toDisplayString(true);
}

TEST(TextInput, BorderColourWithoutOpacityMeansTheThemeOutline)
{
    struct Case
    {
        const char* name;
        juce::Colour border;
        juce::Colour expected;
    };
    // Only an alpha of zero selects the theme's outline: the transparent red still carries red,
    // yet counts as unset. Any other alpha is raised to full, as 0x40 becomes 0xFF in the last
    // case.
    const Case cases[] = {
        {"unset", juce::Colours::transparentBlack, theme().fieldBorder},
        {"owner's colour", juce::Colour(0xFFDC2626), juce::Colour(0xFFDC2626)},
        {"transparent red", juce::Colour(0x00DC2626), theme().fieldBorder},
        {"translucent colours are drawn opaque", juce::Colour(0x405DD5BB), juce::Colour(0xFF5DD5BB)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TextInput field;
        field.borderColour = c.border;
        field.setSize(120, 28);
        EXPECT_PRED3(sameColour, pixelAt(paintComponent(field, 1.0f), 0, 14), c.expected, 2);
    }
}

TEST(TextInput, DisabledFieldPaintsAtFortyFivePercentAndDisablesTheEditor)
{
    juce::Component parent;
    TextInput field;
    field.icon = squareGlyph();
    field.hasIcon = true;
    parent.setSize(120, 28);
    parent.addAndMakeVisible(field);
    field.setBounds(0, 0, 120, 28);
    parent.setEnabled(false); // an ancestor's state counts
    EXPECT_FALSE(field.editor().isEnabled());
    const juce::Image image = paintComponent(field, 1.0f);
    // 0.45 × 255 = 114.75, rounded to 115.
    EXPECT_EQ(pixelAt(image, 100, 3).getAlpha(), 115);
    // Outline and glyph over the fill, each at 45 %.
    const juce::Colour fill = withScaledAlpha(theme().fieldFill, 0.45f);
    // Each layer is faded on its own and then laid over the fill. With opaque colours the overlap
    // has an alpha of 0.45 + 0.55 × 0.45, about 0.70, so fading the finished picture as a whole
    // would not match.
    EXPECT_PRED3(sameColour, pixelAt(image, 100, 0), fill.overlaidWith(withScaledAlpha(theme().fieldBorder, 0.45f)), 2);
    EXPECT_PRED3(sameColour, pixelAt(image, 14, 14),
                 fill.overlaidWith(withScaledAlpha(theme().glyph, 0.45f)), 2);
    // The editor follows the ancestor back as well, without a call on the field.
    parent.setEnabled(true);
    EXPECT_TRUE(field.editor().isEnabled());
}

TEST(TextInput, AGlyphWithoutAreaIsNotDrawn)
{
    TextInput field;
    // A horizontal line has a width of 10 but a height of 0, so a scale fitted to its height would
    // divide by zero.
    juce::Path line;
    line.startNewSubPath(0.0f, 5.0f);
    line.lineTo(10.0f, 5.0f);
    field.icon = line;
    field.hasIcon = true;
    field.setSize(120, 28);
    const juce::Image image = paintComponent(field, 1.0f);
    // Walks the row through the middle of the glyph's box, where such a line would appear.
    for (int x = 2; x < 28; ++x)
        EXPECT_PRED3(sameColour, pixelAt(image, x, 14), theme().fieldFill, 1) << x;
    juce::Component* const inner = &field.editor();
    EXPECT_EQ(field.internalChildren(), std::vector<juce::Component*>{inner});
}

TEST(TextInput, OwnerSeesEveryKeyFirstAndConsumingReturnSilencesTheEditor)
{
    if (!test::messageLoopAvailable())
        GTEST_SKIP() << "the message loop already ran in this process (run each test on its own, as CTest does)";
    TextInput field;
    field.setSize(200, 28);
    std::vector<int> seen;
    bool consumeReturn = true;
    // Notes every key and claims only Return, and that only while consumeReturn is set.
    field.onKeyPress = [&](const juce::KeyPress& key) {
        seen.push_back(key.getKeyCode());
        return consumeReturn && key.getKeyCode() == juce::KeyPress::returnKey;
    };
    int returns = 0;
    int changes = 0;
    field.onReturnKey = [&] { ++returns; };
    field.onTextChange = [&] { ++changes; };

    // Keys go directly to the editor, so the test needs no keyboard focus or real window. The
    // result is true although the editor itself did nothing: the owner's claim counts as handled.
    EXPECT_TRUE(field.editor().keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
    EXPECT_TRUE(field.editor().keyPressed(juce::KeyPress('a', {}, 'a')));
    EXPECT_EQ(field.editor().getText(), "a") << "keys the owner leaves reach the editor";
    consumeReturn = false;
    field.editor().keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    // The editor's callbacks may arrive through the message loop, so the test runs it until the
    // Return shows up, for 2 seconds at most.
    EXPECT_EQ(test::runMessageLoopUntil([&] { return returns > 0; }, 2000), test::MessageLoopResult::ConditionMet);

    // Counted after the loop has run: had the first Return slipped through, there would be two by
    // now.
    EXPECT_EQ(returns, 1) << "the consumed Return never reached the editor";
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(seen, (std::vector<int>{juce::KeyPress::returnKey, 'a', juce::KeyPress::returnKey}));

    // Without an owner's handler every key goes to the editor.
    field.onKeyPress = nullptr;
    EXPECT_TRUE(field.editor().keyPressed(juce::KeyPress('b', {}, 'b')));
    EXPECT_EQ(field.editor().getText(), "ab");
}

// A field's editor exists while the field shows: a dialog kept hidden holds none, one that opens
// has it, with the text and the grey hint the field keeps, and once closed the editor goes away.
TEST(TextInput, TheEditorExistsOnlyWhileTheFieldShowsAndKeepsItsText)
{
    if (!test::messageLoopAvailable())
        GTEST_SKIP() << "the message loop already ran in this process (run each test on its own, as CTest does)";
    // The window is never put on the desktop, so juce's isShowing() would be false throughout.
    // What counts here are the visible flags from the field up to the window.
    juce::Component window;
    window.setVisible(true);
    juce::Component dialog;
    TextInput field;
    field.setTextToShowWhenEmpty("Search", juce::Colours::grey);
    dialog.addAndMakeVisible(field);
    window.addChildComponent(dialog);
    // Asked through existingEditor(), because editor() hands out an editor even for a field that
    // isn't shown, as the tests above rely on.
    EXPECT_EQ(field.existingEditor(), nullptr) << "a hidden dialog's field";

    dialog.setVisible(true);
    // The editor is there as soon as the dialog shows, with no turn of the message loop in
    // between. Only its removal has to be waited for.
    ASSERT_NE(field.existingEditor(), nullptr) << "shown";
    EXPECT_EQ(field.existingEditor()->getTextToShowWhenEmpty(), "Search");
    field.existingEditor()->setText("typed", false);

    dialog.setVisible(false);
    EXPECT_EQ(test::runMessageLoopUntil([&] { return field.existingEditor() == nullptr; }, 5000),
              test::MessageLoopResult::ConditionMet)
        << "the editor goes once the dialog closed";

    // Hidden and shown again before the editor went: the same editor stays.
    dialog.setVisible(true);
    ASSERT_NE(field.existingEditor(), nullptr);
    EXPECT_EQ(field.existingEditor()->getText(), "typed") << "the text outlives the editor";
    const TextInput::Editor* shown = field.existingEditor();
    dialog.setVisible(false);
    dialog.setVisible(true);
    // The condition counts its own calls, which keeps the loop turning for some fifty rounds. A
    // removal left over from the short hiding gets its chance to run and must find the field shown
    // again.
    int rounds = 0;
    EXPECT_EQ(test::runMessageLoopUntil([&] { return ++rounds > 50; }, 5000), test::MessageLoopResult::ConditionMet);
    EXPECT_EQ(field.existingEditor(), shown);

    // A parent between the window and the field counts too.
    juce::Component frame;
    // Moves the field one level down, so that the window hidden next is three parents away from
    // it.
    dialog.removeChildComponent(&field);
    frame.addAndMakeVisible(field);
    dialog.addAndMakeVisible(frame);
    window.setVisible(false);
    EXPECT_EQ(test::runMessageLoopUntil([&] { return field.existingEditor() == nullptr; }, 5000),
              test::MessageLoopResult::ConditionMet);
    window.setVisible(true);
    EXPECT_NE(field.existingEditor(), nullptr);
}

} // namespace
} // namespace zavrin::ui
