#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// The lookups the control and surface registries share: rows are indexed by their id and found by
// their token.

namespace zavrin::registry
{

// Whether every row's id equals its row number; checked at compile time.
template <typename Entry, std::size_t N>
constexpr bool idsEqualRows(const std::array<Entry, N>& rows)
{
    for (std::size_t row = 0; row < N; ++row)
        if (static_cast<std::size_t>(rows[row].id) != row)
            return false;
    return true;
}

// Whether no two rows share a token; checked at compile time.
template <typename Entry, std::size_t N>
constexpr bool tokensUnique(const std::array<Entry, N>& rows)
{
    for (std::size_t a = 0; a < N; ++a)
        for (std::size_t b = a + 1; b < N; ++b)
            if (rows[a].token == rows[b].token)
                return false;
    return true;
}

// The row of an id, or null outside the table; negative ids turn into huge unsigned ones.
template <typename Entry, std::size_t N, typename Id>
const Entry* rowFor(const std::array<Entry, N>& rows, Id id) noexcept
{
    const auto row = static_cast<std::uint32_t>(id);
    return row < N ? &rows[row] : nullptr;
}

// The id of the first row whose token is exactly this text, if any.
template <typename Entry, std::size_t N>
auto idForToken(const std::array<Entry, N>& rows, std::string_view token) noexcept
    -> std::optional<decltype(Entry::id)>
{
    for (const Entry& entry : rows)
        if (entry.token == token)
            return entry.id;
    return std::nullopt;
}

} // namespace zavrin::registry
