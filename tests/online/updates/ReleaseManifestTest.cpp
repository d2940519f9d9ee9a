/*
 * Covers the decisions behind an update check: whether a version is newer, whether enough time has
 * passed to ask again, and how the manifest text becomes a ReleaseManifestDoc. Versions that
 * cannot be parsed count as not newer, and a manifest that is refused leaves the caller's document
 * as it was.
 */
#include "online/updates/ReleaseManifest.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using zavrin::isNewerVersion;
using zavrin::isUpdateCheckDue;
using zavrin::parseSemVer;
using zavrin::ReleaseManifestDoc;
using zavrin::readReleaseManifest;

TEST(UpdateVersion, ComparesVersionsAsNumbersAndRefusesMalformedOnes)
{
    struct Case
    {
        const char* candidate;
        bool newer;
    };
    // The results hold for the current kProductVersion, so raising that constant can flip rows:
    // once it is 0.8.1, the first row is no longer newer. Leading zeros are accepted, so "0.08.0"
    // equals 0.8.0. 2147483647 is the largest 32-bit signed number and passes, while one more is
    // refused instead of wrapping.
    const Case cases[] = {
        {"0.8.1", true},   {"0.10.0", true},   {"0.8.0", false},  {"0.7.9", false},  {"1.0.0", true},
        {"007.0.0", true}, {"0.08.0", false},  {"1.0", false},    {"v1.0.0", false}, {" 1.0.0", false},
        {"1.0.0-beta", false}, {"1.0.0.", false}, {"1.0.0+b", false}, {"2147483648.0.0", false},
        {"2147483647.0.0", true}, {"-1.0.0", false}, {"1..0", false}, {"", false}, {"1.0.0 ", false},
        {"99999999999999999999.0.0", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.candidate);
        EXPECT_EQ(isNewerVersion(c.candidate, zavrin::kProductVersion), c.newer);
    }
    // The comparison itself: 0.10.0 > 0.8.1 > 0.8.0, numbers and not texts.
    EXPECT_TRUE(isNewerVersion("0.10.0", "0.8.1"));
    EXPECT_FALSE(isNewerVersion("0.8.1", "0.10.0"));
    // A malformed version on the current side also gives false, even against a well-formed
    // candidate.
    EXPECT_FALSE(isNewerVersion("1.0.0", "1.0"));
    EXPECT_EQ(parseSemVer("007.010.2"), (zavrin::SemVer{7, 10, 2}));
    EXPECT_FALSE(parseSemVer("1.0").has_value());
}

TEST(UpdateVersion, IsDueOnlyADayOrMoreFromTheLastCheckOnEitherSide)
{
    const std::int64_t now = 1'800'000'000;
    struct Case
    {
        const char* name;
        std::optional<std::int64_t> stamp;
        bool due;
    };
    // The two edges differ: a stamp exactly 86400 seconds old is due, but one exactly 86400
    // seconds ahead is not until one more second is added. A stamp far in the future counts as
    // due, so a clock once set wrong cannot block checks for long. For INT64_MIN, now minus the
    // stamp does not fit in 64 bits, so a plain subtraction would overflow.
    const Case cases[] = {
        {"no stamp", std::nullopt, true},
        {"just checked", now, false},
        {"one second short of a day ago", now - 86399, false},
        {"exactly a day ago", now - 86400, true},
        {"a day in the future", now + 86400, false},
        {"a day and a second in the future", now + 86401, true},
        {"stamp at the smallest time", INT64_MIN, true},
        {"stamp at the largest time", INT64_MAX, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isUpdateCheckDue(now, c.stamp), c.due);
    }
}

TEST(ReleaseManifest, ReadsTheFourKeysWithTheirDefaultsAndRefusesWrongTypes)
{
    ReleaseManifestDoc doc;
    ASSERT_TRUE(readReleaseManifest(R"({"latestVersion":"0.9.0","schemaVersion":2,"productId":"p","x":[1]})", doc));
    EXPECT_EQ(doc.latestVersion, "0.9.0");
    EXPECT_EQ(doc.schemaVersion, 2);
    EXPECT_EQ(doc.productId, "p");

    // Reuses the document filled above: absent keys return to their defaults instead of keeping
    // "0.9.0", 2 and "p" from the earlier read.
    ASSERT_TRUE(readReleaseManifest("{}", doc));
    EXPECT_EQ(doc.latestVersion, "");
    EXPECT_EQ(doc.schemaVersion, 1);
    EXPECT_EQ(doc.productId, "zavrin");

    // Wrong value types, roots that are no object, broken or trailing text, and a number too large
    // for an integer.
    const char* refused[] = {
        R"({"schemaVersion":"1"})", R"({"latestVersion":1})", R"({"productId":null})", R"({"writerVersion":{}})",
        R"(["latestVersion"])", "\"0.9.0\"", "{", "", R"({"latestVersion":"1.0.0"} trailing)",
        R"({"schemaVersion":1e300})",
    };
    for (const char* text : refused)
    {
        SCOPED_TRACE(text);
        ReleaseManifestDoc kept;
        kept.latestVersion = "kept";
        EXPECT_FALSE(readReleaseManifest(text, kept));
        EXPECT_EQ(kept.latestVersion, "kept");
    }
}

TEST(ReleaseManifest, RefusesTextBeyondTheDocumentLimits)
{
    ReleaseManifestDoc doc;
    // Well-formed JSON with 100 nested arrays, so nothing but the depth can be the reason for
    // refusal.
    const std::string deep = R"({"a":)" + std::string(100, '[') + std::string(100, ']') + R"(,"latestVersion":"9.0.0"})";
    EXPECT_FALSE(readReleaseManifest(deep, doc));
    std::string huge = R"({"latestVersion":"9.0.0","pad":")";
    // 17 MiB of padding inside a valid string, so here the size alone decides.
    huge += std::string(17u * 1024u * 1024u, 'x');
    huge += "\"}";
    EXPECT_FALSE(readReleaseManifest(huge, doc));
    EXPECT_EQ(doc.latestVersion, "");
}

} // namespace
