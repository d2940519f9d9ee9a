#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace zavrin
{

// Keys that are down on a MIDI keyboard, kept ascending with each note once in fixed storage and
// searched by bisection, so key handling neither allocates nor takes time that grows with the
// number of keys. Shared by the keyboard chord input and the chord capture.

// Only MIDI note numbers are keys; anything else is refused before it is stored as a byte.
inline constexpr bool isMidiNote(int note) noexcept
{
    return note >= 0 && note <= 127;
}

// Adds a note at its sorted place; false when it is already held, is not a MIDI note, or there is no room.
template <std::size_t N>
bool insertHeldNote(std::array<std::int8_t, N>& held, std::int32_t& count, int note) noexcept
{
    if (!isMidiNote(note))
        return false;
    count = std::clamp<std::int32_t>(count, 0, static_cast<std::int32_t>(N));
    const auto end = held.begin() + count;
    const auto at = std::lower_bound(held.begin(), end, static_cast<std::int8_t>(note));
    if ((at != end && *at == note) || count == static_cast<std::int32_t>(N))
        return false;
    std::copy_backward(at, end, end + 1);
    *at = static_cast<std::int8_t>(note);
    ++count;
    return true;
}

// Removes a note; false when it was not held.
template <std::size_t N>
bool removeHeldNote(std::array<std::int8_t, N>& held, std::int32_t& count, int note) noexcept
{
    if (!isMidiNote(note))
        return false;
    count = std::clamp<std::int32_t>(count, 0, static_cast<std::int32_t>(N));
    const auto end = held.begin() + count;
    const auto at = std::lower_bound(held.begin(), end, static_cast<std::int8_t>(note));
    if (at == end || *at != note)
        return false;
    std::copy(at + 1, end, at);
    --count;
    held[static_cast<std::size_t>(count)] = 0;
    return true;
}

} // namespace zavrin
