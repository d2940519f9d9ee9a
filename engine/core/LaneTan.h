#pragma once

// The tangent of four floats at once, giving exactly the float the system's single-precision tan
// gives. Filters prewarp their cutoff with tan(pi f / rate) on every sample while the cutoff moves;
// working four of those out at once keeps their sound bit for bit as it was.
//
// The system function is the classic single-precision one: above pi/4 the argument is reduced by
// pi/2 in double precision and split into a float and its remainder; the kernel then evaluates an
// odd polynomial in float (folded towards pi/4 above 0.6744) and takes -1/tan with a split
// reciprocal for the reduced arguments. Every lane performs the same float and double operations in
// the same order as that code; the branches become selections between lanes' results. Lanes the
// fast form does not cover (below 2^-12, above 1.55, negative, infinite or NaN: none of them a
// prewarp of an audible cutoff) are handed to the system function one by one. Needs a target
// without fused multiply-add contraction (as every lane helper here does).

#include "engine/core/FloatLanes.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace zavrin
{

namespace lanetan
{

// Eight floats, for tanLanesWide (compiled for a unit with 256-bit vectors).
using FloatLanes8 = float __attribute__((vector_size(32)));

template <typename F>
struct LaneTypes;
template <>
struct LaneTypes<FloatLanes>
{
    using Int = IntLanes;
    using Double = double __attribute__((vector_size(32)));
};
template <>
struct LaneTypes<FloatLanes8>
{
    using Int = std::int32_t __attribute__((vector_size(32)));
    using Double = double __attribute__((vector_size(64)));
};

template <typename F>
using IntOf = typename LaneTypes<F>::Int;
template <typename F>
using DoubleOf = typename LaneTypes<F>::Double;

template <typename F>
inline IntOf<F> bitsOf(F v) noexcept
{
    IntOf<F> i;
    std::memcpy(&i, &v, sizeof i);
    return i;
}

template <typename F>
inline F floatsOf(IntOf<F> i) noexcept
{
    F v;
    std::memcpy(&v, &i, sizeof v);
    return v;
}

// a where the mask lane is set, b elsewhere.
template <typename F>
inline F pick(IntOf<F> mask, F a, F b) noexcept
{
    return floatsOf<F>((bitsOf(a) & mask) | (bitsOf(b) & ~mask));
}

// Every lane v.
template <typename V, typename T>
inline V splat(T v) noexcept
{
    V lanes{};
    for (int i = 0; i < static_cast<int>(sizeof(V) / sizeof(T)); ++i)
        lanes[i] = v;
    return lanes;
}

template <typename F>
inline F fromBits(std::uint32_t bits) noexcept
{
    return floatsOf<F>(splat<IntOf<F>>(static_cast<std::int32_t>(bits)));
}

// The lanes the fast form covers: 2^-12 <= x <= 1.55 (NaN is not).
template <typename F>
inline IntOf<F> covered(F x) noexcept
{
    return (x >= splat<F>(0x1p-12f)) & (x <= splat<F>(1.55f));
}

// tan of the covered lanes of a float vector of any width; other lanes give values that are not
// used.
template <typename F>
[[gnu::always_inline]] inline F tanCovered(F x) noexcept
{
    using I = IntOf<F>;
    using D = DoubleOf<F>;
    const F one = splat<F>(1.0f);
    const F zero = splat<F>(0.0f);
    const F minusOne = splat<F>(-1.0f);
    const F two = splat<F>(2.0f);
    const F pio4 = fromBits<F>(0x3f490fda);   // 7.8539812565e-01
    const F pio4lo = fromBits<F>(0x33222168); // 3.7748947079e-08
    const F t0 = fromBits<F>(0x3eaaaaab);
    const F t1 = fromBits<F>(0x3e088889);
    const F t2 = fromBits<F>(0x3d5d0dd1);
    const F t3 = fromBits<F>(0x3cb327a4);
    const F t4 = fromBits<F>(0x3c11371f);
    const F t5 = fromBits<F>(0x3b6b6916);
    const F t6 = fromBits<F>(0x3abede48);
    const F t7 = fromBits<F>(0x3a1a26c8);
    const F t8 = fromBits<F>(0x398137b9);
    const F t9 = fromBits<F>(0x38a3f445);
    const F t10 = fromBits<F>(0x3895c07a);
    const F t11 = fromBits<F>(0xb79bae5f);
    const F t12 = fromBits<F>(0x37d95384);
    const I magnitudeBits = splat<I>(0x7fffffff);
    const I headBits = splat<I>(static_cast<std::int32_t>(0xfffff000u));

    // Above pi/4 (as bits: the arguments are positive) the argument less pi/2 in double, which
    // rounds to the nearest multiple one for every covered argument, split into a float and the
    // float of what it leaves; the kernel then gives -1/tan of it.
    const I reduced = bitsOf(x) > splat<I>(0x3f490fda);
    const D dx = __builtin_convertvector(x, D) - 1.5707963267948966;
    const F high = __builtin_convertvector(dx, F);
    const F low = __builtin_convertvector(dx - __builtin_convertvector(high, D), F);
    const F kx = pick(reduced, high, x);
    const F ky = pick(reduced, low, zero);
    const F iy = pick(reduced, minusOne, one);

    // From 0.6744 in magnitude the kernel works on pi/4 - |x| (remainder included), and the sign
    // of x comes back at the end.
    const I hx = bitsOf(kx);
    const I ix = hx & magnitudeBits;
    const I negative = hx < splat<I>(0);
    const I folded = ix >= splat<I>(0x3f2ca140);
    const F sign = pick(negative, minusOne, one);
    const F ax = floatsOf<F>(ix);
    const F ay = floatsOf<F>(bitsOf(ky) ^ (negative & splat<I>(INT32_MIN)));
    const F foldedX = (pio4 - ax) + (pio4lo - ay);
    const I nearPio4 = folded & (floatsOf<F>(bitsOf(foldedX) & magnitudeBits) < splat<F>(0x1p-13f));
    const F atPio4 = (sign * iy) * (one - (two * iy) * foldedX);

    const F px = pick(folded, foldedX, kx);
    const F py = pick(folded, zero, ky);
    const F z = px * px;
    const F w = z * z;
    // x^5 (T1 + x^2 T2 + ...) split into its odd and even powers of x^2.
    F r = t1 + w * (t3 + w * (t5 + w * (t7 + w * (t9 + w * t11))));
    const F v = z * (t2 + w * (t4 + w * (t6 + w * (t8 + w * (t10 + w * t12)))));
    const F s = z * px;
    r = py + z * (s * (r + v) + py);
    r += t0 * s;
    const F sum = px + r;

    const F foldedTan = sign * (iy - two * (px - (sum * sum / (sum + iy) - r)));
    // -1 / (x + r) with the reciprocal split so that its error stays below an ulp.
    const F head = floatsOf<F>(bitsOf(sum) & headBits);
    const F tail = r - (head - px);
    const F a = minusOne / sum;
    const F t = floatsOf<F>(bitsOf(a) & headBits);
    const F minusReciprocal = t + a * ((one + t * head) + t * tail);

    const F result = pick(reduced, minusReciprocal, sum);
    return pick(folded, pick(nearPio4, atPio4, foldedTan), result);
}

// std::tan of the lanes tanCovered does not cover, one by one.
template <typename F>
inline F withUncovered(F x, F result) noexcept
{
    const IntOf<F> in = covered(x);
    // Every lane covered: all mask bits set, checked in 64-bit words.
    std::uint64_t words[sizeof(F) / sizeof(std::uint64_t)];
    std::memcpy(words, &in, sizeof words);
    std::uint64_t all = ~std::uint64_t{0};
    for (const std::uint64_t word : words)
        all &= word;
    if (all != ~std::uint64_t{0}) [[unlikely]]
    {
        for (int i = 0; i < static_cast<int>(sizeof(F) / sizeof(float)); ++i)
            if (in[i] == 0)
                result[i] = std::tan(x[i]);
    }
    return result;
}

} // namespace lanetan

// tan of each lane, bit for bit what std::tan(float) gives on this system.
inline FloatLanes tanLanes(FloatLanes x) noexcept
{
    return lanetan::withUncovered(x, lanetan::tanCovered(x));
}

// Whether this processor runs tanLanesWide: it has 256-bit integer and float vectors.
bool laneTanWideAvailable() noexcept;

// a = tanLanes(a) and b = tanLanes(b) at once, in the eight lanes of one 256-bit vector: every lane
// does the same float and double operations as tanLanes (no fused multiply-add there either), so
// the results are the same floats in about half the instructions. Only where
// laneTanWideAvailable().
void tanLanesWide(FloatLanes& a, FloatLanes& b) noexcept;

// values[i] = std::tan(values[i]) for i < count, the same floats, eight at a time where the
// processor has the wide lanes and four at a time elsewhere. The groups do not depend on each other,
// so the processor overlaps their long chains of operations.
void tanEach(float* values, int count) noexcept;

} // namespace zavrin
