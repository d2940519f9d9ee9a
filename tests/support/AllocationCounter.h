#pragma once

// Counts heap allocations made on the calling thread (operator new, and malloc, calloc, realloc,
// aligned_alloc and posix_memalign called directly), so a test can prove that audio-thread code
// allocates nothing:
//
//     zavrin::test::AllocationScope scope;
//     voicer.voice(...);
//     EXPECT_EQ(scope.count(), 0);
//
// Linked into every test binary; counting is per thread, so other threads do not disturb it.

namespace zavrin::test
{

long allocationsOnThisThread() noexcept;

class AllocationScope
{
public:
    AllocationScope() noexcept;
    long count() const noexcept;

private:
    long start;
};

} // namespace zavrin::test
