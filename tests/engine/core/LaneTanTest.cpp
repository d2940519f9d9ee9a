#include "engine/core/LaneTan.h"
#include "engine/core/ScopedNoDenormals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

using namespace zavrin;

namespace
{

// Runs arguments through the lanes four at a time, through the wide form eight at a time (the
// second four reversed so that every lane is checked) and through tanEach in runs of 29 (whole
// eights and a rest), and counts the results that differ in any bit from the system's tan; reports
// the first few.
struct Comparison
{
    std::uint64_t checked = 0;
    std::uint64_t differing = 0;
    std::vector<float> run;

    void check(float x, float got, const char* path)
    {
        const std::uint32_t expected = std::bit_cast<std::uint32_t>(std::tan(x));
        if (expected != std::bit_cast<std::uint32_t>(got) && ++differing <= 10)
            ADD_FAILURE() << std::hex << "x bits " << std::bit_cast<std::uint32_t>(x) << " (" << x
                          << "): library " << expected << ", " << path << " "
                          << std::bit_cast<std::uint32_t>(got);
    }

    void finishRun()
    {
        std::vector<float> values = run;
        tanEach(values.data(), static_cast<int>(values.size()));
        for (std::size_t i = 0; i < run.size(); ++i)
            check(run[i], values[i], "tanEach");
        run.clear();
    }

    void add(const float* in, int count)
    {
        float padded[4] = {0.5f, 0.5f, 0.5f, 0.5f};
        for (int i = 0; i < count; ++i)
            padded[i] = in[i];
        float out[4];
        storeLanes(out, tanLanes(loadLanes(padded)));
        FloatLanes low = loadLanes(padded);
        FloatLanes high = FloatLanes{padded[3], padded[2], padded[1], padded[0]};
        tanLanesWide(low, high);
        for (int i = 0; i < count; ++i)
        {
            ++checked;
            check(padded[i], out[i], "lanes");
            check(padded[i], low[i], "wide, low half");
            check(padded[i], high[3 - i], "wide, high half");
            run.push_back(padded[i]);
            if (run.size() == 29)
                finishRun();
        }
    }

    // Bit patterns from..to (inclusive) every stride.
    void addStrided(std::uint32_t from, std::uint32_t to, std::uint32_t stride)
    {
        float in[4];
        int count = 0;
        for (std::uint64_t b = from; b <= to; b += stride)
        {
            in[count++] = std::bit_cast<float>(static_cast<std::uint32_t>(b));
            if (count == 4)
            {
                add(in, 4);
                count = 0;
            }
        }
        add(in, count);
    }

    void addAround(float centre, std::uint32_t patterns)
    {
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(centre);
        addStrided(bits - patterns, bits + patterns, 1);
    }
};

} // namespace

TEST(LaneTan, GivesTheLibrarysFloatsForEveryKindOfArgument)
{
    constexpr float kPi = 3.14159265f;
    constexpr float kInf = std::numeric_limits<float>::infinity();
    for (const bool flushDenormals : {false, true})
    {
        SCOPED_TRACE(flushDenormals ? "subnormals treated as zero" : "default float mode");
        std::optional<ScopedNoDenormals> noDenormals;
        if (flushDenormals)
            noDenormals.emplace();
        Comparison c;
        // Prewarps of every cutoff from 20 Hz to just under half of any rate, through both the
        // direct and the reduced branch, a pattern in 61.
        c.addStrided(std::bit_cast<std::uint32_t>(0x1p-12f), std::bit_cast<std::uint32_t>(1.55f), 61);
        // Every pattern where the branches meet: pi/4 (direct against reduced, and the fold's
        // argument so small that it is answered apart), 0.6744 and pi/2 less 0.6744 (where the
        // kernel starts folding towards pi/4), and the ends of the covered range.
        for (const float edge : {0.78539816f, 0.67443848f, 1.5707963f - 0.67443848f, 0x1p-12f, 1.55f})
            c.addAround(edge, 6000);
        // What the fast form hands to the library: zero, tiny, subnormal, negative, past pi/2,
        // huge, infinite and NaN arguments.
        const std::vector<float> others = {0.0f,
                                           -0.0f,
                                           1e-30f,
                                           std::numeric_limits<float>::denorm_min(),
                                           1e-4f,
                                           -0.5f,
                                           -1.5f,
                                           0.5f * kPi,
                                           1.6f,
                                           3.0f,
                                           100.0f,
                                           1e20f,
                                           kInf,
                                           -kInf,
                                           std::numeric_limits<float>::quiet_NaN()};
        for (std::size_t i = 0; i < others.size(); ++i)
        {
            // Each beside covered arguments, and all of them together.
            const float mixed[4] = {0.3f, others[i], 1.2f, others[(i + 5) % others.size()]};
            c.add(mixed, 4);
        }
        for (std::size_t i = 0; i < others.size(); i += 4)
            c.add(others.data() + i, static_cast<int>(std::min<std::size_t>(4, others.size() - i)));
        c.finishRun();
        EXPECT_EQ(c.differing, 0u) << "of " << c.checked;
        EXPECT_GT(c.checked, 1'500'000u);
    }
}
