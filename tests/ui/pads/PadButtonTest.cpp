// A pad paints its states, wraps its label into two lines with the whole label as a tip when cut
// short, forwards its mouse gestures to the grid's hooks and reports renames and double clicks.

#include "support/ControlTestSupport.h"
#include "support/MessageLoop.h"
#include "support/SyntheticMouse.h"
#include "ui/pads/PadButton.h"
#include "ui/toolkit/Fonts.h"
#include "ui/toolkit/Theme.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using zavrin::test::paintComponent;
using zavrin::test::pixelAt;
using zavrin::test::sameColour;
using zavrin::ui::GestureSlot;
using zavrin::ui::InputOrigin;

const zavrin::ui::Theme& theme() { return zavrin::ui::theme(); }

// A pad inside a parent, so that the glow's halo outside the pad is painted as well.
struct PadOnCard
{
    // The pad sits 20 px in from each edge of the card, so a point (x, y) of the pad is (x + 20, y
    // + 20) in the painted image.
    PadOnCard(int w, int h)
    {
        card.setSize(w + 40, h + 40);
        card.addAndMakeVisible(pad);
        pad.setBounds(20, 20, w, h);
    }
    juce::Image paint(float scale) { return paintComponent(card, scale); }
    juce::Component card;
    PadButton pad;
};

TEST(PadButton, GlowFollowsLitQueuedAndWaitingAndLeavesAHaloOutside)
{
    struct Case
    {
        const char* name;
        bool lit, queued, waiting;
        // Given to the pad in every case, but it shows only for a queued or waiting pad; a pad
        // that is merely lit ignores it.
        float glowLevel;
        float expectedLevel; // of the glow at the pad's centre, 0 for none
    };
    const Case cases[] = {
        {"plain", false, false, false, 1.0f, 0.0f},
        {"lit glows fully whatever the level", true, false, false, 0.3f, 1.0f},
        {"queued at half", false, true, false, 0.5f, 0.5f},
        {"lit and waiting breathes at the level", true, false, true, 0.4f, 0.4f},
        {"queued at 0 shows nothing", false, true, false, 0.0f, 0.0f},
    };
    for (const float scale : {1.0f, 2.0f})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(juce::String(c.name) + " at " + juce::String(scale));
            // A new pad for each case, so that no flag or halo is carried over from the one
            // before.
            PadOnCard on(120, 68);
            on.pad.setLit(c.lit);
            on.pad.setQueued(c.queued);
            on.pad.setWaiting(c.waiting);
            on.pad.setGlowLevel(c.glowLevel);
            const juce::Image image = on.paint(scale);
            const auto s = [scale](int v) { return juce::roundToInt(static_cast<float>(v) * scale); };
            const juce::Colour centre = pixelAt(image, s(80), s(54));
            // Three pixels above the pad's top edge, on a card that paints nothing itself, so any
            // alpha here comes from the halo.
            const juce::Colour halo = pixelAt(image, s(20 + 60), s(20 - 3));
            if (c.expectedLevel == 0.0f)
            {
                EXPECT_PRED3(sameColour, centre, theme().padFill, 2);
                EXPECT_EQ(halo.getAlpha(), 0) << "no halo without a glow";
                // The flag is read after the paint, since it tells whether the last paint left a
                // halo outside the pad.
                EXPECT_FALSE(on.pad.haloShown);
            }
            else
            {
                // The glow's body is the accent laid over the pad at the level.
                const juce::Colour expected = theme().padFill.interpolatedWith(theme().accentAmber, c.expectedLevel);
                // The level is the share of the way from the pad's fill to the accent: at 0.4 the
                // centre is 60% fill and 40% amber. The tolerance of 12 leaves room for shading in
                // the glow.
                EXPECT_PRED3(sameColour, centre.withAlpha(1.0f), expected, 12);
                EXPECT_GT(halo.getAlpha(), 0) << "the halo is painted outside the pad";
                EXPECT_TRUE(on.pad.haloShown);
            }
        }
}

TEST(PadButton, AHighlightColourReplacesTheAmberAndTheHaloFlagFollowsTheGlow)
{
    PadOnCard on(120, 68);
    on.pad.setHighlightColour(theme().accentTeal);
    on.pad.setLit(true);
    const juce::Colour teal = pixelAt(on.paint(1.0f), 80, 54);
    // Amber has more red than green, so a clear lead of green proves that the set colour is used.
    EXPECT_GT(teal.getGreen(), teal.getRed() + 40);
    // Once the glow stops, one paint erases the halo and clears the flag; later paints do nothing more.
    on.pad.setLit(false);
    // The image is not needed, but the paint is: it is what clears the flag.
    on.paint(1.0f);
    EXPECT_FALSE(on.pad.haloShown);
    EXPECT_EQ(pixelAt(on.paint(1.0f), 80, 17).getAlpha(), 0);
}

TEST(PadButton, LabelIsDarkOnlyWhileLitAndNotWaiting)
{
    struct Case
    {
        const char* name;
        bool lit, waiting, selected;
        // The expected colour of the letters. Waiting lets the glow sink to a low level, where
        // dark text would be lost on the dark pad, so it keeps the normal text colour.
        juce::Colour text;
    };
    const Case cases[] = {
        {"plain", false, false, false, theme().padText},
        {"lit", true, false, false, theme().textOnAccent},
        {"lit and waiting", true, true, false, theme().padText},
        {"selected", false, false, true, theme().padText},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PadButton pad;
        pad.setSize(120, 68);
        pad.setLabel("Cmaj7");
        pad.setLit(c.lit);
        pad.setWaiting(c.waiting);
        // A low level makes the waiting case differ visibly from the lit one, which glows fully
        // all the same.
        pad.setGlowLevel(0.3f);
        pad.setSelected(c.selected);
        const juce::Image image = paintComponent(pad, 2.0f);
        // In pixels of the doubled image, which is 240 by 136: a box around the centre where the
        // label is drawn.
        const juce::Rectangle<int> text(70, 50, 100, 36);
        // Taken just above the text box, so that it already includes the glow of the case. The
        // farthest colour from it is then the ink, whether the text is dark on light or light on
        // dark.
        const juce::Colour background = pixelAt(image, 70, 46);
        const juce::Colour ink = zavrin::test::farthestColourFrom(image, text, background);
        // The wide tolerance allows for thin strokes whose smoothed pixels never quite reach the
        // full text colour.
        EXPECT_PRED3(sameColour, ink.withAlpha(1.0f), c.text, 40);
    }
}

TEST(PadButton, EmptySlotShowsOnlyADashedOutlineAPlusWhileHoveredAndTheSelection)
{
    for (const float scale : {1.0f, 2.0f})
    {
        SCOPED_TRACE(scale);
        PadButton pad;
        pad.setSize(120, 68);
        pad.setLabel("C");
        // The label and the lit state are set on purpose, so that the transparent pixels below
        // show the empty look overriding both.
        pad.setLit(true);
        pad.setEmptySlot(true);
        const auto s = [scale](float v) { return juce::roundToInt(v * scale); };
        const juce::Image plain = paintComponent(pad, scale);
        EXPECT_EQ(pixelAt(plain, s(60), s(34)).getAlpha(), 0) << "no body, no glow, no label";
        // A second point away from the centre, so that the first one is not clear merely by
        // chance.
        EXPECT_EQ(pixelAt(plain, s(30), s(20)).getAlpha(), 0);
        // The dashes lie along the edge 1 px in, in the faint grey; some of the edge is gap.
        int dash = 0, gap = 0;
        // Ten px at each end are left out to keep clear of the corners, which leaves 100 px of
        // edge to sort into dash and gap.
        for (int x = s(10); x < s(110); ++x)
        {
            const juce::Colour c = pixelAt(plain, x, s(1.0f));
            // The dashes are only faintly opaque, so the limit is low: anything at or under 0x20,
            // such as a smoothed dash end, counts as gap.
            if (c.getAlpha() > 0x20)
            {
                ++dash;
                // Compares the colour alone, because the faintness of a dash lies in its alpha.
                EXPECT_PRED3(sameColour, c.withAlpha(1.0f), theme().padText, 6);
            }
            else
                ++gap;
        }
        EXPECT_GT(dash, s(40));
        EXPECT_GT(gap, s(25));
        // This point of the left edge may fall on a dash or in a gap, so only the upper limit of
        // its alpha can be checked.
        EXPECT_LE(pixelAt(plain, s(1.0f), s(34)).getAlpha(), 0x4C + 2);

        pad.mouseEnter(zavrin::test::mouseEventAt(pad, {60, 34}));
        const juce::Image hovered = paintComponent(pad, scale);
        EXPECT_GT(pixelAt(hovered, s(60), s(34)).getAlpha(), 0x20) << "plus sign at the centre";
        EXPECT_GT(pixelAt(hovered, s(60 + 14), s(34)).getAlpha(), 0x10) << "its circle";
        // Five px right and down from the centre is about 7 px out along the diagonal: past the
        // arms of the plus and inside its circle, where nothing is drawn.
        EXPECT_EQ(pixelAt(hovered, s(60 + 5), s(34 + 5)).getAlpha(), 0);
        pad.mouseExit(zavrin::test::mouseEventAt(pad, {200, 34}));
        EXPECT_EQ(pixelAt(paintComponent(pad, scale), s(60), s(34)).getAlpha(), 0);

        // Selected after the hover has ended, so the outline cannot be mistaken for part of the
        // hover look.
        pad.setSelected(true);
        const juce::Colour outline = pixelAt(paintComponent(pad, scale), s(1.0f), s(34));
        EXPECT_PRED3(sameColour, outline, theme().buttonTextOn, 8) << "the selection outline over the dashes";
    }
}

TEST(PadButton, SelectionOutlineOnTheNormalLook)
{
    PadButton pad;
    pad.setSize(120, 68);
    // The same edge point is sampled before and after the selection, so the change can only come
    // from the outline.
    EXPECT_PRED3(sameColour, pixelAt(paintComponent(pad, 1.0f), 1, 34), theme().padFill, 16);
    pad.setSelected(true);
    EXPECT_PRED3(sameColour, pixelAt(paintComponent(pad, 1.0f), 1, 34), theme().buttonTextOn, 8);
    EXPECT_PRED3(sameColour, pixelAt(paintComponent(pad, 1.0f), 60, 1), theme().buttonTextOn, 8);
}

// The rows of the pad's text box that hold ink of the label colour.
std::vector<int> inkRows(const juce::Image& image, int width, int height)
{
    std::vector<int> rows;
    // The pad's text box is inset by 8 px on each side; staying inside it keeps the border out of
    // the search.
    for (int y = 8; y < height - 8; ++y)
        for (int x = 8; x < width - 8; ++x)
            if (sameColour(pixelAt(image, x, y).withAlpha(1.0f), theme().padText, 60)
                && !sameColour(pixelAt(image, x, y), theme().padFill, 40))
            {
                // One matching pixel is enough for a row. Leaving the inner loop here lists each
                // row once and in rising order, so the first and last entries are the top and
                // bottom of the text.
                rows.push_back(y);
                break;
            }
    return rows;
}

TEST(PadButton, LongLabelsWrapIntoTwoLinesAndShowTheEscapedLabelAsATip)
{
    struct Case
    {
        const char* name;
        std::string label; // UTF-8
        // Whether the label must count as cut short. The 200 letters without a space and the 5,000
        // characters expect no tip, although neither can fit the pad.
        bool tip;
        bool twoLines;
    };
    const Case cases[] = {
        {"short", "Cmaj7", false, false},
        {"two lines", "Cmaj7 add9 over E", false, true},
        {"cut short", "<b>& Cmaj7 add9 over E bass with a long tail", true, true},
        {"one long word is never wrapped", std::string(200, 'W'), false, false},
        {"spaces only", "      ", false, false},
        {"5,000 characters", std::string(2500, 'a') + " " + std::string(2499, 'b'), false, true},
        {"UTF-8 words", "C\xE2\x99\xAF" "maj7 \xC3\xA9t\xC3\xA9 \xE2\x80\x94 longer words here to wrap", true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PadButton pad;
        // The size of a pad in the grid, which leaves 76 px of width for the text.
        pad.setSize(92, 68);
        // The bytes are decoded explicitly, because the plain constructor from a char pointer is
        // meant for ASCII and would spoil the accented case.
        pad.setLabel(juce::String::fromUTF8(c.label.c_str()));
        // The pad has to be painted before the tip is looked at, since the wrapping in the paint
        // decides whether the label was cut.
        const juce::Image image = paintComponent(pad, 1.0f);
        EXPECT_EQ(pad.isHoverTipEnabled(), c.tip);
        if (c.tip)
        {
            EXPECT_EQ(pad.tipText, pad.label);
            // The tip's text is markup, so the pad must hand over the escaped label while its
            // plain text stays as typed.
            EXPECT_EQ(pad.markup.toStdString(), zavrin::escapeHoverTipMarkup(c.label));
            EXPECT_EQ(pad.side, zavrin::HoverTipSide::Below);
            EXPECT_EQ(pad.options.size, zavrin::HoverTipSize::Compact);
        }
        const std::vector<int> rows = inkRows(image, 92, 68);
        if (c.label.find_first_not_of(' ') == std::string::npos)
        {
            EXPECT_TRUE(rows.empty()) << "nothing drawn";
            // A label of spaces leaves no ink, so there are no rows to measure and the check for a
            // non-empty list must be skipped.
            continue;
        }
        ASSERT_FALSE(rows.empty());
        // The ink of one line is always lower than the font's line height, while two lines reach
        // from the top of the first to the bottom of the second and exceed it.
        const int spread = rows.back() - rows.front();
        const int lineHeight = juce::roundToInt(zavrin::ui::sansFontPt(12.0f, 500).getHeight());
        if (c.twoLines)
            EXPECT_GT(spread, lineHeight) << "two lines of text";
        else
            EXPECT_LT(spread, lineHeight) << "one line of text";
    }
    // The tip shows the markup literally: "<b>&" is escaped, not bold.
    PadButton pad;
    pad.setSize(92, 68);
    pad.setLabel("<b>& Cmaj7 add9 over E bass with a long tail");
    paintComponent(pad, 1.0f);
    EXPECT_TRUE(pad.markup.startsWith("&lt;b&gt;&amp;"));
    // A label that fits again switches the tip off.
    pad.setLabel("C");
    // The tip is brought up to date by this second paint of the same pad.
    paintComponent(pad, 1.0f);
    EXPECT_FALSE(pad.isHoverTipEnabled());
}

TEST(PadButton, TinyAndEmptyPadsPaintAndEditWithoutNegativeSizes)
{
    // Both sizes are smaller than the two 8 px insets together, so a plain subtraction would give
    // 10 - 16 = -6.
    for (const int size : {0, 10})
    {
        SCOPED_TRACE(size);
        PadButton pad;
        pad.setSize(size, size);
        pad.setLabel("Cmaj7 add9 over E bass");
        for (const bool empty : {false, true})
        {
            pad.setEmptySlot(empty);
            pad.setSelected(true);
            pad.setLit(true);
            // Set directly, because the plus sign of the empty look is painted only while the pad
            // is hovered.
            pad.hovered = true;
            // A fixed image gives even the pad of size 0 something to paint on. Nothing is read
            // back from it: the check is that every state paints without failing.
            juce::Image image(juce::Image::ARGB, 24, 24, true);
            juce::Graphics g(image);
            pad.paint(g);
        }
        pad.beginLabelEdit("x");
        ASSERT_NE(pad.labelEditor, nullptr);
        // The width and height stop at 0 instead of going negative, and the position keeps its
        // inset.
        EXPECT_EQ(pad.labelEditor->getBounds(), juce::Rectangle<int>(8, 8, 0, 0));
        pad.cancelLabelEdit();
    }
}

TEST(PadButton, MouseGesturesReachTheHooksInOrder)
{
    PadButton pad;
    pad.setSize(100, 68);
    std::vector<std::string> seen;
    pad.onPress = [&](const juce::MouseEvent& e) { seen.push_back("press " + std::to_string(juce::roundToInt(e.position.x))); };
    pad.onDrag = [&](const juce::MouseEvent& e) { seen.push_back("drag " + std::to_string(juce::roundToInt(e.position.x))); };
    pad.onMouseUp = [&](const juce::MouseEvent&) { seen.push_back("mouse up"); };
    pad.onRelease = [&] { seen.push_back("release"); };
    zavrin::test::MouseGesture mouse(pad);
    mouse.press(10, 10);
    mouse.drag(30, 10);
    mouse.release(30, 10);
    // The mouse up comes before the release. It carries the event with the pointer's place, which
    // the release, having no argument, can no longer supply.
    EXPECT_EQ(seen, (std::vector<std::string>{"press 10", "drag 30", "mouse up", "release"}));
    PadButton bare; // no hooks: nothing happens
    zavrin::test::MouseGesture other(bare);
    other.press(1, 1);
    other.drag(5, 5);
    other.release(5, 5);
    other.doubleClick(5, 5);
}

TEST(PadButton, ReportsADoubleClickOnlyWhenHandledAndARenameOnlyWhenAccepted)
{
    zavrin::test::RecordingInteractionRecorder recorder;
    // Installed only for this scope and declared after the recorder, so it is taken out before the
    // recorder goes away.
    const zavrin::test::ScopedInteractionRecorder installed(recorder);
    const auto id = zavrin::ControlId::PhraseBankInlineRename;
    // The third value is the origin, 0 for the mouse and 1 for the keyboard; the last is the index
    // 3 with which the pads below are bound.
    const zavrin::test::RecordedGesture mouse{static_cast<std::int32_t>(id),
                                              zavrin::ui::analyticsBindingFor(id).interactionKind, 0, 3};
    auto keyboard = mouse;
    keyboard.origin = 1;

    struct Case
    {
        const char* name;
        bool handled;
        bool withRename;
        bool accept;
        std::vector<zavrin::test::RecordedGesture> expected;
    };
    const Case doubleClicks[] = {
        {"handled, no rename hook", true, false, false, {mouse}},
        {"not handled", false, false, false, {}},
        {"with a rename hook the rename reports", true, true, true, {}},
    };
    for (const Case& c : doubleClicks)
    {
        SCOPED_TRACE(c.name);
        recorder.gestures.clear();
        PadButton pad;
        pad.setSize(100, 68);
        pad.bindAnalytics(GestureSlot{1}, zavrin::ui::analyticsBindingFor(id, 3));
        // The return value tells the pad whether the double click did anything, and only a true
        // one is reported.
        pad.onDoubleClick = [&c] { return c.handled; };
        // With a rename hook the double click must stay silent even when handled. The gesture is
        // reported when the edit commits, and would otherwise count twice.
        if (c.withRename)
            pad.onRename = [](const juce::String&) { return true; };
        zavrin::test::MouseGesture(pad).doubleClick(10, 10);
        EXPECT_EQ(recorder.gestures, c.expected);
    }

    struct Commit
    {
        const char* name;
        const char* typed;
        // Without a hook the pad decides by itself whether a rename counts: only a changed text is
        // reported. With a hook its answer decides, even for an unchanged text.
        int renameHook; // -1 none, 0 refuses, 1 accepts
        InputOrigin origin;
        std::vector<zavrin::test::RecordedGesture> expected;
    };
    const Commit commits[] = {
        {"accepted by keyboard", "Groove", 1, InputOrigin::Keyboard, {keyboard}},
        {"refused", "Groove", 0, InputOrigin::Mouse, {}},
        {"an unchanged text is still offered", "Pulse", 1, InputOrigin::Mouse, {mouse}},
        {"no hook, changed", "Groove", -1, InputOrigin::Mouse, {mouse}},
        {"no hook, unchanged", "Pulse", -1, InputOrigin::Keyboard, {}},
    };
    for (const Commit& c : commits)
    {
        SCOPED_TRACE(c.name);
        recorder.gestures.clear();
        PadButton pad;
        pad.setSize(100, 68);
        pad.bindAnalytics(GestureSlot{1}, zavrin::ui::analyticsBindingFor(id, 3));
        pad.setLabel("Pulse");
        std::vector<juce::String> offered;
        if (c.renameHook >= 0)
            pad.onRename = [&](const juce::String& text) {
                offered.push_back(text);
                // The pad takes the new label before it calls the hook, so a hook may read it from
                // the pad.
                EXPECT_EQ(pad.label, text) << "the label already shows the typed text";
                return c.renameHook == 1;
            };
        pad.beginLabelEdit("Pulse");
        EXPECT_TRUE(pad.editingLabel);
        ASSERT_NE(pad.labelEditor, nullptr);
        EXPECT_TRUE(pad.labelEditor->isVisible());
        EXPECT_EQ(pad.labelEditor->getText(), "Pulse");
        // The pad's 100 by 68 less 8 px on each side.
        EXPECT_EQ(pad.labelEditor->getBounds(), juce::Rectangle<int>(8, 8, 84, 52));
        pad.labelEditor->setText(c.typed, juce::dontSendNotification);
        pad.commitLabelEdit(c.origin);
        EXPECT_FALSE(pad.editingLabel);
        EXPECT_FALSE(pad.labelEditor->isVisible());
        // Holds for the refused case too: a refusal stops the report but does not put the old
        // label back.
        EXPECT_EQ(pad.label, c.typed);
        if (c.renameHook >= 0)
        {
            EXPECT_EQ(offered, std::vector<juce::String>{c.typed});
        }
        EXPECT_EQ(recorder.gestures, c.expected);
        pad.commitLabelEdit(c.origin); // closed already: nothing more
        EXPECT_EQ(recorder.gestures, c.expected);
    }

    recorder.gestures.clear();
    PadButton pad;
    pad.bindAnalytics(GestureSlot{1}, zavrin::ui::analyticsBindingFor(id, 3));
    pad.setLabel("Pulse");
    EXPECT_TRUE(pad.internalChildren().empty()) << "no editor before a rename";
    pad.beginLabelEdit("Pulse");
    ASSERT_NE(pad.labelEditor, nullptr);
    // The editor is made by the first edit and listed as an internal child from then on.
    EXPECT_EQ(pad.internalChildren(), std::vector<juce::Component*>{pad.labelEditor.get()});
    pad.labelEditor->setText("Groove", juce::dontSendNotification);
    pad.cancelLabelEdit();
    EXPECT_EQ(pad.label, "Pulse");
    // The editor is only hidden at this point. It is still safe to dereference, because no message
    // loop has run since the cancel.
    EXPECT_FALSE(pad.labelEditor->isVisible());
    EXPECT_TRUE(recorder.gestures.empty());
    EXPECT_EQ(pad.auditableSlots(), (std::vector<GestureSlot>{GestureSlot{0}, GestureSlot{1}, GestureSlot{2}}));
}

// On a real display the editor's own keys and its focus close it: Return commits from the keyboard,
// a click elsewhere (focus lost) commits from the mouse, Escape keeps the old label.
TEST(PadButton, TheInlineEditorClosesByReturnFocusLossAndEscape)
{
    if (!zavrin::test::messageLoopAvailable())
        GTEST_SKIP() << "the message loop already ran in this process (run each test on its own, as CTest does)";
    // Without $DISPLAY the framework would try a display of its own choosing, unprepared.
    if (juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no display";
    juce::Component window;
    PadButton pad;
    juce::Component elsewhere;
    // Needed so that this component can take the focus away from the editor in the fourth step.
    elsewhere.setWantsKeyboardFocus(true);
    window.addAndMakeVisible(pad);
    window.addAndMakeVisible(elsewhere);
    pad.setBounds(0, 0, 120, 68);
    elsewhere.setBounds(0, 80, 50, 30);
    window.setBounds(0, 0, 200, 120);
    window.setVisible(true);
    window.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    pad.setLabel("Pulse");
    std::vector<juce::String> renames;
    zavrin::test::RecordingInteractionRecorder recorder;
    const zavrin::test::ScopedInteractionRecorder installed(recorder);
    pad.bindAnalytics(GestureSlot{1}, zavrin::ui::analyticsBindingFor(zavrin::ControlId::PhraseBankInlineRename, 0));
    pad.onRename = [&](const juce::String& text) {
        renames.push_back(text);
        return true;
    };

    // Hiding the editor takes its focus, and that focus loss arrives later as a message: each phase
    // waits for the previous one's, so it cannot land in the next edit. The editor exists only while
    // a rename is open, so each one the pad makes has its focus losses counted.
    int focusLosses = 0;
    const auto countFocusLosses = [&] {
        auto& editor = *pad.labelEditor;
        // The mark stays on the editor itself. An editor that has been wrapped once is left alone,
        // as a second wrapper would count each loss twice.
        if (editor.getProperties().contains("counted"))
            return;
        editor.getProperties().set("counted", true);
        // Copies the pad's own handler before replacing it and calls it after counting, so a lost
        // focus still commits the edit as it would without the test.
        editor.onFocusLost = [&, commit = editor.onFocusLost] {
            ++focusLosses;
            commit();
        };
    };
    const auto editorFocused = [&] {
        if (pad.labelEditor->hasKeyboardFocus(false))
            return true;
        // Focus may not arrive at once on a real display. The request is made and false returned,
        // and the next poll looks again before any key is sent.
        pad.labelEditor->grabKeyboardFocus();
        return false;
    };
    // The condition below is polled by the message loop. Each poll does at most one step and
    // returns false, so the messages that step caused are delivered before the next one is judged.
    int phase = 0;
    const auto typeAndOpen = [&](const juce::String& text) {
        pad.beginLabelEdit(pad.label);
        countFocusLosses();
        // Sets the text without a change message, leaving the key or the focus loss as the only
        // thing that can end the edit.
        pad.labelEditor->setText(text, juce::dontSendNotification);
    };
    const auto result = zavrin::test::runMessageLoopUntil(
        [&] {
            switch (phase)
            {
                case 0: // wait for the window, then open the editor
                    if (!window.isShowing() || window.getPeer() == nullptr)
                        return false;
                    // Brings the window forward and asks for the focus, without which the editor
                    // could not get it.
                    window.toFront(true);
                    typeAndOpen("Groove");
                    phase = 1;
                    return false;
                case 1: // Return
                    if (!editorFocused())
                        return false;
                    pad.labelEditor->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
                    phase = 2;
                    return false;
                case 2:
                    // Waits for the closed edit and for its focus loss. If the next edit opened
                    // earlier, that late loss would commit "Drift" before the test had moved the
                    // focus.
                    if (pad.editingLabel || focusLosses < 1)
                        return false;
                    typeAndOpen("Drift");
                    phase = 3;
                    return false;
                case 3: // focus lost
                    if (!editorFocused())
                        return false;
                    // Stands in for a click elsewhere: the editor loses the focus and its text is
                    // committed with the mouse as origin.
                    elsewhere.grabKeyboardFocus();
                    phase = 4;
                    return false;
                case 4:
                    if (pad.editingLabel || focusLosses < 2)
                        return false;
                    // Escape must drop this text, so it may appear neither in the label nor among
                    // the renames.
                    typeAndOpen("Never");
                    phase = 5;
                    return false;
                case 5: // Escape
                    if (!editorFocused())
                        return false;
                    pad.labelEditor->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
                    phase = 6;
                    return false;
                // Once closed, the editor goes away.
                default: return !pad.editingLabel && pad.labelEditor == nullptr && focusLosses >= 3;
            }
        },
        10000);
    // Done before the assertion, which would leave the test on a timeout with the window still on
    // the desktop.
    window.removeFromDesktop();
    // The phase in the message names the step at which a timeout got stuck.
    ASSERT_EQ(result, zavrin::test::MessageLoopResult::ConditionMet) << "phase " << phase;
    EXPECT_EQ(pad.label, "Drift") << "Escape kept the label";
    // In the order of the steps: Return with origin 1, then the focus loss with origin 0. The
    // index is 0 in both, as bound above.
    const std::vector<zavrin::test::RecordedGesture> expected{
        {static_cast<std::int32_t>(zavrin::ControlId::PhraseBankInlineRename),
         zavrin::ui::analyticsBindingFor(zavrin::ControlId::PhraseBankInlineRename).interactionKind, 1, 0},
        {static_cast<std::int32_t>(zavrin::ControlId::PhraseBankInlineRename),
         zavrin::ui::analyticsBindingFor(zavrin::ControlId::PhraseBankInlineRename).interactionKind, 0, 0}};
    EXPECT_EQ(recorder.gestures, expected) << "Return from the keyboard, focus loss from the mouse, Escape nothing";
    EXPECT_EQ(renames, (std::vector<juce::String>{"Groove", "Drift"}));
}

} // namespace
