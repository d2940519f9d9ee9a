#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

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
