#include "engine/effects/BitCrusherFx.h"

#include "engine/effects/StageOutput.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace zavrin
{

namespace
{

using sympathetic::flushTiny;
using sympathetic::svfCoefficientsAt;
using sympathetic::svfStep;

constexpr float kFocusBellQ = 8.0f;
constexpr float kFocusNotchQ = 10.0f;

bool sameBits(float a, float b)
{
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

template <std::size_t N>
bool sameBits(const std::array<float, N>& a, const std::array<float, N>& b)
{
    return std::memcmp(a.data(), b.data(), N * sizeof(float)) == 0;
}

// Every band of the bank glided to its aim, bit for bit and finite.
template <class Bank>
bool bankAtAim(const Bank& bank)
{
    for (const sympathetic::Band& band : bank.bands)
        if (!sameBits(band.currentLogHz, band.targetLogHz) || !sameBits(band.currentGain, band.targetGain) ||
            !std::isfinite(band.currentLogHz) || !std::isfinite(band.currentGain))
            return false;
    return true;
}

float tickFactor(int tickLength, double sampleRate, double seconds)
{
    return static_cast<float>(1.0 - std::exp(-3.0 * tickLength / (seconds * sampleRate)));
}

void startTick(BitCrusherFx::Ramp& ramp)
{
    ramp.current = ramp.target;
}

void setStep(BitCrusherFx::Ramp& ramp, int tickLength)
{
    ramp.step = (ramp.target - ramp.current) / static_cast<float>(tickLength);
}

// flushTiny of each lane (a NaN passes).
FloatLanes flushTinyLanes(FloatLanes v)
{
    const FloatLanes magnitude = std::bit_cast<FloatLanes>(std::bit_cast<IntLanes>(v) & 0x7fffffff);
    return magnitude < sympathetic::kStateFloor ? FloatLanes{} : v;
}

// Reads a ring `delay` samples (fractional) behind `index`, interpolating between neighbours.
float readBehind(const std::array<float, BitCrusherFx::kRingLength>& ring, int index, float delay)
{
    const float position = static_cast<float>(index) - delay;
    const float base = std::floor(position);
    const float fraction = position - base;
    const int i0 = (static_cast<int>(base) % BitCrusherFx::kRingLength + BitCrusherFx::kRingLength) %
                   BitCrusherFx::kRingLength;
    const int i1 = (i0 + 1) % BitCrusherFx::kRingLength;
    const float a = ring[static_cast<std::size_t>(i0)];
    const float b = ring[static_cast<std::size_t>(i1)];
    return a + (b - a) * fraction;
}

} // namespace

void BitCrusherFx::prepare(double newSampleRate, int newTickLength) noexcept
{
    sampleRate = newSampleRate;
    tickLength = std::max(1, newTickLength);
    fadeStep = static_cast<float>(tickLength / sampleRate / 0.02);
    settingsCoef = tickFactor(tickLength, sampleRate, 0.03);
    lockCoef = tickFactor(tickLength, sampleRate, 0.04);
    bellLeft.prepare(sampleRate, tickLength);
    bellRight.prepare(sampleRate, tickLength);
    notchLeft.prepare(sampleRate, tickLength);
    notchRight.prepare(sampleRate, tickLength);
    energyCoef = static_cast<float>(1.0 - std::exp(-3.0 / (0.3 * sampleRate)));
    minGain = 0.5011872f;
    maxGain = 1.9952624f;
    energyIn = 0.0f;
    energyOut = 0.0f;
    energyCounter = 0;
    dryZeroRun = 0;
    filtersResting = false;
    makeupGain = 1.0f;
    clearState();
    steadyFocusSkipped = 0;
    active = false;
    onFade.current = 0.0f;
    onFade.target = 0.0f;
}

void BitCrusherFx::clearState() noexcept
{
    antiAliasLeft = {};
    antiAliasRight = {};
    crossoverDryLeft = {};
    crossoverDryRight = {};
    crossoverWetLeft = {};
    crossoverWetRight = {};
    bellLeft.reset();
    bellRight.reset();
    notchLeft.reset();
    notchRight.reset();
    bellLanes.ready = false;
    notchLanes.ready = false;
    dryLeft.fill(0.0f);
    dryRight.fill(0.0f);
    writeIndex = 0;
    phase = 0.0;
    heldLeft = 0.0f;
    heldRight = 0.0f;
    focusFade = 0.0f;
    antiAliasMix = 0.0f;
    mixRamp.step = 0.0f;
    onFade.step = 0.0f;
    focusGain.step = 0.0f;
    focusDepth.current = 0.0f;
    focusDepth.target = 0.0f;
    lockedLogRate = 0.0f;
    lockedLogValid = false;
    focusActive = false;
    focusSettled = false;
    energyIn = 0.0f;
    energyOut = 0.0f;
    energyCounter = 0;
    makeupGain = std::clamp(1.0f, minGain, maxGain);
}

ZAVRIN_WIDE_CLONES void BitCrusherFx::setTick(const BitCrusherSettings& settings, const HarmonyAnalysis& passed) noexcept
{
    bellLanes.give<SvfBellBank<8>>({&bellLeft, &bellRight, nullptr, nullptr});
    notchLanes.give<SvfNotchBank<8>>({&notchLeft, &notchRight, nullptr, nullptr});
    bellLanes.ready = false;
    notchLanes.ready = false;
    if (settings.on)
    {
        if (!active)
        {
            clearState();
            active = true;
            onFade.current = 0.0f;
            onFade.target = 0.0f;
            smoothed = {settings.bits, settings.rate, settings.lock, settings.depth};
            mixRamp.current = settings.mix;
            mixRamp.target = settings.mix;
            focusGain.current = 0.0f;
            focusGain.target = 1.0f;
        }
    }
    else if (!active)
        return;

    if (!settings.on && onFade.target <= 0.0f)
    {
        active = false; // the fade-out has finished
        return;
    }

    if (passed.valid)
        analysis = passed;

    startTick(onFade);
    startTick(mixRamp);
    startTick(focusGain);
    startTick(focusDepth);

    onFade.target =
        settings.on ? std::min(1.0f, onFade.target + fadeStep) : std::max(0.0f, onFade.target - fadeStep);
    focusFade = settings.focus && passed.valid ? std::min(1.0f, focusFade + fadeStep)
                                               : std::max(0.0f, focusFade - fadeStep);

    smoothed.bits += settingsCoef * (settings.bits - smoothed.bits);
    smoothed.rate += settingsCoef * (settings.rate - smoothed.rate);
    smoothed.lock += settingsCoef * (settings.lock - smoothed.lock);
    smoothed.depth += settingsCoef * (settings.depth - smoothed.depth);

    bitDepth = 16.0f - 10.0f * std::clamp(smoothed.bits, 0.0f, 1.0f);
    quantScale = std::exp2(bitDepth - 1.0f);

    mixRamp.target = settings.mix;
    focusGain.target = std::pow(10.0f, settings.gainDb * focusFade / 20.0f);
    focusDepth.target = smoothed.depth * focusFade;

    setStep(onFade, tickLength);
    setStep(mixRamp, tickLength);
    setStep(focusGain, tickLength);
    setStep(focusDepth, tickLength);

    updateClock();
    updateFocus();
    filtersResting = skipSilence && filtersAtZero();
    if (useLanes)
    {
        bellLanes.take<SvfBellBank<8>>({&bellLeft, &bellRight, nullptr, nullptr});
        notchLanes.take<SvfNotchBank<8>>({&notchLeft, &notchRight, nullptr, nullptr});
        // Both in lanes or neither, so that the banks' own states are the live ones otherwise.
        if (!bellLanes.ready || !notchLanes.ready)
        {
            bellLanes.ready = false;
            notchLanes.ready = false;
        }
    }
}

bool BitCrusherFx::filtersAtZero() const noexcept
{
    // Only the filters this tick can run count: the others keep their state untouched either way.
    const auto zero = [](const sympathetic::SvfState& s) { return s.ic1eq == 0.0f && s.ic2eq == 0.0f; };
    const bool antiAliasRests = antiAliasMix <= 0.0f || (zero(antiAliasLeft) && zero(antiAliasRight));
    const bool mayFocus = focusActive || focusDepth.current > 0.0f || focusDepth.target > 0.0f;
    const bool focusRests =
        !mayFocus || (zero(crossoverDryLeft) && zero(crossoverDryRight) && zero(crossoverWetLeft) &&
                      zero(crossoverWetRight) && bellLeft.statesZero() && bellRight.statesZero() &&
                      notchLeft.statesZero() && notchRight.statesZero());
    return antiAliasRests && focusRests;
}

bool BitCrusherFx::restsOnSilence(float inL, float inR) const noexcept
{
    return filtersResting && std::bit_cast<std::uint32_t>(inL) == 0u &&
           std::bit_cast<std::uint32_t>(inR) == 0u && heldLeft == 0.0f && heldRight == 0.0f &&
           energyIn == 0.0f && energyOut == 0.0f && dryZeroRun >= kRingLength;
}

void BitCrusherFx::updateClock() noexcept
{
    const double freeRate =
        48000.0 * std::pow(1.0 / 96.0, std::clamp(static_cast<double>(smoothed.rate), 0.0, 1.0));
    const double c = std::min(1.0, freeRate / sampleRate);
    const double e = sampleRate * c;

    const double d = static_cast<double>(smoothed.lock) * focusFade;
    const double root = analysis.rootHz;
    if (d <= 0.0 || !(root > 0.0))
    {
        holdRatio = c;
        heldRate = static_cast<float>(e);
        lockedLogValid = false;
        antiAliasMix = 0.0f;
        return;
    }

    // The whole multiple (or fraction) of the root nearest the free rate on a logarithmic scale.
    double target = 0.0;
    if (root <= e)
    {
        const double h = e / root;
        double n = std::max(1.0, std::floor(h));
        if (n * (n + 1.0) < h * h)
            n += 1.0;
        target = n * root;
    }
    else
    {
        const double m = root / e;
        double k = std::max(1.0, std::floor(m));
        if (k * (k + 1.0) < m * m)
            k += 1.0;
        target = root / k;
    }

    const double logE = std::log(e);
    const double r = e <= 0.0 ? e : std::exp(logE + (std::log(target) - logE) * std::min(1.0, d));

    const double u = lockedLogValid ? static_cast<double>(lockedLogRate) : logE;
    lockedLogValid = true;
    const double logR = std::log(r);
    double v = u + (logR - u) * lockCoef;
    if (std::fabs(logR - v) < 1e-6)
        v = logR;
    lockedLogRate = static_cast<float>(v);

    holdRatio = std::clamp(std::exp(static_cast<double>(lockedLogRate)) / sampleRate, 0.001, 1.0);
    heldRate = static_cast<float>(holdRatio * sampleRate);

    antiAliasMix = static_cast<float>(std::clamp((d - 0.5) * 2.0, 0.0, 1.0));
    if (antiAliasMix > 0.0f)
    {
        const float fs = static_cast<float>(sampleRate);
        const float cutoff =
            0.45f * heldRate < 20.0f ? 20.0f : std::min({0.45f * heldRate, 16000.0f, 0.45f * fs});
        antiAlias = svfCoefficientsAt(cutoff, fs, sympathetic::kButterworthK);
    }
}

ZAVRIN_WIDE_CLONES void BitCrusherFx::updateFocus() noexcept
{
    focusActive = focusDepth.target > 0.0f;
    // The left and right banks are aimed alike and have been since they were prepared: with the
    // lanes on, the right ones take over what the left ones' ticks worked out.
    if (!focusActive && focusDepth.current <= 0.0f)
    {
        focusSettled = false;
        for (auto* bank : {&bellLeft, &bellRight})
        {
            bank->setActiveCount(0);
            if (bank == &bellRight && useLanes)
                bellRight.tickLike(bellLeft);
            else
                bank->tick();
        }
        for (auto* bank : {&notchLeft, &notchRight})
        {
            bank->setActiveCount(0);
            if (bank == &notchRight && useLanes)
                notchRight.tickLike(notchLeft);
            else
                bank->tick();
        }
        return;
    }

    const int partials = std::min(8, std::max(0, static_cast<int>(analysis.partialCount)));
    const int combinations = std::min(8, std::max(0, static_cast<int>(analysis.combinationCount)));
    const float depth = focusDepth.target;
    if (aimsAsSettled(depth))
    {
        ++steadyFocusSkipped;
        return;
    }

    for (int i = 0; i < partials; ++i)
    {
        const auto at = static_cast<std::size_t>(i);
        const float hz = std::clamp(analysis.partialHz[at], 20.0f, 16000.0f);
        const float gain = analysis.partialWeights[at] * 6.0f * depth;
        const float logHz = std::log(hz);
        bellLeft.aimLog(i, logHz, kFocusBellQ, gain);
        bellRight.aimLog(i, logHz, kFocusBellQ, gain);
    }
    for (int j = 0; j < combinations; ++j)
    {
        const auto at = static_cast<std::size_t>(j);
        const float hz = std::clamp(analysis.combinationHz[at], 20.0f, 16000.0f);
        const float notchDepth = analysis.combinationWeights[at] * 12.0f * depth;
        const float logHz = std::log(hz);
        notchLeft.aimLog(j, logHz, kFocusNotchQ, notchDepth);
        notchRight.aimLog(j, logHz, kFocusNotchQ, notchDepth);
    }
    for (auto* bank : {&bellLeft, &bellRight})
    {
        bank->setActiveCount(partials);
        if (bank == &bellRight && useLanes)
            bellRight.tickLike(bellLeft);
        else
            bank->tick();
    }
    for (auto* bank : {&notchLeft, &notchRight})
    {
        bank->setActiveCount(combinations);
        if (bank == &notchRight && useLanes)
            notchRight.tickLike(notchLeft);
        else
            bank->tick();
    }

    const float fs = static_cast<float>(sampleRate);
    const float cutoff =
        std::min({std::clamp(1.5f * analysis.lowestHz, 80.0f, 400.0f), 16000.0f, 0.45f * fs});
    crossover = svfCoefficientsAt(cutoff, fs, sympathetic::kButterworthK);
    // What the next update compares with is kept only when it can be skipped at all.
    focusSettled = useLanes && skipSteadyFocus && bankAtAim(bellLeft) && bankAtAim(notchLeft);
    if (focusSettled)
    {
        focusAimDepth = depth;
        focusAimAnalysis = analysis;
    }
}

bool BitCrusherFx::aimsAsSettled(float depth) const noexcept
{
    // The same depth and the same partials, combination tones and lowest note (bit for bit) aim
    // every band where it already is: the glide adds zero and snaps to the aim, nothing is designed
    // anew, the right banks take over the same values, and the crossover is the same.
    if (!focusSettled || !skipSteadyFocus || !useLanes || !sameBits(depth, focusAimDepth))
        return false;
    const HarmonyAnalysis& a = analysis;
    const HarmonyAnalysis& b = focusAimAnalysis;
    return a.partialCount == b.partialCount && a.combinationCount == b.combinationCount &&
           sameBits(a.lowestHz, b.lowestHz) && sameBits(a.partialHz, b.partialHz) &&
           sameBits(a.partialWeights, b.partialWeights) && sameBits(a.combinationHz, b.combinationHz) &&
           sameBits(a.combinationWeights, b.combinationWeights);
}

float BitCrusherFx::quantize(float x, float bits) noexcept
{
    return quantizeScaled(x, std::exp2(bits - 1.0f));
}

namespace
{

// quantizeScaled inline, for the sample loops: a call of the cloned function goes through its
// resolver and cannot be inlined.
inline float quantizeInline(float x, float scale) noexcept
{
    const float scaled = x * scale;
    const float rounded = std::trunc(scaled + std::copysign(0.49999997f, scaled));
    return std::clamp(rounded / scale, -1.0f, 1.0f);
}

} // namespace

ZAVRIN_WIDE_CLONES float BitCrusherFx::quantizeScaled(float x, float scale) noexcept
{
    return quantizeInline(x, scale);
}

// The anti-alias filter, the sample hold and the quantiser of one sample that does not rest on
// silence.
inline void BitCrusherFx::holdAndQuantize(float inL, float inR, float& qL, float& qR) noexcept
{
    dryZeroRun = inL == 0.0f && inR == 0.0f ? std::min(dryZeroRun + 1, kRingLength) : 0;

    float xL = inL;
    float xR = inR;
    if (antiAliasMix > 0.0f)
    {
        xL += (svfStep(antiAlias, antiAliasLeft, xL).lp - xL) * antiAliasMix;
        xR += (svfStep(antiAlias, antiAliasRight, xR).lp - xR) * antiAliasMix;
    }

    phase += holdRatio;
    if (phase >= 0.999999999)
    {
        phase -= std::floor(phase + 1e-9);
        heldLeft = xL;
        heldRight = xR;
    }

    qL = quantizeInline(heldLeft, quantScale);
    qR = quantizeInline(heldRight, quantScale);
}

// Keeps the crushed signal at the loudness of the input, within -6..+6 dB.
inline void BitCrusherFx::trackLoudness(float inL, float inR, float fL, float fR) noexcept
{
    energyIn = flushTiny(energyIn + ((inL * inL + inR * inR) * 0.5f - energyIn) * energyCoef);
    energyOut = flushTiny(energyOut + ((fL * fL + fR * fR) * 0.5f - energyOut) * energyCoef);
    if (energyCounter == 0 && energyIn >= 1e-9f)
        makeupGain = std::clamp(std::sqrt(energyIn / std::max(energyOut, 1e-20f)), minGain, maxGain);
    energyCounter = (energyCounter + 1) % 32;
}

ZAVRIN_WIDE_CLONES void BitCrusherFx::processSample(float& left, float& right) noexcept
{
    if (!active)
        return;

    const float inL = left;
    const float inR = right;
    for (Ramp* ramp : {&onFade, &mixRamp, &focusGain, &focusDepth})
        ramp->current += ramp->step;

    const auto slot = static_cast<std::size_t>(writeIndex);
    dryLeft[slot] = inL;
    dryRight[slot] = inR;

    if (restsOnSilence(inL, inR))
    {
        // Every filter, the hold and the banks would turn the +0 input into +0 and stay at zero;
        // the loudness tracking would stay at zero and keep its gain.
        phase += holdRatio;
        if (phase >= 0.999999999)
        {
            phase -= std::floor(phase + 1e-9);
            heldLeft = inL;
            heldRight = inR;
        }
        energyCounter = (energyCounter + 1) % 32;
        writeIndex = (writeIndex + 1) % kRingLength;
        left = fadedStageOutput(inL, 0.0f, mixRamp.current, focusGain.current, onFade.current);
        right = fadedStageOutput(inR, 0.0f, mixRamp.current, focusGain.current, onFade.current);
        return;
    }
    filtersResting = false;
    float qL = 0.0f;
    float qR = 0.0f;
    holdAndQuantize(inL, inR, qL, qR);

    const bool focusing = focusActive || focusDepth.current > 0.0f;
    float fL = qL;
    float fR = qR;
    if (focusing)
    {
        if (bellLanes.ready)
        {
            const FloatLanes f = notchLanes.run<SvfLaneMode::notches>(
                bellLanes.run<SvfLaneMode::bells>(FloatLanes{qL, qR, 0.0f, 0.0f}));
            fL = f[0];
            fR = f[1];
        }
        else
        {
            fL = notchLeft.process(bellLeft.process(qL));
            fR = notchRight.process(bellRight.process(qR));
        }
    }

    trackLoudness(inL, inR, fL, fR);

    float outL = 0.0f;
    float outR = 0.0f;
    if (focusing)
    {
        // The low end comes from the clean input, delayed by half a hold period to line up.
        const float delay = static_cast<float>(
            std::min(510.0, std::max(0.0, (1.0 / std::max(holdRatio, 0.001) - 1.0) * 0.5)));
        const float delayedL = readBehind(dryLeft, writeIndex, delay);
        const float delayedR = readBehind(dryRight, writeIndex, delay);
        const float wL = fL * makeupGain;
        const float wR = fR * makeupGain;
        const float depth = focusDepth.current;
        outL = wL + depth * (svfStep(crossover, crossoverDryLeft, delayedL).lp -
                             svfStep(crossover, crossoverWetLeft, wL).lp);
        outR = wR + depth * (svfStep(crossover, crossoverDryRight, delayedR).lp -
                             svfStep(crossover, crossoverWetRight, wR).lp);
    }
    else
    {
        outL = qL * makeupGain;
        outR = qR * makeupGain;
    }

    writeIndex = (writeIndex + 1) % kRingLength;

    left = fadedStageOutput(inL, outL, mixRamp.current, focusGain.current, onFade.current);
    right = fadedStageOutput(inR, outR, mixRamp.current, focusGain.current, onFade.current);
}

ZAVRIN_WIDE_CLONES void BitCrusherFx::processBlock(float* left, float* right, int count) noexcept
{
    if (!active)
        return;
    // With the filters not resting at the tick's start, no sample of it rests on silence; with the
    // focus on for the whole tick, every sample runs the banks.
    if (!usePipe || !focusActive || !bellLanes.ready || filtersResting || count < 2)
    {
        for (int i = 0; i < count; ++i)
            processSample(left[i], right[i]);
        return;
    }
    constexpr int kPiece = 64;
    for (int start = 0; start < count; start += kPiece)
    {
        const int piece = std::min(kPiece, count - start);
        float* const l = left + start;
        float* const r = right + start;
        float fL[kPiece];
        float fR[kPiece];
        for (int k = 0; k < piece; ++k)
        {
            holdAndQuantize(l[k], r[k], fL[k], fR[k]);
        }
        focusPipe.clear();
        focusPipe.append<SvfLaneMode::bells>(bellLanes);
        focusPipe.append<SvfLaneMode::notches>(notchLanes);
        focusPipe.run(fL, fR, piece);
        const float delay = static_cast<float>(
            std::min(510.0, std::max(0.0, (1.0 / std::max(holdRatio, 0.001) - 1.0) * 0.5)));
        // The four crossover low-passes share their coefficients: one vector steps them all,
        // lanes {dry left, dry right, wet left, wet right}, each lane svfStep's operations.
        const FloatLanes a1 = splatLanes(crossover.a1);
        const FloatLanes a2 = splatLanes(crossover.a2);
        const FloatLanes a3 = splatLanes(crossover.a3);
        FloatLanes s1{crossoverDryLeft.ic1eq, crossoverDryRight.ic1eq, crossoverWetLeft.ic1eq,
                      crossoverWetRight.ic1eq};
        FloatLanes s2{crossoverDryLeft.ic2eq, crossoverDryRight.ic2eq, crossoverWetLeft.ic2eq,
                      crossoverWetRight.ic2eq};
        // The ramps, the loudness tracking and the ring position live in locals for the piece
        // (the samples written could otherwise be the members, as far as the compiler knows); each
        // takes the operations of processSample in its order.
        float fade = onFade.current;
        float mix = mixRamp.current;
        float gain = focusGain.current;
        float depth = focusDepth.current;
        const float fadeStep = onFade.step;
        const float mixStep = mixRamp.step;
        const float gainStep = focusGain.step;
        const float depthStep = focusDepth.step;
        float inEnergy = energyIn;
        float outEnergy = energyOut;
        float makeup = makeupGain;
        int counter = energyCounter;
        int at = writeIndex;
        const float coef = energyCoef;
        for (int k = 0; k < piece; ++k)
        {
            const float inL = l[k];
            const float inR = r[k];
            fade += fadeStep;
            mix += mixStep;
            gain += gainStep;
            depth += depthStep;
            const auto slot = static_cast<std::size_t>(at);
            dryLeft[slot] = inL;
            dryRight[slot] = inR;
            // trackLoudness
            inEnergy = flushTiny(inEnergy + ((inL * inL + inR * inR) * 0.5f - inEnergy) * coef);
            outEnergy = flushTiny(outEnergy + ((fL[k] * fL[k] + fR[k] * fR[k]) * 0.5f - outEnergy) * coef);
            if (counter == 0 && inEnergy >= 1e-9f)
                makeup = std::clamp(std::sqrt(inEnergy / std::max(outEnergy, 1e-20f)), minGain, maxGain);
            counter = (counter + 1) % 32;
            const float delayedL = readBehind(dryLeft, at, delay);
            const float delayedR = readBehind(dryRight, at, delay);
            const float wL = fL[k] * makeup;
            const float wR = fR[k] * makeup;
            const FloatLanes w{delayedL, delayedR, wL, wR};
            const FloatLanes d = w - s2;
            const FloatLanes bp = a1 * s1 + a2 * d;
            const FloatLanes lp = s2 + a2 * s1 + a3 * d;
            s1 = flushTinyLanes(2.0f * bp - s1);
            s2 = flushTinyLanes(2.0f * lp - s2);
            const float outL = wL + depth * (lp[0] - lp[2]);
            const float outR = wR + depth * (lp[1] - lp[3]);
            at = (at + 1) % kRingLength;
            l[k] = fadedStageOutput(inL, outL, mix, gain, fade);
            r[k] = fadedStageOutput(inR, outR, mix, gain, fade);
        }
        onFade.current = fade;
        mixRamp.current = mix;
        focusGain.current = gain;
        focusDepth.current = depth;
        energyIn = inEnergy;
        energyOut = outEnergy;
        makeupGain = makeup;
        energyCounter = counter;
        writeIndex = at;
        crossoverDryLeft = {s1[0], s2[0]};
        crossoverDryRight = {s1[1], s2[1]};
        crossoverWetLeft = {s1[2], s2[2]};
        crossoverWetRight = {s1[3], s2[3]};
    }
}

void BitCrusherFx::processSilence(float* left, float* right, int count) noexcept
{
    if (!active || count <= 0)
        return;
    // Nothing in the resting branch of processSample changes whether the stage rests: the hold
    // takes +0, the energies and filters stay at zero and the dry ring keeps only zeros.
    if (!restsOnSilence(left[0], right[0]))
    {
        // Filters still ringing after music: the block runs the focus chain in pieces as for music.
        processBlock(left, right, count);
        return;
    }
    const Ramp fadeStart = onFade;
    const Ramp mixStart = mixRamp;
    const Ramp gainStart = focusGain;
    for (int i = 0; i < count; ++i)
    {
        for (Ramp* ramp : {&onFade, &mixRamp, &focusGain, &focusDepth})
            ramp->current += ramp->step;
        phase += holdRatio;
        if (phase >= 0.999999999)
        {
            phase -= std::floor(phase + 1e-9);
            heldLeft = 0.0f;
            heldRight = 0.0f;
        }
    }
    // Each output is the fade of +0, which is +0 itself (the input, left in place) while the mix
    // and fade are finite and the gain finite and above zero. A ramp moves one way only, so its
    // values lie between its first and last: checking those covers the whole piece. Otherwise the
    // ramps are replayed from where they started to give each sample's output.
    const auto finite = [](const Ramp& a, const Ramp& b)
    { return std::isfinite(a.current) && std::isfinite(b.current); };
    if (finite(fadeStart, onFade) && finite(mixStart, mixRamp) && finite(gainStart, focusGain) &&
        gainStart.current > 0.0f && focusGain.current > 0.0f)
    {
        finishSilence(count);
        return;
    }
    Ramp fade = fadeStart;
    Ramp mix = mixStart;
    Ramp gain = gainStart;
    for (int i = 0; i < count; ++i)
    {
        for (Ramp* ramp : {&fade, &mix, &gain})
            ramp->current += ramp->step;
        left[i] = fadedStageOutput(0.0f, 0.0f, mix.current, gain.current, fade.current);
        right[i] = fadedStageOutput(0.0f, 0.0f, mix.current, gain.current, fade.current);
    }
    finishSilence(count);
}

void BitCrusherFx::finishSilence(int count) noexcept
{
    // The samples went into the dry ring from the write position on, wrapping at its end.
    const int first = std::min(count, kRingLength - writeIndex);
    const int wrapped = std::min(count - first, writeIndex);
    std::fill_n(dryLeft.begin() + writeIndex, first, 0.0f);
    std::fill_n(dryRight.begin() + writeIndex, first, 0.0f);
    std::fill_n(dryLeft.begin(), wrapped, 0.0f);
    std::fill_n(dryRight.begin(), wrapped, 0.0f);
    energyCounter = (energyCounter + count) % 32;
    writeIndex = (writeIndex + count) % kRingLength;
}

} // namespace zavrin
