// The main window played with real key presses on the virtual display: the keys go from the X
// server through JUCE's window to the window's key handlers, as when a person types. Skipped without
// a display or without xdotool (scripts/setup installs it; scripts/test lends the display).

#include "RealKeysFixture.h"

#include <algorithm>

namespace
{

using zavrin::test::xdotool;

using RealKeys = zavrin::test::RealKeysTest;

TEST_F(RealKeys, KeysTypedOnTheFocusedWindowPlayPadsAndToggleHolds)
{
    const juce::String windowId = showWindow();
    ASSERT_TRUE(windowId.isNotEmpty());
    const bool chordHoldBefore = processor->engine.chordHoldLatch;

    // Each stage waits for what the last key should have done, then types the next key, on the window
    // focused again just before (a shared display may have given the focus to another window).
    const auto type = [&](const char* keys) { return xdotool("windowfocus --sync " + windowId + " " + keys); };
    zavrin::test::RecordingInteractionRecorder gestures;
    const zavrin::test::ScopedInteractionRecorder installed(gestures);
    const auto& held = editor->chordGrid.heldPressIds;
    int stage = 0;
    bool typed = true;
    const auto result = zavrin::test::runMessageLoopUntil(
        [&] {
            switch (stage)
            {
            case 0:
                // The window has the keyboard focus as a person's click would give it.
                if (!editor->hasKeyboardFocus(true))
                {
                    xdotool("windowfocus --sync " + windowId);
                    editor->grabKeyboardFocus();
                    return false;
                }
                gestures.gestures.clear();
                typed = type("keydown q");
                stage = 1;
                return !typed;
            case 1:
                if (held[4] == 0 || processor->engine.sequencer.armedPressId != held[4])
                    return false;
                typed = type("keyup q");
                stage = 2;
                return !typed;
            case 2:
                if (held[4] != 0 || processor->engine.sequencer.chordArmed)
                    return false;
                typed = type("key b");
                stage = 3;
                return !typed;
            default:
                return processor->engine.chordHoldLatch != chordHoldBefore;
            }
        },
        15000);
    EXPECT_TRUE(typed) << "xdotool failed at stage " << stage;
    EXPECT_EQ(result, zavrin::test::MessageLoopResult::ConditionMet) << "stopped at stage " << stage;
    // q played its pad once, for all the time it was held.
    EXPECT_EQ(zavrin::test::chordPadKeyPresses(gestures, 4), 1);
    EXPECT_NE(processor->engine.chordHoldLatch, chordHoldBefore);
}

} // namespace
