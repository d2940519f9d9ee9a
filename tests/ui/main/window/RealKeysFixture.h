#pragma once

// What the tests that type on the real main window share: xdotool, run with a time limit; a
// fixture that skips without a display, without xdotool or once the process's message loop ran, and
// that shows the window on the desktop without the crash course over it; and a walk through the
// window in steps, each waiting for what the one before should have done.

#include "ui/main/PluginEditor.h"

#include "app/processor/ProcessorFixture.h"
#include "support/ControlTestSupport.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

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

// Moves the X server's pointer onto the middle of the component as it shows on screen, then runs
// `then` there ("click 1" for a person's click); true when xdotool succeeded. The move waits until
// the pointer is there, except where it is already: xdotool would wait for a move that never comes.
inline bool pointAt(const juce::Component& component, const juce::String& then = {})
{
    const auto centre = component.getScreenBounds().getCentre();
    const bool there = juce::Desktop::getMousePosition() == centre;
    return xdotool(juce::String("mousemove ") + (there ? "" : "--sync ") + juce::String(centre.x) + " " +
                   juce::String(centre.y) + " " + then);
}

inline bool clickOn(const juce::Component& component)
{
    return pointAt(component, "click 1");
}

// The type of the component holding the keyboard focus, for a test's failure message.
inline std::string focusedComponentName()
{
    const juce::Component* focused = juce::Component::getCurrentlyFocusedComponent();
    return focused == nullptr ? "nothing" : typeid(*focused).name();
}

// One step of a walk through the window: it waits until `ready` holds, then acts once (a click or
// keys through xdotool, or a call on the window), if it has one, and goes on to the next step. An act
// returns false when it failed, which ends the walk; the walk is done once its last step was ready.
struct WindowStep
{
    WindowStep(const char* stepName, std::function<bool()> isReady, std::function<bool()> then = {})
        : name(stepName), ready(std::move(isReady)), act(std::move(then))
    {
    }

    const char* name; // what the step waits for, for the failure message
    std::function<bool()> ready;
    std::function<bool()> act;
};

struct WindowWalk
{
    MessageLoopResult result = MessageLoopResult::TimedOut;
    bool acted = true; // false: the act of the step `at` failed
    std::string at;    // the step the walk ended on

    bool finished() const { return result == MessageLoopResult::ConditionMet && acted; }
};

// Says where a walk that did not finish stopped, and which component had the keys then.
inline std::ostream& operator<<(std::ostream& out, const WindowWalk& walk)
{
    if (walk.finished())
        return out << "walked every step";
    if (!walk.acted)
        return out << "xdotool failed once \"" << walk.at << "\" was ready";
    return out << "stopped waiting for \"" << walk.at << "\" with the focus on " << focusedComponentName();
}

// Runs the message loop through the steps in order within the time limit.
inline WindowWalk walkWindow(const std::vector<WindowStep>& steps, int timeLimitMs)
{
    WindowWalk walk;
    std::size_t at = 0;
    walk.result = runMessageLoopUntil(
        [&]
        {
            if (!steps[at].ready())
                return false;
            if (steps[at].act && !steps[at].act())
            {
                walk.acted = false;
                return true;
            }
            return ++at == steps.size();
        },
        timeLimitMs);
    walk.at = steps[std::min(at, steps.size() - 1)].name;
    return walk;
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

    // The first step of a walk through the settings dialog: once the window has the keys, the dialog
    // opens on the tab.
    WindowStep settingsOpenedAt(const juce::String& windowId, SettingsModal::Tab tab)
    {
        return {"the window focused", [this, windowId] { return windowFocused(windowId); },
                [this, tab]
                {
                    editor->openSettings();
                    editor->settingsModal.setActiveTab(tab);
                    return true;
                }};
    }

    std::unique_ptr<ZavrinAudioProcessor> processor;
    std::unique_ptr<ZavrinAudioProcessorEditor> editor;
};

// The presses of chord pad `pad` that the recorder saw come from the keyboard.
inline long chordPadKeyPresses(const RecordingInteractionRecorder& recorder, int pad)
{
    return std::count_if(recorder.gestures.begin(), recorder.gestures.end(),
                         [pad](const RecordedGesture& g)
                         {
                             return g.controlId == static_cast<std::int32_t>(ControlId::ChordBankPad) &&
                                    g.value == pad &&
                                    g.origin == static_cast<std::int32_t>(ui::InputOrigin::Keyboard);
                         });
}

} // namespace zavrin::test
