#pragma once

#include "midi/MidiTarget.h"

#include <array>
#include <cstdint>

namespace zavrin
{

// A learn map: the target of each controller number (or note number, for the note map). A target
// other than none sits on at most one number.
struct MidiCcMap
{
    static constexpr int kSize = 128;

    std::array<MidiTarget, kSize> entries{};

    // Puts `target` on `number`, taking it off any other number first. Binding none clears just that
    // number; a number outside 0..127 changes nothing.
    void bind(std::int32_t number, const MidiTarget& target);

    void clearAll();
};

} // namespace zavrin
