#pragma once

// The thread's CPU clock, as both benchmarks read it around each block.

#include <time.h>

#include <algorithm>
#include <array>
#include <cstddef>

namespace zavrin::bench
{

inline double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// Reading the thread's CPU clock is a system call, and on a virtual machine one read costs more than a
// microsecond, as much as a silent block's whole render. A block's time lies between two reads, so one
// read's cost lands in every block. It is measured once (the median of many back-to-back pairs, so
// that a preemption does not count) and left out of every block's time. Call it before forking, so
// that every child leaves out the same cost.
inline double clockReadCost()
{
    static const double cost = []
    {
        std::array<double, 4001> pairs{};
        for (double& pair : pairs)
        {
            const double first = threadCpuSeconds();
            pair = threadCpuSeconds() - first;
        }
        std::nth_element(pairs.begin(), pairs.begin() + static_cast<std::ptrdiff_t>(pairs.size() / 2),
                         pairs.end());
        return pairs[pairs.size() / 2];
    }();
    return cost;
}

// The CPU time since `before` (a threadCpuSeconds() reading), less one clock read.
inline double secondsSince(double before)
{
    return std::max(0.0, threadCpuSeconds() - before - clockReadCost());
}

} // namespace zavrin::bench
