#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zavrin
{

// Length in bytes of the valid UTF-8 character at the start of `text`, or 0 when the bytes there
// are not one (bad lead byte, truncated or malformed sequence, overlong form, surrogate, or beyond
// U+10FFFF). Fixed text fields only ever hold whole characters, cut by this rule.
inline std::size_t utf8CharLength(std::string_view text) noexcept
{
    if (text.empty())
        return 0;
    const auto lead = static_cast<std::uint8_t>(text[0]);
    if (lead < 0x80)
        return 1;

    std::size_t len = 0;
    std::uint32_t value = 0;
    std::uint32_t minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF)
    {
        len = 2;
        value = lead & 0x1Fu;
        minimum = 0x80;
    }
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        len = 3;
        value = lead & 0x0Fu;
        minimum = 0x800;
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        len = 4;
        value = lead & 0x07u;
        minimum = 0x10000;
    }
    else
    {
        return 0;
    }

    if (text.size() < len)
        return 0;
    for (std::size_t i = 1; i < len; ++i)
    {
        const auto byte = static_cast<std::uint8_t>(text[i]);
        if ((byte & 0xC0u) != 0x80u)
            return 0;
        value = (value << 6) | (byte & 0x3Fu);
    }
    if (value < minimum || value >= 0x110000u || (value >= 0xD800u && value <= 0xDFFFu))
        return 0;
    return len;
}


// Copies whole UTF-8 characters of `text` into a zero-filled field while they fit in N - 1 bytes,
// stopping at a NUL, at an invalid sequence or at the first character that would not fit.
template <std::size_t N>
void copyFixedText(std::array<char, N>& field, std::string_view text) noexcept
{
    field.fill('\0');
    std::size_t written = 0;
    while (!text.empty())
    {
        if (text.front() == '\0')
            break;
        const std::size_t len = utf8CharLength(text);
        if (len == 0 || written + len > N - 1)
            break;
        for (std::size_t i = 0; i < len; ++i)
            field[written + i] = text[i];
        written += len;
        text.remove_prefix(len);
    }
}

// Compares two fixed text fields as text: bytes after the terminating NUL never count.
template <std::size_t N>
bool fixedNameEquals(const std::array<char, N>& a, const std::array<char, N>& b) noexcept
{
    for (std::size_t i = 0; i < N; ++i)
    {
        if (a[i] == '\0' || b[i] == '\0')
            return a[i] == '\0' && b[i] == '\0';
        if (a[i] != b[i])
            return false;
    }
    return true;
}

// The text of a fixed field up to its first NUL (or the whole field when it has none).
template <std::size_t N>
std::string_view fixedTextView(const std::array<char, N>& field) noexcept
{
    std::size_t len = 0;
    while (len < N && field[len] != '\0')
        ++len;
    return {field.data(), len};
}

} // namespace zavrin
