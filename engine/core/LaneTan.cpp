// Eight-lane vectors pass by value only between the inline helpers of LaneTan.h, all inlined into
// the one function below that is compiled for the wide unit; no call with them crosses an ABI
// boundary, so the warning about their passing convention does not apply.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

#include "engine/core/LaneTan.h"
#include "engine/core/ProcessorFeatures.h"

#include <cmath>
#include <cstring>

namespace zavrin
{

// GCC only: clang refuses to pass the eight-lane vectors between functions compiled for different
// units even when they are inlined, and gets the baseline form below.
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__) && !defined(__clang__)

bool laneTanWideAvailable() noexcept
{
    return processorHasAvx2();
}

// AVX2 without FMA: the compiler has no fused multiply-add to contract the lanes' products into.
[[gnu::target("avx2")]] void tanLanesWide(FloatLanes& a, FloatLanes& b) noexcept
{
    lanetan::FloatLanes8 x;
    std::memcpy(&x, &a, sizeof a);
    std::memcpy(reinterpret_cast<char*>(&x) + sizeof a, &b, sizeof b);
    x = lanetan::withUncovered(x, lanetan::tanCovered(x));
    std::memcpy(&a, &x, sizeof a);
    std::memcpy(&b, reinterpret_cast<const char*>(&x) + sizeof a, sizeof b);
}

namespace
{

[[gnu::target("avx2")]] void tanEachWide(float* values, int count) noexcept
{
    int i = 0;
    for (; i + 8 <= count; i += 8)
    {
        lanetan::FloatLanes8 x;
        std::memcpy(&x, values + i, sizeof x);
        x = lanetan::withUncovered(x, lanetan::tanCovered(x));
        std::memcpy(values + i, &x, sizeof x);
    }
    for (; i < count; ++i)
        values[i] = std::tan(values[i]);
}

} // namespace

void tanEach(float* values, int count) noexcept
{
    if (processorHasAvx2())
    {
        tanEachWide(values, count);
        return;
    }
    int i = 0;
    for (; i + 4 <= count; i += 4)
        storeLanes(values + i, tanLanes(loadLanes(values + i)));
    for (; i < count; ++i)
        values[i] = std::tan(values[i]);
}

#else

bool laneTanWideAvailable() noexcept
{
    return false;
}

void tanLanesWide(FloatLanes& a, FloatLanes& b) noexcept
{
    a = tanLanes(a);
    b = tanLanes(b);
}

void tanEach(float* values, int count) noexcept
{
    int i = 0;
    for (; i + 4 <= count; i += 4)
        storeLanes(values + i, tanLanes(loadLanes(values + i)));
    for (; i < count; ++i)
        values[i] = std::tan(values[i]);
}

#endif

} // namespace zavrin
