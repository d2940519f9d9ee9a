#pragma once

// The operating-system layer of the online services' private files: kernel randomness, owner-only
// files written whole and atomically, advisory locks shared with other running instances, and the
// owner-only journal folder. Everything here talks to POSIX directly so that the rules (no symbolic
// links followed, modes 0600 and 0700, the effective user as owner) hold exactly.

#include <juce_core/juce_core.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace zavrin::ui
{

// Files larger than this are refused by readPrivate: every private file is a few kilobytes, and an
// unbounded read of an outside file could exhaust memory.
inline constexpr std::size_t kMaxPrivateFileBytes = 1024 * 1024;

// Fills the buffer from the kernel's secure random source. False when the source fails; there is
// deliberately no weaker fallback.
bool secureRandomBytes(void* buffer, std::size_t size);

// An exclusive, non-blocking advisory lock on the file named like the target followed by ".lock".
// Creates the target's folder when needed, and refuses a folder that is a symbolic link or belongs to
// another user. Released on destruction; the lock file stays.
class SettingsLock
{
public:
    explicit SettingsLock(const juce::File& target);
    ~SettingsLock();

    SettingsLock(const SettingsLock&) = delete;
    SettingsLock& operator=(const SettingsLock&) = delete;

    int fd = -1;
    bool locked = false;
    // Another holder has the lock (the caller may try again later).
    bool busy = false;
};

// Appends the content of an owner-only regular file to out, setting its mode to 0600 on the way.
// False for a symbolic link, anything but a regular file, a file above kMaxPrivateFileBytes, or any
// read error.
bool readPrivate(const juce::File& file, std::string& out);

enum class PrivateWrite
{
    Written,
    // The new file is in place, but its folder could not be synced: a crash soon after may bring the
    // old file back. The change happened and is reported as done.
    WrittenNotSynced,
    Failed,
};

// Replaces the file by the text atomically: an owner-only temporary file beside it, synced, renamed
// over it, then the folder synced (a failure of that last step is logged as a warning). On Failed the
// old file is unchanged and no temporary file is left.
PrivateWrite writePrivateDetailed(const juce::File& file, const std::string& text,
                                  const std::function<bool(const juce::File&)>& syncFolder);

// writePrivateDetailed with the real folder sync; true when the new file is in place.
bool writePrivate(const juce::File& file, const std::string& text);

// Opens the folder without following a link and syncs it. True when both succeed.
bool syncDirectory(const juce::File& folder);

// Syncs a regular file, opened read-only without following a link.
bool syncFile(const juce::File& file);

enum class PrivateFolder
{
    Created,
    Existed,
    Failed,
};

// Makes sure the folder exists with mode 0700, is a real folder (not a symbolic link) and belongs to
// the process's effective user.
PrivateFolder makePrivateFolder(const juce::File& folder);

// True when the path is a real folder (not a symbolic link) owned by the process's effective user.
bool isOwnedRealFolder(const juce::File& folder);

// True when anything, a dangling symbolic link included, has this name.
bool entryExists(const juce::File& path);

// True when the path names something, following links (a dangling link names nothing).
bool pathExists(const juce::File& path);

// The names in a real folder (a symbolic link is refused) except "." and "..", in the order the
// system lists them.
bool listFolder(const juce::File& folder, std::vector<std::string>& names);

// A second name for an existing file; fails when the new name exists.
bool linkFile(const juce::File& existing, const juce::File& newName);

bool removeFile(const juce::File& file);

} // namespace zavrin::ui
