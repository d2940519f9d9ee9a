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

    const AtomicWriteResult first = replaceFileAtomically(target, "first\r\n");
    EXPECT_TRUE(first.written);
    EXPECT_TRUE(first.folderSynced);
    EXPECT_EQ(readBytes(target), "first\r\n");
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    EXPECT_TRUE(replaceFileAtomically(target, "second").written);
    EXPECT_EQ(readBytes(target), "second");
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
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
    EXPECT_FALSE(std::filesystem::exists(file));

    writeBytes(file, "two");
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
    const Case cases[] = {
        {"within the limit", folder.path / "a", 5, FileReadStatus::read},
        {"above the limit", folder.path / "a", 4, FileReadStatus::tooLarge},
        {"missing", folder.path / "b", 5, FileReadStatus::missing},
        {"below a file", folder.path / "a" / "c", 5, FileReadStatus::missing},
        {"a folder", folder.path, 5, FileReadStatus::notAFile},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const FileReadResult read = readWholeFile(c.path, c.limit);
        EXPECT_EQ(read.status, c.status);
        EXPECT_EQ(read.text, c.status == FileReadStatus::read ? "12345" : "");
    }
}

TEST(SafeFile, ASecondLockWaitsForTheFirstAndTimesOut)
{
    TempFolder folder;
    const auto lockFile = folder.path / "x.lock";
    {
        const FileLock first(lockFile, 0ms);
        ASSERT_TRUE(first.locked());
        const auto started = std::chrono::steady_clock::now();
        const FileLock second(lockFile, 100ms);
        EXPECT_FALSE(second.locked());
        EXPECT_TRUE(second.timedOut());
        EXPECT_GE(std::chrono::steady_clock::now() - started, 100ms);
    }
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
    EXPECT_FALSE(planted.timedOut());
    EXPECT_FALSE(std::filesystem::exists(folder.path / "elsewhere"));

    const FileLock noFolder(folder.path / "missing" / "x.lock", 0ms);
    EXPECT_FALSE(noFolder.locked());

    if (::geteuid() == 0)
    {
        // Another user's folder: the lock could be held or planted by that user.
        const auto shared = folder.path / "shared";
        std::filesystem::create_directory(shared);
        ASSERT_EQ(::chown(shared.c_str(), 65534, 65534), 0);
        const FileLock foreign(shared / "x.lock", 0ms);
        EXPECT_FALSE(foreign.locked());
        EXPECT_FALSE(std::filesystem::exists(shared / "x.lock"));
    }
}

} // namespace
} // namespace zavrin
