#pragma once

#include <cstdint>

namespace zavrin
{

// What a chord press or release did. Travels with the press id in a 64-bit press result.
enum class ChordPressStatus : std::uint8_t
{
    armed = 0,               // armed now (or, for the playing chord pressed again, struck now)
    queued = 1,              // waits for the next chord-quantize line
    waitingPressDropped = 2, // a press that still waited for the line was dropped
    released = 3,            // the chord was released
    releaseHeld = 4,         // chord hold kept the chord through the release
    nothing = 5,             // press id 0, an unknown press id, or not a chord event
    refireSkipped = 6,       // the same authored voicing is already armed or queued for that press
};

// Who armed a chord.
enum class ChordInputSource : std::uint8_t
{
    chordPad = 0, // pointer, computer keyboard, mapped MIDI or a scheduled pad event
    piano = 1,    // keys held on a MIDI keyboard in piano mode
};

// A press result: the press id in bits 0..31, the status in bits 32..39.
constexpr std::uint64_t makePressResult(std::uint32_t pressId, ChordPressStatus status) noexcept
{
    return static_cast<std::uint64_t>(pressId) | (static_cast<std::uint64_t>(status) << 32u);
}

constexpr std::uint32_t pressResultId(std::uint64_t result) noexcept
{
    return static_cast<std::uint32_t>(result & 0xFFFFFFFFu);
}

constexpr ChordPressStatus pressResultStatus(std::uint64_t result) noexcept
{
    return static_cast<ChordPressStatus>((result >> 32u) & 0xFFu);
}

// The press id after `last`: press ids are counters that skip 0, so 0 never names a press.
constexpr std::uint32_t nextChordPressId(std::uint32_t last) noexcept
{
    const std::uint32_t next = last + 1u;
    return next == 0u ? 1u : next;
}

} // namespace zavrin
