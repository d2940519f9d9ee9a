// The eight-lane vectors pass by value only between LaneTanh.h's inline helpers, all inlined into
// the one test function compiled for the wide unit; no call with them crosses an ABI boundary.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

#include "engine/core/LaneTanh.h"
#include "engine/core/ScopedNoDenormals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

using namespace zavrin;

namespace
{

// The tanh variants that try the path for lanes all below 1 in magnitude first, in four lanes and
// (compiled for the wide unit, where it has one) in eight.
FloatLanes tanhBelowOneFirst(FloatLanes x)
{
    return lanetanh::tanhOf<FloatLanes, true>(x);
}

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__) && !defined(__clang__)
[[gnu::target("avx2")]] void tanhBelowOneFirstWide(FloatLanes& a, FloatLanes& b)
{
    lanetanh::FloatLanes8 x;
    std::memcpy(&x, &a, sizeof a);
    std::memcpy(reinterpret_cast<char*>(&x) + sizeof a, &b, sizeof b);
    x = lanetanh::tanhOf<lanetanh::FloatLanes8, true>(x);
    std::memcpy(&a, &x, sizeof a);
    std::memcpy(&b, reinterpret_cast<const char*>(&x) + sizeof a, sizeof b);
}
#else
void tanhBelowOneFirstWide(FloatLanes& a, FloatLanes& b)
{
    a = tanhBelowOneFirst(a);
    b = tanhBelowOneFirst(b);
}
#endif

// Runs the bit patterns through the lanes four at a time and counts those whose result differs in
// any bit from the system's tanh; reports the first few.
struct Comparison
{
    std::uint64_t checked = 0;
    std::uint64_t differing = 0;
    // Through tanhLanesWide: the patterns in the low four lanes and in reverse order in the high
    // four, so that every lane of the wide vector is checked.
    bool wide = false;
    // Through the variants that try the path for lanes all below 1 first.
    bool belowOneFirst = false;

    void add(const float* in, int count)
    {
        float padded[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (int i = 0; i < count; ++i)
            padded[i] = in[i];
        float out[4];
        float reversedOut[4];
        if (wide)
        {
            FloatLanes low = loadLanes(padded);
            FloatLanes high = FloatLanes{padded[3], padded[2], padded[1], padded[0]};
            if (belowOneFirst)
                tanhBelowOneFirstWide(low, high);
            else
                tanhLanesWide(low, high);
            storeLanes(out, low);
            storeLanes(reversedOut, high);
        }
        else
            storeLanes(out,
                       belowOneFirst ? tanhBelowOneFirst(loadLanes(padded)) : tanhLanes(loadLanes(padded)));
        for (int i = 0; i < count; ++i)
        {
            ++checked;
            const std::uint32_t expected = std::bit_cast<std::uint32_t>(std::tanh(padded[i]));
            const std::uint32_t got = std::bit_cast<std::uint32_t>(out[i]);
            const std::uint32_t gotHigh = wide ? std::bit_cast<std::uint32_t>(reversedOut[3 - i]) : expected;
            if ((expected != got || expected != gotHigh) && ++differing <= 10)
                ADD_FAILURE() << std::hex << "x bits " << std::bit_cast<std::uint32_t>(padded[i]) << " ("
                              << padded[i] << "): library " << expected << ", lanes " << got << " and "
                              << gotHigh;
        }
    }

    void addBits(const std::vector<std::uint32_t>& patterns)
    {
        for (std::size_t i = 0; i < patterns.size(); i += 4)
        {
            float in[4];
            const int count = static_cast<int>(std::min<std::size_t>(4, patterns.size() - i));
            for (int j = 0; j < count; ++j)
                in[j] = std::bit_cast<float>(patterns[i + static_cast<std::size_t>(j)]);
            add(in, count);
        }
    }

    // Patterns from..to (inclusive) every stride, and their negatives.
    void addStrided(std::uint32_t from, std::uint32_t to, std::uint32_t stride)
    {
        std::vector<std::uint32_t> patterns;
        for (std::uint64_t b = from; b <= to; b += stride)
        {
            patterns.push_back(static_cast<std::uint32_t>(b));
            patterns.push_back(static_cast<std::uint32_t>(b) | 0x80000000u);
            if (patterns.size() >= 4096)
            {
                addBits(patterns);
                patterns.clear();
            }
        }
        addBits(patterns);
    }
};

std::uint32_t bitsOf(float v)
{
    return std::bit_cast<std::uint32_t>(v);
}

// Every float within `reach` steps of each pattern, both signs.
std::vector<std::uint32_t> around(const std::vector<std::uint32_t>& centres, std::uint32_t reach)
{
    std::vector<std::uint32_t> out;
    for (const std::uint32_t c : centres)
        for (std::uint32_t b = c > reach ? c - reach : 0; b <= c + reach; ++b)
        {
            out.push_back(b);
            out.push_back(b | 0x80000000u);
        }
    return out;
}

// The places where the computation changes branch: the thresholds on |x| (tiny, 1, 22, infinity),
// those of the inner e^a - 1 on a = 2|x| (no reduction, reduction by one ln 2, the general
// reduction), and each step of the reduction's multiple of ln 2 up to where the result is 1.
std::vector<std::uint32_t> branchEdges()
{
    std::vector<std::uint32_t> edges = {0x00000000u, 0x00000001u, 0x007fffffu, 0x00800000u,
                                        0x24000000u, 0x3f800000u, 0x41b00000u, 0x7f7fffffu,
                                        0x7f800000u, 0x7f800001u, 0x7fc00000u, 0x7fffffffu};
    // Thresholds of the inner function on 2|x|: halving moves the exponent down by one.
    for (const std::uint32_t innerEdge : {0x33000000u, 0x3eb17218u, 0x3f851592u})
        edges.push_back(innerEdge - 0x00800000u);
    for (int k = 1; k <= 64; ++k)
        edges.push_back(bitsOf(static_cast<float>((k - 0.5) * std::numbers::ln2 / 2.0)));
    return edges;
}

void expectSameAsLibraryEverywhere(bool wide = false, bool belowOneFirst = false)
{
    Comparison all;
    all.wide = wide;
    all.belowOneFirst = belowOneFirst;
    all.addStrided(0u, 0x7fffffffu, 97);               // every 97th pattern of either sign
    all.addStrided(0u, bitsOf(20.0f), 61);             // the audio range more densely
    all.addBits(around(branchEdges(), 2048));          // each branch edge and its neighbours
    all.addStrided(0x7f800000u, 0x7fffffffu, 0x1000u); // NaN payloads
    EXPECT_GT(all.checked, 50'000'000u);
    EXPECT_EQ(all.differing, 0u) << "of " << all.checked;
}

} // namespace

TEST(LaneTanh, GivesTheLibrarysFloatForEveryCheckedInput)
{
    expectSameAsLibraryEverywhere();
}

TEST(LaneTanh, GivesTheLibrarysFloatWhenSubnormalsCountAsZero)
{
    // Render threads run with subnormals flushed; tiny and subnormal inputs then come out as zeros.
    ScopedNoDenormals noDenormals;
    Comparison subnormals;
    subnormals.addStrided(0u, 0x00800000u, 7);
    EXPECT_EQ(subnormals.differing, 0u);
    expectSameAsLibraryEverywhere();
}

TEST(LaneTanh, KeepsTheSpecialValues)
{
    const float inf = std::numeric_limits<float>::infinity();
    float out[4];
    storeLanes(out, tanhLanes(FloatLanes{0.0f, -0.0f, inf, -inf}));
    EXPECT_EQ(bitsOf(out[0]), bitsOf(0.0f));
    EXPECT_EQ(bitsOf(out[1]), bitsOf(-0.0f));
    EXPECT_EQ(out[2], 1.0f);
    EXPECT_EQ(out[3], -1.0f);
    storeLanes(out, tanhLanes(FloatLanes{std::numeric_limits<float>::quiet_NaN(), 22.0f, -0.5f, 1e-30f}));
    EXPECT_TRUE(std::isnan(out[0]));
    EXPECT_EQ(out[1], 1.0f);
    EXPECT_FLOAT_EQ(out[2], -0.46211716f);
    EXPECT_EQ(out[3], 1e-30f);
}

TEST(LaneTanh, EightLanesGiveTheLibrarysFloatInEitherSubnormalMode)
{
    if (!laneTanhWideAvailable())
        GTEST_SKIP() << "this processor has no 256-bit vectors";
    expectSameAsLibraryEverywhere(true);
    ScopedNoDenormals noDenormals;
    Comparison subnormals;
    subnormals.wide = true;
    subnormals.addStrided(0u, 0x00800000u, 7);
    EXPECT_EQ(subnormals.differing, 0u);
    expectSameAsLibraryEverywhere(true);
}

TEST(LaneTanh, TryingLanesAllBelowOneFirstGivesTheLibrarysFloat)
{
    // Groups of patterns all below 1 in magnitude take the shorter path, groups with a larger or
    // special value the full one; both must give the library's float, in four lanes and in eight.
    for (const bool wide : {false, true})
    {
        SCOPED_TRACE(wide ? "eight lanes" : "four lanes");
        if (wide && !laneTanhWideAvailable())
            continue;
        expectSameAsLibraryEverywhere(wide, true);
        ScopedNoDenormals noDenormals;
        Comparison subnormals;
        subnormals.wide = wide;
        subnormals.belowOneFirst = true;
        subnormals.addStrided(0u, 0x00800000u, 7);
        EXPECT_EQ(subnormals.differing, 0u);
        expectSameAsLibraryEverywhere(wide, true);
    }
}
