#pragma once

// The one settings file every running instance of the user reads and writes. Each instance keeps
// the document it last loaded or wrote (`current`) and the document it last handed in (`base`); a
// merging save re-reads the file and keeps every setting this instance did not change since, so
// instances that save at different times keep each other's changes. The chord size and the output
// level are carried instead: each save says whether the file's value or the caller's survives.
//
// Each read-merge-write holds an advisory lock shared with the other instances, writes by atomic
// replace, moves a damaged file aside instead of overwriting it, and keeps the top-level keys that
// only a newer program knows.

#include "documents/GlobalSettingsDoc.h"

#include <chrono>
#include <filesystem>
#include <string_view>

namespace zavrin::ui
{

inline constexpr const char* kGlobalSettingsFileName = "global-settings.json";
inline constexpr std::chrono::milliseconds kGlobalSettingsLockWait{2000};

enum class GlobalSettingsSaveStatus
{
    saved,
    // Another instance held the settings lock for the whole wait; nothing was written.
    busy,
    // The file on disk was damaged and could not be moved aside, so it was left as it was.
    damagedFileKept,
    // The lock file or the new text could not be written; the file is as it was.
    writeFailed,
};

struct [[nodiscard]] GlobalSettingsSaveResult
{
    GlobalSettingsSaveStatus status = GlobalSettingsSaveStatus::writeFailed;

    bool ok() const noexcept { return status == GlobalSettingsSaveStatus::saved; }
    explicit operator bool() const noexcept { return ok(); }
    // A fixed English sentence for the user; empty when saved.
    std::string_view message() const noexcept;
};

enum class GlobalSettingsLoad
{
    missing,    // no file: the blank document, nothing written
    unreadable, // a folder, or text that does not read: the blank document, nothing written
    loaded,
    upgraded,   // an old document was upgraded and written back
    // An old document was upgraded in memory, but writing it back failed; the next save retries.
    upgradeNotWritten,
};

class GlobalSettingsFile
{
public:
    // `current` and `base` start as the blank document. The lock file is the settings file's name
    // followed by ".lock", in the same folder.
    explicit GlobalSettingsFile(std::filesystem::path settingsFile,
                                std::chrono::milliseconds lockWait = kGlobalSettingsLockWait);

    // Reads the file into `current` and `base`. A document of version 14 or older gets the host's
    // transport followed and the current version, and is written back with a plain save. A missing
    // or unreadable file leaves the blank document and writes nothing.
    GlobalSettingsLoad loadAtStart();

    // Writes the document as it is (no merge); on success it becomes `current` and `base`.
    GlobalSettingsSaveResult save(const GlobalSettingsDoc& doc);

    // The merging save. With `carryPolyphony` the file's polyphony survives, without it the
    // caller's is written; likewise `carryOutputLevel` for the "masterVolume" parameter. On success
    // `current` is the merged document and `base` the caller's as carried. On failure both stay as
    // they were.
    GlobalSettingsSaveResult saveCarrying(GlobalSettingsDoc mine, bool carryPolyphony, bool carryOutputLevel);
    GlobalSettingsSaveResult saveCarryingPolyphonyAndOutput(GlobalSettingsDoc mine);

    std::filesystem::path file;
    GlobalSettingsDoc current;
    GlobalSettingsDoc base;

private:
    std::filesystem::path lockFile;
    std::chrono::milliseconds lockWait;
};

} // namespace zavrin::ui
