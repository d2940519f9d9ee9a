/*
 * Checks how a Button measures, lays out and paints itself, when it repaints its parent, and how
 * clicks reach onClick and the interaction recorder. Expected text sizes are computed from the
 * toolkit's own font, so they follow its metrics instead of fixed numbers. Painting tests set
 * public fields on a fresh button, render it to an image and probe pixels, with wider tolerances
 * for antialiased text. Click tests install a recorder for the scope of the test. The Return key
 * test also needs a message loop that has not yet run in the process, because that click arrives
 * as a posted message.
 */
#include "ui/toolkit/Button.h"

#include "ui/toolkit/Fonts.h"
#include "support/ControlTestSupport.h"
#include "support/ImageChecks.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zavrin::ui
{
namespace
{

using test::farthestColourFrom;
using test::paintComponent;
using test::pixelAt;
using test::sameColour;

// Measures the caption in upper case and rounds up, so a width of 31.2 counts as 32. Measuring the
// text as typed would give a different width from the one the button reserves.
int captionWidth(float pointSize, const juce::String& text)
{
    return int(std::ceil(sansFontPt(pointSize, 600).getStringWidthFloat(text.toUpperCase())));
}

// Side labels are measured as written, without the upper-casing that captionWidth applies, and at
// a fixed 8 points.
int sideLabelWidth(const juce::String& text)
{
    return int(std::ceil(sansFontPt(8.0f, 600).getStringWidthFloat(text)));
}

// Serves captions and side labels alike: pass 8 for a side label, otherwise the caption's point
// size. The result is the font's line height, so it does not depend on the text.
int captionHeight(float pointSize)
{
    return int(std::ceil(sansFontPt(pointSize, 600).getHeight()));
}

// The square fills the whole 100-unit icon box, so the edges of the painted shape show exactly
// where the button places an icon.
juce::Path squarePath()
{
    juce::Path path;
    path.addRectangle(0.0f, 0.0f, 100.0f, 100.0f);
    return path;
}

TEST(Button, PreferredBoundsFollowTheMeasuredCaption)
{
    const int sideText = sideLabelWidth("Bypass");
    const int sideHeight = captionHeight(8.0f);
    const int longLarge = captionWidth(12.0f, "Delete my existing anonymous data");
    // Guards the two Large rows below: the long caption has to exceed the 128 minimum and OK has
    // to stay under it. With a font that broke either condition, the rows could not tell the
    // minimum from the measured width.
    ASSERT_GT(longLarge + 32, 128);
    ASSERT_LT(captionWidth(12.0f, "OK") + 32, 128);

    struct Case
    {
        const char* name;
        ButtonSize size;
        juce::String caption;
        // Left empty in rows that test the button just as constructed.
        std::function<void(Button&)> setUp;
        int width;
        int height;
    };
    // Horizontal padding is 24 for Medium, 32 for Large and 16 for Small. With a caption 31 wide,
    // Medium asks for 55 and the status dot row for 31 + 12 + 24 = 67; the Large minimum of 128
    // holds until the caption passes 96. A visible left label adds its text width plus 8. A
    // horizontal top label adds its line height plus 2, and widens the button if its text is wider
    // than the 20 pixel pill.
    const Case cases[] = {
        {"Medium caption", ButtonSize::Medium, "Save", {}, captionWidth(10.0f, "Save") + 24, captionHeight(10.0f) + 24},
        {"Large with a short caption keeps its minimum", ButtonSize::Large, "OK", {}, 128, 40},
        {"Large with a long caption widens", ButtonSize::Large, "Delete my existing anonymous data", {}, longLarge + 32, 40},
        {"Small takes its width from the caption", ButtonSize::Small, "Clear all mappings", {},
         captionWidth(7.0f, "Clear all mappings") + 16, 18},
        {"Switch ignores its caption", ButtonSize::Switch, "A long switch caption", {}, 20, 12},
        {"Tall is fixed", ButtonSize::Tall, "Hold", {}, 60, 100},
        {"icon only", ButtonSize::Medium, "Close", [](Button& b) { b.hasIcon = b.iconOnly = true; }, 28, 28},
        {"icon only keeps a fixed height", ButtonSize::Small, "Close", [](Button& b) { b.hasIcon = b.iconOnly = true; }, 24, 18},
        {"icon beside the caption", ButtonSize::Medium, "Save",
         [](Button& b) { b.hasIcon = true; },
         juce::roundToInt(0.7f * sansFontPt(10.0f, 600).getHeight()) + 6 + captionWidth(10.0f, "Save") + 24,
         captionHeight(10.0f) + 24},
        {"status dot", ButtonSize::Medium, "Midi", [](Button& b) { b.showDot = true; },
         captionWidth(10.0f, "Midi") + 12 + 24, captionHeight(10.0f) + 24},
        {"side label on the left", ButtonSize::Switch, "x",
         [](Button& b) { b.sideLabels[size_t(Button::Side::Left)] = {"Bypass", true, false}; },
         20 + sideText + 8, 12},
        {"hidden side label", ButtonSize::Switch, "x",
         [](Button& b) { b.sideLabels[size_t(Button::Side::Right)] = {"Bypass", false, false}; }, 20, 12},
        {"top label widens and adds its margin", ButtonSize::Switch, "x",
         [](Button& b) { b.sideLabels[size_t(Button::Side::Top)] = {"Bypass", true, false}; },
         std::max(20, sideText), 12 + sideHeight + 2},
        {"vertical bottom label adds its length", ButtonSize::Switch, "x",
         [](Button& b) { b.sideLabels[size_t(Button::Side::Bottom)] = {"Bypass", true, true}; }, 20, 12 + sideText + 2},
        {"size outside the enumeration", static_cast<ButtonSize>(9), "Save", {}, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Button button(c.caption, c.size);
        // Calling an empty std::function throws, so the rows without a set-up have to be passed
        // over.
        if (c.setUp)
            c.setUp(button);
        // Comparing whole rectangles also pins the origin to zero.
        EXPECT_EQ(button.preferredBounds(), juce::Rectangle<int>(0, 0, c.width, c.height));
    }
}

TEST(Button, SideLabelMarginsAreZeroWhenHiddenAndFollowTheTextWhenTurned)
{
    Button button("Mix", ButtonSize::Switch);
    const int fontHeight = captionHeight(8.0f);
    // No label has been set yet, and a hidden label must not reserve space.
    EXPECT_EQ(button.sideLabelMargin(Button::Side::Top), 0);
    button.sideLabels[size_t(Button::Side::Top)] = {"Wet", true, false};
    EXPECT_EQ(button.sideLabelMargin(Button::Side::Top), fontHeight + 2);
    // Turning the label swaps the dimension that counts: the margin now grows with the text's
    // length instead of the font's height.
    button.sideLabels[size_t(Button::Side::Top)].vertical = true;
    EXPECT_EQ(button.sideLabelMargin(Button::Side::Top), sideLabelWidth("Wet") + 2);
    // Only top and bottom labels turn.
    button.sideLabels[size_t(Button::Side::Left)] = {"Wet wet wet", true, true};
    EXPECT_EQ(button.sideLabelMargin(Button::Side::Left), fontHeight + 2);
    // A value that names no side must give zero.
    EXPECT_EQ(button.sideLabelMargin(static_cast<Button::Side>(7)), 0);
}

// A button inside a transparent parent with room around it, so the halo shows on the picture.
struct Stage
{
    juce::Component parent;
    Button button;
    explicit Stage(ButtonSize size, const juce::String& caption = "Save") : button(caption, size)
    {
        parent.setSize(140, 70);
        parent.addAndMakeVisible(button);
        // Leaves 30 pixels free to the left and right and 20 above and below. A child is normally
        // clipped to its own bounds, so anything found in that margin was deliberately painted
        // outside them.
        button.setBounds(30, 20, 80, 30);
    }
    // At the default scale of 2, logical coordinates double, which is why the probes in the tests
    // use 60 for the button's left edge at 30.
    juce::Image paint(float scale = 2.0f) { return paintComponent(parent, scale); }
};

TEST(Button, LooksTakeTheThemeColours)
{
    const Theme& t = theme();
    const juce::Colour transparent = juce::Colours::transparentBlack;
    struct Case
    {
        const char* name;
        std::function<void(Button&)> setUp;
        juce::Colour fill;    // at the body's left edge, mid-height, away from the caption
        juce::Colour caption; // the caption's fully covered pixels
        bool glows;           // a halo outside the body
    };
    // The rows separate the on colours from the glow. Selected and emphasised buttons take the on
    // colours without a halo. The halo appears for a toggle that is on, an inverted toggle that is
    // off, or a raised highlightAmount, and being destructive or disabled suppresses it even when
    // the toggle is on. Disabling scales the alpha of the normal colour by 0.4.
    const Case cases[] = {
        {"rest", {}, t.buttonFill, t.buttonText, false},
        {"selected", [](Button& b) { b.visualState = ButtonVisualState::Selected; }, t.buttonFillOn, t.buttonTextOn, false},
        {"emphasised", [](Button& b) { b.emphasised = true; }, t.buttonFillOn, t.buttonTextOn, false},
        {"destructive", [](Button& b) { b.destructive = true; }, t.danger, t.buttonTextOn, false},
        {"destructive and on never glows",
         [](Button& b) {
             b.destructive = true;
             b.setToggleState(true, juce::dontSendNotification);
         },
         t.danger, t.buttonTextOn, false},
        {"outlined", [](Button& b) { b.outlined = true; }, transparent, t.accentAmber, false},
        {"outlined in teal",
         [](Button& b) {
             b.outlined = true;
             b.highlightColour = theme().accentTeal;
         },
         transparent, t.accentTeal, false},
        {"disabled", [](Button& b) { b.setEnabled(false); }, withScaledAlpha(t.buttonFill, 0.4f),
         juce::Colour(), false},
        {"disabled outlined",
         [](Button& b) {
             b.outlined = true;
             b.setEnabled(false);
         },
         transparent, withScaledAlpha(t.accentAmber, 0.4f), false},
        {"status dot brightens the caption", [](Button& b) { b.showDot = true; }, t.buttonFill, t.buttonTextOn, false},
        {"on glows amber with a dark caption", [](Button& b) { b.setToggleState(true, juce::dontSendNotification); },
         juce::Colour(), t.textOnAccent, true},
        {"inverted toggle glows while off", [](Button& b) { b.invertToggle = true; }, juce::Colour(), t.textOnAccent,
         true},
        {"highlight amount glows", [](Button& b) { b.highlightAmount = 0.66f; }, juce::Colour(), t.textOnAccent, true},
        {"disabled and on does not glow",
         [](Button& b) {
             b.setToggleState(true, juce::dontSendNotification);
             b.setEnabled(false);
         },
         withScaledAlpha(t.buttonFill, 0.4f), juce::Colour(), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new stage for each row keeps one row's toggle or enabled state from leaking into the
        // next.
        Stage stage(ButtonSize::Medium);
        if (c.setUp)
            c.setUp(stage.button);
        const juce::Image image = stage.paint();
        // Body at (60..220, 40..100) in the 2x picture; the caption sits in its middle.
        const juce::Colour bodyEdge = pixelAt(image, 66, 70);
        if (c.fill != juce::Colour())
        {
            EXPECT_PRED3(sameColour, bodyEdge, c.fill, 3) << bodyEdge.toDisplayString(true);
        }
        // A default colour means that the row makes no claim about the caption, as in the plain
        // disabled rows.
        if (c.caption != juce::Colour())
        {
            // Antialiased glyph edges blend towards the fill, so the pixel farthest from the fill
            // is the best covered one and comes closest to the true text colour. The tolerance of
            // 14 allows for thin strokes that cover no pixel completely.
            const juce::Colour ink = farthestColourFrom(image, {100, 44, 80, 52}, bodyEdge);
            EXPECT_PRED3(sameColour, ink, c.caption, 14) << ink.toDisplayString(true);
        }
        // Four picture pixels are two logical pixels outside the body, near enough to its edge for
        // the halo to be visible there.
        const juce::Colour outside = pixelAt(image, 60 - 4, 70);
        if (c.glows)
        {
            // The halo's strength is left open; it just has to be there. The glowing body is
            // likewise checked for its hue, by gaps of more than 40 between channels, and not for
            // an exact colour.
            EXPECT_GT(outside.getAlpha(), 0);
            // Amber: red well above green, green well above blue.
            EXPECT_GT(bodyEdge.getRed(), bodyEdge.getGreen() + 40) << bodyEdge.toDisplayString(true);
            EXPECT_GT(bodyEdge.getGreen(), bodyEdge.getBlue() + 40) << bodyEdge.toDisplayString(true);
        }
        else
        {
            EXPECT_EQ(outside.getAlpha(), 0);
        }
    }
}

TEST(Button, OutlineIsHalfStrengthUntilHoveredAndDimmedWhenDisabled)
{
    const Theme& t = theme();
    struct Case
    {
        const char* name;
        bool hovered;
        bool enabled;
        int alpha;
    };
    // Half of 255 rounds to 128, and disabling scales that by 0.4 to about 51. Hovering raises the
    // line to full alpha.
    const Case cases[] = {{"rest", false, true, 128}, {"hovered", true, true, 255}, {"disabled", false, false, 51}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Button button("Save", ButtonSize::Medium);
        button.outlined = true;
        button.setSize(80, 30);
        button.setEnabled(c.enabled);
        // Calling paintButton directly lets the test pass the hover flag itself, with no mouse or
        // window involved.
        const juce::Image image = test::paintImage(80, 30, 1.0f, [&](juce::Graphics& g) {
            button.paintButton(g, c.hovered, false);
        });
        // At scale 1 the leftmost pixel at mid-height lies on the outline, away from the rounded
        // corners.
        const juce::Colour line = pixelAt(image, 0, 15);
        EXPECT_NEAR(line.getAlpha(), c.alpha, 3);
        // Forcing the alpha to 255 separates the two properties: the strength was checked above,
        // and here just the hue counts.
        EXPECT_PRED3(sameColour, line.withAlpha(juce::uint8(255)), t.accentAmber, 3);
        EXPECT_EQ(pixelAt(image, 4, 15).getAlpha(), 0) << "an outlined body is transparent";
    }
}

TEST(Button, SideLabelsKeepFullColourWhenDisabled)
{
    // The caption is empty, so the ink found below can come from the side label alone.
    Button button({}, ButtonSize::Switch);
    button.sideLabels[size_t(Button::Side::Left)] = {"WET", true, false};
    button.setSize(120, 24);
    button.setEnabled(false);
    const juce::Image image = paintComponent(button, 2.0f);
    const int labelWidth = sideLabelWidth("WET");
    const juce::Colour ink = farthestColourFrom(image, {0, 0, 2 * labelWidth, 48}, juce::Colours::transparentBlack);
    EXPECT_PRED3(sameColour, ink, theme().buttonText, 14) << ink.toDisplayString(true);
    // The pill is centred in what the label leaves, at 40 % alpha.
    const int left = labelWidth + 8;
    // With a label 20 wide, left is 28, the free width is 92 and the pill starts at 28 + (92 - 20)
    // / 2 = 64. The probe then reads its centre at logical x 74, picture x 148. An alpha of 102 is
    // 0.4 of 255.
    const int pillX = left + (120 - left - 20) / 2;
    EXPECT_EQ(pixelAt(image, 2 * (pillX + 10), 24).getAlpha(), 102);
}

TEST(Button, SwitchPaintsOnlyATwentyByTwelvePill)
{
    Button button("Enable", ButtonSize::Switch);
    button.setSize(200, 40);
    const juce::Image image = paintComponent(button, 1.0f);
    // The pill is centred: (200 - 20) / 2 = 90 and (40 - 12) / 2 = 14. Exact ink bounds also prove
    // that the caption does not spill out beside the pill.
    EXPECT_EQ(test::inkBounds(image), juce::Rectangle<int>(90, 14, 20, 12));
    // Clearing the text makes sure that no glyph could lie over the sampled centre.
    button.setButtonText({});
    EXPECT_PRED3(sameColour, pixelAt(paintComponent(button, 1.0f), 100, 20), theme().buttonFill, 2);

    // In less room than the pill the body shrinks to the room; it never goes negative or outside.
    button.setSize(10, 6);
    EXPECT_EQ(button.bodyBounds(), juce::Rectangle<int>(0, 0, 10, 6));
    // Zero size is the edge case in which subtracting margins could turn a width negative.
    button.setSize(0, 0);
    EXPECT_TRUE(button.bodyBounds().isEmpty());
    EXPECT_GE(button.bodyBounds().getWidth(), 0);
}

TEST(Button, IconOnlyIsDrawnEightPixelsInsideTheBodyAndAnIconWithoutAreaIsNot)
{
    Button button("Close", ButtonSize::Medium);
    // Both flags are needed: hasIcon turns the icon on and iconOnly drops the caption from the
    // layout.
    button.hasIcon = button.iconOnly = true;
    button.icon = squarePath();
    button.setBounds(button.preferredBounds());
    // The probes below use fixed coordinates, so they mean nothing unless the button really is 28
    // wide.
    ASSERT_EQ(button.getWidth(), 28);
    const juce::Image image = paintComponent(button, 1.0f);
    EXPECT_PRED3(sameColour, pixelAt(image, 14, 14), theme().buttonText, 2);
    // An inset of 8 on both sides leaves 28 - 16 = 12 pixels, so the square covers pixels 8 to 19.
    // Pixels 7 and 20 are its first neighbours outside and still show the fill.
    EXPECT_PRED3(sameColour, pixelAt(image, 7, 14), theme().buttonFill, 2);
    EXPECT_PRED3(sameColour, pixelAt(image, 8, 8), theme().buttonText, 2);
    EXPECT_PRED3(sameColour, pixelAt(image, 19, 19), theme().buttonText, 2);
    EXPECT_PRED3(sameColour, pixelAt(image, 20, 20), theme().buttonFill, 2);

    // A flat line has bounds with no height, so there is no area to scale into the icon box. The
    // button has to paint its plain body.
    juce::Path line;
    line.startNewSubPath(0.0f, 50.0f);
    line.lineTo(100.0f, 50.0f);
    button.icon = line;
    // Without its text the button has nothing else to draw, so the fill at the centre shows that
    // the icon was left out.
    button.setButtonText({});
    const juce::Image empty = paintComponent(button, 1.0f);
    EXPECT_PRED3(sameColour, pixelAt(empty, 14, 14), theme().buttonFill, 2);
}

TEST(Button, CaptionsWithLineBreaksAreCentredAndLongOnesStayInside)
{
    const int width = 120;
    struct Case
    {
        const char* name;
        juce::String caption;
        ButtonLabelAlign align;
        bool centred;
    };
    // A line break overrides labelAlign: the two-line caption is centred even when Left is asked
    // for. The single line shows that Left still works.
    const Case cases[] = {
        {"two lines, left aligned", "Hold\nLatch", ButtonLabelAlign::Left, true},
        {"two lines, centred", "Hold\nLatch", ButtonLabelAlign::Centre, true},
        {"one line, left aligned", "Hold", ButtonLabelAlign::Left, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Button button(c.caption, ButtonSize::Medium);
        button.labelAlign = c.align;
        button.setSize(width, 40);
        const juce::Image image = paintComponent(button, 1.0f);
        // The caption's ink: pixels that differ from the fill.
        juce::Image ink(juce::Image::ARGB, width, 40, true);
        // The scan leaves out a two pixel border, because the body's rounded corners and edges
        // differ from the fill without being caption. The tolerance of 24 drops faint
        // antialiasing.
        for (int y = 2; y < 38; ++y)
            for (int x = 2; x < width - 2; ++x)
                if (!sameColour(image.getPixelAt(x, y), theme().buttonFill, 24))
                    ink.setPixelAt(x, y, juce::Colours::white);
        const auto box = test::inkBounds(ink);
        // Empty bounds would make the position checks below meaningless.
        ASSERT_FALSE(box.isEmpty());
        if (c.centred)
            EXPECT_NEAR(box.getCentreX(), width / 2, 2);
        else
            EXPECT_NEAR(box.getX(), 12, 2);
        // The box must be taller than one line, otherwise the caption could have been joined onto
        // a single line and still pass as centred.
        if (c.caption.containsChar('\n'))
        {
            EXPECT_GT(box.getHeight(), captionHeight(10.0f)) << "two lines";
        }
    }

    for (const bool withIcon : {false, true})
    {
        SCOPED_TRACE(withIcon ? "with icon" : "caption only");
        Button crowded("A caption far too long for its button", ButtonSize::Medium);
        // The path is set in both rounds, so hasIcon alone decides whether it takes up room.
        crowded.icon = makeSavePath();
        crowded.hasIcon = withIcon;
        crowded.setSize(70, 30);
        juce::Component parent;
        // The parent is 130 pixels wider than the button, so text running over the right edge
        // would enlarge the ink bounds instead of being lost at the picture's border.
        parent.setSize(200, 30);
        parent.addAndMakeVisible(crowded);
        const auto box = test::inkBounds(paintComponent(parent, 1.0f));
        EXPECT_EQ(box, juce::Rectangle<int>(0, 0, 70, 30)) << "the caption is cut short inside the button";
    }
}

TEST(Button, ValuesOutsideTheirRangesFallBack)
{
    // An empty caption leaves just the body, so two pictures can differ only through the size and
    // the radius.
    const auto paintWith = [](ButtonSize size, std::optional<ThemeRadius> radius) {
        Button button({}, size);
        button.cornerRadius = radius;
        button.setSize(60, 30);
        return paintComponent(button, 2.0f);
    };
    // A radius past the last named one takes the control radius, whatever the size's own.
    EXPECT_TRUE(test::samePixels(paintWith(ButtonSize::Large, static_cast<ThemeRadius>(7)),
                                 paintWith(ButtonSize::Large, ThemeRadius::Control)));
    // Shows that Large's own radius looks different from the control radius. Without this, the
    // check above would also pass if the fallback were the size's own radius.
    EXPECT_FALSE(test::samePixels(paintWith(ButtonSize::Large, static_cast<ThemeRadius>(7)),
                                  paintWith(ButtonSize::Large, std::nullopt)));

    // A size past the last one has no metrics: the body is filled and no caption is drawn.
    Button unknown("Save", static_cast<ButtonSize>(9));
    unknown.setSize(60, 30);
    const juce::Image image = paintComponent(unknown, 1.0f);
    // Scans the middle row between the rounded ends, where caption glyphs would break the even
    // fill.
    for (int x = 4; x < 56; ++x)
        EXPECT_PRED3(sameColour, pixelAt(image, x, 15), theme().buttonFill, 1) << x;
}

TEST(Button, PointsWithAHandOnlyWhileItAndItsAncestorsAreEnabled)
{
    const juce::MouseCursor hand(juce::MouseCursor::PointingHandCursor);
    juce::Component parent;
    Button button("Save", ButtonSize::Medium);
    parent.addAndMakeVisible(button);
    EXPECT_EQ(button.getMouseCursor(), hand);
    // A JUCE component counts as enabled only if its ancestors are too, so this changes the
    // button's cursor although its own flag stays set.
    parent.setEnabled(false);
    EXPECT_EQ(button.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::NormalCursor));
    parent.setEnabled(true);
    // The cursor has to follow the current state, so enabling the parent again brings the hand
    // back.
    EXPECT_EQ(button.getMouseCursor(), hand);
    button.setEnabled(false);
    EXPECT_EQ(button.getMouseCursor(), juce::MouseCursor(juce::MouseCursor::NormalCursor));
}

// Counts the parent's repaints of the area a halo may cover.
struct RepaintLog : juce::CachedComponentImage
{
    std::vector<juce::Rectangle<int>> areas;
    void paint(juce::Graphics&) override {}
    // A full invalidation is logged as an empty rectangle, which cannot be mistaken for a halo
    // area. Returning true lets JUCE carry the repaint on beyond the cache.
    bool invalidateAll() override
    {
        areas.push_back({});
        return true;
    }
    bool invalidate(const juce::Rectangle<int>& area) override
    {
        areas.push_back(area);
        return true;
    }
    void releaseResources() override {}
};

TEST(Button, TheParentIsRepaintedOnceAroundTheButtonWhenTheHaloEnds)
{
    juce::Component parent;
    parent.setSize(200, 100);
    parent.setVisible(true);
    // The raw pointer is valid as long as the parent lives. The button is declared after the
    // parent and so destroyed first, which means that repaints caused by its removal still find
    // the log.
    auto* log = new RepaintLog;
    parent.setCachedComponentImage(log); // the parent owns it
    Button button("Play", ButtonSize::Medium);
    parent.addAndMakeVisible(button);
    button.setBounds(50, 30, 80, 30);
    // The button's bounds grown by 9 on each side: 50 - 9 = 41, 30 - 9 = 21, 80 + 18 = 98 and 30 +
    // 18 = 48.
    const juce::Rectangle<int> haloArea(41, 21, 98, 48);
    // Counts exact matches, so ordinary repaints of the button's own area do not disturb the
    // result.
    const auto haloRepaints = [&] { return std::count(log->areas.begin(), log->areas.end(), haloArea); };

    // Painting with the halo just sets haloPainted. It does not ask the parent for anything.
    button.setToggleState(true, juce::dontSendNotification);
    paintComponent(button, 1.0f);
    EXPECT_TRUE(button.haloPainted);
    EXPECT_EQ(haloRepaints(), 0);

    // Repainting the button alone would leave the old halo standing outside its bounds. The next
    // paint finds haloPainted set but no halo due, so it clears the flag and has the parent
    // repaint the wider area.
    button.setToggleState(false, juce::dontSendNotification);
    paintComponent(button, 1.0f);
    EXPECT_FALSE(button.haloPainted);
    EXPECT_EQ(haloRepaints(), 1);
    // With the flag clear, another paint must stay quiet. A request on every paint would keep the
    // parent repainting without end.
    paintComponent(button, 1.0f);
    EXPECT_EQ(haloRepaints(), 1) << "only once";
}

TEST(Button, MouseClicksReportMouseAndAFilterSilencesAnalyticsButNotOnClick)
{
    test::RecordingInteractionRecorder recorder;
    // Declared after the recorder, so it is destroyed first and the recorder outlives its
    // installation.
    const test::ScopedInteractionRecorder installed(recorder);
    Button button("Suggest", ButtonSize::Medium);
    button.bindAnalytics(GestureSlot::Main, analyticsBindingFor(ControlId::ChordBankSuggest));
    button.setBounds(0, 0, 80, 30);
    button.setVisible(true);
    int clicks = 0;
    button.onClick = [&] { ++clicks; };
    EXPECT_EQ(button.auditableSlots(), std::vector<GestureSlot>{GestureSlot::Main});

    // Sets the origin to keyboard beforehand, so the click below has to replace it and cannot pass
    // on a default value.
    button.keyStateChanged(true);
    EXPECT_EQ(button.lastInputOrigin, InputOrigin::Keyboard);
    test::clickWithMouse(button);
    EXPECT_EQ(clicks, 1);
    ASSERT_EQ(recorder.gestures.size(), 1u);
    EXPECT_EQ(recorder.gestures[0], (test::RecordedGesture{24, 0, 0, -1}));

    bool allow = false;
    // The filter captures allow by reference and is asked again on each click, so changing the
    // variable later is enough to let gestures through.
    button.clickFilter = [&] { return allow; };
    test::clickWithMouse(button);
    // The click itself goes through; the filter holds back just the recorded gesture, whose count
    // stays at one.
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(recorder.gestures.size(), 1u);
    allow = true;
    test::clickWithMouse(button);
    EXPECT_EQ(recorder.gestures.size(), 2u);
}

TEST(Button, ReturnClicksAndReportsKeyboardSpaceDoesNothing)
{
    if (!test::messageLoopAvailable())
        GTEST_SKIP() << "the message loop already ran in this process (run each test on its own, as CTest does)";
    test::RecordingInteractionRecorder recorder;
    const test::ScopedInteractionRecorder installed(recorder);
    Button button("Suggest", ButtonSize::Medium);
    Button disabled("Suggest", ButtonSize::Medium);
    int clicks = 0;
    int disabledClicks = 0;
    // Both buttons get the same binding, so a gesture from the disabled one would show up in the
    // recorder as well.
    for (Button* b : {&button, &disabled})
    {
        b->bindAnalytics(GestureSlot::Main, analyticsBindingFor(ControlId::ChordBankSuggest));
        b->setBounds(0, 0, 80, 30);
        b->setVisible(true);
    }
    button.onClick = [&] { ++clicks; };
    disabled.onClick = [&] { ++disabledClicks; };
    disabled.setEnabled(false);

    // Keys that must not click go first: the loop delivers posted clicks in order.
    EXPECT_FALSE(button.keyPressed(juce::KeyPress(juce::KeyPress::spaceKey)));
    EXPECT_FALSE(disabled.keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
    // A result of true means that the key was consumed. The click is posted, so the counter moves
    // only when the loop below runs.
    EXPECT_TRUE(button.keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
    EXPECT_EQ(test::runMessageLoopUntil([&] { return clicks > 0; }, 2000), test::MessageLoopResult::ConditionMet);

    // A click posted by the disabled button would have been delivered before this one, so its zero
    // count is conclusive once the loop has stopped.
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(disabledClicks, 0);
    ASSERT_EQ(recorder.gestures.size(), 1u);
    EXPECT_EQ(recorder.gestures[0].origin, int(InputOrigin::Keyboard));

    // The keyboard origin must not stick to later clicks.
    test::clickWithMouse(button);
    ASSERT_EQ(recorder.gestures.size(), 2u);
    EXPECT_EQ(recorder.gestures[1].origin, int(InputOrigin::Mouse));
}

TEST(Button, IconPathsFillTheirShapesInAHundredUnitBox)
{
    struct Probe
    {
        float x;
        float y;
        bool inside;
    };
    struct Case
    {
        const char* name;
        juce::Path path;
        std::vector<Probe> probes;
    };
    // Probes marked false test the gaps as well as the outside. In the trash path, x 32, 38, 44
    // and 50 at y 60 alternate between filled and empty, so a shape whose slots were filled in
    // would fail. For the close path, (50, 30) lies between the arms and (18, 18) beyond the end
    // of one.
    const Case cases[] = {
        {"close", makeClosePath(), {{50, 50, true}, {24, 24, true}, {76, 24, true}, {50, 30, false}, {18, 18, false}}},
        {"save",
         makeSavePath(),
         {{15, 50, true}, {85, 60, true}, {45, 25, false}, {50, 70, false}, {50, 44, true}, {86, 14, false}}},
        {"trash",
         makeTrashPath(),
         {{50, 18, true}, {50, 29, true}, {32, 60, true}, {38, 60, false}, {44, 60, true}, {50, 60, false},
          {50, 92, true}, {10, 60, false}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto bounds = c.path.getBounds();
        // The shapes have to stay inside the 100-unit box.
        EXPECT_GE(bounds.getX(), 0.0f);
        EXPECT_GE(bounds.getY(), 0.0f);
        EXPECT_LE(bounds.getRight(), 100.0f);
        EXPECT_LE(bounds.getBottom(), 100.0f);
        for (const auto& p : c.probes)
            EXPECT_EQ(c.path.contains(p.x, p.y), p.inside) << p.x << ", " << p.y;
    }
}

} // namespace
} // namespace zavrin::ui
