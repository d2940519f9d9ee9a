/*
 * Checks the file helpers against real files, and each test works in a TempFolder of its own.
 * Replacing, moving aside and reading are judged by what is left on disk as well as by the
 * returned result, because a failure must leave existing data alone. The sync test swaps the real
 * sync call for a recorder that writes to globals, so it resets them first and removes the
 * recorder afterwards. Lock tests depend on scope: a FileLock is held until its block ends.
 */
#include "documents/SafeFile.h"

#include "documents/FileTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace zavrin
{
namespace
{

using namespace std::chrono_literals;
using test::folderNames;
using test::readBytes;
using test::TempFolder;
using test::writeBytes;

// 2026-12-16 11:59:12 UTC.
const auto kNoon = std::chrono::system_clock::time_point(std::chrono::seconds(1797422352));

TEST(SafeFile, ReplaceWritesTheWholeTextAndKeepsThePermissionBits)
{
    TempFolder folder;
    const auto target = folder.path / "settings.json";

    // The target does not exist yet, so this is the creation path, where the new file has to come
    // out as 0600.
    const AtomicWriteResult first = replaceFileAtomically(target, "first\r\n");
    EXPECT_TRUE(first.written);
    EXPECT_TRUE(first.folderSynced);
    EXPECT_EQ(readBytes(target), "first\r\n");
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // 0640 differs from the mode a new file gets, so finding it again after the second replace
    // shows that the bits were carried over from the old target.
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    EXPECT_TRUE(replaceFileAtomically(target, "second").written);
    EXPECT_EQ(readBytes(target), "second");
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    // Comparing the whole listing also proves that two replaces left no temporary file behind.
    EXPECT_EQ(folderNames(folder.path), std::vector<std::string>{"settings.json"});
}

TEST(SafeFile, AFailedReplaceLeavesTheTargetAndNoTemporaryFile)
{
    TempFolder folder;
    // A folder under the target's name cannot be replaced by a file.
    const auto occupied = folder.path / "settings.json";
    std::filesystem::create_directory(occupied);
    EXPECT_FALSE(replaceFileAtomically(occupied, "text").written);
    EXPECT_TRUE(std::filesystem::is_directory(occupied));
    // A parent that is a file.
    writeBytes(folder.path / "plain", "kept");
    // The parent is a regular file, so not even a temporary file can be created next to x.json.
    EXPECT_FALSE(replaceFileAtomically(folder.path / "plain" / "x.json", "text").written);
    EXPECT_EQ(readBytes(folder.path / "plain"), "kept");
    EXPECT_EQ(folderNames(folder.path), (std::vector<std::string>{"plain", "settings.json"}));
}

TEST(SafeFile, KeepAsideNeverOverwritesAndNeverDeletes)
{
    TempFolder folder;
    const auto file = folder.path / "global-settings.json";
    EXPECT_EQ(compactUtcTime(kNoon), "20261216T115912Z");

    writeBytes(file, "one");
    const auto first = keepFileAside(file, kNoon);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->filename(), "global-settings.json.bad-20261216T115912Z");
    EXPECT_EQ(readBytes(*first), "one");
    // The file is moved, not copied, which frees the original name for a new file.
    EXPECT_FALSE(std::filesystem::exists(file));

    writeBytes(file, "two");
    // The same instant is passed again, so the plain name is already taken and the helper has to
    // add "-1" instead of overwriting the first kept file.
    const auto second = keepFileAside(file, kNoon);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->filename(), "global-settings.json.bad-20261216T115912Z-1");
    EXPECT_EQ(readBytes(*first), "one");
    EXPECT_EQ(readBytes(*second), "two");

    // Nothing to move: nothing happens.
    EXPECT_FALSE(keepFileAside(file, kNoon).has_value());
    EXPECT_EQ(folderNames(folder.path).size(), 2u);
}

TEST(SafeFile, ReadsWholeRegularFilesWithinTheLimit)
{
    TempFolder folder;
    writeBytes(folder.path / "a", "12345");
    struct Case
    {
        const char* name;
        std::filesystem::path path;
        std::size_t limit;
        FileReadStatus status;
    };
    std::filesystem::create_symlink(folder.path / "a", folder.path / "link");
    // The file holds 5 bytes, so a limit of 5 is still accepted and 4 is the first that is too
    // small. A path below a regular file counts as missing, not as an error of its own.
    const Case cases[] = {
        {"within the limit", folder.path / "a", 5, FileReadStatus::read},
        {"above the limit", folder.path / "a", 4, FileReadStatus::tooLarge},
        {"missing", folder.path / "b", 5, FileReadStatus::missing},
        {"below a file", folder.path / "a" / "c", 5, FileReadStatus::missing},
        {"a folder", folder.path, 5, FileReadStatus::notAFile},
        {"a link to a file", folder.path / "link", 5, FileReadStatus::read},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const FileReadResult read = readWholeFile(c.path, c.limit);
        EXPECT_EQ(read.status, c.status);
        // Any status other than read must come with empty text, so a file above the limit does not
        // hand back its first bytes.
        EXPECT_EQ(read.text, c.status == FileReadStatus::read ? "12345" : "");
    }
    // A reader that refuses links never reads through one, whatever it points at.
    EXPECT_EQ(readWholeFile(folder.path / "a", 5, FileLinks::refuse).status, FileReadStatus::read);
    const FileReadResult refused = readWholeFile(folder.path / "link", 5, FileLinks::refuse);
    EXPECT_EQ(refused.status, FileReadStatus::notAFile);
    EXPECT_EQ(refused.text, "");
}

TEST(SafeFile, AReplaceNeverWritesThroughALinkUnderTheTargetsName)
{
    TempFolder folder;
    writeBytes(folder.path / "elsewhere.json", "theirs");
    const auto target = folder.path / "preset.json";
    std::filesystem::create_symlink(folder.path / "elsewhere.json", target);
    EXPECT_TRUE(replaceFileAtomically(target, "mine").written);
    EXPECT_EQ(readBytes(folder.path / "elsewhere.json"), "theirs");
    // The rename puts the new file in place of the link itself, so the linked file keeps its text.
    EXPECT_FALSE(std::filesystem::is_symlink(target));
    EXPECT_EQ(readBytes(target), "mine");
}

// What the replace synced, in order: the path each descriptor had when it was synced.
std::vector<std::string> syncedPaths;
// When set, recordSync reports failure for folders only; ordinary files are still synced.
bool folderSyncFails = false;

// Looks up the descriptor's path at the moment of the call, so a file synced before its rename is
// recorded under its temporary name. readlink adds no terminator, hence the explicit length; if it
// fails, an empty entry still counts as one sync.
int recordSync(int fd)
{
    char path[4096] = {};
    const auto length = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof(path) - 1);
    syncedPaths.emplace_back(path, length > 0 ? static_cast<std::size_t>(length) : 0);
    struct stat info {};
    if (folderSyncFails && ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode))
        return -1;
    return ::fsync(fd);
}

TEST(SafeFile, TheNewTextIsSyncedBeforeItTakesTheNameAndTheFolderAfter)
{
    TempFolder folder;
    const auto target = folder.path / "settings.json";
    writeBytes(target, "old");
    // The globals outlive a test, so old entries would upset the count and the indexes below.
    syncedPaths.clear();
    folderSyncFails = false;
    setDescriptorSyncForTesting(recordSync);
    const AtomicWriteResult written = replaceFileAtomically(target, "new");
    ASSERT_EQ(syncedPaths.size(), 2u);
    // The temporary file, under its own name: synced before the rename.
    EXPECT_EQ(syncedPaths[0].rfind(target.string() + ".tmp.", 0), 0u) << syncedPaths[0];
    // The rename changes the folder's entries, and syncing the folder is what makes that change
    // last through a crash.
    EXPECT_EQ(syncedPaths[1], folder.path.string());
    EXPECT_TRUE(written.folderSynced);

    // A folder that cannot be synced: the text is in place, and the caller and the log are told.
    folderSyncFails = true;
    testing::internal::CaptureStderr();
    const AtomicWriteResult unsynced = replaceFileAtomically(target, "newer");
    const std::string log = testing::internal::GetCapturedStderr();
    setDescriptorSyncForTesting(nullptr);
    EXPECT_TRUE(unsynced.written);
    EXPECT_FALSE(unsynced.folderSynced);
    EXPECT_EQ(readBytes(target), "newer");
    EXPECT_NE(log.find("settings.json was replaced, but its folder could not be synced"), std::string::npos) << log;
}

TEST(SafeFile, ASecondLockWaitsForTheFirstAndTimesOut)
{
    TempFolder folder;
    const auto lockFile = folder.path / "x.lock";
    {
        const FileLock first(lockFile, 0ms);
        ASSERT_TRUE(first.locked());
        const auto started = std::chrono::steady_clock::now();
        // Both locks belong to one process, so the lock must conflict between two opens of the
        // same file. POSIX record locks would let the second one through.
        const FileLock second(lockFile, 100ms);
        EXPECT_FALSE(second.locked());
        EXPECT_TRUE(second.timedOut());
        // Only the lower bound is checked, since a busy machine can make the wait longer.
        EXPECT_GE(std::chrono::steady_clock::now() - started, 100ms);
    }
    // With a wait of 0 ms this succeeds only if leaving the block has already released the first
    // lock.
    const FileLock again(lockFile, 0ms);
    EXPECT_TRUE(again.locked());
    struct stat info {};
    ASSERT_EQ(::stat(lockFile.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(SafeFile, ALockIsTakenOnlyInAFolderOfTheUser)
{
    TempFolder folder;
    // A symbolic link planted under the lock file's name is not followed.
    std::filesystem::create_symlink(folder.path / "elsewhere", folder.path / "planted.lock");
    const FileLock planted(folder.path / "planted.lock", 0ms);
    EXPECT_FALSE(planted.locked());
    // A refused lock is not reported as a timeout, so callers can tell it from a busy one.
    EXPECT_FALSE(planted.timedOut());
    // The link points at nothing, so an open that followed it and was allowed to create would have
    // made this file.
    EXPECT_FALSE(std::filesystem::exists(folder.path / "elsewhere"));

    const FileLock noFolder(folder.path / "missing" / "x.lock", 0ms);
    EXPECT_FALSE(noFolder.locked());

    // Giving a folder to another user needs root, so this part is skipped for ordinary users.
    if (::geteuid() == 0)
    {
        // Another user's folder: the lock could be held or planted by that user.
        const auto shared = folder.path / "shared";
        std::filesystem::create_directory(shared);
        ASSERT_EQ(::chown(shared.c_str(), 65534, 65534), 0);
        const FileLock foreign(shared / "x.lock", 0ms);
        EXPECT_FALSE(foreign.locked());
        // The folder has to be checked before the lock file is created, or a refused lock would
        // leave one behind.
        EXPECT_FALSE(std::filesystem::exists(shared / "x.lock"));
    }
}

} // namespace
} // namespace zavrin
