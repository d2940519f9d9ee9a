/*
 * Wraps the POSIX calls for locking, reading, replacing, syncing and listing private files.
 * Functions that inspect a file or folder before using it open it first and then check the
 * descriptor, so the check and the use concern the same object. Writing goes through a temporary
 * file, a sync and a rename, with the folder sync passed in as a function so that its failure can
 * be told apart from a failed write. Errors come back as return values, and each function closes
 * what it opened; SettingsLock alone keeps its descriptor, until it is destroyed.
 */
#include "online/PrivateFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace zavrin::ui
{
namespace
{

std::string pathOf(const juce::File& file)
{
    return file.getFullPathName().toStdString();
}

// close() that is not retried on EINTR (on Linux the descriptor is gone either way).
bool closeDescriptor(int fd)
{
    return ::close(fd) == 0;
}

// write() may take only part of the text, so the loop continues after the bytes accepted so far.
// Empty text succeeds without a call.
bool writeAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size())
    {
        const auto written = ::write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

// getrandom may deliver fewer bytes than asked for or be interrupted by a signal, so the loop runs
// until the buffer is full. After false the buffer may be partly filled.
bool secureRandomBytes(void* buffer, std::size_t size)
{
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < size)
    {
        const auto got = ::getrandom(bytes + done, size - done, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// Does not wait for another holder. Each early return leaves locked false, so the caller must test
// it; busy then tells a held lock from other failures.
SettingsLock::SettingsLock(const juce::File& target)
{
    const auto folder = target.getParentDirectory();
    if (!folder.createDirectory() || !isOwnedRealFolder(folder))
        return;

    const auto lockPath = pathOf(folder.getChildFile(target.getFileName() + ".lock"));
    fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;

    for (;;)
    {
        // A flock lock belongs to the open file description, and each SettingsLock opens its own,
        // so two of them in one process exclude each other as well.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        {
            locked = true;
            return;
        }
        if (errno == EINTR)
            continue;
        busy = errno == EWOULDBLOCK;
        return;
    }
}

SettingsLock::~SettingsLock()
{
    // The lock file is not unlinked: a process still holding the old file and one creating a new
    // file would each lock a different file.
    if (fd < 0)
        return;
    ::flock(fd, LOCK_UN);
    closeDescriptor(fd);
}

bool readPrivate(const juce::File& file, std::string& out)
{
    // O_NONBLOCK keeps a FIFO at the path from stalling the caller; it does nothing to regular files.
    const int fd = ::open(pathOf(file).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;

    struct stat info {};
    // The size test here refuses an oversized file before any of it is read; the running total
    // below covers growth afterwards.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || ::fchmod(fd, 0600) != 0
        || static_cast<std::size_t>(info.st_size) > kMaxPrivateFileBytes)
    {
        closeDescriptor(fd);
        return false;
    }

    std::size_t total = 0;
    char chunk[4096];
    for (;;)
    {
        const auto got = ::read(fd, chunk, sizeof(chunk));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            closeDescriptor(fd);
            return false;
        }
        if (got == 0)
            break;
        total += static_cast<std::size_t>(got);
        // The file may grow after fstat; the limit holds for what is actually read.
        if (total > kMaxPrivateFileBytes)
        {
            closeDescriptor(fd);
            return false;
        }
        // Chunks are appended as they arrive, so after a late failure out may hold part of the
        // file. Its content counts only when the result is true.
        out.append(chunk, static_cast<std::size_t>(got));
    }
    return closeDescriptor(fd);
}

PrivateWrite writePrivateDetailed(const juce::File& file, const std::string& text,
                                  const std::function<bool(const juce::File&)>& syncFolder)
{
    const auto target = pathOf(file);
    // The temporary file sits beside the target because rename() works only within one file
    // system. mkostemp replaces the X characters with a unique suffix.
    std::string temporary = target + ".tmp.XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return PrivateWrite::Failed;

    // The content is synced before the rename; otherwise a crash could leave the target's name on
    // incomplete text.
    bool ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, text) && ::fsync(fd) == 0;
    // closeDescriptor stands first so that the descriptor is closed even after an earlier failure.
    ok = closeDescriptor(fd) && ok;
    if (!ok || ::rename(temporary.c_str(), target.c_str()) != 0)
    {
        ::unlink(temporary.c_str());
        return PrivateWrite::Failed;
    }
    if (syncFolder(file.getParentDirectory()))
        return PrivateWrite::Written;
    // The name only: the text may hold a secret.
    juce::Logger::writeToLog("Warning: " + file.getFileName()
                             + " was replaced, but its folder could not be synced to disk");
    return PrivateWrite::WrittenNotSynced;
}

bool writePrivate(const juce::File& file, const std::string& text)
{
    return writePrivateDetailed(file, text, syncDirectory) != PrivateWrite::Failed;
}

bool syncDirectory(const juce::File& folder)
{
    const int fd = ::open(pathOf(folder).c_str(), O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    closeDescriptor(fd);
    return synced;
}

bool syncFile(const juce::File& file)
{
    const int fd = ::open(pathOf(file).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    const bool synced = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::fsync(fd) == 0;
    return closeDescriptor(fd) && synced;
}

PrivateFolder makePrivateFolder(const juce::File& folder)
{
    const auto path = pathOf(folder);
    // An existing entry is not a failure yet: the checks below decide whether it is an acceptable
    // folder, and created only selects the result.
    bool created = ::mkdir(path.c_str(), 0700) == 0;
    if (!created && errno != EEXIST)
        return PrivateFolder::Failed;

    // Checked and changed through one descriptor, so a link swapped in between cannot redirect chmod.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return PrivateFolder::Failed;
    struct stat info {};
    const bool ok = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()
                    && ::fchmod(fd, 0700) == 0;
    closeDescriptor(fd);
    if (!ok)
        return PrivateFolder::Failed;
    return created ? PrivateFolder::Created : PrivateFolder::Existed;
}

bool isOwnedRealFolder(const juce::File& folder)
{
    struct stat info {};
    // lstat looks at the entry itself, so a link that points to a folder does not count as one.
    return ::lstat(pathOf(folder).c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

bool entryExists(const juce::File& path)
{
    struct stat info {};
    return ::lstat(pathOf(path).c_str(), &info) == 0;
}

bool pathExists(const juce::File& path)
{
    if (::access(pathOf(path).c_str(), F_OK) == 0)
        return true;
    // Only a plain absence counts as no file; a path that cannot be looked at is not taken as free.
    return errno != ENOENT && errno != ENOTDIR;
}

bool listFolder(const juce::File& folder, std::vector<std::string>& names)
{
    names.clear();
    const int fd = ::open(pathOf(folder).c_str(), O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // On success dir owns fd and closedir closes it, so closeDescriptor is needed only when
    // fdopendir fails.
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr)
    {
        closeDescriptor(fd);
        return false;
    }
    for (;;)
    {
        // readdir returns null both at the end and on an error. Clearing errno before each call is
        // what tells the two apart after the loop.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr)
            break;
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    const bool listed = errno == 0;
    return ::closedir(dir) == 0 && listed;
}

bool linkFile(const juce::File& existing, const juce::File& newName)
{
    return ::link(pathOf(existing).c_str(), pathOf(newName).c_str()) == 0;
}

bool removeFile(const juce::File& file)
{
    return ::unlink(pathOf(file).c_str()) == 0;
}

} // namespace zavrin::ui
