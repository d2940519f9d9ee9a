#pragma once

// Four floats in one register, for loops that do the same arithmetic on several channels, paths or
// samples at once. Each lane computes exactly what the scalar code computes (the same operations in
// the same order, and no fused multiply-add on the target), so code written with lanes renders the
// same bit for bit as its one-at-a-time form.

#include <cstdint>
#include <cstring>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

// Compiles a function twice, for the baseline processor and for one with 256-bit vectors (AVX2,
// without fused multiply-add), and picks the one this processor runs when the program loads. The
// loops the compiler vectorises then do the same float operations on twice the lanes at once, so
// both give the same floats.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__)
#define ZAVRIN_WIDE_CLONES [[gnu::target_clones("avx2", "default")]]
#else
#define ZAVRIN_WIDE_CLONES
#endif

namespace zavrin
{

using FloatLanes = float __attribute__((vector_size(16)));
using IntLanes = std::int32_t __attribute__((vector_size(16)));

inline FloatLanes splatLanes(float v) noexcept
{
    return FloatLanes{v, v, v, v};
}

// Lanes picked from one vector.
template <int A, int B, int C, int D>
inline FloatLanes shuffleLanes(FloatLanes v) noexcept
{
#if defined(__clang__)
    return __builtin_shufflevector(v, v, A, B, C, D);
#else
    return __builtin_shuffle(v, IntLanes{A, B, C, D});
#endif
}

// Lanes picked from two vectors: 0..3 from the first, 4..7 from the second.
template <int A, int B, int C, int D>
inline FloatLanes shuffleLanes(FloatLanes v, FloatLanes w) noexcept
{
#if defined(__clang__)
    return __builtin_shufflevector(v, w, A, B, C, D);
#else
    return __builtin_shuffle(v, w, IntLanes{A, B, C, D});
#endif
}

inline FloatLanes loadLanes(const float* from) noexcept
{
    FloatLanes v;
    std::memcpy(&v, from, sizeof v);
    return v;
}

inline void storeLanes(float* to, FloatLanes v) noexcept
{
    std::memcpy(to, &v, sizeof v);
}

inline FloatLanes toFloatLanes(IntLanes v) noexcept
{
    return __builtin_convertvector(v, FloatLanes);
}

// Whether every lane of a comparison's result is set.
[[gnu::always_inline]] inline bool allLanes(IntLanes set) noexcept
{
#if defined(__SSE__) || defined(__x86_64__)
    return _mm_movemask_ps(reinterpret_cast<__m128>(set)) == 15;
#else
    return (set[0] & set[1] & set[2] & set[3]) != 0;
#endif
}

// Whether any lane of a comparison's result is set.
[[gnu::always_inline]] inline bool anyLanes(IntLanes set) noexcept
{
#if defined(__SSE__) || defined(__x86_64__)
    return _mm_movemask_ps(reinterpret_cast<__m128>(set)) != 0;
#else
    return (set[0] | set[1] | set[2] | set[3]) != 0;
#endif
}

} // namespace zavrin
