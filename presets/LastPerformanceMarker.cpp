/*
 * Keeps a small JSON marker on disk that names a performance by id and owner. Reading loads the
 * file under a size cap and hands its text to the parser; writing builds the text first and then
 * replaces the file in one step. Failures come back as an empty optional or false, so a missing
 * marker and a damaged one look the same to the caller.
 */
#include "presets/LastPerformanceMarker.h"

#include "documents/DocumentJson.h"
#include "documents/SafeFile.h"

#include <nlohmann/json.hpp>

#include <system_error>

namespace zavrin
{

namespace
{

// A marker is two short keys; anything much larger is not one.
constexpr std::size_t kMaxMarkerBytes = 64u * 1024u;

} // namespace

std::optional<LastUsedPerformanceMarker> parseLastUsedPerformanceMarker(std::string_view text) noexcept
{
    try
    {
        // With exceptions turned off, malformed or empty text yields a discarded value, tested
        // next.
        const nlohmann::json root = nlohmann::json::parse(text, nullptr, false);
        if (root.is_discarded() || !root.is_object())
            return std::nullopt;
        const auto id = root.find("id");
        if (id == root.end() || !id->is_string())
            return std::nullopt;
        LastUsedPerformanceMarker marker;
        marker.id = id->get<std::string>();
        // The owner is optional: only the exact string "global" selects global, while a missing
        // key, a number or "Global" all give user. The type test must come before the get, which
        // throws on a non-string.
        const auto owner = root.find("owner");
        marker.owner = owner != root.end() && owner->is_string() && owner->get<std::string>() == "global"
                           ? PresetOwner::global
                           : PresetOwner::user;
        return marker;
    }
    catch (...)
    {
        // Only allocation can throw here; no marker is the safe answer.
        return std::nullopt;
    }
}

std::string lastUsedPerformanceMarkerText(const LastUsedPerformanceMarker& marker)
{
    nlohmann::json root = nlohmann::json::object();
    root["id"] = marker.id;
    root["owner"] = marker.owner == PresetOwner::global ? "global" : "user";
    // Ids read from files may hold bytes that are not UTF-8; they are written back replaced rather
    // than failing the write.
    return withCrLfLineEnds(root.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::optional<LastUsedPerformanceMarker> readLastUsedPerformanceMarker(const std::filesystem::path& file)
{
    if (file.empty())
        return std::nullopt;
    const FileReadResult read = readWholeFile(file, kMaxMarkerBytes);
    if (read.status != FileReadStatus::read)
        return std::nullopt;
    return parseLastUsedPerformanceMarker(read.text);
}

bool writeLastUsedPerformanceMarker(const std::filesystem::path& file, const LastUsedPerformanceMarker& marker)
{
    if (file.empty())
        return false;
    // A failure here is not reported by itself; if the folder is unusable, the write below fails
    // and returns false.
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    return replaceFileAtomically(file, lastUsedPerformanceMarkerText(marker)).written;
}

bool removeLastUsedPerformanceMarker(const std::filesystem::path& file)
{
    if (file.empty())
        return false;
    // The status is taken without following links, so a symbolic link, a folder or a missing file
    // is left alone and gives false.
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(file, error)) || error)
        return false;
    // Also false if the file vanished after the check above.
    return std::filesystem::remove(file, error) && !error;
}

} // namespace zavrin
