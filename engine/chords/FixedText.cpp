/*
 * Measures the UTF-8 character at the start of a text by decoding it in full, and returns 0 when
 * the text is empty, cut short or malformed, so a caller that steps by the result must handle 0.
 */
#include "engine/chords/FixedText.h"

namespace zavrin
{

std::size_t utf8CharLength(std::string_view text) noexcept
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
    // Rejects overlong forms, surrogates and values past the Unicode range. E0 80 80 decodes to 0,
    // below the three-byte minimum of 0x800.
    if (value < minimum || value >= 0x110000u || (value >= 0xD800u && value <= 0xDFFFu))
        return 0;
    return len;
}

} // namespace zavrin
