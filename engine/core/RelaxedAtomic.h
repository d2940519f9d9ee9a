#pragma once

#include <atomic>
#include <type_traits>

namespace zavrin
{

// A scalar that one thread writes and others only look at, such as the state a window shows: every
// read and write is a relaxed atomic, so a reader on another thread sees a whole value, never a torn
// or undefined one, and the writer pays no more than for a plain field. It reads and assigns like the
// plain value, so the code that drives it stays as it was. Nothing orders it against other fields:
// a reader that needs several fields to agree must take them under the lock that guards them.
template <typename T>
class RelaxedAtomic
{
public:
    static_assert(std::atomic<T>::is_always_lock_free, "the audio thread may never wait on it");

    constexpr RelaxedAtomic() noexcept = default;
    constexpr RelaxedAtomic(T initial) noexcept : value(initial) {}
    RelaxedAtomic(const RelaxedAtomic&) = delete;
    RelaxedAtomic& operator=(const RelaxedAtomic&) = delete;

    T load() const noexcept { return value.load(std::memory_order_relaxed); }
    void store(T v) noexcept { value.store(v, std::memory_order_relaxed); }
    operator T() const noexcept { return load(); }
    RelaxedAtomic& operator=(T v) noexcept
    {
        store(v);
        return *this;
    }

    // Counters: their writers take turns under one lock, so a load and a store are enough. The
    // count wraps around instead of overflowing.
    T operator++() noexcept
        requires std::is_integral_v<T>
    {
        const T next = static_cast<T>(static_cast<std::make_unsigned_t<T>>(load()) + 1u);
        store(next);
        return next;
    }

private:
    std::atomic<T> value{};
};

} // namespace zavrin
