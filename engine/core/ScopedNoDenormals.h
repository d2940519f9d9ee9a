#pragma once

// Makes the floating-point unit treat subnormal numbers as zero for as long as the object lives, and
// restores the caller's mode afterwards. Audio code takes one at the top of a render call: decaying
// filter and envelope tails would otherwise crawl through the subnormal range at many times the cost.

#if defined(__SSE__) || defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#define ZAVRIN_DENORMALS_SSE 1
#elif defined(__aarch64__)
#include <cstdint>
#define ZAVRIN_DENORMALS_ARM64 1
#endif

namespace zavrin
{

class ScopedNoDenormals
{
public:
    ScopedNoDenormals() noexcept
    {
#if defined(ZAVRIN_DENORMALS_SSE)
        saved = _mm_getcsr();
        // Flush-to-zero (bit 15) and denormals-are-zero (bit 6).
        _mm_setcsr(saved | 0x8040u);
#elif defined(ZAVRIN_DENORMALS_ARM64)
        std::uint64_t fpcr;
        asm volatile("mrs %0, fpcr" : "=r"(fpcr));
        saved = fpcr;
        asm volatile("msr fpcr, %0" : : "r"(fpcr | (1ull << 24)));
#endif
    }

    ~ScopedNoDenormals()
    {
#if defined(ZAVRIN_DENORMALS_SSE)
        _mm_setcsr(saved);
#elif defined(ZAVRIN_DENORMALS_ARM64)
        asm volatile("msr fpcr, %0" : : "r"(saved));
#endif
    }

    ScopedNoDenormals(const ScopedNoDenormals&) = delete;
    ScopedNoDenormals& operator=(const ScopedNoDenormals&) = delete;

private:
#if defined(ZAVRIN_DENORMALS_SSE)
    unsigned int saved = 0;
#elif defined(ZAVRIN_DENORMALS_ARM64)
    std::uint64_t saved = 0;
#endif
};

} // namespace zavrin
