#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zavrin
{

// Helpers shared by the voice and percussion libraries, whose entries are looked up by the tokens
// documents store and listed by their display names.

// The index of the library entry whose `token` is exactly `token`, or -1.
template <typename Entry>
int libraryIndexForToken(const std::vector<Entry>& library, std::string_view token) noexcept
{
    for (std::size_t i = 0; i < library.size(); ++i)
    {
        if (library[i].token == token)
            return static_cast<int>(i);
    }
    return -1;
}

// The display names of the entries in library order, joined by ",": the host's choice texts of
// the parameter that selects an entry.
template <typename Entry>
std::string joinLibraryDisplayNames(const std::vector<Entry>& library)
{
    std::string joined;
    for (std::size_t i = 0; i < library.size(); ++i)
    {
        if (i > 0)
            joined += ',';
        joined += library[i].displayName;
    }
    return joined;
}

// The slots a sample bank needs for a library: every zone of every entry that plays an instrument.
template <typename Entry>
int librarySampleSlotCount(const std::vector<Entry>& library) noexcept
{
    int slots = 0;
    for (const Entry& entry : library)
    {
        if (entry.instrument != nullptr)
            slots += entry.instrument->zoneCount;
    }
    return slots;
}

} // namespace zavrin
