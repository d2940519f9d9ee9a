/*
 * Loads the shared settings file at start and writes it back under a lock, either as handed in or
 * merged with what other instances wrote meanwhile. Both ways of saving run in the same order:
 * create the folder, take the lock, read the file, move a damaged one aside, then replace the
 * file. The merge compares the caller's document with `base`, so `base` has to hold what this
 * instance last handed in, while `current` holds what it runs on. Both change only after a
 * successful write, except when an upgrade at load cannot be written.
 */
#include "documents/GlobalSettingsFile.h"

#include "documents/DocumentJson.h"
#include "documents/SafeFile.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <utility>

namespace zavrin::ui
{

namespace
{

// What a save finds on disk before it writes.
struct DiskCopy
{
    bool present = false; // something has the name
    bool readable = false;
    // A file that holds something but does not read as settings: it is moved aside, never
    // overwritten, so the user's bindings in it can still be recovered.
    bool damaged = false;
    // The parsed text before conversion. The document struct drops keys it does not know, so a
    // merging save copies those from here.
    Json raw;
    GlobalSettingsDoc doc;
};

// A missing file leaves every flag false. A name held by something other than a file is present
// but neither readable nor damaged, so a save does not try to move it aside.
DiskCopy readDiskCopy(const std::filesystem::path& file)
{
    DiskCopy copy;
    const FileReadResult read = readWholeFile(file, kMaxDocumentTextBytes);
    switch (read.status)
    {
    case FileReadStatus::missing:
        return copy;
    case FileReadStatus::notAFile:
        copy.present = true;
        return copy;
    // A file that is too large or cannot be read may still hold the user's bindings, so it counts
    // as damaged and is moved aside before a write.
    case FileReadStatus::tooLarge:
    case FileReadStatus::failed:
        copy.present = true;
        copy.damaged = true;
        return copy;
    case FileReadStatus::read:
        break;
    }
    copy.present = true;
    if (parseDocumentText(read.text, copy.raw))
    {
        // The conversion throws for a missing required key or a mistyped value. Valid JSON that is
        // not a settings document therefore ends up as damaged too.
        try
        {
            copy.doc = copy.raw.get<GlobalSettingsDoc>();
            copy.readable = true;
            return copy;
        }
        catch (const std::exception&)
        {
        }
    }
    copy.damaged = true;
    return copy;
}

// The stored text: the document text with every line end written as CR LF.
std::string fileText(const Json& json)
{
    const std::string text = writeDocumentText(json);
    std::string crlf;
    // Each LF grows by one byte, so the string is sized once: "a\nb\n" has 4 bytes and becomes 6.
    crlf.reserve(text.size() + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
    for (const char c : text)
    {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    return crlf;
}

// Absence is copied as well: when `from` lacks the parameter it is erased from `to`, so `to`
// cannot keep a value the chosen side does not have.
void setMasterVolumeFrom(const ParamMap& from, ParamMap& to)
{
    static const std::string kMasterVolume = "masterVolume";
    if (const auto found = from.find(kMasterVolume); found != from.end())
        to[kMasterVolume] = found->second;
    else
        to.erase(kMasterVolume);
}

GlobalSettingsSaveResult resultOf(GlobalSettingsSaveStatus status)
{
    return GlobalSettingsSaveResult{status};
}

} // namespace

std::string_view GlobalSettingsSaveResult::message() const noexcept
{
    switch (status)
    {
    case GlobalSettingsSaveStatus::saved:
        return {};
    case GlobalSettingsSaveStatus::busy:
        return "The settings are being saved by another window; try again";
    case GlobalSettingsSaveStatus::damagedFileKept:
        return "The settings file is damaged and could not be set aside; it was left unchanged";
    case GlobalSettingsSaveStatus::writeFailed:
        break;
    }
    return "The settings could not be saved";
}

// Members are initialised in their declared order, which this relies on: `base` copies the
// finished `current`, and the lock name is built from `file` because `settingsFile` has been moved
// from by then.
GlobalSettingsFile::GlobalSettingsFile(std::filesystem::path settingsFile, std::chrono::milliseconds wait)
    : file(std::move(settingsFile)), current(blankGlobalSettingsDoc()), base(current),
      lockFile(file.string() + ".lock"), lockWait(wait)
{
}

GlobalSettingsLoad GlobalSettingsFile::loadAtStart()
{
    const DiskCopy disk = readDiskCopy(file);
    if (!disk.readable)
    {
        // Also discards whatever an earlier load or save left in the object.
        current = blankGlobalSettingsDoc();
        base = current;
        return disk.present ? GlobalSettingsLoad::unreadable : GlobalSettingsLoad::missing;
    }
    current = disk.doc;
    base = current;
    // Version 15 returns here as loaded; version 14 goes on to the upgrade.
    if (current.schemaVersion > kGlobalSettingsLastUnupgradedVersion)
        return GlobalSettingsLoad::loaded;

    GlobalSettingsDoc upgraded = current;
    upgraded.hostTransportEnabled = true;
    upgraded.schemaVersion = kGlobalSettingsSchemaVersion;
    if (save(upgraded))
        return GlobalSettingsLoad::upgraded;
    // The instance runs on the upgrade; `base` keeps what the file holds, so the next merging save
    // sees the upgrade as this instance's change and writes it.
    current = upgraded;
    return GlobalSettingsLoad::upgradeNotWritten;
}

GlobalSettingsSaveResult GlobalSettingsFile::save(const GlobalSettingsDoc& doc)
{
    // The error is dropped because a folder that could not be made shows up below, as a lock or a
    // write that fails.
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    const FileLock lock(lockFile, lockWait);
    if (!lock.locked())
        return resultOf(lock.timedOut() ? GlobalSettingsSaveStatus::busy : GlobalSettingsSaveStatus::writeFailed);

    // `keepFileAside` runs only for a damaged file; a healthy one is simply replaced.
    if (readDiskCopy(file).damaged && !keepFileAside(file))
        return resultOf(GlobalSettingsSaveStatus::damagedFileKept);
    if (!replaceFileAtomically(file, fileText(Json(doc))).written)
        return resultOf(GlobalSettingsSaveStatus::writeFailed);
    current = doc;
    base = doc;
    return resultOf(GlobalSettingsSaveStatus::saved);
}

GlobalSettingsSaveResult GlobalSettingsFile::saveCarrying(GlobalSettingsDoc mine, bool carryPolyphony,
                                                          bool carryOutputLevel)
{
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    // Held from the read to the write, so another instance's save cannot fall between them.
    const FileLock lock(lockFile, lockWait);
    if (!lock.locked())
        return resultOf(lock.timedOut() ? GlobalSettingsSaveStatus::busy : GlobalSettingsSaveStatus::writeFailed);

    // Read again under the lock, since another instance may have written after this one's last
    // load or save.
    const DiskCopy disk = readDiskCopy(file);
    if (disk.damaged && !keepFileAside(file))
        return resultOf(GlobalSettingsSaveStatus::damagedFileKept);

    if (disk.readable)
    {
        // The file's values go into the caller's document before the copy below, so they also
        // become part of the next `base`.
        if (carryPolyphony)
            mine.polyphony = disk.doc.polyphony;
        if (carryOutputLevel)
            setMasterVolumeFrom(disk.doc.params, mine.params);
    }
    // This copy, not the merged result, becomes `base`. Say a switch is off in `base` and in the
    // caller's document but on in the file: the merge keeps it on. If the caller hands in off
    // again, it still equals `base` and the file's value survives; with the merged document as
    // `base`, it would look like a change and switch it off.
    const GlobalSettingsDoc carried = mine;

    Json written;
    if (disk.readable)
    {
        mine = mergeGlobalSettings(base, carried, disk.doc);
        // The merge alone would keep the file's value when the caller's equals `base`. With `base`
        // 6, caller 6 and file 4 it gives 4, and this puts the 6 back.
        if (!carryPolyphony)
            mine.polyphony = carried.polyphony;
        if (!carryOutputLevel)
            setMasterVolumeFrom(carried.params, mine.params);
        written = Json(mine);
        // Keys a newer program wrote stay in the file for it.
        const auto& known = globalSettingsKeys();
        for (auto it = disk.raw.begin(); it != disk.raw.end(); ++it)
            if (std::find(known.begin(), known.end(), it.key()) == known.end())
                written[it.key()] = it.value();
    }
    else
    {
        // Nothing readable to merge with, so the caller's document is written whole.
        written = Json(mine);
    }

    if (!replaceFileAtomically(file, fileText(written)).written)
        return resultOf(GlobalSettingsSaveStatus::writeFailed);
    current = std::move(mine);
    base = carried;
    return resultOf(GlobalSettingsSaveStatus::saved);
}

GlobalSettingsSaveResult GlobalSettingsFile::saveCarryingPolyphonyAndOutput(GlobalSettingsDoc mine)
{
    return saveCarrying(std::move(mine), true, true);
}

} // namespace zavrin::ui
