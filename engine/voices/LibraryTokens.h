#pragma once

#include <string_view>
#include <vector>

namespace zavrin
{

// The index of the library entry whose `token` is exactly `token`, or -1. Shared by the voice and
// percussion libraries, whose entries are looked up by the tokens documents store.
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

} // namespace zavrin
