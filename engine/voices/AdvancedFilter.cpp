// The eight-lane vectors of the wide clean groups pass by value only between inline helpers, all
// inlined into processCleanGroupWide; no call with them crosses an ABI boundary, so the warning
// about their passing convention does not apply.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

#include "engine/voices/AdvancedFilter.h"

#include "engine/core/LaneTan.h"
#include "engine/voices/FilterTypeDescriptors.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <numbers>
#include <type_traits>

namespace zavrin
{

namespace
{

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kSqrt2 = std::numbers::sqrt2_v<float>;

// Limits to lo..hi; NaN gives lo, so the result is always usable as a size or a position.
float limit(float v, float lo, float hi) noexcept
{
    return v > lo ? (v < hi ? v : hi) : lo;
}

float clamp01(float v) noexcept
{
    return limit(v, 0.0f, 1.0f);
}

// One step of a trapezoidal state-variable section with the voices' bounded states.
SvfOutput svfStep(AdvancedFilter::Svf& st, float x, const SvfCoefficients& c) noexcept
{
    return zavrin::svfStep(c, st, x, SvfLimitState{});
}

// The comb and pipe loop clipper: a cubic that meets +-1 with zero slope at +-1.875.
float loopSaturate(float v) noexcept
{
    if (v > 1.875f)
        return 1.0f;
    if (v < -1.875f)
        return -1.0f;
    const float t = 0.28444448f * v * v;
    return v * (1.0f - (0.6666667f - 0.2f * t) * t);
}

// Halfband states are plain allpass recursions; they are kept finite and out of the subnormal
// range like the filter cores.
void flushHalfbandPath(HalfbandPath& path) noexcept
{
    for (int i = 0; i < path.sections; ++i)
    {
        const auto j = static_cast<std::size_t>(i);
        for (float* v : {&path.xPrevious[j], &path.yPrevious[j]})
            if (!(std::isfinite(*v) && std::fabs(*v) >= 1e-20f))
                *v = 0.0f;
    }
}

// The same test on four lanes: finite and at least 1e-20 in magnitude (NaN fails both limits).
FloatLanes flushLanes(FloatLanes v) noexcept
{
    const FloatLanes magnitude = magnitudeLanes(v);
    const IntLanes usable = (magnitude >= splatLanes(1e-20f)) & (magnitude <= splatLanes(3.4028235e38f));
    return usable ? v : splatLanes(0.0f);
}

// limit(v, 0, 0.765) on four values, the shaped resonance's range: NaN and anything not above 0
// give 0.
FloatLanes limitResonanceLanes(FloatLanes v) noexcept
{
    const FloatLanes top = splatLanes(0.765f);
    const FloatLanes below = v < top ? v : top;
    return v > splatLanes(0.0f) ? below : splatLanes(0.0f);
}

// flushLanes in the lanes where `due` is set, the others untouched: a lane is kept whole or zeroed.
FloatLanes flushLanesWhere(FloatLanes v, IntLanes due) noexcept
{
    const FloatLanes magnitude = magnitudeLanes(v);
    const IntLanes keep = (magnitude >= splatLanes(1e-20f)) & (magnitude <= splatLanes(3.4028235e38f));
    return reinterpret_cast<FloatLanes>(reinterpret_cast<IntLanes>(v) & (keep | ~due));
}

bool usesDelayLine(std::int32_t type) noexcept
{
    return type == AdvancedFilter::kComb || type == AdvancedFilter::kPipe;
}

} // namespace

void AdvancedFilter::HalfbandLanes::flush() noexcept
{
    for (std::size_t i = 0; i < static_cast<std::size_t>(sections); ++i)
    {
        xPrevious[i] = flushLanes(xPrevious[i]);
        yPrevious[i] = flushLanes(yPrevious[i]);
    }
}

bool AdvancedFilter::ladderInputsMoved(Slot& s, float cutoffHz, float resonance) noexcept
{
    if (s.coefficientsReady && cutoffHz == s.ladderCutoff && resonance == s.ladderResonance)
        return false;
    s.ladderCutoff = cutoffHz;
    s.ladderResonance = resonance;
    return true;
}

void AdvancedFilter::Slot::clear() noexcept
{
    *this = Slot{};
}

void AdvancedFilter::prepare(double newSampleRate)
{
    const double rate = (newSampleRate > 0.0 && std::isfinite(newSampleRate)) ? newSampleRate : 48000.0;
    sampleRate = static_cast<float>(rate);
    crossfadeLength = std::max(1, static_cast<int>(std::lround(0.01 * rate)));
    // Twenty hertz at twice the rate fits, with room for the interpolated read.
    const auto length = static_cast<std::size_t>(std::ceil(2.0 * std::min(rate, 192000.0) / 20.0)) + 8;
    for (std::size_t i = 0; i < delayLines.size(); ++i)
    {
        delayLines[i].assign(length, 0.0f);
        delayInUse[i] = false;
    }
    for (std::size_t index = 0; index < 2; ++index)
    {
        const double r = rate * static_cast<double>(index + 1);
        const double c12 = std::exp(-2.0 * std::numbers::pi * std::min(0.45 * r, 12000.0) / r);
        const double c8 = std::exp(-2.0 * std::numbers::pi * std::min(0.45 * r, 8000.0) / r);
        loop12[index] = static_cast<float>(c12);
        loop12Delay[index] = static_cast<float>(c12 / (1.0 - c12));
        loop8[index] = static_cast<float>(c8);
        loop8Delay[index] = static_cast<float>(c8 / (1.0 - c8));
    }
    cachedCutoff = -1.0f;
    cachedTan = 0.0f;
    cachedRateCutoff = -1.0f;
    cachedRateTan = 0.0f;
    sampleCount = 0;
    reset();
}

void AdvancedFilter::reset() noexcept
{
    for (std::size_t i = 0; i < slots.size(); ++i)
    {
        slots[i].clear();
        if (delayInUse[i])
        {
            std::fill(delayLines[i].begin(), delayLines[i].end(), 0.0f);
            delayInUse[i] = false;
        }
    }
    active = 0;
    configured = false;
    crossfading = false;
    crossfadePosition = 0;
    pending = false;
    pendingConfig = {};
}

void AdvancedFilter::setUpSlot(int slot, const AdvancedFilterConfig& config) noexcept
{
    const auto i = static_cast<std::size_t>(slot);
    slots[i].clear();
    slots[i].config = config;
    if (usesDelayLine(config.type) && delayInUse[i])
    {
        std::fill(delayLines[i].begin(), delayLines[i].end(), 0.0f);
        delayInUse[i] = false;
    }
}

void AdvancedFilter::beginCrossfade(const AdvancedFilterConfig& config) noexcept
{
    setUpSlot(1 - active, config);
    crossfading = true;
    crossfadePosition = 0;
}

void AdvancedFilter::latch(const AdvancedFilterConfig& requested) noexcept
{
    AdvancedFilterConfig config = requested;
    config.type =
        std::clamp(config.type, static_cast<std::int32_t>(kLowpass), static_cast<std::int32_t>(kDual));
    config.structure = config.structure != 0 ? 1 : 0;

    if (!configured)
    {
        // Unconfigured means freshly prepared or reset: the active slot is already clean.
        slots[static_cast<std::size_t>(active)].config = config;
        configured = true;
        return;
    }
    if (crossfading)
    {
        pending = true;
        pendingConfig = config;
        return;
    }
    if (config == slots[static_cast<std::size_t>(active)].config)
        return;
    beginCrossfade(config);
}

float AdvancedFilter::process(float x, const AdvancedFilterControls& controls) noexcept
{
    ++sampleCount;
    // A non-finite input would poison every recursion downstream; it is heard as silence.
    x = std::isfinite(x) ? flushFilterState(x) : 0.0f;

    const float y = runSlot(active, x, controls);
    if (!crossfading)
        return flushFilterState(y);

    const float z = runSlot(1 - active, x, controls);
    ++crossfadePosition;
    const float t = static_cast<float>(crossfadePosition) / static_cast<float>(crossfadeLength);
    const float out = (1.0f - t) * y + t * z;
    if (crossfadePosition >= crossfadeLength)
    {
        active = 1 - active;
        crossfading = false;
        crossfadePosition = 0;
        if (pending)
        {
            pending = false;
            if (!(pendingConfig == slots[static_cast<std::size_t>(active)].config))
                beginCrossfade(pendingConfig);
        }
    }
    return flushFilterState(out);
}

void AdvancedFilter::processPiece(const float* input, const AdvancedFilterControls* controls, float* output,
                                  int count) noexcept
{
    for (int i = 0; i < count; ++i)
        output[i] = process(input[i], controls[i]);
}

std::uint64_t AdvancedFilter::cutoffReadMask(int count) const noexcept
{
    if (count <= 0)
        return 0;
    const std::uint64_t all = count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
    if (!configured || crossfading)
        return all;
    const Slot& s = slots[static_cast<std::size_t>(active)];
    const AdvancedFilterConfig& config = s.config;
    switch (config.type)
    {
    case kFormant:
    case kPipe:
    case kMetal:
        return 0;
    case kNotch:
    case kComb:
        return all;
    case kDual:
    case kPhase:
        break;
    default:
        // Lowpass, bandpass and highpass: the clean ones tune on every sample, the driven ladder
        // on the cadence.
        if (!config.drive)
            return all;
        break;
    }
    // runSlot counts the sample first, then refreshes when the count is a multiple of four (or the
    // coefficients were never made): sample i of the piece is counted as sampleCount + 1 + i.
    const auto first = static_cast<unsigned>((3u - (sampleCount & 3u)) & 3u);
    std::uint64_t mask = std::uint64_t{0x1111111111111111} << first;
    if (!s.coefficientsReady)
        mask |= 1u;
    return mask & all;
}

bool AdvancedFilter::runsInGroups() const noexcept
{
    if (!configured || crossfading || !HalfbandLanes::fits(kHalfbandDesign))
        return false;
    const AdvancedFilterConfig& config = slots[static_cast<std::size_t>(active)].config;
    return config.type == kDual || config.type == kLowpass || config.type == kBandpass ||
           config.type == kHighpass;
}

namespace
{

// The grouped clean filters read the cutoff and the shaped resonance of each sample as one pair.
static_assert(std::is_standard_layout_v<AdvancedFilterControls> &&
              offsetof(AdvancedFilterControls, cutoffHz) == 0 &&
              offsetof(AdvancedFilterControls, resonance) == sizeof(float));

// Four rows of four lanes turned so that row i holds lane i of every row before.
void transposeLanes(std::array<FloatLanes, 4>& rows) noexcept
{
    const FloatLanes lowAB = shuffleLanes<0, 4, 1, 5>(rows[0], rows[1]);
    const FloatLanes highAB = shuffleLanes<2, 6, 3, 7>(rows[0], rows[1]);
    const FloatLanes lowCD = shuffleLanes<0, 4, 1, 5>(rows[2], rows[3]);
    const FloatLanes highCD = shuffleLanes<2, 6, 3, 7>(rows[2], rows[3]);
    rows[0] = shuffleLanes<0, 1, 4, 5>(lowAB, lowCD);
    rows[1] = shuffleLanes<2, 3, 6, 7>(lowAB, lowCD);
    rows[2] = shuffleLanes<0, 1, 4, 5>(highAB, highCD);
    rows[3] = shuffleLanes<2, 3, 6, 7>(highAB, highCD);
}

// The vector types of a group of clean filters: four lanes in 128 bits, or eight in 256 (which the
// baseline build runs as two halves, the same operations on each lane either way).
template <int kLanes>
struct CleanLanes;

template <>
struct CleanLanes<4>
{
    using Float = FloatLanes;
    using Int = IntLanes;
    static constexpr Int kIndex{0, 1, 2, 3};
};

template <>
struct CleanLanes<8>
{
    using Float = float __attribute__((vector_size(32)));
    using Int = std::int32_t __attribute__((vector_size(32)));
    static constexpr Int kIndex{0, 1, 2, 3, 4, 5, 6, 7};
};

template <typename V>
[[gnu::always_inline]] inline V splatAll(float v) noexcept
{
    V r;
    for (std::size_t i = 0; i < sizeof(V) / sizeof(float); ++i)
        r[i] = v;
    return r;
}

// flushLanes, limitResonanceLanes and limitFilterStateLanes on either width, lane for lane the same
// choices.
[[gnu::always_inline]] inline FloatLanes flushAll(FloatLanes v) noexcept
{
    return flushLanes(v);
}

[[gnu::always_inline]] inline FloatLanes limitResonanceAll(FloatLanes v) noexcept
{
    return limitResonanceLanes(v);
}

[[gnu::always_inline]] inline FloatLanes magnitudeAll(FloatLanes v) noexcept
{
    return magnitudeLanes(v);
}

[[gnu::always_inline]] inline FloatLanes limitFilterStateAll(FloatLanes v) noexcept
{
    return limitFilterStateLanes(v);
}

using WideLanes = CleanLanes<8>::Float;
using WideIntLanes = CleanLanes<8>::Int;

[[gnu::always_inline]] inline WideLanes magnitudeAll(WideLanes v) noexcept
{
    return reinterpret_cast<WideLanes>(reinterpret_cast<WideIntLanes>(v) & 0x7fffffff);
}

[[gnu::always_inline]] inline WideLanes flushAll(WideLanes v) noexcept
{
    const WideLanes magnitude = magnitudeAll(v);
    const WideIntLanes usable =
        (magnitude >= splatAll<WideLanes>(1e-20f)) & (magnitude <= splatAll<WideLanes>(3.4028235e38f));
    return usable ? v : splatAll<WideLanes>(0.0f);
}

[[gnu::always_inline]] inline WideLanes limitResonanceAll(WideLanes v) noexcept
{
    const WideLanes top = splatAll<WideLanes>(0.765f);
    const WideLanes below = v < top ? v : top;
    return v > splatAll<WideLanes>(0.0f) ? below : splatAll<WideLanes>(0.0f);
}

[[gnu::always_inline]] inline WideLanes limitFilterStateAll(WideLanes v) noexcept
{
    const WideLanes hi = splatAll<WideLanes>(8.0f);
    const WideLanes lo = splatAll<WideLanes>(-8.0f);
    const WideLanes limited = v > hi ? hi : (v < lo ? lo : v);
    return magnitudeAll(v) >= splatAll<WideLanes>(1e-20f) ? limited : splatAll<WideLanes>(0.0f);
}

// State-variable sections side by side, each lane doing svfStep's operations with the voices'
// bounded states.
template <typename V>
struct SvfLanes
{
    V ic1eq{};
    V ic2eq{};
};

template <typename V>
struct SvfCoefficientLanes
{
    V k;
    V a1;
    V a2;
    V a3;
};

template <typename V>
[[gnu::always_inline]] inline SvfCoefficientLanes<V> svfCoefficientLanes(V g, V k) noexcept
{
    SvfCoefficientLanes<V> c;
    c.k = k;
    c.a1 = splatAll<V>(1.0f) / (splatAll<V>(1.0f) + g * (g + k));
    c.a2 = g * c.a1;
    c.a3 = g * c.a2;
    return c;
}

template <typename V>
struct SvfOutputLanes
{
    V bp;
    V lp;
};

template <typename V>
[[gnu::always_inline]] inline SvfOutputLanes<V> svfStepLanes(SvfLanes<V>& s, V w,
                                                             const SvfCoefficientLanes<V>& c) noexcept
{
    const V s1 = s.ic1eq;
    const V s2 = s.ic2eq;
    const V d = w - s2;
    const V bp = c.a1 * s1 + c.a2 * d;
    const V lp = s2 + c.a2 * s1 + c.a3 * d;
    s.ic1eq = limitFilterStateAll(splatAll<V>(2.0f) * bp - s1);
    s.ic2eq = limitFilterStateAll(splatAll<V>(2.0f) * lp - s2);
    return {bp, lp};
}

} // namespace

template <int kLanes>
[[gnu::always_inline]] inline void
AdvancedFilter::runCleanGroup(AdvancedFilter* const* filters, const float* const* inputs,
                              const AdvancedFilterControls* const* controls, float* const* outputs, int n,
                              int common) noexcept
{
    using Lanes = typename CleanLanes<kLanes>::Float;
    using Ints = typename CleanLanes<kLanes>::Int;
    // runClean at the sample rate, a lane per filter; the prewarped gain is each filter's own
    // (cached) tangent.
    const AdvancedFilterConfig config = filters[0]->activeConfig();
    const bool second = config.structure != 0;
    std::array<SvfLanes<Lanes>, 2> svf{};
    for (int l = 0; l < n; ++l)
    {
        const Slot& s = filters[l]->slots[static_cast<std::size_t>(filters[l]->active)];
        for (std::size_t i = 0; i < 2; ++i)
        {
            svf[i].ic1eq[l] = s.svf[i].ic1eq;
            svf[i].ic2eq[l] = s.svf[i].ic2eq;
        }
    }
    const Lanes sqrt2 = splatAll<Lanes>(kSqrt2);
    // A stretch at a time, each filter's inputs, prewarps and resonances are first laid out sample
    // by sample with a lane per filter, the prewarps become their tangents all together in vector
    // lanes (the same floats as each filter's tanAtRate; its cached tangent when no cutoff moved),
    // then the lanes run, then each filter takes its outputs back. Unused lanes run on zeros, with
    // the tangent of a prewarp of one half.
    constexpr int kStretch = 64;
    const Ints used = CleanLanes<kLanes>::kIndex < n;
    Lanes rates = splatAll<Lanes>(1.0f);
    Lanes cachedCutoffs = splatAll<Lanes>(0.0f);
    for (int l = 0; l < n; ++l)
    {
        rates[l] = filters[l]->sampleRate;
        cachedCutoffs[l] = filters[l]->cachedRateCutoff;
    }
    std::array<Lanes, kStretch> xAt;
    std::array<Lanes, kStretch> gAt;
    std::array<Lanes, kStretch> resonanceAt;
    std::array<Lanes, kStretch> yAt;
    // Filters whose inputs and outputs are turned four at a time (whole sets of four lanes) and the
    // first filter moved one value at a time.
    const int quads = n / 4;
    const int firstSingle = 4 * quads;
    for (int start = 0; start < common; start += kStretch)
    {
        const int m = std::min(kStretch, common - start);
        const auto at = [](int t) noexcept { return static_cast<std::size_t>(t); };
        if (n < kLanes)
        {
            const Lanes zero = splatAll<Lanes>(0.0f);
            std::fill_n(xAt.begin(), m, zero);
            std::fill_n(gAt.begin(), m, zero);
            std::fill_n(resonanceAt.begin(), m, zero);
        }
        // The inputs of each whole set of four filters four samples at a time, turned from a row per
        // filter into a row per sample; the cutoffs first go where the prewarps will be.
        const int whole = quads > 0 ? m & ~3 : 0;
        for (int t = 0; t < whole; t += 4)
        {
            for (int q = 0; q < quads; ++q)
            {
                std::array<FloatLanes, 4> rows;
                for (int l = 0; l < 4; ++l)
                    rows[static_cast<std::size_t>(l)] = loadLanes(inputs[4 * q + l] + start + t);
                transposeLanes(rows);
                for (int r = 0; r < 4; ++r)
                    std::memcpy(reinterpret_cast<float*>(&xAt[at(t + r)]) + 4 * q,
                                &rows[static_cast<std::size_t>(r)], sizeof(FloatLanes));
            }
        }
        // The cutoffs and resonances of each whole set of four filters a sample at a time: the two
        // sit side by side in each filter's controls, so two filters' pairs fill a row of four.
        for (int q = 0; q < quads; ++q)
        {
            const AdvancedFilterControls* c0 = controls[4 * q] + start;
            const AdvancedFilterControls* c1 = controls[4 * q + 1] + start;
            const AdvancedFilterControls* c2 = controls[4 * q + 2] + start;
            const AdvancedFilterControls* c3 = controls[4 * q + 3] + start;
            for (int t = 0; t < m; ++t)
            {
                FloatLanes low;
                FloatLanes high;
                std::memcpy(&low, &c0[t], 2 * sizeof(float));
                std::memcpy(reinterpret_cast<char*>(&low) + 2 * sizeof(float), &c1[t], 2 * sizeof(float));
                std::memcpy(&high, &c2[t], 2 * sizeof(float));
                std::memcpy(reinterpret_cast<char*>(&high) + 2 * sizeof(float), &c3[t], 2 * sizeof(float));
                const FloatLanes cutoffs = shuffleLanes<0, 2, 4, 6>(low, high);
                const FloatLanes resonances = shuffleLanes<1, 3, 5, 7>(low, high);
                std::memcpy(reinterpret_cast<float*>(&gAt[at(t)]) + 4 * q, &cutoffs, sizeof cutoffs);
                std::memcpy(reinterpret_cast<float*>(&resonanceAt[at(t)]) + 4 * q, &resonances,
                            sizeof resonances);
            }
        }
        for (int l = 0; l < n; ++l)
        {
            AdvancedFilter& f = *filters[l];
            const float* in = inputs[l] + start;
            const AdvancedFilterControls* c = controls[l] + start;
            for (int t = l < firstSingle ? whole : 0; t < m; ++t)
                xAt[at(t)][l] = in[t];
            for (int t = l < firstSingle ? m : 0; t < m; ++t)
            {
                gAt[at(t)][l] = c[t].cutoffHz;
                resonanceAt[at(t)][l] = c[t].resonance;
            }
            f.sampleCount += static_cast<std::uint32_t>(m);
        }
        Ints movedLanes{};
        for (int t = 0; t < m; ++t)
        {
            const Lanes cutoff = gAt[at(t)];
            movedLanes |= cutoff != cachedCutoffs;
            gAt[at(t)] = used ? splatAll<Lanes>(kPi) * cutoff / rates : splatAll<Lanes>(0.5f);
        }
        bool moved = false;
        for (int l = 0; l < kLanes; ++l)
            moved = moved || movedLanes[l] != 0;
        if (moved)
        {
            tanEach(reinterpret_cast<float*>(gAt.data()), kLanes * m);
            for (int l = 0; l < n; ++l)
            {
                filters[l]->cachedRateCutoff = controls[l][start + m - 1].cutoffHz;
                filters[l]->cachedRateTan = gAt[at(m - 1)][l];
                cachedCutoffs[l] = filters[l]->cachedRateCutoff;
            }
        }
        else
        {
            Lanes tangents = splatAll<Lanes>(0.0f);
            for (int l = 0; l < n; ++l)
                tangents[l] = filters[l]->cachedRateTan;
            std::fill_n(gAt.begin(), m, tangents);
        }
        // The samples, with the type and structure fixed as the loop is compiled.
        const auto runLanes = [&]<std::int32_t kType, bool kSecond>() noexcept
        {
            for (int t = 0; t < m; ++t)
            {
                // As process() and runClean(), lane by lane: a non-finite input is heard as silence, a
                // tiny one as zero; the resonance is limited to 0..0.765 (NaN to 0).
                const Lanes x = flushAll(xAt[at(t)]);
                const Lanes g = gAt[at(t)];
                const Lanes resonance = limitResonanceAll(resonanceAt[at(t)]);
                const Lanes k = splatAll<Lanes>(2.0f) - splatAll<Lanes>(2.0f) * resonance;
                const SvfCoefficientLanes<Lanes> resonant = svfCoefficientLanes(g, k);
                Lanes y;
                switch (kType)
                {
                case kLowpass:
                    if constexpr (!kSecond)
                    {
                        y = svfStepLanes(svf[0], x, resonant).lp;
                    }
                    else
                    {
                        const Lanes flat = svfStepLanes(svf[0], x, svfCoefficientLanes(g, sqrt2)).lp;
                        y = svfStepLanes(svf[1], flat, resonant).lp;
                    }
                    break;
                case kHighpass:
                {
                    Lanes in = x;
                    if constexpr (kSecond)
                    {
                        const SvfOutputLanes<Lanes> o =
                            svfStepLanes(svf[1], x, svfCoefficientLanes(g, sqrt2));
                        in = x - sqrt2 * o.bp - o.lp;
                    }
                    const SvfOutputLanes<Lanes> o = svfStepLanes(svf[0], in, resonant);
                    y = in - k * o.bp - o.lp;
                    break;
                }
                default:
                {
                    const Lanes band = svfStepLanes(svf[0], x, resonant).bp;
                    y = kSecond ? sqrt2 * svfStepLanes(svf[1], band, svfCoefficientLanes(g, sqrt2)).bp : band;
                    break;
                }
                }
                yAt[at(t)] = magnitudeAll(y) >= splatAll<Lanes>(1e-20f) ? y : splatAll<Lanes>(0.0f);
            }
        };
        switch (config.type * 2 + (second ? 1 : 0))
        {
        case kLowpass * 2:
            runLanes.template operator()<kLowpass, false>();
            break;
        case kLowpass * 2 + 1:
            runLanes.template operator()<kLowpass, true>();
            break;
        case kHighpass * 2:
            runLanes.template operator()<kHighpass, false>();
            break;
        case kHighpass * 2 + 1:
            runLanes.template operator()<kHighpass, true>();
            break;
        case kBandpass * 2 + 1:
            runLanes.template operator()<kBandpass, true>();
            break;
        default:
            runLanes.template operator()<kBandpass, false>();
            break;
        }
        for (int t = 0; t < whole; t += 4)
        {
            for (int q = 0; q < quads; ++q)
            {
                std::array<FloatLanes, 4> rows;
                for (int r = 0; r < 4; ++r)
                    std::memcpy(&rows[static_cast<std::size_t>(r)],
                                reinterpret_cast<const float*>(&yAt[at(t + r)]) + 4 * q, sizeof(FloatLanes));
                transposeLanes(rows);
                for (int l = 0; l < 4; ++l)
                    storeLanes(outputs[4 * q + l] + start + t, rows[static_cast<std::size_t>(l)]);
            }
        }
        for (int l = 0; l < n; ++l)
        {
            float* out = outputs[l] + start;
            for (int t = l < firstSingle ? whole : 0; t < m; ++t)
                out[t] = yAt[at(t)][l];
        }
    }
    for (int l = 0; l < n; ++l)
    {
        Slot& s = filters[l]->slots[static_cast<std::size_t>(filters[l]->active)];
        for (std::size_t i = 0; i < 2; ++i)
        {
            s.svf[i].ic1eq = svf[i].ic1eq[l];
            s.svf[i].ic2eq = svf[i].ic2eq[l];
        }
    }
}

ZAVRIN_WIDE_CLONES void AdvancedFilter::processCleanGroup(AdvancedFilter* const* filters,
                                                          const float* const* inputs,
                                                          const AdvancedFilterControls* const* controls,
                                                          float* const* outputs, int n, int common) noexcept
{
    runCleanGroup<4>(filters, inputs, controls, outputs, n, common);
}

ZAVRIN_WIDE_CLONES void AdvancedFilter::processCleanGroupWide(AdvancedFilter* const* filters,
                                                              const float* const* inputs,
                                                              const AdvancedFilterControls* const* controls,
                                                              float* const* outputs, int n,
                                                              int common) noexcept
{
    runCleanGroup<8>(filters, inputs, controls, outputs, n, common);
}

void AdvancedFilter::processGroup(AdvancedFilter* const* filters, const float* const* inputs,
                                  const AdvancedFilterControls* const* controls, float* const* outputs,
                                  const int* counts, int filterCount) noexcept
{
    if (filterCount <= 0)
        return;
    const AdvancedFilterConfig config = filters[0]->activeConfig();
    const int n = std::min(filterCount, groupCapacity(config));
    if (filterCount > n)
    {
        // More than a group holds: the rest run as a group of their own.
        processGroup(filters + n, inputs + n, controls + n, outputs + n, counts + n, filterCount - n);
    }
    int common = counts[0];
    for (int l = 1; l < n; ++l)
        common = std::min(common, counts[l]);
    if (n == 1 || common <= 0)
    {
        for (int l = 0; l < n; ++l)
            filters[l]->processPiece(inputs[l], controls[l], outputs[l], counts[l]);
        return;
    }

    if (!runsOversampled(config))
    {
        // Five filters or more fill the wide lanes; fewer run in four, so as not to work out
        // tangents and steps for lanes left empty.
        if (n > kGroupSize)
            processCleanGroupWide(filters, inputs, controls, outputs, n, common);
        else
            processCleanGroup(filters, inputs, controls, outputs, n, common);
        for (int l = 0; l < n; ++l)
            if (counts[l] > common)
                filters[l]->processPiece(inputs[l] + common, controls[l] + common, outputs[l] + common,
                                         counts[l] - common);
        return;
    }

    // A lane per filter. The two halfband paths each get their own set of lanes (path 0 of every
    // filter in one, path 1 in the other); unused lanes run on zeros.
    const HalfbandLanes design{kHalfbandDesign};
    std::array<HalfbandLanes, 2> up{design, design};
    std::array<HalfbandLanes, 2> down{design, design};
    for (std::size_t p = 0; p < 2; ++p)
    {
        for (std::size_t i = 0; i < static_cast<std::size_t>(design.sections); ++i)
        {
            up[p].coefficients[i] = splatLanes(design.coefficients[i][p]);
            down[p].coefficients[i] = splatLanes(design.coefficients[i][p]);
            up[p].xPrevious[i] = up[p].yPrevious[i] = splatLanes(0.0f);
            down[p].xPrevious[i] = down[p].yPrevious[i] = splatLanes(0.0f);
        }
    }
    FloatLanes downHeld = splatLanes(0.0f);
    std::array<OtaLadder4Lanes, 2> ladders{};
    std::array<OtaLadderCoeffLanes, 2> coeffs{};
    for (int l = 0; l < n; ++l)
    {
        const Slot& s = filters[l]->slots[static_cast<std::size_t>(filters[l]->active)];
        for (std::size_t p = 0; p < 2; ++p)
        {
            for (std::size_t i = 0; i < static_cast<std::size_t>(design.sections); ++i)
            {
                up[p].xPrevious[i][l] = s.upLanes.xPrevious[i][p];
                up[p].yPrevious[i][l] = s.upLanes.yPrevious[i][p];
                down[p].xPrevious[i][l] = s.downLanes.xPrevious[i][p];
                down[p].yPrevious[i][l] = s.downLanes.yPrevious[i][p];
            }
            ladders[p].load(l, s.ladders[p]);
            coeffs[p].set(l, s.ladderCoeffs[p]);
        }
        downHeld[l] = s.downHeld;
    }

    const bool dual = config.type == kDual;
    const bool series = config.structure != 0;
    const DualGains dualGains = makeDualGains(config.structure);
    const auto type = static_cast<std::size_t>(dual ? 0 : config.type);
    const int tap = kLadderTaps[type][static_cast<std::size_t>(config.structure)];
    const FloatLanes level = splatLanes(config.type == kBandpass ? 0.5f : 1.0f);
    std::array<Slot*, kGroupSize> activeSlots{};
    for (int l = 0; l < n; ++l)
        activeSlots[static_cast<std::size_t>(l)] =
            &filters[l]->slots[static_cast<std::size_t>(filters[l]->active)];
    // Each filter counts the samples it runs (sample t of the piece as its count before the piece
    // plus t + 1) and on every count that is a multiple of four refreshes its coefficients when due
    // and flushes its states. Where each lane is in that cadence, so the samples with neither cost
    // no work per filter; the counts move on by the whole piece at the end. Unused lanes are never
    // due.
    std::array<std::int32_t, kGroupSize> cadence{};
    bool allReady = true;
    for (int l = 0; l < n; ++l)
    {
        cadence[static_cast<std::size_t>(l)] = static_cast<std::int32_t>(filters[l]->sampleCount & 3u);
        allReady = allReady && activeSlots[static_cast<std::size_t>(l)]->coefficientsReady;
    }
    IntLanes cadenceLanes;
    std::memcpy(&cadenceLanes, cadence.data(), sizeof cadenceLanes);
    const IntLanes used = IntLanes{0, 1, 2, 3} < n;
    // The halfband chains unroll when their length is known as the code is compiled (the engine's
    // design has three sections a path); any other design runs the general chain.
    const auto runSamples = [&](auto fixedSections) noexcept
    {
        constexpr int kSections = decltype(fixedSections)::value;
        const auto chain = [](HalfbandLanes& h, FloatLanes v) noexcept
        {
            if constexpr (kSections > 0)
                return h.processSections<kSections>(v);
            else
                return h.process(v);
        };
        // One sample of every filter: `in` holds the filters' inputs on sample t, a lane each
        // (zero in unused lanes), and the result their outputs.
        const auto runSample = [&](int t, FloatLanes in) noexcept __attribute__((always_inline))
        {
            const IntLanes due = (((cadenceLanes + (t + 1)) & 3) == 0) & used;
            const bool anyDue = (due[0] | due[1] | due[2] | due[3]) != 0;
            if (anyDue || !allReady)
            {
                // The Dual filters due for new coefficients take their eight prewarps together
                // and make their coefficients in lanes (the same floats as one by one, handed back
                // to the filters after the piece); lanes with nothing to make hold an argument the
                // lane tangent covers, and their results go unused.
                alignas(16) std::array<float, kGroupSize> upperArguments{0.5f, 0.5f, 0.5f, 0.5f};
                alignas(16) std::array<float, kGroupSize> lowerArguments{0.5f, 0.5f, 0.5f, 0.5f};
                alignas(16) std::array<std::int32_t, kGroupSize> remade{};
                bool anyRemade = false;
                for (int l = 0; l < n; ++l)
                {
                    Slot& s = *activeSlots[static_cast<std::size_t>(l)];
                    if (s.coefficientsReady && due[l] == 0)
                        continue;
                    AdvancedFilter& f = *filters[l];
                    const AdvancedFilterControls& c = controls[l][t];
                    const Rate twice{2.0f * f.sampleRate, 1};
                    if (dual)
                    {
                        if (ladderInputsMoved(s, c.cutoffHz, c.resonanceLinear))
                        {
                            const auto i = static_cast<std::size_t>(l);
                            const std::array<float, 2> arguments = f.dualTanArguments(s, c, twice);
                            upperArguments[i] = arguments[0];
                            lowerArguments[i] = arguments[1];
                            remade[i] = -1;
                            anyRemade = true;
                            s.coefficientsReady = true;
                        }
                    }
                    else
                    {
                        f.prepareLadder(s, c, twice);
                        coeffs[0].set(l, s.ladderCoeffs[0]);
                    }
                }
                if (anyRemade)
                {
                    FloatLanes upperTan = loadLanes(upperArguments.data());
                    FloatLanes lowerTan = loadLanes(lowerArguments.data());
                    if (laneTanWideAvailable())
                    {
                        tanLanesWide(upperTan, lowerTan);
                    }
                    else
                    {
                        upperTan = tanLanes(upperTan);
                        lowerTan = tanLanes(lowerTan);
                    }
                    IntLanes where;
                    std::memcpy(&where, remade.data(), sizeof where);
                    coeffs[0].setFromTan(where, upperTan, splatLanes(1.0f), splatLanes(dualGains.upperInput),
                                         splatLanes(dualGains.output));
                    coeffs[1].setFromTan(where, lowerTan, splatLanes(1.0f), splatLanes(dualGains.lowerInput),
                                         splatLanes(dualGains.output));
                }
                // Every filter's coefficients are made now (a Dual filter whose inputs had not
                // moved had them already).
                allReady = true;
            }
            // As process(): a non-finite input is heard as silence, a tiny one as zero.
            const FloatLanes x = flushLanes(in);

            std::array<FloatLanes, 2> sub{chain(up[0], x), chain(up[1], x)};
            if (config.drive)
                for (FloatLanes& v : sub)
                    v = otaSaturateLanes(splatLanes(kDriveIn) * v) * splatLanes(kDriveOut);
            std::array<FloatLanes, 2> out{};
            for (std::size_t i = 0; i < 2; ++i)
            {
                if (!dual)
                {
                    out[i] = ladders[0].process(sub[i], coeffs[0], tap) * level;
                    continue;
                }
                const FloatLanes first = ladders[0].process(sub[i], coeffs[0], kOtaLowpass12);
                if (!series)
                    out[i] = (first + ladders[1].process(sub[i], coeffs[1], kOtaLowpass12)) * splatLanes(0.41f);
                else
                    out[i] = ladders[1].process(first, coeffs[1], kOtaHighpass12);
            }

            if (anyDue)
            {
                up[0].flushWhere(due);
                up[1].flushWhere(due);
                down[0].flushWhere(due);
                down[1].flushWhere(due);
                downHeld = flushLanesWhere(downHeld, due);
            }
            const FloatLanes y0 = chain(down[0], out[0]);
            const FloatLanes y1 = chain(down[1], downHeld);
            downHeld = out[1];
            const FloatLanes y = splatLanes(0.5f) * (y0 + y1);
            return magnitudeLanes(y) >= splatLanes(1e-20f) ? y : splatLanes(0.0f);
        };
        // Four samples at a time the filters' inputs come in and their outputs go out a row per
        // filter, turned between rows and samples (4 x 4 transposes) rather than moved lane by lane.
        const FloatLanes zero = splatLanes(0.0f);
        const auto transpose = [](const std::array<FloatLanes, 4>& rows) noexcept
        {
            const FloatLanes low01 = shuffleLanes<0, 4, 1, 5>(rows[0], rows[1]);
            const FloatLanes high01 = shuffleLanes<2, 6, 3, 7>(rows[0], rows[1]);
            const FloatLanes low23 = shuffleLanes<0, 4, 1, 5>(rows[2], rows[3]);
            const FloatLanes high23 = shuffleLanes<2, 6, 3, 7>(rows[2], rows[3]);
            return std::array<FloatLanes, 4>{
                shuffleLanes<0, 1, 4, 5>(low01, low23), shuffleLanes<2, 3, 6, 7>(low01, low23),
                shuffleLanes<0, 1, 4, 5>(high01, high23), shuffleLanes<2, 3, 6, 7>(high01, high23)};
        };
        int t = 0;
        for (; t + 4 <= common; t += 4)
        {
            std::array<FloatLanes, 4> rows{zero, zero, zero, zero};
            for (int l = 0; l < n; ++l)
                rows[static_cast<std::size_t>(l)] = loadLanes(inputs[l] + t);
            const std::array<FloatLanes, 4> samples = transpose(rows);
            std::array<FloatLanes, 4> results;
            for (std::size_t k = 0; k < 4; ++k)
                results[k] = runSample(t + static_cast<int>(k), samples[k]);
            const std::array<FloatLanes, 4> outputRows = transpose(results);
            for (int l = 0; l < n; ++l)
                storeLanes(outputs[l] + t, outputRows[static_cast<std::size_t>(l)]);
        }
        for (; t < common; ++t)
        {
            FloatLanes x = zero;
            for (int l = 0; l < n; ++l)
                x[l] = inputs[l][t];
            const FloatLanes y = runSample(t, x);
            for (int l = 0; l < n; ++l)
                outputs[l][t] = y[l];
        }
    };
    if (design.sections == 3)
        runSamples(std::integral_constant<int, 3>{});
    else
        runSamples(std::integral_constant<int, 0>{});

    for (int l = 0; l < n; ++l)
    {
        AdvancedFilter& f = *filters[l];
        Slot& s = f.slots[static_cast<std::size_t>(f.active)];
        for (std::size_t p = 0; p < 2; ++p)
        {
            for (std::size_t i = 0; i < static_cast<std::size_t>(design.sections); ++i)
            {
                s.upLanes.xPrevious[i][p] = up[p].xPrevious[i][l];
                s.upLanes.yPrevious[i][p] = up[p].yPrevious[i][l];
                s.downLanes.xPrevious[i][p] = down[p].xPrevious[i][l];
                s.downLanes.yPrevious[i][p] = down[p].yPrevious[i][l];
            }
            ladders[p].store(l, s.ladders[p]);
        }
        if (dual)
            for (std::size_t p = 0; p < 2; ++p)
                s.ladderCoeffs[p] = coeffs[p].get(l);
        s.downHeld = downHeld[l];
        f.sampleCount += static_cast<std::uint32_t>(common);
        if (counts[l] > common)
            f.processPiece(inputs[l] + common, controls[l] + common, outputs[l] + common, counts[l] - common);
    }
}

float AdvancedFilter::runSlot(int slot, float x, const AdvancedFilterControls& c) noexcept
{
    Slot& s = slots[static_cast<std::size_t>(slot)];
    const AdvancedFilterConfig& config = s.config;
    if (!runsOversampled(config))
        return runCore(slot, x, c, {sampleRate, 0});

    // Both halfband paths, and the drive on both twice-rate samples, run side by side in lanes
    // when the design allows it.
    const bool lanes = HalfbandLanes::fits(kHalfbandDesign);
    std::array<float, 2> sub{};
    if (lanes)
    {
        FloatLanes v = s.upLanes.process(FloatLanes{x, x, 0.0f, 0.0f});
        if (config.drive)
            v = otaSaturateLanes(splatLanes(kDriveIn) * v) * splatLanes(kDriveOut);
        sub = {v[0], v[1]};
    }
    else
    {
        s.up.process(x, sub[0], sub[1]);
        if (config.drive)
            for (float& v : sub)
                v = otaSaturate(kDriveIn * v) * kDriveOut;
    }

    const Rate twice{2.0f * sampleRate, 1};
    std::array<float, 2> out{};
    switch (config.type)
    {
    case kDual:
        if (refreshDue(s) && ladderInputsMoved(s, c.cutoffHz, c.resonanceLinear))
            prepareDual(s, c, twice);
        for (std::size_t i = 0; i < 2; ++i)
        {
            const OtaLadderOut first = s.ladders[0].process(sub[i], s.ladderCoeffs[0]);
            if (config.structure == 0)
            {
                const OtaLadderOut second = s.ladders[1].process(sub[i], s.ladderCoeffs[1]);
                out[i] = (first[kOtaLowpass12] + second[kOtaLowpass12]) * 0.41f;
            }
            else
            {
                out[i] = s.ladders[1].process(first[kOtaLowpass12], s.ladderCoeffs[1])[kOtaHighpass12];
            }
        }
        break;
    case kPhase:
        if (refreshDue(s))
            preparePhase(s, c);
        for (std::size_t i = 0; i < 2; ++i)
        {
            const OtaAllpassOut r = config.structure == 0
                                        ? s.allpass.run<4>(sub[i], s.phaseA, s.phaseFeedback, s.phaseDrive)
                                        : s.allpass.run<8>(sub[i], s.phaseA, s.phaseFeedback, s.phaseDrive);
            out[i] = s.phaseGain * r.mix;
        }
        break;
    case kLowpass:
    case kBandpass:
    case kHighpass:
    {
        if (refreshDue(s))
            prepareLadder(s, c, twice);
        const int tap =
            kLadderTaps[static_cast<std::size_t>(config.type)][static_cast<std::size_t>(config.structure)];
        const float level = config.type == kBandpass ? 0.5f : 1.0f;
        for (std::size_t i = 0; i < 2; ++i)
            out[i] = s.ladders[0].process(sub[i], s.ladderCoeffs[0])[static_cast<std::size_t>(tap)] * level;
        break;
    }
    default:
        for (std::size_t i = 0; i < 2; ++i)
            out[i] = runCore(slot, sub[i], c, twice);
        break;
    }

    if (lanes)
    {
        if ((sampleCount & 3u) == 0)
        {
            s.upLanes.flush();
            s.downLanes.flush();
            if (!(std::isfinite(s.downHeld) && std::fabs(s.downHeld) >= 1e-20f))
                s.downHeld = 0.0f;
        }
        const FloatLanes paths = s.downLanes.process(FloatLanes{out[0], s.downHeld, 0.0f, 0.0f});
        s.downHeld = out[1];
        return 0.5f * (paths[0] + paths[1]);
    }
    if ((sampleCount & 3u) == 0)
    {
        flushHalfbandPath(s.up.path0);
        flushHalfbandPath(s.up.path1);
        flushHalfbandPath(s.down.path0);
        flushHalfbandPath(s.down.path1);
        if (!(std::isfinite(s.down.held) && std::fabs(s.down.held) >= 1e-20f))
            s.down.held = 0.0f;
    }
    return s.down.process(out[0], out[1]);
}

float AdvancedFilter::runCore(int slot, float x, const AdvancedFilterControls& c, Rate rate) noexcept
{
    Slot& s = slots[static_cast<std::size_t>(slot)];
    switch (s.config.type)
    {
    case kLowpass:
    case kBandpass:
    case kHighpass:
        return runClean(s, x, c, rate);
    case kNotch:
        return runNotch(s, x, c, rate);
    case kFormant:
        return runFormant(s, x, c, rate);
    case kComb:
        return runComb(slot, x, c, rate);
    case kPipe:
        return runPipe(slot, x, c, rate);
    case kMetal:
        return runMetal(s, x, c, rate);
    default:
        return x; // Phase and Dual have their own twice-rate structures
    }
}

float AdvancedFilter::tanAtTwiceRate(float cutoffHz) noexcept
{
    if (!(cutoffHz == cachedCutoff))
    {
        cachedCutoff = cutoffHz;
        cachedTan = std::tan(kPi * cutoffHz / (2.0f * sampleRate));
    }
    return cachedTan;
}

float AdvancedFilter::runClean(Slot& s, float x, const AdvancedFilterControls& c, Rate rate) noexcept
{
    const float g = rate.index == 0 ? tanAtRate(c.cutoffHz) : tanAtTwiceRate(c.cutoffHz);
    // The shaped resonance tops out at 0.765, damping 0.47: a clear peak, never self-oscillation.
    const float k = 2.0f - 2.0f * limit(c.resonance, 0.0f, 0.765f);
    const SvfCoefficients resonant = svfCoefficients(g, k);
    const bool second = s.config.structure != 0;
    switch (s.config.type)
    {
    case kLowpass:
    {
        if (!second)
            return svfStep(s.svf[0], x, resonant).lp;
        const float flat = svfStep(s.svf[0], x, svfCoefficients(g, kSqrt2)).lp;
        return svfStep(s.svf[1], flat, resonant).lp;
    }
    case kHighpass:
    {
        float in = x;
        if (second)
        {
            const SvfOutput o = svfStep(s.svf[1], x, svfCoefficients(g, kSqrt2));
            in = x - kSqrt2 * o.bp - o.lp;
        }
        const SvfOutput o = svfStep(s.svf[0], in, resonant);
        return in - k * o.bp - o.lp;
    }
    default:
    {
        const float band = svfStep(s.svf[0], x, resonant).bp;
        if (!second)
            return band;
        return kSqrt2 * svfStep(s.svf[1], band, svfCoefficients(g, kSqrt2)).bp;
    }
    }
}

float AdvancedFilter::runNotch(Slot& s, float x, const AdvancedFilterControls& c, Rate rate) noexcept
{
    const float g = rate.index == 0 ? tanAtRate(c.cutoffHz) : tanAtTwiceRate(c.cutoffHz);
    const float w = std::exp2(3.0f - 3.0f * clamp01(c.resonanceLinear)); // 8 at width 0, 1 at width 1
    const bool second = s.config.structure != 0;
    const float k = second ? 1.0f / std::max(1.0f, 0.4f * w) : 1.0f / w;
    const SvfCoefficients coeffs = svfCoefficients(g, k);
    const float first = x - k * svfStep(s.svf[0], x, coeffs).bp;
    if (!second)
        return first;
    return first - k * svfStep(s.svf[1], first, coeffs).bp;
}

bool AdvancedFilter::cachedInputsStale(const Slot& s, const AdvancedFilterControls& c) const noexcept
{
    const CoeffInputs now{c.cutoffNormalized, c.resonanceLinear, c.cutoffRatio, c.notePitch, c.centsOffset};
    return !(now == s.inputs);
}

void AdvancedFilter::updateFormantCoeffs(Slot& s, const AdvancedFilterControls& c, Rate rate) noexcept
{
    if (s.coefficientsReady && ((sampleCount & 3u) != 0 || !cachedInputsStale(s, c)))
        return;
    std::array<FilterFormantBand, 4> formants{};
    resolveFilterFormantBands(c.cutoffNormalized, formants);
    // Focus narrows the bands: the bandwidths are scaled from 2x (focus 0) to 0.5x (focus 1).
    const float width = std::exp2(1.0f - 2.0f * clamp01(c.resonanceLinear));
    const bool four = s.config.structure != 0;
    s.bandCount = four ? 4 : 2;
    for (std::size_t i = 0; i < static_cast<std::size_t>(s.bandCount); ++i)
    {
        const float f = limit(formants[i].frequencyHz * c.cutoffRatio, 20.0f, 0.49f * rate.rate);
        const float q = std::min(30.0f, f / (formants[i].bandwidthHz * width));
        const float k = 1.0f / q;
        const SvfCoefficients coeffs = svfCoefficients(std::tan(kPi * f / rate.rate), k);
        // The upper pair is lifted in the four-formant structure so it is heard at all.
        const float lift = (four && i >= 2) ? 5.0118723f : 1.0f;
        s.bands[i] = {coeffs, std::pow(10.0f, formants[i].gainDb / 20.0f) * k * lift};
    }
    s.outputGain = 3.3f;
    s.inputs = {c.cutoffNormalized, c.resonanceLinear, c.cutoffRatio, c.notePitch, c.centsOffset};
    s.coefficientsReady = true;
}

float AdvancedFilter::runFormant(Slot& s, float x, const AdvancedFilterControls& c, Rate rate) noexcept
{
    updateFormantCoeffs(s, c, rate);
    float sum = 0.0f;
    for (std::size_t i = 0; i < static_cast<std::size_t>(s.bandCount); ++i)
    {
        const Band& b = s.bands[i];
        sum += svfStep(s.bandStates[i], x, b.coefficients).bp * b.gain;
    }
    return s.outputGain * sum;
}

float AdvancedFilter::readDelay(int slot, float delay) const noexcept
{
    const std::vector<float>& line = delayLines[static_cast<std::size_t>(slot)];
    const int length = static_cast<int>(line.size());
    const float d = limit(delay, 2.0f, static_cast<float>(length - 4));
    const int whole = static_cast<int>(d);
    const float fraction = d - static_cast<float>(whole);
    // `newer` is `whole` samples back, `older` one more; the fraction moves towards the older.
    int newer = slots[static_cast<std::size_t>(slot)].writeIndex - whole;
    if (newer < 0)
        newer += length;
    const int older = newer == 0 ? length - 1 : newer - 1;
    const float a = line[static_cast<std::size_t>(newer)];
    const float b = line[static_cast<std::size_t>(older)];
    return a + (b - a) * fraction;
}

void AdvancedFilter::writeDelay(int slot, float value) noexcept
{
    const auto i = static_cast<std::size_t>(slot);
    std::vector<float>& line = delayLines[i];
    Slot& s = slots[i];
    line[static_cast<std::size_t>(s.writeIndex)] = flushFilterState(value);
    s.writeIndex = s.writeIndex + 1 == static_cast<int>(line.size()) ? 0 : s.writeIndex + 1;
    delayInUse[i] = true;
}

float AdvancedFilter::runComb(int slot, float x, const AdvancedFilterControls& c, Rate rate) noexcept
{
    if (delayLines[static_cast<std::size_t>(slot)].size() < 16)
        return x;
    Slot& s = slots[static_cast<std::size_t>(slot)];
    const auto index = static_cast<std::size_t>(rate.index);
    const float b = clamp01(c.resonanceLinear) * 0.95f;
    const bool minus = s.config.structure != 0;
    if (minus && (!s.coefficientsReady || !(c.resonanceLinear == s.inputs.linear)))
    {
        // The minus comb loses its fundamental; up to 6 dB of make-up keeps it level.
        s.outputGain = std::exp2(std::min(6.0f, 10.0f * b) * 0.1660964f);
        s.inputs.linear = c.resonanceLinear;
        s.coefficientsReady = true;
    }
    // The loop lowpass adds its own delay; the line is shortened by it so the comb stays in tune.
    float value = readDelay(slot, rate.rate / c.cutoffHz - loop12Delay[index]);
    if (s.config.drive)
    {
        const float r = std::max(0.05f, 1.0f - b) * kCombLoopDrive;
        value = loopSaturate(value * r) / r;
    }
    const float c12 = loop12[index];
    s.loopState = limitFilterState(c12 * s.loopState + (1.0f - c12) * value);
    const float w = x + (minus ? -b : b) * s.loopState;
    writeDelay(slot, w);
    return (1.0f - b) * w * (minus ? s.outputGain : 1.0f);
}

void AdvancedFilter::updatePipe(Slot& s, const AdvancedFilterControls& c, Rate rate) noexcept
{
    if (s.coefficientsReady && ((sampleCount & 3u) != 0 || !cachedInputsStale(s, c)))
        return;
    const float d = 0.55f + 0.34999996f * clamp01(c.resonanceLinear);
    const float f0 = filterModalBaseHz(c.notePitch, c.cutoffNormalized, c.centsOffset);
    // An open pipe's loop is one period long; a closed one inverts and runs half a period.
    const float loopHz = s.config.structure == 0 ? f0 : 2.0f * f0;
    s.pipeDelay = rate.rate / loopHz - loop8Delay[static_cast<std::size_t>(rate.index)];
    s.pipeFeedback = d;
    s.pipeNorm = std::pow((1.0f + d) / (1.0f - d) / 3.8192775f, 0.35f);
    s.inputs = {c.cutoffNormalized, c.resonanceLinear, c.cutoffRatio, c.notePitch, c.centsOffset};
    s.coefficientsReady = true;
}

float AdvancedFilter::runPipe(int slot, float x, const AdvancedFilterControls& c, Rate rate) noexcept
{
    if (delayLines[static_cast<std::size_t>(slot)].size() < 16)
        return x;
    Slot& s = slots[static_cast<std::size_t>(slot)];
    updatePipe(s, c, rate);
    const float d = s.pipeFeedback;
    float value = readDelay(slot, s.pipeDelay);
    if (s.config.drive)
    {
        const float r = std::max(0.05f, 1.0f - d) * kPipeLoopDrive;
        value = loopSaturate(value * r) / r;
    }
    const float c8 = loop8[static_cast<std::size_t>(rate.index)];
    s.loopState = limitFilterState(c8 * s.loopState + (1.0f - c8) * value);
    const float m = x + (s.config.structure == 0 ? d : -d) * s.loopState;
    writeDelay(slot, m);
    return 0.19999999f * x + (1.0f - d) * m * s.pipeNorm * 1.4f;
}

void AdvancedFilter::updateModalCoeffs(Slot& s, const AdvancedFilterControls& c, Rate rate) noexcept
{
    if (s.coefficientsReady && ((sampleCount & 3u) != 0 || !cachedInputsStale(s, c)))
        return;
    const FilterModalSet& set = filterModalSet(s.config.type, s.config.structure);
    const float decaySeconds = 0.02f * std::pow(50.0f, clamp01(c.resonanceLinear));
    const float f0 = filterModalBaseHz(c.notePitch, c.cutoffNormalized, c.centsOffset);
    // Longer rings are louder, so the loudness follows the decay time.
    const float loudness = std::pow(decaySeconds / 0.029582169f, 0.4f) * (set.count == 2 ? 12.5f : 15.0f);
    std::array<float, 4> weights{};
    float weightSum = 0.0f;
    s.bandCount = std::clamp(set.count, 0, 4);
    for (std::size_t i = 0; i < static_cast<std::size_t>(s.bandCount); ++i)
    {
        weights[i] = std::pow(10.0f, set.gainsDb[i] / 20.0f);
        weightSum += weights[i];
    }
    for (std::size_t i = 0; i < static_cast<std::size_t>(s.bandCount); ++i)
    {
        const auto [frequency, amplitude] = resolveFilterModalMode(set.ratios[i] * f0, rate.rate);
        const float u = kPi * std::max(1.0f, frequency);
        // Damping for a 60 dB decay in `decaySeconds`: Q = T u / ln(1000).
        const float k = 1.0f / std::max(0.5f, decaySeconds * u / 6.9078f);
        const SvfCoefficients coeffs = svfCoefficients(std::tan(u / rate.rate), k);
        s.bands[i] = {coeffs, amplitude * weights[i] / weightSum * k * loudness};
    }
    s.outputGain = 0.55f;
    s.inputs = {c.cutoffNormalized, c.resonanceLinear, c.cutoffRatio, c.notePitch, c.centsOffset};
    s.coefficientsReady = true;
}

float AdvancedFilter::runMetal(Slot& s, float x, const AdvancedFilterControls& c, Rate rate) noexcept
{
    updateModalCoeffs(s, c, rate);
    float sum = 0.0f;
    for (std::size_t i = 0; i < static_cast<std::size_t>(s.bandCount); ++i)
    {
        const Band& b = s.bands[i];
        sum += svfStep(s.bandStates[i], x, b.coefficients).bp * b.gain;
    }
    return 0.45f * x + s.outputGain * sum;
}

void AdvancedFilter::prepareLadder(Slot& s, const AdvancedFilterControls& c, Rate rate) noexcept
{
    const int tap =
        kLadderTaps[static_cast<std::size_t>(s.config.type)][static_cast<std::size_t>(s.config.structure)];
    const float k = otaKneeFeedback(tap, c.resonance);
    const bool bandpass = s.config.type == kBandpass;
    const float p = bandpass ? 0.5f : 1.0f;
    // Lowpass and bandpass lose (1 + k) of their level to the feedback; the input makes it up.
    const float inputGain = s.config.type == kHighpass ? p : (1.0f + k) * p;
    s.ladderCoeffs[0] = makeOtaLadderCoeffs(c.cutoffHz, rate.rate, k, inputGain, 1.0f / p);
    s.coefficientsReady = true;
}

void AdvancedFilter::prepareDual(Slot& s, const AdvancedFilterControls& c, Rate rate) noexcept
{
    const std::array<float, 2> arguments = dualTanArguments(s, c, rate);
    finishDual(s, std::tan(arguments[0]), std::tan(arguments[1]));
}

[[gnu::always_inline]] inline std::array<float, 2> AdvancedFilter::dualTanArguments(Slot& s, const AdvancedFilterControls& c, Rate rate) noexcept
{
    if (std::bit_cast<std::uint32_t>(c.resonanceLinear) != std::bit_cast<std::uint32_t>(s.dualSpread.spread))
        s.dualSpread = makeDualSpread(c.resonanceLinear);
    const auto [upper, lower] = resolveDualCutoffs(c.cutoffHz, s.dualSpread, 0.49f * sampleRate);
    return {otaLadderTanArgument(upper, rate.rate), otaLadderTanArgument(lower, rate.rate)};
}

AdvancedFilter::DualGains AdvancedFilter::makeDualGains(int structure) noexcept
{
    const bool parallel = structure == 0;
    const float e = parallel ? 0.14f : 0.115f;
    return {2.0f * e, parallel ? 2.0f * e : e, 1.0f / e};
}

void AdvancedFilter::finishDual(Slot& s, float upperTan, float lowerTan) noexcept
{
    const DualGains gains = makeDualGains(s.config.structure);
    s.ladderCoeffs[0] = makeOtaLadderCoeffsFromTan(upperTan, 1.0f, gains.upperInput, gains.output);
    s.ladderCoeffs[1] = makeOtaLadderCoeffsFromTan(lowerTan, 1.0f, gains.lowerInput, gains.output);
    s.coefficientsReady = true;
}

void AdvancedFilter::preparePhase(Slot& s, const AdvancedFilterControls& c) noexcept
{
    const float g = std::tan(kPi * c.cutoffHz / (2.0f * sampleRate));
    s.phaseA = g / (1.0f + g);
    s.phaseFeedback = resolvePhaseFeedback(c.resonanceLinear);
    const bool four = s.config.structure == 0;
    s.phaseGain = (four ? 0.96f : 0.98f) / (1.0f + 0.5f * s.phaseFeedback);
    s.phaseDrive = four ? 0.45f : 0.31f;
    s.coefficientsReady = true;
}

} // namespace zavrin
