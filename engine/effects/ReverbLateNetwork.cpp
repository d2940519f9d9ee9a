// Eight-lane vectors pass by value only between the inline helpers below, all inlined into
// ReverbLateNetwork::processTick; no call with them crosses an ABI boundary, so the warning about
// their passing convention (reported at the end of the file) does not apply.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

#include "engine/effects/ReverbLateNetwork.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>

namespace zavrin
{

namespace
{

constexpr float kTiny = 1e-20f;
constexpr float kHalfSqrtHalf = 0.35355338f; // 1 / sqrt 8
constexpr float kQuarterPi = 0.7853982f;
constexpr float kLnThousand = 6.9077554f;
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

// Signs of the input taps within a group.
constexpr std::array<float, 8> kInputSigns = {1.0f, -1.0f, 1.0f, 1.0f, -1.0f, 1.0f, -1.0f, -1.0f};

// Filter states and line contents that decay in a loop would otherwise creep into the subnormal
// range, where many processors are slow. The comparison is false for a NaN, so a NaN is passed on
// and not hidden as 0.
float flush(float v) noexcept
{
    return std::fabs(v) < kTiny ? 0.0f : v;
}

// In-place 8-point Hadamard transform in natural (Sylvester) order, scaled to be orthonormal.
void hadamard8(float* v) noexcept
{
    // Three passes pair elements 1, 2 and 4 apart. A lone 1 in v[0] ends as eight values of 0.3536
    // whose squares add up to 1, so the mixing neither adds energy to the loop nor takes any out.
    for (int span = 1; span < 8; span <<= 1)
        for (int i = 0; i < 8; i += span << 1)
            for (int j = i; j < i + span; ++j)
            {
                const float a = v[j];
                const float b = v[j + span];
                v[j] = a + b;
                v[j + span] = a - b;
            }
    for (int i = 0; i < 8; ++i)
        v[i] *= kHalfSqrtHalf;
}

// flush() on each lane: a NaN passes, anything below the floor becomes +0.
FloatLanes flushLanes(FloatLanes v) noexcept
{
    // Clearing the sign bit gives the magnitude, and the comparison gives all ones in each lane to
    // be cleared. Masking the original bits with its complement leaves the other lanes untouched,
    // sign included, without a branch.
    const auto bits = std::bit_cast<IntLanes>(v);
    const IntLanes tiny = std::bit_cast<FloatLanes>(bits & 0x7fffffff) < kTiny;
    return std::bit_cast<FloatLanes>(bits & ~tiny);
}

// hadamard8 on lines 0..3 in `low` and 4..7 in `high`: the same sums and differences in the same
// order on every element.
void hadamard8Lanes(FloatLanes& low, FloatLanes& high) noexcept
{
    // Shuffle indices 0 to 3 pick from the first operand and 4 to 7 from the second. The result is
    // v0 + v1, v0 - v1, v2 + v3, v2 - v3, the pass with span 1.
    const auto span1 = [](FloatLanes v) noexcept
    {
        const FloatLanes first = shuffleLanes<0, 0, 2, 2>(v);
        const FloatLanes second = shuffleLanes<1, 1, 3, 3>(v);
        return shuffleLanes<0, 5, 2, 7>(first + second, first - second);
    };
    // Gives v0 + v2, v1 + v3, v0 - v2, v1 - v3, the pass with span 2. The last pass, span 4, pairs
    // whole vectors and so needs no shuffle.
    const auto span2 = [](FloatLanes v) noexcept
    {
        const FloatLanes first = shuffleLanes<0, 1, 0, 1>(v);
        const FloatLanes second = shuffleLanes<2, 3, 2, 3>(v);
        return shuffleLanes<0, 1, 6, 7>(first + second, first - second);
    };
    const FloatLanes a = span2(span1(low));
    const FloatLanes b = span2(span1(high));
    const FloatLanes scale = splatLanes(kHalfSqrtHalf);
    low = (a + b) * scale;
    high = (a - b) * scale;
}

// Eight lines in one vector, for a whole tick of the network on a processor with 256-bit vectors
// (elsewhere the compiler splits each operation in two). The helpers below are inlined into
// processTick, the one function that uses them, so no call passes these vectors between units
// compiled for different processors.
using FloatLanes8 = float __attribute__((vector_size(32)));
using IntLanes8 = std::int32_t __attribute__((vector_size(32)));

// Indices 0 to 7 pick lanes of v and 8 to 15 lanes of w. They are template arguments because the
// Clang builtin accepts only constants.
template <int A, int B, int C, int D, int E, int F, int G, int H>
[[gnu::always_inline]] inline FloatLanes8 shuffleLanes8(FloatLanes8 v, FloatLanes8 w) noexcept
{
#if defined(__clang__)
    return __builtin_shufflevector(v, w, A, B, C, D, E, F, G, H);
#else
    return __builtin_shuffle(v, w, IntLanes8{A, B, C, D, E, F, G, H});
#endif
}

// Going through memcpy puts no alignment demand on the address and breaks no aliasing rule, so
// plain float arrays and pairs of adjacent four-lane vectors can both be read this way.
[[gnu::always_inline]] inline FloatLanes8 loadLanes8(const void* from) noexcept
{
    FloatLanes8 v;
    std::memcpy(&v, from, sizeof v);
    return v;
}

[[gnu::always_inline]] inline void storeLanes8(void* to, FloatLanes8 v) noexcept
{
    std::memcpy(to, &v, sizeof v);
}

[[gnu::always_inline]] inline FloatLanes8 splatLanes8(float v) noexcept
{
    return FloatLanes8{v, v, v, v, v, v, v, v};
}

// flushLanes on eight lanes.
[[gnu::always_inline]] inline FloatLanes8 flushLanes8(FloatLanes8 v) noexcept
{
    const auto bits = std::bit_cast<IntLanes8>(v);
    const IntLanes8 tiny = std::bit_cast<FloatLanes8>(bits & 0x7fffffff) < kTiny;
    return std::bit_cast<FloatLanes8>(bits & ~tiny);
}

// hadamard8 on the eight lanes: the same sums and differences in the same order on every element.
[[gnu::always_inline]] inline FloatLanes8 hadamard8Lanes8(FloatLanes8 v) noexcept
{
    // Each pass doubles up the two partners of a pair, then takes the sum where the first partner
    // sat and the difference where the second sat. Spans 1, 2 and 4 follow in the order of
    // hadamard8.
    FloatLanes8 first = shuffleLanes8<0, 0, 2, 2, 4, 4, 6, 6>(v, v);
    FloatLanes8 second = shuffleLanes8<1, 1, 3, 3, 5, 5, 7, 7>(v, v);
    v = shuffleLanes8<0, 9, 2, 11, 4, 13, 6, 15>(first + second, first - second);
    first = shuffleLanes8<0, 1, 0, 1, 4, 5, 4, 5>(v, v);
    second = shuffleLanes8<2, 3, 2, 3, 6, 7, 6, 7>(v, v);
    v = shuffleLanes8<0, 1, 10, 11, 4, 5, 14, 15>(first + second, first - second);
    first = shuffleLanes8<0, 1, 2, 3, 0, 1, 2, 3>(v, v);
    second = shuffleLanes8<4, 5, 6, 7, 4, 5, 6, 7>(v, v);
    v = shuffleLanes8<0, 1, 2, 3, 12, 13, 14, 15>(first + second, first - second);
    return v * splatLanes8(kHalfSqrtHalf);
}

// Copies a 4 x 4 block turned over: row r of `from` (rows `fromStride` floats apart) becomes
// column r of `to`. Only moves floats.
[[gnu::always_inline]] inline void turnOver4(const float* from, std::size_t fromStride, float* to,
                                             std::size_t toStride) noexcept
{
    // First the rows are interleaved in pairs: t0 holds r0[0], r1[0], r0[1], r1[1] and t2 the same
    // of r2 and r3. Joining their lower halves then gives r0[0], r1[0], r2[0], r3[0], the first
    // output row.
    const FloatLanes r0 = loadLanes(from);
    const FloatLanes r1 = loadLanes(from + fromStride);
    const FloatLanes r2 = loadLanes(from + 2 * fromStride);
    const FloatLanes r3 = loadLanes(from + 3 * fromStride);
    const FloatLanes t0 = shuffleLanes<0, 4, 1, 5>(r0, r1);
    const FloatLanes t1 = shuffleLanes<2, 6, 3, 7>(r0, r1);
    const FloatLanes t2 = shuffleLanes<0, 4, 1, 5>(r2, r3);
    const FloatLanes t3 = shuffleLanes<2, 6, 3, 7>(r2, r3);
    storeLanes(to, shuffleLanes<0, 1, 4, 5>(t0, t2));
    storeLanes(to + toStride, shuffleLanes<2, 3, 6, 7>(t0, t2));
    storeLanes(to + 2 * toStride, shuffleLanes<0, 1, 4, 5>(t1, t3));
    storeLanes(to + 3 * toStride, shuffleLanes<2, 3, 6, 7>(t1, t3));
}

float drawRate(std::uint32_t& state) noexcept
{
    // Unsigned arithmetic wraps modulo 2^32, which this generator relies on. The top 24 bits fit a
    // float exactly; scaled by 2^-24 they lie in 0 to 1, so the result runs from 0.6 to about 1.4.
    // The same starting state gives the same sequence.
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) * 5.9604645e-8f * 0.8f + 0.6f;
}

} // namespace

float reverbInterpolationGain(double rate) noexcept
{
    // Finds how much the four-point interpolation dulls one high frequency, at most 0.45 of the
    // rate, averaged over 32 evenly spread fractions. Logarithms are averaged because the gains of
    // repeated passes round a loop multiply. The four weights are those of the cubic in readLine()
    // and readLinesAhead(): change one place and the others must follow.
    const double omega = 2.0 * std::numbers::pi * std::min(0.45 * rate, 6727.1714) / rate;
    const std::complex<double> z(std::cos(omega), std::sin(omega));
    const std::complex<double> zInv = 1.0 / z;
    double sumLog = 0.0;
    for (int i = 0; i < 32; ++i)
    {
        const double t = (i + 0.5) / 32.0;
        const double cm1 = -0.5 * t + t * t - 0.5 * t * t * t;
        const double c0 = 1.0 - 2.5 * t * t + 1.5 * t * t * t;
        const double c1 = 0.5 * t + 2.0 * t * t - 1.5 * t * t * t;
        const double c2 = -0.5 * t * t + 0.5 * t * t * t;
        const std::complex<double> h = cm1 * z + c0 + c1 * zInv + c2 * zInv * zInv;
        sumLog += std::log(std::abs(h));
    }
    return static_cast<float>(std::exp(sumLog / 32.0));
}

// The frequency w is on the tan(pi * f / rate) scale, like tL. The result is lowShelfGain at w = 0
// and tends to 1 far above tL; it must describe the same filter as the low coefficients in
// design().
float ReverbLoopLoss::lowShelfMagnitude(float w) const noexcept
{
    const float t4 = tL * tL * tL * tL;
    const float w4 = w * w * w * w;
    const float k2 = lowShelfGain * lowShelfGain;
    return std::sqrt((k2 * t4 + w4) / (t4 + w4));
}

// The mirror case, of first order: 1 at w = 0, tending to highShelfGain far above tH.
float ReverbLoopLoss::highShelfMagnitude(float w) const noexcept
{
    const float w2 = w * w;
    const float t2 = tH * tH;
    const float g2 = highShelfGain * highShelfGain;
    return std::sqrt((g2 * w2 + t2) / (w2 + t2));
}

void ReverbLoopLoss::design(float rate, float delay, float t60, float bassRatio, float highRatio,
                            float compensation) noexcept
{
    const float pi = std::numbers::pi_v<float>;
    if (rate != designRate || !cornersValid)
    {
        // The tangents depend on the rate alone, so they are kept between designs, which run for
        // several lines a tick.
        designRate = rate;
        tL = std::tan(pi * 300.0f / rate);
        tH = std::tan(pi * std::min(0.4f * rate, 4000.0f) / rate);
        wL = std::tan(pi * 160.0f / rate);
        wM = std::tan(pi * 700.0f / rate);
        wH = std::tan(pi * std::min(0.45f * rate, 8000.0f) / rate);
        cornersValid = true;
    }

    // One pass through a line lasts delay / rate seconds and must lose that share of 60 dB, a
    // factor of 1000 over t60. With a delay of 4800 at 48 kHz and a t60 of 2 s, gM is exp(-0.345),
    // about 0.708, or 3 dB for a twentieth of the decay. The lower limit on the times keeps the
    // quotient finite at 0.
    const float b = -kLnThousand * delay / rate;
    const float gM = std::exp(b / std::max(0.001f, t60));
    const float gL = std::exp(b / std::max(0.001f, bassRatio * t60));
    // Dividing by the compensation makes up for the treble that interpolated reads lose. That can
    // lift the target to 1 or above, so it is capped just below 1.
    const float gH = std::min(0.9995f, std::exp(b / std::max(0.001f, highRatio * t60)) / compensation);

    const float tL4 = tL * tL * tL * tL;
    const float wL4 = wL * wL * wL * wL;
    const float tH2 = tH * tH;
    const float wH2 = wH * wH;
    float g = gM;
    highShelfGain = gH / gM;
    // Each shelf also acts at the frequencies where the others are fitted, so the three gains are
    // solved in turn and the round repeated six times. Each k2 and w2 is its magnitude formula
    // solved for the squared gain; where the target asks for more cut than the shelf can give at
    // that frequency, the value would go negative, and the floor keeps the square root real.
    for (int pass = 0; pass < 6; ++pass)
    {
        const float low = gL / (g * highShelfMagnitude(wL));
        const float k2 = std::max(1e-8f, (low * low * (wL4 + tL4) - wL4) / tL4);
        lowShelfGain = std::sqrt(k2);
        const float high = gH / (g * lowShelfMagnitude(wH));
        const float w2 = std::max(1e-8f, (high * high * (wH2 + tH2) - tH2) / wH2);
        highShelfGain = std::sqrt(w2);
        g = gM / (lowShelfMagnitude(wM) * highShelfMagnitude(wM));
    }
    gain = g;

    // Turns the two gains into digital filters. Summing the low coefficients gives a gain of
    // lowShelfGain at 0 Hz, and alternating their signs gives 1 at half the rate; the high filter
    // gives 1 and highShelfGain at the same two points.
    const float k = lowShelfGain;
    const float sqrt2 = 1.4142135f;
    const float sqrt2k = std::sqrt(2.0f * k);
    const float t2 = tL * tL;
    const float a0 = 1.0f + sqrt2 * tL + t2;
    lowB0 = (1.0f + sqrt2k * tL + k * t2) / a0;
    lowB1 = (2.0f * k * t2 - 2.0f) / a0;
    lowB2 = (1.0f - sqrt2k * tL + k * t2) / a0;
    lowA1 = (2.0f * t2 - 2.0f) / a0;
    lowA2 = (1.0f - sqrt2 * tL + t2) / a0;

    const float w = highShelfGain;
    highB0 = (w + tH) / (1.0f + tH);
    highB1 = (tH - w) / (1.0f + tH);
    highA1 = (tH - 1.0f) / (1.0f + tH);
}

void ReverbLoopLoss::clearState() noexcept
{
    lowX1 = lowX2 = lowY1 = lowY2 = 0.0f;
    highX1 = highY1 = 0.0f;
}

float ReverbLoopLoss::process(float x) noexcept
{
    // The low shelf feeds the high shelf, and the overall gain is applied last, outside the stored
    // states. Each older state is overwritten before the newer one, or the two-sample history
    // would be lost.
    const float low = flush(lowB0 * x + lowB1 * lowX1 + lowB2 * lowX2 - lowA1 * lowY1 - lowA2 * lowY2);
    lowX2 = lowX1;
    lowX1 = x;
    lowY2 = lowY1;
    lowY1 = low;
    const float high = flush(highB0 * low + highB1 * highX1 - highA1 * highY1);
    highX1 = low;
    highY1 = high;
    return gain * high;
}

void ReverbLateNetwork::prepare(double rate)
{
    sampleRate = static_cast<float>(rate);
    const double r = std::min(rate, 192000.0);
    // The longest delay is 0.4 s, and rates above 192 kHz get no more samples than 192 kHz does.
    // At 48 kHz that is 19200; with 8 spare slots for the points around a read it rounds up to
    // 32768, a power of two, so that masking can wrap the indices.
    maxDelay = std::floor(0.4f * static_cast<float>(r));
    lineLength = std::bit_ceil(static_cast<std::size_t>(maxDelay) + 8);
    lineMask = lineLength - 1;
    buffer.assign(lineLength * kLines, 0.0f);
    fadeIncrement = static_cast<float>(1.0 / (0.2 * rate));
    powerSmoothing = static_cast<float>(1.0 - std::exp(-1.0 / (0.01 * rate)));
    interpolationGain = reverbInterpolationGain(rate);
    reset();
}

// Clearing initialised makes the next controlTick() take its lengths at once and design every
// line. The lanes are dropped without giveLossLanes(), which would put old states back over the
// cleared ones. Phases start evenly spread and the random state is fixed, so each run after a
// reset wanders alike.
void ReverbLateNetwork::reset() noexcept
{
    std::fill(buffer.begin(), buffer.end(), 0.0f);
    writeIndex = 0;
    aheadValid = false;
    fading = false;
    fadePosition = 0.0f;
    powerA.fill(0.0f);
    powerB.fill(0.0f);
    powerAB.fill(0.0f);
    for (auto& l : loss)
        l.clearState();
    lanesHoldLoss = false;
    initialised = false;
    for (int j = 0; j < kLines; ++j)
        lfoPhases[static_cast<std::size_t>(j)] = static_cast<float>(j) / kLines;
    lfoOffsets.fill(0.0f);
    lfoSteps.fill(0.0f);
    lfoRates.fill(1.0f);
    randomState = 625341585u;
    designCursor = 0;
    lossDirty.fill(true);
}

void ReverbLateNetwork::controlTick(const Settings& s) noexcept
{
    // Crossfeed turns the two groups of lines into each other: 0 keeps them apart, 1 is an eighth
    // of a turn with both factors 0.7071. A rotation keeps the total energy at any setting.
    const float theta = std::clamp(s.crossfeed, 0.0f, 1.0f) * kQuarterPi;
    rotationCos = std::cos(theta);
    rotationSin = std::sin(theta);

    if (s.t60 != lastT60 || s.bassRatio != lastBassRatio || s.highRatio != lastHighRatio)
        lossDirty.fill(true);

    const float depth = std::max(0.0f, s.modDepth);
    LineFloats targets{};
    bool changed = false;
    float relative = 0.0f;
    float absolute = 0.0f;
    for (std::size_t j = 0; j < kLines; ++j)
    {
        // The upper limit leaves room for the modulation depth and the neighbouring points inside
        // the longest delay.
        const float d = s.delays[j] < 4.0f ? 4.0f : std::min(s.delays[j], maxDelay - depth - 4.0f);
        // The rounding of an unchanged length is the one of the tick before.
        targets[j] = initialised && d == lastTargets[j] ? roundedTargets[j] : std::round(d);
        roundedTargets[j] = targets[j];
        if (!initialised)
        {
            // On the first tick nothing sounds yet, so the lengths are adopted without a fade.
            currentDelays[j] = targets[j];
            lastTargets[j] = d;
        }
        if (d != lastTargets[j])
            changed = true;
        lastTargets[j] = d;
        const float move = std::fabs(targets[j] - currentDelays[j]);
        relative = std::max(relative, move / currentDelays[j]);
        absolute = std::max(absolute, move);
    }
    // While targets keep moving, only a change of 3 % or more starts a fade; once they hold still,
    // any line off by more than half a sample does. From 1000 samples, a target moving through
    // 1020 waits and fades on the first tick it stays there. During a fade new targets only update
    // the records, and a fade to them can follow when it ends.
    if (!fading && (changed ? relative >= 0.03f : absolute > 0.5f))
    {
        nextDelays = targets;
        powerA.fill(0.0f);
        powerB.fill(0.0f);
        powerAB.fill(0.0f);
        fading = true;
        fadePosition = 0.0f;
    }

    // Adopted lengths are whole samples, so without modulation the reads fall on stored samples
    // and lose nothing, and no correction is due.
    const float compensation = s.modDepth > 0.0f ? interpolationGain : 1.0f;
    if (compensation != lastCompensation)
    {
        lastCompensation = compensation;
        lossDirty.fill(true);
    }

    const auto designLine = [&](std::size_t j)
    {
        // Filter states may live in the lanes at this point. They have to return to loss[] before
        // its coefficients change, because the lanes are refilled from loss[] at the end of the
        // tick and would otherwise restart from old states.
        giveLossLanes();
        loss[j].design(sampleRate, currentDelays[j], s.t60, s.bassRatio, s.highRatio, compensation);
        designedDelays[j] = currentDelays[j];
        lossDirty[j] = false;
    };
    if (!initialised)
    {
        for (std::size_t j = 0; j < kLines; ++j)
            designLine(j);
    }
    else
    {
        // Looks at four lines a tick, so a change reaches all sixteen within four ticks and the
        // cost of design() is spread. A line is redone when its settings changed or its length
        // moved by more than a quarter sample.
        for (int k = 0; k < 4; ++k)
        {
            const auto j = static_cast<std::size_t>((designCursor + k) % kLines);
            if (lossDirty[j] || std::fabs(currentDelays[j] - designedDelays[j]) > 0.25f)
                designLine(j);
        }
    }
    designCursor = (designCursor + 4) % kLines;

    for (std::size_t j = 0; j < kLines; ++j)
    {
        // The phase moves by a whole tick of 32 samples. Each line draws a new speed when its
        // cycle wraps, so the lines drift apart instead of repeating one pattern; the phase itself
        // carries on without a jump.
        lfoPhases[j] += s.modRate * 32.0f * lfoRates[j] / sampleRate;
        if (lfoPhases[j] >= 1.0f)
        {
            lfoPhases[j] -= 1.0f;
            lfoRates[j] = drawRate(randomState);
        }
        // Measured from where the offset really stands, so a change of depth glides in over the
        // tick and rounding does not pile up.
        lfoSteps[j] = (std::sin(kTwoPi * lfoPhases[j]) * depth - lfoOffsets[j]) / 32.0f;
    }

    lastT60 = s.t60;
    lastBassRatio = s.bassRatio;
    lastHighRatio = s.highRatio;
    initialised = true;
    // Depends on the lengths, the fade and the offset steps set above, so it has to come after
    // them.
    readLinesAhead();
    // The lanes keep their coefficients and states from tick to tick until a design changes one.
    if (!useLanes)
        giveLossLanes();
    else if (!lanesHoldLoss)
        takeLossLanes();
}

void ReverbLateNetwork::takeLossLanes() noexcept
{
    LossLanes& l = lossLanes;
    for (std::size_t g = 0; g < 4; ++g)
    {
        const auto lane = [&](float ReverbLoopLoss::*field) noexcept
        {
            return FloatLanes{loss[4 * g].*field, loss[4 * g + 1].*field, loss[4 * g + 2].*field,
                              loss[4 * g + 3].*field};
        };
        l.lowB0[g] = lane(&ReverbLoopLoss::lowB0);
        l.lowB1[g] = lane(&ReverbLoopLoss::lowB1);
        l.lowB2[g] = lane(&ReverbLoopLoss::lowB2);
        l.lowA1[g] = lane(&ReverbLoopLoss::lowA1);
        l.lowA2[g] = lane(&ReverbLoopLoss::lowA2);
        l.highB0[g] = lane(&ReverbLoopLoss::highB0);
        l.highB1[g] = lane(&ReverbLoopLoss::highB1);
        l.highA1[g] = lane(&ReverbLoopLoss::highA1);
        l.gain[g] = lane(&ReverbLoopLoss::gain);
        l.lowX1[g] = lane(&ReverbLoopLoss::lowX1);
        l.lowX2[g] = lane(&ReverbLoopLoss::lowX2);
        l.lowY1[g] = lane(&ReverbLoopLoss::lowY1);
        l.lowY2[g] = lane(&ReverbLoopLoss::lowY2);
        l.highX1[g] = lane(&ReverbLoopLoss::highX1);
        l.highY1[g] = lane(&ReverbLoopLoss::highY1);
    }
    lanesHoldLoss = true;
}

void ReverbLateNetwork::giveLossLanes() noexcept
{
    // Without this check a second call would overwrite newer states in loss[] with old lane
    // values. Only states are copied back, since the lanes do not alter coefficients.
    if (!lanesHoldLoss)
        return;
    const LossLanes& l = lossLanes;
    for (std::size_t j = 0; j < kLines; ++j)
    {
        const std::size_t g = j / 4;
        const auto k = static_cast<int>(j % 4);
        ReverbLoopLoss& line = loss[j];
        line.lowX1 = l.lowX1[g][k];
        line.lowX2 = l.lowX2[g][k];
        line.lowY1 = l.lowY1[g][k];
        line.lowY2 = l.lowY2[g][k];
        line.highX1 = l.highX1[g][k];
        line.highY1 = l.highY1[g][k];
    }
    lanesHoldLoss = false;
}

// Fetches all delayed samples of the coming tick at once, which works as long as no read reaches a
// sample the tick itself will write. If one does, the function returns with aheadValid false and
// process() reads sample by sample instead.
ZAVRIN_WIDE_CLONES void ReverbLateNetwork::readLinesAhead() noexcept
{
    aheadValid = false;
    aheadIndex = 0;
    if (!readAhead)
        return;

    // How many samples of this tick the running fade covers: those read both lengths; after it
    // ends the new lengths are the current ones.
    int fadeCount = 0;
    if (fading)
    {
        // Adds up the position just as process() does, so rounding ends both counts on the same
        // sample.
        float position = fadePosition;
        while (fadeCount < kTick)
        {
            ++fadeCount;
            position += fadeIncrement;
            if (position >= 1.0f)
                break;
        }
    }

    // One line's reads at `delay` plus the wandering offsets, for samples first..last - 1 of the
    // tick; false when one of them would reach a sample of the tick.
    const auto readRun = [this](std::size_t j, float delay, const TickFloats& offsets, int first, int last,
                                TickFloats& out) noexcept
    {
        // A fade that covers the whole tick leaves an empty run for the part after it.
        if (first >= last)
            return true;
        const float* x = buffer.data() + j * lineLength;
        // The four-point read of readLine, with t the fraction and xm1..x2 the samples n - 1..n + 2 back.
        const auto cubic = [](float tk, float xm1, float x0, float x1, float x2) noexcept
        {
            return x0 + tk * 0.5f * (x1 - xm1) + tk * tk * (xm1 - 2.5f * x0 + 2.0f * x1 - 0.5f * x2) +
                   tk * tk * tk * (0.5f * (x2 - xm1) + 1.5f * (x0 - x1));
        };
        // The offsets move one way through the tick, so a whole sample equal at both ends is the
        // whole sample of every read: the four points of consecutive reads are then consecutive.
        const float floorFirst = std::floor(delay + offsets[static_cast<std::size_t>(first)]);
        const float floorLast = std::floor(delay + offsets[static_cast<std::size_t>(last - 1)]);
        if (floorFirst == floorLast)
        {
            const auto n = static_cast<std::ptrdiff_t>(floorFirst);
            // The newest point for the last sample lies n - 1 back and must fall before the tick.
            // If last is 32, n has to be at least 33.
            if (n - 1 <= static_cast<std::ptrdiff_t>(last - 1))
                return false;
            // line[m] is the sample n + 2 - m back from sample `first`.
            std::array<float, kTick + 3> line;
            // The subtraction may wrap below zero; as the length is a power of two, the mask still
            // gives the right slot. With writeIndex 10, first 0, n 100 and a length of 32768, 10 -
            // 102 becomes slot 32676.
            const std::size_t start = (writeIndex + static_cast<std::size_t>(first) - static_cast<std::size_t>(n + 2)) & lineMask;
            const auto count = static_cast<std::size_t>(last - first);
            if (start + count + 3 <= lineLength)
                std::copy(x + start, x + start + count + 3, line.begin());
            else
                for (std::size_t m = 0; m < count + 3; ++m)
                    line[m] = x[(start + m) & lineMask];
            for (std::size_t m = 0; m < count; ++m)
            {
                const std::size_t k = m + static_cast<std::size_t>(first);
                out[k] = cubic((delay + offsets[k]) - floorFirst, line[m + 3], line[m + 2], line[m + 1], line[m]);
            }
            return true;
        }
        // Here the whole-sample part changes within the run, so the points are gathered one by
        // one. Keeping the arithmetic in a loop of its own leaves it free of masked lookups.
        TickFloats t{};
        TickFloats xm1{};
        TickFloats x0{};
        TickFloats x1{};
        TickFloats x2{};
        for (int k = first; k < last; ++k)
        {
            const auto at = static_cast<std::size_t>(k);
            const float position = delay + offsets[at];
            const float floorP = std::floor(position);
            const auto n = static_cast<std::ptrdiff_t>(floorP);
            // The newest sample read, n - 1 back from sample k, must be older than the tick.
            if (n - 1 <= static_cast<std::ptrdiff_t>(k))
                return false;
            t[at] = position - floorP;
            const std::size_t w = writeIndex + at;
            xm1[at] = x[(w - static_cast<std::size_t>(n - 1)) & lineMask];
            x0[at] = x[(w - static_cast<std::size_t>(n)) & lineMask];
            x1[at] = x[(w - static_cast<std::size_t>(n + 1)) & lineMask];
            x2[at] = x[(w - static_cast<std::size_t>(n + 2)) & lineMask];
        }
        for (std::size_t k = static_cast<std::size_t>(first); k < static_cast<std::size_t>(last); ++k)
            out[k] = cubic(t[k], xm1[k], x0[k], x1[k], x2[k]);
        return true;
    };

    // Every line's reads of this tick asked of memory at once, before the first of them is needed,
    // so that their waits overlap instead of following one another line by line.
    for (std::size_t j = 0; j < kLines; ++j)
    {
        const float* x = buffer.data() + j * lineLength;
        const auto n = static_cast<std::ptrdiff_t>(std::floor(currentDelays[j] + lfoOffsets[j]));
        const std::size_t start = writeIndex - static_cast<std::size_t>(n + 2);
        // Sixteen floats are 64 bytes, a common cache line size. The extra request after the loop
        // covers the last point when the run does not start on a line boundary.
        for (std::size_t m = 0; m < static_cast<std::size_t>(kTick + 3); m += 16)
            __builtin_prefetch(x + ((start + m) & lineMask));
        __builtin_prefetch(x + ((start + static_cast<std::size_t>(kTick + 2)) & lineMask));
    }

    // The wandering offsets of every sample of the tick, stepped with the lines in lanes
    // (byTime[k][j]), then turned over to one run per line (offsets[j][k]).
    std::array<LineFloats, kTick> byTime;
    // Steps before storing and adds the step over and over instead of multiplying, which matches
    // the order and rounding in process().
    LineFloats offset = lfoOffsets;
    for (std::size_t k = 0; k < static_cast<std::size_t>(kTick); ++k)
    {
        for (std::size_t j = 0; j < kLines; ++j)
            offset[j] += lfoSteps[j];
        byTime[k] = offset;
    }
    std::array<TickFloats, kLines> lineOffsets;
    for (std::size_t j = 0; j < kLines; j += 4)
        for (std::size_t k = 0; k < static_cast<std::size_t>(kTick); k += 4)
            turnOver4(byTime[k].data() + j, kLines, lineOffsets[j].data() + k, kTick);

    for (std::size_t j = 0; j < kLines; ++j)
    {
        const TickFloats& offsets = lineOffsets[j];
        if (!fading)
        {
            if (!readRun(j, currentDelays[j], offsets, 0, kTick, aheadCurrent[j]))
                return;
            continue;
        }
        // Samples after the fade read the new length into aheadCurrent, because process() will
        // have made it the current one by then.
        if (!readRun(j, currentDelays[j], offsets, 0, fadeCount, aheadCurrent[j]) ||
            !readRun(j, nextDelays[j], offsets, fadeCount, kTick, aheadCurrent[j]))
            return;
        // process() skips lines whose length stays the same, so aheadNext is left unfilled for
        // them.
        if (nextDelays[j] != currentDelays[j] && !readRun(j, nextDelays[j], offsets, 0, fadeCount, aheadNext[j]))
            return;
    }
    aheadValid = true;
}

float ReverbLateNetwork::readLine(int line, float position) const noexcept
{
    const float* x = buffer.data() + static_cast<std::size_t>(line) * lineLength;
    // The position must be at least 2. At n = 1 the nearest point would be the slot about to be
    // written, which still holds the oldest sample of the line.
    const float floorP = std::floor(position);
    const auto n = static_cast<std::ptrdiff_t>(floorP);
    const float t = position - floorP;
    // x[k] is the sample written k samples ago; the current sample is not written yet.
    const auto at = [&](std::ptrdiff_t k)
    { return x[(writeIndex - static_cast<std::size_t>(k)) & lineMask]; };
    const float xm1 = at(n - 1);
    const float x0 = at(n);
    const float x1 = at(n + 1);
    const float x2 = at(n + 2);
    return x0 + t * 0.5f * (x1 - xm1) + t * t * (xm1 - 2.5f * x0 + 2.0f * x1 - 0.5f * x2) +
           t * t * t * (0.5f * (x2 - xm1) + 1.5f * (x0 - x1));
}

ZAVRIN_WIDE_CLONES void ReverbLateNetwork::process(float inL, float inR, float& outL, float& outR) noexcept
{
    LineFloats a{};
    // A tick with more samples than read ahead (the owners' ticks are as long) reads the rest here.
    const bool ahead = aheadValid && aheadIndex < kTick;
    const auto k = static_cast<std::size_t>(aheadIndex);
    if (ahead)
    {
        ++aheadIndex;
        // The offsets advance even though the reads are already done, because the next
        // controlTick() and any later direct read start from them.
        for (std::size_t j = 0; j < kLines; ++j)
        {
            lfoOffsets[j] += lfoSteps[j];
            a[j] = aheadCurrent[j][k];
        }
    }
    else
    {
        for (std::size_t j = 0; j < kLines; ++j)
        {
            lfoOffsets[j] += lfoSteps[j];
            a[j] = readLine(static_cast<int>(j), currentDelays[j] + lfoOffsets[j]);
        }
    }

    if (fading)
    {
        const float f = fadePosition;
        for (std::size_t j = 0; j < kLines; ++j)
        {
            if (nextDelays[j] == currentDelays[j])
                continue;
            const float b =
                ahead ? aheadNext[j][k] : readLine(static_cast<int>(j), nextDelays[j] + lfoOffsets[j]);
            // Squares of a quiet tail would sink into the subnormal range.
            powerA[j] = flush(powerA[j] + (a[j] * a[j] - powerA[j]) * powerSmoothing);
            powerB[j] = flush(powerB[j] + (b * b - powerB[j]) * powerSmoothing);
            powerAB[j] = flush(powerAB[j] + (a[j] * b - powerAB[j]) * powerSmoothing);
            // The expected power of the plain blend, from the smoothed powers of both reads and
            // their product. For unrelated reads of power 1 at f = 0.5 it is 0.5, so norm becomes
            // 1.414 and fills the dip; for identical reads it is 1 and norm stays 1. Below 1e-12
            // the ratio would mean nothing, so it is not used.
            const float d =
                2.0f * f * (1.0f - f) * powerAB[j] + (1.0f - f) * (1.0f - f) * powerA[j] + f * f * powerB[j];
            const float norm =
                d <= 1e-12f
                    ? 1.0f
                    : std::clamp(std::sqrt((powerA[j] * (1.0f - f) + powerB[j] * f) / d), 1.0f, 1.4142135f);
            a[j] = (a[j] + (b - a[j]) * f) * norm;
        }
        fadePosition += fadeIncrement;
        if (fadePosition >= 1.0f)
        {
            // Every line switches together, and the faded reads already equal the new ones to
            // within one increment, so there is no audible step.
            currentDelays = nextDelays;
            fading = false;
            fadePosition = 0.0f;
        }
    }

    // Tapped from the reads before damping and mixing, left from the first eight lines and right
    // from the last eight.
    outL = (a[0] + a[1] - a[2] + a[3] - a[4] - a[5] + a[6] - a[7]) * kHalfSqrtHalf;
    outR = (a[8] + a[9] - a[10] + a[11] - a[12] - a[13] + a[14] - a[15]) * kHalfSqrtHalf;

    if (lanesHoldLoss)
        feedBackInLanes(a, inL, inR);
    else
        feedBack(a, inL, inR);
}

// Closes the loop for one sample: damp each line, mix within each group of eight, rotate the
// groups into each other, add the input and write. Both mixing steps keep the energy, so the decay
// is set by the loss filters alone. process() calls it after the reads, since it overwrites the
// oldest slot and moves writeIndex.
void ReverbLateNetwork::feedBack(const LineFloats& a, float inL, float inR) noexcept
{
    LineFloats y{};
    for (std::size_t j = 0; j < kLines; ++j)
        y[j] = loss[j].process(a[j]);
    hadamard8(y.data());
    hadamard8(y.data() + 8);

    for (std::size_t k = 0; k < 8; ++k)
    {
        const float hA = y[k];
        const float hB = y[k + 8];
        const float nA = rotationCos * hA + rotationSin * hB;
        const float nB = rotationCos * hB - rotationSin * hA;
        buffer[k * lineLength + writeIndex] = flush(nA + kInputSigns[k] * inL * kHalfSqrtHalf);
        buffer[(k + 8) * lineLength + writeIndex] = flush(nB + kInputSigns[k] * inR * kHalfSqrtHalf);
    }
    writeIndex = (writeIndex + 1) & lineMask;
}

// Does the work of feedBack() and ReverbLoopLoss::process() four lines at a time on the states in
// lossLanes, so it may run only while lanesHoldLoss is set. A change to the filter, the mixing or
// the input signs has to be made in processTick() too.
ZAVRIN_WIDE_CLONES void ReverbLateNetwork::feedBackInLanes(const LineFloats& a, float inL, float inR) noexcept
{
    // Lanes g = 0, 1 hold lines 0..7 (group A), g = 2, 3 lines 8..15 (group B).
    LossLanes& l = lossLanes;
    std::array<FloatLanes, 4> y{};
    for (std::size_t g = 0; g < 4; ++g)
    {
        const FloatLanes x = loadLanes(a.data() + 4 * g);
        const FloatLanes low = flushLanes(l.lowB0[g] * x + l.lowB1[g] * l.lowX1[g] + l.lowB2[g] * l.lowX2[g] -
                                          l.lowA1[g] * l.lowY1[g] - l.lowA2[g] * l.lowY2[g]);
        l.lowX2[g] = l.lowX1[g];
        l.lowX1[g] = x;
        l.lowY2[g] = l.lowY1[g];
        l.lowY1[g] = low;
        const FloatLanes high = flushLanes(l.highB0[g] * low + l.highB1[g] * l.highX1[g] - l.highA1[g] * l.highY1[g]);
        l.highX1[g] = low;
        l.highY1[g] = high;
        y[g] = l.gain[g] * high;
    }
    hadamard8Lanes(y[0], y[1]);
    hadamard8Lanes(y[2], y[3]);

    const FloatLanes c = splatLanes(rotationCos);
    const FloatLanes s = splatLanes(rotationSin);
    const FloatLanes scale = splatLanes(kHalfSqrtHalf);
    const FloatLanes left = splatLanes(inL);
    const FloatLanes right = splatLanes(inR);
    for (std::size_t g = 0; g < 2; ++g)
    {
        const FloatLanes signs = loadLanes(kInputSigns.data() + 4 * g);
        const FloatLanes hA = y[g];
        const FloatLanes hB = y[g + 2];
        const FloatLanes nA = flushLanes(c * hA + s * hB + signs * left * scale);
        const FloatLanes nB = flushLanes(c * hB - s * hA + signs * right * scale);
        for (std::size_t k = 0; k < 4; ++k)
        {
            buffer[(4 * g + k) * lineLength + writeIndex] = nA[static_cast<int>(k)];
            buffer[(4 * g + k + 8) * lineLength + writeIndex] = nB[static_cast<int>(k)];
        }
    }
    writeIndex = (writeIndex + 1) & lineMask;
}

} // namespace zavrin

namespace zavrin
{

ZAVRIN_WIDE_CLONES void ReverbLateNetwork::processTick(const float* inL, const float* inR, float* outL,
                                                       float* outR) noexcept
{
    // The route below needs a whole unread tick, no fade, since it has no crossfade, and filter
    // states in the lanes. Otherwise process() does the same steps one sample at a time. Because
    // aheadValid means no read depends on a write of this tick, all outputs can be formed first
    // and all line writes stored last.
    if (!tickInLanes || !aheadValid || aheadIndex != 0 || fading || !lanesHoldLoss)
    {
        for (std::size_t k = 0; k < static_cast<std::size_t>(kTick); ++k)
            process(inL[k], inR[k], outL[k], outR[k]);
        return;
    }
    // Marks the reads as used up, so any further sample before the next controlTick() reads the
    // lines directly.
    aheadIndex = kTick;
    // Repeats the additions that process() would make, so the offsets end with the same rounding
    // on either route.
    for (std::size_t k = 0; k < static_cast<std::size_t>(kTick); ++k)
        for (std::size_t j = 0; j < kLines; ++j)
            lfoOffsets[j] += lfoSteps[j];

    const std::array<TickFloats, kLines>& a = aheadCurrent;
    for (std::size_t k = 0; k < static_cast<std::size_t>(kTick); ++k)
    {
        outL[k] = (a[0][k] + a[1][k] - a[2][k] + a[3][k] - a[4][k] - a[5][k] + a[6][k] - a[7][k]) * kHalfSqrtHalf;
        outR[k] =
            (a[8][k] + a[9][k] - a[10][k] + a[11][k] - a[12][k] - a[13][k] + a[14][k] - a[15][k]) * kHalfSqrtHalf;
    }

    // Group A (lines 0..7) in the first vector of each pair, group B (8..15) in the second: the
    // lanes of lossLanes two at a time.
    LossLanes& l = lossLanes;
    // The four vectors of a field lie next to each other, so one eight-lane load starting at
    // element 2 * group covers two of them.
    const auto pair = [](const std::array<FloatLanes, 4>& v, std::size_t group) noexcept
    { return loadLanes8(v.data() + 2 * group); };
    const FloatLanes8 lowB0[2] = {pair(l.lowB0, 0), pair(l.lowB0, 1)};
    const FloatLanes8 lowB1[2] = {pair(l.lowB1, 0), pair(l.lowB1, 1)};
    const FloatLanes8 lowB2[2] = {pair(l.lowB2, 0), pair(l.lowB2, 1)};
    const FloatLanes8 lowA1[2] = {pair(l.lowA1, 0), pair(l.lowA1, 1)};
    const FloatLanes8 lowA2[2] = {pair(l.lowA2, 0), pair(l.lowA2, 1)};
    const FloatLanes8 highB0[2] = {pair(l.highB0, 0), pair(l.highB0, 1)};
    const FloatLanes8 highB1[2] = {pair(l.highB1, 0), pair(l.highB1, 1)};
    const FloatLanes8 highA1[2] = {pair(l.highA1, 0), pair(l.highA1, 1)};
    const FloatLanes8 gain[2] = {pair(l.gain, 0), pair(l.gain, 1)};
    // The states are worked on in local copies during the tick and stored back after the loop; the
    // coefficients stay constant and need no way back.
    FloatLanes8 lowX1[2] = {pair(l.lowX1, 0), pair(l.lowX1, 1)};
    FloatLanes8 lowX2[2] = {pair(l.lowX2, 0), pair(l.lowX2, 1)};
    FloatLanes8 lowY1[2] = {pair(l.lowY1, 0), pair(l.lowY1, 1)};
    FloatLanes8 lowY2[2] = {pair(l.lowY2, 0), pair(l.lowY2, 1)};
    FloatLanes8 highX1[2] = {pair(l.highX1, 0), pair(l.highX1, 1)};
    FloatLanes8 highY1[2] = {pair(l.highY1, 0), pair(l.highY1, 1)};

    const FloatLanes8 c = splatLanes8(rotationCos);
    const FloatLanes8 s = splatLanes8(rotationSin);
    const FloatLanes8 scale = splatLanes8(kHalfSqrtHalf);
    const FloatLanes8 signs = loadLanes8(kInputSigns.data());
    // Each sample's sixteen line writes, put into the lines after the tick.
    std::array<LineFloats, kTick> writes;
    // The reads by sample: reads[k][j] = a[j][k].
    std::array<LineFloats, kTick> reads;
    // Filtering needs the sixteen lines of one sample side by side, whereas the reads lie line by
    // line, so they are turned in 4 x 4 blocks. This needs kTick to be a multiple of 4.
    for (std::size_t j = 0; j < kLines; j += 4)
        for (std::size_t k = 0; k < static_cast<std::size_t>(kTick); k += 4)
            turnOver4(a[j].data() + k, kTick, reads[k].data() + j, kLines);
    for (std::size_t k = 0; k < static_cast<std::size_t>(kTick); ++k)
    {
        FloatLanes8 y[2];
        for (std::size_t g = 0; g < 2; ++g)
        {
            const FloatLanes8 x = loadLanes8(reads[k].data() + 8 * g);
            const FloatLanes8 low = flushLanes8(lowB0[g] * x + lowB1[g] * lowX1[g] + lowB2[g] * lowX2[g] -
                                                lowA1[g] * lowY1[g] - lowA2[g] * lowY2[g]);
            lowX2[g] = lowX1[g];
            lowX1[g] = x;
            lowY2[g] = lowY1[g];
            lowY1[g] = low;
            const FloatLanes8 high = flushLanes8(highB0[g] * low + highB1[g] * highX1[g] - highA1[g] * highY1[g]);
            highX1[g] = low;
            highY1[g] = high;
            y[g] = hadamard8Lanes8(gain[g] * high);
        }
        const FloatLanes8 left = splatLanes8(inL[k]);
        const FloatLanes8 right = splatLanes8(inR[k]);
        storeLanes8(writes[k].data(), flushLanes8(c * y[0] + s * y[1] + signs * left * scale));
        storeLanes8(writes[k].data() + 8, flushLanes8(c * y[1] - s * y[0] + signs * right * scale));
    }

    const auto keep = [](std::array<FloatLanes, 4>& v, const FloatLanes8 (&from)[2]) noexcept
    {
        storeLanes8(v.data(), from[0]);
        storeLanes8(v.data() + 2, from[1]);
    };
    // The lanes remain the owner of the states, so the next tick or giveLossLanes() must find the
    // values reached here.
    keep(l.lowX1, lowX1);
    keep(l.lowX2, lowX2);
    keep(l.lowY1, lowY1);
    keep(l.lowY2, lowY2);
    keep(l.highX1, highX1);
    keep(l.highY1, highY1);

    // If the tick fits before the end of the ring, whole blocks are turned straight into the
    // lines. Otherwise each index is masked: at slot 32766 of 32768, two samples go to the end and
    // the rest from slot 0 on.
    if (writeIndex + static_cast<std::size_t>(kTick) <= lineLength)
        for (std::size_t j = 0; j < kLines; j += 4)
            for (std::size_t k = 0; k < static_cast<std::size_t>(kTick); k += 4)
                turnOver4(writes[k].data() + j, kLines, buffer.data() + j * lineLength + writeIndex + k, lineLength);
    else
        for (std::size_t j = 0; j < kLines; ++j)
        {
            float* line = buffer.data() + j * lineLength;
            for (std::size_t k = 0; k < static_cast<std::size_t>(kTick); ++k)
                line[(writeIndex + k) & lineMask] = writes[k][j];
        }
    writeIndex = (writeIndex + static_cast<std::size_t>(kTick)) & lineMask;
}

} // namespace zavrin
