/*
 * Converts learn targets between string-based MidiTarget values and fixed-size entries, and keeps
 * a map of 128 of them. bind packs a target and clears an equal entry elsewhere before storing it;
 * target unpacks the entry again. A number outside the map is ignored or read as none.
 */
#include "midi/MidiCcMap.h"

#include <algorithm>
#include <string>

namespace zavrin
{

LearnMapEntry LearnMapEntry::of(const MidiTarget& target) noexcept
{
    LearnMapEntry entry;
    const std::string& name = target.type == MidiTargetType::parameter ? target.paramId : target.actionId;
    // A NUL inside a name would cut it short when read back, so such a name is refused like a long one.
    if (name.size() > kIdCapacity || name.find('\0') != std::string::npos)
        return {};
    entry.type = target.type;
    entry.pad = target.pad;
    std::copy(name.begin(), name.end(), entry.id.begin());
    return entry;
}

std::string_view LearnMapEntry::idView() const noexcept
{
    // LearnMapEntry::of admits at most 47 characters into the 48-byte array, so a zero still
    // follows the longest name.
    return {id.data(), static_cast<std::size_t>(std::find(id.begin(), id.end(), '\0') - id.begin())};
}

MidiTarget LearnMapEntry::target() const
{
    MidiTarget target;
    target.type = type;
    target.pad = pad;
    if (type == MidiTargetType::parameter)
        target.paramId = std::string(idView());
    else if (type == MidiTargetType::action)
        target.actionId = std::string(idView());
    return target;
}

void MidiCcMap::bind(std::int32_t number, const MidiTarget& target)
{
    if (number < 0 || number >= kSize)
        return;
    const LearnMapEntry entry = LearnMapEntry::of(target);
    // Whole entries are compared: a target on 7 that is bound to 20 leaves 7 empty. Binding it to
    // 7 again clears that entry here and refills it below.
    if (entry.type != MidiTargetType::none)
        for (LearnMapEntry& other : entries)
            if (other == entry)
                other = LearnMapEntry{};
    entries[static_cast<std::size_t>(number)] = entry;
}

MidiTarget MidiCcMap::target(std::int32_t number) const
{
    if (number < 0 || number >= kSize)
        return {};
    return entries[static_cast<std::size_t>(number)].target();
}

void MidiCcMap::clearAll()
{
    entries.fill(LearnMapEntry{});
}

} // namespace zavrin
