/*
 * Checks that float arrays with equal contents are stored once and shared between holders. Arrays
 * go in through shareFloats(), which returns a counted handle, and sharedFloatsUse() reports how
 * many arrays and bytes are being kept. The tests follow one copy from its first holder to its
 * last, then make sure that nearly equal arrays do not get merged.
 */
#include "engine/core/SharedFloats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace zavrin
{
namespace
{

// The same arguments give the same bits, so two calls build separate but equal arrays.
std::vector<float> ramp(std::size_t n, float offset)
{
    std::vector<float> values(n);
    for (std::size_t i = 0; i < n; ++i)
        values[i] = offset + 0.001f * static_cast<float>(i);
    return values;
}

TEST(SharedFloats, EqualArraysAreKeptOnceAndTheCopyGoesWithItsLastHolder)
{
    // The counts may include arrays held elsewhere in the process, so the checks below use
    // differences from this starting point.
    const SharedFloatsUse before = sharedFloatsUse();
    auto first = shareFloats(ramp(5000, 0.25f));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(*first, ramp(5000, 0.25f));
    auto second = shareFloats(ramp(5000, 0.25f));
    EXPECT_EQ(second.get(), first.get()) << "the second holder gets the first one's copy";
    EXPECT_EQ(sharedFloatsUse().arrays, before.arrays + 1);
    EXPECT_EQ(sharedFloatsUse().bytes, before.bytes + 5000 * sizeof(float));

    // The holder that brought the array in goes first: the copy must depend on the remaining
    // holders, not on its creator.
    first.reset();
    EXPECT_EQ(sharedFloatsUse().arrays, before.arrays + 1) << "one holder is left";
    second.reset();
    EXPECT_EQ(sharedFloatsUse().arrays, before.arrays);
    EXPECT_EQ(sharedFloatsUse().bytes, before.bytes);
}

TEST(SharedFloats, ArraysThatDifferInAnyBitAreKeptApart)
{
    const std::vector<float> base = ramp(3000, 0.5f);
    auto held = shareFloats(std::vector<float>(base));
    struct Case
    {
        const char* name;
        std::vector<float> values;
    };
    std::vector<float> lastChanged = base;
    // The neighbouring float is the smallest change there is, placed in the last sample so that a
    // comparison which stops early misses it.
    lastChanged.back() = std::nextafter(lastChanged.back(), 2.0f);
    std::vector<float> signedZero(3000, 0.0f);
    std::vector<float> zero(3000, 0.0f);
    // -0.0f == 0.0f is true, so only a comparison of the bits keeps this array apart from the one
    // with plain zeros.
    signedZero[1234] = -0.0f;
    std::vector<float> shorter(base.begin(), base.end() - 1);
    // Held through the loop, like the first array: a case can only be merged with a copy that is
    // still alive.
    auto zeros = shareFloats(std::move(zero));
    const Case cases[] = {{"last sample one step up", lastChanged}, {"negative zero", signedZero}, {"shorter", shorter}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto other = shareFloats(std::vector<float>(c.values));
        EXPECT_NE(other.get(), held.get());
        EXPECT_NE(other.get(), zeros.get());
        EXPECT_EQ(*other, c.values);
    }
    EXPECT_EQ(*held, base) << "the kept copy is never touched";
}

} // namespace
} // namespace zavrin
