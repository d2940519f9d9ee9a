#pragma once

#include <array>
#include <string_view>

namespace zavrin
{

// The 32-byte name a typed pad name is stored as: the text up to a NUL or a malformed UTF-8 sequence,
// without the white space around it (ASCII and Unicode spaces, line and paragraph separators), cut
// before the first whole character that would not fit in 31 bytes.
std::array<char, 32> phraseNameFromText(std::string_view utf8);

} // namespace zavrin
