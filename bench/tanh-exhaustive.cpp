// Checks the lane tanh (and its eight-lane form, where the processor has one) against the system's
// std::tanh(float) on every one of the 2^32 float bit patterns, once with the unit's default mode
// and once treating subnormals as zero (the mode audio renders run in). Prints each mismatch (the first few) and the count; exits non-zero on any. Takes
// a few minutes; not part of the test suite.

#include "engine/core/LaneTanh.h"
#include "engine/core/ScopedNoDenormals.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

namespace
{

std::atomic<std::uint64_t> mismatches{0};
const bool wide = zavrin::laneTanhWideAvailable();
std::atomic<int> printed{0};

void checkRange(std::uint64_t from, std::uint64_t to, bool flushDenormals)
{
    std::optional<zavrin::ScopedNoDenormals> noDenormals;
    if (flushDenormals)
        noDenormals.emplace();
    std::uint64_t local = 0;
    for (std::uint64_t bits = from; bits < to; bits += 4)
    {
        float in[4];
        for (int i = 0; i < 4; ++i)
            in[i] = std::bit_cast<float>(static_cast<std::uint32_t>(bits + static_cast<std::uint64_t>(i)));
        float lanes[4];
        zavrin::storeLanes(lanes, zavrin::tanhLanes(zavrin::loadLanes(in)));
        // The eight-lane form where the processor has it: the patterns in both halves, the high one
        // reversed.
        float low[4];
        float high[4];
        std::memcpy(low, lanes, sizeof low);
        for (int i = 0; i < 4; ++i)
            high[i] = lanes[3 - i];
        if (wide)
        {
            zavrin::FloatLanes a = zavrin::loadLanes(in);
            zavrin::FloatLanes b{in[3], in[2], in[1], in[0]};
            zavrin::tanhLanesWide(a, b);
            zavrin::storeLanes(low, a);
            zavrin::storeLanes(high, b);
        }
        for (int i = 0; i < 4; ++i)
        {
            const float expected = std::tanh(in[i]);
            const auto same = [expected](float v)
            { return std::bit_cast<std::uint32_t>(expected) == std::bit_cast<std::uint32_t>(v); };
            if (!same(lanes[i]) || !same(low[i]) || !same(high[3 - i]))
            {
                ++local;
                if (printed.fetch_add(1) < 40)
                    std::printf("mismatch%s: x=%08" PRIx32 " (%.9g) libm=%08" PRIx32
                                " (%.9g) lanes=%08" PRIx32 " (%.9g) wide=%08" PRIx32 " %08" PRIx32 "\n",
                                flushDenormals ? " (subnormals as zero)" : "",
                                std::bit_cast<std::uint32_t>(in[i]), static_cast<double>(in[i]),
                                std::bit_cast<std::uint32_t>(expected), static_cast<double>(expected),
                                std::bit_cast<std::uint32_t>(lanes[i]), static_cast<double>(lanes[i]),
                                std::bit_cast<std::uint32_t>(low[i]), std::bit_cast<std::uint32_t>(high[3 - i]));
            }
        }
    }
    mismatches += local;
}

} // namespace

int main(int argc, char** argv)
{
    int threads = 2;
    if (argc > 1)
        threads = std::max(1, std::atoi(argv[1]));
    for (const bool flushDenormals : {false, true})
    {
        const std::uint64_t total = 1ull << 32;
        const std::uint64_t slice = total / static_cast<std::uint64_t>(threads) / 4 * 4;
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
        {
            const std::uint64_t from = slice * static_cast<std::uint64_t>(t);
            const std::uint64_t to = t + 1 == threads ? total : from + slice;
            workers.emplace_back(checkRange, from, to, flushDenormals);
        }
        for (auto& w : workers)
            w.join();
        std::printf("%s: %" PRIu64 " mismatches\n", flushDenormals ? "subnormals as zero" : "default mode",
                    mismatches.load());
        if (mismatches.load() != 0)
            return 1;
    }
    return 0;
}
