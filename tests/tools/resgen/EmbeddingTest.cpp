/*
 * Checks how data files are turned into an assembly file with the bytes and C++ sources to reach
 * them. It covers the naming and hashing of resources, the lists that writeEmbedding must refuse,
 * and the text it writes in its two access modes. The generated files are only read back as text
 * from a temporary folder, so changes to their layout show up here as failed searches.
 */
#include "tools/resgen/Embedding.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace zavrin::resgen;

namespace
{

// A file that is missing reads as an empty string, so a search for expected text fails rather than
// crashes.
std::string readText(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A folder per object, unique by process id and counter, deleted with all its files when the test
// case ends.
struct TempFolder
{
    TempFolder()
    {
        static int counter = 0;
        path = fs::temp_directory_path() /
               ("zavrin-embed-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::create_directories(path);
    }
    ~TempFolder() { fs::remove_all(path); }
    fs::path path;
};

} // namespace

TEST(Embedding, NamesAndHashesFollowTheFileNames)
{
    // The last dot becomes an underscore and earlier ones stay, so "archive.tar.gz" keeps its
    // first dot. Hyphens are dropped, and a name without a dot is unchanged.
    EXPECT_EQ(resourceNameForFile("Bells_A3.flac"), "Bells_A3_flac");
    EXPECT_EQ(resourceNameForFile("Spring_verb.wav"), "Spring_verb_wav");
    EXPECT_EQ(resourceNameForFile("archive.tar.gz"), "archive.tar_gz");
    EXPECT_EQ(resourceNameForFile("README"), "README");
    EXPECT_EQ(resourceNameForFile("warm-pad-1714000000000.zavrinpreset"), "warmpad1714000000000_zavrinpreset");

    EXPECT_EQ(resourceNameHash("Spring_verb_wav"), 0x2352659Eu);
    EXPECT_EQ(resourceNameHash(""), 0u);
    // Bytes count as signed chars: 0xE9 adds -23, not 233.
    EXPECT_EQ(resourceNameHash("\xE9"), static_cast<uint32_t>(-23));
    // The hash multiplies by 31 before adding each character: 97 * 31 - 23 = 2984.
    EXPECT_EQ(resourceNameHash("a\xE9"), 97u * 31u - 23u);
}

TEST(Embedding, RefusesNamesThatShareAHashOrCannotBeEmbedded)
{
    TempFolder folder;
    const std::string file = (folder.path / "data.bin").string();
    std::ofstream(file) << "bytes";
    struct Case
    {
        const char* name;
        std::vector<EmbeddedFile> files;
        EmbedAccess access;
    };
    // "Aa" gives 65 * 31 + 97 and "BB" gives 66 * 31 + 66, both 2112, which a lookup by hash could
    // not tell apart. The identifier cases use Symbols because there each name becomes a C++
    // variable. A quote in a path would end the string of the .incbin line early.
    const Case cases[] = {
        {"two names with one hash", {{"Aa", file, 5}, {"BB", file, 5}}, EmbedAccess::Lookup},
        {"a name that is no identifier", {{"Bells-A3", file, 5}}, EmbedAccess::Symbols},
        {"a name starting with a digit", {{"3_flac", file, 5}}, EmbedAccess::Symbols},
        {"a path with a quote", {{"Good", folder.path.string() + "/a\"b", 5}}, EmbedAccess::Lookup},
    };
    ASSERT_EQ(resourceNameHash("Aa"), resourceNameHash("BB"));
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(writeEmbedding("TestData", c.files, c.access, folder.path.string(), error));
        EXPECT_FALSE(error.empty());
        // The refusal has to come before the assembly file is written, so a failed run leaves
        // nothing for a build to pick up.
        EXPECT_FALSE(fs::exists(folder.path / "TestData.S"));
    }
}

TEST(Embedding, WritesTheBytesTheLookupAndTheSymbols)
{
    TempFolder folder;
    const std::string first = (folder.path / "First.wav").string();
    const std::string second = (folder.path / "Second.ttf").string();
    std::ofstream(first) << "RIFF";
    std::ofstream(second) << "font!";
    // The sizes are handed in by the caller and match the texts above: 4 bytes for "RIFF", 5 for
    // "font!".
    const std::vector<EmbeddedFile> files = {{"First_wav", first, 4}, {"Second_ttf", second, 5}};
    std::string error;

    ASSERT_TRUE(writeEmbedding("LookupData", files, EmbedAccess::Lookup, folder.path.string(), error))
        << error;
    const std::string assembly = readText(folder.path / "LookupData.S");
    EXPECT_NE(assembly.find(".incbin \"" + first + "\""), std::string::npos);
    EXPECT_NE(assembly.find(".incbin \"" + second + "\""), std::string::npos);
    const std::string source = readText(folder.path / "LookupData.cpp");
    char firstCase[32];
    // The lookup switches on the hash, printed as eight upper-case hex digits, so the search text
    // must be formatted the same way.
    std::snprintf(firstCase, sizeof firstCase, "case 0x%08Xu:", resourceNameHash("First_wav"));
    EXPECT_NE(source.find(firstCase), std::string::npos);
    EXPECT_NE(source.find("size = 5;"), std::string::npos);
    EXPECT_NE(readText(folder.path / "LookupData.h").find("getNamedResource"), std::string::npos);
    // The list the providers walk, in the order the files were given.
    EXPECT_NE(source.find("const char* namedResourceList[] = {\"First_wav\", \"Second_ttf\"};"), std::string::npos);
    EXPECT_NE(readText(folder.path / "LookupData.h").find("const int namedResourceListSize = 2;"), std::string::npos);

    ASSERT_TRUE(writeEmbedding("SymbolData", files, EmbedAccess::Symbols, folder.path.string(), error))
        << error;
    const std::string header = readText(folder.path / "SymbolData.h");
    EXPECT_NE(header.find("extern const char* Second_ttf;"), std::string::npos);
    EXPECT_NE(header.find("const int Second_ttfSize = 5;"), std::string::npos);
    // In Symbols mode the lookup function and the name list must be absent. The two searches above
    // have already shown that the header was read, so these do not pass on an empty text.
    EXPECT_EQ(header.find("getNamedResource"), std::string::npos);
    EXPECT_EQ(header.find("namedResourceList"), std::string::npos);
}
