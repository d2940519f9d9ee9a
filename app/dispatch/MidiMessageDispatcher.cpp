#include "app/dispatch/MidiMessageDispatcher.h"

#include <algorithm>

namespace zavrin::ui
{

MidiMessageDispatcher& MidiMessageDispatcher::instance()
{
    static MidiMessageDispatcher dispatcher;
    return dispatcher;
}

MidiMessageDispatcher::~MidiMessageDispatcher()
{
    stopTimer();
}

void MidiMessageDispatcher::registerTarget(MidiMessageDispatchTarget* target)
{
    if (target == nullptr || juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return;
    {
        const std::lock_guard lock(targetsLock);
        if (std::find(targets.begin(), targets.end(), target) == targets.end())
            targets.push_back(target);
    }
    requestTimerMatch();
}

void MidiMessageDispatcher::unregisterTarget(MidiMessageDispatchTarget* target)
{
    {
        std::unique_lock lock(targetsLock);
        std::erase(targets, target);
        // A drain of this target may be running on the message thread right now; its owner is about to
        // go, so wait for that drain to end. On the message thread itself no drain can be running
        // elsewhere (and waiting inside the target's own drain would never end).
        if (!juce::MessageManager::existsAndIsCurrentThread())
            drainFinished.wait(lock, [this, target] { return draining != target; });
    }
    requestTimerMatch();
}

void* MidiMessageDispatcher::registerTargetOnMessageThread(void* request)
{
    const auto* r = static_cast<const Request*>(request);
    r->dispatcher->registerTarget(r->target);
    return nullptr;
}

void* MidiMessageDispatcher::unregisterTargetOnMessageThread(void* request)
{
    const auto* r = static_cast<const Request*>(request);
    r->dispatcher->unregisterTarget(r->target);
    return nullptr;
}

std::vector<MidiMessageDispatchTarget*> MidiMessageDispatcher::registeredTargets() const
{
    const std::lock_guard lock(targetsLock);
    return targets;
}

void MidiMessageDispatcher::timerCallback()
{
    // Only the targets registered when the tick began are drained, each at most once, in order.
    {
        const std::lock_guard lock(targetsLock);
        tickTargets.assign(targets.begin(), targets.end());
    }
    for (MidiMessageDispatchTarget* target : tickTargets)
    {
        {
            const std::lock_guard lock(targetsLock);
            // Unregistered since the tick began: its owner may already be gone.
            if (std::find(targets.begin(), targets.end(), target) == targets.end())
                continue;
            draining = target;
        }
        // Clears the mark and wakes a waiting unregistration even if the drain throws.
        struct DrainEnd
        {
            MidiMessageDispatcher& dispatcher;
            ~DrainEnd()
            {
                {
                    const std::lock_guard lock(dispatcher.targetsLock);
                    dispatcher.draining = nullptr;
                }
                dispatcher.drainFinished.notify_all();
            }
        } drainEnd{*this};

        if (target->takeMidiDispatchPending())
            target->drainMidiDispatch();
    }
}

void MidiMessageDispatcher::matchTimerToTargets()
{
    bool wanted = false;
    {
        const std::lock_guard lock(targetsLock);
        wanted = !targets.empty();
    }
    if (wanted && !isTimerRunning())
        startTimer(kIntervalMs);
    else if (!wanted && isTimerRunning())
        stopTimer();
}

void MidiMessageDispatcher::requestTimerMatch()
{
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return;
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        matchTimerToTargets();
        return;
    }
    // With no target left the timer stops here and now (JUCE's timer thread guards a stop from any
    // thread). A plug-in wrapper that shuts JUCE's message thread down after its last instance goes
    // would drop a posted stop, leaving this process-wide timer marked as running in a timer list
    // that no longer exists; the next instance's message thread would then stop it in a new, empty
    // list and corrupt the heap.
    bool empty = false;
    {
        const std::lock_guard lock(targetsLock);
        empty = targets.empty();
    }
    if (empty)
    {
        stopTimer();
        return;
    }
    // The posted call reads the list when it runs, so starts and stops posted in a burst settle on
    // whatever the list holds last. The dispatcher lives until exit, so the call cannot outlive it.
    juce::MessageManager::callAsync([this] { matchTimerToTargets(); });
}

} // namespace zavrin::ui
