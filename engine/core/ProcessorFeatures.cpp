#include "engine/core/ProcessorFeatures.h"

namespace zavrin
{

namespace
{

// The explicit initialisation makes the answer right whatever order static initialisers run in.
bool detect(bool avx2) noexcept
{
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    __builtin_cpu_init();
    return (avx2 ? __builtin_cpu_supports("avx2") : __builtin_cpu_supports("avx")) != 0;
#else
    (void)avx2;
    return false;
#endif
}

const bool hasAvx = detect(false);
const bool hasAvx2 = detect(true);

} // namespace

bool processorHasAvx() noexcept
{
    return hasAvx;
}

bool processorHasAvx2() noexcept
{
    return hasAvx2;
}

} // namespace zavrin
