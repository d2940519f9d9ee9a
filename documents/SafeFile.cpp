/*
 * Reads, replaces and sets aside whole files through POSIX descriptors, and guards them with a
 * lock file. A replace goes through a temporary file that is synced, renamed over the target and
 * followed by a sync of the folder, so the name leads to either the old content or the new. Syncs
 * of files and folders share one process-wide hook, which falls back to fsync. Failures come back
 * as status values, flags or an empty optional, with errno deciding between cases right after the
 * failing call.
 */
#include "documents/SafeFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <iostream>
#include <thread>

namespace zavrin
{

namespace
{

// A bare name such as "a.json" has an empty parent path, which neither open nor stat accepts, so
// it becomes ".".
std::filesystem::path folderOf(const std::filesystem::path& file)
{
    const auto parent = file.parent_path();
    return parent.empty() ? std::filesystem::path(".") : parent;
}

bool writeAll(int fd, std::string_view text)
{
    std::size_t done = 0;
    while (done < text.size())
    {
        // write may take only part of the text: if 4096 of 10000 bytes go out, the next call
        // starts at offset 4096 with 5904 left.
        const auto written = ::write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        // Zero counts as failure too; otherwise a descriptor that accepts nothing would keep the
        // loop running forever.
        if (written <= 0)
            return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

std::atomic<DescriptorSync> descriptorSync{nullptr};

bool syncDescriptor(int fd)
{
    const DescriptorSync sync = descriptorSync.load();
    return (sync != nullptr ? sync(fd) : ::fsync(fd)) == 0;
}

bool syncFolder(const std::filesystem::path& folder)
{
    // A rename is a change to the folder, so the folder needs its own sync; a read-only descriptor
    // is enough for that.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = syncDescriptor(fd);
    ::close(fd);
    return synced;
}

// A rename that fails rather than replace an existing name. Where the file system cannot rename
// that way, a second hard link and the removal of the first name do the same.
bool moveWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to, bool& nameTaken)
{
    nameTaken = false;
    // The kernel checks the name and renames in one step, so no other process can create the
    // target in between.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST)
    {
        nameTaken = true;
        return false;
    }
    // Only these two errors mean that this kind of rename is unsupported; any other is a real
    // failure and ends the attempt.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // link also refuses an existing name, so the fallback keeps the promise not to overwrite.
    if (::link(from.c_str(), to.c_str()) != 0)
    {
        nameTaken = errno == EEXIST;
        return false;
    }
    ::unlink(from.c_str());
    return true;
}

} // namespace

FileReadResult readWholeFile(const std::filesystem::path& file, std::size_t maxBytes, FileLinks links)
{
    FileReadResult result;
    // O_NONBLOCK keeps a pipe under the name from stalling the caller; it does nothing to files.
    const int noFollow = links == FileLinks::refuse ? O_NOFOLLOW : 0;
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | noFollow);
    if (fd < 0)
    {
        // With O_NOFOLLOW, open reports a symbolic link under the name as ELOOP.
        if (errno == ELOOP && links == FileLinks::refuse)
            result.status = FileReadStatus::notAFile;
        else
            result.status = errno == ENOENT || errno == ENOTDIR ? FileReadStatus::missing : FileReadStatus::failed;
        return result;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0)
    {
        ::close(fd);
        return result;
    }
    if (!S_ISREG(info.st_mode))
    {
        ::close(fd);
        result.status = FileReadStatus::notAFile;
        return result;
    }
    if (static_cast<std::size_t>(info.st_size) > maxBytes)
    {
        ::close(fd);
        result.status = FileReadStatus::tooLarge;
        return result;
    }

    char chunk[8192];
    for (;;)
    {
        const auto got = ::read(fd, chunk, sizeof(chunk));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            ::close(fd);
            // A read that fails midway must not hand the caller part of a file.
            result.text.clear();
            return result;
        }
        if (got == 0)
            break;
        // The file may grow after fstat; the limit holds for what is actually read.
        if (result.text.size() + static_cast<std::size_t>(got) > maxBytes)
        {
            ::close(fd);
            result.text.clear();
            result.status = FileReadStatus::tooLarge;
            return result;
        }
        result.text.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fd);
    result.status = FileReadStatus::read;
    return result;
}

AtomicWriteResult replaceFileAtomically(const std::filesystem::path& target, std::string_view text)
{
    AtomicWriteResult result;
    // The temporary file sits beside the target because rename cannot cross file systems. mkostemp
    // writes the chosen name over the X characters, so the string must be mutable.
    std::string temporary = target.string() + ".tmp.XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return result;

    struct stat existing {};
    bool ok = true;
    if (::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        ok = ::fchmod(fd, existing.st_mode & 07777) == 0;
    // The content must reach the disk before the rename; otherwise a crash could leave the
    // target's name on incomplete data.
    ok = ok && writeAll(fd, text) && syncDescriptor(fd);
    // close stands first so that it runs even when an earlier step failed; its own error also
    // stops the rename.
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temporary.c_str(), target.c_str()) != 0)
    {
        ::unlink(temporary.c_str());
        return result;
    }
    result.written = true;
    result.folderSynced = syncFolder(folderOf(target));
    // The save stands, but a crash soon after could bring the old content back: worth a line.
    if (!result.folderSynced)
        std::cerr << "Zavrin: warning: " << target.filename().string()
                  << " was replaced, but its folder could not be synced to disk\n";
    return result;
}

void setDescriptorSyncForTesting(DescriptorSync sync) noexcept
{
    descriptorSync.store(sync);
}

std::string compactUtcTime(std::chrono::system_clock::time_point time)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm utc {};
    if (::gmtime_r(&seconds, &utc) == nullptr)
        return "00000000T000000Z";
    char text[32];
    const auto length = std::strftime(text, sizeof(text), "%Y%m%dT%H%M%SZ", &utc);
    return std::string(text, length);
}

std::optional<std::filesystem::path> keepFileAside(const std::filesystem::path& file,
                                                   std::chrono::system_clock::time_point now)
{
    const std::string stem = file.string() + ".bad-" + compactUtcTime(now);
    // Bounded, so a folder full of kept files cannot hold the caller in a loop.
    for (int attempt = 0; attempt < 1000; ++attempt)
    {
        // The first try has no suffix, the later ones end in "-1" to "-999".
        std::filesystem::path aside = attempt == 0 ? stem : stem + "-" + std::to_string(attempt);
        bool nameTaken = false;
        if (moveWithoutReplacing(file, aside, nameTaken))
        {
            syncFolder(folderOf(file));
            return aside;
        }
        // Another suffix helps only against a taken name; any other error would just repeat.
        if (!nameTaken)
            return std::nullopt;
    }
    return std::nullopt;
}

FileLock::FileLock(const std::filesystem::path& lockFile, std::chrono::milliseconds wait)
{
    struct stat folder {};
    if (::stat(folderOf(lockFile).c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode) ||
        folder.st_uid != ::geteuid())
        return;

    fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
    {
        ::close(fd);
        fd = -1;
        return;
    }

    // The steady clock keeps a change of the system time from stretching or cutting the wait.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;)
    {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        {
            held = true;
            return;
        }
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return;
        // Checked after an attempt, so a wait of zero still tries the lock once.
        if (std::chrono::steady_clock::now() >= deadline)
        {
            busy = true;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

FileLock::~FileLock()
{
    if (fd < 0)
        return;
    if (held)
        ::flock(fd, LOCK_UN);
    ::close(fd);
}

} // namespace zavrin
