// The frame the window's dialogs share, through the delete and synth-mode dialogs: where the card and
// its parts go, what is painted, and the order in which every way out reports, hides and answers.

#include "SurfaceLog.h"
#include "support/ControlTestSupport.h"
#include "support/ImageChecks.h"

#include "ui/dialogs/DialogFrame.h"
#include "ui/dialogs/PresetDeleteConfirmModal.h"
#include "ui/dialogs/SimplifiedModeMismatchModal.h"
#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/ItalicLabel.h"
#include "ui/toolkit/Theme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace zavrin::ui;
using zavrin::ControlId;

namespace
{

// The control's number in decimal, the form in which it stands in the expected "gesture" lines.
std::string id(ControlId control)
{
    return std::to_string(static_cast<int>(control));
}

// The literal is broken before "Demo" because a hex escape takes in as many hex digits as follow:
// D and e would otherwise be read as part of \x9C. "Demo" and "Pad" also serve as placeholders
// that the long-name test replaces.
const juce::String kAdvancedText = juce::String::fromUTF8(
    "Switching to Advanced Mode will convert the loaded Performance \xE2\x80\x9C" "Demo\xE2\x80\x9D and Synth Preset "
    "\xE2\x80\x9C" "Pad\xE2\x80\x9D, approximating their current settings, and discarding modulation mappings. To "
    "preserve your exact Simplified Synth Mode presets, be sure to save any unsaved changes before switching.");

// Both dialogs as the window holds them: children of a window-sized parent, their whole bounds given.
struct Dialogs
{
    Dialogs()
    {
        window.setBounds(0, 0, 1524, 1082);
        // The casts give both list elements the same pointer type, without which the braced list
        // has no type the loop could deduce.
        for (juce::Component* dialog : {static_cast<juce::Component*>(&deletion), static_cast<juce::Component*>(&mode)})
        {
            window.addChildComponent(*dialog);
            dialog->setBounds(window.getLocalBounds());
        }
    }

    // The mode dialog opened as the window opens it: texts first, then the frame's open sequence.
    void openMode(const juce::String& text = kAdvancedText, const juce::String& caption = "Switch to Advanced Mode")
    {
        // The body's height and the card's width depend on the message and the caption, so both
        // are in place before openFrame() runs.
        mode.messageLabel.setText(text, juce::dontSendNotification);
        mode.confirmButton.setButtonText(caption);
        mode.openFrame();
    }

    // The parent comes first so that it outlives the dialogs, which leave it as they are
    // destroyed.
    juce::Component window;
    PresetDeleteConfirmModal deletion;
    SimplifiedModeMismatchModal mode;
};

// Calls mouseDown directly, with no hit test, so the press reaches this component even where a
// child covers the point. The point is in the component's own coordinates.
void pressAt(juce::Component& component, juce::Point<int> point)
{
    component.mouseDown(zavrin::test::mouseEventAt(component, point.toFloat()));
}

TEST(DialogFrameGeometry, TheCardIsCentredInIntegerHalvesAndNeverHasANegativeSize)
{
    struct Case
    {
        const char* name;
        int width, height, inner, cardHeight;
        juce::Rectangle<int> expected;
    };
    // The card is inner + 52 wide, and its corner is half the window minus half the card, each
    // half truncated on its own. For 1524 and a card of 401 that is 762 - 200 = 562, where (1524 -
    // 401) / 2 would give 561. A negative inner width becomes 0 before the 52 is added, so -20
    // gives a card 52 wide, not 32. Nothing pulls the card back into a small window, hence the
    // corner at -110, -81.
    const Case cases[] = {
        {"the window", 1524, 1082, 348, 210, {562, 436, 400, 210}},
        {"odd sizes round the card's half down", 1525, 1083, 349, 211, {562, 436, 401, 211}},
        {"each half is taken apart", 1524, 1082, 349, 211, {562, 436, 401, 211}},
        {"a window smaller than the card", 300, 100, 468, 262, {-110, -81, 520, 262}},
        {"a negative size halves toward zero", -3, -3, 348, 210, {-201, -106, 400, 210}},
        {"a negative inner width or height", 100, 100, -20, -5, {24, 50, 52, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dialogCardBounds(c.width, c.height, c.inner, c.cardHeight), c.expected);
    }
}

TEST(DialogFrameGeometry, ActionsRunRightToLeftAndNeverWiderThanTheRoomLeft)
{
    struct Case
    {
        const char* name;
        int inner;
        std::vector<int> widths;
        std::vector<juce::Rectangle<int>> expected;
    };
    const juce::Rectangle<int> card(10, 20, 400, 210);
    // The first width is the rightmost button. Its right edge is card left + 26 + inner, and the
    // tops sit 66 above the card's bottom: 230 - 66 = 164. With inner 200 the right edge is 236,
    // so the first button starts at 86. After the gap of 12, 74 - 36 = 38 pixels remain, and the
    // second button shrinks from 150 to 38. When even the gap does not fit, the width is 0 at the
    // left edge, never negative.
    const Case cases[] = {
        {"two that fit", 348, {128, 128}, {{256, 164, 128, 40}, {116, 164, 128, 40}}},
        {"the second cut to the room left", 200, {150, 150}, {{86, 164, 150, 40}, {36, 164, 38, 40}}},
        {"no room left at all", 100, {100, 50}, {{36, 164, 100, 40}, {36, 164, 0, 40}}},
        {"one wider than the inner width", 80, {120}, {{36, 164, 80, 40}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dialogActionBounds(card, c.inner, c.widths), c.expected);
    }
    EXPECT_EQ(dialogActionWidth(40), 96);
    EXPECT_EQ(dialogActionWidth(130), 130);
    // An empty list gives 0, with no gap subtracted. Two buttons have one gap between them: 128 +
    // 12 + 140 = 280.
    EXPECT_EQ(dialogActionsWidth({}), 0);
    EXPECT_EQ(dialogActionsWidth({128, 140}), 280);
}

TEST(DialogFrameGeometry, EachDialogLaysOutItsCardFromItsMinimumAndItsCaptions)
{
    struct Case
    {
        const char* name;
        bool deletion;
        const char* kindOrCaption;
        int minimum, height, bodyHeight, actionsTop;
    };
    // In both dialogs the buttons start 20 below the body, which itself starts at 64: 64 + 60 + 20
    // = 144 and 64 + 112 + 20 = 196. That leaves 66 to the card's bottom, a button of 40 and
    // padding of 26.
    const Case cases[] = {
        {"delete, short kind", true, "Performance", 348, 210, 60, 144},
        {"delete, long kind", true, "Extraordinarily Long Family Of Documents", 348, 210, 60, 144},
        {"mode, simplified caption", false, "Switch to Simplified Synth Mode", 468, 262, 112, 196},
        {"mode, long caption", false, "Switch to the Most Advanced Synthesiser Mode There Is", 468, 262, 112, 196},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Dialogs d;
        // One branch is cast to the shared base because the conditional operator needs a common
        // type, and two sibling classes do not offer one.
        DialogFrame& dialog = c.deletion ? static_cast<DialogFrame&>(d.deletion) : d.mode;
        Button& confirm = c.deletion ? d.deletion.deleteButton : d.mode.confirmButton;
        Button& cancel = c.deletion ? d.deletion.cancelButton : d.mode.cancelButton;
        juce::Label& body = c.deletion ? static_cast<juce::Label&>(d.deletion.messageLabel) : d.mode.messageLabel;
        // The delete dialog builds its button caption from the kind, so a long kind widens this
        // card just as a long caption widens the other.
        if (c.deletion)
            d.deletion.open("Night Drive", c.kindOrCaption);
        else
            d.openMode(kAdvancedText, c.kindOrCaption);

        const int confirmWidth = std::max(96, confirm.preferredBounds().getWidth());
        const int cancelWidth = std::max(96, cancel.preferredBounds().getWidth());
        // Two buttons at the minimum need 96 + 96 + 12 = 204, so the delete dialog stays at 348
        // and its card at 400. The captions take over once the two buttons together pass 336.
        const int inner = std::max(c.minimum, confirmWidth + cancelWidth + 12);
        const juce::Rectangle<int> card = dialog.cardBounds;
        // 762 and 541 are the halves of the 1524 by 1082 window.
        EXPECT_EQ(card, juce::Rectangle<int>(762 - (inner + 52) / 2, 541 - c.height / 2, inner + 52, c.height));
        EXPECT_EQ(dialog.titleLabel.getBounds(), juce::Rectangle<int>(card.getX() + 26, card.getY() + 26, inner, 26));
        // The close button sits one pixel higher than the title because it is 28 tall against 26.
        // Both are centred 39 below the card's top.
        EXPECT_EQ(dialog.closeButton.getBounds(), juce::Rectangle<int>(card.getRight() - 54, card.getY() + 25, 28, 28));
        EXPECT_EQ(body.getBounds(), juce::Rectangle<int>(card.getX() + 26, card.getY() + 64, inner, c.bodyHeight));
        const int right = card.getX() + 26 + inner;
        EXPECT_EQ(confirm.getBounds(), juce::Rectangle<int>(right - confirmWidth, card.getY() + c.actionsTop, confirmWidth, 40));
        EXPECT_EQ(cancel.getBounds(),
                  juce::Rectangle<int>(right - confirmWidth - 12 - cancelWidth, card.getY() + c.actionsTop, cancelWidth, 40));
    }
    // Long captions widen the card past the minimum; short ones never narrow it below.
    Dialogs d;
    d.deletion.open("x", "Performance");
    EXPECT_EQ(d.deletion.cardBounds.getWidth(), 400);
    d.deletion.open("x", "Extraordinarily Long Family Of Documents");
    EXPECT_GT(d.deletion.cardBounds.getWidth(), 400);
}

TEST(DialogFrameGeometry, LongNamesGrowTheModeDialogsBodySoTheWholeMessageShows)
{
    Dialogs d;
    d.openMode();
    ASSERT_EQ(d.mode.cardBounds.getHeight(), 262);
    // This width stays valid for the later openings: only the message changes, and the captions
    // that could widen the card do not.
    const int inner = d.mode.messageLabel.getWidth();
    // Has to match the font of the body label, or the line counts below would measure a different
    // wrapping.
    const juce::Font font = sansFontPt(13.0f, 500);
    // The usual message fits the body's 112 pixels.
    EXPECT_LE(juce::roundToInt(float(wrappedLineCount(font, kAdvancedText, inner)) * font.getHeight()), 112);

    // 450 characters, put in for both names.
    const juce::String longName = juce::String::repeatedString("Very Long Name ", 30);
    const juce::String text = kAdvancedText.replace("Demo", longName).replace("Pad", longName);
    d.openMode(text);
    const int needed = juce::roundToInt(float(wrappedLineCount(font, text, inner)) * font.getHeight());
    // Makes sure the text really overflows the usual body, since otherwise the growth checks below
    // would pass without any growth.
    ASSERT_GT(needed, 112);
    EXPECT_EQ(d.mode.messageLabel.getHeight(), needed);
    // The card grows by exactly what the body gains over 112, so a body of 200 would give 262 + 88
    // = 350. The buttons move down with the bottom edge, and the card spreads evenly about the
    // window's centre.
    EXPECT_EQ(d.mode.cardBounds.getHeight(), 262 + needed - 112);
    EXPECT_EQ(d.mode.confirmButton.getY(), d.mode.cardBounds.getBottom() - 66);
    EXPECT_EQ(d.mode.cardBounds.getCentreY(), 541);

    // Shorter names give the Part's geometry back.
    d.openMode();
    // The height is worked out afresh on each opening, so a long message leaves nothing behind for
    // the next one.
    EXPECT_EQ(d.mode.cardBounds.getHeight(), 262);
    EXPECT_EQ(d.mode.messageLabel.getHeight(), 112);
}

TEST(DialogFrameGeometry, TheBodyPaintsEveryWrappedLine)
{
    // A message of many lines in a body just tall enough for them: ink reaches its last line.
    DialogBodyLabel body;
    body.setText(juce::String::repeatedString("word ", 200), juce::dontSendNotification);
    const int height = body.heightFor(300, 0);
    body.setBounds(0, 0, 300, height);
    const juce::Font font = body.getFont();
    // Guards the setup: with only a line or two, ink near the bottom would say little about
    // wrapping.
    ASSERT_GT(height, 8 * font.getHeight());
    // At scale 1 the image's pixels match the label's coordinates, so the ink can be compared with
    // its height and width directly.
    const juce::Rectangle<int> ink = zavrin::test::inkBounds(zavrin::test::paintComponent(body, 1.0f));
    EXPECT_GT(ink.getBottom(), height - juce::roundToInt(font.getHeight()));
    EXPECT_LE(ink.getRight(), 300);
}

TEST(DialogFrame, EveryWayOutReportsThenHidesThenAnswersInThatOrder)
{
    enum class Way
    {
        Confirm,
        Cancel,
        Close,
        Escape,
        Outside,
    };
    struct Case
    {
        const char* name;
        bool deletion;
        Way way;
        std::vector<std::string> expected; // after the opening
    };
    const std::string deleteId = id(ControlId::PresetDelete);
    const std::string modeId = id(ControlId::SimplifiedModeMismatchSwitch);
    // The exit number follows the way out and not the dialog: 5 for confirming, 2 for both Cancel
    // and the close button, 3 for Escape, 4 for a press outside. Only the control ids differ
    // between the two halves of the table.
    const std::vector<Case> cases = {
        {"delete: confirm", true, Way::Confirm, {"gesture " + deleteId + " 0", "exit 5 shown", "confirm"}},
        {"delete: cancel", true, Way::Cancel, {"gesture " + id(ControlId::PresetCancel) + " 0", "exit 2 shown", "cancel"}},
        {"delete: close", true, Way::Close, {"gesture " + id(ControlId::PresetClose) + " 0", "exit 2 shown", "cancel"}},
        {"delete: escape", true, Way::Escape,
         {"gesture " + id(ControlId::PresetScrimEscapeDismiss) + " 1", "exit 3 shown", "cancel"}},
        {"delete: outside", true, Way::Outside,
         {"gesture " + id(ControlId::PresetScrimEscapeDismiss) + " 0", "exit 4 shown", "cancel"}},
        {"mode: confirm", false, Way::Confirm, {"gesture " + modeId + " 0", "exit 5 shown", "confirm"}},
        {"mode: cancel", false, Way::Cancel,
         {"gesture " + id(ControlId::SimplifiedModeMismatchCancel) + " 0", "exit 2 shown", "cancel"}},
        {"mode: close", false, Way::Close,
         {"gesture " + id(ControlId::SimplifiedModeMismatchClose) + " 0", "exit 2 shown", "cancel"}},
        {"mode: escape", false, Way::Escape,
         {"gesture " + id(ControlId::SimplifiedModeMismatchDismiss) + " 1", "exit 3 shown", "cancel"}},
        {"mode: outside", false, Way::Outside,
         {"gesture " + id(ControlId::SimplifiedModeMismatchDismiss) + " 0", "exit 4 shown", "cancel"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Dialogs d;
        DialogFrame& dialog = c.deletion ? static_cast<DialogFrame&>(d.deletion) : d.mode;
        DialogLog log(&dialog);
        // Each answer notes whether the dialog still showed when the owner heard of it.
        const auto answer = [&](const char* what) {
            // "what" is captured by value because the parameter is gone once answer() returns,
            // while the log and the dialog live on through the loop body. The expected answers
            // carry no " shown" and the exit lines do, which places the hiding between the report
            // and the answer.
            return [&, what] { log.lines.push_back(what + std::string(dialog.isVisible() ? " shown" : "")); };
        };
        dialog.onCancel = answer("cancel");
        if (c.deletion)
        {
            d.deletion.onConfirm = answer("confirm");
            d.deletion.open("Night Drive", "Chord Bank");
        }
        else
        {
            d.mode.onConfirm = answer("confirm");
            d.openMode();
        }
        ASSERT_TRUE(dialog.isVisible());
        // Must stop the test on failure, because the next line indexes the first entry.
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0], "enter " + std::to_string(c.deletion ? 9 : 11) + " 3");
        // Drops the "enter" line so that the expected lists can start at the way out.
        log.lines.clear();

        switch (c.way)
        {
        case Way::Confirm:
            zavrin::test::clickWithMouse(c.deletion ? d.deletion.deleteButton : d.mode.confirmButton);
            break;
        case Way::Cancel:
            zavrin::test::clickWithMouse(c.deletion ? d.deletion.cancelButton : d.mode.cancelButton);
            break;
        case Way::Close:
            zavrin::test::clickWithMouse(dialog.closeButton);
            break;
        case Way::Escape:
            // Returning true marks the key as used, so it does not travel on to the parent
            // component.
            EXPECT_TRUE(dialog.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
            break;
        case Way::Outside:
            // Over the window's header, far from the card.
            pressAt(dialog, {700, 20});
            break;
        }
        EXPECT_EQ(log.lines, c.expected);
        EXPECT_FALSE(dialog.isVisible());
    }
}

TEST(DialogFrame, APressOnTheCardOrAModifiedEscapeLeavesItOpenAndReportsNothing)
{
    Dialogs d;
    DialogLog log(&d.deletion);
    int answers = 0;
    d.deletion.onConfirm = [&] { ++answers; };
    d.deletion.onCancel = [&] { ++answers; };
    d.deletion.open("Night Drive", "Performance");
    log.lines.clear();

    const juce::Rectangle<int> card = d.deletion.cardBounds;
    // A rectangle's right and bottom edges lie outside it, so the last point that belongs to the
    // card is one pixel up and left of getBottomRight(). The two corners test the limits of the
    // card, the third point its inside.
    for (const juce::Point<int> point : {card.getTopLeft(), card.getBottomRight() - juce::Point<int>(1, 1),
                                         juce::Point<int>(card.getX() + 10, card.getCentreY())})
        pressAt(d.deletion, point);

    struct Case
    {
        const char* name;
        juce::KeyPress key;
    };
    // A KeyPress compares its modifiers as well as its key code, so Escape with Shift is not plain
    // Escape. Return is listed because it must not confirm a deletion.
    const Case keys[] = {
        {"shift", juce::KeyPress(juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)},
        {"ctrl", juce::KeyPress(juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier, 0)},
        {"alt", juce::KeyPress(juce::KeyPress::escapeKey, juce::ModifierKeys::altModifier, 0)},
        {"command", juce::KeyPress(juce::KeyPress::escapeKey, juce::ModifierKeys::commandModifier, 0)},
        {"another key", juce::KeyPress('q')},
        {"return", juce::KeyPress(juce::KeyPress::returnKey)},
    };
    for (const Case& c : keys)
    {
        SCOPED_TRACE(c.name);
        // False lets the key pass on to whoever else listens for it.
        EXPECT_FALSE(d.deletion.keyPressed(c.key));
    }
    EXPECT_TRUE(d.deletion.isVisible());
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(answers, 0);

    // Just outside the card's corner dismisses.
    pressAt(d.deletion, card.getTopLeft() - juce::Point<int>(1, 1));
    EXPECT_FALSE(d.deletion.isVisible());
    // One dismissal gives one answer. The counter is shared by both callbacks, so a second call
    // from either would show.
    EXPECT_EQ(answers, 1);
}

TEST(DialogFrame, ACallbackMayOpenADialogAgain)
{
    Dialogs d;
    SurfaceLog surfaces;
    // Cancelling the delete dialog asks about the mode; cancelling that asks it again.
    d.deletion.onCancel = [&] { d.openMode(); };
    int modeAsked = 0;
    d.mode.onCancel = [&] {
        // Reopens on the first cancel only, so a later cancel would end the chain.
        if (++modeAsked == 1)
            d.openMode();
    };
    d.deletion.open("Night Drive", "Performance");
    d.deletion.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_FALSE(d.deletion.isVisible());
    EXPECT_TRUE(d.mode.isVisible());
    zavrin::test::clickWithMouse(d.mode.cancelButton);
    EXPECT_TRUE(d.mode.isVisible());
    // Escape on the delete dialog gives exit 3 and its callback enters the mode dialog. Cancel
    // there gives exit 2, and that callback enters it a second time.
    EXPECT_EQ(surfaces.lines, (std::vector<std::string>{"enter 9 3", "exit 3", "enter 11 3", "exit 2", "enter 11 3"}));

    // Opening a dialog that shows runs the sequence again with the new texts.
    d.deletion.open("One", "Chord Bank");
    d.deletion.open("Two", "Phrase Bank");
    EXPECT_EQ(d.deletion.titleLabel.getText(), "Delete Phrase Bank?");
    EXPECT_EQ(surfaces.lines.back(), "enter 9 3");
    // One opening at the start of the test plus "One" and "Two" make three. The second of these
    // counts although the dialog was already showing.
    EXPECT_EQ(std::count(surfaces.lines.begin(), surfaces.lines.end(), "enter 9 3"), 3);
}

TEST(DialogFrame, WithoutCallbacksOrRecordersEveryWayOutStillHides)
{
    Dialogs d;
    // Neither callback is set here. Calling an empty std::function throws, so the dialog has to
    // test for one before it answers. All five ways run on the same dialog, which also shows that
    // each leaves it fit to open again.
    const std::vector<std::function<void()>> ways = {
        [&] { zavrin::test::clickWithMouse(d.deletion.deleteButton); },
        [&] { zavrin::test::clickWithMouse(d.deletion.cancelButton); },
        [&] { zavrin::test::clickWithMouse(d.deletion.closeButton); },
        [&] { d.deletion.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)); },
        [&] { pressAt(d.deletion, {1, 1}); },
    };
    for (const auto& way : ways)
    {
        d.deletion.open("Night Drive", "Performance");
        ASSERT_TRUE(d.deletion.isVisible());
        way();
        EXPECT_FALSE(d.deletion.isVisible());
    }
}

TEST(PresetDeleteConfirmModalTest, ShowsTheNameAndKindAsPlainText)
{
    struct Case
    {
        const char* name;
        juce::String documentName;
        const char* kind;
        juce::String body;
    };
    // The name goes between the quotation marks untouched: its own quotes are not escaped, its
    // line break stays, and markup is shown as characters. An empty name leaves an empty pair of
    // quotes.
    const Case cases[] = {
        {"a name", "Night Drive", "Chord Bank", "\"Night Drive\" will be permanently deleted. This can't be undone."},
        {"an empty name", "", "Performance", "\"\" will be permanently deleted. This can't be undone."},
        {"quotes and a line break", "My \"Best\"\nSet", "Phrase Bank",
         "\"My \"Best\"\nSet\" will be permanently deleted. This can't be undone."},
        {"tip markup", "<title>Bold</title>", "Synth Preset",
         "\"<title>Bold</title>\" will be permanently deleted. This can't be undone."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Dialogs d;
        d.deletion.open(c.documentName, c.kind);
        EXPECT_EQ(d.deletion.titleLabel.getText(), "Delete " + juce::String(c.kind) + "?");
        EXPECT_EQ(d.deletion.messageLabel.getText(), c.body);
        EXPECT_EQ(d.deletion.deleteButton.getButtonText(), "Delete " + juce::String(c.kind));
        // The dialog also keeps the name and kind it was opened with, apart from the texts made
        // from them.
        EXPECT_EQ(d.deletion.openedName, c.documentName);
        EXPECT_EQ(d.deletion.openedKind, c.kind);
    }
}

TEST(DialogFramePainting, ScrimShadowCardBorderAndTheConfirmingButtonsLook)
{
    struct Case
    {
        const char* name;
        bool deletion;
        juce::Colour confirmFill;
    };
    const Theme& t = theme();
    const Case cases[] = {{"delete: red", true, juce::Colour(0xFFDC2626)}, {"mode: highlighted", false, t.buttonFillOn}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Dialogs d;
        DialogFrame& dialog = c.deletion ? static_cast<DialogFrame&>(d.deletion) : d.mode;
        if (c.deletion)
            d.deletion.open("Night Drive", "Chord Bank");
        else
            d.openMode();
        for (const float scale : {1.0f, 2.0f})
        {
            SCOPED_TRACE(scale);
            const juce::Image image = zavrin::test::paintComponent(dialog, scale);
            // Takes a point in the dialog's coordinates and scales it to the image, so the same
            // positions serve both scales.
            const auto at = [&](int x, int y) { return zavrin::test::pixelAt(image, int(x * scale), int(y * scale)); };
            const juce::Rectangle<int> card = dialog.cardBounds;
            // The scrim is translucent and nothing is painted behind it here, so its alpha of 0xCC
            // remains in the image. The shadow check below relies on this: shadow over scrim
            // raises the alpha.
            EXPECT_TRUE(zavrin::test::sameColour(at(5, 5), juce::Colour(0xCC0D0D0C)));
            // Twelve pixels in lies within the padding of 26, clear of the border and of any text.
            EXPECT_TRUE(zavrin::test::sameColour(at(card.getX() + 12, card.getCentreY()), juce::Colour(0xFF1A1A19)));
            // The border is read on the card's outermost pixels, with a tolerance of 8 for
            // blending at the edge.
            EXPECT_TRUE(zavrin::test::sameColour(at(card.getX(), card.getCentreY()), juce::Colour(0xFF4F4D4A), 8));
            EXPECT_TRUE(zavrin::test::sameColour(at(card.getCentreX(), card.getBottom() - 1), juce::Colour(0xFF4F4D4A), 8));
            // The shadow darkens the backdrop just below the card, more than far from it.
            EXPECT_GT(at(card.getCentreX(), card.getBottom() + 4).getAlpha(), at(5, 5).getAlpha());
            const Button& confirm = c.deletion ? d.deletion.deleteButton : d.mode.confirmButton;
            const juce::Rectangle<int> button = confirm.getBounds();
            // Four pixels in from the left is past the button's edge but still before its caption,
            // so the fill alone is sampled.
            EXPECT_TRUE(zavrin::test::sameColour(at(button.getX() + 4, button.getCentreY()), c.confirmFill, 4))
                << at(button.getX() + 4, button.getCentreY()).toDisplayString(true).toStdString();
            const Button& cancel = c.deletion ? d.deletion.cancelButton : d.mode.cancelButton;
            EXPECT_TRUE(zavrin::test::sameColour(at(cancel.getX() + 4, cancel.getBounds().getCentreY()), t.buttonFill, 4));
            // The close button's X: ink in its middle on the card.
            const juce::Rectangle<int> close = dialog.closeButton.getBounds();
            // The reference colour is read from the card four pixels left of the button, so the
            // check asks for a difference from the surroundings and not for a particular colour of
            // X.
            EXPECT_FALSE(zavrin::test::inkDifferingFrom(image,
                                                        (close.toFloat() * scale).toNearestInt(),
                                                        zavrin::test::pixelAt(image, int((close.getX() - 4) * scale),
                                                                              int(close.getCentreY() * scale)))
                             .isEmpty());
        }
    }
}

} // namespace
