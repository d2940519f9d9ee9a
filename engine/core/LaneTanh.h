#pragma once

// The hyperbolic tangent of four floats at once, giving for every float input exactly the float the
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

#include <cstdint>
#include <cstring>

namespace zavrin
{

namespace lanetanh
{

inline IntLanes bitsOf(FloatLanes v) noexcept
{
    IntLanes i;
    std::memcpy(&i, &v, sizeof i);
    return i;
}

inline FloatLanes floatsOf(IntLanes i) noexcept
{
    FloatLanes v;
    std::memcpy(&v, &i, sizeof v);
    return v;
}

// a where the mask lane is set, b elsewhere.
inline FloatLanes pick(IntLanes mask, FloatLanes a, FloatLanes b) noexcept
{
    return floatsOf((bitsOf(a) & mask) | (bitsOf(b) & ~mask));
}

inline IntLanes pickInt(IntLanes mask, IntLanes a, IntLanes b) noexcept
{
    return (a & mask) | (b & ~mask);
}

inline IntLanes splatInt(std::int32_t v) noexcept
{
    return IntLanes{v, v, v, v};
}

inline FloatLanes fromBits(std::int32_t bits) noexcept
{
    return floatsOf(splatInt(bits));
}

// e^x - 1 for the arguments tanh passes: -2 < x <= -2^-54 (from |t| below 1) and 2 <= x < 44
// (from |t| from 1 up to 22). Other lanes give values that are simply not used.
inline FloatLanes expm1(FloatLanes x) noexcept
{
    const FloatLanes ln2Hi = fromBits(0x3f317180);  // 6.9313812256e-01
    const FloatLanes ln2Lo = fromBits(0x3717f7d1);  // 9.0580006145e-06
    const FloatLanes invLn2 = fromBits(0x3fb8aa3b); // 1.4426950216e+00
    const FloatLanes q1 = fromBits(static_cast<std::int32_t>(0xbd088889u));
    const FloatLanes q2 = fromBits(0x3ad00d01);
    const FloatLanes q3 = fromBits(static_cast<std::int32_t>(0xb8a670cdu));
    const FloatLanes q4 = fromBits(0x36867e54);
    const FloatLanes q5 = fromBits(static_cast<std::int32_t>(0xb457edbbu));
    const FloatLanes one = splatLanes(1.0f);
    const FloatLanes half = splatLanes(0.5f);

    const IntLanes hx = bitsOf(x) & splatInt(0x7fffffff);
    const IntLanes negative = bitsOf(x) < splatInt(0);

    // Reduction: x = k ln2 + r with |r| <= ln2 / 2, r held as hi - lo plus the correction c.
    // Between half and one and a half ln2 k is +-1 directly; below half ln2 no reduction (k = 0,
    // which makes hi = x and lo = c = 0 exactly).
    const IntLanes reduced = hx > splatInt(0x3eb17218);
    const IntLanes nearLn2 = hx < splatInt(0x3f851592);
    const IntLanes kUnit = negative | splatInt(1);                                         // -1 or 1
    const FloatLanes rounding = floatsOf(bitsOf(half) | (negative & splatInt(INT32_MIN))); // +-0.5
    const IntLanes kFar = __builtin_convertvector(invLn2 * x + rounding, IntLanes);        // truncates
    const IntLanes k = reduced & pickInt(nearLn2, kUnit, kFar);
    const FloatLanes kf = toFloatLanes(k);
    const FloatLanes hi = x - kf * ln2Hi;
    const FloatLanes lo = kf * ln2Lo;
    const FloatLanes r = hi - lo;
    const FloatLanes c = (hi - r) - lo;

    const FloatLanes hfx = half * r;
    const FloatLanes hxs = r * hfx;
    const FloatLanes r1 = one + hxs * (q1 + hxs * (q2 + hxs * (q3 + hxs * (q4 + hxs * q5))));
    const FloatLanes t = splatLanes(3.0f) - r1 * hfx;
    FloatLanes e = hxs * ((r1 - t) / (splatLanes(6.0f) - r * t));

    const FloatLanes atZero = r - (r * e - hxs);
    e = (r * (e - c) - c);
    e -= hxs;
    const FloatLanes atMinusOne = half * (r - e) - half;

    const IntLanes exponentStep = k << 23;
    // Far from zero (k <= -2 or k > 56): 1 + r - e scaled by 2^k, minus 1.
    const FloatLanes farScaled = floatsOf(bitsOf(one - (e - r)) + exponentStep) - one;
    // 2 <= k < 23: (1 - 2^-k) + r - e scaled by 2^k (1 - 2^-k is exact in a float).
    const FloatLanes twoToMinusK = floatsOf((splatInt(0x7f) - k) << 23);
    const FloatLanes midScaled = floatsOf(bitsOf((one - twoToMinusK) - (e - r)) + exponentStep);
    // 23 <= k <= 56: r - (e + 2^-k) + 1 scaled by 2^k.
    FloatLanes highSum = r - (e + twoToMinusK);
    highSum += one;
    const FloatLanes highScaled = floatsOf(bitsOf(highSum) + exponentStep);

    FloatLanes result = pick(k < splatInt(23), midScaled, highScaled);
    result = pick((k <= splatInt(-2)) | (k > splatInt(56)), farScaled, result);
    result = pick(k == splatInt(-1), atMinusOne, result);
    result = pick(k == splatInt(0), atZero, result);
    // Below 2^-25 expm1(x) is x itself.
    return pick(hx < splatInt(0x33000000), x, result);
}

} // namespace lanetanh

// tanh of each lane, bit for bit what std::tanh(float) gives on this system.
inline FloatLanes tanhLanes(FloatLanes x) noexcept
{
    using namespace lanetanh;
    const FloatLanes one = splatLanes(1.0f);
    const FloatLanes two = splatLanes(2.0f);

    const IntLanes jx = bitsOf(x);
    const IntLanes ix = jx & splatInt(0x7fffffff);
    const IntLanes sign = jx & splatInt(INT32_MIN);
    const IntLanes saturated = ix >= splatInt(0x41b00000); // |x| >= 22, infinities and NaN
    const IntLanes fromOne = ix >= splatInt(0x3f800000);
    // Saturated lanes take |x| = 0 so that the unused arithmetic stays finite.
    const FloatLanes ax = floatsOf(ix & ~saturated);

    // |x| >= 1: 1 - 2 / (expm1(2|x|) + 2); below: -expm1(-2|x|) / (expm1(-2|x|) + 2). The
    // negation of 2|x| is its sign bit.
    const FloatLanes twiceAx = two * ax;
    const FloatLanes t = expm1(floatsOf(bitsOf(twiceAx) | (~fromOne & splatInt(INT32_MIN))));
    const FloatLanes q = pick(fromOne, two, -t) / (t + two);
    FloatLanes z = pick(fromOne, one - q, q);
    z = pick(saturated, one, z);    // 1 - 1e-30 rounds to 1
    z = floatsOf(bitsOf(z) ^ sign); // the sign of x (z is never NaN here)

    // Zero and tiny arguments give x (1 + x), which keeps a signed zero and also flushes a
    // subnormal x to a signed zero when the unit treats subnormals as zero; NaN gives itself
    // quieted.
    z = pick(ix < splatInt(0x24000000), x * (one + x), z);
    z = pick(ix > splatInt(0x7f800000), x + x, z);
    return z;
}

} // namespace zavrin
