// The confirmation before a controller profile is applied: its words for every kind of change, its
// card, and which answer each way out gives.

#include "SurfaceLog.h"
#include "support/ControlTestSupport.h"

#include "ui/dialogs/ControllerMappingConfirmModal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace zavrin::ui;
using zavrin::ControllerMappingDiff;

namespace
{

// The three bytes are the UTF-8 form of U+2022, the bullet. They go through fromUTF8 because
// juce::String takes a plain char literal as ASCII, where bytes above 127 would not join into this
// one character.
const juce::String kBullet = juce::String::fromUTF8("\xe2\x80\xa2");
// The leading newline comes after the newline that ends the last bullet line, which leaves one
// empty line between the list and this sentence. Nothing follows the full stop, so a complete
// message does not end in a newline.
const juce::String kClosing =
    "\nYou can undo or clear this mapping in the \"MIDI Controller Mapping\" settings in Global Settings.";

// The arguments do not follow the order of the lines in the message: removed comes before kept
// here, while the text puts the kept count on the replaced line, ahead of the removed one. In
// diff(12, 3, 4, 2, 2, true) the 4 is removed and the first 2 is kept.
ControllerMappingDiff diff(int added, int replaced, int removed, int kept, int disabled, bool toAll)
{
    ControllerMappingDiff d;
    d.added = added;
    d.replacedLearned = replaced;
    d.removedPrevious = removed;
    d.keptLearned = kept;
    d.disabledInputs = disabled;
    d.inputChannelToAll = toAll;
    return d;
}

TEST(ControllerMappingConfirmText, ListsEachKindOfChangeOnItsOwnLineInOrder)
{
    struct Case
    {
        const char* name;
        ControllerMappingDiff diff;
        std::vector<const char*> lines;
    };
    // Only a count of exactly 1 takes the singular, so 0 controls is plural. The line for added
    // controls stands even at 0 or -2, while the other counted lines need a count above zero. The
    // kept count has two wordings: it joins the replaced line when something was replaced, and
    // gets its own line when nothing was.
    const Case cases[] = {
        {"one control, nothing else", diff(1, 0, 0, 0, 0, false), {"Adds mapping for 1 control"}},
        {"no control still says so", diff(0, 0, 0, 0, 0, false), {"Adds mapping for 0 controls"}},
        {"replaced and kept share a line",
         diff(5, 2, 0, 1, 0, false),
         {"Adds mapping for 5 controls", "Replaces 2 contradictory mappings from MIDI \"Learn\" Mode; 1 other retained"}},
        {"one replaced, none kept",
         diff(5, 1, 0, 0, 0, false),
         {"Adds mapping for 5 controls", "Replaces 1 contradictory mapping from MIDI \"Learn\" Mode"}},
        {"kept alone", diff(5, 0, 0, 3, 0, false), {"Adds mapping for 5 controls", "Keeps 3 MIDI Learn mappings"}},
        {"one disabled input",
         diff(5, 0, 0, 0, 1, false),
         {"Adds mapping for 5 controls", "Disables 1 controller input to prevent conflicts"}},
        {"the channel change", diff(2, 0, 0, 0, 0, true), {"Adds mapping for 2 controls", "Changes MIDI Input to All Channels"}},
        {"everything at once",
         diff(12, 3, 4, 2, 2, true),
         {"Adds mapping for 12 controls", "Replaces 3 contradictory mappings from MIDI \"Learn\" Mode; 2 others retained",
          "Removes 4 mappings from previous controller selection", "Disables 2 controller inputs to prevent conflicts",
          "Changes MIDI Input to All Channels"}},
        {"negative counts print their sign and add no line",
         diff(-2, -1, -1, -1, -3, false),
         {"Adds mapping for -2 controls"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        juce::String expected;
        for (const char* line : c.lines)
            expected << kBullet << " " << line << "\n";
        expected << kClosing;
        const ControllerMappingConfirmText text = controllerMappingConfirmText("Keystage", c.diff);
        // Comparing the whole text also fixes the order of the lines and catches an extra one,
        // such as a line for a zero count.
        EXPECT_EQ(text.message, expected);
        EXPECT_FALSE(text.message.endsWith("\n"));
        EXPECT_EQ(text.title, "Apply Keystage MIDI mapping to Zavrin?");
    }
    // The name enters the title exactly as given, with no capital added, and an empty diff still
    // yields a title.
    EXPECT_EQ(controllerMappingConfirmText("controller", {}).title, "Apply controller MIDI mapping to Zavrin?");
}

// The dialog as its owners hold it: a child over their whole bounds.
struct Confirm
{
    Confirm()
    {
        owner.setBounds(0, 0, 1524, 1082);
        // addChildComponent, unlike addAndMakeVisible, leaves the dialog hidden until open() shows
        // it.
        owner.addChildComponent(dialog);
        dialog.setBounds(owner.getLocalBounds());
        dialog.onConfirm = [this](bool dontShow) { answers.push_back(dontShow ? "confirm ticked" : "confirm"); };
        dialog.onCancel = [this] { answers.push_back("cancel"); };
    }

    // Declared before the dialog and so destroyed after it, which lets the dialog detach from a
    // parent that still exists.
    juce::Component owner;
    ControllerMappingConfirmModal dialog;
    std::vector<std::string> answers;
};

TEST(ControllerMappingConfirmModal, LaysOutTheCardFromItsTwoButtons)
{
    struct Case
    {
        const char* name;
        int width, height;
        const char* applyCaption;
    };
    // With both buttons at 96 the card is 506 by 416. At 1001 by 777 the centre is 500, 388, so
    // the corner lands at 247, 180. At 300 by 200 it lands at -103, -108: the card keeps its size
    // and overhangs the window.
    const Case cases[] = {{"the window", 1524, 1082, "APPLY"},
                          {"odd sizes", 1001, 777, "APPLY"},
                          {"a long caption widens the card", 1524, 1082, "APPLY THIS VERY LONG MAPPING NOW PLEASE"},
                          {"smaller than the card", 300, 200, "APPLY"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Confirm f;
        f.dialog.applyButton.setButtonText(c.applyCaption);
        f.dialog.setBounds(0, 0, c.width, c.height);
        f.dialog.open("Keystage", diff(12, 3, 4, 2, 2, true));
        const int a = std::max(f.dialog.applyButton.preferredBounds().getWidth(), 96);
        const int b = std::max(f.dialog.cancelButton.preferredBounds().getWidth(), 96);
        // The inner width holds the toggle at 210, a gap of 40, Cancel, a gap of 12 and Apply, and
        // 210 + 40 + 12 is the 262. Padding of 26 on both sides makes the 314 used for the card.
        const int inner = a + b + 262;
        const int cx = c.width / 2;
        const int cy = c.height / 2;
        const juce::Rectangle<int> card = f.dialog.cardBounds;
        EXPECT_EQ(card, juce::Rectangle<int>(cx - (a + b + 314) / 2, cy - 208, a + b + 314, 416));
        EXPECT_EQ(f.dialog.titleLabel.getBounds(), juce::Rectangle<int>(card.getX() + 26, cy - 182, inner, 28));
        EXPECT_EQ(f.dialog.closeButton.getBounds(), juce::Rectangle<int>(card.getRight() - 54, cy - 182, 28, 28));
        EXPECT_EQ(f.dialog.messageLabel.getBounds(), juce::Rectangle<int>(card.getX() + 26, cy - 138, inner, 260));
        const int right = card.getX() + 26 + inner;
        EXPECT_EQ(f.dialog.applyButton.getBounds(), juce::Rectangle<int>(right - a, cy + 142, a, 40));
        EXPECT_EQ(f.dialog.cancelButton.getBounds(), juce::Rectangle<int>(right - a - 12 - b, cy + 142, b, 40));
        EXPECT_EQ(f.dialog.dontShowAgainToggle.getBounds(),
                  juce::Rectangle<int>(card.getX() + 26, cy + 142, inner - a - b - 52, 40));
        // The whole message shows in the body it has.
        EXPECT_LE(f.dialog.messageLabel.heightFor(inner, 0), 260);
    }
    Confirm f;
    f.dialog.open("x", {});
    // Caption widths depend on the font in use, so the fixed figure 96 + 96 + 314 = 506 is checked
    // only when both captions fit the minimum.
    if (f.dialog.applyButton.preferredBounds().getWidth() <= 96 && f.dialog.cancelButton.preferredBounds().getWidth() <= 96)
    {
        EXPECT_EQ(f.dialog.cardBounds.getWidth(), 506);
    }
}

TEST(ControllerMappingConfirmModal, ApplyAloneConfirmsWithTheTickAndEveryOtherWayOutCancels)
{
    using zavrin::ControlId;
    const auto gesture = [](ControlId c, int origin) { return "gesture " + std::to_string(static_cast<int>(c)) + " " + std::to_string(origin); };
    struct Case
    {
        const char* name;
        bool tick;
        std::function<void(Confirm&)> act;
        std::vector<std::string> expected;
    };
    // Cancel and the close button share exit 2 and differ by control id. Escape and a click
    // outside share one control id and differ by the gesture's second number, 1 for the key and 0
    // for the mouse, and by exit 3 or 4.
    const Case cases[] = {
        {"APPLY", false, [](Confirm& f) { zavrin::test::clickWithMouse(f.dialog.applyButton); },
         {"enter 15 3", gesture(ControlId::ControllerMappingConfirm, 0), "exit 5 shown", "confirm"}},
        {"APPLY ticked", true, [](Confirm& f) { zavrin::test::clickWithMouse(f.dialog.applyButton); },
         {"enter 15 3", gesture(ControlId::ControllerMappingConfirm, 0), "exit 5 shown", "confirm ticked"}},
        {"Cancel", true, [](Confirm& f) { zavrin::test::clickWithMouse(f.dialog.cancelButton); },
         {"enter 15 3", gesture(ControlId::ControllerMappingConfirmCancel, 0), "exit 2 shown", "cancel"}},
        {"the close button", false, [](Confirm& f) { zavrin::test::clickWithMouse(f.dialog.closeButton); },
         {"enter 15 3", gesture(ControlId::ControllerMappingConfirmClose, 0), "exit 2 shown", "cancel"}},
        {"Escape", true, [](Confirm& f) { f.dialog.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)); },
         {"enter 15 3", gesture(ControlId::ControllerMappingConfirmDismiss, 1), "exit 3 shown", "cancel"}},
        {"a click outside", false,
         [](Confirm& f) { f.dialog.mouseDown(zavrin::test::mouseEventAt(f.dialog, {5.0f, 5.0f})); },
         {"enter 15 3", gesture(ControlId::ControllerMappingConfirmDismiss, 0), "exit 4 shown", "cancel"}},
    };
    // Each way out reports while the dialog still shows, then hides, then answers.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Confirm f;
        // The log must exist before open() so that it catches the "enter" line.
        DialogLog log(&f.dialog);
        // These replace the fixture's callbacks so that answers land in the same list as the
        // reports, where one comparison can check their order.
        f.dialog.onConfirm = [&](bool dontShow) { log.lines.push_back(dontShow ? "confirm ticked" : "confirm"); };
        f.dialog.onCancel = [&] { log.lines.push_back("cancel"); };
        f.dialog.open("Keystage", diff(1, 0, 0, 0, 0, false));
        // The tick has to be set after open(), because opening clears it.
        f.dialog.dontShowAgainToggle.setToggleState(c.tick, juce::dontSendNotification);
        c.act(f);
        EXPECT_EQ(log.lines, c.expected);
        EXPECT_FALSE(f.dialog.isVisible());
    }
}

TEST(ControllerMappingConfirmModal, EveryOpeningStartsUnticked)
{
    Confirm f;
    f.dialog.open("Keystage", diff(1, 0, 0, 0, 0, false));
    zavrin::test::clickWithMouse(f.dialog.dontShowAgainToggle);
    // Without a tick in place here, the unticked state after the second opening would prove
    // nothing.
    ASSERT_TRUE(f.dialog.dontShowAgainToggle.getToggleState());
    zavrin::test::clickWithMouse(f.dialog.applyButton);
    f.dialog.open("Keystage", diff(1, 0, 0, 0, 0, false));
    EXPECT_FALSE(f.dialog.dontShowAgainToggle.getToggleState());
    EXPECT_TRUE(f.dialog.isVisible());
    // One entry shows that the tick went out with the first answer and that opening again gives no
    // answer by itself.
    EXPECT_EQ(f.answers, std::vector<std::string>{"confirm ticked"});
}

} // namespace
