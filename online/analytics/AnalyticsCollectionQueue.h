#pragma once

// The snapshot of one period's counters and the ring that carries snapshots from the processor's
// timer (the only writer) to one upload worker (the only reader).

#include "online/analytics/AnalyticsCounters.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace zavrin::ui
{

struct CounterSnapshot
{
    InteractionCounterBank counters;
    // Including an observation still open when the snapshot was taken.
    SurfaceObservationTracker surfaces;
    std::int64_t createdAtUnixSeconds = 0;
    // MIDI records the processor handled during the period.
    std::uint32_t midiEventCount = 0;
};

// Single producer, single consumer, eight slots of which one always stays free, so at most seven
// snapshots wait; a full queue refuses more. Made once as a shared object and never resized. A slot
// is copied whole before a position moves, so neither side ever sees half a snapshot.
//
// A snapshot holds a whole counter bank (over half a megabyte), so the slots are made by the first
// push: every instance has a queue, but only one whose sharing runs ever fills it. The writer makes
// them before it moves its position, and the reader reads them only after it saw that position move.
class AnalyticsCollectionQueue
{
public:
    static constexpr std::size_t kCapacity = 8;

    // Writer side; false (nothing queued) when full.
    bool push(const CounterSnapshot& snapshot) noexcept;
    // Reader side: copies the oldest snapshot out and frees its slot; false when empty.
    bool pop(CounterSnapshot& out) noexcept;
    std::size_t waiting() const noexcept;
    // Whether the slots have been made (by the first push).
    bool holdsSlots() const noexcept { return slots != nullptr; }

private:
    struct Fifo
    {
        std::atomic<std::size_t> readPos{0};
        std::atomic<std::size_t> writePos{0};
    };

    Fifo fifo;
    std::unique_ptr<std::array<CounterSnapshot, kCapacity>> slots;
};

} // namespace zavrin::ui
