/*
 * Exercises the reading and writing of owner-only files, the making of owner-only folders and the
 * drawing of random bytes, using real files in a temporary folder. A test prepares a file system
 * state with plain POSIX calls, calls the function and checks both its answer and what is left on
 * disk. The umask belongs to the whole process, so tests that clear it put the old value back
 * before an assertion that could end them.
 */
#include "online/OnlineTestSupport.h"
#include "online/PrivateFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace zavrin::ui
{
namespace
{

using namespace onlinetest;

TEST(PrivateFiles, ReadRefusesLinksSpecialFilesAndFilesAboveTheLimit)
{
    TempFolder temp;
    const auto atLimit = temp.root.getChildFile("at-limit");
    // The limit is inclusive: a file of exactly kMaxPrivateFileBytes is read whole, and one byte
    // more is refused.
    writeText(atLimit, std::string(kMaxPrivateFileBytes, 'x'));
    const auto aboveLimit = temp.root.getChildFile("above-limit");
    writeText(aboveLimit, std::string(kMaxPrivateFileBytes + 1, 'x'));
    const auto link = temp.root.getChildFile("link");
    // The link points at the file that reads fine by its own name, so a refusal can only come from
    // the link itself.
    ASSERT_EQ(::symlink(pathOf(atLimit).c_str(), pathOf(link).c_str()), 0);
    const auto fifo = temp.root.getChildFile("fifo");
    // Opening a fifo for a blocking read waits until a writer appears. No writer comes here, so
    // such an open would hang the test.
    ASSERT_EQ(::mkfifo(pathOf(fifo).c_str(), 0600), 0);

    std::string text;
    EXPECT_TRUE(readPrivate(atLimit, text));
    EXPECT_EQ(text.size(), kMaxPrivateFileBytes);

    struct Case
    {
        const char* name;
        juce::File file;
    };
    const Case refused[] = {{"above the limit", aboveLimit},
                            {"symbolic link", link},
                            {"fifo, without waiting for a writer", fifo},
                            {"folder", temp.root},
                            {"missing", temp.root.getChildFile("none")}};
    for (const auto& c : refused)
    {
        SCOPED_TRACE(c.name);
        std::string out;
        EXPECT_FALSE(readPrivate(c.file, out));
    }
}

TEST(PrivateFiles, ReadLeavesTheFileOwnerOnly)
{
    TempFolder temp;
    const auto file = temp.root.getChildFile("settings");
    writeText(file, "abc");
    // Widened on purpose, so the 0600 found below must come from the read, which tightens the mode
    // as well as returning the text.
    ASSERT_EQ(::chmod(pathOf(file).c_str(), 0644), 0);
    std::string text;
    ASSERT_TRUE(readPrivate(file, text));
    EXPECT_EQ(text, "abc");
    EXPECT_EQ(modeOf(file), 0600);
}

TEST(PrivateFiles, WriteReplacesAtomicallyWithAnOwnerOnlyFile)
{
    TempFolder temp;
    const auto file = temp.root.getChildFile("settings");
    writeText(file, "old");
    ASSERT_EQ(::chmod(pathOf(file).c_str(), 0644), 0);

    // With a zero mask the file gets exactly the mode the write asks for. A mask of 077 would turn
    // 0666 into 0600 and hide a mode that is too wide.
    const auto oldMask = ::umask(0);
    const bool written = writePrivate(file, "new text");
    ::umask(oldMask);
    ASSERT_TRUE(written);
    EXPECT_EQ(readText(file), "new text");
    EXPECT_EQ(modeOf(file), 0600);
    // A single name in the folder shows that no temporary file stays behind.
    EXPECT_EQ(namesIn(temp.root), std::vector<std::string> {"settings"});

    // A folder that does not exist: nothing is written and nothing is left.
    EXPECT_FALSE(writePrivate(temp.root.getChildFile("missing/settings"), "x"));
    EXPECT_FALSE(temp.root.getChildFile("missing").exists());
}

TEST(PrivateFiles, AFolderSyncFailingAfterTheRenameIsAWarningNotAFailure)
{
    TempFolder temp;
    const auto file = temp.root.getChildFile("settings");
    writeText(file, "old");

    CapturingLogger log;
    // The callback stands in for the folder sync and reports failure. The rename has happened by
    // then, so the new text is in place and the outcome must differ from a failed write.
    const auto outcome = writePrivateDetailed(file, "new", [](const juce::File&) { return false; });
    EXPECT_EQ(outcome, PrivateWrite::WrittenNotSynced);
    EXPECT_EQ(readText(file), "new");
    EXPECT_EQ(namesIn(temp.root), std::vector<std::string> {"settings"});
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("Warning: settings was replaced"), std::string::npos);

    EXPECT_EQ(writePrivateDetailed(file, "newer", syncDirectory), PrivateWrite::Written);
    // Still one line: a write whose sync succeeds logs no warning.
    EXPECT_EQ(log.lines.size(), 1u);
}

TEST(PrivateFiles, PrivateFolderIsMadeOwnerOnlyAndMustBeARealFolderOfThisUser)
{
    TempFolder temp;
    const auto folder = temp.root.getChildFile("intents");
    const auto oldMask = ::umask(0);
    EXPECT_EQ(makePrivateFolder(folder), PrivateFolder::Created);
    ::umask(oldMask);
    EXPECT_EQ(modeOf(folder), 0700);

    ASSERT_EQ(::chmod(pathOf(folder).c_str(), 0755), 0);
    // An existing folder is accepted and its mode is brought back from 0755 to 0700.
    EXPECT_EQ(makePrivateFolder(folder), PrivateFolder::Existed);
    EXPECT_EQ(modeOf(folder), 0700);

    const auto elsewhere = temp.root.getChildFile("elsewhere");
    ASSERT_TRUE(elsewhere.createDirectory());
    ASSERT_EQ(::chmod(pathOf(elsewhere).c_str(), 0755), 0);
    const auto link = temp.root.getChildFile("linked");
    ASSERT_EQ(::symlink(pathOf(elsewhere).c_str(), pathOf(link).c_str()), 0);
    EXPECT_EQ(makePrivateFolder(link), PrivateFolder::Failed);
    EXPECT_FALSE(isOwnedRealFolder(link));
    // The unchanged 0755 shows that the link was not followed to tighten its target.
    EXPECT_EQ(modeOf(elsewhere), 0755);

    const auto file = temp.root.getChildFile("plain");
    writeText(file, "x");
    EXPECT_EQ(makePrivateFolder(file), PrivateFolder::Failed);

    // Skipping here loses just the ownership part, as the checks above have already run.
    if (::geteuid() != 0)
        GTEST_SKIP() << "handing a folder to another user needs root";
    ASSERT_EQ(::chown(pathOf(folder).c_str(), 4242, 4242), 0);
    // The process is root and could still use the folder, so the refusal rests on the owner and
    // not on access rights.
    EXPECT_EQ(makePrivateFolder(folder), PrivateFolder::Failed);
    EXPECT_FALSE(isOwnedRealFolder(folder));
}

TEST(PrivateFiles, SecureRandomBytesAreNotAllEqual)
{
    unsigned char first[32] = {};
    unsigned char second[32] = {};
    ASSERT_TRUE(secureRandomBytes(first, sizeof(first)));
    ASSERT_TRUE(secureRandomBytes(second, sizeof(second)));
    // Both buffers start as zeros, so a call that claims success without filling them would make
    // the strings equal. Two random 32-byte draws match with a chance of 1 in 2^256.
    EXPECT_NE(std::string(first, first + 32), std::string(second, second + 32));
}

} // namespace
} // namespace zavrin::ui
