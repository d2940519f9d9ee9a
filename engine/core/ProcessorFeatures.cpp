#include "engine/core/ProcessorFeatures.h"

namespace zavrin
{

namespace
{

// The explicit initialisation makes the answer right whatever order static initialisers run in.
bool detectAvx() noexcept
{
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
#else
    return false;
#endif
}

const bool hasAvx = detectAvx();

} // namespace

bool processorHasAvx() noexcept
{
    return hasAvx;
}

} // namespace zavrin
