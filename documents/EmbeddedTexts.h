#pragma once

// The texts of a namespace of embedded resources, as the preset stores take them: one text per
// listed name, in list order.

#include <string>
#include <vector>

namespace zavrin
{

// The lookup every embedded namespace offers: the bytes of a resource and their count, or null.
using NamedResourceLookup = const char* (*)(const char* resourceName, int& size);

// One text per name, in order; a name whose lookup gives nothing or a size of 0 or less is skipped,
// so the result may be shorter than the list. Bytes starting with a zero give an empty text.
std::vector<std::string> namedResourceTexts(const char* const* names, int count, NamedResourceLookup lookup);

} // namespace zavrin
