#include "engine/effects/SaturationFx.h"

// The eight-lane tanh and helpers are always inlined into the clones that use them, so no call
// ever passes a 256-bit vector and the ABI GCC warns about never comes into play.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

#include "engine/core/LaneTanh.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <type_traits>

namespace zavrin
{

namespace
{

using sympathetic::flushTiny;
using sympathetic::kButterworthK;
using sympathetic::svfCoefficientsAt;
using sympathetic::svfHighpass;
using sympathetic::svfStep;

constexpr float kSplitHz = 23.0f;
constexpr float kToneOnePoleHz = 2000.0f;
constexpr float kToneLowpassHz = 20000.0f;

// Coefficient G = g / (1 + g) of a trapezoidal one-pole at `hz`.
float onePoleCoef(float hz, float rate)
{
    const float g = std::tan(std::numbers::pi_v<float> * hz / rate);
    return g / (1.0f + g);
}

// Trapezoidal one-pole low-pass step.
float onePoleStep(float coef, float& state, float input)
{
    const float v = (input - state) * coef;
    const float out = state + v;
    state = flushTiny(out + v);
    return out;
}

float lerp(float a, float b, float t)
{
    return a + (b - a) * t;
}

// Index and fraction of a 0..1 position on a five-point table.
void tablePosition(float position01, int& index, float& fraction)
{
    const float scaled = 4.0f * std::clamp(position01, 0.0f, 1.0f);
    index = std::min(static_cast<int>(std::floor(scaled)), 3);
    fraction = scaled - static_cast<float>(index);
}

std::size_t at(int i)
{
    return static_cast<std::size_t>(i);
}

FloatLanes absLanes(FloatLanes v)
{
    return std::bit_cast<FloatLanes>(std::bit_cast<IntLanes>(v) & 0x7fffffff);
}

// std::max(a, b) of each lane: b where a < b, else a.
FloatLanes maxLanes(FloatLanes a, FloatLanes b)
{
    return a < b ? b : a;
}

// flushTiny of each lane (a NaN passes).
FloatLanes flushTinyLanes(FloatLanes v)
{
    return absLanes(v) < sympathetic::kStateFloor ? FloatLanes{} : v;
}

} // namespace

void SaturationFx::Channel::clearState() noexcept
{
    firstInterpolator.reset();
    secondInterpolator.reset();
    dryFirst.reset();
    drySecond.reset();
    wetFirst.reset();
    wetSecond.reset();
    splitState = {};
    toneLowpassState = {};
    toneOnePoleState = 0.0f;
    tightState = 0.0f;
    dcInPrevious = 0.0f;
    dcOutPrevious = 0.0f;
    envelope = 0.0f;
}

SaturationFx::SaturationFx() noexcept : shapeWide(laneTanhWideAvailable())
{
    prepare(48000.0);
    drive = {};
}

void SaturationFx::prepare(double newSampleRate) noexcept
{
    fourTimes = newSampleRate <= 50000.0;
    sampleRate = static_cast<float>(newSampleRate);
    oversampledRate = (fourTimes ? 4.0f : 2.0f) * sampleRate;

    for (Channel& ch : channels)
    {
        ch.split =
            svfCoefficientsAt(std::min(0.49f * oversampledRate, kSplitHz), oversampledRate, kButterworthK);
        ch.toneLowpass =
            svfCoefficientsAt(std::min(0.49f * sampleRate, kToneLowpassHz), sampleRate, kButterworthK);
        ch.toneOnePoleCoef = onePoleCoef(std::min(0.49f * sampleRate, kToneOnePoleHz), sampleRate);
    }
    toneCache.valid = false;
    harmonics.valid = false;
    tight.valid = false;

    dcCoeff = std::exp(-2.0f * std::numbers::pi_v<float> * 10.0f / sampleRate);
    envRelease = std::exp(-3.0f / (0.02f * oversampledRate));
    runFadeStep = 1.0f / (0.005f * sampleRate);
    silenceLimit = static_cast<int>(0.5 * newSampleRate);
    sympathize.prepare(newSampleRate, 32);

    clearFilters();
    running = false;
    runFade = 0.0f;
    silentSamples = 0;
    sympathize.reset();
}

void SaturationFx::reset() noexcept
{
    clearFilters();
    running = false;
    runFade = 0.0f;
    silentSamples = 0;
    sympathize.reset();
}

void SaturationFx::clearFilters() noexcept
{
    for (Channel& ch : channels)
        ch.clearState();
    for (StereoHalfband* f :
         {&firstUp, &secondUp, &dryFirstDown, &drySecondDown, &wetFirstDown, &wetSecondDown})
        f->reset();
}

void SaturationFx::updateLimits() noexcept
{
    bias = biasScale * biasBase;
    // Below the centre of the harmonics control the bias moves with it; above, it stays put and
    // its tanh is kept.
    if (std::bit_cast<std::uint32_t>(bias) != std::bit_cast<std::uint32_t>(biasTanhOf))
    {
        biasTanh = std::tanh(bias);
        biasTanhOf = bias;
    }
    limitPos = 2.0f * postGain * (1.0f - biasTanh);
    limitNeg = 2.0f * postGain * (1.0f + biasTanh);
}

void SaturationFx::updateTightMakeup() noexcept
{
    int row = 0;
    float rowFraction = 0.0f;
    int column = 0;
    float columnFraction = 0.0f;
    tablePosition(drive.value, row, rowFraction);
    tablePosition(tight.value, column, columnFraction);
    const auto& table = kTightCompensation;
    const float upper = lerp(table[at(row)][at(column)], table[at(row)][at(column + 1)], columnFraction);
    const float lower =
        lerp(table[at(row + 1)][at(column)], table[at(row + 1)][at(column + 1)], columnFraction);
    tightMakeup = lerp(upper, lower, rowFraction);
}

[[gnu::always_inline]] inline void SaturationFx::updateMakeup() noexcept
{
    const float biasMakeup = biasScale < 1.0f ? std::cosh(bias) / std::cosh(biasBase) : harmonicsMakeup;
    makeup = driveMakeup * tightMakeup * biasMakeup;
}

void SaturationFx::refreshDrive(float value) noexcept
{
    if (drive.valid && drive.value == value)
        return;
    drive = {value, true};
    const float r = std::clamp(value, 0.0f, 1.0f);
    preGain = std::pow(10.0f, 24.0f * r / 20.0f);
    postGain = 1.0f / std::sqrt(preGain);
    biasBase = 0.9f * r * std::sqrt(r);
    updateLimits();
    int index = 0;
    float fraction = 0.0f;
    tablePosition(r, index, fraction);
    driveMakeup = lerp(kCompensation[at(index)], kCompensation[at(index + 1)], fraction);
    updateTightMakeup();
    updateMakeup();
}

void SaturationFx::refreshTight(float value) noexcept
{
    if (tight.valid && tight.value == value)
        return;
    tight = {value, true};
    const float tc = std::clamp(value, 0.0f, 1.0f);
    tightAmount = std::pow(tc, 0.6f);
    tightDrive = 1.0f + 4.0f * tightAmount;
    if (tightAmount > 0.0f)
    {
        const float coef =
            onePoleCoef(std::min(0.49f * oversampledRate, std::max(1.0f, 600.0f * tc)), oversampledRate);
        for (Channel& ch : channels)
            ch.tightCoef = coef;
    }
    updateTightMakeup();
    updateMakeup();
}

void SaturationFx::refreshHarmonics(float value) noexcept
{
    refreshHarmonicsInline(value);
}

[[gnu::always_inline]] inline void SaturationFx::refreshHarmonicsInline(float value) noexcept
{
    if (harmonics.valid && harmonics.value == value)
        return;
    harmonics = {value, true};
    const float hc = std::max(value, 0.0f);
    const float s = hc < 1.0f ? 2.0f * hc - 1.0f : 1.0f;
    // Below the centre the static bias shrinks to 0 (odd harmonics only); above it the bias stays
    // full and a level-dependent bias is added.
    const float previousScale = biasScale;
    biasScale = 1.0f + std::min(s, 0.0f);
    dynamicBias = 0.5f * std::max(s, 0.0f);
    harmonicsMakeup = 1.0f + 0.18f * std::max(s, 0.0f);
    // The limits follow the bias scale and the drive, which refreshes them itself: once the drive
    // has, they stay as they are while the control moves above its centre (the scale stays at 1).
    if (!drive.valid || std::bit_cast<std::uint32_t>(biasScale) != std::bit_cast<std::uint32_t>(previousScale))
        updateLimits();
    updateMakeup();
}

void SaturationFx::refreshTone(float value) noexcept
{
    if (toneCache.valid && toneCache.value == value)
        return;
    toneCache = {value, true};
    const float tc = std::clamp(value, 0.0f, 1.0f);
    const float dark = std::clamp(1.0f - 2.0f * tc, 0.0f, 1.0f);
    const float bright = std::clamp(2.0f * tc - 1.0f, 0.0f, 1.0f);
    const float x = std::clamp(dark / 0.1f, 0.0f, 1.0f);
    toneDark = x * x * (3.0f - 2.0f * x);
    toneBright = std::pow(10.0f, 3.0f * bright / 20.0f) - 1.0f;
    const float cutoff = std::min(std::max(1.0f, 20000.0f * std::pow(0.025f, dark)), 0.49f * sampleRate);
    for (Channel& ch : channels)
        ch.toneLowpass = svfCoefficientsAt(cutoff, sampleRate, kButterworthK);
}

float SaturationFx::shape(Channel& ch, float u) noexcept
{
    const float hp = svfHighpass(ch.split, ch.splitState, u);
    float e = 0.0f;
    if (dynamicBias > 0.0f)
    {
        ch.envelope = flushTiny(std::max(ch.envelope * envRelease, std::fabs(hp)));
        e = dynamicBias * ch.envelope;
    }
    float y = postGain * (std::tanh(preGain * (hp + e) + bias) - biasTanh);
    if (tightAmount > 0.0f)
    {
        // Soft-clip what lies above the tight split; the low band fades out as tight rises.
        const float lp = onePoleStep(ch.tightCoef, ch.tightState, y);
        const float clipped = postGain * std::tanh(tightDrive * (y - lp) / postGain) / tightDrive;
        y += tightAmount * (clipped - y);
    }
    const float limit = y >= 0.0f ? limitPos : limitNeg;
    y = makeup * limit * std::tanh(y / limit);
    return y + (u - hp); // the content below the split bypasses the shaper
}

template <int count>
ZAVRIN_WIDE_CLONES void SaturationFx::shapeBoth(std::array<float, 8>& u) noexcept
{
    shapeBothInline<count>(u);
}

// The split's high-pass and the level-dependent bias of both channels in lanes 0 and 1, with the
// coefficients and the state in locals for as many samples as it runs before store().
struct SaturationFx::SplitLanes
{
    FloatLanes k;
    FloatLanes a1;
    FloatLanes a2;
    FloatLanes a3;
    FloatLanes s1;
    FloatLanes s2;
    FloatLanes envelope;

    [[gnu::always_inline]] explicit SplitLanes(const SaturationFx& fx) noexcept
    {
        const Channel& l = fx.channels[0];
        const Channel& r = fx.channels[1];
        k = FloatLanes{l.split.k, r.split.k, l.split.k, r.split.k};
        a1 = FloatLanes{l.split.a1, r.split.a1, l.split.a1, r.split.a1};
        a2 = FloatLanes{l.split.a2, r.split.a2, l.split.a2, r.split.a2};
        a3 = FloatLanes{l.split.a3, r.split.a3, l.split.a3, r.split.a3};
        s1 = FloatLanes{l.splitState.ic1eq, r.splitState.ic1eq, 0.0f, 0.0f};
        s2 = FloatLanes{l.splitState.ic2eq, r.splitState.ic2eq, 0.0f, 0.0f};
        envelope = FloatLanes{l.envelope, r.envelope, 0.0f, 0.0f};
    }

    [[gnu::always_inline]] void store(SaturationFx& fx, bool dynamic) const noexcept
    {
        Channel& l = fx.channels[0];
        Channel& r = fx.channels[1];
        l.splitState = {s1[0], s2[0]};
        r.splitState = {s1[1], s2[1]};
        if (dynamic)
        {
            l.envelope = envelope[0];
            r.envelope = envelope[1];
        }
    }

    // One sample of both channels in lanes 0 and 1: the split's high-pass and the bias it adds.
    [[gnu::always_inline]] FloatLanes step(const SaturationFx& fx, FloatLanes w, FloatLanes& e, bool dynamic) noexcept
    {
        const FloatLanes d = w - s2;
        const FloatLanes bp = a1 * s1 + a2 * d;
        const FloatLanes lp = s2 + a2 * s1 + a3 * d;
        s1 = flushTinyLanes(2.0f * bp - s1);
        s2 = flushTinyLanes(2.0f * lp - s2);
        const FloatLanes hp = w - k * bp - lp;
        if (dynamic)
        {
            envelope = flushTinyLanes(maxLanes(envelope * fx.envRelease, absLanes(hp)));
            e = fx.dynamicBias * envelope;
        }
        return hp;
    }

    // The oversampled samples u of one base sample (`count` a channel, as shapeBoth takes them): the
    // input pairs (in), their high-passed parts (hp) and the first tanh's arguments (v).
    template <int count>
    [[gnu::always_inline]] void run(const SaturationFx& fx, const std::array<float, 8>& u,
                                    std::array<FloatLanes, count / 2>& in, std::array<FloatLanes, count / 2>& hp,
                                    std::array<FloatLanes, count / 2>& v, bool dynamic) noexcept
    {
        constexpr int pairs = count / 2;
        constexpr std::size_t right = count;
        for (std::size_t p = 0; p < pairs; ++p)
            in[p] = FloatLanes{u[2 * p], u[right + 2 * p], u[2 * p + 1], u[right + 2 * p + 1]};
        for (std::size_t p = 0; p < pairs; ++p)
        {
            FloatLanes e0{};
            FloatLanes e1{};
            const FloatLanes h0 = step(fx, in[p], e0, dynamic);
            const FloatLanes h1 = step(fx, shuffleLanes<2, 3, 0, 1>(in[p]), e1, dynamic);
            hp[p] = shuffleLanes<0, 1, 4, 5>(h0, h1);
            v[p] = fx.preGain * (hp[p] + shuffleLanes<0, 1, 4, 5>(e0, e1)) + fx.bias;
        }
    }
};

// The first steps of shapeBothInline: the input pairs as there (in), the split's high-passed
// parts (hp) and the first tanh's arguments (v).
template <int count>
[[gnu::always_inline]] inline void SaturationFx::splitBoth(const std::array<float, 8>& u,
                                                           std::array<FloatLanes, count / 2>& in,
                                                           std::array<FloatLanes, count / 2>& hp,
                                                           std::array<FloatLanes, count / 2>& v,
                                                           bool dynamic) noexcept
{
    SplitLanes split(*this);
    split.run<count>(*this, u, in, hp, v, dynamic);
    split.store(*this, dynamic);
}

// Inlined only into cloned functions (shapeBoth and processChannelsInLanes), so that the wide clone
// runs it with its vectors and, in the lanes, without a call per sample.
template <int count>
[[gnu::always_inline]] inline void SaturationFx::shapeBothInline(std::array<float, 8>& u) noexcept
{
    // The steps of shape() for every sample, stage by stage. The filters run sample after sample
    // with the two channels side by side in lanes 0 and 1; everything else runs on vectors of two
    // samples of both channels, {left t, right t, left t + 1, right t + 1}, so the three tanh of
    // all samples run four at a time.
    constexpr int pairs = count / 2;
    constexpr std::size_t right = count;
    Channel& l = channels[0];
    Channel& r = channels[1];

    std::array<FloatLanes, pairs> in{};
    std::array<FloatLanes, pairs> hp{};
    std::array<FloatLanes, pairs> v{};
    // One copy each with and without the level-dependent bias (the choice is made once, not inside).
    if (dynamicBias > 0.0f)
        splitBoth<count>(u, in, hp, v, true);
    else
        splitBoth<count>(u, in, hp, v, false);

    if constexpr (pairs == 2)
        if (shapeWide)
        {
            shapeRestWide(u, in, hp, v);
            return;
        }

    // tanhLanes of every vector, all of them at once where the lanes are wide enough.
    const bool wide = pairs == 2 && shapeWide;
    const auto tanhAll = [&](std::array<FloatLanes, pairs> x) noexcept
    {
        if constexpr (pairs == 2)
            if (wide)
            {
                tanhLanesWide(x[0], x[1]);
                return x;
            }
        for (std::size_t p = 0; p < pairs; ++p)
            x[p] = tanhLanes(x[p]);
        return x;
    };

    std::array<FloatLanes, pairs> y = tanhAll(v);
    for (std::size_t p = 0; p < pairs; ++p)
        y[p] = postGain * (y[p] - biasTanh);
    if (tightAmount > 0.0f)
    {
        const FloatLanes coef{l.tightCoef, r.tightCoef, 0.0f, 0.0f};
        FloatLanes state{l.tightState, r.tightState, 0.0f, 0.0f};
        // onePoleStep of both channels in lanes 0 and 1.
        const auto lowpass = [&](FloatLanes input) noexcept
        {
            const FloatLanes step = (input - state) * coef;
            const FloatLanes out = state + step;
            state = flushTinyLanes(out + step);
            return out;
        };
        for (std::size_t p = 0; p < pairs; ++p)
        {
            const FloatLanes lp0 = lowpass(y[p]);
            const FloatLanes lp1 = lowpass(shuffleLanes<2, 3, 0, 1>(y[p]));
            v[p] = tightDrive * (y[p] - shuffleLanes<0, 1, 4, 5>(lp0, lp1)) / postGain;
        }
        l.tightState = state[0];
        r.tightState = state[1];
        const std::array<FloatLanes, pairs> t = tanhAll(v);
        for (std::size_t p = 0; p < pairs; ++p)
        {
            const FloatLanes clipped = postGain * t[p] / tightDrive;
            y[p] += tightAmount * (clipped - y[p]);
        }
    }
    std::array<FloatLanes, pairs> limits{};
    std::array<FloatLanes, pairs> scaled{};
    for (std::size_t p = 0; p < pairs; ++p)
    {
        limits[p] = y[p] >= 0.0f ? splatLanes(limitPos) : splatLanes(limitNeg);
        scaled[p] = y[p] / limits[p];
    }
    const std::array<FloatLanes, pairs> shaped = tanhAll(scaled);
    for (std::size_t p = 0; p < pairs; ++p)
    {
        const FloatLanes limit = limits[p];
        const FloatLanes out = makeup * limit * shaped[p] + (in[p] - hp[p]);
        u[2 * p] = out[0];
        u[right + 2 * p] = out[1];
        u[2 * p + 1] = out[2];
        u[right + 2 * p + 1] = out[3];
    }
}

namespace
{

using Lanes8 = lanetanh::FloatLanes8;

[[gnu::always_inline]] inline Lanes8 joinLanes(FloatLanes low, FloatLanes high)
{
    Lanes8 v;
    std::memcpy(&v, &low, sizeof low);
    std::memcpy(reinterpret_cast<char*>(&v) + sizeof low, &high, sizeof high);
    return v;
}

[[gnu::always_inline]] inline FloatLanes lowLanes(Lanes8 v)
{
    FloatLanes low;
    std::memcpy(&low, &v, sizeof low);
    return low;
}

[[gnu::always_inline]] inline FloatLanes highLanes(Lanes8 v)
{
    FloatLanes high;
    std::memcpy(&high, reinterpret_cast<const char*>(&v) + sizeof high, sizeof high);
    return high;
}

[[gnu::always_inline]] inline Lanes8 splat8(float x)
{
    return Lanes8{x, x, x, x, x, x, x, x};
}

} // namespace

// What the three parts of shapeRestWide hand on: the values so far of the four samples of both
// channels in eight lanes ({left t, right t, left t + 1, right t + 1} of the two pairs side by side).
struct SaturationFx::WideMiddle
{
    Lanes8 y{};     // the shaper's output so far
    Lanes8 tight{}; // the tight soft clip's tanh argument (with tight on)
    Lanes8 low{};   // the content below the split, which bypasses the shaper
};

// The steps of shapeBoth<4> after the split, on the four samples of both channels in the eight
// lanes of one vector: each lane does the same float operations as there, with the tanh inline.
// Compiled with the rest of shapeBoth, for a unit with 256-bit vectors that is one instruction where
// it took two. In three parts, each of which a piece can run for a different sample.
[[gnu::always_inline]] inline void SaturationFx::shapeRestWide(std::array<float, 8>& u,
                                                               const std::array<FloatLanes, 2>& in,
                                                               const std::array<FloatLanes, 2>& hp,
                                                               const std::array<FloatLanes, 2>& v) noexcept
{
    WideMiddle middle;
    shapeWideFirst(in, hp, v, middle);
    shapeWideTight(middle);
    shapeWideLast(middle, u);
}

// The tight split's low-pass of both channels in lanes 0 and 1 (onePoleStep), with the
// coefficient and the state in locals for as many samples as it runs before store().
struct SaturationFx::TightLanes
{
    FloatLanes coef;
    FloatLanes state;

    [[gnu::always_inline]] explicit TightLanes(const SaturationFx& fx) noexcept
        : coef{fx.channels[0].tightCoef, fx.channels[1].tightCoef, 0.0f, 0.0f},
          state{fx.channels[0].tightState, fx.channels[1].tightState, 0.0f, 0.0f}
    {
    }

    [[gnu::always_inline]] void store(SaturationFx& fx) const noexcept
    {
        fx.channels[0].tightState = state[0];
        fx.channels[1].tightState = state[1];
    }

    [[gnu::always_inline]] FloatLanes step(FloatLanes input) noexcept
    {
        const FloatLanes s = (input - state) * coef;
        const FloatLanes out = state + s;
        state = flushTinyLanes(out + s);
        return out;
    }

    // The soft clip's tanh arguments of m's four samples (with tight on).
    [[gnu::always_inline]] void run(const SaturationFx& fx, WideMiddle& m) noexcept
    {
        const std::array<FloatLanes, 2> ys{lowLanes(m.y), highLanes(m.y)};
        std::array<FloatLanes, 2> lp{};
        for (std::size_t p = 0; p < 2; ++p)
        {
            const FloatLanes lp0 = step(ys[p]);
            const FloatLanes lp1 = step(shuffleLanes<2, 3, 0, 1>(ys[p]));
            lp[p] = shuffleLanes<0, 1, 4, 5>(lp0, lp1);
        }
        m.tight = fx.tightDrive * (m.y - joinLanes(lp[0], lp[1])) / fx.postGain;
    }
};

// The first tanh and the tight split's low-pass (its state runs from sample to sample).
[[gnu::always_inline]] inline void SaturationFx::shapeWideFirst(const std::array<FloatLanes, 2>& in,
                                                                const std::array<FloatLanes, 2>& hp,
                                                                const std::array<FloatLanes, 2>& v,
                                                                WideMiddle& m) noexcept
{
    shapeWideTanh(in, hp, v, m);
    if (tightAmount > 0.0f)
    {
        TightLanes tight(*this);
        tight.run(*this, m);
        tight.store(*this);
    }
}

// The first tanh alone (no state).
[[gnu::always_inline]] inline void SaturationFx::shapeWideTanh(const std::array<FloatLanes, 2>& in,
                                                               const std::array<FloatLanes, 2>& hp,
                                                               const std::array<FloatLanes, 2>& v,
                                                               WideMiddle& m) noexcept
{
    const Lanes8 y = lanetanh::tanhOf(joinLanes(v[0], v[1]));
    m.y = postGain * (y - biasTanh);
    m.low = joinLanes(in[0], in[1]) - joinLanes(hp[0], hp[1]);
}

// The tight soft clip (no state).
[[gnu::always_inline]] inline void SaturationFx::shapeWideTight(WideMiddle& m) noexcept
{
    if (tightAmount > 0.0f)
    {
        const Lanes8 t = lanetanh::tanhOf(m.tight);
        const Lanes8 clipped = postGain * t / tightDrive;
        m.y += tightAmount * (clipped - m.y);
    }
}

// The limiting tanh and the output (no state).
[[gnu::always_inline]] inline void SaturationFx::shapeWideLast(const WideMiddle& m, std::array<float, 8>& u) noexcept
{
    const Lanes8 y = m.y;
    const Lanes8 limit = y >= 0.0f ? splat8(limitPos) : splat8(limitNeg);
    const Lanes8 shaped = lanetanh::tanhOf<Lanes8, true>(y / limit);
    const Lanes8 out = makeup * limit * shaped + m.low;
    for (std::size_t p = 0; p < 2; ++p)
    {
        u[2 * p] = out[4 * p];
        u[4 + 2 * p] = out[4 * p + 1];
        u[2 * p + 1] = out[4 * p + 2];
        u[4 + 2 * p + 1] = out[4 * p + 3];
    }
}

[[gnu::always_inline]] inline void SaturationFx::shapePieceSkewed(std::array<float, 8>* u, int count) noexcept
{
    // Five stages of the shaping in one pass, each on a later sample than the next: sample k's
    // split, k - 1's first tanh, k - 2's tight low-pass, k - 3's tight clip and k - 4's limiting
    // tanh. A stage depends on the one before only within a sample, so the five in a pass are
    // independent and the processor works on five samples at once; the two filters whose state runs
    // from sample to sample (the split and the tight low-pass) keep it in locals over the piece.
    // The level-dependent bias is on or off for the whole pass (one loop for each).
    const bool tightOn = tightAmount > 0.0f;
    const auto pass = [&](auto dynamic) noexcept __attribute__((always_inline))
    {
        SplitLanes split(*this);
        TightLanes tight(*this);
        struct Split
        {
            std::array<FloatLanes, 2> in;
            std::array<FloatLanes, 2> hp;
            std::array<FloatLanes, 2> v;
        };
        Split splits[2];
        WideMiddle middle[4];
        for (int k = 0; k < count + 4; ++k)
        {
            if (k < count)
            {
                Split& next = splits[k & 1];
                split.run<4>(*this, u[k], next.in, next.hp, next.v, dynamic);
            }
            if (k >= 1 && k <= count)
            {
                const Split& done = splits[(k - 1) & 1];
                shapeWideTanh(done.in, done.hp, done.v, middle[(k - 1) & 3]);
            }
            if (tightOn && k >= 2 && k <= count + 1)
                tight.run(*this, middle[(k - 2) & 3]);
            if (k >= 3 && k <= count + 2)
                shapeWideTight(middle[(k - 3) & 3]);
            if (k >= 4)
                shapeWideLast(middle[(k - 4) & 3], u[k - 4]);
        }
        split.store(*this, dynamic);
        if (tightOn)
            tight.store(*this);
    };
    if (dynamicBias > 0.0f)
        pass(std::true_type{});
    else
        pass(std::false_type{});
}

void SaturationFx::shapeAll(std::array<float, 8>& u) noexcept
{
    const int count = fourTimes ? 4 : 2;
    if (!shapeInLanes)
        for (int j = 0; j < 2 * count; ++j)
            u[at(j)] = shape(channels[at(j / count)], u[at(j)]);
    else if (fourTimes)
        shapeBoth<4>(u);
    else
        shapeBoth<2>(u);
}

[[gnu::always_inline]] inline void SaturationFx::shapeAllInline(std::array<float, 8>& u) noexcept
{
    const int count = fourTimes ? 4 : 2;
    if (!shapeInLanes)
        for (int j = 0; j < 2 * count; ++j)
            u[at(j)] = shape(channels[at(j / count)], u[at(j)]);
    else if (fourTimes)
        shapeBothInline<4>(u);
    else
        shapeBothInline<2>(u);
}

void SaturationFx::processChannels(float xL, float xR, float& wetL, float& wetR, float& dryL,
                                   float& dryR) noexcept
{
    if (resampleInLanes && StereoHalfband::fits(kHalfbandDesign))
        processChannelsInLanes(xL, xR, wetL, wetR, dryL, dryR);
    else
        processChannelsOneByOne(xL, xR, wetL, wetR, dryL, dryR);
}

void SaturationFx::processChannelsOneByOne(float xL, float xR, float& wetL, float& wetR, float& dryL,
                                           float& dryR) noexcept
{
    std::array<float, 8> u{};
    if (fourTimes)
    {
        for (int c = 0; c < 2; ++c)
        {
            Channel& ch = channels[at(c)];
            float* samples = u.data() + 4 * c;
            float a = 0.0f;
            float b = 0.0f;
            ch.firstInterpolator.process(c == 0 ? xL : xR, a, b);
            ch.secondInterpolator.process(a, samples[0], samples[1]);
            ch.secondInterpolator.process(b, samples[2], samples[3]);
            const float d0 = ch.drySecond.process(samples[0], samples[1]);
            const float d1 = ch.drySecond.process(samples[2], samples[3]);
            (c == 0 ? dryL : dryR) = ch.dryFirst.process(d0, d1);
        }
    }
    else
    {
        for (int c = 0; c < 2; ++c)
        {
            Channel& ch = channels[at(c)];
            float* samples = u.data() + 2 * c;
            ch.firstInterpolator.process(c == 0 ? xL : xR, samples[0], samples[1]);
            (c == 0 ? dryL : dryR) = ch.dryFirst.process(samples[0], samples[1]);
        }
    }

    shapeAll(u);

    float w[2] = {};
    for (int c = 0; c < 2; ++c)
    {
        Channel& ch = channels[at(c)];
        const float* shaped = u.data() + (fourTimes ? 4 : 2) * c;
        if (fourTimes)
        {
            const float w0 = ch.wetSecond.process(shaped[0], shaped[1]);
            const float w1 = ch.wetSecond.process(shaped[2], shaped[3]);
            w[c] = ch.wetFirst.process(w0, w1);
        }
        else
            w[c] = ch.wetFirst.process(shaped[0], shaped[1]);
    }
    wetL = finishChannel(channels[0], w[0], dryL);
    wetR = finishChannel(channels[1], w[1], dryR);
}

template <int N>
[[gnu::always_inline]] inline void SaturationFx::resampleAndShape(float xL, float xR, float& wetL, float& wetR,
                                                                  float& dryL, float& dryR) noexcept
{
    std::array<float, 8> u{};
    upsampleBoth<N>(xL, xR, u, dryL, dryR);
    shapeAllInline(u);
    downsampleBoth<N>(u, dryL, dryR, wetL, wetR);
}

template <int N>
[[gnu::always_inline]] inline void SaturationFx::upsampleBoth(float xL, float xR, std::array<float, 8>& u,
                                                              float& dryL, float& dryR) noexcept
{
    // Lanes: left path 0, left path 1, right path 0, right path 1 of each stage; pairs of samples
    // in time order per channel.
    FloatLanes dry{};
    const FloatLanes up = firstUp.interpolate<N>(xL, xR);
    if (fourTimes)
    {
        const FloatLanes early = secondUp.chain<N>(shuffleLanes<0, 0, 2, 2>(up));
        const FloatLanes late = secondUp.chain<N>(shuffleLanes<1, 1, 3, 3>(up));
        const FloatLanes d0 = drySecondDown.decimate<N>(early);
        const FloatLanes d1 = drySecondDown.decimate<N>(late);
        dry = dryFirstDown.decimate<N>(shuffleLanes<0, 4, 2, 6>(d0, d1));
        storeLanes(u.data(), shuffleLanes<0, 1, 4, 5>(early, late));
        storeLanes(u.data() + 4, shuffleLanes<2, 3, 6, 7>(early, late));
    }
    else
    {
        dry = dryFirstDown.decimate<N>(up);
        storeLanes(u.data(), up);
    }
    dryL = dry[0];
    dryR = dry[2];
}

template <int N>
[[gnu::always_inline]] inline void SaturationFx::downsampleBoth(const std::array<float, 8>& u, float dryL,
                                                                float dryR, float& wetL, float& wetR) noexcept
{
    FloatLanes wet{};
    if (fourTimes)
    {
        const FloatLanes left = loadLanes(u.data());
        const FloatLanes right = loadLanes(u.data() + 4);
        const FloatLanes w0 = wetSecondDown.decimate<N>(shuffleLanes<0, 1, 4, 5>(left, right));
        const FloatLanes w1 = wetSecondDown.decimate<N>(shuffleLanes<2, 3, 6, 7>(left, right));
        wet = wetFirstDown.decimate<N>(shuffleLanes<0, 4, 2, 6>(w0, w1));
    }
    else
        wet = wetFirstDown.decimate<N>(loadLanes(u.data()));
    finishBoth(wet[0], wet[2], dryL, dryR, wetL, wetR);
}

[[gnu::always_inline]] inline void SaturationFx::finishBoth(float wetInL, float wetInR, float dryL, float dryR,
                                                            float& wetL, float& wetR) noexcept
{
    // finishChannel of both channels in lanes 0 and 1, each lane its operations in its order.
    Channel& l = channels[0];
    Channel& r = channels[1];
    const FloatLanes dry{dryL, dryR, 0.0f, 0.0f};
    const FloatLanes e = FloatLanes{wetInL, wetInR, 0.0f, 0.0f} - dry;
    const FloatLanes inPrevious{l.dcInPrevious, r.dcInPrevious, 0.0f, 0.0f};
    const FloatLanes outPrevious{l.dcOutPrevious, r.dcOutPrevious, 0.0f, 0.0f};
    const FloatLanes h = flushTinyLanes(e - inPrevious + dcCoeff * outPrevious);
    const FloatLanes s = dry + h;

    // The coefficients fill both halves (lanes 2 and 3 only ever meet zeros, and stay zero), which
    // also keeps the compiler from clearing their upper halves with an encoding valgrind rejects.
    const FloatLanes a1{l.toneLowpass.a1, r.toneLowpass.a1, l.toneLowpass.a1, r.toneLowpass.a1};
    const FloatLanes a2{l.toneLowpass.a2, r.toneLowpass.a2, l.toneLowpass.a2, r.toneLowpass.a2};
    const FloatLanes a3{l.toneLowpass.a3, r.toneLowpass.a3, l.toneLowpass.a3, r.toneLowpass.a3};
    const FloatLanes s1{l.toneLowpassState.ic1eq, r.toneLowpassState.ic1eq, 0.0f, 0.0f};
    const FloatLanes s2{l.toneLowpassState.ic2eq, r.toneLowpassState.ic2eq, 0.0f, 0.0f};
    const FloatLanes d = s - s2;
    const FloatLanes bp = a1 * s1 + a2 * d;
    const FloatLanes lowpassed = s2 + a2 * s1 + a3 * d;
    const FloatLanes n1 = flushTinyLanes(2.0f * bp - s1);
    const FloatLanes n2 = flushTinyLanes(2.0f * lowpassed - s2);

    const FloatLanes coef{l.toneOnePoleCoef, r.toneOnePoleCoef, l.toneOnePoleCoef, r.toneOnePoleCoef};
    const FloatLanes state{l.toneOnePoleState, r.toneOnePoleState, 0.0f, 0.0f};
    const FloatLanes v = (s - state) * coef;
    const FloatLanes smoothed = state + v;
    const FloatLanes nextState = flushTinyLanes(smoothed + v);

    const FloatLanes out = s + toneDark * (lowpassed - s) + toneBright * (s - smoothed);
    l.dcInPrevious = e[0];
    r.dcInPrevious = e[1];
    l.dcOutPrevious = h[0];
    r.dcOutPrevious = h[1];
    l.toneLowpassState = {n1[0], n2[0]};
    r.toneLowpassState = {n1[1], n2[1]};
    l.toneOnePoleState = nextState[0];
    r.toneOnePoleState = nextState[1];
    wetL = out[0];
    wetR = out[1];
}

ZAVRIN_WIDE_CLONES void SaturationFx::processChannelsInLanes(float xL, float xR, float& wetL, float& wetR, float& dryL,
                                          float& dryR) noexcept
{
    // The halfband chains unroll when their length is the engine design's (three sections a path);
    // any other design runs the general chain.
    if (firstUp.sections == 3)
        resampleAndShape<3>(xL, xR, wetL, wetR, dryL, dryR);
    else
        resampleAndShape<0>(xL, xR, wetL, wetR, dryL, dryR);
}

ZAVRIN_WIDE_CLONES float SaturationFx::finishChannel(Channel& ch, float wet, float dry) noexcept
{
    // The 10 Hz blocker acts on the distortion only, so the dry path keeps its own low end.
    const float e = wet - dry;
    const float h = flushTiny(e - ch.dcInPrevious + dcCoeff * ch.dcOutPrevious);
    ch.dcInPrevious = e;
    ch.dcOutPrevious = h;
    const float s = dry + h;

    const float lowpassed = svfStep(ch.toneLowpass, ch.toneLowpassState, s).lp;
    const float smoothed = onePoleStep(ch.toneOnePoleCoef, ch.toneOnePoleState, s);
    return s + toneDark * (lowpassed - s) + toneBright * (s - smoothed);
}

[[gnu::always_inline]] inline void SaturationFx::stepRunFade(float wet) noexcept
{
    if (wet > 0.0f)
        runFade = std::min(1.0f, runFade + runFadeStep);
    else
    {
        runFade = std::max(0.0f, runFade - runFadeStep);
        if (runFade <= 0.0f)
            running = false;
    }
}

void SaturationFx::processDriveMix(float& left, float& right, float tightValue, float harmonicsValue,
                                   float driveValue, float wet) noexcept
{
    if (!running)
    {
        if (wet <= 0.0f)
            return;
        clearFilters();
        runFade = 0.0f;
        silentSamples = 0;
        sympathize.reset();
        running = true;
    }

    const float inL = left;
    const float inR = right;
    if (silentSamples >= silenceLimit && std::fabs(inL) < 1e-15f && std::fabs(inR) < 1e-15f)
    {
        // Parked: the input has been silent for longer than the stage rings and its filters were
        // cleared, so running the oversampled shaper on silence would only give silence. The
        // output gain keeps gliding so that the stage wakes where it would have been.
        sympathize.stepOutputGain();
        left = (inL - runFade * inL) * (1.0f - wet);
        right = (inR - runFade * inR) * (1.0f - wet);
        stepRunFade(wet);
        return;
    }

    refreshDrive(driveValue);
    refreshTight(tightValue);
    refreshHarmonics(harmonicsValue);
    refreshTone(tone);

    const bool tuned = sympathize.isActive();

    float dryL = 0.0f;
    float dryR = 0.0f;
    float xL = inL;
    float xR = inR;
    if (tuned)
        sympathize.preEmphasizeBoth(xL, xR);
    float wetL = 0.0f;
    float wetR = 0.0f;
    processChannels(xL, xR, wetL, wetR, dryL, dryR);
    sympathize.postBoth(wetL, dryL, wetR, dryR);
    sympathize.stepOutputGain();

    // While the stage starts and stops, the undelayed input fades to and from the delayed dry path.
    left = (inL + runFade * (dryL - inL)) * (1.0f - wet) + wetL * wet;
    right = (inR + runFade * (dryR - inR)) * (1.0f - wet) + wetR * wet;

    stepRunFade(wet);

    if (std::fabs(inL) < 1e-15f && std::fabs(inR) < 1e-15f)
    {
        silentSamples = std::min(silentSamples + 1, silenceLimit);
        if (silentSamples >= silenceLimit)
            clearFilters();
    }
    else
        silentSamples = 0;
}

ZAVRIN_WIDE_CLONES void SaturationFx::processDriveMixBlock(float* left, float* right, const DriveMixControls* controls,
                                        int count) noexcept
{
    constexpr int kPiece = 64;
    for (int start = 0; start < count; start += kPiece)
    {
        const int piece = std::min(kPiece, count - start);
        float* const l = left + start;
        float* const r = right + start;
        const DriveMixControls* const c = controls + start;
        // While running with a mix above 0 the stage keeps running; a piece too short for the silence
        // count to reach its limit neither parks nor clears the filters.
        bool passes = usePipe && running && sympathize.isActive() && sympathize.runsInLanes() &&
                      silentSamples + piece < silenceLimit;
        for (int k = 0; k < piece && passes; ++k)
            passes = c[k].wet > 0.0f;
        if (!passes)
        {
            for (int k = 0; k < piece; ++k)
                processDriveMix(l[k], r[k], c[k].tight, c[k].harmonics, c[k].drive, c[k].wet);
            continue;
        }
        float xL[kPiece];
        float xR[kPiece];
        std::copy_n(l, piece, xL);
        std::copy_n(r, piece, xR);
        sympathize.preEmphasizePiece(xL, xR, piece);
        float wetL[kPiece];
        float wetR[kPiece];
        float dryL[kPiece];
        float dryR[kPiece];
        // The tone control does not move within the piece; the others are refreshed only when
        // they move (the checks their refreshes start with, here without the calls).
        refreshTone(tone);
        // The engine design's resampling in lanes runs inline, without the calls per sample.
        const bool inline3 = resampleInLanes && StereoHalfband::fits(kHalfbandDesign) && firstUp.sections == 3;
        const auto refreshControls = [&](int k) noexcept __attribute__((always_inline))
        {
            if (!(drive.valid && drive.value == c[k].drive))
                refreshDrive(c[k].drive);
            if (!(tight.valid && tight.value == c[k].tight))
                refreshTight(c[k].tight);
            if (!(harmonics.valid && harmonics.value == c[k].harmonics))
                refreshHarmonicsInline(c[k].harmonics);
        };
        if (inline3 && stagedPiece)
        {
            // The three stages in three passes over the piece. Each stage's filters depend only on
            // their own past, so a pass keeps several samples in flight where one sample's chain
            // (resampling, three tanh, resampling back) would wait on itself; every stage does the
            // same float operations in the same order as sample by sample.
            std::array<float, 8> u[kPiece];
            for (int k = 0; k < piece; ++k)
                upsampleBoth<3>(xL[k], xR[k], u[k], dryL[k], dryR[k]);
            // With the controls still over the piece, the shaper's parts run skewed.
            refreshControls(0);
            bool still = fourTimes && shapeInLanes && shapeWide && skewedShaper;
            for (int k = 1; k < piece && still; ++k)
                still = c[k].drive == c[0].drive && c[k].tight == c[0].tight && c[k].harmonics == c[0].harmonics;
            if (still)
                shapePieceSkewed(u, piece);
            else
                for (int k = 0; k < piece; ++k)
                {
                    refreshControls(k);
                    shapeAllInline(u[k]);
                }
            for (int k = 0; k < piece; ++k)
                downsampleBoth<3>(u[k], dryL[k], dryR[k], wetL[k], wetR[k]);
        }
        else
            for (int k = 0; k < piece; ++k)
            {
                refreshControls(k);
                if (inline3)
                    resampleAndShape<3>(xL[k], xR[k], wetL[k], wetR[k], dryL[k], dryR[k]);
                else
                    processChannels(xL[k], xR[k], wetL[k], wetR[k], dryL[k], dryR[k]);
            }
        sympathize.postPiece(wetL, dryL, wetR, dryR, piece);
        for (int k = 0; k < piece; ++k)
        {
            const float inL = l[k];
            const float inR = r[k];
            const float wet = c[k].wet;
            l[k] = (inL + runFade * (dryL[k] - inL)) * (1.0f - wet) + wetL[k] * wet;
            r[k] = (inR + runFade * (dryR[k] - inR)) * (1.0f - wet) + wetR[k] * wet;
            stepRunFade(wet);
            if (std::fabs(inL) < 1e-15f && std::fabs(inR) < 1e-15f)
                silentSamples = std::min(silentSamples + 1, silenceLimit);
            else
                silentSamples = 0;
        }
    }
}

void SaturationFx::processSilence(float* left, float* right, int count, float tightValue,
                                  float harmonicsValue, float driveValue, float wet) noexcept
{
    if (!running && wet <= 0.0f)
        return; // every sample would return at once
    // Parked with the run fade at 1 and held there: each sample gives (0 - 1 * 0) * (1 - wet),
    // +0 for a wet of at most 1, and steps the output gain.
    if (running && silentSamples >= silenceLimit && runFade == 1.0f && wet > 0.0f && 1.0f - wet >= 0.0f)
    {
        sympathize.stepOutputGainBy(count);
        return;
    }
    for (int i = 0; i < count; ++i)
        processDriveMix(left[i], right[i], tightValue, harmonicsValue, driveValue, wet);
}

} // namespace zavrin
