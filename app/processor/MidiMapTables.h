#pragma once

#include "midi/MidiSourceAddress.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace zavrin
{

// MIDI sources of one kind (notes, or controllers): 16 channels of 128 numbers. The index of a
// source is (channel - 1) x 128 + number.
inline constexpr std::int32_t kMidiSourceIndexCount = 2048;

constexpr bool isMidiSourceIndex(std::int32_t index) noexcept
{
    return static_cast<std::uint32_t>(index) < static_cast<std::uint32_t>(kMidiSourceIndexCount);
}

// The index of a message's source: (channel - 1) x 128 + number, or -1 for a channel outside 1..16 or
// a number outside 0..127.
constexpr std::int32_t midiSourceIndex(std::int32_t channel, std::int32_t number) noexcept
{
    const auto slot = midiSourceSlot({MidiSourceKind::cc, channel, number});
    return slot ? static_cast<std::int32_t>(*slot) : -1;
}

// A per-source table of pads with no pad held anywhere.
constexpr std::array<std::int32_t, static_cast<std::size_t>(kMidiSourceIndexCount)> noPadTable() noexcept
{
    std::array<std::int32_t, static_cast<std::size_t>(kMidiSourceIndexCount)> table{};
    for (std::int32_t& pad : table)
        pad = -1;
    return table;
}

// Lanes of a map word: bits 0..7 for the advanced synth mode, 8..15 for the simplified one, and bit
// 16 set when the source's advanced binding is a control-surface control.
namespace midimap
{
inline constexpr std::uint32_t kNoBinding = 0;
inline constexpr std::uint32_t kConsumed = 1;
inline constexpr std::uint32_t kOtherTarget = 2; // a parameter or an action
inline constexpr std::uint32_t kChordPadBase = 64;
inline constexpr std::uint32_t kPhrasePadBase = 128;
inline constexpr std::uint32_t kSurfaceFlag = 1u << 16;

constexpr std::uint32_t lane(std::uint32_t word, bool simplified) noexcept
{
    return simplified ? (word >> 8) & 0xFFu : word & 0xFFu;
}
} // namespace midimap

using MidiMapTable = std::array<std::uint32_t, static_cast<std::size_t>(kMidiSourceIndexCount)>;

// The note and controller tables, published by the message thread and copied by the audio thread.
//
// The words are atomics, so the copy never races with a write; the generation counter (odd while
// the writer is busy) tells the reader whether the two tables it copied belong together. The reader
// tries once per block and otherwise keeps its previous copy, so it never waits. There is one writer
// at a time (the message thread).
class PublishedMidiMaps
{
public:
    // Writer.
    void publish(const MidiMapTable& notes, const MidiMapTable& controllers) noexcept
    {
        generation.fetch_add(1, std::memory_order_relaxed); // odd: writing
        std::atomic_thread_fence(std::memory_order_release);
        for (std::size_t i = 0; i < notes.size(); ++i)
        {
            noteWords[i].store(notes[i], std::memory_order_relaxed);
            ccWords[i].store(controllers[i], std::memory_order_relaxed);
        }
        generation.fetch_add(1, std::memory_order_release); // even: complete
    }

    // Reader: when a complete publication newer than `knownGeneration` exists, copies it into the
    // two tables through `scratch`, updates `knownGeneration` and returns true. Otherwise (nothing new,
    // or the writer was busy) leaves the tables alone and returns false.
    bool refresh(MidiMapTable& notes, MidiMapTable& controllers, MidiMapTable& scratchNotes,
                 MidiMapTable& scratchControllers, std::uint64_t& knownGeneration) const noexcept
    {
        const std::uint64_t before = generation.load(std::memory_order_acquire);
        if ((before & 1u) != 0 || before == knownGeneration)
            return false;
        for (std::size_t i = 0; i < scratchNotes.size(); ++i)
        {
            scratchNotes[i] = noteWords[i].load(std::memory_order_relaxed);
            scratchControllers[i] = ccWords[i].load(std::memory_order_relaxed);
        }
        std::atomic_thread_fence(std::memory_order_acquire);
        if (generation.load(std::memory_order_relaxed) != before)
            return false;
        notes = scratchNotes;
        controllers = scratchControllers;
        knownGeneration = before;
        return true;
    }

    std::uint64_t currentGeneration() const noexcept { return generation.load(); }

private:
    std::array<std::atomic<std::uint32_t>, static_cast<std::size_t>(kMidiSourceIndexCount)> noteWords{};
    std::array<std::atomic<std::uint32_t>, static_cast<std::size_t>(kMidiSourceIndexCount)> ccWords{};
    std::atomic<std::uint64_t> generation{0};
};

} // namespace zavrin
