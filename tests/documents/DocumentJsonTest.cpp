/*
 * Tests the shared helpers beneath the document readers: parsing with a nesting limit, fetching a
 * required whole number within a range, and converting line ends. parseDocumentText reports
 * failure through its return value and leaves its output alone, while requiredWholeNumber throws a
 * Json::exception.
 */
#include "documents/DocumentJson.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace zavrin
{
namespace
{

TEST(DocumentJson, CapsNestingBeforeParsing)
{
    struct Case
    {
        const char* name;
        std::string text;
        bool parses;
    };
    const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    // The limit is 64 open brackets of either kind. In the object case 32 arrays, one object and
    // 32 more arrays make 65. In the escaped backslash case the outer array plus 63 inner ones
    // makes exactly 64.
    const Case cases[] = {
        {"64 levels", nested(64), true},
        {"65 levels", nested(65), false},
        {"objects count too", std::string(32, '[') + "{\"a\": " + nested(32) + "}" + std::string(32, ']'), false},
        {"brackets inside strings do not count", "[\"" + std::string(200, '[') + "\\\"[[\"]", true},
        {"an escaped backslash ends before the quote", "[\"\\\\\", " + nested(63) + "]", true},
        {"closing brackets do not go below zero", "]]]]" + nested(64), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A value no case contains, so a failed parse that cleared or half filled the output would
        // be noticed.
        Json value = "kept";
        EXPECT_EQ(parseDocumentText(c.text, value), c.parses);
        if (!c.parses)
        {
            EXPECT_EQ(value, "kept");
        }
    }
}

TEST(DocumentJson, RequiredWholeNumbersMustFitTheirField)
{
    struct Case
    {
        const char* name;
        const char* json;
        std::int64_t lo;
        std::int64_t hi;
        bool ok;
        std::int64_t expected;
    };
    // The parser stores integers too large for 64 bits as doubles. -9223372036854775809 rounds to
    // exactly -2^63 and so fits, while -9223372036854777856 is the next double below, 2048 further
    // down, and is refused. A fraction is dropped before it counts: 7.99 gives 7, but 2147483648.5
    // is still above the int32 range.
    const Case cases[] = {
        {"integer", R"({"n": -7})", INT32_MIN, INT32_MAX, true, -7},
        {"fraction dropped", R"({"n": 7.99})", INT32_MIN, INT32_MAX, true, 7},
        {"exponent", R"({"n": 1e3})", INT32_MIN, INT32_MAX, true, 1000},
        {"int32 maximum", R"({"n": 2147483647})", INT32_MIN, INT32_MAX, true, INT32_MAX},
        {"above int32", R"({"n": 2147483648})", INT32_MIN, INT32_MAX, false, 0},
        {"above int32 as a float", R"({"n": 2147483648.5})", INT32_MIN, INT32_MAX, false, 0},
        {"int64 minimum", R"({"n": -9223372036854775808})", INT64_MIN, INT64_MAX, true, INT64_MIN},
        {"just below int64 rounds to its minimum", R"({"n": -9223372036854775809})", INT64_MIN, INT64_MAX, true,
         INT64_MIN},
        {"below int64", R"({"n": -9223372036854777856})", INT64_MIN, INT64_MAX, false, 0},
        {"2^63", R"({"n": 9223372036854775808})", INT64_MIN, INT64_MAX, false, 0},
        {"2^64", R"({"n": 18446744073709551616})", INT64_MIN, INT64_MAX, false, 0},
        {"1e300", R"({"n": 1e300})", INT64_MIN, INT64_MAX, false, 0},
        {"string", R"({"n": "1"})", INT64_MIN, INT64_MAX, false, 0},
        {"null", R"({"n": null})", INT64_MIN, INT64_MAX, false, 0},
        {"missing", R"({"m": 1})", INT64_MIN, INT64_MAX, false, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Json object = Json::parse(c.json);
        if (c.ok)
        {
            EXPECT_EQ(requiredWholeNumber(object, "n", c.lo, c.hi), c.expected);
        }
        else
        {
            // The common base class covers a missing key, a wrong type and a number out of range
            // alike.
            EXPECT_THROW(requiredWholeNumber(object, "n", c.lo, c.hi), Json::exception);
        }
    }
    // JSON text cannot express infinity or NaN, so these values are built in code.
    const Json infinite = Json{{"n", std::numeric_limits<double>::infinity()}};
    EXPECT_THROW(requiredWholeNumber(infinite, "n", INT64_MIN, INT64_MAX), Json::exception);
    // Comparisons with NaN are false, so a test for "below lo or above hi" alone would let it
    // through.
    const Json notANumber = Json{{"n", std::numeric_limits<double>::quiet_NaN()}};
    EXPECT_THROW(requiredWholeNumber(notANumber, "n", INT64_MIN, INT64_MAX), Json::exception);
}

TEST(DocumentJson, StoredTextEndsLinesWithCrLf)
{
    // The writer produces bare LF, and this step turns each into CR LF.
    EXPECT_EQ(withCrLfLineEnds("{\n  \"a\": 1\n}"), "{\r\n  \"a\": 1\r\n}");
    EXPECT_EQ(withCrLfLineEnds(""), "");
}

} // namespace
} // namespace zavrin
