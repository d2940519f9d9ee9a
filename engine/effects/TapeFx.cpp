#include "engine/effects/TapeFx.h"

// The eight-lane curve is always inlined into the machine that uses it, so no call ever passes a
// 256-bit vector and the ABI GCC warns about never comes into play.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

#include "engine/core/FloatLanes.h"
#include "engine/core/ProcessorFeatures.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace zavrin
{

namespace
{

using sympathetic::svfCoefficientsAt;
using sympathetic::svfHighpass;
using sympathetic::svfStep;

constexpr float kAntiAliasHz = 25400.0f;
constexpr float kLowCutHz = 23.4f;
constexpr float kBumpHz = 35.0f;
constexpr float kDipHz = 100.0f;
constexpr float kEmphasisHz = 5000.0f;
constexpr float kEmphasisGain = 1.9952624f; // +6 dB

// Both channels at once: every value of the machine sits in a four-lane vector, so one instruction
// does the work of both channels (and, in the half-band filters, of both polyphase paths). Each lane
// does exactly the arithmetic of the one-channel code (tapeChannel), in the same order, so the output
// is the same bit for bit. The state lives in the channels between blocks and in lanes during one.
using Lanes = FloatLanes;
using LaneMask = IntLanes;
using Lanes8 = float __attribute__((vector_size(32)));

// As the filters' flush: zero below 1e-20 in magnitude, a NaN passes through. On the bits: the
// magnitude is the value without its sign bit, and the lanes found tiny are masked to +0.
// A filter's next step need not wait for the test: a state is almost never that small (a fading
// tail is parked long before), so a branch the processor predicts skips the masking and the value
// goes on as soon as it is computed. Where no lane is tiny the mask would clear no bit, so the
// value is the masked one bit for bit either way.
[[gnu::always_inline]] inline Lanes flushLanes(Lanes v) noexcept
{
    const auto bits = std::bit_cast<LaneMask>(v);
    const LaneMask tiny = std::bit_cast<Lanes>(bits & 0x7fffffff) < 1e-20f;
    if (anyLanes(tiny)) [[unlikely]]
        return std::bit_cast<Lanes>(bits & ~tiny);
    return v;
}

// A chain of allpass sections per lane; lanes (left path 0, left path 1, right path 0, right path 1).
struct LanePaths
{
    // Only the first `sections` entries are loaded, run and stored: the machine is set up afresh for
    // every block, and clearing the unused rest each time would cost more than a short block's work.
    int sections = 0;
    Lanes coefficients[HalfbandPath::kMaxSections];
    Lanes xPrevious[HalfbandPath::kMaxSections];
    Lanes yPrevious[HalfbandPath::kMaxSections];

    // `Fixed` sections when it is above 0 (a count the compiler can unroll), else `sections`.
    template <int Fixed>
    Lanes process(Lanes x) noexcept
    {
        const int n = Fixed > 0 ? Fixed : sections;
        for (int i = 0; i < n; ++i)
        {
            const Lanes y = coefficients[i] * (x - yPrevious[i]) + xPrevious[i];
            xPrevious[i] = x;
            yPrevious[i] = y;
            x = y;
        }
        return x;
    }

    void load(const HalfbandPath& l0, const HalfbandPath& l1, const HalfbandPath& r0,
              const HalfbandPath& r1) noexcept
    {
        sections = l0.sections;
        for (std::size_t i = 0; i < static_cast<std::size_t>(sections); ++i)
        {
            coefficients[i] =
                Lanes{l0.coefficients[i], l1.coefficients[i], r0.coefficients[i], r1.coefficients[i]};
            xPrevious[i] = Lanes{l0.xPrevious[i], l1.xPrevious[i], r0.xPrevious[i], r1.xPrevious[i]};
            yPrevious[i] = Lanes{l0.yPrevious[i], l1.yPrevious[i], r0.yPrevious[i], r1.yPrevious[i]};
        }
    }

    void store(HalfbandPath& l0, HalfbandPath& l1, HalfbandPath& r0, HalfbandPath& r1) const noexcept
    {
        for (std::size_t i = 0; i < static_cast<std::size_t>(sections); ++i)
        {
            l0.xPrevious[i] = xPrevious[i][0];
            l1.xPrevious[i] = xPrevious[i][1];
            r0.xPrevious[i] = xPrevious[i][2];
            r1.xPrevious[i] = xPrevious[i][3];
            l0.yPrevious[i] = yPrevious[i][0];
            l1.yPrevious[i] = yPrevious[i][1];
            r0.yPrevious[i] = yPrevious[i][2];
            r1.yPrevious[i] = yPrevious[i][3];
        }
    }
};

// A state-variable filter for both channels in one vector: the state sits in lanes (first integrator
// left, right, second integrator left, right), so one instruction moves both integrators of both
// channels. A step takes its input in lanes 2 and 3 (left, right) and gives (band-pass left, right,
// low-pass left, right).
struct LaneSvf
{
    Lanes k = {};
    Lanes a1a2 = {}; // (a1, a1, a2, a2): the first integrator's share of the band-pass and low-pass
    Lanes a2a3 = {}; // (a2, a2, a3, a3): the input's share
    Lanes state = {};

    Lanes step(Lanes w) noexcept
    {
        const Lanes d = w - state; // lanes 2 and 3: the input less the second integrator
        const Lanes firstTwice = shuffleLanes<0, 1, 0, 1>(state);
        const Lanes dTwice = shuffleLanes<2, 3, 2, 3>(d);
        // The band-pass has no second-integrator term: -0 in its lanes adds nothing to any value,
        // so each lane sums in the scalar filter's order, s2 + a2 s1 + a3 d and a1 s1 + a2 d.
        const Lanes base = shuffleLanes<4, 5, 2, 3>(state, splatLanes(-0.0f));
        const Lanes out = base + a1a2 * firstTwice + a2a3 * dTwice;
        state = flushLanes(2.0f * out - state);
        return out;
    }

    void load(const SvfCoefficients& c, const SvfState& left, const SvfState& right) noexcept
    {
        k = splatLanes(c.k);
        a1a2 = Lanes{c.a1, c.a1, c.a2, c.a2};
        a2a3 = Lanes{c.a2, c.a2, c.a3, c.a3};
        state = Lanes{left.ic1eq, right.ic1eq, left.ic2eq, right.ic2eq};
    }

    void store(SvfState& left, SvfState& right) const noexcept
    {
        left = {state[0], state[2]};
        right = {state[1], state[3]};
    }
};

// The band-pass of a step's output moved to lanes 2 and 3, beside its low-pass.
Lanes bandPassHigh(Lanes out) noexcept
{
    return shuffleLanes<0, 1, 0, 1>(out);
}

Lanes pairOf(float left, float right) noexcept
{
    return Lanes{left, right, left, right};
}

// The whole machine for both channels, loaded from and stored to the channels around a block.
struct StereoTape
{
    LanePaths firstUp;
    LanePaths secondUp;
    LanePaths secondDown;
    LanePaths firstDown;
    Lanes secondHeld = {}; // left and right in lanes 2 and 3
    Lanes firstHeld = {};
    Lanes preIn = {};
    Lanes preOut = {};
    Lanes deIn = {};
    Lanes deOut = {};
    LaneSvf antiAlias;
    LaneSvf lowCut;
    LaneSvf bump;
    LaneSvf dip;
    Lanes b0 = {};
    Lanes b1 = {};
    Lanes a1 = {};
    Lanes inverseB0 = {};
    Lanes bumpGain = {};
    Lanes dipGain = {};
    float curveOffset = 0.0f;
    float curveGain = 0.0f;

    // Whether every half-band path has as many sections as its partner (the lanes run them
    // together); otherwise the machine runs one channel at a time.
    static bool fits(const TapeFx& tape) noexcept
    {
        const TapeFx::Channel& ch = tape.channels[0];
        return ch.firstInterpolator.path0.sections == ch.firstInterpolator.path1.sections &&
               ch.firstDecimator.path0.sections == ch.firstDecimator.path1.sections &&
               ch.secondInterpolator.path0.sections == ch.secondInterpolator.path1.sections &&
               ch.secondDecimator.path0.sections == ch.secondDecimator.path1.sections;
    }

    void load(const TapeFx& tape) noexcept
    {
        const TapeFx::Channel& l = tape.channels[0];
        const TapeFx::Channel& r = tape.channels[1];
        firstUp.load(l.firstInterpolator.path0, l.firstInterpolator.path1, r.firstInterpolator.path0,
                     r.firstInterpolator.path1);
        secondUp.load(l.secondInterpolator.path0, l.secondInterpolator.path1, r.secondInterpolator.path0,
                      r.secondInterpolator.path1);
        secondDown.load(l.secondDecimator.path0, l.secondDecimator.path1, r.secondDecimator.path0,
                        r.secondDecimator.path1);
        firstDown.load(l.firstDecimator.path0, l.firstDecimator.path1, r.firstDecimator.path0,
                       r.firstDecimator.path1);
        secondHeld = pairOf(l.secondDecimator.held, r.secondDecimator.held);
        firstHeld = pairOf(l.firstDecimator.held, r.firstDecimator.held);
        preIn = pairOf(l.preInPrevious, r.preInPrevious);
        preOut = pairOf(l.preOutPrevious, r.preOutPrevious);
        deIn = pairOf(l.deInPrevious, r.deInPrevious);
        deOut = pairOf(l.deOutPrevious, r.deOutPrevious);
        antiAlias.load(l.antiAlias, l.antiAliasState, r.antiAliasState);
        lowCut.load(l.lowCut, l.lowCutState, r.lowCutState);
        bump.load(l.bump, l.bumpState, r.bumpState);
        dip.load(l.dip, l.dipState, r.dipState);
        b0 = splatLanes(tape.emphasis.b0);
        b1 = splatLanes(tape.emphasis.b1);
        a1 = splatLanes(tape.emphasis.a1);
        inverseB0 = splatLanes(tape.emphasis.inverseB0);
        // The one-channel code multiplies the gain by the damping first.
        bumpGain = splatLanes(tape.bumpGain * l.bump.k);
        dipGain = splatLanes(tape.dipGain * l.dip.k);
        curveOffset = tape.curveOffset;
        curveGain = tape.curveGain;
    }

    void store(TapeFx& tape) const noexcept
    {
        TapeFx::Channel& l = tape.channels[0];
        TapeFx::Channel& r = tape.channels[1];
        firstUp.store(l.firstInterpolator.path0, l.firstInterpolator.path1, r.firstInterpolator.path0,
                      r.firstInterpolator.path1);
        secondUp.store(l.secondInterpolator.path0, l.secondInterpolator.path1, r.secondInterpolator.path0,
                       r.secondInterpolator.path1);
        secondDown.store(l.secondDecimator.path0, l.secondDecimator.path1, r.secondDecimator.path0,
                         r.secondDecimator.path1);
        firstDown.store(l.firstDecimator.path0, l.firstDecimator.path1, r.firstDecimator.path0,
                        r.firstDecimator.path1);
        l.secondDecimator.held = secondHeld[2];
        r.secondDecimator.held = secondHeld[3];
        l.firstDecimator.held = firstHeld[2];
        r.firstDecimator.held = firstHeld[3];
        l.preInPrevious = preIn[0];
        r.preInPrevious = preIn[1];
        l.preOutPrevious = preOut[0];
        r.preOutPrevious = preOut[1];
        l.deInPrevious = deIn[0];
        r.deInPrevious = deIn[1];
        l.deOutPrevious = deOut[0];
        r.deOutPrevious = deOut[1];
        antiAlias.store(l.antiAliasState, r.antiAliasState);
        lowCut.store(l.lowCutState, r.lowCutState);
        bump.store(l.bumpState, r.bumpState);
        dip.store(l.dipState, r.dipState);
    }

    // The curve of oversampled samples of both channels, its offset taken out and its gain
    // restored: two samples in four lanes (earlier left, earlier right, later left, later right),
    // or four in eight. Always inlined: an eight-lane function left out of line in the plain build
    // would pass its vectors in memory (another calling convention, which GCC warns of).
    template <typename V>
    [[gnu::always_inline]] inline V shape(const V& u) const noexcept
    {
        const V one = V{} + 1.0f;
        const V s = (u / 0.794f + 0.1f) * 0.459f;
        const V q = 0.28444448f * s * s;
        const V inside = s * (1.0f - (2.0f / 3.0f - 0.2f * q) * q);
        const V top = s >= 1.875f ? one : inside;
        const V curved = s <= -1.875f ? -one : top;
        return (curved - curveOffset) * curveGain;
    }

    // The anti-alias filter on a shaped pair, in time order; its low-pass comes back in lanes 2
    // and 3.
    void filterPair(Lanes shaped, Lanes& earlier, Lanes& later) noexcept
    {
        earlier = antiAlias.step(shuffleLanes<0, 1, 0, 1>(shaped));
        later = antiAlias.step(shaped);
    }

    // A decimator's step on samples in lanes 2 and 3 (left, right): path 0 takes the earlier
    // sample, path 1 the later sample of the previous pair. The output is (left, right, left, right).
    template <int Sections>
    static Lanes decimate(LanePaths& paths, Lanes& held, Lanes earlier, Lanes later) noexcept
    {
        const Lanes o = paths.template process<Sections>(shuffleLanes<2, 6, 3, 7>(earlier, held));
        held = later;
        return 0.5f * (shuffleLanes<0, 2, 0, 2>(o) + shuffleLanes<1, 3, 1, 3>(o));
    }

    // Oversampled samples through the curve, before the anti-alias filter: lanes as filterPair
    // takes them, the earlier pair in `early`; `late` holds the later pair at 4x.
    struct Shaped
    {
        Lanes early;
        Lanes late;
    };

    // The upsampling and the curve, which keep no state of their own past the interpolators.
    // `Sections` as in LanePaths::process.
    template <int Factor, int Sections>
    Shaped upAndShape(Lanes y) noexcept
    {
        const Lanes up =
            firstUp.process<Sections>(shuffleLanes<0, 0, 1, 1>(y)); // (a left, b left, a right, b right)
        if constexpr (Factor == 2)
        {
            return Shaped{shape(shuffleLanes<0, 2, 1, 3>(up)), Lanes{}};
        }
        else
        {
            const Lanes fromA = secondUp.process<Sections>(shuffleLanes<0, 0, 2, 2>(up));
            const Lanes fromB = secondUp.process<Sections>(shuffleLanes<1, 1, 3, 3>(up));
            // The curve holds no state, so all four oversampled samples take it at once, in eight
            // lanes (one instruction each where the processor has 256-bit vectors).
            const Lanes8 shaped = shape(__builtin_shufflevector(fromA, fromB, 0, 2, 1, 3, 4, 6, 5, 7));
            return Shaped{__builtin_shufflevector(shaped, shaped, 0, 1, 2, 3),
                          __builtin_shufflevector(shaped, shaped, 4, 5, 6, 7)};
        }
    }

    // The anti-alias filter and the downsampling.
    template <int Factor, int Sections>
    Lanes filterAndDown(Shaped shaped) noexcept
    {
        Lanes v0;
        Lanes v1;
        filterPair(shaped.early, v0, v1);
        if constexpr (Factor == 2)
        {
            return decimate<Sections>(firstDown, firstHeld, v0, v1);
        }
        else
        {
            Lanes v2;
            Lanes v3;
            filterPair(shaped.late, v2, v3);
            const Lanes first = decimate<Sections>(secondDown, secondHeld, v0, v1);
            const Lanes second = decimate<Sections>(secondDown, secondHeld, v2, v3);
            return decimate<Sections>(firstDown, firstHeld, first, second);
        }
    }

    // Whether every half-band path has the shipped design's three sections.
    bool threeSections() const noexcept
    {
        return firstUp.sections == 3 && secondUp.sections == 3 && secondDown.sections == 3 &&
               firstDown.sections == 3;
    }

    // A sample in three stages, each with state of its own: the emphasis, upsampling and curve;
    // the anti-alias filter and downsampling; and (back) the de-emphasis and the low end.
    template <int Factor, int Sections>
    Shaped first(float xL, float xR) noexcept
    {
        const Lanes x = pairOf(xL, xR);
        const Lanes y = b0 * x + b1 * preIn - a1 * preOut;
        preIn = x;
        preOut = y;
        return upAndShape<Factor, Sections>(y);
    }

    template <int Factor, int Sections>
    Lanes second(Shaped shaped) noexcept
    {
        return filterAndDown<Factor, Sections>(shaped);
    }

    template <int Factor, int Sections>
    void sample(float xL, float xR, float& yL, float& yR) noexcept
    {
        back(second<Factor, Sections>(first<Factor, Sections>(xL, xR)), yL, yR);
    }

    // The last stage: the de-emphasis and the low end.
    void back(Lanes c, float& yL, float& yR) noexcept
    {
        const Lanes z = (c + a1 * deIn - b1 * deOut) * inverseB0;
        deIn = c;
        deOut = z;
        // In lanes 2 and 3 from here on.
        const Lanes cut = lowCut.step(z);
        const Lanes h = z - lowCut.k * bandPassHigh(cut) - cut;
        const Lanes w = h + bumpGain * bandPassHigh(bump.step(h));
        const Lanes out = w + dipGain * bandPassHigh(dip.step(w));
        yL = out[2];
        yR = out[3];
    }
};

// The stereo machine as a whole sample or in its three stages (see TapeFx::runAwake).
template <int Factor, int Sections>
struct StagedStereo
{
    StereoTape& lanes;

    void operator()(float xL, float xR, float& yL, float& yR) noexcept
    {
        lanes.template sample<Factor, Sections>(xL, xR, yL, yR);
    }

    StereoTape::Shaped first(float xL, float xR) noexcept
    {
        return lanes.template first<Factor, Sections>(xL, xR);
    }

    Lanes second(StereoTape::Shaped shaped) noexcept
    {
        return lanes.template second<Factor, Sections>(shaped);
    }

    void back(Lanes c, float& yL, float& yR) noexcept { lanes.back(c, yL, yR); }
};

// Whether every sample of both buffers is below the silence floor in magnitude (a NaN is not), four
// samples at a time: each lane's comparison is the one-sample test's.
bool belowSilenceFloor(const float* left, const float* right, int count) noexcept
{
    const Lanes floor = splatLanes(1e-15f);
    LaneMask quiet = ~LaneMask{};
    int i = 0;
    for (; i + 4 <= count; i += 4)
    {
        const LaneMask l = std::bit_cast<LaneMask>(loadLanes(left + i)) & 0x7fffffff;
        const LaneMask r = std::bit_cast<LaneMask>(loadLanes(right + i)) & 0x7fffffff;
        quiet &= (std::bit_cast<Lanes>(l) < floor) & (std::bit_cast<Lanes>(r) < floor);
    }
    bool all = (quiet[0] & quiet[1] & quiet[2] & quiet[3]) != 0;
    for (; i < count; ++i)
        all = all && std::fabs(left[i]) < 1e-15f && std::fabs(right[i]) < 1e-15f;
    return all;
}

} // namespace

void TapeFx::Channel::clearState() noexcept
{
    preInPrevious = 0.0f;
    preOutPrevious = 0.0f;
    deInPrevious = 0.0f;
    deOutPrevious = 0.0f;
    firstInterpolator.reset();
    firstDecimator.reset();
    secondInterpolator.reset();
    secondDecimator.reset();
    antiAliasState = {};
    lowCutState = {};
    bumpState = {};
    dipState = {};
}

void TapeFx::prepare(double sampleRate) noexcept
{
    const float fs = static_cast<float>(sampleRate);
    fourTimes = sampleRate <= 50000.0;
    const float oversampledRate = (fourTimes ? 4.0f : 2.0f) * fs;

    const float d = std::tan(std::numbers::pi_v<float> * std::min(0.49f * fs, kEmphasisHz) / fs);
    emphasis.b0 = (d + kEmphasisGain) / (d + 1.0f);
    emphasis.b1 = (d - kEmphasisGain) / (d + 1.0f);
    emphasis.a1 = (d - 1.0f) / (d + 1.0f);
    emphasis.inverseB0 = (d + 1.0f) / (d + kEmphasisGain);

    for (Channel& ch : channels)
    {
        ch.antiAlias = svfCoefficientsAt(std::min(kAntiAliasHz, 0.49f * oversampledRate), oversampledRate,
                                         sympathetic::kButterworthK);
        ch.lowCut = svfCoefficientsAt(std::min(kLowCutHz, 0.49f * fs), fs, 1.1764705f);
        ch.bump = svfCoefficientsAt(std::min(kBumpHz, 0.49f * fs), fs, 0.54640675f);
        ch.dip = svfCoefficientsAt(std::min(kDipHz, 0.49f * fs), fs, 1.0715193f);
    }

    fadeStep = 1.0f / (0.02f * fs);
    silenceLimit = static_cast<int>(0.5 * sampleRate);
    const int quiet = static_cast<int>(0.002 * sampleRate);
    quietLimit = quiet >= 2 ? quiet : 1;
    clearChannels();
    running = false;
    fade = 0.0f;
    silentSamples = 0;
    quietSamples = 0;
    silenced = false;
}

void TapeFx::clearChannels() noexcept
{
    for (Channel& ch : channels)
        ch.clearState();
}

float TapeFx::curve(float u) noexcept
{
    const float s = (u / 0.794f + 0.1f) * 0.459f;
    if (s >= 1.875f)
        return 1.0f;
    if (s <= -1.875f)
        return -1.0f;
    // q = (s / 1.875)^2: the polynomial meets +-1 with zero slope.
    const float q = 0.28444448f * s * s;
    return s * (1.0f - (2.0f / 3.0f - 0.2f * q) * q);
}

float TapeFx::curveSample(Channel& ch, float u) noexcept
{
    const float v = (curve(u) - curveOffset) * curveGain;
    return svfStep(ch.antiAlias, ch.antiAliasState, v).lp;
}

template <int Factor>
float TapeFx::oversampledCurve(Channel& ch, float y) noexcept
{
    static_assert(Factor == 2 || Factor == 4);
    float a = 0.0f;
    float b = 0.0f;
    ch.firstInterpolator.process(y, a, b);
    if constexpr (Factor == 2)
    {
        // Two statements: the anti-alias filter must see the samples in time order.
        const float v0 = curveSample(ch, a);
        const float v1 = curveSample(ch, b);
        return ch.firstDecimator.process(v0, v1);
    }
    else
    {
        float u0 = 0.0f;
        float u1 = 0.0f;
        float u2 = 0.0f;
        float u3 = 0.0f;
        ch.secondInterpolator.process(a, u0, u1);
        ch.secondInterpolator.process(b, u2, u3);
        const float v0 = curveSample(ch, u0);
        const float v1 = curveSample(ch, u1);
        const float v2 = curveSample(ch, u2);
        const float v3 = curveSample(ch, u3);
        const float first = ch.secondDecimator.process(v0, v1);
        const float second = ch.secondDecimator.process(v2, v3);
        return ch.firstDecimator.process(first, second);
    }
}

template float TapeFx::oversampledCurve<2>(Channel&, float) noexcept;
template float TapeFx::oversampledCurve<4>(Channel&, float) noexcept;

float TapeFx::tapeChannel(Channel& ch, float x) noexcept
{
    const float y = emphasis.b0 * x + emphasis.b1 * ch.preInPrevious - emphasis.a1 * ch.preOutPrevious;
    ch.preInPrevious = x;
    ch.preOutPrevious = y;

    const float c = fourTimes ? oversampledCurve<4>(ch, y) : oversampledCurve<2>(ch, y);

    const float z = (c + emphasis.a1 * ch.deInPrevious - emphasis.b1 * ch.deOutPrevious) * emphasis.inverseB0;
    ch.deInPrevious = c;
    ch.deOutPrevious = z;

    const float h = svfHighpass(ch.lowCut, ch.lowCutState, z);
    const float w = h + bumpGain * ch.bump.k * svfStep(ch.bump, ch.bumpState, h).bp;
    return w + dipGain * ch.dip.k * svfStep(ch.dip, ch.dipState, w).bp;
}

void TapeFx::process(float* left, float* right, int count, bool on) noexcept
{
    if (!running)
    {
        if (!on)
            return;
        clearChannels();
        fade = 0.0f;
        silentSamples = 0;
        quietSamples = 0;
        silenced = false;
        running = true;
    }

    if (skipSilence && on && silenced && fade == 1.0f)
    {
        // Parked and fully on, every sample below the silence floor gives x - 1 * x = +0 and moves
        // nothing (the fade stays at 1), so such a stretch skips the machine's lanes altogether.
        if (belowSilenceFloor(left, right, count))
        {
            std::fill(left, left + count, 0.0f);
            std::fill(right, right + count, 0.0f);
            return;
        }
    }

    if (StereoTape::fits(*this))
    {
        if (fourTimes && wideInstructions && processorHasAvx())
            processStereoFourTimesWide(left, right, count, on);
        else if (fourTimes)
            processStereo<4>(left, right, count, on);
        else
            processStereo<2>(left, right, count, on);
    }
    else
    {
        processChannels(left, right, count, on);
    }

    if (!on && fade <= 0.0f)
        running = false;
}

template <int Factor>
void TapeFx::processStereo(float* left, float* right, int count, bool on) noexcept
{
    StereoTape lanes;
    lanes.load(*this);
    const auto clear = [this, &lanes]() noexcept
    {
        clearChannels();
        lanes.load(*this);
    };
    // The section count is settled once a block rather than at every filter of every sample.
    if (lanes.threeSections())
        run(left, right, count, on, StagedStereo<Factor, 3>{lanes}, clear);
    else
        run(left, right, count, on, StagedStereo<Factor, 0>{lanes}, clear);
    lanes.store(*this);
}

// The same machine built for AVX: everything it calls is inlined into it (flatten), so all of it
// takes the wider encoding, and nothing built for AVX is left for the plain path to call. AVX alone
// brings no fused multiply-add, so every lane's arithmetic stays as the plain build's.
ZAVRIN_AVX_BUILD void TapeFx::processStereoFourTimesWide(float* left, float* right, int count,
                                                         bool on) noexcept
{
    processStereo<4>(left, right, count, on);
}

void TapeFx::processChannels(float* left, float* right, int count, bool on) noexcept
{
    const auto channelwise = [this](float xL, float xR, float& yL, float& yR) noexcept
    {
        yL = tapeChannel(channels[0], xL);
        yR = tapeChannel(channels[1], xR);
    };
    run(left, right, count, on, channelwise, [this]() noexcept { clearChannels(); });
}

template <typename Machine, typename Clear>
void TapeFx::run(float* left, float* right, int count, bool on, Machine&& machine, Clear&& clear) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        if (on && fade == 1.0f && !silenced)
        {
            // Fully on and awake: the fade stays at 1 and the output is the machine's own, so a
            // stretch runs without them; it ends at the block's end or where the silence parks it.
            i = runAwake(left, right, i, count, machine, clear);
            if (i == count)
                break;
        }
        const float xL = left[i];
        const float xR = right[i];
        if (silenced && std::fabs(xL) < 1e-15f && std::fabs(xR) < 1e-15f)
        {
            // Parked: the channels were cleared when the silence was found and the input is still
            // silent, so the machine would only turn rounding noise into more of it. It outputs
            // silence (its part of the fade) until the first sound wakes it.
            fade = on ? std::min(1.0f, fade + fadeStep) : std::max(0.0f, fade - fadeStep);
            left[i] = xL - fade * xL;
            right[i] = xR - fade * xR;
            continue;
        }
        float yL = 0.0f;
        float yR = 0.0f;
        machine(xL, xR, yL, yR);
        fade = on ? std::min(1.0f, fade + fadeStep) : std::max(0.0f, fade - fadeStep);
        float outL = yL;
        float outR = yR;
        if (fade < 1.0f)
        {
            outL = xL + fade * (yL - xL);
            outR = xR + fade * (yR - xR);
        }
        left[i] = outL;
        right[i] = outR;

        if (std::fabs(xL) >= 1e-15f || std::fabs(xR) >= 1e-15f)
        {
            silentSamples = 0;
            quietSamples = 0;
            silenced = false;
        }
        else if (!silenced)
        {
            ++silentSamples;
            quietSamples = std::fabs(outL) < 1e-7f && std::fabs(outR) < 1e-7f ? quietSamples + 1 : 0;
            if (quietSamples >= quietLimit || silentSamples >= silenceLimit)
            {
                clear();
                left[i] = 0.0f;
                right[i] = 0.0f;
                silenced = true;
            }
        }
    }
}

template <typename Machine, typename Clear>
int TapeFx::runAwake(float* left, float* right, int i, int count, Machine& machine, Clear& clear) noexcept
{
    int silent = silentSamples;
    int quiet = quietSamples;
    // A machine in three stages runs them skewed: the first stage of the sample after next, the
    // second of the next, then the last of this one. The stages share no state, so every value
    // is the same; but the processor, which takes the instructions in order, finds each stage's
    // inputs long ready instead of waiting on the previous stage's long chain of dependent steps.
    // Parking clears the whole machine, so the stages run ahead are undone with it.
    constexpr bool staged = requires(Machine & m)
    {
        m.first(0.0f, 0.0f);
    };
    [[maybe_unused]] auto shapedNext = [&]() noexcept
    {
        if constexpr (staged)
            return machine.first(left[i], right[i]);
        else
            return 0;
    }();
    [[maybe_unused]] auto curvedNext = [&]() noexcept
    {
        if constexpr (staged)
        {
            const auto curved = machine.second(shapedNext);
            if (i + 1 < count)
                shapedNext = machine.first(left[i + 1], right[i + 1]);
            return curved;
        }
        else
        {
            return 0;
        }
    }();
    for (; i < count; ++i)
    {
        const float xL = left[i];
        const float xR = right[i];
        float yL = 0.0f;
        float yR = 0.0f;
        if constexpr (staged)
        {
            const auto curved = curvedNext;
            const auto shaped = shapedNext;
            if (i + 2 < count)
                shapedNext = machine.first(left[i + 2], right[i + 2]);
            if (i + 1 < count)
                curvedNext = machine.second(shaped);
            machine.back(curved, yL, yR);
        }
        else
        {
            machine(xL, xR, yL, yR);
        }
        left[i] = yL;
        right[i] = yR;
        if (std::fabs(xL) >= 1e-15f || std::fabs(xR) >= 1e-15f)
        {
            silent = 0;
            quiet = 0;
            continue;
        }
        ++silent;
        quiet = std::fabs(yL) < 1e-7f && std::fabs(yR) < 1e-7f ? quiet + 1 : 0;
        if (quiet >= quietLimit || silent >= silenceLimit)
        {
            clear();
            left[i] = 0.0f;
            right[i] = 0.0f;
            silenced = true;
            ++i;
            break;
        }
    }
    silentSamples = silent;
    quietSamples = quiet;
    return i;
}

} // namespace zavrin
