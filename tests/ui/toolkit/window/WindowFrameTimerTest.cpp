// The frame timer of a real window on the X display (the build's JUCE is patched for it): it rests
// while there is nothing to paint, so an idle window leaves the message thread asleep, and wakes for
// a repaint and for a vblank listener. Needs a display (scripts/test lends one).
//
// Rest is seen from the message loop: this file pumps it itself, with no timer of its own, so with
// the window idle nothing at all arrives. A frame timer that kept running would deliver a message
// every frame (a hundred a second on a virtual display) and never leave a quiet stretch.

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <functional>

namespace juce
{
// One round of the message loop (juce_events defines it for Linux without declaring it in a header).
// With true it returns false at once when nothing is ready.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{

constexpr int kQuietMs = 300; // three times the timer thread's longest sleep
// A resting timer that holds a back buffer ticks once more 3.4 s after the last paint, to let the
// buffer go; after this long without a message it has, and it stays stopped until something wakes it.
constexpr int kDeepQuietMs = 3900;
constexpr int kRestLimitMs = 30000; // the window's first paint and the blits it waits for come first
constexpr int kWakeLimitMs = 5000;  // a woken timer's first frame comes a millisecond later

class CountingWindow : public juce::Component
{
public:
    int paints = 0;

    void paint(juce::Graphics& g) override
    {
        ++paints;
        g.fillAll(juce::Colours::darkslategrey);
    }
};

double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

// Pumps the loop until the condition holds (true) or the limit passes (false).
bool pumpUntil(const std::function<bool()>& condition, int limitMs)
{
    const double deadline = nowMs() + limitMs;
    while (!condition())
    {
        if (nowMs() >= deadline)
            return false;
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
    }
    return true;
}

// Pumps the loop until no message has come for quietMs (true) or the limit passes (false). A busy
// machine only makes the stretches between messages longer, never shorter.
bool pumpUntilQuiet(int quietMs, int limitMs)
{
    const double deadline = nowMs() + limitMs;
    double lastMessage = nowMs();
    while (nowMs() - lastMessage < quietMs)
    {
        if (nowMs() >= deadline)
            return false;
        if (juce::dispatchNextMessageOnSystemQueue(true))
            lastMessage = nowMs();
        else
            juce::Thread::sleep(1);
    }
    return true;
}

bool displayAvailable()
{
    const auto* primary = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    return primary != nullptr && !primary->userArea.isEmpty();
}

// Shows the window and waits until it has painted and its frame timer has stopped. The window sits
// in the display's far corner, away from the windows and pointer moves of tests running beside it on
// the same display, whose events would otherwise reach it.
void openAndLetRest(CountingWindow& window)
{
    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    window.setBounds(area.getRight() - 260, area.getBottom() - 180, 240, 160);
    window.addToDesktop(juce::ComponentPeer::windowIsTemporary);
    window.setVisible(true);
    ASSERT_TRUE(pumpUntil([&] { return window.paints > 0; }, kRestLimitMs)) << "the window never painted";
    ASSERT_TRUE(pumpUntilQuiet(kQuietMs, kRestLimitMs)) << "the frame timer kept running with nothing to paint";
    ASSERT_TRUE(pumpUntilQuiet(kDeepQuietMs, kRestLimitMs)) << "the frame timer never stopped";
}

// Each test starts with its window shown, painted and its frame timer stopped.
class WindowFrameTimer : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!displayAvailable())
            GTEST_SKIP() << "no display (run under Xvfb, as scripts/test does)";
        openAndLetRest(window);
    }

    CountingWindow window;
};

TEST_F(WindowFrameTimer, RestsWithNothingToPaintAndWakesForARepaint)
{
    // Each repaint asked for while the timer is stopped is painted, and the timer rests and stops
    // again afterwards.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        const int before = window.paints;
        window.repaint(10, 10, 40, 30);
        ASSERT_TRUE(pumpUntil([&] { return window.paints > before; }, kWakeLimitMs))
            << "a repaint asked for while the frame timer was stopped was never painted";
        ASSERT_TRUE(pumpUntilQuiet(kQuietMs, kRestLimitMs)) << "the frame timer did not rest after the repaint";
        ASSERT_TRUE(pumpUntilQuiet(kDeepQuietMs, kRestLimitMs)) << "the frame timer never stopped";
    }
}

TEST_F(WindowFrameTimer, AVBlankListenerKeepsItRunningUntilItLeaves)
{
    // Made while the timer rests, the attachment gets one frame after another: the timer runs for
    // it, not just for the one repaint that woke it.
    int frames = 0;
    auto attachment = std::make_unique<juce::VBlankAttachment>(&window, [&] { ++frames; });
    ASSERT_TRUE(pumpUntil([&] { return frames >= 10; }, kWakeLimitMs))
        << "a vblank listener added while the frame timer rested got " << frames << " frames";

    attachment.reset();
    EXPECT_TRUE(pumpUntilQuiet(kQuietMs, kRestLimitMs)) << "the frame timer did not rest after its listener left";
}

} // namespace
