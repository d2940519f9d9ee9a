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
    const std::lock_guard lock(wakerLock);
    stopWaker();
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
    {
        const std::lock_guard lock(wakerLock);
        startWaker();
    }
    // Work the target raised before it was registered woke nobody.
    wake();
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
    // The list is read again under the waker's lock, so a registration racing this one either sees
    // the waker stopped and starts it again, or keeps it running.
    const std::lock_guard lock(wakerLock);
    bool empty = false;
    {
        const std::lock_guard listLock(targetsLock);
        empty = targets.empty();
    }
    if (empty)
        stopWaker();
}

void MidiMessageDispatcher::wake() noexcept
{
    wakeCount.fetch_add(1, std::memory_order_release);
    wakeCount.notify_one();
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

void MidiMessageDispatcher::startWaker()
{
    if (wakerRunning.load())
        return;
    wakerStopping.store(false);
    // Counted before the thread starts, so a wake that comes before it first sleeps is not lost.
    const std::uint32_t seen = wakeCount.load(std::memory_order_acquire);
    waker = std::thread([this, seen] {
        juce::Thread::setCurrentThreadName("Zavrin MIDI");
        std::uint32_t last = seen;
        while (true)
        {
            wakeCount.wait(last, std::memory_order_acquire);
            last = wakeCount.load(std::memory_order_acquire);
            if (wakerStopping.load())
                return;
            // Posts at most one message until the message thread has run the pass.
            triggerAsyncUpdate();
        }
    });
    wakerRunning.store(true);
}

void MidiMessageDispatcher::stopWaker()
{
    if (!wakerRunning.load())
        return;
    wakerStopping.store(true);
    wake();
    waker.join();
    wakerRunning.store(false);
    // A message still queued is withdrawn: a plug-in wrapper may shut the message thread down next,
    // dropping the message, and an update marked as posted would never be posted again.
    cancelPendingUpdate();
}

void MidiMessageDispatcher::handleAsyncUpdate()
{
    // Only the targets registered when the pass began are drained, each at most once, in order.
    {
        const std::lock_guard lock(targetsLock);
        passTargets.assign(targets.begin(), targets.end());
    }
    for (MidiMessageDispatchTarget* target : passTargets)
    {
        {
            const std::lock_guard lock(targetsLock);
            // Unregistered since the pass began: its owner may already be gone.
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

} // namespace zavrin::ui
