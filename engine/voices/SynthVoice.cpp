#include "engine/voices/SynthVoice.h"

#include "engine/core/FloatLanes.h"
#include "engine/core/StateVariableFilter.h"
#include "engine/voices/FilterTypeDescriptors.h"
#include "engine/voices/PhaseLanes.h"
#include "engine/voices/RecordingRead.h"
#include "engine/voices/SeedHash.h"
#include "engine/voices/SmoothLanes.h"
#include "engine/voices/SourceReads.h"
#include "engine/voices/WavetableBank.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <numbers>

namespace zavrin
{

namespace
{

constexpr float kQuarterPi = 0.25f * std::numbers::pi_v<float>;
constexpr float kHalfPower = 0.70710677f;

constexpr std::array<float, 4> kSides4 = {-1.0f, 1.0f, -1.0f, 1.0f};
constexpr std::array<float, 5> kSides5 = {-1.0f, 1.0f, 0.0f, -1.0f, 1.0f};
constexpr std::array<float, 6> kSides6 = {-1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f};

float wrapUnit(float phase) noexcept
{
    const float wrapped = phase - std::floor(phase);
    return wrapped < 1.0f ? wrapped : 0.0f;
}

// std::floor for the read positions and phases of the steady loop, which never go below 0: a
// truncation, exact for every value below 2^23 (larger ones, and NaN, take std::floor).
float floorOfNonNegative(float x) noexcept
{
    return x >= 0.0f && x < 8388608.0f ? static_cast<float>(static_cast<std::int32_t>(x)) : std::floor(x);
}

// wrapUnit for a phase that is not negative.
float wrapNonNegativeUnit(float phase) noexcept
{
    const float wrapped = phase - floorOfNonNegative(phase);
    return wrapped < 1.0f ? wrapped : 0.0f;
}

// std::floor bit for bit for every input: the positive values below 2^23 (the phases and read
// positions of the sample loops) by truncation, everything else (zeros, negatives, larger values
// and NaN) by std::floor itself.
float floorByTruncation(float x) noexcept
{
    return x > 0.0f && x < 8388608.0f ? static_cast<float>(static_cast<std::int32_t>(x)) : std::floor(x);
}

// wrapUnit, bit for bit, with floorByTruncation. A phase one step on from the unit (above 0 and
// below 2, where the floor is 0 or 1 and taking 1 off is exact) wraps by a compare and a subtraction,
// which keeps the per-sample phase chains short.
float wrapUnitByTruncation(float phase) noexcept
{
    if (phase > 0.0f && phase < 2.0f)
        return phase < 1.0f ? phase : phase - 1.0f;
    const float wrapped = phase - floorByTruncation(phase);
    return wrapped < 1.0f ? wrapped : 0.0f;
}

float vintageAmountOf(float drift) noexcept
{
    return drift > 0.0f ? std::pow(std::min(drift, 1.0f), 1.8f) : 0.0f;
}

// The sum over k = 1..count of 200 k: how far a drift's counter rises, summed over a run of `count`
// samples (one term of the sum of the pitch ratios over the run).
double counterRise(int count) noexcept
{
    const double n = count;
    return static_cast<double>(ThermalDrift::kUpdatesPerSecond) * n * (n + 1.0) * 0.5;
}

// Whether a drift's counter, rising by `step` over the coming samples, stays below the rate: no update
// falls within them and one more sample (samplesToNextUpdate() - 1 covers them).
bool noUpdateWithin(const ThermalDrift& drift, std::uint32_t step) noexcept
{
    const auto rate = static_cast<std::uint32_t>(drift.sampleRate);
    return drift.counter < rate && rate - drift.counter > step;
}

// The resonance curve of the voice filter: linear up to 0.7, then an S-curve that tops out at
// 0.765, short of self-oscillation.
float shapeResonance(float r) noexcept
{
    if (r <= 0.7f)
        return r;
    const float s = (r - 0.7f) / 0.3f;
    return 0.7f + 0.065f * s * s * (3.0f - 2.0f * s);
}

// Folds a value back into 0..1 at both ends, as often as needed.
float reflectUnit(float x) noexcept
{
    float y = std::fabs(x);
    y -= 2.0f * std::floor(y / 2.0f);
    return y > 1.0f ? 2.0f - y : y;
}

// The simplified mode's filters: a Q (clamped to 0.1..10) rather than a damping.
SvfCoefficients svfCoeffs(float cutoffHz, float sampleRate, float q) noexcept
{
    return svfCoefficientsAt(cutoffHz, sampleRate, 1.0f / std::clamp(q, 0.1f, 10.0f));
}

} // namespace

float spreadPanPosition(int mode, int lane, int chordSize, bool pingPongSide, float random) noexcept
{
    const int c = (chordSize == 5 || chordSize == 6) ? chordSize : 4;
    const int l = std::clamp(lane, 0, c - 1);
    switch (mode)
    {
    case kSpreadLeftToRight:
        return 1.0f - 2.0f * static_cast<float>(l) / static_cast<float>(c - 1);
    case kSpreadSides:
    case kSpreadPair:
        if (c == 5)
            return kSides5[static_cast<std::size_t>(l)];
        if (c == 6)
            return kSides6[static_cast<std::size_t>(l)];
        return kSides4[static_cast<std::size_t>(l)];
    case kSpreadPingPong:
        return pingPongSide ? 1.0f : -1.0f;
    case kSpreadRandom:
        return random;
    case kSpreadAlternate:
    {
        if (l == 0 && (c % 2) == 1)
            return 0.0f;
        const int k = l - (c % 2);
        const float p = static_cast<float>(k / 2 + 1) / static_cast<float>(c / 2);
        return (k % 2) == 0 ? -p : p;
    }
    default:
        return 0.0f;
    }
}

std::array<float, 2> spreadPanGains(float position, float width) noexcept
{
    float angle = kQuarterPi;
    if (width > 0.0f)
        angle = ((width >= 1.0f ? position : width * position) + 1.0f) * kQuarterPi;
    return {std::cos(angle), std::sin(angle)};
}

namespace
{

// Whether two lists of floats hold the same bits (a NaN matches itself, 0 does not match -0).
template <std::size_t N>
bool sameBits(const std::array<float, N>& a, const std::array<float, N>& b) noexcept
{
    return std::memcmp(a.data(), b.data(), sizeof(float) * N) == 0;
}

} // namespace

const VoiceEnvelope::Rates& SynthVoice::RatesMemo::operator()(float attack, float decay, float sustain,
                                                              float release, float rate) noexcept
{
    const std::array<float, 5> now{attack, decay, sustain, release, rate};
    if (!sameBits(now, arguments))
    {
        arguments = now;
        rates = VoiceEnvelope::ratesFor(attack, decay, sustain, release, rate);
    }
    return rates;
}

const std::array<float, 2>& SynthVoice::PanMemo::operator()(float position, float width) noexcept
{
    const std::array<float, 2> now{position, width};
    if (!sameBits(now, arguments))
    {
        arguments = now;
        gains = spreadPanGains(position, width);
    }
    return gains;
}

VoiceEnvelope::Rates VoiceEnvelope::ratesFor(float attackSeconds, float decaySeconds, float sustain,
                                             float releaseSeconds, float sampleRate) noexcept
{
    Rates rates;
    rates.sustain = std::clamp(sustain, 0.0f, 1.0f);
    rates.attackStep = 1.0f / std::max(1.0f, attackSeconds * sampleRate);
    rates.decayStep = (1.0f - rates.sustain) / std::max(1.0f, decaySeconds * sampleRate);
    rates.releaseStep = 1.0 / std::max(1.0, static_cast<double>(releaseSeconds) * sampleRate);
    return rates;
}

void VoiceEnvelope::step(const Rates& rates) noexcept
{
    switch (stage)
    {
    case EnvelopeStage::idle:
        break;
    case EnvelopeStage::attack:
        level += rates.attackStep;
        if (level >= 1.0f)
        {
            level = 1.0f;
            stage = EnvelopeStage::decay;
        }
        break;
    case EnvelopeStage::decay:
        level -= rates.decayStep;
        if (level <= rates.sustain)
        {
            level = rates.sustain;
            stage = EnvelopeStage::sustain;
        }
        break;
    case EnvelopeStage::sustain:
        level = rates.sustain;
        break;
    case EnvelopeStage::release:
        releaseClock += rates.releaseStep;
        level = static_cast<float>(1.0 - releaseClock) * releaseStartLevel;
        if (releaseClock >= 1.0 || !(releaseStartLevel > 0.0f))
        {
            stage = EnvelopeStage::idle;
            level = 0.0f;
        }
        break;
    }
}

namespace
{

// Four doubles, for arithmetic in lanes that ends in floats.
using DoubleQuad = double __attribute__((vector_size(32)));

// Steps `level` with `next` four times at a time from index i, writing each level when `Levels`,
// for as long as the fourth stays `inside` its stage (the stepping being monotonic, so do the three
// before it); returns the index reached. The caller finishes one step at a time.
template <bool Levels, typename Next, typename Inside>
int stepFourAtATime(float& level, float* levels, int i, int count, Next next, Inside inside) noexcept
{
    while (i + 4 <= count)
    {
        const float l1 = next(level);
        const float l2 = next(l1);
        const float l3 = next(l2);
        const float l4 = next(l3);
        if (!inside(l4))
            break;
        if constexpr (Levels)
        {
            levels[i] = l1;
            levels[i + 1] = l2;
            levels[i + 2] = l3;
            levels[i + 3] = l4;
        }
        level = l4;
        i += 4;
    }
    return i;
}

// VoiceEnvelope::run, writing the levels only when `Levels`: the same steps and the same state.
template <bool Levels>
int runStages(VoiceEnvelope& envelope, const VoiceEnvelope::Rates& rates, float* levels, int count) noexcept
{
    const auto write = [levels](int i, float level) noexcept
    {
        if constexpr (Levels)
            levels[i] = level;
    };
    int i = 0;
    while (i < count)
    {
        switch (envelope.stage)
        {
        case EnvelopeStage::idle:
            write(i++, envelope.level);
            return i;
        case EnvelopeStage::attack:
        {
            float l = envelope.level;
            const float s = rates.attackStep;
            // With a step that is not negative the levels rise: none of four reaches the top
            // while the fourth stays below it.
            if (s >= 0.0f)
                i = stepFourAtATime<Levels>(
                    l, levels, i, count, [s](float v) { return v + s; }, [](float v) { return v < 1.0f; });
            while (i < count)
            {
                l += s;
                if (l >= 1.0f)
                {
                    l = 1.0f;
                    envelope.stage = EnvelopeStage::decay;
                    write(i++, l);
                    break;
                }
                write(i++, l);
            }
            envelope.level = l;
            break;
        }
        case EnvelopeStage::decay:
        {
            float l = envelope.level;
            const float s = rates.decayStep;
            const float sustain = rates.sustain;
            // Falling levels: none of four reaches the sustain level while the fourth stays above.
            if (s >= 0.0f)
                i = stepFourAtATime<Levels>(
                    l, levels, i, count, [s](float v) { return v - s; },
                    [sustain](float v) { return v > sustain; });
            while (i < count)
            {
                l -= s;
                if (l <= sustain)
                {
                    l = sustain;
                    envelope.stage = EnvelopeStage::sustain;
                    write(i++, l);
                    break;
                }
                write(i++, l);
            }
            envelope.level = l;
            break;
        }
        case EnvelopeStage::sustain:
            envelope.level = rates.sustain;
            if constexpr (Levels)
                for (; i < count; ++i)
                    levels[i] = envelope.level;
            return count;
        case EnvelopeStage::release:
        {
            // The level depends on the clock alone.
            double clock = envelope.releaseClock;
            const float start = envelope.releaseStartLevel;
            // Four steps at a time while the clock stays below its end (see attack).
            const double step = rates.releaseStep;
            while (start > 0.0f && step >= 0.0 && i + 4 <= count)
            {
                const double c1 = clock + step;
                const double c2 = c1 + step;
                const double c3 = c2 + step;
                const double c4 = c3 + step;
                if (!(c4 < 1.0))
                    break;
                if constexpr (Levels)
                {
                    // The four levels in lanes, each as static_cast<float>(1.0 - c) * start.
                    const DoubleQuad remaining = 1.0 - DoubleQuad{c1, c2, c3, c4};
                    storeLanes(levels + i, __builtin_convertvector(remaining, FloatLanes) * start);
                }
                clock = c4;
                i += 4;
            }
            while (i < count)
            {
                clock += step;
                if (clock >= 1.0 || !(start > 0.0f))
                {
                    envelope.releaseClock = clock;
                    envelope.stage = EnvelopeStage::idle;
                    envelope.level = 0.0f;
                    write(i++, 0.0f);
                    return i;
                }
                write(i++, static_cast<float>(1.0 - clock) * start);
            }
            envelope.releaseClock = clock;
            envelope.level = static_cast<float>(1.0 - clock) * start;
            break;
        }
        }
    }
    return i;
}

} // namespace

int VoiceEnvelope::run(const Rates& rates, float* levels, int count) noexcept
{
    return runStages<true>(*this, rates, levels, count);
}

int VoiceEnvelope::advance(const Rates& rates, int count) noexcept
{
    return runStages<false>(*this, rates, nullptr, count);
}

void VoiceEnvelope::release() noexcept
{
    if (stage == EnvelopeStage::idle || stage == EnvelopeStage::release)
        return;
    releaseStartLevel = level;
    releaseClock = 0.0;
    stage = EnvelopeStage::release;
}

// Inlined into the modulated loop and the piece ahead of it: one sample of a source's drift and
// vintage ramp, and the pitch ratio, oscillator increment and pulse duty they give.
[[gnu::always_inline]] inline void SynthVoice::stepVintage(const BlockSetUp& block, std::size_t s, float& ratio,
                                                           float& increment, float& duty) noexcept
{
    ratio = stepVintagePitch(drifts[s], vintageRatio[s], static_cast<int>(s), vintageAmount[s]);
    const float target = vintageTarget[s];
    if (vintageRamp[s] < target)
        vintageRamp[s] = std::min(target, vintageRamp[s] + slewStep);
    else if (vintageRamp[s] > target)
        vintageRamp[s] = std::max(target, vintageRamp[s] - slewStep);
    const float ramp = vintageRamp[s];
    if (vintageToggled[s])
    {
        increment = ramp > 0.0f ? block.baseIncrement[s] * (1.0f + ramp * (ratio - 1.0f)) : block.baseIncrement[s];
        duty = 0.5f + ramp * (block.duty[s] - 0.5f);
    }
    else
    {
        increment = block.baseIncrement[s];
        duty = ramp > 0.0f ? block.duty[s] : 0.5f;
    }
}

void SynthVoice::runVintagePiece(const BlockSetUp& block, int count, VintagePiece& piece) noexcept
{
    // The two sources' drifts and ramps are apart: each runs over the piece on its own.
    for (std::size_t s = 0; s < 2; ++s)
        runVintageSource(block, s, count, piece);
}

void SynthVoice::runVintageSource(const BlockSetUp& block, std::size_t s, int count, VintagePiece& piece) noexcept
{
    float* const ratios = piece.ratio[s].data();
    float* const increments = piece.increment[s].data();
    float* const duties = piece.duty[s].data();
    float* const ramps = piece.ramp[s].data();
    ThermalDrift& drift = drifts[s];
    const VintagePitchRatio& pitchRatio = vintageRatio[s];
    int i = 0;
    while (i < count)
    {
        // A run with the ramp at its target, the ratio made for the current amount and no drift
        // update falling: only the drift's counter moves, so four samples at a time, each lane with
        // stepVintage's operations on its own counter.
        const float ramp = vintageRamp[s];
        int run = 0;
        if (vintageInLanes && ramp == vintageTarget[s] && vintageAmount[s] == pitchRatio.amount)
            run = std::min(static_cast<int>(drift.samplesToNextUpdate()) - 1, count - i) & ~3;
        if (run <= 0)
        {
            const auto k = static_cast<std::size_t>(i);
            stepVintage(block, s, ratios[k], increments[k], duties[k]);
            ramps[k] = vintageRamp[s];
            ++i;
            continue;
        }
        const bool toggled = vintageToggled[s];
        const float base = block.baseIncrement[s];
        const float from = pitchRatio.from;
        const float span = pitchRatio.to - pitchRatio.from;
        const bool flat = pitchRatio.from == pitchRatio.to;
        const FloatLanes fromLanes = splatLanes(from);
        const FloatLanes spanLanes = splatLanes(span);
        const FloatLanes inverseRate = splatLanes(drift.inverseSampleRate);
        constexpr auto kStep = static_cast<std::int32_t>(ThermalDrift::kUpdatesPerSecond);
        // Below the sample rate the counters are exact as floats.
        const auto start = static_cast<std::int32_t>(drift.counter);
        IntLanes counter = IntLanes{start, start, start, start} + IntLanes{kStep, 2 * kStep, 3 * kStep, 4 * kStep};
        const float duty = toggled ? 0.5f + ramp * (block.duty[s] - 0.5f) : (ramp > 0.0f ? block.duty[s] : 0.5f);
        for (int j = i; j < i + run; j += 4)
        {
            const FloatLanes ratio =
                flat ? fromLanes : fromLanes + spanLanes * toFloatLanes(counter) * inverseRate;
            counter += 4 * kStep;
            storeLanes(ratios + j, ratio);
            if (toggled && ramp > 0.0f)
                storeLanes(increments + j, splatLanes(base) * (1.0f + ramp * (ratio - 1.0f)));
            else
                storeLanes(increments + j, splatLanes(base));
            storeLanes(duties + j, splatLanes(duty));
            storeLanes(ramps + j, splatLanes(ramp));
        }
        drift.counter += ThermalDrift::kUpdatesPerSecond * static_cast<std::uint32_t>(run);
        i += run;
    }
}

void SynthVoice::beginPiece(const BlockSetUp& block, int count, VintagePiece& piece) noexcept
{
    piece.drifts = drifts;
    piece.ratios = vintageRatio;
    piece.ramps = vintageRamp;
    runVintagePiece(block, count, piece);
    for (std::size_t s = 0; s < 2; ++s)
    {
        if (!block.thickenActive[s])
            continue;
        piece.thicken[s] = thicken[s];
        piece.sampled[s] = sampled[s];
        thickenPiece(thicken[s], sourceShape[s], sampled[s], piece.ramp[s].data(), piece.ratio[s].data(),
                     piece.duty[s].data(), count, piece.thickened[s]);
    }
}

void SynthVoice::endPieceEarly(const BlockSetUp& block, int used, int sourced, int count,
                               VintagePiece& piece) noexcept
{
    if (used < count)
    {
        drifts = piece.drifts;
        vintageRatio = piece.ratios;
        vintageRamp = piece.ramps;
        runVintagePiece(block, used, piece);
    }
    for (std::size_t s = 0; s < 2; ++s)
    {
        if (!block.thickenActive[s] || sourced >= count)
            continue;
        thicken[s] = piece.thicken[s];
        thickenPiece(thicken[s], sourceShape[s], piece.sampled[s], piece.ramp[s].data(), piece.ratio[s].data(),
                     piece.duty[s].data(), sourced, piece.thickened[s]);
    }
}

void SynthVoice::prepare(double newSampleRate, std::uint32_t seed, VoiceLane newLane)
{
    const double rate = (newSampleRate > 0.0 && std::isfinite(newSampleRate)) ? newSampleRate : 48000.0;
    lane = newLane;
    randomState = seed * 0x9E3779B1u ^ 0x5249u;
    if (randomState == 0)
        randomState = 0x5249u;
    sampleRate = static_cast<float>(rate);
    rampLength = std::max(1, static_cast<int>(std::lround(0.004 * rate)));
    fadeLength = std::max(1, static_cast<int>(std::ceil(0.03 * rate)));
    vintageCard = makeVintageCardSeeds(seed);

    // Each drift wanders at its own rate, 0.015 to 0.04 Hz, and starts at its own phase.
    const std::array<std::uint32_t, 2> keys = {3u * seed + 1u, 3u * seed + 2u};
    for (std::size_t s = 0; s < 2; ++s)
    {
        std::uint32_t h = fmixSeed(keys[s] ^ 0x6A09E667u);
        const float frequency = 0.015f + 0.025f * uniform24(xorshift32(h));
        drifts[s].prepare(rate, keys[s], frequency);
        std::uint32_t o = fmixSeed(keys[s] ^ 0xBB67AE85u);
        randomOffsets[s] = uniform24(xorshift32(o));
        vintageRatio[s] = VintagePitchRatio{};
    }

    slewStep = 1.0f / (0.01f * sampleRate);
    smoothingCoefficient = 1.0f - std::exp(-1.0f / (sampleRate * 0.0033333f));
    snapScale = (1.0f / 8388608.0f) / smoothingCoefficient;
    filter.prepare(rate);
    reset();
}

void SynthVoice::clearNoteFilters() noexcept
{
    filter.reset();
    filterAtRest = true;
    macroLowpassState = {};
    macroHighpassState = {};
}

void SynthVoice::reset() noexcept
{
    amp = VoiceEnvelope{};
    filterEnv = VoiceEnvelope{};
    declickPending = false;
    declickRemaining = 0;
    declickOffset = {};
    lastOutput = {};
    note = -1;
    cleanPhases = {};
    dropCleanSteps();
    lastPitch = 60.0f;
    glidePitch = 60.0f;
    driftPhases = randomOffsets;
    for (auto& layer : thicken)
        clearThicken(layer);
    sampled = {};
    clearNoteFilters();
    volume = {};
    panGain = {};
    routing = {};
    pairRatio = 1.0f;
    pairCents = 0.0f;
    pairHold = 0;
    vintageToggled = {};
    vintageLatched = false;
    pendingLatch = false;
    setUpKeyValid = false;
    setUpMisses = 0;
    setUpRest = 0;
    deferredLanePhase = false;
    smoothersReady = false;
    envAmountReady = false;
    resonanceReady = false;
}

void SynthVoice::noteOn(int newNote, float newPanSign, std::uint32_t newChordSerial, float newGain,
                        std::uint32_t newNoteSerial, int lane_, float newRandom, bool newPingPongSide,
                        int previousNote, int newLaneCount, float newVelocity) noexcept
{
    note = newNote;
    panSign = newPanSign;
    chordSerial = newChordSerial;
    gain = newGain;
    velocity = newVelocity < 0.0f ? newGain : newVelocity;
    noteSerial = newNoteSerial;
    chordLane = lane_;
    laneCount = newLaneCount;
    random = newRandom;
    pingPongSide = newPingPongSide;
    glidePitch = static_cast<float>(previousNote >= 0 ? previousNote : newNote);

    // The drift phases run on across notes; the plain oscillators start each note afresh.
    cleanPhases = {};
    dropCleanSteps();
    vintageToggled = {};
    vintageLatched = false;
    for (auto& layer : thicken)
        clearThicken(layer);
    clearNoteFilters();

    // A restarted voice attacks from where it is, so a steal never drops to silence first.
    amp.stage = EnvelopeStage::attack;
    amp.releaseClock = 0.0;
    filterEnv.stage = EnvelopeStage::attack;
    filterEnv.level = 0.0f;
    filterEnv.releaseClock = 0.0;

    pendingLatch = true;
    setUpKeyValid = false;
    setUpMisses = 0;
    setUpRest = 0;
    // A twin's sources are offset from its main voice's once it knows what they are.
    deferredLanePhase = lane == VoiceLane::pair;
    smoothersReady = false;
    envAmountReady = false;
    resonanceReady = false;
}

void SynthVoice::noteOff() noexcept
{
    amp.release();
    filterEnv.release();
}

void SynthVoice::startDeclick() noexcept
{
    declickPending = true;
    declickRemaining = rampLength;
}

void SynthVoice::joinFrom(const SynthVoice& main) noexcept
{
    amp = main.amp;
    filterEnv = main.filterEnv;

    note = main.note;
    panSign = main.panSign;
    chordSerial = main.chordSerial;
    gain = main.gain;
    velocity = main.velocity;
    noteSerial = main.noteSerial;
    chordLane = main.chordLane;
    laneCount = main.laneCount;
    random = main.random;
    pingPongSide = main.pingPongSide;
    glidePitch = main.glidePitch;
    lastPitch = main.lastPitch;

    sourceShape = main.sourceShape;
    wavetables = main.wavetables;
    sampled = main.sampled;
    cleanPhases = main.cleanPhases;
    owedCleanSteps = main.owedCleanSteps;
    owedCleanIncrement = main.owedCleanIncrement;
    volume = main.volume;
    cutoffHz = main.cutoffHz;
    envAmount = main.envAmount;
    cutoffNormalized = main.cutoffNormalized;
    resonance = main.resonance;
    routing = main.routing;
    macro = main.macro;
    smoothersReady = main.smoothersReady;
    envAmountReady = main.envAmountReady;
    resonanceReady = main.resonanceReady;
    vintageRamp = main.vintageRamp;
    vintageTarget = main.vintageTarget;
    vintageAmount = main.vintageAmount;
    vintageToggled = main.vintageToggled;
    pendingLatch = main.pendingLatch;
    setUpKeyValid = false;
    // Its own card values are taken at the next block.
    vintageLatched = false;

    for (auto& layer : thicken)
        clearThicken(layer);
    clearNoteFilters();
    // The twin glides in from silence.
    panGain = {};
    pairRatio = 1.0f;
    pairCents = 0.0f;
    pairHold = 0;

    if (main.pendingLatch)
        deferredLanePhase = true;
    else
        applyLanePhaseOffsetNow();
}

void SynthVoice::applyLanePhaseOffsetNow() noexcept
{
    deferredLanePhase = false;
    settleCleanPhases();
    for (std::size_t s = 0; s < 2; ++s)
    {
        const float u = uniform24(xorshift32(randomState));
        const float d = 0.2f * u + 0.05f;
        SampledLayer& layer = sampled[s];
        if (layer.valid)
        {
            const float cycle = layer.sourceRate / (440.0f * std::exp2((layer.rootNote - 69.0f) / 12.0f));
            const float advance = layer.fraction + d * cycle;
            const float whole = std::floor(advance);
            layer.position += static_cast<std::int32_t>(whole);
            layer.fraction = advance - whole;
        }
        else
        {
            cleanPhases[s] = wrapUnit(cleanPhases[s] + d);
        }
    }
}

void SynthVoice::smoothStep(float& value, float target) const noexcept
{
    value += (target - value) * smoothingCoefficient;
    // Snap once the step can no longer move the value, or it is within a millionth.
    if (std::fabs(target - value) <= std::max(1e-6f, std::fabs(target) * snapScale))
        value = target;
}

void SynthVoice::latchSources(const VoiceParams& params) noexcept
{
    sourceShape = {params.voice1Shape, params.voice2Shape};
    wavetables = {params.voice1Wavetables, params.voice2Wavetables};
    sampled[0] = resolveSampledLayer(params.voice1Instrument, params.voice1SampleSlot, params.voice1Samples,
                                     params.voice1Octave);
    sampled[1] = resolveSampledLayer(params.voice2Instrument, params.voice2SampleSlot, params.voice2Samples,
                                     params.voice2Octave);
    pendingLatch = false;
    if (deferredLanePhase)
        applyLanePhaseOffsetNow();
}

std::array<float, 2> SynthVoice::refreshVintageAmounts(const VoiceParams& params, bool latchBlock) noexcept
{
    const std::array<float, 2> settings = {params.voice1Vintage, params.voice2Vintage};
    for (std::size_t s = 0; s < 2; ++s)
    {
        if (std::bit_cast<std::uint32_t>(settings[s]) != std::bit_cast<std::uint32_t>(vintageAmountMemo.setting[s]))
        {
            vintageAmountMemo.setting[s] = settings[s];
            vintageAmountMemo.amount[s] = vintageAmountOf(settings[s]);
        }
    }
    const std::array<float, 2> amounts = vintageAmountMemo.amount;
    for (std::size_t s = 0; s < 2; ++s)
    {
        const float target = amounts[s] > 0.0f ? 1.0f : 0.0f;
        if (amounts[s] > 0.0f)
            vintageAmount[s] = amounts[s];
        if (latchBlock)
        {
            vintageRamp[s] = target;
        }
        else if (target != vintageTarget[s] && !vintageToggled[s])
        {
            // From now on one oscillator crossfades between the plain and the drifted pitch; it
            // continues from the drifted oscillator's phase when that was the one sounding.
            if (vintageRamp[s] > 0.0f)
            {
                cleanPhases[s] = driftPhases[s];
                owedCleanSteps[s] = 0;
            }
            vintageToggled[s] = true;
        }
        vintageTarget[s] = target;
    }
    return amounts;
}

float SynthVoice::baseIncrement(int source, float pitchBase, const VoiceParams& params) const noexcept
{
    const int octave = source == 0 ? params.voice1Octave : params.voice2Octave;
    const float pitch = 12.0f * static_cast<float>(octave) + pitchBase + params.oscDetune * panSign / 100.0f;
    return 440.0f * pitchExp2[static_cast<std::size_t>(source)]((pitch - 69.0f) / 12.0f) / sampleRate;
}

int SynthVoice::playDeclickTail(float* left, float* right, int numSamples) noexcept
{
    int i = 0;
    for (; i < numSamples && declickRemaining > 0; ++i)
    {
        if (declickPending)
        {
            declickOffset = lastOutput;
            declickPending = false;
        }
        const float fade = static_cast<float>(declickRemaining) / static_cast<float>(rampLength);
        const float l = declickOffset[0] * fade;
        const float r = declickOffset[1] * fade;
        left[i] += l;
        right[i] += r;
        lastOutput = {l, r};
        --declickRemaining;
    }
    if (declickRemaining <= 0)
    {
        declickPending = false;
        lastOutput = {};
    }
    return i;
}

// Inlined into the modulated loop, its only caller, where it runs for both sources on every sample.
[[gnu::always_inline]] inline float SynthVoice::renderSource(int source, const BlockSetUp& block, float ratio,
                                                             float increment, float duty,
                                                             const ThickenPiece& thickened, int at) noexcept
{
    const auto s = static_cast<std::size_t>(source);
    const float ramp = vintageRamp[s];
    SampledLayer& layer = sampled[s];
    float value = 0.0f;
    if (layer.valid)
    {
        if (layer.position < layer.length)
            value = readSampled(layer, layer.position, layer.fraction);
    }
    else
    {
        const int shape = sourceShape[s];
        const float base = block.baseIncrement[s];
        if (!(ramp > 0.0f))
        {
            value = oscillator(shape, cleanPhases[s], base, block.plainTable[s], 0.5f);
        }
        else if (!vintageToggled[s])
        {
            value = oscillator(shape, driftPhases[s], base * ratio, block.driftTable[s], duty);
            if (ramp < 1.0f)
                value = value * ramp +
                        oscillator(shape, cleanPhases[s], base, block.plainTable[s], 0.5f) * (1.0f - ramp);
        }
        else
        {
            value = oscillator(shape, cleanPhases[s], increment, block.driftTable[s], duty);
        }
    }

    if (block.thickenActive[s] && at < thickened.passFrom)
    {
        const auto i = static_cast<std::size_t>(at);
        value = (value + thickened.sum[i]) * thickened.normaliser[i];
    }

    if (layer.valid && layer.position < layer.length)
    {
        const float factor = ramp > 0.0f ? 1.0f + ramp * (ratio - 1.0f) : 1.0f;
        layer.fraction += block.sampledRate[s] * factor;
        const float whole = std::floor(layer.fraction);
        layer.position += static_cast<std::int32_t>(whole);
        layer.fraction -= whole;
    }
    return value;
}

float SynthVoice::runFilter(float x, const BlockSetUp& block, const VoiceParams& params) noexcept
{
    const float a = envAmount;
    const float envelope = filterEnv.level;
    const bool pairOn = block.pairMode || pairHold > 0;
    const float pairFactor = pairOn ? pairRatio : 1.0f;

    if (params.macroFilterActive)
    {
        if (!params.macroFilterEnabled)
            return x;
        const float sweep = cardCutoffRatio * pairFactor * std::exp2(4.0f * a * envelope);
        const float top = 0.49f * sampleRate;
        const float lowpassHz = std::clamp(macro[0] * sweep, 1.0f, top);
        const float highpassHz = std::clamp(macro[2] * sweep, 1.0f, top);
        const SvfCoefficients low = svfCoeffs(lowpassHz, sampleRate, macro[1] * cardResonance);
        const SvfCoefficients high = svfCoeffs(highpassHz, sampleRate, macro[3] * cardResonance);
        const float lowpassed = svfStep(low, macroLowpassState, x, SvfLimitState{}).lp;
        return svfHighpass(high, macroHighpassState, lowpassed, SvfLimitState{});
    }

    return filter.process(x, filterControls(block));
}

// Inlined into both filter stages of the modulated loops, where it runs on every sample: the
// cutoff swept by the envelope (towards 20 kHz or 20 Hz) and limited to 20 Hz .. 0.49 x the rate.
[[gnu::always_inline]] inline float SynthVoice::sweptCutoff(float a, float envelope, float cutoff,
                                                            bool cutoffRead) noexcept
{
    const float depth = std::fabs(a) * envelope;
    // A cutoff the filter does not read on this sample is left unswept: its sweep is the costliest
    // step here, and nothing else depends on it.
    if (cutoffRead && cutoff > 0.0f && depth > 0.0f)
    {
        const float target = a > 0.0f ? std::max(cutoff, 20000.0f) : std::min(cutoff, 20.0f);
        // A held envelope under settled controls sweeps by the same factor sample after sample.
        if (!(cutoff == sweep.cutoff && target == sweep.target && depth == sweep.depth))
            sweep = {cutoff, target, depth, std::pow(target / cutoff, std::min(1.0f, depth))};
        cutoff *= sweep.factor;
    }
    if (!(cutoff >= 20.0f))
        cutoff = 20.0f;
    return std::min(cutoff, 0.49f * sampleRate);
}

namespace
{

// The four lanes of each 4-bit pattern, all ones where the bit is set.
constexpr std::array<IntLanes, 16> kReadLanes = {
    IntLanes{0, 0, 0, 0},
    IntLanes{-1, 0, 0, 0},
    IntLanes{0, -1, 0, 0},
    IntLanes{-1, -1, 0, 0},
    IntLanes{0, 0, -1, 0},
    IntLanes{-1, 0, -1, 0},
    IntLanes{0, -1, -1, 0},
    IntLanes{-1, -1, -1, 0},
    IntLanes{0, 0, 0, -1},
    IntLanes{-1, 0, 0, -1},
    IntLanes{0, -1, 0, -1},
    IntLanes{-1, -1, 0, -1},
    IntLanes{0, 0, -1, -1},
    IntLanes{-1, 0, -1, -1},
    IntLanes{0, -1, -1, -1},
    IntLanes{-1, -1, -1, -1},
};

// The library's power of each swept lane (1 for the others), out of line and from memory: called
// from a lane loop, each call would otherwise save and restore that loop's registers around it.
[[gnu::noinline]] void sweptPowers(const std::array<float, 4>& x, const std::array<float, 4>& y,
                                   const std::array<std::int32_t, 4>& swept, std::array<float, 4>& out) noexcept
{
    for (std::size_t k = 0; k < 4; ++k)
        out[k] = swept[k] != 0 ? std::pow(x[k], y[k]) : 1.0f;
}

} // namespace

ZAVRIN_WIDE_CLONES void SynthVoice::sweptCutoffs(const float* amounts, const float* envelopes, const float* cutoffs,
                              std::uint64_t reads, float* out, int count) noexcept
{
    // Four samples at a time, each lane with sweptCutoff's operations; the sweep's memo is looked
    // up for the four at once and left at the last of them that missed it.
    const FloatLanes top = splatLanes(0.49f * sampleRate);
    const FloatLanes zero = splatLanes(0.0f);
    const FloatLanes one = splatLanes(1.0f);
    const FloatLanes low = splatLanes(20.0f);
    const FloatLanes high = splatLanes(20000.0f);
    int i = 0;
    for (; i + 4 <= count; i += 4)
    {
        const FloatLanes a = loadLanes(amounts + i);
        const FloatLanes depth = std::bit_cast<FloatLanes>(std::bit_cast<IntLanes>(a) & 0x7fffffff) *
                                 loadLanes(envelopes + i);
        const FloatLanes cutoff = loadLanes(cutoffs + i);
        const IntLanes read = kReadLanes[(reads >> i) & 15u];
        const IntLanes swept = read & (cutoff > zero) & (depth > zero);
        FloatLanes result = cutoff;
        const auto sweptBits = std::bit_cast<std::array<std::uint64_t, 2>>(swept);
        if ((sweptBits[0] | sweptBits[1]) != 0)
        {
            const FloatLanes target =
                a > zero ? (cutoff < high ? high : cutoff) : (low < cutoff ? low : cutoff);
            const IntLanes memoHit = (cutoff == splatLanes(sweep.cutoff)) & (target == splatLanes(sweep.target)) &
                                     (depth == splatLanes(sweep.depth));
            const IntLanes missed = swept & ~memoHit;
            FloatLanes factor = splatLanes(sweep.factor);
            // One bit per lane that missed (each lane all ones or all zeros).
            const auto missedMask =
                static_cast<unsigned>((missed[0] & 1) | (missed[1] & 2) | (missed[2] & 4) | (missed[3] & 8));
            const int missedCount = std::popcount(missedMask);
            const int last = missedMask != 0 ? std::bit_width(missedMask) - 1 : 0;
            if (missedCount > 0)
            {
                const FloatLanes x = swept != 0 ? target / cutoff : one;
                const FloatLanes y = swept != 0 ? (depth < one ? depth : one) : one;
                if (missedCount == 1)
                {
                    // A filter that reads its cutoff now and then, or a memo missed once: one power.
                    factor[last] = std::pow(x[last], y[last]);
                }
                else
                {
                    std::array<float, 4> powers;
                    sweptPowers(std::bit_cast<std::array<float, 4>>(x), std::bit_cast<std::array<float, 4>>(y),
                                std::bit_cast<std::array<std::int32_t, 4>>(swept), powers);
                    factor = std::bit_cast<FloatLanes>(powers);
                }
                sweep = {cutoff[last], target[last], depth[last], factor[last]};
            }
            result = swept != 0 ? cutoff * factor : cutoff;
        }
        result = result >= low ? result : low;
        storeLanes(out + i, top < result ? top : result);
    }
    for (; i < count; ++i)
        out[i] = sweptCutoff(amounts[i], envelopes[i], cutoffs[i], ((reads >> i) & 1u) != 0);
}

// Inlined into both filter stages of the modulated loops: the filter's controls from one sample's
// glided values, the envelope sweeping the cutoff (already swept and limited in `cutoff`) and the
// normalised cutoff.
[[gnu::always_inline]] inline AdvancedFilterControls
SynthVoice::controlsAround(const BlockSetUp& block, float a, float envelope, float cutoff, float resonanceValue,
                           float normalized, float pairFactor, float centsOffset) const noexcept
{
    const float depth = std::fabs(a) * envelope;
    const float r = std::clamp(resonanceValue, 0.0f, 1.0f);
    if (block.formant)
    {
        const float swept = a * envelope;
        if (swept != 0.0f)
            normalized = reflectUnit(normalized + swept);
    }
    else
    {
        normalized += (a > 0.0f ? 1.0f - normalized : -normalized) * std::min(1.0f, depth);
    }

    AdvancedFilterControls controls;
    controls.cutoffHz = cutoff;
    controls.resonance = shapeResonance(r);
    controls.resonanceLinear = r;
    controls.cutoffNormalized = normalized;
    controls.cutoffRatio = pairFactor * block.cardRatioTarget;
    controls.notePitch = glidePitch;
    controls.centsOffset = centsOffset;
    return controls;
}

[[gnu::always_inline]] inline AdvancedFilterControls
SynthVoice::sweptControls(const BlockSetUp& block, float a, float envelope, float cutoff, float resonanceValue,
                          float normalized, float pairFactor, float centsOffset, bool cutoffRead) noexcept
{
    return controlsAround(block, a, envelope, sweptCutoff(a, envelope, cutoff, cutoffRead), resonanceValue,
                          normalized, pairFactor, centsOffset);
}

[[gnu::always_inline]] inline AdvancedFilterControls SynthVoice::filterControls(const BlockSetUp& block) noexcept
{
    const bool pairOn = block.pairMode || pairHold > 0;
    const float pairFactor = pairOn ? pairRatio : 1.0f;
    return sweptControls(block, envAmount, filterEnv.level, cutoffHz * cardCutoffRatio * pairFactor, resonance,
                         cutoffNormalized, pairFactor, cardCents + (pairOn ? pairCents : 0.0f), true);
}

void SynthVoice::renderAdd(float* left, float* right, int numSamples, const VoiceParams& params) noexcept
{
    beginRender(numSamples, params);
    runFilterPiece();
    finishRender(left, right);
}

// Inlined into beginRender, its only caller, which runs for every voice on every piece.
[[gnu::always_inline]] inline void SynthVoice::setUpBlock(int numSamples, const VoiceParams& params,
                                                           std::uint64_t paramsSerial) noexcept
{
    // Every field is written below on every block except these, which keep their defaults unless a
    // case sets them; starting from them alone spares clearing the whole set-up.
    BlockSetUp& block = renderBlock;
    // Where the controls move on every tick (a modulated filter, say), the comparison would only
    // ever fail: after a few failures in a row the voice stops looking for a while.
    bool keyed = false;
    if (setUpMemo && setUpRest > 0)
    {
        --setUpRest;
    }
    else if (setUpMemo)
    {
        const SetUpKey key = setUpKeyOf(numSamples);
        if (setUpStands(key, params, paramsSerial))
        {
            setUpMisses = 0;
            return;
        }
        if (++setUpMisses >= kSetUpMissesBeforeRest)
        {
            setUpMisses = 0;
            setUpRest = kSetUpRestBlocks;
        }
        setUpKey = key;
        setUpParams = params;
        setUpParamsSerial = paramsSerial;
        keyed = true;
    }
    block.pairRatioTarget = 1.0f;
    block.pairCentsTarget = 0.0f;
    block.plainTable = {};
    block.driftTable = {};
    block.formant = false;
    const bool latchBlock = pendingLatch;
    if (pendingLatch)
        latchSources(params);

    // Panning targets.
    if (std::bit_cast<std::uint32_t>(params.spreadMode) !=
        std::bit_cast<std::uint32_t>(spreadModeMemo.setting))
        spreadModeMemo = {params.spreadMode,
                          std::clamp(static_cast<int>(std::lround(params.spreadMode)), 0, 5)};
    const int mode = spreadModeMemo.mode;
    block.pairMode = mode == kSpreadPair;
    if (block.pairMode)
    {
        pairHold = fadeLength;
        const float w = std::clamp(params.spreadWidth, 0.0f, 1.0f);
        const float wide = kHalfPower * (1.0f + w) / 2.0f;
        const float narrow = kHalfPower * (1.0f - w) / 2.0f;
        const bool isMain = lane == VoiceLane::main;
        block.panTarget = isMain ? std::array<float, 2>{wide, narrow} : std::array<float, 2>{narrow, wide};
        // The main copy's filter an octave up and the twin's an octave down, mirrored on odd lanes.
        float e = isMain ? 1.0f : -1.0f;
        if (panSign < 0.0f)
            e = -e;
        block.pairRatioTarget = std::exp2(e);
        block.pairCentsTarget = 1200.0f * e;
    }
    else if (lane == VoiceLane::pair)
    {
        block.panTarget = {0.0f, 0.0f};
    }
    else
    {
        const float position = spreadPanPosition(mode, chordLane, laneCount, pingPongSide, random);
        block.panTarget = panMemo(position, params.spreadWidth);
    }

    block.volumeTarget = {params.voice1Volume, params.voice2Volume};
    block.routingTarget = {params.voice1Filter ? 1.0f : 0.0f, params.voice2Filter ? 1.0f : 0.0f};
    block.macroTarget = {params.macroLowpassHz, params.macroLowpassQ, params.macroHighpassHz,
                         params.macroHighpassQ};
    block.cutoffTarget = params.filterCutoff;
    block.cutoffNormalizedTarget = params.filterCutoffNormalized;

    if (!smoothersReady)
    {
        volume = block.volumeTarget;
        panGain = block.panTarget;
        cutoffHz = block.cutoffTarget;
        cutoffNormalized = block.cutoffNormalizedTarget;
        macro = block.macroTarget;
        pairRatio = block.pairRatioTarget;
        pairCents = block.pairCentsTarget;
        routing = block.routingTarget;
        if (!block.pairMode)
            pairHold = 0;
        smoothersReady = true;
    }

    // Vintage.
    const std::array<float, 2> amounts = refreshVintageAmounts(params, latchBlock);
    const float vmax = std::max(amounts[0], amounts[1]);
    const VintageCard& card = vintageCard;
    block.cardCentsTarget = card[kCardCutoff] * 80.0f * vmax;
    block.cardRatioTarget = cardExp2(block.cardCentsTarget / 1200.0f);
    block.cardResonanceTarget = 1.0f + card[kCardResonance] * 0.06f * vmax;
    if (!vintageLatched)
    {
        cardCutoffRatio = block.cardRatioTarget;
        cardResonance = block.cardResonanceTarget;
        cardCents = block.cardCentsTarget;
        vintageLatched = true;
    }
    block.ampRates =
        ampRatesMemo(params.ampEnvAttack * (1.0f + card[kCardAmpAttack] * 0.06f * vmax),
                     params.ampEnvDecay * (1.0f + card[kCardAmpDecay] * 0.1f * vmax), params.ampEnvSustain,
                     params.ampEnvRelease * (1.0f + card[kCardAmpRelease] * 0.1f * vmax), sampleRate);
    block.filterRates = filterRatesMemo(
        params.filterEnvAttack * (1.0f + card[kCardFilterAttack] * 0.08f * vmax),
        params.filterEnvDecay * (1.0f + card[kCardFilterDecay] * 0.12f * vmax), params.filterEnvSustain,
        params.filterEnvRelease * (1.0f + card[kCardFilterRelease] * 0.12f * vmax), sampleRate);
    block.envAmountTarget = params.filterEnvAmount * (1.0f + card[kCardEnvAmount] * 0.04f * vmax);
    for (std::size_t s = 0; s < 2; ++s)
        block.duty[s] = 0.5f + card[kCardDuty1 + s] * 0.025f * vintageAmount[s];

    // Glide, once per block.
    if (params.phraseGlide > 0.0f)
        glidePitch +=
            (static_cast<float>(note) - glidePitch) *
            std::min(1.0f, static_cast<float>(numSamples) / (0.25f * params.phraseGlide * sampleRate));
    else
        glidePitch = static_cast<float>(note);

    for (std::size_t s = 0; s < 2; ++s)
    {
        const int octave = s == 0 ? params.voice1Octave : params.voice2Octave;
        block.pitch[s] =
            12.0f * static_cast<float>(octave) + glidePitch + params.oscDetune * panSign / 100.0f;
        block.baseIncrement[s] = 440.0f * pitchExp2[s]((block.pitch[s] - 69.0f) / 12.0f) / sampleRate;
        const SampledLayer& layer = sampled[s];
        block.sampledRate[s] = layer.valid ? layer.sourceRate / sampleRate *
                                                 sampledExp2[s]((block.pitch[s] - layer.rootNote) / 12.0f)
                                           : 0.0f;
    }

    // Filter set-up.
    if (!params.macroFilterActive)
    {
        AdvancedFilterConfig config;
        config.type = std::clamp(params.filterMode, 0, 9);
        config.structure = params.filterStructure != 0 ? 1 : 0;
        config.drive = params.filterDrive;
        filter.latch(config);
        block.formant = filterTypeDescriptor(config.type).specialKind == 1;
    }
    block.resonanceTarget = std::clamp(params.filterResonance * block.cardResonanceTarget, 0.0f, 1.0f);
    if (!resonanceReady)
    {
        resonance = block.resonanceTarget;
        resonanceReady = true;
    }
    if (!envAmountReady)
    {
        envAmount = block.envAmountTarget;
        envAmountReady = true;
    }

    // Wavetables: the plain oscillator reads the copy for its increment, the drifted one the copy
    // for the drifted increment.
    for (std::size_t s = 0; s < 2; ++s)
    {
        const int shape = sourceShape[s];
        const WavetableBank* bank = wavetables[s];
        if (shape >= 4 && bank != nullptr && !sampled[s].valid)
        {
            block.plainTable[s] = bank->mipFor(shape - 4, block.baseIncrement[s]);
            block.driftTable[s] = bank->mipFor(shape - 4, block.baseIncrement[s] * vintageRatio[s].to);
        }
    }

    // Sources and their thicken layers.
    const std::array<float, 2> thickenAmount = {params.voice1Thicken, params.voice2Thicken};
    for (std::size_t s = 0; s < 2; ++s)
    {
        block.sourceActive[s] = block.volumeTarget[s] > 0.0f || volume[s] > 0.0001f;
        if (!block.sourceActive[s])
        {
            if (thicken[s].started || thicken[s].active)
                clearThicken(thicken[s]);
            block.thickenActive[s] = false;
            continue;
        }
        // At amount 0 a layer that has faded out stays as it is: its set-up would only redo what
        // it did last time (the detuning is worked out afresh once the amount rises again).
        const ThickenLayer& layer = thicken[s];
        if (thickenAmount[s] <= 0.0f && layer.started && !layer.active && !latchBlock)
        {
            block.thickenActive[s] = false;
            continue;
        }
        block.thickenActive[s] =
            (beginThicken(thicken[s], thickenAmount[s], block.pitch[s], lane, latchBlock, sampled[s],
                          block.sampledRate[s], sourceShape[s], wavetables[s]) &
             1) != 0;
    }

    // Kept for the next block unless this one latched the sources. What else it moves of what it
    // reads (the glide, the vintage switch) is in the key, so a block after such a move finds the
    // key changed. In Pair mode the hold it opens stays open while the mode lasts (only blocks out
    // of Pair mode count it down), so setting it again changes nothing.
    setUpKeyValid = keyed && !latchBlock;
}

namespace
{

// Whether `words` 32-bit words from `a` and `b` agree on every bit of `mask`, four words at a time,
// giving up at the first sixteen words that differ (where controls move on every tick, most
// comparisons end early).
template <std::size_t Words>
bool sameMaskedWords(const void* a, const void* b, const std::array<std::uint32_t, Words>& mask) noexcept
{
    static_assert(Words % 4 == 0);
    IntLanes differ{};
    for (std::size_t w = 0; w < Words; w += 4)
    {
        IntLanes x;
        IntLanes y;
        IntLanes m;
        std::memcpy(&x, static_cast<const char*>(a) + 4 * w, sizeof x);
        std::memcpy(&y, static_cast<const char*>(b) + 4 * w, sizeof y);
        std::memcpy(&m, mask.data() + w, sizeof m);
        differ |= (x ^ y) & m;
        if (w % 16 == 12 || w + 4 == Words)
        {
            const auto halves = std::bit_cast<std::array<std::uint64_t, 2>>(differ);
            if ((halves[0] | halves[1]) != 0)
                return false;
        }
    }
    return true;
}

// The bits of a control record that belong to its members: all of them but the padding after the
// flags (copies need not carry it). The same bits are the same values.
constexpr std::size_t kControlWords = sizeof(VoiceParams) / 4;
static_assert(sizeof(VoiceParams) == 240 && offsetof(VoiceParams, voice1Filter) == 12 &&
                  offsetof(VoiceParams, voice1Octave) == 16 && offsetof(VoiceParams, voice2Filter) == 32 &&
                  offsetof(VoiceParams, voice2Octave) == 36 && offsetof(VoiceParams, filterDrive) == 152 &&
                  offsetof(VoiceParams, filterCutoffNormalized) == 156 &&
                  offsetof(VoiceParams, macroFilterActive) == 160 &&
                  offsetof(VoiceParams, macroFilterEnabled) == 161 && offsetof(VoiceParams, macroLowpassHz) == 164 &&
                  offsetof(VoiceParams, percVintage) == 216 && offsetof(VoiceParams, percEnabled) == 218 &&
                  offsetof(VoiceParams, percussionSamples) == 224 && offsetof(VoiceParams, phraseGlide) == 232,
              "the mask of the control record's members follows its layout");
constexpr std::array<std::uint32_t, kControlWords> controlMask() noexcept
{
    std::array<std::uint32_t, kControlWords> mask{};
    for (auto& word : mask)
        word = ~0u;
    mask[12 / 4] = 0xffu;         // voice1Filter
    mask[32 / 4] = 0xffu;         // voice2Filter
    mask[152 / 4] = 0xffu;        // filterDrive
    mask[160 / 4] = 0xffffu;      // macroFilterActive, macroFilterEnabled
    mask[216 / 4] = 0xffffffu;    // percVintage, percIgnoreAmpEnv, percEnabled
    mask[220 / 4] = 0u;           // before percussionSamples
    mask[236 / 4] = 0u;           // after phraseGlide
    return mask;
}
constexpr std::array<std::uint32_t, kControlWords> kControlMask = controlMask();

} // namespace

SynthVoice::SetUpKey SynthVoice::setUpKeyOf(int numSamples) const noexcept
{
    const auto f = [](float v) noexcept { return std::bit_cast<std::uint32_t>(v); };
    const auto i = [](std::int32_t v) noexcept { return static_cast<std::uint32_t>(v); };
    return {i(numSamples),
            i(note),
            f(glidePitch),
            f(panSign),
            i(chordLane),
            i(laneCount),
            f(random),
            pingPongSide ? 1u : 0u,
            f(volume[0]),
            f(volume[1]),
            f(vintageRatio[0].to),
            f(vintageRatio[1].to),
            f(vintageAmount[0]),
            f(vintageAmount[1]),
            f(vintageTarget[0]),
            f(vintageTarget[1])};
}

bool SynthVoice::sameControls(const VoiceParams& a, const VoiceParams& b) noexcept
{
    return sameMaskedWords(&a, &b, kControlMask);
}

bool SynthVoice::setUpStands(const SetUpKey& key, const VoiceParams& params,
                             std::uint64_t paramsSerial) const noexcept
{
    // The controls first: where something moves, they are what moves most often. The same serial
    // as the copy's means the same bytes, so the comparison could only agree.
    if (!setUpKeyValid)
        return false;
    if ((paramsSerial == 0 || paramsSerial != setUpParamsSerial) &&
        !sameMaskedWords(&params, &setUpParams, kControlMask))
        return false;
    if (pendingLatch || !smoothersReady || !resonanceReady || !envAmountReady || !vintageLatched)
        return false;
    // A filter between two configurations takes the latch again.
    if (!params.macroFilterActive && (!filter.isConfigured() || filter.isCrossfading()))
        return false;
    const BlockSetUp& block = renderBlock;
    for (std::size_t s = 0; s < 2; ++s)
    {
        // Only the thicken branches that leave the layer as it is: a silent source whose copies
        // are cleared already, or a sounding one at amount 0 whose copies have faded out.
        const ThickenLayer& layer = thicken[s];
        const float amount = s == 0 ? params.voice1Thicken : params.voice2Thicken;
        const bool untouched = block.sourceActive[s] ? amount <= 0.0f && layer.started && !layer.active
                                                     : !layer.started && !layer.active;
        if (!untouched || block.thickenActive[s])
            return false;
        // A wavetable's copies are looked up afresh on every block: the bank may be refilled
        // while a note holds.
        if (block.plainTable[s] != nullptr || block.driftTable[s] != nullptr)
            return false;
    }
    constexpr std::array<std::uint32_t, kSetUpKeyWords> everyBit = [] {
        std::array<std::uint32_t, kSetUpKeyWords> all{};
        for (auto& word : all)
            word = ~0u;
        return all;
    }();
    return sameMaskedWords(key.data(), setUpKey.data(), everyBit);
}

// Inlined into beginRender, renderSilent and renderSilentGroup, which run for every voice on every block.
[[gnu::always_inline]] inline void SynthVoice::startBlock(int numSamples, const VoiceParams& params) noexcept
{
    renderSamples = numSamples;
    renderParams = &params;
    piece.samples = 0;
    piece.ran = 0;
    piece.filtered = 0;
    piece.ended = false;
}

bool SynthVoice::beginRender(int numSamples, const VoiceParams& params, std::uint64_t paramsSerial) noexcept
{
    startBlock(numSamples, params);
    if (numSamples <= 0)
    {
        renderStep = RenderStep::none;
        return false;
    }
    if (amp.stage == EnvelopeStage::idle || note < 0)
    {
        renderStep = RenderStep::idle;
        return false;
    }
    silentIncrements.valid = false;
    setUpBlock(numSamples, params, paramsSerial);
    if (isSteady(renderBlock))
    {
        renderStep = RenderStep::steady;
        return false;
    }
    renderStep = RenderStep::modulated;
    modulatedInputs(std::min(numSamples, kPieceCapacity), params);
    return piece.filtered > 0;
}

void SynthVoice::renderSilent(int numSamples, const VoiceParams& params) noexcept
{
    startBlock(numSamples, params);
    renderStep = RenderStep::none;
    if (numSamples <= 0)
        return;
    declickPending = false;
    lastOutput = {};
    advanceSilent(numSamples, params);
}

void SynthVoice::runFilterPiece() noexcept
{
    if (renderStep == RenderStep::modulated)
        filter.processPiece(piece.filterInput.data(), piece.controls.data(), piece.filterOutput.data(),
                            piece.filtered);
}

void SynthVoice::finishRender(float* left, float* right) noexcept
{
    const RenderStep step = renderStep;
    renderStep = RenderStep::none;
    if (step == RenderStep::none)
        return;
    const VoiceParams& params = *renderParams;
    const int numSamples = renderSamples;
    if (step == RenderStep::idle)
    {
        if (declickRemaining > 0)
        {
            playDeclickTail(left, right, numSamples);
        }
        else
        {
            // What the tail does with nothing left to fade.
            declickPending = false;
            lastOutput = {};
        }
        advanceSilent(numSamples, params);
        return;
    }

    int done = 0;
    if (step == RenderStep::steady)
    {
        done = renderSteady(left, right, numSamples, renderBlock, params);
    }
    else
    {
        modulatedOutputs(left, right);
        done = piece.samples;
        // A block longer than a piece goes on piece by piece.
        while (!piece.ended && done < numSamples)
        {
            modulatedInputs(std::min(numSamples - done, kPieceCapacity), params);
            filter.processPiece(piece.filterInput.data(), piece.controls.data(), piece.filterOutput.data(),
                                piece.filtered);
            modulatedOutputs(left + done, right + done);
            done += piece.samples;
        }
    }

    lastPitch = glidePitch;
    if (done < numSamples)
    {
        const int rest = numSamples - done;
        playDeclickTail(left + done, right + done, rest);
        if (declickRemaining <= 0)
            lastOutput = {};
        advanceSilent(rest, params);
    }
}

void SynthVoice::modulatedInputs(int count, const VoiceParams& params) noexcept
{
    settleCleanPhases();
    // The simplified mode's filters run inside the loop, sample by sample.
    if (modulatedInStages && !params.macroFilterActive)
        modulatedInputsInStages(count);
    else
        modulatedInputsBySample(count, params);
}

void SynthVoice::smoothPiece(float& value, float target, PieceLane* out, int count) const noexcept
{
    if (value == target)
    {
        // The whole lane, a fixed length the compiler fills in wide stores; past `count` no one reads.
        if (out != nullptr)
            out->fill(value);
        return;
    }
    // smoothStep's arithmetic, its snapping distance worked out once; once at its target the
    // control stays there. A control nothing reads writes its steps to scratch, so that it too
    // takes the loop below.
    PieceLane scratch;
    PieceLane& lane = out != nullptr ? *out : scratch;
    const float coefficient = smoothingCoefficient;
    const float snap = std::max(1e-6f, std::fabs(target) * snapScale);
    float v = value;
    int i = 0;
    if (target != 0.0f && std::isfinite(target))
    {
        // A step from a target that is finite and not zero stays on it (a zero step, then the
        // snap), so steps past it write what the fill below would: the target is looked for once
        // every four steps.
        for (; i + 4 <= count && !(v == target); i += 4)
        {
            for (int k = i; k < i + 4; ++k)
            {
                v += (target - v) * coefficient;
                if (std::fabs(target - v) <= snap)
                    v = target;
                lane[static_cast<std::size_t>(k)] = v;
            }
        }
    }
    for (; i < count && !(v == target); ++i)
    {
        v += (target - v) * coefficient;
        if (std::fabs(target - v) <= snap)
            v = target;
        lane[static_cast<std::size_t>(i)] = v;
    }
    if (out != nullptr)
        std::fill(out->begin() + i, out->begin() + count, v);
    value = v;
}

ZAVRIN_WIDE_CLONES void SynthVoice::smoothPieceGroup(const std::array<PieceSmoothing, 4>& group, int grouped,
                                                     int count, PhaseLaneChains* phases) const noexcept
{
    if (grouped < 2)
    {
        smoothPiece(*group[0].value, group[0].target, group[0].out, count);
        if (phases != nullptr)
            phases->steps(0, count);
        return;
    }
    // smoothPiece's arithmetic in each lane, with its snapping distance. A spare lane sits on 1, a
    // target it stays on, and writes to scratch, as does a control nothing reads. Two controls
    // share the register too: each step's chain of dependent operations then runs once for both,
    // where one after the other it runs twice; the two spare lanes are written nowhere.
    PieceLane scratch;
    std::array<float*, 4> out{};
    FloatLanes v = splatLanes(1.0f);
    FloatLanes target = splatLanes(1.0f);
    FloatLanes snap = splatLanes(std::max(1e-6f, snapScale));
    for (std::size_t k = 0; k < 4; ++k)
    {
        out[k] = scratch.data();
        if (k >= static_cast<std::size_t>(grouped))
            continue;
        const PieceSmoothing& control = group[k];
        v[k] = *control.value;
        target[k] = control.target;
        snap[k] = std::max(1e-6f, std::fabs(control.target) * snapScale);
        if (control.out != nullptr)
            out[k] = control.out->data();
    }
    // The phases' chain and the controls' chain are each as long as the other and independent:
    // stepped in one loop they run side by side.
    const auto run = [&](auto&& beside) noexcept
    {
        return grouped == 2 ? smoothLanes<2>(v, target, snap, smoothingCoefficient, out, count, beside)
                            : smoothLanes(v, target, snap, smoothingCoefficient, out, count, beside);
    };
    if (phases != nullptr)
    {
        // A copy the steps' stores cannot reach, kept in registers over the loop.
        PhaseLaneChains chains = *phases;
        v = run(chains);
        *phases = chains;
    }
    else
    {
        v = run(NothingBeside{});
    }
    for (std::size_t k = 0; k < static_cast<std::size_t>(grouped); ++k)
        *group[k].value = v[k];
}

// Its stages are mostly loops over the piece of plain products and sums (the mix, the filter's
// input, the cutoffs, the controls), which the wider lanes run in half the instructions with the
// same floats.
ZAVRIN_WIDE_CLONES void SynthVoice::modulatedInputsInStages(int count) noexcept
{
    const BlockSetUp& block = renderBlock;
    piece.samples = 0;
    piece.ran = 0;
    piece.filtered = 0;
    piece.ended = false;
    static_assert(kPieceCapacity <= kThickenPiece);
    using Lane = PieceLane;
    const auto at = [](int i) noexcept { return static_cast<std::size_t>(i); };

    // The envelopes first: the piece ends on the step that silences the amplitude, and that step
    // runs no source.
    const int n = amp.run(block.ampRates, piece.level.data(), count);
    const bool ended = amp.stage == EnvelopeStage::idle;
    const int live = ended && !(amp.level > 0.0f) ? n - 1 : n;
    Lane filterLevel;
    for (int stepped = 0; stepped < n;)
    {
        // An idle envelope keeps its level.
        if (filterEnv.stage == EnvelopeStage::idle)
        {
            if (stepped == 0)
                filterLevel.fill(filterEnv.level);
            else
                std::fill(filterLevel.begin() + stepped, filterLevel.begin() + n, filterEnv.level);
            break;
        }
        stepped += filterEnv.run(block.filterRates, filterLevel.data() + stepped, n - stepped);
    }

    // The drifts and vintage ramps. With thicken copies sounding they and the copies run over the
    // whole piece, wound back below if it ends early (as the sample loop does); without, they
    // step over the samples the piece has.
    const bool ahead = block.thickenActive[0] || block.thickenActive[1];
    VintagePiece& vintage = vintagePiece;
    // A plain source: its ramp at 0 with nothing to ramp to stays there, so it plays at the plain
    // increment with an even duty on every sample and only its drift moves. Its vintage lanes and
    // drift phases are then read by nothing, and are not kept.
    std::array<bool, 2> plain = {false, false};
    if (ahead)
    {
        beginPiece(block, count, vintage);
    }
    else
    {
        for (std::size_t s = 0; s < 2; ++s)
        {
            plain[s] = vintageRamp[s] == 0.0f && vintageTarget[s] == 0.0f && !vintageToggled[s];
            if (plain[s])
                continue;
            runVintageSource(block, s, n, vintage);
        }
    }
    // The drift phases, each as the sample reads it. A plain source's drift and phase step in the
    // same loop; with both sources plain their two chains run side by side.
    std::array<Lane, 2> driftPhase;
    const auto stepPlainDrift = [this, &block](std::size_t s, float phase) noexcept
    {
        const float ratio = stepVintagePitch(drifts[s], vintageRatio[s], static_cast<int>(s), vintageAmount[s]);
        return wrapUnitByTruncation(phase + block.baseIncrement[s] * ratio);
    };
    // Before a drift's next update, while its ratio holds one value at the amount it was worked out
    // for, a step only counts and moves the phase by the same increment: the samples of such a run.
    const auto flatRun = [this](std::size_t s) noexcept
    {
        const VintagePitchRatio& ratio = vintageRatio[s];
        if (!(ratio.from == ratio.to && vintageAmount[s] == ratio.amount))
            return 0;
        return static_cast<int>(drifts[s].samplesToNextUpdate()) - 1;
    };
    // Both sources plain over a piece that runs to its end with no drift update in it: the four
    // phase chains (the two drifts, the two sources' own phases) step side by side in one register,
    // each sample's phases kept for the sources' reads.
    const FloatLanes laneStart{driftPhases[0], driftPhases[1], cleanPhases[0], cleanPhases[1]};
    const FloatLanes laneStep{block.baseIncrement[0] * vintageRatio[0].from,
                              block.baseIncrement[1] * vintageRatio[1].from, block.baseIncrement[0],
                              block.baseIncrement[1]};
    const bool phasesLaned = plain[0] && plain[1] && live == n && n > 0 && flatRun(0) >= n &&
                             flatRun(1) >= n && phaseLanesFit(laneStart, laneStep);
    std::array<FloatLanes, kPieceCapacity> phaseLanes;
    // Laned phases step below, beside the moving controls' steps, and are kept after them.
    PhaseLaneChains phaseChains{laneStart, laneStep, phaseLanes.data()};
    if (phasesLaned)
    {
        const auto counted = ThermalDrift::kUpdatesPerSecond * static_cast<std::uint32_t>(n);
        drifts[0].counter += counted;
        drifts[1].counter += counted;
    }
    else if (plain[0] && plain[1])
    {
        float phase0 = driftPhases[0];
        float phase1 = driftPhases[1];
        for (int i = 0; i < n;)
        {
            const int run = std::min({flatRun(0), flatRun(1), n - i});
            if (run <= 0)
            {
                phase0 = stepPlainDrift(0, phase0);
                phase1 = stepPlainDrift(1, phase1);
                ++i;
                continue;
            }
            const float step0 = block.baseIncrement[0] * vintageRatio[0].from;
            const float step1 = block.baseIncrement[1] * vintageRatio[1].from;
            for (int k = 0; k < run; ++k)
            {
                phase0 = wrapUnitByTruncation(phase0 + step0);
                phase1 = wrapUnitByTruncation(phase1 + step1);
            }
            const auto counted = ThermalDrift::kUpdatesPerSecond * static_cast<std::uint32_t>(run);
            drifts[0].counter += counted;
            drifts[1].counter += counted;
            i += run;
        }
        driftPhases = {phase0, phase1};
    }
    else
    {
        for (std::size_t s = 0; s < 2; ++s)
        {
            float phase = driftPhases[s];
            if (plain[s])
            {
                for (int i = 0; i < n;)
                {
                    const int run = std::min(flatRun(s), n - i);
                    if (run <= 0)
                    {
                        phase = stepPlainDrift(s, phase);
                        ++i;
                        continue;
                    }
                    const float step = block.baseIncrement[s] * vintageRatio[s].from;
                    for (int k = 0; k < run; ++k)
                        phase = wrapUnitByTruncation(phase + step);
                    drifts[s].counter += ThermalDrift::kUpdatesPerSecond * static_cast<std::uint32_t>(run);
                    i += run;
                }
                driftPhases[s] = phase;
                continue;
            }
            const float base = block.baseIncrement[s];
            const float* ratio = vintage.ratio[s].data();
            for (int i = 0; i < n; ++i)
            {
                driftPhase[s][at(i)] = phase;
                phase = wrapUnitByTruncation(phase + base * ratio[i]);
            }
            driftPhases[s] = phase;
        }
    }

    // The smoothed controls, each on its own; one at its target is only copied out.
    Lane cardRatio;
    Lane cardCentsAt;
    Lane normalizedAt;
    Lane cutoffAt;
    Lane amountAt;
    // A resonance at its target stays there over the piece: its shaped value is the same float
    // on every sample.
    const bool resonanceSettled = resonance == block.resonanceTarget;
    // The cutoff is swept only where the filter reads it (the sample loop sweeps it everywhere).
    // A filter that reads the cutoff on every sample and nothing else but a settled resonance
    // takes the cutoffs alone: the other controls' lanes are then read by nothing, and not kept.
    const std::uint64_t cutoffReads = filter.cutoffReadMask(live);
    const bool everyCutoffRead = live > 0 && cutoffReads == ~std::uint64_t{0} >> (64 - live);
    const bool cutoffsAlone = everyCutoffRead && resonanceSettled && filter.readsCutoffAndResonanceOnly();
    Lane resonanceAt;
    // Each control at its target is only copied out; up to four that move towards targets that
    // are finite and not zero are gathered to step together, any others step on their own.
    std::array<PieceSmoothing, 4> moving{};
    int movingCount = 0;
    const auto smoothControl = [&](float& value, float target, Lane* out) noexcept
    {
        if (value == target)
        {
            if (out != nullptr)
                out->fill(value);
        }
        else if (movingCount < 4 && target != 0.0f && std::isfinite(target))
        {
            moving[static_cast<std::size_t>(movingCount++)] = {&value, target, out};
        }
        else
        {
            smoothPiece(value, target, out, n);
        }
    };
    smoothControl(cardCutoffRatio, block.cardRatioTarget, &cardRatio);
    smoothControl(cardResonance, block.cardResonanceTarget, nullptr);
    smoothControl(cardCents, block.cardCentsTarget, cutoffsAlone ? nullptr : &cardCentsAt);
    smoothControl(cutoffNormalized, block.cutoffNormalizedTarget, cutoffsAlone ? nullptr : &normalizedAt);
    smoothControl(panGain[0], block.panTarget[0], &piece.panLeft);
    smoothControl(panGain[1], block.panTarget[1], &piece.panRight);
    smoothControl(cutoffHz, block.cutoffTarget, &cutoffAt);
    smoothControl(envAmount, block.envAmountTarget, &amountAt);
    for (std::size_t m = 0; m < macro.size(); ++m)
        smoothControl(macro[m], block.macroTarget[m], nullptr);
    smoothControl(resonance, block.resonanceTarget, cutoffsAlone ? nullptr : &resonanceAt);
    if (movingCount > 0)
        smoothPieceGroup(moving, movingCount, n, phasesLaned ? &phaseChains : nullptr);
    else if (phasesLaned)
        phaseChains.steps(0, n);
    if (phasesLaned)
    {
        driftPhases = {phaseChains.phase[0], phaseChains.phase[1]};
        cleanPhases = {phaseChains.phase[2], phaseChains.phase[3]};
    }
    // The Pair offsets as the filter takes them: the ratio and cents while Pair or its hold lasts.
    Lane pairFactor;
    Lane pairOffset;
    if (pairRatio == block.pairRatioTarget && pairCents == block.pairCentsTarget && (block.pairMode || pairHold <= 0))
    {
        const bool pairOn = block.pairMode || pairHold > 0;
        pairFactor.fill(pairOn ? pairRatio : 1.0f);
        if (!cutoffsAlone)
            pairOffset.fill(pairOn ? pairCents : 0.0f);
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            smooth(pairRatio, block.pairRatioTarget);
            smooth(pairCents, block.pairCentsTarget);
            if (!block.pairMode && pairHold > 0)
            {
                --pairHold;
                if (pairHold == 0)
                {
                    pairRatio = 1.0f;
                    pairCents = 0.0f;
                }
            }
            const bool pairOn = block.pairMode || pairHold > 0;
            pairFactor[at(i)] = pairOn ? pairRatio : 1.0f;
            pairOffset[at(i)] = pairOn ? pairCents : 0.0f;
        }
    }
    std::array<Lane, 2> routingAt;
    for (std::size_t s = 0; s < 2; ++s)
    {
        float r = routing[s];
        const float target = block.routingTarget[s];
        float* out = routingAt[s].data();
        if (r == target)
        {
            routingAt[s].fill(r);
            continue;
        }
        for (int i = 0; i < n; ++i)
        {
            if (r < target)
                r = std::min(target, r + slewStep);
            else if (r > target)
                r = std::max(target, r - slewStep);
            out[i] = r;
        }
        routing[s] = r;
    }
    // The volumes move only while the sources run.
    std::array<Lane, 2> volumeAt;
    for (std::size_t s = 0; s < 2; ++s)
        smoothPiece(volume[s], block.volumeTarget[s], &volumeAt[s], live);

    // Each source over the samples on which the sources run, its case chosen once. A plain source
    // steps at its plain increment and, having no ramp, reads its recording at the plain rate.
    std::array<Lane, 2> source;
    for (std::size_t s = 0; s < 2; ++s)
    {
        float* out = source[s].data();
        const float* increment = vintage.increment[s].data();
        const float base = block.baseIncrement[s];
        const bool plainSource = plain[s];
        float clean = cleanPhases[s];
        if (phasesLaned)
        {
            // The phases already stepped above: the source reads them.
            if (!block.sourceActive[s])
            {
                source[s].fill(0.0f);
                continue;
            }
            const float* volumes = volumeAt[s].data();
            if (sampled[s].valid)
            {
                readSampledPiece(s, block.sampledRate[s], 1.0f, out, live);
                for (int i = 0; i < live; ++i)
                    out[i] = out[i] * volumes[i];
                continue;
            }
            const int shape = sourceShape[s];
            const float* plainTable = block.plainTable[s];
            const auto lane = static_cast<int>(2 + s);
            if (shape >= 4 && plainTable != nullptr)
            {
                // Four samples at a time, each lane reading as readWavetable does.
                int i = 0;
                for (; i + 4 <= live; i += 4)
                {
                    const FloatLanes phase{phaseLanes[at(i)][lane], phaseLanes[at(i + 1)][lane],
                                           phaseLanes[at(i + 2)][lane], phaseLanes[at(i + 3)][lane]};
                    storeLanes(out + i, readWavetableLanes(plainTable, kWavetableLength, phase) *
                                            loadLanes(volumes + i));
                }
                for (; i < live; ++i)
                    out[i] = readWavetable(plainTable, kWavetableLength, phaseLanes[at(i)][lane]) * volumes[i];
            }
            else
            {
                for (int i = 0; i < live; ++i)
                    out[i] = oscillator(shape, phaseLanes[at(i)][lane], base, plainTable, 0.5f) * volumes[i];
            }
            continue;
        }
        if (!block.sourceActive[s])
        {
            source[s].fill(0.0f);
            if (plainSource)
                for (int i = 0; i < live; ++i)
                    clean = wrapUnitByTruncation(clean + base);
            else
                for (int i = 0; i < live; ++i)
                    clean = wrapUnitByTruncation(clean + increment[i]);
            cleanPhases[s] = clean;
            continue;
        }
        const float* ramp = vintage.ramp[s].data();
        const float* ratio = vintage.ratio[s].data();
        const float* volumes = volumeAt[s].data();
        const ThickenPiece& thickened = vintage.thickened[s];
        // The copies are added before this sample.
        const int thickenedUntil = block.thickenActive[s] ? thickened.passFrom : 0;
        SampledLayer& layer = sampled[s];
        if (layer.valid && plainSource)
        {
            // A plain recording reads at its plain rate: the piece's reads in one go (0 past the
            // end, as the reads below give), then the volume.
            readSampledPiece(s, block.sampledRate[s], 1.0f, out, live);
            for (int i = 0; i < live; ++i)
                out[i] = out[i] * volumes[i];
            for (int i = 0; i < live; ++i)
                clean = wrapUnitByTruncation(clean + base);
        }
        else if (layer.valid)
        {
            const float rate = block.sampledRate[s];
            for (int i = 0; i < live; ++i)
            {
                const bool reading = layer.position < layer.length;
                float value = reading ? readSampledSteady(layer) : 0.0f;
                if (i < thickenedUntil)
                    value = (value + thickened.sum[at(i)]) * thickened.normaliser[at(i)];
                if (reading)
                {
                    const float factor =
                        !plainSource && ramp[i] > 0.0f ? 1.0f + ramp[i] * (ratio[i] - 1.0f) : 1.0f;
                    layer.fraction += rate * factor;
                    const float whole = floorByTruncation(layer.fraction);
                    layer.position += static_cast<std::int32_t>(whole);
                    layer.fraction -= whole;
                }
                out[i] = value * volumes[i];
                clean = wrapUnitByTruncation(clean + (plainSource ? base : increment[i]));
            }
        }
        else if (plainSource)
        {
            // No copies to add: a source is plain only while no piece runs ahead.
            const int shape = sourceShape[s];
            const float* plainTable = block.plainTable[s];
            if (shape >= 4 && plainTable != nullptr)
            {
                // A wavetable, read here rather than through oscillator's choice of shape per sample.
                for (int i = 0; i < live; ++i)
                {
                    out[i] = readWavetable(plainTable, kWavetableLength, clean) * volumes[i];
                    clean = wrapUnitByTruncation(clean + base);
                }
            }
            else
            {
                for (int i = 0; i < live; ++i)
                {
                    out[i] = oscillator(shape, clean, base, plainTable, 0.5f) * volumes[i];
                    clean = wrapUnitByTruncation(clean + base);
                }
            }
        }
        else
        {
            const int shape = sourceShape[s];
            const float* plainTable = block.plainTable[s];
            const float* driftTable = block.driftTable[s];
            const float* duty = vintage.duty[s].data();
            const float* drift = driftPhase[s].data();
            const bool toggled = vintageToggled[s];
            for (int i = 0; i < live; ++i)
            {
                float value = 0.0f;
                if (!(ramp[i] > 0.0f))
                {
                    value = oscillator(shape, clean, base, plainTable, 0.5f);
                }
                else if (!toggled)
                {
                    value = oscillator(shape, drift[i], base * ratio[i], driftTable, duty[i]);
                    if (ramp[i] < 1.0f)
                        value = value * ramp[i] + oscillator(shape, clean, base, plainTable, 0.5f) * (1.0f - ramp[i]);
                }
                else
                {
                    value = oscillator(shape, clean, increment[i], driftTable, duty[i]);
                }
                if (i < thickenedUntil)
                    value = (value + thickened.sum[at(i)]) * thickened.normaliser[at(i)];
                out[i] = value * volumes[i];
                clean = wrapUnitByTruncation(clean + increment[i]);
            }
        }
        cleanPhases[s] = clean;
    }

    // The mix and the filter's input, in a loop of its own that runs in wide lanes, then the
    // filter's controls.
    float* dry = piece.dry.data();
    float* filterInput = piece.filterInput.data();
    for (int i = 0; i < live; ++i)
    {
        const auto k = at(i);
        filterInput[i] = routingAt[0][k] * source[0][k] + routingAt[1][k] * source[1][k];
        dry[i] = (1.0f - routingAt[0][k]) * source[0][k] + (1.0f - routingAt[1][k]) * source[1][k];
    }
    // Whether any input is not 0, without stopping at the first: a loop the compiler runs in lanes.
    int nonZeroInputs = 0;
    for (int i = 0; i < live; ++i)
        nonZeroInputs |= filterInput[i] != 0.0f ? 1 : 0;
    const bool reachesFilter = nonZeroInputs != 0;
    // The swept cutoffs first, four samples at a time, then the rest of the controls around them.
    Lane cutoffIn;
    Lane cutoffOut;
    for (int i = 0; i < live; ++i)
        cutoffIn[at(i)] = cutoffAt[at(i)] * cardRatio[at(i)] * pairFactor[at(i)];
    // Nothing to sweep on a piece where no source runs (and then cutoffIn holds nothing).
    if (live > 0)
        sweptCutoffs(amountAt.data(), filterLevel.data(), cutoffIn.data(), cutoffReads, cutoffOut.data(), live);
    const auto controlsOf = [&](std::size_t k) noexcept
    {
        return controlsAround(block, amountAt[k], filterLevel[k], cutoffOut[k], resonanceAt[k], normalizedAt[k],
                              pairFactor[k], cardCentsAt[k] + pairOffset[k]);
    };
    if (everyCutoffRead && filter.readsCutoffAndResonanceOnly())
    {
        // The filter reads nothing else: the other controls are not worked out.
        if (cutoffsAlone)
        {
            const float shaped = shapeResonance(std::clamp(resonance, 0.0f, 1.0f));
            for (int i = 0; i < live; ++i)
            {
                piece.controls[at(i)].cutoffHz = cutoffOut[at(i)];
                piece.controls[at(i)].resonance = shaped;
            }
        }
        else
        {
            for (int i = 0; i < live; ++i)
            {
                const AdvancedFilterControls controls = controlsOf(at(i));
                piece.controls[at(i)].cutoffHz = controls.cutoffHz;
                piece.controls[at(i)].resonance = controls.resonance;
            }
        }
    }
    else
    {
        for (int i = 0; i < live; ++i)
            piece.controls[at(i)] = controlsOf(at(i));
    }
    if (reachesFilter)
        filterAtRest = false;

    piece.samples = n;
    piece.ran = live;
    piece.filtered = live;
    piece.ended = ended;
    if (ended && ahead)
        endPieceEarly(block, n, live, count, vintage);
}

void SynthVoice::modulatedInputsBySample(int count, const VoiceParams& params) noexcept
{
    const BlockSetUp& block = renderBlock;
    piece.samples = 0;
    piece.ran = 0;
    piece.filtered = 0;
    piece.ended = false;
    // With thicken copies sounding, the drifts, the vintage ramps and the copies run a piece ahead
    // of the sample loop; without, the drifts and ramps step with it.
    const bool ahead = block.thickenActive[0] || block.thickenActive[1];
    VintagePiece& vintage = vintagePiece;
    static_assert(kPieceCapacity <= kThickenPiece);
    if (ahead)
        beginPiece(block, count, vintage);
    for (int index = 0; index < count; ++index)
    {
        const auto i = static_cast<std::size_t>(index);
        std::array<float, 2> ratio{};
        std::array<float, 2> increment{};
        std::array<float, 2> duty{};
        if (ahead)
        {
            ratio = {vintage.ratio[0][i], vintage.ratio[1][i]};
            increment = {vintage.increment[0][i], vintage.increment[1][i]};
            duty = {vintage.duty[0][i], vintage.duty[1][i]};
            vintageRamp = {vintage.ramp[0][i], vintage.ramp[1][i]};
        }
        else
        {
            stepVintage(block, 0, ratio[0], increment[0], duty[0]);
            stepVintage(block, 1, ratio[1], increment[1], duty[1]);
        }
        smooth(cardCutoffRatio, block.cardRatioTarget);
        smooth(cardResonance, block.cardResonanceTarget);
        smooth(cardCents, block.cardCentsTarget);

        amp.step(block.ampRates);
        filterEnv.step(block.filterRates);

        smooth(cutoffNormalized, block.cutoffNormalizedTarget);
        smooth(panGain[0], block.panTarget[0]);
        smooth(panGain[1], block.panTarget[1]);
        smooth(cutoffHz, block.cutoffTarget);
        smooth(envAmount, block.envAmountTarget);
        for (std::size_t m = 0; m < macro.size(); ++m)
            smooth(macro[m], block.macroTarget[m]);
        smooth(pairRatio, block.pairRatioTarget);
        smooth(pairCents, block.pairCentsTarget);
        if (!block.pairMode && pairHold > 0)
        {
            --pairHold;
            if (pairHold == 0)
            {
                pairRatio = 1.0f;
                pairCents = 0.0f;
            }
        }
        smooth(resonance, block.resonanceTarget);
        for (std::size_t s = 0; s < 2; ++s)
        {
            if (routing[s] < block.routingTarget[s])
                routing[s] = std::min(block.routingTarget[s], routing[s] + slewStep);
            else if (routing[s] > block.routingTarget[s])
                routing[s] = std::max(block.routingTarget[s], routing[s] - slewStep);
        }

        const bool sourcesRun = amp.stage != EnvelopeStage::idle || amp.level > 0.0f;
        if (sourcesRun)
        {
            std::array<float, 2> source{};
            for (std::size_t s = 0; s < 2; ++s)
            {
                smooth(volume[s], block.volumeTarget[s]);
                if (block.sourceActive[s])
                    source[s] = renderSource(static_cast<int>(s), block, ratio[s], increment[s], duty[s],
                                             vintage.thickened[s], index) *
                                volume[s];
                cleanPhases[s] = wrapUnit(cleanPhases[s] + increment[s]);
            }
            const float filtered = routing[0] * source[0] + routing[1] * source[1];
            if (filtered != 0.0f)
                filterAtRest = false;
            piece.dry[i] = (1.0f - routing[0]) * source[0] + (1.0f - routing[1]) * source[1];
            if (params.macroFilterActive)
            {
                piece.filterOutput[i] = runFilter(filtered, block, params);
            }
            else
            {
                piece.filterInput[i] = filtered;
                piece.controls[i] = filterControls(block);
                ++piece.filtered;
            }
            piece.level[i] = amp.level;
            ++piece.ran;
        }
        piece.panLeft[i] = panGain[0];
        piece.panRight[i] = panGain[1];

        for (std::size_t s = 0; s < 2; ++s)
            driftPhases[s] = wrapUnit(driftPhases[s] + block.baseIncrement[s] * ratio[s]);

        piece.samples = index + 1;
        if (amp.stage == EnvelopeStage::idle)
        {
            piece.ended = true;
            if (ahead)
                endPieceEarly(block, index + 1, sourcesRun ? index + 1 : index, count, vintage);
            break;
        }
    }
}

void SynthVoice::modulatedOutputs(float* left, float* right) noexcept
{
    if (declickRemaining <= 0 && modulatedInStages)
    {
        // No declick: the voice's own output alone, the sounding samples and then any silent one.
        const float voiceGain = gain;
        float outLeft = 0.0f;
        float outRight = 0.0f;
        int index = 0;
        for (; index < piece.ran; ++index)
        {
            const auto i = static_cast<std::size_t>(index);
            const float y = (piece.dry[i] + piece.filterOutput[i]) * piece.level[i] * voiceGain;
            outLeft = y * piece.panLeft[i];
            outRight = y * piece.panRight[i];
            left[index] += outLeft;
            right[index] += outRight;
        }
        for (; index < piece.samples; ++index)
        {
            const auto i = static_cast<std::size_t>(index);
            outLeft = 0.0f * piece.panLeft[i];
            outRight = 0.0f * piece.panRight[i];
            left[index] += outLeft;
            right[index] += outRight;
        }
        if (piece.samples > 0)
            lastOutput = {outLeft, outRight};
        return;
    }
    for (int index = 0; index < piece.samples; ++index)
    {
        const auto i = static_cast<std::size_t>(index);
        float y = 0.0f;
        if (index < piece.ran)
            y = (piece.dry[i] + piece.filterOutput[i]) * piece.level[i] * gain;
        float outLeft = y * piece.panLeft[i];
        float outRight = y * piece.panRight[i];
        if (declickRemaining > 0)
        {
            if (declickPending)
            {
                declickOffset = {lastOutput[0] - outLeft, lastOutput[1] - outRight};
                declickPending = false;
            }
            const float fade = static_cast<float>(declickRemaining) / static_cast<float>(rampLength);
            outLeft += declickOffset[0] * fade;
            outRight += declickOffset[1] * fade;
            --declickRemaining;
        }
        left[index] += outLeft;
        right[index] += outRight;
        lastOutput = {outLeft, outRight};
    }
}

SynthVoice::SilentVintage SynthVoice::silentVintageOf(const VoiceParams& params) noexcept
{
    SilentVintage vintage;
    vintage.amounts = {vintageAmountOf(params.voice1Vintage), vintageAmountOf(params.voice2Vintage)};
    for (std::size_t s = 0; s < 2; ++s)
    {
        vintage.on[s] = vintage.amounts[s] > 0.0f;
        vintage.targets[s] = vintage.on[s] ? 1.0f : 0.0f;
    }
    return vintage;
}

// Inlined into advanceSilent and renderSilentGroup, which run for every silent voice on every block.
[[gnu::always_inline]] inline void SynthVoice::prepareSilent(const SilentVintage& vintage,
                                                             const VoiceParams& params) noexcept
{
    vintageTarget = vintage.targets;
    for (std::size_t s = 0; s < 2; ++s)
        if (vintage.on[s])
            vintageAmount[s] = vintage.amounts[s];
    vintageRamp = vintage.targets;
    SilentIncrements& memo = silentIncrements;
    const bool same = memo.valid && memo.pitch == lastPitch && memo.octave1 == params.voice1Octave &&
                      memo.octave2 == params.voice2Octave && memo.detune == params.oscDetune &&
                      memo.panSign == panSign && memo.sampleRate == sampleRate;
    if (!same || !silentIncrementMemo)
    {
        memo.increments = {baseIncrement(0, lastPitch, params), baseIncrement(1, lastPitch, params)};
        memo.pitch = lastPitch;
        memo.octave1 = params.voice1Octave;
        memo.octave2 = params.voice2Octave;
        memo.detune = params.oscDetune;
        memo.panSign = panSign;
        memo.sampleRate = sampleRate;
        memo.valid = true;
    }
}

void SynthVoice::advanceSilent(int numSamples, const VoiceParams& params) noexcept
{
    if (numSamples < 1)
        return;
    prepareSilent(silentVintageOf(params), params);
    advanceDrifts(numSamples, silentIncrements.increments[0], silentIncrements.increments[1]);
}

// Inlined into advanceDrifts, which steps every voice's drifts on every piece, and renderSilentGroup.
[[gnu::always_inline]] inline void SynthVoice::advancePhasesWithinInterval(float increment1, float increment2,
                                                                           int count, double rise) noexcept
{
    if (count <= 0)
        return;
    const std::array<float, 2> increments = {increment1, increment2};
    if (driftsInLanes)
    {
        // The same arithmetic for both sources side by side, one in each lane of a pair of doubles.
        using Doubles = double __attribute__((vector_size(16)));
        using Ints = std::int32_t __attribute__((vector_size(8)));
        for (int s = 0; s < 2; ++s)
        {
            const auto i = static_cast<std::size_t>(s);
            if (vintageAmount[i] != vintageRatio[i].amount)
                refreshRatio(vintageRatio[i], drifts[i], s, vintageAmount[i]);
        }
        const double n = count;
        const Doubles counter = {static_cast<double>(drifts[0].counter),
                                 static_cast<double>(drifts[1].counter)};
        const Doubles counterSum = n * counter + rise;
        const Doubles from = {vintageRatio[0].from, vintageRatio[1].from};
        const Doubles span = {vintageRatio[0].to - vintageRatio[0].from,
                              vintageRatio[1].to - vintageRatio[1].from};
        const Doubles inverseRate = {drifts[0].inverseSampleRate, drifts[1].inverseSampleRate};
        const Doubles ratioSum = n * from + span * inverseRate * counterSum;
        const Doubles phase =
            Doubles{driftPhases[0], driftPhases[1]} + Doubles{increment1, increment2} * ratioSum;
        // Above 0 and below 2^31 the floor is the truncation (a zero, whose sign the floor would
        // keep, takes the steps below).
        if (phase[0] > 0.0 && phase[1] > 0.0 && phase[0] < 2147483648.0 && phase[1] < 2147483648.0)
        {
            const Doubles whole = __builtin_convertvector(__builtin_convertvector(phase, Ints), Doubles);
            const Doubles fraction = phase - whole;
            for (std::size_t i = 0; i < 2; ++i)
            {
                driftPhases[i] = static_cast<float>(fraction[i]);
                if (driftPhases[i] >= 1.0f)
                    driftPhases[i] = 0.0f;
                drifts[i].counter += ThermalDrift::kUpdatesPerSecond * static_cast<std::uint32_t>(count);
            }
            return;
        }
        // Otherwise the steps below: the ratios are refreshed already, so they do the same again.
    }
    for (int s = 0; s < 2; ++s)
    {
        const auto i = static_cast<std::size_t>(s);
        ThermalDrift& drift = drifts[i];
        VintagePitchRatio& ratio = vintageRatio[i];
        if (vintageAmount[i] != ratio.amount)
            refreshRatio(ratio, drift, s, vintageAmount[i]);
        // The sum over k = 1..count of the ratio at counter + 200 k, in one step.
        const double n = count;
        const double counterSum = n * static_cast<double>(drift.counter) + rise;
        const double ratioSum = n * ratio.from + static_cast<double>(ratio.to - ratio.from) *
                                                     drift.inverseSampleRate * counterSum;
        const double phase =
            static_cast<double>(driftPhases[i]) + static_cast<double>(increments[i]) * ratioSum;
        driftPhases[i] = static_cast<float>(phase - std::floor(phase));
        if (driftPhases[i] >= 1.0f)
            driftPhases[i] = 0.0f;
        drift.counter += ThermalDrift::kUpdatesPerSecond * static_cast<std::uint32_t>(count);
    }
}

void SynthVoice::advanceDrifts(int count, float increment1, float increment2) noexcept
{
    // Most blocks see no drift update: one run to the end, as the loop below would take it.
    const std::uint32_t counterStep = ThermalDrift::kUpdatesPerSecond * static_cast<std::uint32_t>(count);
    if (count > 0 && noUpdateWithin(drifts[0], counterStep) && noUpdateWithin(drifts[1], counterStep))
    {
        advancePhasesWithinInterval(increment1, increment2, count, counterRise(count));
        return;
    }
    int remaining = count;
    while (remaining > 0)
    {
        const auto untilUpdate =
            static_cast<int>(std::min(drifts[0].samplesToNextUpdate(), drifts[1].samplesToNextUpdate()));
        const int run = std::min(untilUpdate - 1, remaining);
        if (run > 0)
        {
            advancePhasesWithinInterval(increment1, increment2, run, counterRise(run));
            remaining -= run;
        }
        if (remaining > 0)
        {
            const float r1 = stepVintagePitch(drifts[0], vintageRatio[0], 0, vintageAmount[0]);
            const float r2 = stepVintagePitch(drifts[1], vintageRatio[1], 1, vintageAmount[1]);
            driftPhases[0] = wrapUnit(driftPhases[0] + increment1 * r1);
            driftPhases[1] = wrapUnit(driftPhases[1] + increment2 * r2);
            --remaining;
        }
    }
}

void SynthVoice::renderSilentGroup(SynthVoice* const* group, int count, int numSamples,
                                   const VoiceParams& params) noexcept
{
    if (numSamples <= 0)
    {
        for (int v = 0; v < count; ++v)
            group[v]->renderSilent(numSamples, params);
        return;
    }
    // What is the same for every voice, worked out once.
    const SilentVintage vintage = silentVintageOf(params);
    const double rise = counterRise(numSamples);
    const std::uint32_t counterStep = ThermalDrift::kUpdatesPerSecond * static_cast<std::uint32_t>(numSamples);
    for (int v = 0; v < count; ++v)
    {
        SynthVoice& voice = *group[v];
        voice.startBlock(numSamples, params);
        voice.renderStep = RenderStep::none;
        voice.declickPending = false;
        voice.lastOutput = {};
        voice.prepareSilent(vintage, params);
        const float increment1 = voice.silentIncrements.increments[0];
        const float increment2 = voice.silentIncrements.increments[1];
        // advanceDrifts of a block in which no drift update falls (samplesToNextUpdate() - 1 is at
        // least the block for both drifts, that is the counter stays below the rate until the
        // block's end): one run to its end.
        if (noUpdateWithin(voice.drifts[0], counterStep) && noUpdateWithin(voice.drifts[1], counterStep))
            voice.advancePhasesWithinInterval(increment1, increment2, numSamples, rise);
        else
            voice.advanceDrifts(numSamples, increment1, increment2);
    }
}

bool SynthVoice::isSteady(const BlockSetUp& block) const noexcept
{
    if (declickRemaining > 0 || (!block.pairMode && pairHold > 0))
        return false;
    for (std::size_t s = 0; s < 2; ++s)
    {
        if (vintageRamp[s] != 0.0f || vintageTarget[s] != 0.0f || vintageToggled[s] || block.thickenActive[s])
            return false;
    }
    // Every smoothed control at its target, compared four at a time: == in each lane, so, as one at
    // a time, a NaN is never at its target and -0 is at +0.
    const IntLanes same =
        (FloatLanes{volume[0], volume[1], panGain[0], panGain[1]} ==
         FloatLanes{block.volumeTarget[0], block.volumeTarget[1], block.panTarget[0], block.panTarget[1]}) &
        (FloatLanes{cutoffHz, envAmount, cutoffNormalized, resonance} ==
         FloatLanes{block.cutoffTarget, block.envAmountTarget, block.cutoffNormalizedTarget,
                    block.resonanceTarget}) &
        (FloatLanes{routing[0], routing[1], macro[0], macro[1]} ==
         FloatLanes{block.routingTarget[0], block.routingTarget[1], block.macroTarget[0],
                    block.macroTarget[1]}) &
        (FloatLanes{macro[2], macro[3], pairRatio, pairCents} ==
         FloatLanes{block.macroTarget[2], block.macroTarget[3], block.pairRatioTarget,
                    block.pairCentsTarget}) &
        (FloatLanes{cardCutoffRatio, cardResonance, cardCents, cardCents} ==
         FloatLanes{block.cardRatioTarget, block.cardResonanceTarget, block.cardCentsTarget,
                    block.cardCentsTarget});
    const auto halves = std::bit_cast<std::array<std::uint64_t, 2>>(same);
    return (halves[0] & halves[1]) == ~std::uint64_t{0};
}

// Inlined into the loops that read a recording on every sample.
[[gnu::always_inline]] inline float SynthVoice::readSampledSteady(const SampledLayer& layer) const noexcept
{
    // Away from the ends no neighbour needs clamping; the arithmetic is readSampled's.
    const std::int32_t position = layer.position;
    if (position < 1 || position + 2 > layer.length - 1)
        return readSampled(layer, position, layer.fraction);
    const std::int16_t* d = layer.data + position;
    const float y0 = static_cast<float>(d[-1]) * (1.0f / 32768.0f);
    const float y1 = static_cast<float>(d[0]) * (1.0f / 32768.0f);
    const float y2 = static_cast<float>(d[1]) * (1.0f / 32768.0f);
    const float y3 = static_cast<float>(d[2]) * (1.0f / 32768.0f);
    const float fraction = layer.fraction;
    const float c1 = 0.5f * (y2 - y0);
    const float c2 = y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3;
    const float c3 = 0.5f * (y3 - y0) + 1.5f * (y1 - y2);
    return (((c3 * fraction + c2) * fraction + c1) * fraction + y1) * layer.gain;
}

int SynthVoice::renderSteady(float* left, float* right, int numSamples, const BlockSetUp& block,
                             const VoiceParams& params) noexcept
{
    // The same arithmetic as the full loop with its idle stages left out: no smoothers, no vintage
    // ramps, and no filter when it is at rest and nothing is routed to it (it would add exactly 0).
    const bool filterIdle = routing[0] == 0.0f && routing[1] == 0.0f && filterAtRest;
    if (filterIdle)
    {
        if (sampledSteadyPieces && owingCleanSteps && numSamples <= kPieceCapacity &&
            block.sourceActive[0] != block.sourceActive[1])
        {
            const std::size_t only = block.sourceActive[0] ? 0 : 1;
            if (sampled[only].valid)
                return renderSteadySampledPiece(left, right, numSamples, block, only);
        }
        return renderSteadyUnfiltered(left, right, numSamples, block);
    }
    settleCleanPhases();
    const std::array<float, 2> sourceGain = {block.sourceActive[0] ? volume[0] : 0.0f,
                                             block.sourceActive[1] ? volume[1] : 0.0f};
    const float panLeft = panGain[0];
    const float panRight = panGain[1];
    // Both envelopes held: one step sets their levels and the rest would change nothing.
    const bool held = amp.stage == EnvelopeStage::sustain && filterEnv.stage == EnvelopeStage::sustain;
    if (held)
    {
        amp.step(block.ampRates);
        filterEnv.step(block.filterRates);
    }
    int done = 0;
    while (done < numSamples)
    {
        if (!held)
        {
            amp.step(block.ampRates);
            filterEnv.step(block.filterRates);
        }
        float y = 0.0f;
        if (amp.stage != EnvelopeStage::idle || amp.level > 0.0f)
        {
            std::array<float, 2> source{};
            for (std::size_t s = 0; s < 2; ++s)
            {
                if (block.sourceActive[s])
                {
                    SampledLayer& layer = sampled[s];
                    if (layer.valid)
                    {
                        float value = 0.0f;
                        if (layer.position < layer.length)
                        {
                            value = readSampledSteady(layer);
                            layer.fraction += block.sampledRate[s];
                            const float whole = floorOfNonNegative(layer.fraction);
                            layer.position += static_cast<std::int32_t>(whole);
                            layer.fraction -= whole;
                        }
                        source[s] = value * sourceGain[s];
                    }
                    else
                    {
                        source[s] = oscillator(sourceShape[s], cleanPhases[s], block.baseIncrement[s],
                                               block.plainTable[s], 0.5f) *
                                    sourceGain[s];
                    }
                }
                cleanPhases[s] = wrapNonNegativeUnit(cleanPhases[s] + block.baseIncrement[s]);
            }
            if (filterIdle)
            {
                y = (source[0] + source[1] + 0.0f) * amp.level * gain;
            }
            else
            {
                const float filtered = routing[0] * source[0] + routing[1] * source[1];
                if (filtered != 0.0f)
                    filterAtRest = false;
                const float dry = (1.0f - routing[0]) * source[0] + (1.0f - routing[1]) * source[1];
                y = (dry + runFilter(filtered, block, params)) * amp.level * gain;
            }
        }
        const float outLeft = y * panLeft;
        const float outRight = y * panRight;
        left[done] += outLeft;
        right[done] += outRight;
        lastOutput = {outLeft, outRight};
        ++done;
        if (amp.stage == EnvelopeStage::idle)
            break;
    }
    advanceDrifts(done, block.baseIncrement[0], block.baseIncrement[1]);
    return done;
}

void SynthVoice::advanceCleanPhases(const std::array<float, 2>& increments, int count) noexcept
{
    // Both phases in two lanes. A phase below 1 plus an increment below 1 stays where
    // wrapNonNegativeUnit truncates to an integer, so each lane does its arithmetic exactly.
    const auto inUnit = [](float v) noexcept { return v >= 0.0f && v < 1.0f; };
    if (!(inUnit(increments[0]) && inUnit(increments[1]) && inUnit(cleanPhases[0]) && inUnit(cleanPhases[1])))
    {
        for (std::size_t s = 0; s < 2; ++s)
            for (int i = 0; i < count; ++i)
                cleanPhases[s] = wrapNonNegativeUnit(cleanPhases[s] + increments[s]);
        return;
    }
    const FloatLanes increment{increments[0], increments[1], increments[0], increments[1]};
    FloatLanes phase{cleanPhases[0], cleanPhases[1], cleanPhases[0], cleanPhases[1]};
    for (int i = 0; i < count; ++i)
    {
        const FloatLanes sum = phase + increment;
        const FloatLanes wrapped = sum - toFloatLanes(__builtin_convertvector(sum, IntLanes));
        phase = wrapped < 1.0f ? wrapped : splatLanes(0.0f);
    }
    cleanPhases = {phase[0], phase[1]};
}

// Inlined into the steady loop, which owes steps on every block; the replay stays out of line.
[[gnu::always_inline]] inline void SynthVoice::oweCleanSteps(std::size_t source, float increment,
                                                             int count) noexcept
{
    // Replayed at one increment only; a long debt is paid before its count could overflow.
    if (owedCleanSteps[source] > 0 && (std::bit_cast<std::uint32_t>(owedCleanIncrement[source]) !=
                                           std::bit_cast<std::uint32_t>(increment) ||
                                       owedCleanSteps[source] > (1 << 30)))
        settleCleanPhase(source);
    owedCleanIncrement[source] = increment;
    owedCleanSteps[source] += count;
}

[[gnu::noinline]] void SynthVoice::settleCleanPhase(std::size_t source) noexcept
{
    const int owed = owedCleanSteps[source];
    if (owed <= 0)
        return;
    owedCleanSteps[source] = 0;
    const float increment = owedCleanIncrement[source];
    float phase = cleanPhases[source];
    for (int i = 0; i < owed; ++i)
        phase = wrapNonNegativeUnit(phase + increment);
    cleanPhases[source] = phase;
}

float SynthVoice::cleanPhase(int source) const noexcept
{
    const auto s = static_cast<std::size_t>(source & 1);
    float phase = cleanPhases[s];
    for (int i = 0; i < owedCleanSteps[s]; ++i)
        phase = wrapNonNegativeUnit(phase + owedCleanIncrement[s]);
    return phase;
}

void SynthVoice::readSampledPiece(std::size_t source, float rate, float sourceGain, float* out, int count) noexcept
{
    RecordingStep& step = recordingSteps[source];
    if (!recordingStepMemo || std::bit_cast<std::uint32_t>(step.rate) != std::bit_cast<std::uint32_t>(rate))
        step = recordingStepFor(rate);
    SampledLayer& layer = sampled[source];
    readRecordingPiece({layer.data, layer.length, layer.gain}, layer.position, layer.fraction, step, sourceGain,
                       out, count);
}

int SynthVoice::renderSteadySampledPiece(float* left, float* right, int numSamples, const BlockSetUp& block,
                                         std::size_t only) noexcept
{
    // renderSteadyUnfiltered's one piece with `only` sounding from its recording and the other
    // source silent: the same steps in the same order. Written before they are read.
    std::array<float, kPieceCapacity> ampLevels;
    std::array<float, kPieceCapacity> source;
    int stepped = numSamples;
    if (amp.stage == EnvelopeStage::sustain && filterEnv.stage == EnvelopeStage::sustain)
    {
        // Both envelopes held: one step sets their levels.
        amp.step(block.ampRates);
        filterEnv.step(block.filterRates);
        std::fill(ampLevels.begin(), ampLevels.begin() + numSamples, amp.level);
    }
    else
    {
        stepped = amp.run(block.ampRates, ampLevels.data(), numSamples);
        filterEnv.advance(block.filterRates, stepped);
    }
    // The step that silences the envelope makes no sound and moves no source.
    const bool ended = amp.stage == EnvelopeStage::idle;
    const int live = ended && !(amp.level > 0.0f) ? stepped - 1 : stepped;
    readSampledPiece(only, block.sampledRate[only], volume[only], source.data(), live);

    const float panLeft = panGain[0];
    const float panRight = panGain[1];
    const float voiceGain = gain;
    float outLeft = 0.0f;
    float outRight = 0.0f;
    for (int i = 0; i < live; ++i)
    {
        const float y = (source[static_cast<std::size_t>(i)] + 0.0f) * ampLevels[static_cast<std::size_t>(i)] *
                        voiceGain;
        outLeft = y * panLeft;
        outRight = y * panRight;
        left[i] += outLeft;
        right[i] += outRight;
    }
    if (live < stepped)
    {
        outLeft = 0.0f * panLeft;
        outRight = 0.0f * panRight;
        left[live] += outLeft;
        right[live] += outRight;
    }
    if (stepped > 0)
        lastOutput = {outLeft, outRight};
    // Neither plain phase moved: both owe the piece's steps.
    if (live > 0)
        for (std::size_t s = 0; s < 2; ++s)
            oweCleanSteps(s, block.baseIncrement[s], live);
    advanceDrifts(stepped, block.baseIncrement[0], block.baseIncrement[1]);
    return stepped;
}

int SynthVoice::renderSteadyUnfiltered(float* left, float* right, int numSamples,
                                       const BlockSetUp& block) noexcept
{
    // Pieces short enough for the stack; each stage runs over a whole piece before the next, with
    // its state in locals, in the order and with the arithmetic of the sample-by-sample loop.
    constexpr int kPiece = 64;
    // Scratch, written for each piece before it is read.
    std::array<float, kPiece> ampLevels;
    std::array<std::array<float, kPiece>, 2> sources;
    const std::array<float, 2> sourceGain = {block.sourceActive[0] ? volume[0] : 0.0f,
                                             block.sourceActive[1] ? volume[1] : 0.0f};
    const float panLeft = panGain[0];
    const float panRight = panGain[1];
    const float voiceGain = gain;
    // Both envelopes held: one step sets their levels and the rest would change nothing.
    const bool held = amp.stage == EnvelopeStage::sustain && filterEnv.stage == EnvelopeStage::sustain;
    if (held)
    {
        amp.step(block.ampRates);
        filterEnv.step(block.filterRates);
    }
    // A sounding plain oscillator reads its phase.
    for (std::size_t s = 0; s < 2; ++s)
        if (block.sourceActive[s] && !sampled[s].valid)
            settleCleanPhase(s);
    // Steps owed by the phases no piece here moves, handed over once at the end.
    std::array<int, 2> owing{};
    // With one source silent the mix adds its 0 once, in the order of the two-source sum:
    // (x + 0) + 0 and (0 + x) + 0 are both x + 0, bit for bit.
    const int only = block.sourceActive[0] == block.sourceActive[1] ? -1 : (block.sourceActive[0] ? 0 : 1);

    int done = 0;
    while (done < numSamples)
    {
        const int piece = std::min(kPiece, numSamples - done);
        int stepped = piece;
        if (held)
            std::fill(ampLevels.begin(), ampLevels.begin() + piece, amp.level);
        else
        {
            stepped = amp.run(block.ampRates, ampLevels.data(), piece);
            filterEnv.advance(block.filterRates, stepped);
        }
        // The step that silences the envelope makes no sound and moves no source.
        const bool ended = amp.stage == EnvelopeStage::idle;
        const int live = ended && !(amp.level > 0.0f) ? stepped - 1 : stepped;

        std::array<bool, 2> phaseMoved{};
        for (std::size_t s = 0; s < 2; ++s)
        {
            float* out = sources[s].data();
            if (!block.sourceActive[s])
            {
                if (only < 0)
                    std::fill(out, out + live, 0.0f);
            }
            else if (sampled[s].valid)
            {
                readSampledPiece(s, block.sampledRate[s], sourceGain[s], out, live);
            }
            else
            {
                const int shape = sourceShape[s];
                const float increment = block.baseIncrement[s];
                const float* table = block.plainTable[s];
                const float g = sourceGain[s];
                float phase = cleanPhases[s];
                for (int i = 0; i < live; ++i)
                {
                    out[i] = oscillator(shape, phase, increment, table, 0.5f) * g;
                    phase = wrapNonNegativeUnit(phase + increment);
                }
                cleanPhases[s] = phase;
                phaseMoved[s] = true;
            }
        }
        // The plain oscillators' phases run on under recordings and silent sources too.
        if (owingCleanSteps)
        {
            for (std::size_t s = 0; s < 2; ++s)
                if (!phaseMoved[s])
                    owing[s] += live;
        }
        else if (!phaseMoved[0] && !phaseMoved[1])
            advanceCleanPhases(block.baseIncrement, live);
        for (std::size_t s = 0; s < 2; ++s)
        {
            if (!owingCleanSteps && !phaseMoved[s] && (phaseMoved[0] || phaseMoved[1]))
            {
                float phase = cleanPhases[s];
                const float increment = block.baseIncrement[s];
                for (int i = 0; i < live; ++i)
                    phase = wrapNonNegativeUnit(phase + increment);
                cleanPhases[s] = phase;
            }
        }

        float* const l = left + done;
        float* const r = right + done;
        float outLeft = 0.0f;
        float outRight = 0.0f;
        if (only >= 0)
        {
            const float* x = sources[static_cast<std::size_t>(only)].data();
            for (int i = 0; i < live; ++i)
            {
                const float y = (x[i] + 0.0f) * ampLevels[static_cast<std::size_t>(i)] * voiceGain;
                outLeft = y * panLeft;
                outRight = y * panRight;
                l[i] += outLeft;
                r[i] += outRight;
            }
        }
        else
        {
            for (int i = 0; i < live; ++i)
            {
                const float y = (sources[0][static_cast<std::size_t>(i)] +
                                 sources[1][static_cast<std::size_t>(i)] + 0.0f) *
                                ampLevels[static_cast<std::size_t>(i)] * voiceGain;
                outLeft = y * panLeft;
                outRight = y * panRight;
                l[i] += outLeft;
                r[i] += outRight;
            }
        }
        if (live < stepped)
        {
            outLeft = 0.0f * panLeft;
            outRight = 0.0f * panRight;
            l[live] += outLeft;
            r[live] += outRight;
        }
        if (stepped > 0)
            lastOutput = {outLeft, outRight};
        done += stepped;
        if (ended)
            break;
    }
    for (std::size_t s = 0; s < 2; ++s)
        if (owing[s] > 0)
            oweCleanSteps(s, block.baseIncrement[s], owing[s]);
    advanceDrifts(done, block.baseIncrement[0], block.baseIncrement[1]);
    return done;
}

} // namespace zavrin
