#pragma once

#include <juce_events/juce_events.h>

#include <condition_variable>
#include <cstddef>
#include <mutex>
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

// The one process-wide dispatcher: while any target is registered, a 2 ms timer on the message thread
// asks each target, in registration order and at most once per tick, whether work is pending, and
// drains it.
//
// Registration and unregistration are safe from any thread and never wait for the message thread to
// become free: the target list sits behind a small mutex, and only the timer's start is posted to the
// message thread (its stop, once no target is left, happens at once). A host that builds or destroys plug-ins on another thread while its message
// thread waits for that thread therefore cannot deadlock here. Once unregisterTarget returns, the
// target is not being drained and never will be again; the only wait is for a drain of that very
// target already running on the message thread.
class MidiMessageDispatcher : private juce::Timer
{
public:
    static MidiMessageDispatcher& instance();

    ~MidiMessageDispatcher() override;

    // Adds the target unless it is already registered. Does nothing while no JUCE message manager
    // exists, since nothing could drain it.
    void registerTarget(MidiMessageDispatchTarget* target);

    // Removes the target; unregistering a stranger changes nothing.
    void unregisterTarget(MidiMessageDispatchTarget* target);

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

    // Whether the drain timer runs. A start asked for from another thread shows once the message thread
    // has handled it; the stop after the last target left shows at once.
    bool isDispatching() const noexcept { return isTimerRunning(); }

    static constexpr int kIntervalMs = 2;

private:
    MidiMessageDispatcher() = default;

    void timerCallback() override;

    // Starts or stops the timer to match the list; message thread only.
    void matchTimerToTargets();
    // The same from any thread: directly on the message thread; elsewhere a stop at once, a start
    // posted to the message thread.
    void requestTimerMatch();

    mutable std::mutex targetsLock;
    std::condition_variable drainFinished;
    std::vector<MidiMessageDispatchTarget*> targets;
    MidiMessageDispatchTarget* draining = nullptr;       // the target the message thread is draining now
    std::vector<MidiMessageDispatchTarget*> tickTargets; // message thread only: the list as a tick began
};

} // namespace zavrin::ui
