#pragma once

// Writing the user's files so that nothing is lost: a whole-file replace that either puts the new
// text in place or leaves the old file as it was, a keep-aside for a damaged file instead of
// overwriting it, and an advisory lock that other running instances honour, held in the user's own
// folder. POSIX only; no JUCE.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zavrin
{

enum class FileReadStatus
{
    read,
    missing,  // nothing has the name
    notAFile, // a folder, device or pipe
    tooLarge, // above the caller's limit
    failed,   // it exists but could not be read
};

struct FileReadResult
{
    FileReadStatus status = FileReadStatus::failed;
    std::string text; // the whole content when read
};

enum class FileLinks
{
    follow, // a symbolic link to a regular file is read
    refuse, // a symbolic link under the name is notAFile, whatever it points at
};

// Reads a whole regular file of at most `maxBytes`. What is checked is the opened descriptor, so a
// name swapped between a caller's check and this read is never read as something else.
FileReadResult readWholeFile(const std::filesystem::path& file, std::size_t maxBytes,
                             FileLinks links = FileLinks::follow);

struct AtomicWriteResult
{
    // The new text is in place under the target's name.
    bool written = false;
    // The rename was also synced to disk; when false after a write, a crash soon after could bring
    // the old content back.
    bool folderSynced = false;
};

// Replaces the target with `text`: a temporary file in the same folder is written, flushed and
// synced, renamed over the target, and then the folder is synced. When `written` is false the
// target is exactly as before and no temporary file is left. A new file gets mode 0600; a replaced
// one keeps its permission bits. A symbolic link under the target's name is replaced itself, never
// written through. A folder that could not be synced is reported on standard error.
AtomicWriteResult replaceFileAtomically(const std::filesystem::path& target, std::string_view text);

// The call that syncs a descriptor to disk (fsync). Tests put a recorder in its place to see what
// is synced and when; null puts fsync back.
using DescriptorSync = int (*)(int fd);
void setDescriptorSyncForTesting(DescriptorSync sync) noexcept;

// Moves a damaged file aside to "<name>.bad-<UTC time>" (for example
// "global-settings.json.bad-20261216T115912Z") in its own folder, adding "-1", "-2"... when that name
// is taken. It never deletes and never overwrites anything. The new path, or nothing when the file
// could not be moved (then it is where it was).
std::optional<std::filesystem::path> keepFileAside(const std::filesystem::path& file,
                                                   std::chrono::system_clock::time_point now
                                                   = std::chrono::system_clock::now());

// The UTC time of a kept-aside name: "YYYYMMDDTHHMMSSZ".
std::string compactUtcTime(std::chrono::system_clock::time_point time);

// An exclusive advisory lock (flock) on a lock file, shared with every process of the user that
// locks the same file. The lock file's folder must be a folder owned by the user running the
// program, so that another local user cannot hold or plant it; the lock file is created with mode
// 0600 and never followed as a symbolic link. Waits up to `wait` for another holder to let go.
// Released on destruction; the lock file stays.
class FileLock
{
public:
    FileLock(const std::filesystem::path& lockFile, std::chrono::milliseconds wait);
    ~FileLock();

    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool locked() const noexcept { return fd >= 0 && held; }
    // Another holder kept the lock for the whole wait (as opposed to a lock file that could not be
    // opened at all).
    bool timedOut() const noexcept { return busy; }

private:
    int fd = -1;
    bool held = false;
    bool busy = false;
};

} // namespace zavrin
