#pragma once

// The hyperbolic tangent of four floats at once (or of eight, tanhLanesWide, on a processor with
// 256-bit vectors), giving for every float input exactly the float the
// system's single-precision tanh gives (including signed zeros, subnormals under either denormal
// mode, infinities and NaN payloads). Stages whose output feeds a quantiser downstream (a bit
// crusher turns a one-ulp difference into a whole step) can batch their tanh calls this way and
// still render bit for bit as before.
//
// The system function is the classic single-precision one: tanh from expm1 of +-2|x|, and expm1 by
// argument reduction with ln 2 split in two parts and a rational correction of the reduced
// argument. Every lane performs the same float operations in the same order as that code; the
// branches become selections between lanes' results. Needs a target without fused multiply-add
// contraction (as every lane helper here does).

#include "engine/core/FloatLanes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zavrin
{

namespace lanetanh
{

// Eight floats, for tanhLanesWide (compiled for a unit with 256-bit vectors).
using FloatLanes8 = float __attribute__((vector_size(32)));
using IntLanes8 = std::int32_t __attribute__((vector_size(32)));

template <typename V>
struct LaneTypes;
template <>
struct LaneTypes<FloatLanes>
{
    using Float = FloatLanes;
    using Int = IntLanes;
};
template <>
struct LaneTypes<IntLanes> : LaneTypes<FloatLanes>
{
};
template <>
struct LaneTypes<FloatLanes8>
{
    using Float = FloatLanes8;
    using Int = IntLanes8;
};
template <>
struct LaneTypes<IntLanes8> : LaneTypes<FloatLanes8>
{
};

// The helpers are always inlined: an eight-lane one left out of line in code built without 256-bit
// vectors would return its vector in memory (a different calling convention, which GCC warns of).

// The integer vector of a float vector's width.
template <typename F>
using IntOf = typename LaneTypes<F>::Int;

template <typename F>
[[gnu::always_inline]] inline IntOf<F> bitsOf(F v) noexcept
{
    IntOf<F> i;
    std::memcpy(&i, &v, sizeof i);
    return i;
}

template <typename I>
[[gnu::always_inline]] inline typename LaneTypes<I>::Float floatsOf(I i) noexcept
{
    typename LaneTypes<I>::Float v;
    std::memcpy(&v, &i, sizeof v);
    return v;
}

// a where the mask lane is set, b elsewhere.
template <typename F>
[[gnu::always_inline]] inline F pick(IntOf<F> mask, F a, F b) noexcept
{
    return floatsOf((bitsOf(a) & mask) | (bitsOf(b) & ~mask));
}

template <typename I>
[[gnu::always_inline]] inline I pickInt(I mask, I a, I b) noexcept
{
    return (a & mask) | (b & ~mask);
}

// Every lane v.
template <typename V, typename T>
[[gnu::always_inline]] inline V splat(T v) noexcept
{
    V lanes{};
    for (int i = 0; i < static_cast<int>(sizeof(V) / sizeof(T)); ++i)
        lanes[i] = v;
    return lanes;
}

template <typename F>
[[gnu::always_inline]] inline F fromBits(std::int32_t bits) noexcept
{
    return floatsOf(splat<IntOf<F>>(bits));
}

// Whether any lane of a mask is set.
template <typename I>
[[gnu::always_inline]] inline bool anyLaneSet(I mask) noexcept
{
    std::uint64_t words[sizeof(I) / sizeof(std::uint64_t)];
    std::memcpy(words, &mask, sizeof mask);
    std::uint64_t any = 0;
    for (const std::uint64_t w : words)
        any |= w;
    return any != 0;
}

// e^x - 1 for the arguments tanh passes: -2 < x <= -2^-54 (from |t| below 1) and 2 <= x < 44
// (from |t| from 1 up to 22). Other lanes give values that are simply not used. With
// onlyBelowZero, every lane's x lies in -2 < x <= -0: the multiple k of ln 2 is then one of -3..0,
// and the branches for k from 2 up are left out (their results would never be picked).
template <typename F, bool onlyBelowZero = false>
[[gnu::always_inline]] inline F expm1(F x) noexcept
{
    using I = IntOf<F>;
    const auto splatInt = [](std::int32_t v) noexcept __attribute__((always_inline)) { return splat<I>(v); };
    const F ln2Hi = fromBits<F>(0x3f317180);  // 6.9313812256e-01
    const F ln2Lo = fromBits<F>(0x3717f7d1);  // 9.0580006145e-06
    const F invLn2 = fromBits<F>(0x3fb8aa3b); // 1.4426950216e+00
    const F q1 = fromBits<F>(static_cast<std::int32_t>(0xbd088889u));
    const F q2 = fromBits<F>(0x3ad00d01);
    const F q3 = fromBits<F>(static_cast<std::int32_t>(0xb8a670cdu));
    const F q4 = fromBits<F>(0x36867e54);
    const F q5 = fromBits<F>(static_cast<std::int32_t>(0xb457edbbu));
    const F one = splat<F>(1.0f);
    const F half = splat<F>(0.5f);

    const I hx = bitsOf(x) & splatInt(0x7fffffff);
    const I negative = bitsOf(x) < splatInt(0);

    // Reduction: x = k ln2 + r with |r| <= ln2 / 2, r held as hi - lo plus the correction c.
    // Between half and one and a half ln2 k is +-1 directly; below half ln2 no reduction (k = 0,
    // which makes hi = x and lo = c = 0 exactly).
    const I reduced = hx > splatInt(0x3eb17218);
    const I nearLn2 = hx < splatInt(0x3f851592);
    const I kUnit = negative | splatInt(1);                                          // -1 or 1
    const F rounding = floatsOf(bitsOf(half) | (negative & splatInt(INT32_MIN)));    // +-0.5
    const I kFar = __builtin_convertvector(invLn2 * x + rounding, I);                // truncates
    const I k = reduced & pickInt(nearLn2, kUnit, kFar);
    const F kf = __builtin_convertvector(k, F);
    const F hi = x - kf * ln2Hi;
    const F lo = kf * ln2Lo;
    const F r = hi - lo;
    const F c = (hi - r) - lo;

    const F hfx = half * r;
    const F hxs = r * hfx;
    const F r1 = one + hxs * (q1 + hxs * (q2 + hxs * (q3 + hxs * (q4 + hxs * q5))));
    const F t = splat<F>(3.0f) - r1 * hfx;
    F e = hxs * ((r1 - t) / (splat<F>(6.0f) - r * t));

    const F atZero = r - (r * e - hxs);
    e = (r * (e - c) - c);
    e -= hxs;
    const F atMinusOne = half * (r - e) - half;

    const I exponentStep = k << 23;
    // Far from zero (k <= -2 or k > 56): 1 + r - e scaled by 2^k, minus 1.
    const F farScaled = floatsOf(bitsOf(one - (e - r)) + exponentStep) - one;
    if constexpr (onlyBelowZero)
    {
        // The picks below for k of -3..0: far, far, at minus one, at zero.
        F result = pick(k == splatInt(0), atZero, atMinusOne);
        result = pick(k <= splatInt(-2), farScaled, result);
        return pick(hx < splatInt(0x33000000), x, result);
    }
    // 2 <= k < 23: (1 - 2^-k) + r - e scaled by 2^k (1 - 2^-k is exact in a float).
    const F twoToMinusK = floatsOf((splatInt(0x7f) - k) << 23);
    const F midScaled = floatsOf(bitsOf((one - twoToMinusK) - (e - r)) + exponentStep);
    // 23 <= k <= 56: r - (e + 2^-k) + 1 scaled by 2^k.
    F highSum = r - (e + twoToMinusK);
    highSum += one;
    const F highScaled = floatsOf(bitsOf(highSum) + exponentStep);

    F result = pick(k < splatInt(23), midScaled, highScaled);
    result = pick((k <= splatInt(-2)) | (k > splatInt(56)), farScaled, result);
    result = pick(k == splatInt(-1), atMinusOne, result);
    result = pick(k == splatInt(0), atZero, result);
    // Below 2^-25 expm1(x) is x itself.
    return pick(hx < splatInt(0x33000000), x, result);
}

// tanh of each lane of a float vector of any width.
template <typename F, bool firstTryBelowOne = false>
[[gnu::always_inline]] inline F tanhOf(F x) noexcept
{
    using I = IntOf<F>;
    const auto splatInt = [](std::int32_t v) noexcept __attribute__((always_inline)) { return splat<I>(v); };
    const F one = splat<F>(1.0f);
    const F two = splat<F>(2.0f);

    const I jx = bitsOf(x);
    const I ix = jx & splatInt(0x7fffffff);
    const I sign = jx & splatInt(INT32_MIN);
    if (firstTryBelowOne && !anyLaneSet(ix >= splatInt(0x3f800000)))
    {
        // Every |x| below 1 (no infinity or NaN either): the steps below for such lanes alone,
        // -expm1(-2|x|) / (expm1(-2|x|) + 2) with the sign of x, and x (1 + x) when tiny.
        const F t = expm1<F, true>(floatsOf(bitsOf(two * floatsOf(ix)) | splatInt(INT32_MIN)));
        const F z = floatsOf(bitsOf((-t) / (t + two)) ^ sign);
        return pick(ix < splatInt(0x24000000), x * (one + x), z);
    }
    const I saturated = ix >= splatInt(0x41b00000); // |x| >= 22, infinities and NaN
    const I fromOne = ix >= splatInt(0x3f800000);
    // Saturated lanes take |x| = 0 so that the unused arithmetic stays finite.
    const F ax = floatsOf(ix & ~saturated);

    // |x| >= 1: 1 - 2 / (expm1(2|x|) + 2); below: -expm1(-2|x|) / (expm1(-2|x|) + 2). The
    // negation of 2|x| is its sign bit.
    const F twiceAx = two * ax;
    const F t = expm1(floatsOf(bitsOf(twiceAx) | (~fromOne & splatInt(INT32_MIN))));
    const F q = pick(fromOne, two, -t) / (t + two);
    F z = pick(fromOne, one - q, q);
    z = pick(saturated, one, z);    // 1 - 1e-30 rounds to 1
    z = floatsOf(bitsOf(z) ^ sign); // the sign of x (z is never NaN here)

    // Zero and tiny arguments give x (1 + x), which keeps a signed zero and also flushes a
    // subnormal x to a signed zero when the unit treats subnormals as zero; NaN gives itself
    // quieted.
    z = pick(ix < splatInt(0x24000000), x * (one + x), z);
    z = pick(ix > splatInt(0x7f800000), x + x, z);
    return z;
}

} // namespace lanetanh

// tanh of each lane, bit for bit what std::tanh(float) gives on this system.
inline FloatLanes tanhLanes(FloatLanes x) noexcept
{
    return lanetanh::tanhOf(x);
}

// Whether this processor runs tanhLanesWide: it has 256-bit integer and float vectors.
bool laneTanhWideAvailable() noexcept;

// a = tanhLanes(a) and b = tanhLanes(b) at once, in the eight lanes of one 256-bit vector: every
// lane does the same float operations as tanhLanes (no fused multiply-add there either), so the
// results are the same floats in about half the instructions. Only where laneTanhWideAvailable().
void tanhLanesWide(FloatLanes& a, FloatLanes& b) noexcept;

} // namespace zavrin
