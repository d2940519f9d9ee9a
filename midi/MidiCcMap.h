#pragma once

#include "midi/MidiTarget.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zavrin
{

// One number of a learn map: its target as plain fixed-size data (the type, the pad, and the
// parameter's or action's name in place), so that copying a whole map, which the plug-in state
// does under the engine lock and possibly on a host's audio thread, never allocates.
struct LearnMapEntry
{
    // Room for the longest parameter name and action id with some to spare; a name that does not
    // fit names no parameter or action at all.
    static constexpr std::size_t kIdCapacity = 47;

    MidiTargetType type = MidiTargetType::none;
    std::int32_t pad = -1;
    std::array<char, kIdCapacity + 1> id{}; // zero-filled after the name

    // The entry holding `target`, or an empty entry when its name does not fit.
    static LearnMapEntry of(const MidiTarget& target) noexcept;
    // The target again (allocates: the target keeps its name in a string).
    MidiTarget target() const;
    std::string_view idView() const noexcept;

    bool operator==(const LearnMapEntry& other) const = default;
};

// A learn map: the target of each controller number (or note number, for the note map). A target
// other than none sits on at most one number.
struct MidiCcMap
{
    static constexpr int kSize = 128;

    std::array<LearnMapEntry, kSize> entries{};

    // Puts `target` on `number`, taking it off any other number first. Binding none, or a target
    // whose name is too long to name anything, clears just that number; a number outside 0..127
    // changes nothing.
    void bind(std::int32_t number, const MidiTarget& target);

    // The target on `number`; none for a number outside 0..127.
    MidiTarget target(std::int32_t number) const;

    void clearAll();

    bool operator==(const MidiCcMap& other) const = default;
};

} // namespace zavrin
