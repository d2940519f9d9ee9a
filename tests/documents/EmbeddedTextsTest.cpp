#include "documents/EmbeddedTexts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace zavrin
{
namespace
{

// A namespace of three resources where "b" lacks its data and "z" is empty.
const char kTextA[] = "{\"a\": 1}";
const char kZero[] = "\0rest";

const char* lookup(const char* name, int& size)
{
    size = 0;
    if (std::strcmp(name, "a") == 0)
    {
        size = static_cast<int>(sizeof kTextA - 1);
        return kTextA;
    }
    if (std::strcmp(name, "zero") == 0)
    {
        size = 5;
        return kZero;
    }
    if (std::strcmp(name, "empty") == 0)
        return kTextA; // a size of 0 is skipped too
    return nullptr;
}

TEST(EmbeddedTexts, SkipsListedNamesWithoutData)
{
    const char* names[] = {"a", "b", "a"};
    const std::vector<std::string> texts = namedResourceTexts(names, 3, &lookup);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], kTextA);
    EXPECT_EQ(texts[1], kTextA);

    const char* more[] = {"empty", "zero"};
    const std::vector<std::string> others = namedResourceTexts(more, 2, &lookup);
    ASSERT_EQ(others.size(), 1u);
    EXPECT_TRUE(others[0].empty());
}

} // namespace
} // namespace zavrin
