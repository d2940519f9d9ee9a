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

// A host that loads a plug-in may allocate in its own code around the plug-in's audio callback. The
// code between `begin` and `end` (the host program's image) can be set apart: allocations called from
// there are counted as well, and also on their own. Set before the counting threads start. Under
// AddressSanitizer only the callers of operator new are known, not those of malloc.
void setApartAllocationsFromCode(const void* begin, const void* end) noexcept;
long setApartAllocationsOnThisThread() noexcept;

class AllocationScope
{
public:
    AllocationScope() noexcept;
    long count() const noexcept;
    // The allocations since the scope began that were not called from the code set apart.
    long countOutsideSetApartCode() const noexcept;

private:
    long start;
    long setApartStart;
};

} // namespace zavrin::test
