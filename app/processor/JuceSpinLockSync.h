#pragma once

#include <juce_core/juce_core.h>

namespace zavrin
{

// The engine lock. The message thread takes it with lock() around every change of engine state; the
// audio thread only ever calls tryLock(), which makes one attempt and never waits, so a busy message
// thread can delay a block's pad events but never stall the audio callback.
class JuceSpinLockSync
{
public:
    // Retries, yielding the thread between attempts while the lock stays busy; never waits on a mutex.
    void lock() noexcept { spin.enter(); }
    void unlock() noexcept { spin.exit(); }
    // One attempt.
    bool tryLock() noexcept { return spin.tryEnter(); }
    // The lock records no owner.
    bool isHeldByCurrentThread() const noexcept { return false; }

private:
    juce::SpinLock spin;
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
