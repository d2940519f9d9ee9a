/*
 * Compares names through one shared form: ends trimmed first, then A to Z lowered, so " Pad" and
 * "PAD " match. The taken test applies that comparison to each entry it doesn't skip and stops at
 * the first match.
 */
#include "presets/PresetNames.h"

#include <algorithm>

namespace zavrin
{

namespace
{

bool isAsciiSpace(char c) noexcept
{
    // std::isspace would depend on the locale and is undefined for a negative char, which a UTF-8
    // byte can be.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string trimmedLower(const std::string& name)
{
    std::string result = trimmedPresetName(name);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return result;
}

} // namespace

std::string trimmedPresetName(const std::string& name)
{
    auto first = name.begin();
    auto last = name.end();
    while (first != last && isAsciiSpace(*first))
        ++first;
    // For a name of spaces alone, first has already reached last, so nothing before the start is
    // read.
    while (last != first && isAsciiSpace(*(last - 1)))
        --last;
    return std::string(first, last);
}

bool presetNamesMatch(const std::string& a, const std::string& b)
{
    return trimmedLower(a) == trimmedLower(b);
}

bool presetNameIsTaken(const std::vector<PresetNameRef>& names, const std::string& name, PresetOwner owner,
                       const std::string& id, int group)
{
    for (const PresetNameRef& entry : names)
    {
        if (entry.group != group)
            continue;
        if (!id.empty() && entry.owner == owner && entry.id == id)
            continue;
        if (presetNamesMatch(entry.name, name))
            return true;
    }
    return false;
}

} // namespace zavrin
