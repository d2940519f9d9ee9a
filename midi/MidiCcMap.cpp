#include "midi/MidiCcMap.h"

namespace zavrin
{

void MidiCcMap::bind(std::int32_t number, const MidiTarget& passed)
{
    if (number < 0 || number >= kSize)
        return;
    // A copy, since the caller may pass one of our own entries, which the loop below clears.
    const MidiTarget target = passed;
    if (target.type != MidiTargetType::none)
        for (MidiTarget& entry : entries)
            if (entry == target)
                entry = MidiTarget{};
    entries[static_cast<std::size_t>(number)] = target;
}

void MidiCcMap::clearAll()
{
    entries.fill(MidiTarget{});
}

} // namespace zavrin
