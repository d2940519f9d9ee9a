#pragma once

// What the daily update check decides without touching a file or the network: reading version
// texts, comparing them with this build's version, the once-a-day rule, and reading the release
// manifest the update service answers with (outside text, read with the documents' limits).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zavrin
{

// The version of this build, compared with the manifest's latest version.
inline constexpr const char* kProductVersion = "0.8.0";

// A check is not made again within this many seconds of the last one, on either side of it.
inline constexpr std::int64_t kUpdateCheckIntervalSeconds = 86400;

// Major, minor, patch.
using SemVer = std::array<std::int32_t, 3>;

// Exactly three runs of ASCII digits joined by dots, each fitting a signed 32-bit integer; leading
// zeros are ignored. Anything else (a sign, white space, a prefix or a suffix) gives nothing.
std::optional<SemVer> parseSemVer(std::string_view text);

// True when both parse and the candidate is greater, comparing major, then minor, then patch.
bool isNewerVersion(std::string_view candidate, std::string_view reference);

// Whether a check is due at `now` given the stamp of the last one (both Unix seconds): not within a
// day on either side of the stamp; due without a stamp, a day or more after it, and when the clock
// went back by more than a day.
bool isUpdateCheckDue(std::int64_t now, std::optional<std::int64_t> lastCheck) noexcept;

struct ReleaseManifestDoc
{
    std::int32_t schemaVersion = 1;
    std::string productId = "zavrin";
    std::string writerVersion;
    std::string latestVersion;
};

// Reads a manifest text. False (target unchanged) when the text is too large or too deeply nested,
// is not JSON, is not an object, or has one of the four keys with a value of the wrong type.
bool readReleaseManifest(std::string_view text, ReleaseManifestDoc& target) noexcept;

} // namespace zavrin
