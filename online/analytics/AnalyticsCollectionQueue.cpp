/*
 * Passes snapshots between two threads without a lock: push fills a slot and then moves writePos
 * with a release store, which pop's acquire load pairs with, so the reader sees both the slot
 * array and its contents. readPos hands freed slots back the same way.
 */
#include "online/analytics/AnalyticsCollectionQueue.h"

#include <new>

namespace zavrin::ui
{

bool AnalyticsCollectionQueue::push(const CounterSnapshot& snapshot) noexcept
{
    const std::size_t write = fifo.writePos.load(std::memory_order_relaxed);
    const std::size_t next = (write + 1) % kCapacity;
    if (next == fifo.readPos.load(std::memory_order_acquire))
        return false;
    if (slots == nullptr)
    {
        try
        {
            slots = std::make_unique<std::array<CounterSnapshot, kCapacity>>();
        }
        catch (const std::bad_alloc&)
        {
            // No position has moved, so a later push can try the allocation again.
            return false;
        }
    }
    (*slots)[write] = snapshot;
    fifo.writePos.store(next, std::memory_order_release);
    return true;
}

bool AnalyticsCollectionQueue::pop(CounterSnapshot& out) noexcept
{
    const std::size_t read = fifo.readPos.load(std::memory_order_relaxed);
    if (read == fifo.writePos.load(std::memory_order_acquire))
        return false;
    out = (*slots)[read];
    fifo.readPos.store((read + 1) % kCapacity, std::memory_order_release);
    return true;
}

std::size_t AnalyticsCollectionQueue::waiting() const noexcept
{
    const std::size_t write = fifo.writePos.load(std::memory_order_acquire);
    const std::size_t read = fifo.readPos.load(std::memory_order_acquire);
    // Adding the capacity keeps the difference from going below zero: write 1 and read 6 give (1 +
    // 8 - 6) % 8 = 3.
    return (write + kCapacity - read) % kCapacity;
}

} // namespace zavrin::ui
