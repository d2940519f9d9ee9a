/*
 * Shapes a stereo signal with twenty bells per channel, whose gains follow the difference between
 * the input's trailing or remembered spectral shape and its present one. The per-sample work fills
 * a mono ring and equalises the input; each completed hop lets analyseHop turn a full ring into
 * finalGain, and the next setTick aims the bells there. setTick also smooths the settings, runs
 * the fades and lets trackChords store spectra, which it blends into the target that later hops
 * glide towards. prepare comes first, then setTick at the start of each tick, then that tick's
 * samples. The sample, block and silence paths share the ring, hop clock and ramps, so one can
 * take over where another stopped.
 */
#include "engine/effects/SpectralImprintFx.h"

#include "engine/core/Fft.h"
#include "engine/effects/StageOutput.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <numbers>

namespace zavrin
{

namespace
{

using sympathetic::flushTiny;

constexpr float kBellQ = 4.3f;
// At 48 kHz a hop is 256 samples, so a band needs 8 hops, about 43 ms, to travel 12 dB.
constexpr float kMaxStepDb = 1.5f; // per hop
constexpr float kMaxGainDb = 12.0f;
constexpr float kMinMakeup = 0.70794576f; // -3 dB
constexpr float kMaxMakeup = 1.4125376f;  // +3 dB

std::size_t at(int i)
{
    return static_cast<std::size_t>(i);
}

float dbToGain(float db)
{
    return std::pow(10.0f, db / 20.0f);
}

// Compares representations, not values: +0 and -0 differ, while a NaN matches an identical NaN. A
// mismatch costs only a rebuild of the emphasis.
template <std::size_t N>
bool sameBits(const std::array<float, N>& a, const std::array<float, N>& b)
{
    return std::memcmp(a.data(), b.data(), N * sizeof(float)) == 0;
}

// Whole arrays are compared, entries past the counts included, so a stale tail can force a
// needless rebuild but not hide a change. Fields left out here, such as lowestHz, may differ,
// which is why setTick copies the analysis even on a match.
bool sameNotesAndPartials(const HarmonyAnalysis& a, const HarmonyAnalysis& b)
{
    return a.noteCount == b.noteCount && a.partialCount == b.partialCount && sameBits(a.noteHz, b.noteHz) &&
           sameBits(a.noteWeights, b.noteWeights) && sameBits(a.partialHz, b.partialHz) &&
           sameBits(a.partialWeights, b.partialWeights);
}

} // namespace

int SpectralImprintFx::bandOf(float hz) noexcept
{
    // The negated comparison also sends NaN to -1, which a plain "less than" would let through.
    if (!(hz >= kImprintBandEdges[0]) || hz >= kImprintBandEdges[kBands])
        return -1;
    int b = 0;
    // Climbs while the next edge is still at or below hz: 440 Hz passes 341.2 and stops before
    // 444.16, giving band 6.
    while (b + 1 < kBands && hz >= kImprintBandEdges[at(b + 1)])
        ++b;
    return b;
}

void SpectralImprintFx::prepare(double newSampleRate, int newTickLength)
{
    sampleRate = newSampleRate;
    // A length of 0 would make fadeStep and settingsCoef 0, and neither the fades nor the smoothed
    // settings would ever move.
    tickLength = std::max(1, newTickLength);
    fftSize = sampleRate > 50000.0 ? 2048 : 1024;
    hopSize = fftSize / 4;
    const auto size = static_cast<std::size_t>(fftSize);
    ring.assign(size, 0.0f);
    re.assign(size, 0.0f);
    im.assign(size, 0.0f);
    window.assign(size, 0.0f);
    // A Hann window over a full period: dividing by fftSize rather than fftSize - 1 puts the zero
    // at sample 0 and the peak of 1 at fftSize / 2.
    for (int i = 0; i < fftSize; ++i)
        window[at(i)] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / fftSize));

    const int half = fftSize / 2;
    const double binsPerHz = fftSize / sampleRate;
    for (int b = 0; b < kBands; ++b)
    {
        // Bins run from low up to but not including high. The clamp keeps bin 0, the constant
        // offset, out of the lowest band.
        const int low =
            std::clamp(static_cast<int>(std::ceil(kImprintBandEdges[at(b)] * binsPerHz)), 1, half - 1);
        const int high =
            std::min(static_cast<int>(std::ceil(kImprintBandEdges[at(b + 1)] * binsPerHz)), half);
        binLow[at(b)] = low;
        // Gives each band at least one bin where the resolution is too coarse. At 48 kHz with 1024
        // points, band 0 spans bins 1.50 to 1.95, so both ends round up to 2 and it takes bin 2,
        // which band 1 reads as well.
        binHigh[at(b)] = high > low ? high : low + 1;
    }

    for (int b = 0; b < kBands; ++b)
        bandLogHz[at(b)] = std::log(std::clamp(kImprintBandCentres[at(b)], 20.0f, 16000.0f));

    // A full fade lasts 20 ms: 32 samples at 48 kHz give a step of 1/30, so 30 ticks.
    fadeStep = static_cast<float>(tickLength / sampleRate / 0.02);
    // The factor -3 means that about 95% of a change is covered in the stated 30 ms, as exp(-3) is
    // about 0.05. levelCoef uses the same rule per hop: about 0.41 for 256 samples at 48 kHz.
    settingsCoef = static_cast<float>(1.0 - std::exp(-3.0 * (tickLength / sampleRate) / 0.03));
    levelCoef = static_cast<float>(1.0 - std::exp(-3.0 * (hopSize / sampleRate) / 0.03));
    hopSeconds = static_cast<float>(hopSize / sampleRate);
    eqLeft.prepare(sampleRate, tickLength);
    eqRight.prepare(sampleRate, tickLength);
    loudness.prepare(sampleRate, kMinMakeup, kMaxMakeup);
    // Needs the new sampleRate, from which it derives the capture spacing, and the buffers at
    // their final size.
    clearAnalysis();
    active = false;
    onFade.snap(0.0f);
    tunedFade = 0.0f;
    mixRamp.step = 0.0f;
    gainRamp.step = 0.0f;
}

// Only refills the buffers and does not resize them, so setTick can call it while audio runs. The
// stored analysis stays, but emphasisValid is dropped, so analyseHop ignores the chord until a
// valid analysis arrives.
void SpectralImprintFx::clearAnalysis() noexcept
{
    std::fill(ring.begin(), ring.end(), 0.0f);
    std::fill(re.begin(), re.end(), 0.0f);
    std::fill(im.begin(), im.end(), 0.0f);
    ringIndex = 0;
    ringFilled = 0;
    hopCounter = 0;
    silentRun = 0;
    eqResting = false;
    emphasis = {};
    emphasisValid = false;
    level = {};
    trail = {};
    memoryBlend = {};
    memoryTarget = {};
    analysed = false;
    blendReady = false;
    snapshots = {};
    memorySlot = 0;
    memoryCount = 0;
    memoryTargetCurrent = false;
    captureCountdown = -1;
    // Starts at the full 120 ms spacing, so the first re-struck chord need not wait.
    sinceCapture = static_cast<int>(0.12 * sampleRate);
    shaped = {};
    finalGain = {};
    eqLeft.reset();
    eqRight.reset();
    eqLanes.ready = false;
    loudness.clear();
}

ZAVRIN_WIDE_CLONES void SpectralImprintFx::setTick(const SpectralImprintSettings& settings, const HarmonyFrame& frame,
                                const HarmonyAnalysis& passed) noexcept
{
    // Switching on from rest clears the state and snaps the ramps, so nothing glides in from an
    // earlier run. Switching off keeps the stage active until its fade target has reached 0.
    // Switching on again during that fade takes none of these branches, so the state survives and
    // the fade turns upwards.
    if (settings.on && !active)
    {
        clearAnalysis();
        active = true;
        onFade.snap(0.0f);
        smoothed = {settings.depth, settings.memory, settings.chordFocus, settings.recall};
        mixRamp.snap(settings.mix);
        gainRamp.snap(dbToGain(settings.gainDb));
        // Taking over both counters keeps trackChords, later in this same tick, from treating
        // earlier chords as new.
        lastChange = frame.changeCount;
        lastOnset = frame.noteOnCount;
    }
    else if (!settings.on && !active)
        return;
    else if (!settings.on && onFade.target <= 0.0f)
    {
        active = false; // the fade-out has finished
        return;
    }

    // The emphasis depends only on the notes and partials: an analysis that repeats them bit for bit
    // leaves it as it is.
    if (passed.valid && emphasisValid && sameNotesAndPartials(passed, analysis))
        analysis = passed;
    else if (passed.valid)
    {
        analysis = passed;
        emphasis = {};
        // The count is clamped to the array at both ends, so a negative or oversized one cannot
        // index outside it.
        const int notes =
            std::clamp(static_cast<int>(passed.noteCount), 0, static_cast<int>(passed.noteHz.size()));
        for (int i = 0; i < notes; ++i)
        {
            const int b = bandOf(passed.noteHz[at(i)]);
            // The strongest weight wins instead of a sum: notes of 0.4 and 0.9 in one band give
            // 0.9.
            if (b >= 0)
                emphasis[at(b)] = std::max(emphasis[at(b)], passed.noteWeights[at(i)]);
        }
        const int partials =
            std::clamp(static_cast<int>(passed.partialCount), 0, static_cast<int>(passed.partialHz.size()));
        for (int i = 0; i < partials; ++i)
        {
            const int b = bandOf(passed.partialHz[at(i)]);
            if (b >= 0)
                emphasis[at(b)] = std::max(emphasis[at(b)], passed.partialWeights[at(i)]);
        }
        emphasisValid = true;
    }

    // Each ramp restarts from its exact target, so rounding in the per-sample steps, or a tick cut
    // short, does not carry over.
    onFade.current = onFade.target;
    mixRamp.current = mixRamp.target;
    gainRamp.current = gainRamp.target;
    // The min and max land exactly on 1 and 0; the switch-off test above relies on reaching 0.
    const float onTarget =
        settings.on ? std::min(1.0f, onFade.target + fadeStep) : std::max(0.0f, onFade.target - fadeStep);
    // When the analysis becomes invalid this sinks over 20 ms while analysis and emphasis keep
    // their last values, so the chord's influence fades instead of jumping.
    tunedFade = settings.tuned && passed.valid ? std::min(1.0f, tunedFade + fadeStep)
                                               : std::max(0.0f, tunedFade - fadeStep);
    smoothed.depth += settingsCoef * (settings.depth - smoothed.depth);
    smoothed.memory += settingsCoef * (settings.memory - smoothed.memory);
    smoothed.chordFocus += settingsCoef * (settings.chordFocus - smoothed.chordFocus);
    smoothed.recall += settingsCoef * (settings.recall - smoothed.recall);
    onFade.aim(onTarget, tickLength);
    mixRamp.aim(settings.mix, tickLength);
    gainRamp.aim(dbToGain(settings.gainDb), tickLength);

    // Must precede the blend below: a capture clears memoryTargetCurrent, and the first one makes
    // memoryCount positive, so memoryTarget is ready before any hop reads it.
    trackChords(frame);

    // Newest first with weight 1, each older one weighted by recall once more; kept while neither
    // the snapshots nor the recall have moved since.
    const float recall = std::clamp(smoothed.recall, 0.0f, 1.0f);
    if (memoryCount > 0 &&
        !(keepUnchangedMemoryTarget && memoryTargetCurrent &&
          std::bit_cast<std::uint32_t>(recall) == std::bit_cast<std::uint32_t>(memoryTargetRecall)))
    {
        memoryTargetCurrent = true;
        memoryTargetRecall = recall;
        Spectrum sum{};
        float weights = 0.0f;
        float w = 1.0f;
        for (int j = 0; j < memoryCount; ++j)
        {
            // memorySlot is the next slot to write, so the newest is one behind it. With
            // memorySlot 2, j = 0 reads slot 1 and j = 3 reads slot 6; adding 16 keeps the
            // dividend positive, at least 8.
            const Spectrum& snapshot = snapshots[at((memorySlot - 1 - j + 2 * kMemorySlots) % kMemorySlots)];
            for (int b = 0; b < kBands; ++b)
                sum[at(b)] += w * snapshot[at(b)];
            weights += w;
            w *= recall;
        }
        // The newest weight of 1 keeps the divisor at 1 or more. Three snapshots at recall 0.5
        // weigh 1, 0.5 and 0.25, and are divided by 1.75; recall 0 leaves the newest alone.
        for (int b = 0; b < kBands; ++b)
            memoryTarget[at(b)] = sum[at(b)] / weights;
    }

    if (eqSettledAtAim())
        return; // aiming and ticking would change nothing, and the lanes hold the live states

    // Both equalisers are aimed alike and have been since they were prepared: with the lanes on,
    // the right one takes over what the left one's tick worked out.
    for (int b = 0; b < kBands; ++b)
    {
        eqLeft.aimLog(b, bandLogHz[at(b)], kBellQ, finalGain[at(b)]);
        if (!useLanes)
            eqRight.aimLog(b, bandLogHz[at(b)], kBellQ, finalGain[at(b)]);
    }
    eqLeft.setActiveCount(kBands);
    if (!useLanes)
        eqRight.setActiveCount(kBands);
    // The lanes have carried the filter states since the last tick, so these must return to the
    // equalisers before they are ticked.
    eqLanes.give<SvfBellBank<kBands>>({&eqLeft, &eqRight, nullptr, nullptr});
    eqLeft.tick();
    if (useLanes)
        eqRight.tickLike(eqLeft);
    else
        eqRight.tick();
    // With lanes switched off this stays false, and processSample runs the two equalisers
    // separately.
    eqLanes.ready = false;
    if (useLanes)
        eqLanes.take<SvfBellBank<kBands>>({&eqLeft, &eqRight, nullptr, nullptr});
}

bool SpectralImprintFx::eqSettledAtAim() const noexcept
{
    // With the lanes live (the last tick went through them, so the right equaliser is the left
    // one's twin), a band already aimed where it is asked to go, with nothing left to glide, keeps
    // its values through aimLog and tick(): each glide adds a +0 (neither value is -0), and an
    // active band has its coefficients while a band at gain 0 is already off.
    if (!skipSettledTicks || !useLanes || !eqLanes.ready || eqLeft.activeCount != kBands)
        return false;
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    for (int b = 0; b < kBands; ++b)
    {
        const auto i = at(b);
        const sympathetic::Band& band = eqLeft.bands[i];
        const std::uint32_t gain = bits(finalGain[i]);
        // A gain of -0 is refused because adding +0 turns it into +0, so a real tick would change
        // its bits.
        if (band.snap || bits(band.q) != bits(kBellQ) || bits(band.targetLogHz) != bits(bandLogHz[i]) ||
            bits(band.currentLogHz) != bits(bandLogHz[i]) || bits(band.targetGain) != gain ||
            bits(band.currentGain) != gain || gain == 0x80000000u || bandLogHz[i] == 0.0f)
            return false;
        if (gain == 0u ? eqLeft.active[i] : !(eqLeft.active[i] && eqLeft.coeffsValid[i]))
            return false;
    }
    return true;
}

void SpectralImprintFx::trackChords(const HarmonyFrame& frame) noexcept
{
    // Stops at INT_MAX instead of overflowing, which at 48 kHz would happen after about 12 hours
    // without a capture.
    sinceCapture = sinceCapture > INT_MAX - tickLength ? INT_MAX : sinceCapture + tickLength;
    const int delay = static_cast<int>(0.04 * sampleRate);
    if (frame.changeCount != lastChange)
    {
        lastChange = frame.changeCount;
        // A new chord restarts a countdown already running, so a quick passing chord is not
        // stored. Taking over lastOnset as well keeps the chord's own notes from counting as a
        // re-strike.
        captureCountdown = delay;
        lastOnset = frame.noteOnCount;
    }
    else if (frame.noteOnCount != lastOnset)
    {
        // A re-struck chord is remembered again, but not more often than every 120 ms.
        lastOnset = frame.noteOnCount;
        // A strike that comes too early or during a countdown is dropped, not postponed, since
        // lastOnset has already moved on.
        if (captureCountdown < 0 && sinceCapture >= static_cast<int>(0.12 * sampleRate))
            captureCountdown = delay;
    }
    if (captureCountdown < 0)
        return;

    // The starting tick counts too: at 48 kHz, 1920 falls by 32 per tick to 0 on the 60th and
    // below 0 on the 61st, which begins exactly 40 ms after the first.
    captureCountdown -= tickLength;
    // If no frame has been analysed yet, the countdown still ends and that chord is not stored.
    if (captureCountdown < 0 && analysed)
    {
        // Stores the fast 30 ms spectrum, not the trailing one. Once all slots are full the oldest
        // is overwritten.
        snapshots[at(memorySlot)] = level;
        memorySlot = (memorySlot + 1) % kMemorySlots;
        memoryCount = std::min(memoryCount + 1, kMemorySlots);
        memoryTargetCurrent = false;
        sinceCapture = 0;
    }
}

ZAVRIN_WIDE_CLONES void SpectralImprintFx::analyseHop() noexcept
{
    Spectrum d{};
    if (skipSilence && silentRun >= fftSize)
    {
        // A frame of zeros transforms to zeros: every band holds the power floor alone.
        d.fill(static_cast<float>(10.0 * std::log10(1e-12)));
    }
    else
    {
        // The frame starts at the oldest sample: the ring from ringIndex on, then from its start.
        const int wrap = fftSize - ringIndex;
        for (int j = 0; j < wrap; ++j)
            re[at(j)] = ring[at(ringIndex + j)] * window[at(j)];
        for (int j = wrap; j < fftSize; ++j)
            re[at(j)] = ring[at(j - wrap)] * window[at(j)];
        fftForwardReal(re.data(), im.data(), fftSize);

        for (int b = 0; b < kBands; ++b)
        {
            // The floor keeps the logarithm finite: a band without energy reads -120 dB.
            double power = 1e-12;
            for (int k = binLow[at(b)]; k < binHigh[at(b)]; ++k)
                power +=
                    static_cast<double>(re[at(k)]) * re[at(k)] + static_cast<double>(im[at(k)]) * im[at(k)];
            d[at(b)] = static_cast<float>(10.0 * std::log10(power));
        }
    }

    Spectrum x{};
    float mean = 0.0f;
    for (int b = 0; b < kBands; ++b)
    {
        // An outermost band stands in for its missing neighbour, so band 0 becomes 0.75 of itself
        // plus 0.25 of band 1.
        const float below = d[at(std::max(b - 1, 0))];
        const float above = d[at(std::min(b + 1, kBands - 1))];
        x[at(b)] = 0.25f * below + 0.5f * d[at(b)] + 0.25f * above;
        mean += x[at(b)];
    }
    // Removing the mean leaves only the shape: well above the floor, a louder copy of the same
    // sound gives the same x, and silence gives a flat one.
    mean /= static_cast<float>(kBands);
    for (float& v : x)
        v -= mean;

    // The comparison turns a NaN into 0 as well as negative values.
    const float memory = smoothed.memory > 0.0f ? std::min(1.0f, smoothed.memory) : 0.0f;
    // Memory 0.5 gives 0.2 s. At 48 kHz h is then about 0.92, so the trail covers about 8% of the
    // remaining distance per hop.
    const float tau = 0.02f * std::pow(100.0f, memory);
    const float h = std::exp(-3.0f * hopSeconds / tau);

    // The first frame sets both envelopes alike, so without a stored chord their difference, and
    // with it the gain, starts at 0.
    if (!analysed)
    {
        level = x;
        trail = x;
        analysed = true;
    }
    else
        for (int b = 0; b < kBands; ++b)
        {
            level[at(b)] = flushTiny(level[at(b)] + (x[at(b)] - level[at(b)]) * levelCoef);
            trail[at(b)] = flushTiny(trail[at(b)] + (x[at(b)] - trail[at(b)]) * (1.0f - h));
        }

    if (memoryCount > 0)
    {
        // The first blend adopts the target at once; later ones glide at the trail's pace.
        // memoryCount falls only in clearAnalysis, which resets blendReady too.
        if (blendReady)
            for (int b = 0; b < kBands; ++b)
                memoryBlend[at(b)] =
                    flushTiny(memoryBlend[at(b)] + (memoryTarget[at(b)] - memoryBlend[at(b)]) * (1.0f - h));
        else
            memoryBlend = memoryTarget;
        blendReady = true;
    }

    double weightedSum = 0.0;
    double weightSum = 0.0;
    for (int b = 0; b < kBands; ++b)
    {
        const float source = blendReady ? memoryBlend[at(b)] : trail[at(b)];
        // Fades the reference from trail to memory by tunedFade, then subtracts the present level:
        // a band that used to be louder is boosted. The tanh bends large differences towards 12
        // dB: 6 dB at depth 1 gives v = 0.5 and about 5.5 dB.
        const float v =
            ((source - trail[at(b)]) * tunedFade + trail[at(b)] - level[at(b)]) * smoothed.depth / 12.0f;
        const float wanted = 12.0f * std::tanh(v);
        shaped[at(b)] =
            flushTiny(shaped[at(b)] + std::clamp(wanted - shaped[at(b)], -kMaxStepDb, kMaxStepDb));
        // Weights are linear power, so a band 10 dB stronger counts ten times as much in the
        // average gain m.
        const double weight = std::pow(10.0, level[at(b)] / 10.0);
        weightedSum += shaped[at(b)] * weight;
        weightSum += weight;
    }
    // Only the shape is imprinted; the overall level is left to the loudness matching.
    const float m = weightSum > 0.0 ? static_cast<float>(weightedSum / weightSum) : 0.0f;

    const float k = smoothed.chordFocus * tunedFade;
    // The flattened range reaches past the lowest note: 110 Hz gives 165 Hz, which takes in bands
    // 0 to 3, whose lower edges lie below that.
    const float lowLimit = 1.5f * analysis.lowestHz;
    for (int b = 0; b < kBands; ++b)
    {
        float gain = shaped[at(b)] - m;
        if (k > 0.0f && emphasisValid)
        {
            // Only boosts are restricted; cuts stay. With k = 0.5 a band of emphasis 0 keeps half
            // its boost, and with k = 1 none.
            if (gain > 0.0f)
                gain *= 1.0f + (emphasis[at(b)] - 1.0f) * k;
            if (kImprintBandEdges[at(b)] < lowLimit)
                gain *= 1.0f - k;
        }
        // shaped and m each lie within 12 dB of 0, so their difference can reach 24 and needs its
        // own limit. The bells move only once the next setTick aims them at this value.
        finalGain[at(b)] = flushTiny(std::clamp(gain, -kMaxGainDb, kMaxGainDb));
    }
}

void SpectralImprintFx::processSample(float& left, float& right) noexcept
{
    onFade.advance();
    mixRamp.advance();
    gainRamp.advance();

    const float inLeft = left;
    const float inRight = right;
    const float mono = 0.5f * (inLeft + inRight);
    ring[at(ringIndex)] = mono;
    // Opposite channels cancel to a zero mono sample, so this run speaks for the analysis alone;
    // the equalisers' rest is judged from their own states and from both inputs.
    silentRun = mono == 0.0f ? std::min(silentRun + 1, fftSize) : 0;
    if (++ringIndex >= fftSize)
        ringIndex = 0;
    ringFilled = std::min(ringFilled + 1, fftSize);
    if (++hopCounter >= hopSize)
    {
        hopCounter = 0;
        // Hops pass without analysis until the ring has been filled once, so the first frame comes
        // with the fourth hop.
        if (ringFilled >= fftSize)
            analyseHop();
        // Returns the live states from the lanes, as statesZero would otherwise look at old ones.
        if (skipSilence)
            eqLanes.give<SvfBellBank<kBands>>({&eqLeft, &eqRight, nullptr, nullptr});
        eqResting = skipSilence && eqLeft.statesZero() && eqRight.statesZero();
    }

    // On +0 input, resting bells add only zeros to it: their sum is +0 whatever the signs.
    float eqLeftOut = 0.0f;
    float eqRightOut = 0.0f;
    if (!(eqResting && std::bit_cast<std::uint32_t>(inLeft) == 0u &&
          std::bit_cast<std::uint32_t>(inRight) == 0u))
    {
        // A single processed sample may leave the states nonzero, so resting can resume only at
        // the next hop's check.
        eqResting = false;
        if (eqLanes.ready)
        {
            const FloatLanes out = eqLanes.run<SvfLaneMode::bells>(FloatLanes{inLeft, inRight, 0.0f, 0.0f});
            eqLeftOut = out[0];
            eqRightOut = out[1];
        }
        else
        {
            eqLeftOut = eqLeft.process(inLeft);
            eqRightOut = eqRight.process(inRight);
        }
    }
    // Measures the equalised signal before the makeup gain is applied, and runs first so that this
    // sample already uses the updated gain.
    loudness.track(inLeft, inRight, eqLeftOut, eqRightOut);
    left = fadedStageOutput(inLeft, eqLeftOut * loudness.makeupGain, mixRamp.current, gainRamp.current,
                            onFade.current);
    right = fadedStageOutput(inRight, eqRightOut * loudness.makeupGain, mixRamp.current, gainRamp.current,
                             onFade.current);
}

ZAVRIN_WIDE_CLONES void SpectralImprintFx::processBlock(float* left, float* right, int count) noexcept
{
    constexpr int kPiece = 64;
    int i = 0;
    while (i < count && active)
    {
        // A piece ends before the sample that completes a hop (the hop may turn the resting on),
        // and the resting equalisers skip work sample by sample, so those run one at a time.
        const int piece = std::min({count - i, hopSize - 1 - hopCounter, kPiece});
        if (!usePipe || !eqLanes.ready || eqResting || piece < 2)
        {
            processSample(left[i], right[i]);
            ++i;
            continue;
        }
        float* const l = left + i;
        float* const r = right + i;
        float eqL[kPiece];
        float eqR[kPiece];
        // No hop test is needed, since the piece stops short of one. The input is copied because
        // the dry samples are needed again in the last pass.
        for (int k = 0; k < piece; ++k)
        {
            const float mono = 0.5f * (l[k] + r[k]);
            ring[at(ringIndex)] = mono;
            silentRun = mono == 0.0f ? std::min(silentRun + 1, fftSize) : 0;
            if (++ringIndex >= fftSize)
                ringIndex = 0;
            ringFilled = std::min(ringFilled + 1, fftSize);
            ++hopCounter;
            eqL[k] = l[k];
            eqR[k] = r[k];
        }
        eqPipe.clear();
        eqPipe.append<SvfLaneMode::bells>(eqLanes);
        eqPipe.run(eqL, eqR, piece);
        // The ramps and the loudness tracking do not feed back into the equalisers, so they can
        // run in a pass of their own, as long as their order per sample stays that of
        // processSample.
        for (int k = 0; k < piece; ++k)
        {
            onFade.advance();
            mixRamp.advance();
            gainRamp.advance();
            loudness.track(l[k], r[k], eqL[k], eqR[k]);
            l[k] = fadedStageOutput(l[k], eqL[k] * loudness.makeupGain, mixRamp.current, gainRamp.current,
                                    onFade.current);
            r[k] = fadedStageOutput(r[k], eqR[k] * loudness.makeupGain, mixRamp.current, gainRamp.current,
                                    onFade.current);
        }
        i += piece;
    }
}

bool SpectralImprintFx::restsBetweenHops() const noexcept
{
    // On +0 input with resting bells and zero energies, the output is the fade of +0: +0 whenever
    // the mix and fade are finite and the gain is finite and above zero at both ends of its ramp.
    const auto finite = [](const TickRamp& r) { return std::isfinite(r.current) && std::isfinite(r.target); };
    // A negative gain would turn +0 into -0, and an infinite one times zero would give NaN, so
    // either sends the samples through the full path.
    return skipSilence && eqResting && std::bit_cast<std::uint32_t>(loudness.energyIn) == 0u &&
           std::bit_cast<std::uint32_t>(loudness.energyOut) == 0u && finite(onFade) && finite(mixRamp) &&
           finite(gainRamp) && gainRamp.current > 0.0f && gainRamp.target > 0.0f &&
           loudness.makeupGain > 0.0f && std::isfinite(loudness.makeupGain);
}

void SpectralImprintFx::processSilence(float* left, float* right, int count) noexcept
{
    int i = 0;
    while (i < count)
    {
        // The sample that completes a hop runs in full; the ones before it may be skipped.
        const int quiet = std::min(count - i, hopSize - 1 - hopCounter);
        if (quiet <= 0 || !restsBetweenHops())
        {
            processSample(left[i], right[i]);
            ++i;
            continue;
        }
        onFade.advanceBy(quiet);
        mixRamp.advanceBy(quiet);
        gainRamp.advanceBy(quiet);
        for (int j = 0, k = ringIndex; j < quiet; ++j)
        {
            // The zeros must still be written, or old sound would stay in the ring and enter the
            // next frame.
            ring[at(k)] = 0.0f;
            if (++k >= fftSize)
                k = 0;
        }
        silentRun = std::min(silentRun + quiet, fftSize);
        ringIndex = (ringIndex + quiet) % fftSize;
        ringFilled = std::min(ringFilled + quiet, fftSize);
        // quiet is at most hopSize - 1 - hopCounter, so this cannot complete a hop unnoticed.
        hopCounter += quiet;
        // track is not called for skipped samples, so its counter is moved here to stay in step
        // with the full path.
        loudness.energyCounter = (loudness.energyCounter + quiet) % 32;
        i += quiet;
    }
}

} // namespace zavrin
