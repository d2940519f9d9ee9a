// Eight-lane vectors pass by value only between the inline helpers of LaneTan.h, all inlined into
// the one function below that is compiled for the wide unit; no call with them crosses an ABI
// boundary, so the warning about their passing convention does not apply.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

#include "engine/core/LaneTan.h"
#include "engine/core/ProcessorFeatures.h"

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

#endif

} // namespace zavrin
