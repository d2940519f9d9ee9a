#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace zavrin::ui
{

// Something with MIDI work queued for the message thread: the audio processor, whose audio thread
// queues MIDI learn input, controller actions and pad notifications and raises a pending flag.
class MidiMessageDispatchTarget
{
public:
    virtual ~MidiMessageDispatchTarget() = default;

    // Takes and clears the pending flag (one atomic exchange).
    virtual bool takeMidiDispatchPending() = 0;

    // Runs the queued work on the message thread.
    virtual void drainMidiDispatch() = 0;
};

// The one process-wide dispatcher. A target that raises its pending flag calls wake(); the message
// thread then asks each registered target, in registration order and at most once per pass, whether
// work is pending, and drains it. Nothing runs while nobody wakes it, so an idle instrument costs the
// message thread nothing, and work reaches it as soon as the thread is free rather than on the next
// tick of a poll.
//
// wake() is safe on the audio thread: it bumps an atomic counter and, when the dispatcher's waker
// thread sleeps on it, wakes that thread with one system call; it never blocks, locks or allocates.
// The waker thread posts one coalesced message to the message thread (posting may lock and allocate,
// which the audio thread must not do). A target raises its flag before it wakes, and only when the
// flag was down, so a burst of blocks with work costs one wake until the message thread has drained.
//
// Registration and unregistration are safe from any thread and never wait for the message thread to
// become free: the target list sits behind a small mutex, and the waker thread starts with the first
// target and stops (joined at once; it never waits for the message thread) when the last one leaves,
// which also withdraws a message still waiting in the queue. A plug-in wrapper that shuts JUCE's
// message thread down after its last instance goes therefore leaves nothing behind, and a host that
// builds or destroys plug-ins on another thread while its message thread waits for that thread cannot
// deadlock here. Once unregisterTarget returns, the target is not being drained and never will be
// again; the only wait is for a drain of that very target already running on the message thread.
class MidiMessageDispatcher : private juce::AsyncUpdater
{
public:
    static MidiMessageDispatcher& instance();

    ~MidiMessageDispatcher() override;

    // Adds the target unless it is already registered, and looks once for work it raised before.
    // Does nothing while no JUCE message manager exists, since nothing could drain it.
    void registerTarget(MidiMessageDispatchTarget* target);

    // Removes the target; unregistering a stranger changes nothing.
    void unregisterTarget(MidiMessageDispatchTarget* target);

    // Asks for a pass over the targets soon. From any thread, the audio thread included.
    void wake() noexcept;

    // The same operations for callers that hand work to the message thread as a plain function and a
    // request: the request points to a Request. Both return null.
    struct Request
    {
        MidiMessageDispatcher* dispatcher;
        MidiMessageDispatchTarget* target;
    };
    static void* registerTargetOnMessageThread(void* request);
    static void* unregisterTargetOnMessageThread(void* request);

    // The registered targets, in registration order.
    std::vector<MidiMessageDispatchTarget*> registeredTargets() const;

    // Whether wakes are being served: true from the first registration until the last target left.
    bool isDispatching() const noexcept { return wakerRunning.load(); }

private:
    MidiMessageDispatcher() = default;

    // One pass over the targets, on the message thread.
    void handleAsyncUpdate() override;

    void wakerLoop();
    // Start and stop the waker thread; callers hold wakerLock.
    void startWaker();
    void stopWaker();

    mutable std::mutex targetsLock;
    std::condition_variable drainFinished;
    std::vector<MidiMessageDispatchTarget*> targets;
    MidiMessageDispatchTarget* draining = nullptr;       // the target the message thread is draining now
    std::vector<MidiMessageDispatchTarget*> passTargets; // message thread only: the list as a pass began

    // Serialises starting and stopping the waker; never held while waiting for the message thread.
    std::mutex wakerLock;
    std::thread waker;
    std::atomic<bool> wakerRunning{false};
    std::atomic<bool> wakerStopping{false};
    std::atomic<std::uint32_t> wakeCount{0}; // bumped by every wake; the waker sleeps while it stands
};

} // namespace zavrin::ui
