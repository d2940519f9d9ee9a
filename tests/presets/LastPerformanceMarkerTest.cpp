/*
 * Exercises the small JSON file that remembers which performance was last used, from parsing its
 * text to writing, reading and removing it on disk. Failures are reported through an empty
 * optional or a false result. Each test that touches the disk works in its own TempFolder.
 */
#include "presets/LastPerformanceMarker.h"

#include "documents/FileTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace
{

namespace fs = std::filesystem;
using zavrin::LastUsedPerformanceMarker;
using zavrin::PresetOwner;
using zavrin::test::readBytes;
using zavrin::test::TempFolder;
using zavrin::test::writeBytes;

TEST(LastPerformanceMarker, ReadsAStringIdAndOnlyTheExactGlobalOwner)
{
    struct Case
    {
        const char* name;
        const char* text;
        std::optional<LastUsedPerformanceMarker> expected;
    };
    // A marker needs an object with a string id; anything else gives none. The owner is more
    // lenient: a missing, misspelt or non-text owner becomes user, and only the exact text
    // "global" gives global. An id shaped like a path is returned unchanged, so code that turns an
    // id into a file name cannot rely on this parser to reject it.
    const Case cases[] = {
        {"global", R"({"id": "night-drive", "owner": "global"})", LastUsedPerformanceMarker{PresetOwner::global, "night-drive"}},
        {"user", R"({"id": "mine", "owner": "user"})", LastUsedPerformanceMarker{PresetOwner::user, "mine"}},
        {"no owner", R"({"id": "mine"})", LastUsedPerformanceMarker{PresetOwner::user, "mine"}},
        {"owner in other case", R"({"id": "mine", "owner": "Global"})", LastUsedPerformanceMarker{PresetOwner::user, "mine"}},
        {"owner a number", R"({"id": "mine", "owner": 1})", LastUsedPerformanceMarker{PresetOwner::user, "mine"}},
        {"a path as id stays a key", R"({"id": "../../etc/passwd"})",
         LastUsedPerformanceMarker{PresetOwner::user, "../../etc/passwd"}},
        {"number id", R"({"id": 7, "owner": "global"})", std::nullopt},
        {"array root", R"([{"id": "mine"}])", std::nullopt},
        {"no id", R"({"owner": "global"})", std::nullopt},
        {"not JSON", "{\"id\": \"mine\"", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zavrin::parseLastUsedPerformanceMarker(c.text), c.expected);
    }
}

TEST(LastPerformanceMarker, IsWrittenWholeWithSortedKeysAndCrLfAndReadBack)
{
    TempFolder temp;
    // The folder "not-yet" does not exist, so the writer has to create it.
    const fs::path file = temp.path / "not-yet" / zavrin::kLastPerformanceMarkerFileName;
    const LastUsedPerformanceMarker marker{PresetOwner::global, "night-drive"};
    ASSERT_TRUE(zavrin::writeLastUsedPerformanceMarker(file, marker));
    // The exact bytes matter: two-space indents, CRLF between lines and no line break after the
    // closing brace.
    EXPECT_EQ(readBytes(file), "{\r\n  \"id\": \"night-drive\",\r\n  \"owner\": \"global\"\r\n}");
    EXPECT_EQ(zavrin::readLastUsedPerformanceMarker(file), marker);
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator{}), 1);

    // Writes over the existing file; the shorter text must not leave a tail of the longer one
    // behind.
    ASSERT_TRUE(zavrin::writeLastUsedPerformanceMarker(file, {PresetOwner::user, "mine"}));
    EXPECT_EQ(readBytes(file), "{\r\n  \"id\": \"mine\",\r\n  \"owner\": \"user\"\r\n}");
}

TEST(LastPerformanceMarker, AMissingFileAFolderOrNoPathGiveNoMarker)
{
    TempFolder temp;
    const fs::path file = temp.path / zavrin::kLastPerformanceMarkerFileName;
    EXPECT_FALSE(zavrin::readLastUsedPerformanceMarker(file));
    // An empty path is a plain failure, not an exception, for reading and writing alike.
    EXPECT_FALSE(zavrin::readLastUsedPerformanceMarker({}));
    EXPECT_FALSE(zavrin::writeLastUsedPerformanceMarker({}, {PresetOwner::user, "mine"}));

    // Puts a folder where the file should be. It is empty, which matters for removal:
    // std::filesystem::remove would delete an empty folder, so the function has to check the type
    // of what it finds.
    fs::create_directory(file);
    EXPECT_FALSE(zavrin::readLastUsedPerformanceMarker(file));
    EXPECT_FALSE(zavrin::writeLastUsedPerformanceMarker(file, {PresetOwner::user, "mine"}));
    EXPECT_FALSE(zavrin::removeLastUsedPerformanceMarker(file));
    EXPECT_TRUE(fs::is_directory(file));
}

TEST(LastPerformanceMarker, RemovalDeletesOnlyTheFile)
{
    TempFolder temp;
    const fs::path file = temp.path / zavrin::kLastPerformanceMarkerFileName;
    writeBytes(file, R"({"id": "mine"})");
    EXPECT_TRUE(zavrin::removeLastUsedPerformanceMarker(file));
    EXPECT_FALSE(fs::exists(file));
    // The second call finds nothing to delete and says so with false; true means that a file was
    // removed by this very call.
    EXPECT_FALSE(zavrin::removeLastUsedPerformanceMarker(file));
}

} // namespace
