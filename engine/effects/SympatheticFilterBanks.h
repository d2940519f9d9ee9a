#pragma once

#include "engine/core/FloatLanes.h"
#include "engine/effects/TrapezoidalSvf.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <numbers>

// Small banks of state-variable filters that the chord-tuned stages aim, once per control tick, at
// frequencies of the held chord. The banks know nothing of chords: their owners write each band's
// target frequency, gain and quality, then call tick(); the bands glide there and their
// coefficients follow. Owners hold the banks by value at a fixed size.
namespace zavrin::sympathetic
{

// One band's aim, written by the owner and glided by tick().
struct Band
{
    float targetLogHz = 0.0f;  // natural logarithm of the target centre frequency in Hz
    float currentLogHz = 0.0f; // the glided value the coefficients follow
    float targetGain = 0.0f;   // dB for bells, shelves and notch depths; a linear weight in a sum
    float currentGain = 0.0f;
    float q = 1.0f;
    bool snap = true; // the next frequency written takes effect at once
};

inline constexpr float kLogHzSnap = 1e-5f;
inline constexpr float kGainSnapDb = 1e-4f;
inline constexpr float kGainSnapWeight = 1e-5f;

// The centre frequency a band is computed at: never below 20 Hz, never above 16 kHz nor 0.45 of
// the sample rate.
inline float bandCutoffHz(float logHz, float sampleRate) noexcept
{
    const float hz = std::exp(logHz);
    if (hz < 20.0f)
        return 20.0f;
    return std::min({hz, 16000.0f, 0.45f * sampleRate});
}

inline float bandPrewarp(float logHz, float sampleRate) noexcept
{
    return std::tan(std::numbers::pi_v<float> * bandCutoffHz(logHz, sampleRate) / sampleRate);
}

// Per-tick smoothing factor that covers 95 % of a step in 30 ms.
inline float bandSmoothing(double sampleRate, int tickLength) noexcept
{
    return 1.0f - std::exp(-3.0f * static_cast<float>(tickLength) / (0.03f * static_cast<float>(sampleRate)));
}

// Moves a band one tick towards its aim; returns whether either glided value changed.
inline bool glideBand(Band& band, float smoothing, float gainSnap) noexcept
{
    const float oldLogHz = band.currentLogHz;
    const float oldGain = band.currentGain;
    band.currentLogHz += (band.targetLogHz - band.currentLogHz) * smoothing;
    band.currentGain += (band.targetGain - band.currentGain) * smoothing;
    if (std::fabs(band.currentLogHz - band.targetLogHz) < kLogHzSnap)
        band.currentLogHz = band.targetLogHz;
    if (std::fabs(band.currentGain - band.targetGain) < gainSnap)
        band.currentGain = band.targetGain;
    return band.currentLogHz != oldLogHz || band.currentGain != oldGain;
}

// aimBand with the natural logarithm of the centre already worked out.
inline void aimBandLog(Band& band, float logHz, float q, float gain) noexcept
{
    band.targetLogHz = logHz;
    if (band.snap)
    {
        band.currentLogHz = band.targetLogHz;
        band.snap = false;
    }
    band.q = q;
    band.targetGain = gain;
}

inline void aimBand(Band& band, float hz, float q, float gain) noexcept
{
    band.targetLogHz = std::log(hz);
    if (band.snap)
    {
        band.currentLogHz = band.targetLogHz;
        band.snap = false;
    }
    band.q = q;
    band.targetGain = gain;
}

// Everything a bank holds but the per-band mix factors.
template <std::size_t N>
struct BankBase
{
    static_assert(N > 0);
    static constexpr std::size_t kSize = N;

    std::array<Band, N> bands{};
    std::array<SvfState, N> state{};
    std::array<SvfCoefficients, N> coeffs{};
    std::array<bool, N> coeffsValid{};
    std::array<bool, N> active{};
    int activeCount = 0; // bands from this index on are driven to gain 0
    float smoothing = 0.1f;
    double sampleRate = 48000.0;
    // Per band, the last prewarped frequency worked out and the centre and rate it was worked out
    // for: most ticks glide only a band's gain, and its tan and exp are then known (the same
    // function of the same inputs, so the same bits).
    std::array<float, N> prewarpLogHz{};
    std::array<float, N> prewarpRate{};
    std::array<float, N> prewarp{};

    // Frequencies and qualities stay; gains, states and flags are cleared, and the next frequency
    // written to each band takes effect at once.
    void reset() noexcept
    {
        for (std::size_t i = 0; i < N; ++i)
        {
            bands[i].snap = true;
            bands[i].targetGain = 0.0f;
            bands[i].currentGain = 0.0f;
            state[i] = {};
            coeffsValid[i] = false;
            active[i] = false;
        }
        activeCount = 0;
    }

    // The owners' common preparation: rate, a 30 ms glide per control tick, a clean reset.
    void prepare(double rate, int tickLength) noexcept
    {
        sampleRate = rate;
        smoothing = bandSmoothing(rate, tickLength);
        reset();
    }

    // Aims band i (the owner has clamped hz into its own range). Out-of-range indices are ignored.
    void aim(int i, float hz, float q, float gain) noexcept
    {
        if (i >= 0 && static_cast<std::size_t>(i) < N)
            aimBand(bands[static_cast<std::size_t>(i)], hz, q, gain);
    }

    // aim() for a centre given by its natural logarithm (std::log of the centre in Hz).
    void aimLog(int i, float logHz, float q, float gain) noexcept
    {
        if (i >= 0 && static_cast<std::size_t>(i) < N)
            aimBandLog(bands[static_cast<std::size_t>(i)], logHz, q, gain);
    }

    void setActiveCount(int count) noexcept { activeCount = std::clamp(count, 0, static_cast<int>(N)); }

    // What aiming this bank as `twin` was aimed and ticking it would give, when the two have been
    // prepared, reset, aimed and ticked alike so far (left and right banks of a stage): the twin's
    // bands, coefficients and activity are taken over, and only the states stay this bank's own (a
    // band that comes on starts from rest, as tick() does it).
    void tickLike(const BankBase& twin) noexcept
    {
        for (std::size_t i = 0; i < N; ++i)
        {
            if (twin.active[i] && !active[i])
                state[i] = {};
            bands[i] = twin.bands[i];
            coeffs[i] = twin.coeffs[i];
            coeffsValid[i] = twin.coeffsValid[i];
            active[i] = twin.active[i];
        }
        activeCount = twin.activeCount;
    }

    // Whether every band that runs holds a zero state (of either sign): such a bank turns +0 input
    // into +0 output and keeps its states at zero.
    bool statesZero() const noexcept
    {
        bool zero = true;
        for (std::size_t i = 0; i < N; ++i)
            zero = zero && (!active[i] || (state[i].ic1eq == 0.0f && state[i].ic2eq == 0.0f));
        return zero;
    }

protected:
    // The shared part of tick(): glide, activation and, when needed, `design(i, g)` to compute
    // band i's coefficients from its prewarped frequency.
    template <class Design>
    void tickBands(float gainSnap, Design&& design) noexcept
    {
        const float fs = static_cast<float>(sampleRate);
        for (std::size_t i = 0; i < N; ++i)
        {
            Band& band = bands[i];
            if (static_cast<int>(i) >= activeCount)
                band.targetGain = 0.0f;
            const bool moved = glideBand(band, smoothing, gainSnap);
            if (band.currentGain == 0.0f && band.targetGain == 0.0f)
            {
                active[i] = false;
                continue;
            }
            if (!active[i])
            {
                active[i] = true;
                state[i] = {};
            }
            if (moved || !coeffsValid[i])
            {
                const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
                if (bits(band.currentLogHz) != bits(prewarpLogHz[i]) || bits(fs) != bits(prewarpRate[i]))
                {
                    prewarp[i] = bandPrewarp(band.currentLogHz, fs);
                    prewarpLogHz[i] = band.currentLogHz;
                    prewarpRate[i] = fs;
                }
                design(i, prewarp[i]);
                coeffsValid[i] = true;
            }
        }
    }
};

} // namespace zavrin::sympathetic

namespace zavrin
{

// Peaking bells in series; a band's gain is its boost or cut in dB.
template <std::size_t N>
struct SvfBellBank : sympathetic::BankBase<N>
{
    std::array<float, N> mix{};

    void tick() noexcept
    {
        this->tickBands(sympathetic::kGainSnapDb,
                        [this](std::size_t i, float g)
                        {
                            const sympathetic::Band& band = this->bands[i];
                            const float a = std::pow(10.0f, band.currentGain / 40.0f);
                            const float k = 1.0f / (band.q * a);
                            this->coeffs[i] = sympathetic::svfCoefficients(g, k);
                            mix[i] = k * (a * a - 1.0f);
                        });
    }

    void tickLike(const SvfBellBank& twin) noexcept
    {
        sympathetic::BankBase<N>::tickLike(twin);
        mix = twin.mix;
    }

    float process(float x) noexcept
    {
        float y = x;
        for (std::size_t i = 0; i < N; ++i)
            if (this->active[i])
                y += mix[i] * sympathetic::svfStep(this->coeffs[i], this->state[i], y).bp;
        return y;
    }
};

// Partial notches in series; a band's gain is the depth of its notch in dB (zero or negative
// depths leave the signal untouched).
template <std::size_t N>
struct SvfNotchBank : sympathetic::BankBase<N>
{
    std::array<float, N> mix{};

    void tick() noexcept
    {
        this->tickBands(sympathetic::kGainSnapDb,
                        [this](std::size_t i, float g)
                        {
                            const sympathetic::Band& band = this->bands[i];
                            const float k = 1.0f / band.q;
                            const float c = std::pow(10.0f, -std::max(0.0f, band.currentGain) / 20.0f);
                            this->coeffs[i] = sympathetic::svfCoefficients(g, k);
                            mix[i] = k * (1.0f - c);
                        });
    }

    void tickLike(const SvfNotchBank& twin) noexcept
    {
        sympathetic::BankBase<N>::tickLike(twin);
        mix = twin.mix;
    }

    float process(float x) noexcept
    {
        float y = x;
        for (std::size_t i = 0; i < N; ++i)
            if (this->active[i])
                y -= mix[i] * sympathetic::svfStep(this->coeffs[i], this->state[i], y).bp;
        return y;
    }
};

// Normalised band-passes fed the same input and summed, each weighted by its linear gain; no dry
// signal.
template <std::size_t N>
struct SvfBandpassSum : sympathetic::BankBase<N>
{
    void tick() noexcept
    {
        this->tickBands(sympathetic::kGainSnapWeight, [this](std::size_t i, float g)
                        { this->coeffs[i] = sympathetic::svfCoefficients(g, 1.0f / this->bands[i].q); });
    }

    float process(float x) noexcept
    {
        float sum = 0.0f;
        for (std::size_t i = 0; i < N; ++i)
            if (this->active[i])
            {
                const float bp = sympathetic::svfStep(this->coeffs[i], this->state[i], x).bp;
                sum += this->bands[i].currentGain * this->coeffs[i].k * bp;
            }
        return sum;
    }
};

} // namespace zavrin

namespace zavrin::sympathetic
{

// A high shelf whose output mix moves linearly across each control tick instead of jumping.
template <bool RampedMix>
struct SvfShelf;

template <>
struct SvfShelf<true>
{
    struct Mix
    {
        float m0 = 1.0f; // input
        float m1 = 0.0f; // band-pass
        float m2 = 0.0f; // low-pass
    };

    Band band; // q is not read: the shelf's Q is fixed at 1/sqrt 2
    SvfState state;
    SvfCoefficients coeffs{kButterworthK, 0.0f, 0.0f, 0.0f};
    bool coeffsValid = false;
    bool active = false;
    float smoothing = 0.1f;
    double sampleRate = 48000.0;
    int rampLength = 32; // samples per control tick
    Mix mix;             // in use
    Mix target;
    Mix step{0.0f, 0.0f, 0.0f};

    void reset() noexcept
    {
        band.snap = true;
        band.targetGain = 0.0f;
        band.currentGain = 0.0f;
        state = {};
        coeffsValid = false;
        active = false;
    }

    void prepare(double rate, int tickLength) noexcept
    {
        sampleRate = rate;
        smoothing = bandSmoothing(rate, tickLength);
        rampLength = std::max(1, tickLength);
        reset();
    }

    void aim(float hz, float gainDb) noexcept { aimBand(band, hz, band.q, gainDb); }

    void tick() noexcept
    {
        const bool moved = glideBand(band, smoothing, kGainSnapDb);
        if (band.currentGain == 0.0f && band.targetGain == 0.0f)
        {
            active = false;
            return;
        }
        if (!active)
        {
            active = true;
            state = {};
            mix = Mix{};
        }
        if (moved || !coeffsValid)
        {
            const float fs = static_cast<float>(sampleRate);
            const float a = std::pow(10.0f, band.currentGain / 40.0f);
            const float g = bandPrewarp(band.currentLogHz, fs) * std::sqrt(a);
            coeffs = svfCoefficients(g, kButterworthK);
            target = {a * a, kButterworthK * (1.0f - a) * a, 1.0f - a * a};
            coeffsValid = true;
        }
        const float length = static_cast<float>(std::max(1, rampLength));
        step = {(target.m0 - mix.m0) / length, (target.m1 - mix.m1) / length, (target.m2 - mix.m2) / length};
    }

    float process(float x) noexcept
    {
        if (!active)
            return x;
        const SvfOutput o = svfStep(coeffs, state, x);
        const float y = mix.m0 * x + mix.m1 * o.bp + mix.m2 * o.lp;
        mix.m0 += step.m0;
        mix.m1 += step.m1;
        mix.m2 += step.m2;
        return y;
    }
};

} // namespace zavrin::sympathetic

namespace zavrin
{

// Up to four banks of one kind (bells or notches, N bands each) run in the lanes of one vector:
// lane j holds bank j's coefficients and states. Each lane does exactly what its bank's process()
// does, in the same order, so the result is the same bit for bit. The owner takes the coefficients
// and states after every tick of the banks; `ready` is false when a band is not on or off in all
// the banks, and the owner then runs the banks one at a time. Unused lanes are null. While `ready`
// holds, the lanes' states are the live ones: the owner gives them back to the banks before it
// ticks, resets or inspects them (a reset may simply clear `ready` instead).
// What a bank in lanes does with its bands (see SvfBankLanes::run).
enum class SvfLaneMode
{
    bells,
    notches,
    sum,
};

template <std::size_t N>
struct SvfBankLanes
{
    std::array<FloatLanes, N> a1{};
    std::array<FloatLanes, N> a2{};
    std::array<FloatLanes, N> a3{};
    std::array<FloatLanes, N> mix{};
    std::array<FloatLanes, N> s1{}; // the states, kept here between samples while `ready`
    std::array<FloatLanes, N> s2{};
    // Only the bands that are on are kept, packed in band order: the k-th of them is bank band
    // bandOf[k], so a sample steps through `count` bands without asking which are on.
    std::array<std::size_t, N> bandOf{};
    std::size_t count = 0;
    bool ready = false;

    // Bells and notches: each band's mix factor.
    template <class Bank>
    void take(const std::array<const Bank*, 4>& banks) noexcept
    {
        takeWith(banks, [](const Bank& bank, std::size_t i) noexcept { return bank.mix[i]; });
    }

    // Band-pass sums: each band's weight times its damping, the factor of its band-pass output.
    template <class Bank>
    void takeSum(const std::array<const Bank*, 4>& banks) noexcept
    {
        takeWith(banks, [](const Bank& bank, std::size_t i) noexcept
                 { return bank.bands[i].currentGain * bank.coeffs[i].k; });
    }

    template <class Bank, class MixOf>
    void takeWith(const std::array<const Bank*, 4>& banks, MixOf mixOf) noexcept
    {
        ready = false;
        count = 0;
        for (std::size_t i = 0; i < N; ++i)
        {
            const bool on = banks[0]->active[i];
            float c1[4] = {};
            float c2[4] = {};
            float c3[4] = {};
            float m[4] = {};
            float v1[4] = {};
            float v2[4] = {};
            for (std::size_t lane = 0; lane < 4; ++lane)
            {
                const Bank* bank = banks[lane];
                if (bank == nullptr)
                    continue;
                if (bank->active[i] != on)
                    return;
                c1[lane] = bank->coeffs[i].a1;
                c2[lane] = bank->coeffs[i].a2;
                c3[lane] = bank->coeffs[i].a3;
                m[lane] = mixOf(*bank, i);
                v1[lane] = bank->state[i].ic1eq;
                v2[lane] = bank->state[i].ic2eq;
            }
            if (!on)
                continue;
            const std::size_t k = count++;
            bandOf[k] = i;
            a1[k] = loadLanes(c1);
            a2[k] = loadLanes(c2);
            a3[k] = loadLanes(c3);
            mix[k] = loadLanes(m);
            s1[k] = loadLanes(v1);
            s2[k] = loadLanes(v2);
        }
        ready = true;
    }

    // Writes the lanes' states back into their banks (null lanes are skipped); does nothing unless
    // `ready`, when the banks hold the live states already.
    template <class Bank>
    void give(const std::array<Bank*, 4>& banks) const noexcept
    {
        if (!ready)
            return;
        for (std::size_t k = 0; k < count; ++k)
        {
            float v1[4];
            float v2[4];
            storeLanes(v1, s1[k]);
            storeLanes(v2, s2[k]);
            for (std::size_t lane = 0; lane < 4; ++lane)
            {
                if (banks[lane] == nullptr)
                    continue;
                banks[lane]->state[bandOf[k]].ic1eq = v1[lane];
                banks[lane]->state[bandOf[k]].ic2eq = v2[lane];
            }
        }
    }

    // The banks' process() on the lanes of y (unused lanes compute on their own zeros and are not
    // kept). Notches take their band away from y, bells add it to y, and a sum feeds y to every band
    // and returns the sum of their weighted band-passes.
    template <SvfLaneMode M>
    FloatLanes run(FloatLanes y) noexcept
    {
        FloatLanes sum{0.0f, 0.0f, 0.0f, 0.0f};
        for (std::size_t i = 0; i < count; ++i)
        {
            const FloatLanes v1 = s1[i];
            const FloatLanes v2 = s2[i];
            // svfStep, with its flush of tiny states (a NaN passes) done on the bits.
            const FloatLanes d = y - v2;
            const FloatLanes bp = a1[i] * v1 + a2[i] * d;
            const FloatLanes lp = v2 + a2[i] * v1 + a3[i] * d;
            if constexpr (M == SvfLaneMode::notches)
                y -= mix[i] * bp;
            else if constexpr (M == SvfLaneMode::bells)
                y += mix[i] * bp;
            else
                sum += mix[i] * bp;
            s1[i] = flushTiny(2.0f * bp - v1);
            s2[i] = flushTiny(2.0f * lp - v2);
        }
        if constexpr (M == SvfLaneMode::sum)
            return sum;
        else
            return y;
    }

private:
    static FloatLanes flushTiny(FloatLanes v) noexcept
    {
        const auto bits = std::bit_cast<IntLanes>(v);
        const IntLanes tiny = std::bit_cast<FloatLanes>(bits & 0x7fffffff) < sympathetic::kStateFloor;
        return std::bit_cast<FloatLanes>(bits & ~tiny);
    }
};

// A chain of bells and notches in series on a left and a right channel, taken from banks in lanes
// (SvfBankLanes, whose lanes 0 and 1 hold the two channels), run over a piece of samples in four
// quarters at once, in a vector of eight lanes: lanes 0 and 1 take sample t through the first
// quarter of the chain's bands while lanes 2 and 3 take sample t - 1 through the second quarter,
// lanes 4 and 5 sample t - 2 through the third and lanes 6 and 7 sample t - 3 through the last. A
// sample's path through the chain is then a quarter as long, and every lane is of use. Every band
// does the arithmetic of its bank's process() on the same values in the same order (a notch takes
// mix * bp away, which is adding -(mix * bp)), so outputs and states are the banks' own bit for
// bit. Without 256-bit vectors the compiler runs each eight-lane operation as two of four lanes.
template <std::size_t MaxBands>
struct SvfSeriesPipe
{
    static constexpr std::size_t kQuarters = 4;
    static constexpr std::size_t kSteps = (MaxBands + kQuarters - 1) / kQuarters;

    // Where each band of the chain keeps its states between pieces (lanes 0 and 1).
    std::array<FloatLanes*, MaxBands> home1{};
    std::array<FloatLanes*, MaxBands> home2{};
    std::size_t bands = 0;

    void clear() noexcept { bands = 0; }

    // Adds the bands that are on in `lanes` (ready, with the channels in lanes 0 and 1) to the end
    // of the chain.
    template <SvfLaneMode M, std::size_t N>
    void append(SvfBankLanes<N>& lanes) noexcept
    {
        static_assert(M == SvfLaneMode::bells || M == SvfLaneMode::notches);
        for (std::size_t k = 0; k < lanes.count && bands < MaxBands; ++k)
        {
            const std::size_t j = bands++;
            staged[j] = {lanes.a1[k], lanes.a2[k], lanes.a3[k],
                         M == SvfLaneMode::notches ? -lanes.mix[k] : lanes.mix[k]};
            home1[j] = &lanes.s1[k];
            home2[j] = &lanes.s2[k];
        }
    }

    // left[i] and right[i] through the whole chain, in place, for i < n; the states move on as n
    // samples through the banks would move them.
    ZAVRIN_WIDE_CLONES void run(float* left, float* right, int n) noexcept
    {
        using Wide = float __attribute__((vector_size(32)));
        using WideInts = std::int32_t __attribute__((vector_size(32)));
        if (n <= 0 || bands == 0)
            return;

        // The quarters take the bands in order, the longer ones first: only the last step can find
        // a quarter without a band, and that quarter's lanes then pass through it untouched.
        const std::size_t steps = (bands + kQuarters - 1) / kQuarters;
        std::array<std::size_t, kQuarters> first{};
        std::array<std::size_t, kQuarters> length{};
        for (std::size_t q = 0, next = 0; q < kQuarters; ++q)
        {
            length[q] = bands / kQuarters + (q < bands % kQuarters ? 1u : 0u);
            first[q] = next;
            next += length[q];
        }
        const auto at = [&](std::size_t q, std::size_t j) { return first[q] + j; };

        Wide c1[kSteps];
        Wide c2[kSteps];
        Wide c3[kSteps];
        Wide cm[kSteps];
        Wide v1[kSteps];
        Wide v2[kSteps];
        for (std::size_t j = 0; j < steps; ++j)
        {
            float f1[8] = {};
            float f2[8] = {};
            float f3[8] = {};
            float fm[8] = {};
            float g1[8] = {};
            float g2[8] = {};
            for (std::size_t q = 0; q < kQuarters; ++q)
            {
                if (j >= length[q])
                    continue;
                const std::size_t b = at(q, j);
                const Staged& s = staged[b];
                std::memcpy(f1 + 2 * q, &s.a1, 2 * sizeof(float));
                std::memcpy(f2 + 2 * q, &s.a2, 2 * sizeof(float));
                std::memcpy(f3 + 2 * q, &s.a3, 2 * sizeof(float));
                std::memcpy(fm + 2 * q, &s.mix, 2 * sizeof(float));
                std::memcpy(g1 + 2 * q, home1[b], 2 * sizeof(float));
                std::memcpy(g2 + 2 * q, home2[b], 2 * sizeof(float));
            }
            std::memcpy(&c1[j], f1, sizeof(Wide));
            std::memcpy(&c2[j], f2, sizeof(Wide));
            std::memcpy(&c3[j], f3, sizeof(Wide));
            std::memcpy(&cm[j], fm, sizeof(Wide));
            std::memcpy(&v1[j], g1, sizeof(Wide));
            std::memcpy(&v2[j], g2, sizeof(Wide));
        }
        std::int32_t lastBits[8] = {};
        for (std::size_t q = 0; q < kQuarters; ++q)
            lastBits[2 * q] = lastBits[2 * q + 1] = steps - 1 < length[q] ? -1 : 0;
        WideInts lastLive;
        std::memcpy(&lastLive, lastBits, sizeof lastLive);
        const bool lastFull = bands % kQuarters == 0;
        const std::size_t full = lastFull ? steps : steps - 1;

        const WideInts magnitude = {0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff,
                                    0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff};
        const Wide floor = {sympathetic::kStateFloor, sympathetic::kStateFloor, sympathetic::kStateFloor,
                            sympathetic::kStateFloor, sympathetic::kStateFloor, sympathetic::kStateFloor,
                            sympathetic::kStateFloor, sympathetic::kStateFloor};
        // svfStep, with its flush of tiny states (a NaN passes) done on the bits; lanes outside
        // `live` keep their value and states.
        // svfStep on y in place, with its flush of tiny states (a NaN passes) done on the bits;
        // lanes outside `live` keep their value and states. (Nothing 256 bits wide is passed by value or
        // returned: the two builds would call such a function differently.)
        const auto step = [&](std::size_t j, Wide& y, bool masked, const WideInts& live)
                              __attribute__((always_inline))
        {
            const Wide a = v1[j];
            const Wide b = v2[j];
            const Wide d = y - b;
            const Wide bp = c1[j] * a + c2[j] * d;
            const Wide lp = b + c2[j] * a + c3[j] * d;
            const Wide out = y + cm[j] * bp;
            const Wide n1 = 2.0f * bp - a;
            const Wide n2 = 2.0f * lp - b;
            const auto bits1 = __builtin_bit_cast(WideInts, n1);
            const auto bits2 = __builtin_bit_cast(WideInts, n2);
            const WideInts keep1 = ~(__builtin_bit_cast(Wide, bits1 & magnitude) < floor);
            const WideInts keep2 = ~(__builtin_bit_cast(Wide, bits2 & magnitude) < floor);
            const WideInts f1 = bits1 & keep1;
            const WideInts f2 = bits2 & keep2;
            if (!masked)
            {
                v1[j] = __builtin_bit_cast(Wide, f1);
                v2[j] = __builtin_bit_cast(Wide, f2);
                y = out;
                return;
            }
            v1[j] = __builtin_bit_cast(Wide, (f1 & live) | (__builtin_bit_cast(WideInts, a) & ~live));
            v2[j] = __builtin_bit_cast(Wide, (f2 & live) | (__builtin_bit_cast(WideInts, b) & ~live));
            y = __builtin_bit_cast(Wide, (__builtin_bit_cast(WideInts, out) & live) | (__builtin_bit_cast(WideInts, y) & ~live));
        };

        Wide y = {};
        const WideInts all = {-1, -1, -1, -1, -1, -1, -1, -1};
        for (int t = 0; t < n + 3; ++t)
        {
            const Wide fresh = t < n ? Wide{left[t], right[t], 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f} : Wide{};
            y = __builtin_shuffle(y, fresh, WideInts{8, 9, 0, 1, 2, 3, 4, 5});
            if (t >= 3 && t < n)
            {
                for (std::size_t j = 0; j < full; ++j)
                    step(j, y, false, all);
                if (!lastFull)
                    step(full, y, true, lastLive);
            }
            else
            {
                // Filling or draining: quarter q holds sample t - q, which must be one of the piece.
                std::int32_t liveBits[8] = {};
                for (int q = 0; q < static_cast<int>(kQuarters); ++q)
                    liveBits[2 * q] = liveBits[2 * q + 1] = t - q >= 0 && t - q < n ? -1 : 0;
                WideInts live;
                std::memcpy(&live, liveBits, sizeof live);
                const WideInts lastOfLive = live & lastLive;
                for (std::size_t j = 0; j < full; ++j)
                    step(j, y, true, live);
                if (!lastFull)
                    step(full, y, true, lastOfLive);
            }
            if (t >= 3)
            {
                left[t - 3] = y[6];
                right[t - 3] = y[7];
            }
        }

        for (std::size_t j = 0; j < steps; ++j)
        {
            float g1[8];
            float g2[8];
            std::memcpy(g1, &v1[j], sizeof(Wide));
            std::memcpy(g2, &v2[j], sizeof(Wide));
            for (std::size_t q = 0; q < kQuarters; ++q)
            {
                if (j >= length[q])
                    continue;
                const std::size_t b = at(q, j);
                std::memcpy(home1[b], g1 + 2 * q, 2 * sizeof(float));
                std::memcpy(home2[b], g2 + 2 * q, 2 * sizeof(float));
            }
        }
    }

private:
    struct Staged
    {
        FloatLanes a1;
        FloatLanes a2;
        FloatLanes a3;
        FloatLanes mix;
    };
    std::array<Staged, MaxBands> staged{};
};

// A band-pass sum of a left and a right bank (SvfBandpassSum) with two bands in each vector: lanes 0
// and 1 hold the two banks' k-th band that is on, lanes 2 and 3 the next one. The bands of a sum all
// hear the same input and do not feed each other, so two of them can step at once; their weighted
// outputs are still added one band at a time in band order, so the sums are the banks' process()
// bit for bit. Used like SvfBankLanes: taken after every tick, `ready` only when every band is on
// or off in both banks, and its states given back before the banks are ticked, reset or inspected.
template <std::size_t N>
struct SvfSumPairLanes
{
    static constexpr std::size_t kPairs = (N + 1) / 2;
    std::array<FloatLanes, kPairs> a1{};
    std::array<FloatLanes, kPairs> a2{};
    std::array<FloatLanes, kPairs> a3{};
    std::array<FloatLanes, kPairs> mix{};
    std::array<FloatLanes, kPairs> s1{};
    std::array<FloatLanes, kPairs> s2{};
    std::array<std::size_t, N> bandOf{}; // the bank band of the k-th band that is on
    std::size_t count = 0;               // bands that are on
    bool ready = false;

    template <class Bank>
    void take(const Bank& left, const Bank& right) noexcept
    {
        ready = false;
        count = 0;
        float c1[4 * kPairs] = {};
        float c2[4 * kPairs] = {};
        float c3[4 * kPairs] = {};
        float m[4 * kPairs] = {};
        float v1[4 * kPairs] = {};
        float v2[4 * kPairs] = {};
        for (std::size_t i = 0; i < N; ++i)
        {
            if (left.active[i] != right.active[i])
                return;
            if (!left.active[i])
                continue;
            const std::size_t k = count++;
            bandOf[k] = i;
            const Bank* banks[2] = {&left, &right};
            for (std::size_t c = 0; c < 2; ++c)
            {
                const Bank& bank = *banks[c];
                const std::size_t at = lane(k, c);
                c1[at] = bank.coeffs[i].a1;
                c2[at] = bank.coeffs[i].a2;
                c3[at] = bank.coeffs[i].a3;
                m[at] = bank.bands[i].currentGain * bank.coeffs[i].k;
                v1[at] = bank.state[i].ic1eq;
                v2[at] = bank.state[i].ic2eq;
            }
        }
        for (std::size_t p = 0; p < kPairs; ++p)
        {
            a1[p] = loadLanes(c1 + 4 * p);
            a2[p] = loadLanes(c2 + 4 * p);
            a3[p] = loadLanes(c3 + 4 * p);
            mix[p] = loadLanes(m + 4 * p);
            s1[p] = loadLanes(v1 + 4 * p);
            s2[p] = loadLanes(v2 + 4 * p);
        }
        ready = true;
    }

    // Writes the states back into the banks; does nothing unless `ready`.
    template <class Bank>
    void give(Bank& left, Bank& right) const noexcept
    {
        if (!ready)
            return;
        float v1[4 * kPairs];
        float v2[4 * kPairs];
        for (std::size_t p = 0; p < kPairs; ++p)
        {
            storeLanes(v1 + 4 * p, s1[p]);
            storeLanes(v2 + 4 * p, s2[p]);
        }
        Bank* banks[2] = {&left, &right};
        for (std::size_t k = 0; k < count; ++k)
            for (std::size_t c = 0; c < 2; ++c)
            {
                banks[c]->state[bandOf[k]].ic1eq = v1[lane(k, c)];
                banks[c]->state[bandOf[k]].ic2eq = v2[lane(k, c)];
            }
    }

    // The banks' process() of the left input in lane 0 and the right in lane 1, their sums in the
    // same lanes (lanes 2 and 3 hold nothing of use).
    FloatLanes run(FloatLanes y) noexcept
    {
        const FloatLanes x = shuffleLanes<0, 1, 0, 1>(y);
        FloatLanes sum{0.0f, 0.0f, 0.0f, 0.0f};
        const std::size_t full = count / 2;
        for (std::size_t p = 0; p < full; ++p)
        {
            const FloatLanes t = step(p, x);
            sum += t;
            sum += shuffleLanes<2, 3, 2, 3>(t);
        }
        if (count % 2 != 0)
            sum += step(full, x); // lanes 2 and 3 of the last pair are empty
        return sum;
    }

private:
    static std::size_t lane(std::size_t k, std::size_t channel) noexcept
    {
        return 4 * (k / 2) + 2 * (k % 2) + channel;
    }

    static FloatLanes flushTiny(FloatLanes v) noexcept
    {
        const auto bits = std::bit_cast<IntLanes>(v);
        const IntLanes tiny = std::bit_cast<FloatLanes>(bits & 0x7fffffff) < sympathetic::kStateFloor;
        return std::bit_cast<FloatLanes>(bits & ~tiny);
    }

    // svfStep of pair p on x; its weighted band-pass.
    FloatLanes step(std::size_t p, FloatLanes x) noexcept
    {
        const FloatLanes v1 = s1[p];
        const FloatLanes v2 = s2[p];
        const FloatLanes d = x - v2;
        const FloatLanes bp = a1[p] * v1 + a2[p] * d;
        const FloatLanes lp = v2 + a2[p] * v1 + a3[p] * d;
        s1[p] = flushTiny(2.0f * bp - v1);
        s2[p] = flushTiny(2.0f * lp - v2);
        return mix[p] * bp;
    }
};

} // namespace zavrin
