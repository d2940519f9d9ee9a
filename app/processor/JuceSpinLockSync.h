#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>

namespace zavrin
{

// The engine lock. The message thread takes it with lock() around every change of engine state; the
// audio thread only ever calls tryLock() or tryLockFor(), which never wait on the holder beyond a
// short bound, so a busy message thread can delay a block's pad events but never stall the audio
// callback.
class JuceSpinLockSync
{
public:
    // Retries, yielding the thread between attempts while the lock stays busy; never waits on a mutex.
    // The wait is announced, so that an audio thread rendering block after block leaves the lock free
    // for it (see tryLockFor) instead of taking it back in the moment between two blocks.
    void lock() noexcept
    {
        waiting.fetch_add(1, std::memory_order_relaxed);
        spin.enter();
        waiting.fetch_sub(1, std::memory_order_relaxed);
        if (const HoldObserver observer = holdObserver.load(std::memory_order_relaxed))
            observer(true);
    }
    void unlock() noexcept
    {
        if (const HoldObserver observer = holdObserver.load(std::memory_order_relaxed))
            observer(false);
        spin.exit();
    }
    // One attempt.
    bool tryLock() noexcept { return spin.tryEnter(); }
    // Attempts until the lock is taken or `budget` has passed, spinning without yielding: holds last
    // microseconds, so a holder that was not preempted lets go well within a few tens of them.
    // A message thread waiting in lock() goes first: on a busy machine (or a host rendering offline,
    // block after block) the lock is otherwise free only for the moment between two blocks, and a
    // waiter that was descheduled then can wait for seconds. The waiter's turn lasts at most the
    // budget; after it a free lock is taken anyway, so a waiter that does not come costs no block.
    bool tryLockFor(std::chrono::nanoseconds budget) noexcept
    {
        if (waiting.load(std::memory_order_relaxed) == 0 && spin.tryEnter())
            return true;
        const auto deadline = std::chrono::steady_clock::now() + budget;
        do
        {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
            if (waiting.load(std::memory_order_relaxed) == 0 && spin.tryEnter())
                return true;
        } while (std::chrono::steady_clock::now() < deadline);
        return spin.tryEnter();
    }
    // The lock records no owner.
    bool isHeldByCurrentThread() const noexcept { return false; }

    // For the tests: called on the holding thread once lock() has taken the lock (true) and before
    // every unlock() lets it go (false; also after a try-lock, which reports no start).
    using HoldObserver = void (*)(bool holdStarts);
    static void setHoldObserverForTesting(HoldObserver observer) noexcept { holdObserver.store(observer); }
    // For the tests: how many threads wait in lock(); a test may also announce a waiter that never
    // comes (delta +1, then -1).
    int waitingForTesting() const noexcept { return waiting.load(); }
    void announceWaiterForTesting(int delta) noexcept { waiting.fetch_add(delta); }

private:
    juce::SpinLock spin;
    std::atomic<int> waiting{0};
    static inline std::atomic<HoldObserver> holdObserver{nullptr};
};

// Holds the engine lock for a scope (message thread).
class EngineLockGuard
{
public:
    explicit EngineLockGuard(JuceSpinLockSync& l) noexcept : lock(l) { lock.lock(); }
    ~EngineLockGuard() { lock.unlock(); }
    EngineLockGuard(const EngineLockGuard&) = delete;
    EngineLockGuard& operator=(const EngineLockGuard&) = delete;

private:
    JuceSpinLockSync& lock;
};

} // namespace zavrin
