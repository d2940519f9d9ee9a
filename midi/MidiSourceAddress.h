#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace zavrin
{

enum class MidiSourceKind : std::int32_t
{
    cc = 0,   // a control change
    note = 1, // a note; tables indexed per source treat every kind but cc as a note
};

// One MIDI source: a controller or a note number on a channel.
struct MidiSourceAddress
{
    MidiSourceKind kind = MidiSourceKind::cc;
    std::int32_t channel = 0; // 1..16 on a message; 0 inside a binding means any channel
    std::int32_t number = 0;  // controller or note number, 0..127

    bool operator==(const MidiSourceAddress& other) const = default;
};

inline constexpr std::int32_t kMidiChannelCount = 16;
inline constexpr std::int32_t kMidiNumberCount = 128;

// One slot per source of a message: control changes first, then notes, each as 16 channels of 128
// numbers.
inline constexpr std::size_t kMidiSourceSlotCount =
    2u * static_cast<std::size_t>(kMidiChannelCount) * static_cast<std::size_t>(kMidiNumberCount);

// A source a message can come from: channel 1..16 and number 0..127. Channel 0 ("any channel")
// belongs to bindings only. Both are tested as unsigned, so negative values are refused too.
constexpr bool isValidMidiSource(const MidiSourceAddress& source) noexcept
{
    return static_cast<std::uint32_t>(source.channel) - 1u < static_cast<std::uint32_t>(kMidiChannelCount) &&
           static_cast<std::uint32_t>(source.number) < static_cast<std::uint32_t>(kMidiNumberCount);
}

// The table slot of a source, the one way every per-source table is indexed: number + 128 x
// (channel - 1 + 16 x k), k 0 for a control change and 1 for any other kind. Empty for a source
// that is not valid, so channel 0, a negative channel or number 128 never become an index.
constexpr std::optional<std::size_t> midiSourceSlot(const MidiSourceAddress& source) noexcept
{
    if (!isValidMidiSource(source))
        return std::nullopt;
    const std::size_t k = source.kind == MidiSourceKind::cc ? 0u : 1u;
    return static_cast<std::size_t>(source.number) +
           static_cast<std::size_t>(kMidiNumberCount) * (static_cast<std::size_t>(source.channel - 1) +
                                                         static_cast<std::size_t>(kMidiChannelCount) * k);
}

} // namespace zavrin
