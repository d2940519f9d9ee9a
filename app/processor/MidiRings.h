#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace zavrin
{

// A fixed-size ring with one writer thread and one reader thread. One slot always stays free, so a
// ring of capacity N holds at most N - 1 records; a writer that finds fewer than two free slots
// writes nothing. Both sides are wait-free and never allocate: records are plain values copied in
// and out, and the write index is stored only after the record is in place.
template <typename Record, std::int32_t Capacity>
class SpscRing
{
public:
    static_assert(Capacity >= 2, "a ring needs room for one record and the free slot");
    static constexpr std::int32_t kCapacity = Capacity;

    // Writer side. False when the ring had no room (the record is lost).
    bool push(const Record& record) noexcept
    {
        const std::int32_t write = writeIndex.load();
        const std::int32_t read = readIndex.load();
        if (Capacity - ready(read, write) < 2)
            return false;
        records[static_cast<std::size_t>(write)] = record;
        writeIndex.store(next(write));
        return true;
    }

    // Reader side: the records waiting now, and the i-th of them (0 the oldest).
    std::int32_t readyCount() const noexcept { return ready(readIndex.load(), writeIndex.load()); }
    const Record& peek(std::int32_t i) const noexcept
    {
        return records[static_cast<std::size_t>((readIndex.load() + i) % Capacity)];
    }
    // Reader side: moves past `count` records with one store.
    void advance(std::int32_t count) noexcept { readIndex.store((readIndex.load() + count) % Capacity); }
    // Reader side: forgets every record waiting now.
    void discardAll() noexcept { readIndex.store(writeIndex.load()); }

private:
    static std::int32_t ready(std::int32_t read, std::int32_t write) noexcept
    {
        const std::int32_t n = write - read;
        return n < 0 ? n + Capacity : n;
    }
    static std::int32_t next(std::int32_t index) noexcept { return index + 1 == Capacity ? 0 : index + 1; }

    std::array<Record, static_cast<std::size_t>(Capacity)> records{};
    std::atomic<std::int32_t> readIndex{0};
    std::atomic<std::int32_t> writeIndex{0};
};

// A pad pressed or released through MIDI, for the window's pad glows. `quiet` marks a pad that plays
// again by legato fallback rather than by a new press.
struct PadNotification
{
    bool isChord = true; // false: a phrase pad
    std::int32_t pad = -1;
    bool pressed = false;
    bool quiet = false;
};

enum class QueuedMidiEventKind : std::int32_t
{
    noteOn = 0,
    noteOff = 1,
    controlChange = 2,
    allNotesOff = 3,
};

// MIDI the audio thread did not turn into pad events, for the message thread.
struct QueuedMidiEvent
{
    QueuedMidiEventKind kind = QueuedMidiEventKind::noteOn;
    std::int32_t channel = 1; // 1..16
    std::int32_t number = 0;  // note or controller; all notes off: 1 standalone, 0 in a host
    std::int32_t value = 0;   // velocity, 0 for a note off, controller value
    std::int32_t sampleOffset = 0;
    std::uint64_t samplePosition = 0; // the processor's sample count at the block start plus the offset
    std::uint64_t generation = 0;     // what MIDI meant when the block started
    bool blockHadNotes = false;       // control changes: the block also held a note on or off
    bool fedToPianoInput = false;     // notes: already played on the keyboard input by the audio thread
};

inline constexpr std::int32_t kPadNotificationCapacity = 64;
inline constexpr std::int32_t kMidiDispatchCapacity = 1024;

using PadNotificationRing = SpscRing<PadNotification, kPadNotificationCapacity>;
using MidiDispatchQueue = SpscRing<QueuedMidiEvent, kMidiDispatchCapacity>;

} // namespace zavrin
