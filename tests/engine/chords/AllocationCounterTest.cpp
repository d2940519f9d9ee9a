#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
// Allocations whose memory never escapes may be removed by the optimiser (clang does); storing the
// pointers here keeps them.
void* volatile escaped = nullptr;
} // namespace

// The counter guards every "allocates nothing" test, so it must itself see allocations.
TEST(AllocationCounter, SeesAllocationsOnThisThread)
{
    zavrin::test::AllocationScope scope;
    EXPECT_EQ(scope.count(), 0);
    auto owned = std::make_unique<int>(3);
    escaped = owned.get();
    std::vector<double> values(100);
    escaped = values.data();
    EXPECT_EQ(scope.count(), 2);
}

// Code that calls the C allocator directly must not slip past it.
TEST(AllocationCounter, SeesMallocCallocAndRealloc)
{
    // Through a volatile pointer, so that the compiler cannot drop an allocation it can see unused.
    void* (*volatile mallocFn)(std::size_t) = &std::malloc;
    void* (*volatile callocFn)(std::size_t, std::size_t) = &std::calloc;
    void* (*volatile reallocFn)(void*, std::size_t) = &std::realloc;
    zavrin::test::AllocationScope scope;
    void* a = mallocFn(64);
    EXPECT_EQ(scope.count(), 1);
    void* b = callocFn(8, 16);
    EXPECT_EQ(scope.count(), 2);
    a = reallocFn(a, 4096);
    EXPECT_EQ(scope.count(), 3);
    std::free(a);
    std::free(b);
    EXPECT_EQ(scope.count(), 3);
}
