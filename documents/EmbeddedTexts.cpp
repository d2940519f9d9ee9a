/*
 * Collects embedded resources into strings that own their bytes, calling the given lookup once per
 * name.
 */
#include "documents/EmbeddedTexts.h"

namespace zavrin
{

std::vector<std::string> namedResourceTexts(const char* const* names, int count, NamedResourceLookup lookup)
{
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i)
    {
        // Zeroed each time so no size carries over from the previous name.
        int size = 0;
        const char* data = lookup(names[i], size);
        if (data == nullptr || size <= 0)
            continue;
        texts.emplace_back(data[0] == 0 ? std::string() : std::string(data, static_cast<std::size_t>(size)));
    }
    return texts;
}

} // namespace zavrin
