#pragma once

// The property every document reader is fuzzed for: any input either fails without touching the
// target (checked for documents with an equality), or reads into a document whose written text reads back to an equal document and the same
// text. A broken property aborts, which both libFuzzer and the seed driver report.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace zavrin::fuzz
{

[[noreturn]] inline void fail(const char* what)
{
    std::fprintf(stderr, "document reader round trip: %s\n", what);
    std::abort();
}

template <typename Doc>
int readerRoundTrip(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Doc first;
    if (!fromJsonString(text, first))
    {
        // Checked only where it is cheap: writing a large document for every refused input would
        // slow the fuzzer many times over.
        if constexpr (requires { first == first; })
        {
            if (!(first == Doc{}))
                fail("a failed read changed its target");
        }
        return 0;
    }

    const std::string written = toJsonString(first, 2);
    Doc second;
    if (!fromJsonString(written, second))
        fail("the written text of a read document does not read back");
    if (toJsonString(second, 2) != written)
        fail("writing the document read back gives another text");
    if constexpr (requires { first == second; })
    {
        if (!(first == second))
            fail("the document read back is not equal to the first");
    }
    return 0;
}

} // namespace zavrin::fuzz
