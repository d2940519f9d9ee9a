// The confirmation before sharing of usage data stops: its fixed card, Continue squeezed beside a long
// Stop, and which answer each way out gives.

#include "SurfaceLog.h"
#include "support/ControlTestSupport.h"

#include "ui/dialogs/AnalyticsWithdrawConfirmModal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace zavrin::ui;
using zavrin::ConsentAction;

namespace
{

// The dialog as the settings dialog holds it: a child over its whole bounds.
struct Withdraw
{
    Withdraw()
    {
        // The dialog is added without being shown, so it stays invisible until a test calls
        // open().
        owner.setBounds(0, 0, 1524, 1082);
        owner.addChildComponent(dialog);
        dialog.setBounds(owner.getLocalBounds());
    }

    // Declared before the dialog and therefore destroyed after it, so the child leaves a parent
    // that still exists.
    juce::Component owner;
    AnalyticsWithdrawConfirmModal dialog;
};

// Positions are worked out from the centre of the dialog's bounds, while widths come from the
// buttons' own preferred sizes, so the expectations do not depend on how wide the font draws the
// captions.
TEST(AnalyticsWithdrawConfirmModal, KeepsItsCardFixedAndSqueezesContinueBesideALongStop)
{
    struct Case
    {
        const char* name;
        int width, height;
        const char* stopCaption;
    };
    const Case cases[] = {
        {"the window", 1524, 1082, "Stop sharing data"},
        {"odd sizes", 1001, 777, "Stop sharing data"},
        {"smaller than the card", 300, 200, "Stop sharing data"},
        {"Stop takes most of the row", 1524, 1082, "STOP SHARING EVERY BIT OF DATA RIGHT NOW"},
        {"Stop wider than the row", 1524, 1082,
         "STOP SHARING EVERY BIT OF DATA RIGHT NOW AND FOREVER AND EVER AND EVER MORE"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Withdraw f;
        // The caption has to be in place before the dialog gets its bounds and opens, because the
        // row's layout depends on how wide Stop wants to be.
        f.dialog.stopButton.setButtonText(c.stopCaption);
        f.dialog.setBounds(0, 0, c.width, c.height);
        f.dialog.open();
        // Integer halves: 1001 by 777 gives a centre of 500, 388 and a card starting at 280, 245.
        // At 300 by 200 the card starts at -70, -43, overhanging the dialog rather than shrinking.
        const int cx = c.width / 2;
        const int cy = c.height / 2;
        EXPECT_EQ(f.dialog.cardBounds, juce::Rectangle<int>(cx - 220, cy - 143, 440, 286));
        EXPECT_EQ(f.dialog.titleLabel.getBounds(), juce::Rectangle<int>(cx - 194, cy - 117, 388, 26));
        EXPECT_EQ(f.dialog.closeButton.getBounds(), juce::Rectangle<int>(cx + 166, cy - 118, 28, 28));
        EXPECT_EQ(f.dialog.messageLabel.getBounds(), juce::Rectangle<int>(cx - 194, cy - 79, 388, 96));
        EXPECT_EQ(f.dialog.deleteExistingToggle.getBounds(), juce::Rectangle<int>(cx - 194, cy + 29, 388, 28));
        // The row is 388 wide, the 440 card less 26 on each side. Stop gets its wish up to that
        // width. Continue gets what is left after a gap of 12, so at most 376 - s: a Stop of 300
        // leaves it 76, and a Stop of 380 leaves nothing.
        const int s = std::min(f.dialog.stopButton.preferredBounds().getWidth(), 388);
        const int r = s > 376 ? 0 : 376 - s;
        const int c2 = std::min(r, f.dialog.continueButton.preferredBounds().getWidth());
        EXPECT_EQ(f.dialog.stopButton.getBounds(), juce::Rectangle<int>(cx + 194 - s, cy + 77, s, 40));
        // Continue sits against Stop, not against the left edge: its right edge is at cx - 194 +
        // r, which is 12 short of Stop's left edge while Stop is no wider than 376.
        EXPECT_EQ(f.dialog.continueButton.getBounds(), juce::Rectangle<int>(cx - 194 + r - c2, cy + 77, c2, 40));
        // The whole message shows in the room it has.
        EXPECT_LE(f.dialog.messageLabel.heightFor(388, 0), 96);
    }
    // The captions the cases rely on: the default ones fit side by side, the longer one squeezes
    // Continue, the longest leaves it no room.
    Withdraw f;
    EXPECT_LT(f.dialog.stopButton.preferredBounds().getWidth() + f.dialog.continueButton.preferredBounds().getWidth(), 376);
    f.dialog.stopButton.setButtonText(cases[3].stopCaption);
    const int middle = f.dialog.stopButton.preferredBounds().getWidth();
    EXPECT_GT(middle + f.dialog.continueButton.preferredBounds().getWidth(), 376);
    // Still under 376, so Continue is narrowed in this case but does not vanish.
    EXPECT_LT(middle, 376);
    f.dialog.stopButton.setButtonText(cases[4].stopCaption);
    f.dialog.open();
    EXPECT_GT(f.dialog.stopButton.preferredBounds().getWidth(), 376);
    EXPECT_EQ(f.dialog.continueButton.getWidth(), 0);
}

TEST(AnalyticsWithdrawConfirmModal, ButtonsAnswerWithTheTickAndEveryOtherWayOutCancels)
{
    using zavrin::ControlId;
    // Builds the log line of a gesture from the control and its origin. In the cases below the
    // origin is 0 for the mouse and 1 for the Escape key.
    const auto gesture = [](ControlId c, int origin) {
        return "gesture " + std::to_string(static_cast<int>(c)) + " " + std::to_string(origin);
    };
    struct Case
    {
        const char* name;
        bool tick;
        std::function<void(Withdraw&)> act;
        std::vector<std::string> expected;
    };
    // The exit code tells the ways out apart: 5 for either button, 2 for the close button, 3 for
    // Escape and 4 for a click outside. A result line holds the action, 0 for Stop and 1 for
    // Continue, and then the tick. The close button and Escape run with the tick set, to show that
    // cancelling passes no tick on.
    const Case cases[] = {
        {"Stop", false, [](Withdraw& f) { zavrin::test::clickWithMouse(f.dialog.stopButton); },
         {"enter 13 3", gesture(ControlId::SettingsAnalyticsDeleteConfirm, 0), "exit 5 shown", "result 0 0"}},
        {"Stop ticked", true, [](Withdraw& f) { zavrin::test::clickWithMouse(f.dialog.stopButton); },
         {"enter 13 3", gesture(ControlId::SettingsAnalyticsDeleteConfirm, 0), "exit 5 shown", "result 0 1"}},
        {"Continue", false, [](Withdraw& f) { zavrin::test::clickWithMouse(f.dialog.continueButton); },
         {"enter 13 3", gesture(ControlId::SettingsAnalyticsDeleteCancel, 0), "exit 5 shown", "result 1 0"}},
        {"Continue ticked", true, [](Withdraw& f) { zavrin::test::clickWithMouse(f.dialog.continueButton); },
         {"enter 13 3", gesture(ControlId::SettingsAnalyticsDeleteCancel, 0), "exit 5 shown", "result 1 1"}},
        {"the close button", true, [](Withdraw& f) { zavrin::test::clickWithMouse(f.dialog.closeButton); },
         {"enter 13 3", gesture(ControlId::SettingsAnalyticsDeleteClose, 0), "exit 2 shown", "cancel"}},
        {"Escape", true, [](Withdraw& f) { f.dialog.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)); },
         {"enter 13 3", gesture(ControlId::SettingsAnalyticsDeleteDismiss, 1), "exit 3 shown", "cancel"}},
        {"a click outside", false,
         [](Withdraw& f) { f.dialog.mouseDown(zavrin::test::mouseEventAt(f.dialog, {5.0f, 5.0f})); },
         {"enter 13 3", gesture(ControlId::SettingsAnalyticsDeleteDismiss, 0), "exit 4 shown", "cancel"}},
    };
    // Each way out reports while the dialog still shows, then hides, then answers.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Withdraw f;
        // In place before open() so that the enter line is caught, and declared after the dialog
        // it points to, so that it is gone before the dialog is destroyed.
        DialogLog log(&f.dialog);
        f.dialog.onResult = [&](ConsentAction action, bool deleteExisting) {
            log.lines.push_back("result " + std::to_string(static_cast<int>(action)) + " "
                                + std::to_string(static_cast<int>(deleteExisting)));
        };
        f.dialog.onCancel = [&] { log.lines.push_back("cancel"); };
        f.dialog.open();
        // Set after open(), since opening clears the tick, and without notification, so that this
        // preparation sets off no listener.
        f.dialog.deleteExistingToggle.setToggleState(c.tick, juce::dontSendNotification);
        c.act(f);
        // The whole list is compared, so an answer given twice, or given before the exit is
        // reported, fails as well.
        EXPECT_EQ(log.lines, c.expected);
        EXPECT_FALSE(f.dialog.isVisible());
    }
}

// onResult and onCancel are left unset throughout. Stop goes through the first and Escape through
// the second, so both closing paths meet an empty callback.
TEST(AnalyticsWithdrawConfirmModal, EveryOpeningStartsUntickedAndEmptyCallbacksAreSkipped)
{
    Withdraw f;
    f.dialog.open();
    zavrin::test::clickWithMouse(f.dialog.deleteExistingToggle);
    // Without a tick that really took, finding the toggle clear after the second opening would
    // prove nothing.
    ASSERT_TRUE(f.dialog.deleteExistingToggle.getToggleState());
    zavrin::test::clickWithMouse(f.dialog.stopButton);
    EXPECT_FALSE(f.dialog.isVisible());
    f.dialog.open();
    EXPECT_FALSE(f.dialog.deleteExistingToggle.getToggleState());
    EXPECT_TRUE(f.dialog.isVisible());
    f.dialog.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_FALSE(f.dialog.isVisible());
}

} // namespace
