#pragma once

// "last-performance.json": which performance the instrument starts with. Its content is outside
// input (any program or person may have written it), so its id is only ever a key to look a
// performance up by, and a damaged file simply means there is no marker.

#include "documents/PresetOwner.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zavrin
{

inline constexpr const char* kLastPerformanceMarkerFileName = "last-performance.json";

struct LastUsedPerformanceMarker
{
    PresetOwner owner = PresetOwner::user;
    std::string id;

    bool operator==(const LastUsedPerformanceMarker&) const = default;
};

// The marker a text holds: an object with a string "id"; "owner" is global only for exactly the
// string "global", user for any other value or none. Anything else gives no marker.
std::optional<LastUsedPerformanceMarker> parseLastUsedPerformanceMarker(std::string_view text) noexcept;

// {"id", "owner"} indented by 2, one key per line, with CR LF line ends.
std::string lastUsedPerformanceMarkerText(const LastUsedPerformanceMarker& marker);

// Reads the marker file; an empty path, a missing file, a folder, an unreadable or oversized file give
// no marker.
std::optional<LastUsedPerformanceMarker> readLastUsedPerformanceMarker(const std::filesystem::path& file);

// Creates the folder when needed and replaces the file whole (a crash leaves the old marker or the new
// one, never a torn one). False when nothing could be written.
bool writeLastUsedPerformanceMarker(const std::filesystem::path& file, const LastUsedPerformanceMarker& marker);

// Deletes the marker file when it is one (never a folder of that name). False when nothing was removed.
bool removeLastUsedPerformanceMarker(const std::filesystem::path& file);

} // namespace zavrin
