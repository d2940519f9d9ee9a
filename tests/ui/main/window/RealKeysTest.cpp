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

    // Each step waits for what the last key should have done, then types the next key, on the window
    // focused again just before (a shared display may have given the focus to another window).
    const auto type = [&](const char* keys)
    { return [&windowId, keys] { return xdotool("windowfocus --sync " + windowId + " " + keys); }; };
    zavrin::test::RecordingInteractionRecorder gestures;
    const zavrin::test::ScopedInteractionRecorder installed(gestures);
    const auto& held = editor->chordGrid.heldPressIds;
    const auto walk = zavrin::test::walkWindow(
        {
            // The window has the keyboard focus as a person's click would give it.
            {"the window focused",
             [&]
             {
                 if (editor->hasKeyboardFocus(true))
                     return true;
                 xdotool("windowfocus --sync " + windowId);
                 editor->grabKeyboardFocus();
                 return false;
             },
             [&]
             {
                 gestures.gestures.clear();
                 return type("keydown q")();
             }},
            {"pad 4 held and armed",
             [&] { return held[4] != 0 && processor->engine.sequencer.armedPressId == held[4]; },
             type("keyup q")},
            {"pad 4 released", [&] { return held[4] == 0 && !processor->engine.sequencer.chordArmed; },
             type("key b")},
            {"the chord hold toggled", [&] { return processor->engine.chordHoldLatch != chordHoldBefore; }},
        },
        15000);
    EXPECT_TRUE(walk.finished()) << walk;
    // q played its pad once, for all the time it was held.
    EXPECT_EQ(zavrin::test::chordPadKeyPresses(gestures, 4), 1);
    EXPECT_NE(processor->engine.chordHoldLatch, chordHoldBefore);
}

} // namespace
