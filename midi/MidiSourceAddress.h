#pragma once

#include <cstdint>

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

} // namespace zavrin
