/*
 * Drives a stereo signal through an oversampled saturator, convolves it with a stereo impulse and
 * plays the result through a slowly modulated delay line with a ramped gain. Impulses have to be
 * installed before prepare(), which fits one to the processing rate, cuts from its start the delay
 * the chain itself adds, and scales it. At sample rates of 40 kHz and above the convolver runs at
 * half rate on pairs of samples, while saturator and delay line stay at full rate. Control values
 * are worked out once per 32 samples and reached by linear steps; clear() restarts all of this
 * state together.
 */
#include "engine/effects/ReverbSpring.h"

#include "engine/core/FastMath.h"
#include "engine/core/SharedFloats.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace zavrin
{

namespace
{

constexpr float kTiny = 1e-20f;

float flush(float v) noexcept
{
    return std::fabs(v) < kTiny ? 0.0f : v;
}

// Dividing by the same 0.9 undoes the drive for small signals, so quiet input passes at about
// unity gain while loud input levels off near 1/0.9, about 1.11.
float saturate(float v) noexcept
{
    return fastTanh(0.9f * v) / 0.9f;
}

void flushPath(HalfbandPath& path) noexcept
{
    for (int i = 0; i < path.sections; ++i)
    {
        const auto j = static_cast<std::size_t>(i);
        path.xPrevious[j] = flush(path.xPrevious[j]);
        path.yPrevious[j] = flush(path.yPrevious[j]);
    }
}

void flushFilter(HalfbandInterpolator& f) noexcept
{
    flushPath(f.path0);
    flushPath(f.path1);
}

void flushFilter(HalfbandDecimator& f) noexcept
{
    flushPath(f.path0);
    flushPath(f.path1);
    // The decimator also carries a value outside its two paths, so it needs flushing separately.
    f.held = flush(f.held);
}

// Reads entries i and i + 1, so i may be at most N - 2; the last entry is reached with i = N - 2
// and t = 1.
template <std::size_t N>
float interpolate(const std::array<float, N>& table, int i, float t) noexcept
{
    const auto k = static_cast<std::size_t>(i);
    return table[k] + (table[k + 1] - table[k]) * t;
}

} // namespace


void ReverbDriver::clear() noexcept
{
    for (auto& c : channels)
    {
        c.firstUp.reset();
        c.secondUp.reset();
        c.secondDown.reset();
        c.firstDown.reset();
    }
}

void ReverbDriver::flushStates() noexcept
{
    for (auto& c : channels)
    {
        flushFilter(c.firstUp);
        flushFilter(c.secondUp);
        flushFilter(c.secondDown);
        flushFilter(c.firstDown);
    }
}

// Returns one sample per input sample in every mode: mode 0 saturates at the input rate, mode 1 at
// twice that rate, and any other mode at four times.
float ReverbDriver::processChannel(int channel, float x) noexcept
{
    Channel& c = channels[channel == 0 ? 0u : 1u];
    if (mode == 0)
        return saturate(x);
    float a = 0.0f;
    float b = 0.0f;
    c.firstUp.process(x, a, b);
    if (mode == 1)
        return c.firstDown.process(saturate(a), saturate(b));
    float a1 = 0.0f;
    float a2 = 0.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
    c.secondUp.process(a, a1, a2);
    c.secondUp.process(b, b1, b2);
    // Both halves go through the same stateful filters, so the a pair has to be processed before
    // the later b pair.
    const float downA = c.secondDown.process(saturate(a1), saturate(a2));
    const float downB = c.secondDown.process(saturate(b1), saturate(b2));
    return c.firstDown.process(downA, downB);
}

// Accepts one impulse only: once one is installed, further calls return false and change nothing.
// A null right channel makes the left serve both sides. The sound changes only at the next
// prepare().
bool ReverbSpring::installImpulse(const float* left, const float* right, int frames, double rate)
{
    if (hasInstalledImpulse() || left == nullptr || frames < 1)
        return false;
    const auto n = static_cast<std::size_t>(frames);
    std::vector<float> installedL(left, left + n);
    std::vector<float> installedR(right != nullptr ? right : left, (right != nullptr ? right : left) + n);
    trimImpulseLeadIn(installedL, installedR, rate);
    impulseL = shareFloats(std::move(installedL));
    impulseR = shareFloats(std::move(installedR));
    impulseRate = rate;
    return true;
}

// Stores a ready-made impulse for one of the rates in kSpringProcessRates, matched exactly;
// another rate returns false. Unlike installImpulse() it needs both channels, and a repeated call
// replaces the slot. prepare() looks at these slots only when hasInstalledImpulse() is true.
bool ReverbSpring::installResampledImpulse(double rate, const float* left, const float* right, int frames)
{
    if (left == nullptr || right == nullptr || frames < 1)
        return false;
    for (std::size_t i = 0; i < kSpringProcessRates.size(); ++i)
        if (kSpringProcessRates[i] == rate)
        {
            const auto n = static_cast<std::size_t>(frames);
            resampled[i] = {rate, shareFloats(std::vector<float>(left, left + n)),
                            shareFloats(std::vector<float>(right, right + n))};
            return true;
        }
    return false;
}

// Cuts both channels after the last 10 ms window whose summed energy exceeds 1e-8 of the loudest
// window's, which is 80 dB below it. At 24000 Hz a window is 240 samples, so if the third window
// is the last above the threshold, 720 samples stay.
void ReverbSpring::trimTail(std::vector<float>& left, std::vector<float>& right, double rate)
{
    const std::size_t length = std::min(left.size(), right.size());
    // At least one sample, or the loop below would never advance at very low rates.
    const std::size_t window = std::max<std::size_t>(1, static_cast<std::size_t>(0.01 * rate));
    std::vector<double> energies;
    energies.reserve(length / window + 1);
    for (std::size_t start = 0; start < length; start += window)
    {
        double e = 0.0;
        const std::size_t end = std::min(length, start + window);
        for (std::size_t i = start; i < end; ++i)
            e += static_cast<double>(left[i]) * left[i] + static_cast<double>(right[i]) * right[i];
        energies.push_back(e);
    }
    double loudest = 0.0;
    for (double e : energies)
        loudest = std::max(loudest, e);
    const double threshold = 1e-8 * loudest;
    // An all-zero impulse has no window above the threshold and keeps its first one.
    std::size_t keepWindows = 1;
    for (std::size_t w = energies.size(); w > 0; --w)
        if (energies[w - 1] > threshold)
        {
            keepWindows = w;
            break;
        }
    // The last window may be partial, so the product can exceed the real length.
    const std::size_t keep = std::min(window * keepWindows, length);
    left.resize(keep);
    right.resize(keep);
}

// Finds the delay of the decimator and interpolator pair in full-rate samples, by sending a unit
// impulse through them and taking the index of the largest output. The timing copies
// halfRateStep(): a pair completed at odd i is heard at i + 1 and i + 2.
float ReverbSpring::measureHalfRateDelay() noexcept
{
    HalfbandDecimator decimator(kHalfbandDesign);
    HalfbandInterpolator interpolator(kHalfbandDesign);
    std::array<float, 256> out{};
    float earlier = 0.0f;
    for (int i = 0; i < 256; ++i)
    {
        const float x = i == 0 ? 1.0f : 0.0f;
        if ((i & 1) == 0)
        {
            earlier = x;
            continue;
        }
        float first = 0.0f;
        float second = 0.0f;
        interpolator.process(decimator.process(earlier, x), first, second);
        if (i + 1 < 256)
            out[static_cast<std::size_t>(i + 1)] = first;
        if (i + 2 < 256)
            out[static_cast<std::size_t>(i + 2)] = second;
    }
    int peak = 0;
    for (int i = 1; i < 256; ++i)
        if (std::fabs(out[static_cast<std::size_t>(i)]) > std::fabs(out[static_cast<std::size_t>(peak)]))
            peak = i;
    return static_cast<float>(peak);
}

// Allocates and rebuilds everything that depends on the rate. Without an installed impulse only
// the driver and delay line are set up, and process() then gives silence.
void ReverbSpring::prepare(double rate)
{
    sampleRate = static_cast<float>(rate);
    halfRate = rate >= 40000.0;
    processRate = static_cast<float>(halfRate ? rate / 2.0 : rate);
    driver.mode = ReverbDriver::modeFor(rate);
    driver.clear();

    modDepth = processRate * 0.00057780743f / 1.8849558f;
    // The offset swings by modDepth either way, so the read position stays at least 2 samples
    // back. At 48 kHz processRate is 24000, modDepth about 7.36 and baseDelay 10, so reads range
    // from about 2.6 to 17.4 samples back.
    baseDelay = std::ceil(modDepth) + 2.0f;
    // A power of two lets delayMask wrap the indices; a baseDelay of 10 gives 24, rounded up to
    // 32.
    const std::size_t length = std::bit_ceil(static_cast<std::size_t>(2.0f * baseDelay) + 4);
    delayL.assign(length, 0.0f);
    delayR.assign(length, 0.0f);
    delayMask = length - 1;

    hasImpulse = hasInstalledImpulse();
    if (hasImpulse)
    {
        const auto shipped = std::find_if(resampled.begin(), resampled.end(), [&](const Resampled& r) {
            return r.rate == static_cast<double>(processRate) && r.left != nullptr && !r.left->empty();
        });
        std::vector<float> left = shipped != resampled.end() ? *shipped->left
                                                             : resampleImpulse(*impulseL, impulseRate, processRate);
        std::vector<float> right = shipped != resampled.end() ? *shipped->right
                                                              : resampleImpulse(*impulseR, impulseRate, processRate);

        // A separate driver keeps the test signal out of the live filter states. The impulse is
        // only 0.001 high so that the saturator stays practically linear and the peak shows the
        // filters' delay.
        ReverbDriver probe;
        probe.mode = driver.mode;
        int peakIndex = 0;
        float peakValue = -1.0f;
        for (int i = 0; i < 128; ++i)
        {
            const float y = std::fabs(probe.processChannel(0, i == 0 ? 0.001f : 0.0f));
            probe.processChannel(1, 0.0f);
            if (y > peakValue)
            {
                peakValue = y;
                peakIndex = i;
            }
        }
        // Counted in full-rate samples first, since driver and delay line run there, then halved
        // into convolver samples when the convolver runs at half rate.
        float latency = static_cast<float>(peakIndex) + baseDelay;
        if (halfRate)
            latency = (latency + measureHalfRateDelay()) * 0.5f;
        const std::size_t length = std::min(left.size(), right.size());
        // The convolver's own latency is already in its samples, so it is added after the halving.
        // The cut makes the chain's delay replace part of the impulse's lead-in instead of adding
        // to it; the limit stops it at the impulse's end.
        const std::size_t cut =
            std::min(static_cast<std::size_t>(std::lround(latency)) + ReverbConvolver::kLatency, length);
        left.erase(left.begin(), left.begin() + static_cast<std::ptrdiff_t>(cut));
        right.erase(right.begin(), right.begin() + static_cast<std::ptrdiff_t>(cut));
        left.resize(length - cut);
        right.resize(length - cut);

        trimTail(left, right, processRate);

        double energy = 0.0;
        for (std::size_t i = 0; i < left.size(); ++i)
            energy +=
                (static_cast<double>(left[i]) * left[i] + static_cast<double>(right[i]) * right[i]) / 2.0;
        // Brings the mean energy of the two channels to 48000 / processRate, for example 2 at
        // 24000 Hz. One factor for both sides keeps their balance, and the floor avoids dividing
        // by zero for a silent impulse.
        const auto scale = static_cast<float>(std::sqrt((48000.0 / processRate) / std::max(1e-30, energy)));
        for (std::size_t i = 0; i < left.size(); ++i)
        {
            left[i] *= scale;
            right[i] *= scale;
        }
        convolver.prepare(left.data(), right.data(), static_cast<int>(left.size()));
    }
    clear();
}

// Zero countdowns make the first process() call run a control tick and a flush. The fixed random
// seed makes the modulation repeat identically after each clear.
void ReverbSpring::clear() noexcept
{
    convolver.reset();
    driver.clear();
    for (std::size_t c = 0; c < 2; ++c)
    {
        halfDecimators[c].reset();
        halfInterpolators[c].reset();
    }
    pending.fill(0.0f);
    pairFirst.fill(0.0f);
    pairSecond.fill(0.0f);
    secondOfPair = false;
    std::fill(delayL.begin(), delayL.end(), 0.0f);
    std::fill(delayR.begin(), delayR.end(), 0.0f);
    writeIndex = 0;
    lfoPhase = 0.0f;
    delayOffset = 0.0f;
    delayOffsetStep = 0.0f;
    lfoRate = 1.0f;
    randomState = 1374496523u;
    tickCountdown = 0;
    rampsPrimed = false;
    wetGainStep = 0.0f;
    flushCountdown = 0;
}

void ReverbSpring::controlTick(float character) noexcept
{
    const float cm = std::min(1.0f, character);
    const float a = std::pow(5.3333335f, cm);
    // Spreads character 0..1 over six table segments: 0.5 gives x = 3, so i = 3 and t = 0. At 1
    // the index stays at 5 with t = 1, which keeps the i + 1 read inside the table. Negative
    // values use the first entry.
    const float x = character < 0.0f ? 0.0f : 6.0f * cm;
    const int i = x >= 6.0f ? 5 : static_cast<int>(x);
    const float t = x - static_cast<float>(i);

    const float calibration = interpolate(kReverbSpringDecayCalibration, i, t);
    // The added decay falls from 6.236 at character 0 to zero at 1, where a is 5.333 and 1 / (0.9
    // * a) equals 0.20833. Negative characters hold the value at 0, and the max stops rounding
    // from turning decay into growth.
    const float rate60 =
        character < 0.0f ? 6.2361684f : std::max(0.0f, (1.0f / (0.9f * a) - 0.20833333f) * 6.9077554f);
    convolver.decayRate = rate60 * calibration / processRate;

    const float target = std::pow(10.0f, interpolate(kReverbSpringWetTrimDb, i, t) / 20.0f);
    // The first tick after clear() jumps straight to the target, so the gain does not glide in
    // from an old value.
    if (!rampsPrimed)
        wetGain = target;
    // The 32 here and in delayOffsetStep must match the tick length set in process(), or the ramps
    // would miss their targets.
    wetGainStep = (target - wetGain) / 32.0f;

    // One tick covers 32 samples, so the phase runs at 0.3 * lfoRate cycles per second at any
    // sample rate.
    lfoPhase += lfoRate * 9.6f / sampleRate;
    if (lfoPhase >= 1.0f)
    {
        lfoPhase -= 1.0f;
        randomState = randomState * 1664525u + 1013904223u;
        // The upper 24 bits scale to 0..1, giving a rate factor from 0.6 to just under 1.4 for the
        // next cycle.
        lfoRate = static_cast<float>(randomState >> 8) * 5.9604645e-8f * 0.8f + 0.6f;
    }
    delayOffsetStep =
        (std::sin(2.0f * std::numbers::pi_v<float> * lfoPhase) * modDepth - delayOffset) / 32.0f;
    rampsPrimed = true;
}

// Takes and returns one full-rate sample per call but runs the convolver on every second call.
// Samples 0 and 1 form a pair, and its result is played at samples 2 and 3.
void ReverbSpring::halfRateStep(float dL, float dR, float& cL, float& cR) noexcept
{
    if (!secondOfPair)
    {
        pending[0] = dL;
        pending[1] = dR;
        cL = pairFirst[0];
        cR = pairFirst[1];
        secondOfPair = true;
        return;
    }
    // Has to be read before the interpolators below overwrite it with the next pair.
    cL = pairSecond[0];
    cR = pairSecond[1];
    const float xL = halfDecimators[0].process(pending[0], dL);
    const float xR = halfDecimators[1].process(pending[1], dR);
    float yL = 0.0f;
    float yR = 0.0f;
    convolver.process(xL, xR, yL, yR);
    halfInterpolators[0].process(yL, pairFirst[0], pairSecond[0]);
    halfInterpolators[1].process(yR, pairFirst[1], pairSecond[1]);
    secondOfPair = false;
}

void ReverbSpring::process(float inL, float inR, float character, float& outL, float& outR) noexcept
{
    if (!hasImpulse)
    {
        outL = 0.0f;
        outR = 0.0f;
        return;
    }
    if (tickCountdown == 0)
    {
        controlTick(character);
        tickCountdown = 32;
    }
    --tickCountdown;

    // The halfband recursions decay geometrically after the input stops; clearing what falls
    // below 1e-20 every few samples keeps them out of the subnormal range.
    if (flushCountdown == 0)
    {
        driver.flushStates();
        for (std::size_t c = 0; c < 2; ++c)
        {
            flushFilter(halfDecimators[c]);
            flushFilter(halfInterpolators[c]);
        }
        flushCountdown = 4;
    }
    --flushCountdown;

    const float dL = flush(driver.processChannel(0, inL));
    const float dR = flush(driver.processChannel(1, inR));
    float cL = 0.0f;
    float cR = 0.0f;
    if (halfRate)
        halfRateStep(dL, dR, cL, cR);
    else
        convolver.process(dL, dR, cL, cR);

    delayL[writeIndex] = flush(cL);
    delayR[writeIndex] = flush(cR);

    delayOffset += delayOffsetStep;
    const float pos = delayOffset + baseDelay;
    const float ipFloat = std::floor(pos);
    const auto ip = static_cast<std::size_t>(ipFloat);
    const float frac = pos - ipFloat;
    // Unsigned wrap-around plus the mask handles reads past the start: with writeIndex 1, ip 5 and
    // mask 31 this gives 28. r2 is one sample older, so frac moves the read further back.
    const std::size_t r1 = (writeIndex - ip) & delayMask;
    const std::size_t r2 = (r1 - 1) & delayMask;
    writeIndex = (writeIndex + 1) & delayMask;

    wetGain += wetGainStep;
    outL = (delayL[r1] + (delayL[r2] - delayL[r1]) * frac) * wetGain;
    outR = (delayR[r1] + (delayR[r2] - delayR[r1]) * frac) * wetGain;
}

} // namespace zavrin
