// Fuzzes the reader of the update service's release manifest, which is outside text, and the version
// rules applied to what it reads: any bytes are refused or read without a crash, a refused text
// leaves the target as it was, and a version that parses prints back to one that parses the same.

#include "online/updates/ReleaseManifest.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace
{

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    zavrin::ReleaseManifestDoc doc;
    doc.latestVersion = "kept";
    if (!zavrin::readReleaseManifest(text, doc))
        check(doc.latestVersion == "kept");

    for (const std::string_view version : {text, std::string_view(doc.latestVersion)})
        if (const auto parsed = zavrin::parseSemVer(version))
        {
            const std::string printed = std::to_string((*parsed)[0]) + "." + std::to_string((*parsed)[1]) + "."
                                        + std::to_string((*parsed)[2]);
            check(zavrin::parseSemVer(printed) == parsed);
            check(!zavrin::isNewerVersion(printed, version) && !zavrin::isNewerVersion(version, printed));
        }
    return 0;
}
