// The main window played with real key presses on the virtual display: the keys go from the X
// server through JUCE's window to the window's key handlers, as when a person types. Skipped without
// a display or without xdotool (scripts/setup installs it; scripts/test lends the display).

#include "ui/main/PluginEditor.h"

#include "app/processor/ProcessorFixture.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace
{

bool haveXdotool()
{
    return std::system("command -v xdotool >/dev/null 2>&1") == 0;
}

// Runs xdotool with the arguments; true when it succeeded. It runs on the message thread, so it is
// given at most five seconds: a focus it waits for in vain must not stop the test's own time limit.
bool xdotool(const juce::String& arguments)
{
    return std::system(("timeout 5 xdotool " + arguments + " >/dev/null 2>&1").toRawUTF8()) == 0;
}

bool recorded(const std::vector<juce::String>& calls, const juce::String& call)
{
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

class RealKeys : public ProcessorTest
{
protected:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || display[0] == '\0')
            GTEST_SKIP() << "no display (scripts/test lends one)";
        if (!haveXdotool())
            GTEST_SKIP() << "no xdotool (scripts/setup installs it)";
        if (!zavrin::test::messageLoopAvailable())
            GTEST_SKIP() << "the message loop already ran in this process";
        ProcessorTest::SetUp();
        processor = std::make_unique<ZavrinAudioProcessor>();
        // No crash course over the window: it would take the keys.
        processor->globalSettings.hasCompletedOrientation = true;
    }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
        ProcessorTest::TearDown();
    }

    std::unique_ptr<ZavrinAudioProcessor> processor;
    std::unique_ptr<ZavrinAudioProcessorEditor> editor;
};

TEST_F(RealKeys, KeysTypedOnTheFocusedWindowPlayPadsAndToggleHolds)
{
    editor = std::make_unique<ZavrinAudioProcessorEditor>(*processor);
    editor->setTopLeftPosition(0, 0);
    editor->addToDesktop(0);
    editor->setVisible(true);
    auto* peer = editor->getPeer();
    ASSERT_NE(peer, nullptr);
    const auto windowId =
        juce::String(static_cast<juce::int64>(reinterpret_cast<juce::pointer_sized_int>(peer->getNativeHandle())));
    const bool chordHoldBefore = processor->engine.chordHoldLatch;

    // Each stage waits for what the last key should have done, then types the next key, on the window
    // focused again just before (a shared display may have given the focus to another window).
    const auto type = [&](const char* keys) { return xdotool("windowfocus --sync " + windowId + " " + keys); };
    int stage = 0;
    bool typed = true;
    const auto result = zavrin::test::runMessageLoopUntil(
        [&] {
            auto& calls = editor->chordGrid.calls;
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
                calls.clear();
                typed = type("keydown q");
                stage = 1;
                return !typed;
            case 1:
                if (!recorded(calls, "pressPad(4,1)"))
                    return false;
                typed = type("keyup q");
                stage = 2;
                return !typed;
            case 2:
                if (!recorded(calls, "releasePad(4)"))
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
    const auto& calls = editor->chordGrid.calls;
    EXPECT_EQ(std::count(calls.begin(), calls.end(), juce::String("pressPad(4,1)")), 1);
    EXPECT_NE(processor->engine.chordHoldLatch, chordHoldBefore);
}

} // namespace
