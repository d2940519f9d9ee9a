#pragma once

// What the tests that type on the real main window share: xdotool, run with a time limit, and a
// fixture that skips without a display, without xdotool or once the process's message loop ran, and
// that shows the window on the desktop without the crash course over it.

#include "ui/main/PluginEditor.h"

#include "app/processor/ProcessorFixture.h"
#include "support/ControlTestSupport.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>

namespace zavrin::test
{

inline bool haveXdotool()
{
    return std::system("command -v xdotool >/dev/null 2>&1") == 0;
}

// Runs xdotool with the arguments; true when it succeeded. It runs on the message thread, so it is
// given at most five seconds: a focus it waits for in vain must not stop the test's own time limit.
inline bool xdotool(const juce::String& arguments)
{
    return std::system(("timeout 5 xdotool " + arguments + " >/dev/null 2>&1").toRawUTF8()) == 0;
}

class RealKeysTest : public ProcessorTest
{
protected:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || display[0] == '\0')
            GTEST_SKIP() << "no display (scripts/test lends one)";
        if (!haveXdotool())
            GTEST_SKIP() << "no xdotool (scripts/setup installs it)";
        if (!messageLoopAvailable())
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

    // Builds the main window and shows it on the desktop at the top left; its X window's id, as
    // xdotool takes it, or empty when it got no window.
    juce::String showWindow()
    {
        editor = std::make_unique<ZavrinAudioProcessorEditor>(*processor);
        editor->setTopLeftPosition(0, 0);
        editor->addToDesktop(0);
        editor->setVisible(true);
        auto* peer = editor->getPeer();
        if (peer == nullptr)
            return {};
        return juce::String(
            static_cast<juce::int64>(reinterpret_cast<juce::pointer_sized_int>(peer->getNativeHandle())));
    }

    // True once the shown window has the keyboard focus as a person's click would give it and JUCE has
    // handled the X server's focus change; asks the X server for the focus until then.
    bool windowFocused(const juce::String& windowId)
    {
        auto* peer = editor->getPeer();
        if (editor->hasKeyboardFocus(true) && peer != nullptr && peer->isFocused())
            return true;
        xdotool("windowfocus --sync " + windowId);
        return false;
    }

    std::unique_ptr<ZavrinAudioProcessor> processor;
    std::unique_ptr<ZavrinAudioProcessorEditor> editor;
};

// The presses of chord pad `pad` that the recorder saw come from the keyboard.
// The type of the component holding the keyboard focus, for a test's failure message.
inline std::string focusedComponentName()
{
    const juce::Component* focused = juce::Component::getCurrentlyFocusedComponent();
    return focused == nullptr ? "nothing" : typeid(*focused).name();
}

inline long chordPadKeyPresses(const RecordingInteractionRecorder& recorder, int pad)
{
    return std::count_if(recorder.gestures.begin(), recorder.gestures.end(), [pad](const RecordedGesture& g) {
        return g.controlId == static_cast<std::int32_t>(ControlId::ChordBankPad) && g.value == pad
               && g.origin == static_cast<std::int32_t>(ui::InputOrigin::Keyboard);
    });
}

} // namespace zavrin::test
