/*
 * Pins down the text rules that turn folder paths, preset names and file names into lock names and
 * ids. Three of the tests walk a table of cases, with a trace that tells which row failed.
 * makePresetId takes the time as an argument, so its table can use a fixed stamp and one separate
 * test reads the clock.
 */
#include "presets/PresetFiles.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using namespace zavrin::ui;

// The hash multiplies by 101 and adds the next code point: "/a" gives 47 * 101 + 97 = 4844, which
// is 12ec in hex. Backslashes and a trailing separator are normalised first, so these spellings of
// one folder share one lock.
TEST(PresetFiles, LockNameIsTheHashOfTheFolderPathWrittenWithSlashes)
{
    struct Case
    {
        const char* name;
        const char* path;
        const char* expected;
    };
    const Case cases[] = {
        {"one letter", "/a", "zavrin-preset-12ec"},
        {"backslash written as slash", "\\a", "zavrin-preset-12ec"},
        {"trailing separator", "/a/", "zavrin-preset-12ec"},
        {"a real folder", "/Users/a/user-synth-presets", "zavrin-preset-3edb9c5eed3ccd6d"},
        {"empty path", "", "zavrin-preset-0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(presetWriteLockName(c.path), c.expected);
    }
    // Non-ASCII counts by code point, not by byte: "/é" is 47 * 101 + 233.
    EXPECT_EQ(presetTextHash64("/\xC3\xA9"), 47u * 101u + 233u);
    EXPECT_NE(presetWriteLockName("/Users/a/user-chord-banks"), presetWriteLockName("/Users/a/user-synth-presets"));
}

TEST(PresetFiles, MakeIdKeepsLowerCaseLettersDigitsAndSingleDashesThenTheTime)
{
    struct Case
    {
        const char* name;
        std::string input;
        std::string stem;
    };
    // Dashes come from white space; a hyphen in the name is dropped like other punctuation. The
    // two split literals stop a hex escape from swallowing the letters after it, since c and e are
    // hex digits too.
    const Case cases[] = {
        {"two spaces and punctuation", "Warm  Pad #2", "warm-pad-2"},
        {"empty", "", "preset"},
        {"nothing kept", "!!!", "preset"},
        {"accented letter dropped", "Caf\xC3\xA9 Noir", "caf-noir"},
        {"hyphens dropped, not kept", "--Lo-Fi--", "lofi"},
        {"underscores dropped", "a_b", "ab"},
        {"leading and trailing spaces", "  Keys  ", "keys"},
        {"Kelvin sign lower-cases to k", "\xE2\x84\xAA" "ey", "key"},
        {"dotted capital I lower-cases to i", "\xC4\xB0" "ce", "ice"},
        {"path characters", "../../etc/passwd", "etcpasswd"},
        {"101 characters cut to 100, trailing dash trimmed", std::string(99, 'a') + " b", std::string(99, 'a')},
        {"exactly 100 kept", std::string(100, 'z'), std::string(100, 'z')},
        {"malformed UTF-8 dropped", "ab\xFF\xC3", "ab"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(makePresetId(c.input, 1715000000123), c.stem + "-1715000000123");
    }
}

TEST(PresetFiles, MakeIdAppendsTheCurrentTimeInMilliseconds)
{
    const std::int64_t before = currentTimeMillis();
    const std::string id = makePresetId("Warm Pad", currentTimeMillis());
    const std::int64_t after = currentTimeMillis();
    // Has to stop the test on failure: substr and stoll below count on the 9 characters of
    // "warm-pad-" being there, followed by digits.
    ASSERT_EQ(id.rfind("warm-pad-", 0), 0u);
    const std::int64_t stamp = std::stoll(id.substr(9));
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
    // Milliseconds, not seconds: a time after 2001 has 13 digits.
    EXPECT_EQ(id.size() - 9, 13u);
}

TEST(PresetFiles, OnlyPlainIdsMayNameAFile)
{
    struct Case
    {
        const char* id;
        bool plain;
    };
    const Case cases[] = {
        {"warm-pad-1715000000123", true}, {"Bright_Keys.v2", true}, {"", false},        {"../x", false},
        {"/abs", false},                  {"a\\b", false},          {".zavrinpreset", false}, {"..", false},
        {"a/b", false},                   {"a b", false},           {"caf\xC3\xA9", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(isPlainPresetId(c.id), c.plain);
    }
    // The limit is 200 characters. A generated id stays below it: a stem of at most 100, a dash
    // and 13 digits make 114.
    EXPECT_TRUE(isPlainPresetId(std::string(200, 'a')));
    EXPECT_FALSE(isPlainPresetId(std::string(201, 'a')));
}

TEST(PresetFiles, AFileNamedOnlyByTheEndingKeepsItsWholeNameAsId)
{
    EXPECT_EQ(presetIdFromFileName("bright-keys.zavrinpreset"), "bright-keys");
    EXPECT_EQ(presetIdFromFileName("a.b.zavrinpreset"), "a.b");
    // Stripping the ending here would leave an empty id. The whole name comes back instead, and
    // isPlainPresetId refuses that, as its table shows.
    EXPECT_EQ(presetIdFromFileName(".zavrinpreset"), ".zavrinpreset");
}

} // namespace
