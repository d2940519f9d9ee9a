// Keys held down on the virtual display with the X server's key repeat on and fast: each held key is
// one press and one release, counted on the engine. Without care, X sends a release and a press for
// every repeat, which the window's key-state polling would take as the player letting go and striking
// again. Skipped without a display or without xdotool (scripts/setup installs it; scripts/test lends
// the display). Runs alone: the repeat rate belongs to the whole display.

#include "RealKeysFixture.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>

namespace
{

using zavrin::test::xdotool;

// The display's key repeat switched on at a given delay and interval for the test's lifetime, then
// put back as it was.
class KeyRepeat
{
public:
    KeyRepeat(unsigned int delayMs, unsigned int intervalMs) : display(XOpenDisplay(nullptr))
    {
        if (display == nullptr)
            return;
        XKeyboardState state;
        XGetKeyboardControl(display, &state);
        wasOn = state.global_auto_repeat == AutoRepeatModeOn;
        saved = XkbGetAutoRepeatRate(display, XkbUseCoreKbd, &oldDelay, &oldInterval);
        XAutoRepeatOn(display);
        set = XkbSetAutoRepeatRate(display, XkbUseCoreKbd, delayMs, intervalMs);
        XSync(display, False);
    }

    ~KeyRepeat()
    {
        if (display == nullptr)
            return;
        if (saved)
            XkbSetAutoRepeatRate(display, XkbUseCoreKbd, oldDelay, oldInterval);
        if (!wasOn)
            XAutoRepeatOff(display);
        XSync(display, False);
        XCloseDisplay(display);
    }

    bool active() const { return display != nullptr && set; }

private:
    Display* display;
    bool wasOn = true;
    bool saved = false;
    bool set = false;
    unsigned int oldDelay = 0;
    unsigned int oldInterval = 0;
};

using HeldKeys = zavrin::test::RealKeysTest;

// What the engine shows of a key: a count that grows by one for every strike of its pad (or, for a
// hold key, every toggle), and whether its pad is held now (a hold key holds nothing).
struct KeyCase
{
    const char* name;
    const char* key;
    std::function<std::uint32_t()> strikes;
    std::function<bool()> held;
};

TEST_F(HeldKeys, AKeyHeldThroughTheKeyRepeatIsOnePressAndOneRelease)
{
    const KeyRepeat repeat(200, 30);
    ASSERT_TRUE(repeat.active()) << "the display's key repeat could not be set";

    const juce::String windowId = showWindow();
    ASSERT_TRUE(windowId.isNotEmpty());

    zavrin::Engine& engine = processor->engine;
    const bool holdBefore = engine.chordHoldLatch;
    ASSERT_FALSE(holdBefore);
    ASSERT_FALSE(engine.phraseHoldLatch);
    // The hold switch is sampled on every turn of the loop (every millisecond); repeats come 30 ms apart.
    std::uint32_t holdToggles = 0;
    bool holdSeen = holdBefore;

    const KeyCase cases[] = {
        {"chord key 1", "1", [&] { return engine.sequencer.nextPressId; },
         [&] { return engine.sequencer.chordArmed; }},
        {"phrase key 7", "7", [&] { return engine.sequencer.phraseRestartCount; },
         [&] { return engine.sequencer.phraseInputs[0] != 0 && engine.sequencer.phraseLatched; }},
        {"chord hold key b", "b", [&] { return holdToggles; }, {}},
    };
    constexpr std::size_t kCaseCount = std::size(cases);
    constexpr double kHeldMs = 2000.0;

    std::array<std::uint32_t, kCaseCount> strikes{};
    std::array<bool, kCaseCount> heldAtEnd{};
    std::array<bool, kCaseCount> letGo{};
    std::size_t current = 0;
    int stage = -1; // -1 focus; then per key: 0 press, 1 hold, 2 release
    std::uint32_t countBefore = 0;
    double downAt = 0.0;
    bool typed = true;
    const auto type = [&](const juce::String& keys) { return xdotool("windowfocus --sync " + windowId + " " + keys); };

    const auto result = zavrin::test::runMessageLoopUntil(
        [&] {
            if (engine.chordHoldLatch != holdSeen)
            {
                holdSeen = engine.chordHoldLatch;
                ++holdToggles;
            }
            if (stage < 0)
            {
                if (!editor->hasKeyboardFocus(true))
                {
                    xdotool("windowfocus --sync " + windowId);
                    editor->grabKeyboardFocus();
                    return false;
                }
                stage = 0;
            }
            const KeyCase& c = cases[current];
            const double now = juce::Time::getMillisecondCounterHiRes();
            switch (stage)
            {
            case 0:
                countBefore = c.strikes();
                typed = type(juce::String("keydown ") + c.key);
                downAt = juce::Time::getMillisecondCounterHiRes();
                stage = 1;
                return !typed;
            case 1:
                if (now - downAt < kHeldMs)
                    return false;
                heldAtEnd[current] = !c.held || c.held();
                typed = type(juce::String("keyup ") + c.key);
                stage = 2;
                return !typed;
            default:
                if (c.held && c.held())
                    return false;
                letGo[current] = true;
                strikes[current] = c.strikes() - countBefore;
                if (++current == kCaseCount)
                    return true;
                stage = 0;
                return false;
            }
        },
        30000);
    EXPECT_TRUE(typed) << "xdotool failed at key " << current << ", stage " << stage;
    EXPECT_EQ(result, zavrin::test::MessageLoopResult::ConditionMet) << "stopped at key " << current << ", stage " << stage;
    for (std::size_t i = 0; i < kCaseCount; ++i)
    {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(strikes[i], 1u);
        EXPECT_TRUE(heldAtEnd[i]);
        EXPECT_TRUE(letGo[i]);
    }
    EXPECT_NE(engine.chordHoldLatch, holdBefore);
}

} // namespace
