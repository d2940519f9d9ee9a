#pragma once

// Writes the code that embeds files into the program: an assembler source that pulls the bytes in
// with .incbin (fast to build, whatever the size), and a C++ source and header that reach them.

#include <cstdint>
#include <string>
#include <vector>

namespace zavrin::resgen
{

struct EmbeddedFile
{
    std::string resourceName; // file name with the dot before the extension made an underscore
    std::string path;         // absolute path of the file to embed
    uint64_t size = 0;
};

enum class EmbedAccess
{
    Lookup,  // namedResourceList and one getNamedResource(name, size), a switch over the name hashes
    Symbols, // one pointer and one size constant per resource, named after it
};

// The hash that selects a resource: h = h * 31 + c over the name's bytes taken as signed chars.
uint32_t resourceNameHash(const char* name);

// "Bells_A3.flac" -> "Bells_A3_flac", "pad-1714.zavrinpreset" -> "pad1714_zavrinpreset": the dot
// before the extension becomes an underscore and other characters not allowed in an identifier go.
std::string resourceNameForFile(const std::string& fileName);

// Writes <folder>/<nameSpace>.S, .cpp and .h. Fails on a name hash shared by two resources, on a
// name that is not a plain identifier, and on a path the assembler could not read back.
bool writeEmbedding(const std::string& nameSpace, const std::vector<EmbeddedFile>& files, EmbedAccess access,
                    const std::string& folder, std::string& error);

} // namespace zavrin::resgen
