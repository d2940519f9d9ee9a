/*
 * Counts heap allocations per thread so that a test can ask how many a stretch of code made.
 * Requests reach countAllocation through the replaced C entry points or the sanitizer hook;
 * operator new first records its caller, so the count can be credited to the code that used new.
 * AllocationScope stores the counters when it is built and later reports the difference.
 * Allocations from one address range can be tallied separately and subtracted.
 */
#include "support/AllocationCounter.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

// Every allocation is counted once, where it reaches the C allocator: operator new goes through
// malloc (or aligned_alloc), and code that calls malloc, calloc or realloc directly is seen too.
// Normally the C allocator's entry points are replaced here by counting ones that hand on to
// glibc's own; under AddressSanitizer, which owns those entry points, its allocation hook counts.

namespace
{
// Per thread, so no lock is needed and other threads do not disturb a measurement. The constant
// initial value lets malloc use it before any constructor has run.
thread_local long gAllocations = 0;
thread_local long gSetApartAllocations = 0;
// Who called operator new, while it hands the request on to malloc.
thread_local const void* gNewCaller = nullptr;
// Half-open range, shared by all threads and without a lock. While both ends are null no address
// lies inside, so nothing is set apart.
const char* gSetApartBegin = nullptr;
const char* gSetApartEnd = nullptr;

// The caller noted by operator new wins over the one passed in: behind new, malloc's own return
// address lies in the helper in this file. With neither known, the allocation counts only in the
// total.
void countAllocation(const void* caller = nullptr) noexcept
{
    ++gAllocations;
    const auto* at = static_cast<const char*>(gNewCaller != nullptr ? gNewCaller : caller);
    if (at != nullptr && at >= gSetApartBegin && at < gSetApartEnd)
        ++gSetApartAllocations;
}
} // namespace

#if defined(__SANITIZE_ADDRESS__)

// From the sanitizer runtime's allocator interface (GCC installs the library, not the header).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*,
                                                                            std::size_t),
                                                         void (*freeHook)(const volatile void*));

namespace
{
// The hook is given no caller, so under the sanitizer only allocations made through operator new
// can be set apart.
void onSanitizerMalloc(const volatile void*, std::size_t) noexcept
{
    countAllocation();
}

void onSanitizerFree(const volatile void*) noexcept {}

// Initialising this constant installs the hooks during static initialisation; allocations made
// before that moment are not counted.
const int gHooksInstalled = __sanitizer_install_malloc_and_free_hooks(onSanitizerMalloc, onSanitizerFree);
} // namespace

#else

extern "C"
{
    // glibc's own functions behind the public names. Calling malloc from the replacement below
    // would recurse without end. free is not replaced, since the blocks still come from glibc.
    void* __libc_malloc(std::size_t size);
    void* __libc_calloc(std::size_t count, std::size_t size);
    void* __libc_realloc(void* pointer, std::size_t size);
    void* __libc_memalign(std::size_t alignment, std::size_t size);

    void* malloc(std::size_t size)
    {
        // The return address must be taken in the entry point itself; inside a helper it would
        // point back into this file.
        countAllocation(__builtin_return_address(0));
        return __libc_malloc(size);
    }

    void* calloc(std::size_t count, std::size_t size)
    {
        countAllocation(__builtin_return_address(0));
        return __libc_calloc(count, size);
    }

    void* realloc(void* pointer, std::size_t size)
    {
        // Counts once per call, whether the block grows, shrinks or stays where it is.
        countAllocation(__builtin_return_address(0));
        return __libc_realloc(pointer, size);
    }

    void* aligned_alloc(std::size_t alignment, std::size_t size)
    {
        countAllocation(__builtin_return_address(0));
        return __libc_memalign(alignment, size);
    }

    int posix_memalign(void** out, std::size_t alignment, std::size_t size)
    {
        // Alignment must be a multiple of the pointer size and a power of two. With 8-byte
        // pointers 24 passes the first test but 24 & 23 = 16 fails the second. A refused request
        // is not counted.
        if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0)
            return EINVAL;
        countAllocation(__builtin_return_address(0));
        void* p = __libc_memalign(alignment, size);
        // Errors come back as the return value, and *out is left as it was. The attempt has been
        // counted by then.
        if (p == nullptr)
            return ENOMEM;
        *out = p;
        return 0;
    }
}

#endif

namespace
{
// Marks the caller of operator new for the malloc it reaches, for the length of one allocation.
struct NewCaller
{
    // The destructor clears the mark even when the allocation throws, so a later direct malloc is
    // not credited to this caller. It resets to null, not to an earlier value, so marks do not
    // nest.
    explicit NewCaller(const void* caller) noexcept { gNewCaller = caller; }
    ~NewCaller() { gNewCaller = nullptr; }
    NewCaller(const NewCaller&) = delete;
    NewCaller& operator=(const NewCaller&) = delete;
};

void* allocate(std::size_t size)
{
    // operator new must return a non-null pointer even for size 0, while malloc(0) may return
    // null, so one byte is requested.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    const auto align = static_cast<std::size_t>(alignment);
    // Rounds up to a multiple of the alignment, as aligned_alloc expects: 100 bytes at 64 give 163
    // / 64 * 64 = 128, and 0 bytes give 64.
    const std::size_t rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;
    if (void* p = std::aligned_alloc(align, rounded))
        return p;
    throw std::bad_alloc();
}
} // namespace

namespace zavrin::test
{
long allocationsOnThisThread() noexcept
{
    return gAllocations;
}

// Takes effect for allocations from now on, on every thread; counts already made stay as they are.
void setApartAllocationsFromCode(const void* begin, const void* end) noexcept
{
    gSetApartBegin = static_cast<const char*>(begin);
    gSetApartEnd = static_cast<const char*>(end);
}

long setApartAllocationsOnThisThread() noexcept
{
    return gSetApartAllocations;
}

// Keeps the counters of the current thread, so the scope must be read on the thread that built it.
AllocationScope::AllocationScope() noexcept : start(gAllocations), setApartStart(gSetApartAllocations) {}

long AllocationScope::count() const noexcept
{
    return gAllocations - start;
}

// Both terms are differences since the start of the scope, so set-apart allocations made earlier
// do not distort the result.
long AllocationScope::countOutsideSetApartCode() const noexcept
{
    return count() - (gSetApartAllocations - setApartStart);
}
} // namespace zavrin::test

void* operator new(std::size_t size)
{
    // Taken here and not in allocate, so that it names the code that wrote new.
    const NewCaller caller(__builtin_return_address(0));
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    const NewCaller caller(__builtin_return_address(0));
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    const NewCaller caller(__builtin_return_address(0));
    // This form reports failure as null, so the bad_alloc from allocate must not leave a noexcept
    // function.
    try
    {
        return allocate(size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    const NewCaller caller(__builtin_return_address(0));
    try
    {
        return allocate(size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    const NewCaller caller(__builtin_return_address(0));
    return allocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    const NewCaller caller(__builtin_return_address(0));
    return allocateAligned(size, alignment);
}
// Every form of delete ends in free, which accepts blocks from both malloc and aligned_alloc. The
// size and alignment arguments of the other forms are therefore not needed.
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
