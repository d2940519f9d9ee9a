#include "support/MessageLoop.h"

#include <juce_events/juce_events.h>

namespace juce
{
// One round of the message loop: what JUCE's own runDispatchLoop calls (juce_events defines it for
// Linux without declaring it in a header). With true it returns false at once when nothing is ready.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace zavrin::test
{
namespace
{

// JUCE's timer thread takes the time since it last woke off every timer when it wakes, a timer just
// started included: after a long sleep a new timer fires early by up to that sleep. A timer of its
// own every millisecond keeps the thread awake, so the tests' timers keep their times.
class TimerThreadKeeper : private juce::Timer
{
public:
    TimerThreadKeeper() { startTimer(1); }
    ~TimerThreadKeeper() override { stopTimer(); }

private:
    void timerCallback() override {}
};

} // namespace

bool messageLoopAvailable()
{
    return !juce::MessageManager::getInstance()->hasStopMessageBeenSent();
}

MessageLoopResult runMessageLoopUntil(const std::function<bool()>& condition, int timeLimitMs)
{
    juce::MessageManager* manager = juce::MessageManager::getInstance();
    if (manager->hasStopMessageBeenSent())
        return MessageLoopResult::Unavailable;
    // The loop is pumped here rather than run with runDispatchLoop and ended with stopDispatchLoop:
    // that stop is for good (JUCE refuses every later post in the process), so each later test of
    // the same process would silently lose its asynchronous updates.
    const double deadline = juce::Time::getMillisecondCounterHiRes() + timeLimitMs;
    const TimerThreadKeeper keeper;
    for (;;)
    {
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
        if (condition())
            return MessageLoopResult::ConditionMet;
        // An application that quits ends the loop, as it would end JUCE's own.
        if (manager->hasStopMessageBeenSent() || juce::Time::getMillisecondCounterHiRes() >= deadline)
            return MessageLoopResult::TimedOut;
    }
}

} // namespace zavrin::test
