#include "support/MessageLoop.h"

#include <juce_events/juce_events.h>

namespace zavrin::test
{
namespace
{

class LoopStopper : private juce::Timer
{
public:
    LoopStopper(const std::function<bool()>& condition, int timeLimitMs)
        : condition(condition), deadline(juce::Time::getMillisecondCounterHiRes() + timeLimitMs)
    {
        startTimer(1);
    }

    ~LoopStopper() override { stopTimer(); }

    bool conditionMet() const noexcept { return met; }

private:
    void timerCallback() override
    {
        met = condition();
        if (met || juce::Time::getMillisecondCounterHiRes() >= deadline)
        {
            stopTimer();
            juce::MessageManager::getInstance()->stopDispatchLoop();
        }
    }

    const std::function<bool()>& condition;
    const double deadline;
    bool met = false;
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
    const LoopStopper stopper(condition, timeLimitMs);
    manager->runDispatchLoop();
    return stopper.conditionMet() ? MessageLoopResult::ConditionMet : MessageLoopResult::TimedOut;
}

} // namespace zavrin::test
