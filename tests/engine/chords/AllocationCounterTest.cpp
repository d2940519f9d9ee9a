#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// The counter guards every "allocates nothing" test, so it must itself see allocations.
TEST(AllocationCounter, SeesAllocationsOnThisThread)
{
    zavrin::test::AllocationScope scope;
    EXPECT_EQ(scope.count(), 0);
    auto owned = std::make_unique<int>(3);
    std::vector<double> values(100);
    EXPECT_EQ(scope.count(), 2);
}
