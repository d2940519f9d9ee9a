/*
 * Turns typed text into a fixed-size name in three passes: split into characters, trim white space
 * at both ends, then copy the remaining bytes. Trimming comes before the copy, so leading spaces
 * don't use up the room for the name.
 */
#include "ui/pads/rules/PhraseNameRules.h"

#include "engine/core/FixedText.h"

#include <cstdint>
#include <vector>

namespace zavrin
{

namespace
{

bool isNameSpace(std::uint32_t c) noexcept
{
    return (c >= 9 && c <= 13) || c == 32 || c == 133 || c == 160 || c == 5760 || (c >= 8192 && c <= 8202)
           || c == 8232 || c == 8233 || c == 8239 || c == 8287 || c == 12288;
}

std::uint32_t codePointAt(std::string_view text, std::size_t length) noexcept
{
    const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(text[i])); };
    if (length == 1)
        return byte(0);
    // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three. C2 A0
    // gives 2, then (2 << 6) | 0x20 = 160, which isNameSpace accepts.
    std::uint32_t value = byte(0) & (0x7Fu >> length);
    for (std::size_t i = 1; i < length; ++i)
        value = (value << 6) | (byte(i) & 0x3Fu);
    return value;
}

} // namespace

std::array<char, 32> phraseNameFromText(std::string_view utf8)
{
    // The characters up to a NUL or a malformed sequence, as (offset, length, is space).
    struct Char
    {
        std::size_t offset;
        std::size_t length;
        bool space;
    };
    std::vector<Char> chars;
    std::size_t offset = 0;
    while (offset < utf8.size() && utf8[offset] != '\0')
    {
        const std::string_view rest = utf8.substr(offset);
        const std::size_t length = utf8CharLength(rest);
        // A zero length must end the loop, since the offset would no longer advance.
        if (length == 0)
            break;
        chars.push_back({offset, length, isNameSpace(codePointAt(rest, length))});
        offset += length;
    }
    std::size_t first = 0;
    std::size_t last = chars.size();
    while (first < last && chars[first].space)
        ++first;
    while (last > first && chars[last - 1].space)
        --last;

    std::array<char, 32> name{};
    // Text that is empty or all white space leaves first equal to last, and the name stays all
    // zero.
    if (first < last)
    {
        const std::size_t begin = chars[first].offset;
        const std::size_t end = chars[last - 1].offset + chars[last - 1].length;
        copyFixedText(name, utf8.substr(begin, end - begin));
    }
    return name;
}

} // namespace zavrin
