/*
 * Turns a stereo stream into three running levels in dB. Each sample goes through two filter
 * paths, the K-weighting pair and a band filter, and its squares pile up in block accumulators.
 * When a block is full, endTick stores its mean in ring buffers, slides the running sums and
 * refreshes the results. Window lengths and coefficients come from prepare, so it must run before
 * process at a new rate.
 */
#include "engine/effects/LabLoudnessMeter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace zavrin
{

namespace
{

double step(const LabLoudnessMeter::Biquad& f, LabLoudnessMeter::BiquadState& s, double x)
{
    const double y = f.b0 * x + s.s1;
    // Reads s2 from the previous sample, so it has to run before s2 is overwritten.
    s.s1 = f.b1 * x - f.a1 * y + s.s2;
    s.s2 = f.b2 * x - f.a2 * y;
    return y;
}

float toLevel(double sum, int blocks, float offset)
{
    const double mean = sum / blocks;
    // Written negated so that a NaN also lands on the floor, as does a sum that rounding has left
    // at or below zero, before log10 sees it.
    if (!(mean >= 1e-12))
        return LabLoudnessMeter::kFloor;
    return std::max(LabLoudnessMeter::kFloor, static_cast<float>(10.0 * std::log10(mean)) + offset);
}

} // namespace

void LabLoudnessMeter::prepare(double newSampleRate) noexcept
{
    sampleRate = std::min(newSampleRate, kMaxSampleRate);
    const double fs = sampleRate;
    // At 48 kHz this gives 600 blocks, and 4500 below; the minimum of 1 keeps the later divisions
    // valid.
    momentaryBlocks = std::max(1, static_cast<int>(0.4 * fs / kBlockLength));
    shortTermBlocks = std::max(1, static_cast<int>(3.0 * fs / kBlockLength));

    preFilter = kWeightingShelf(fs);
    rlbFilter = kWeightingHighpass(fs);
    {
        const double fc = std::min({5657.0, 16000.0, 0.45 * fs});
        const float g = static_cast<float>(std::tan(std::numbers::pi * fc / fs));
        bandFilter = sympathetic::svfCoefficients(g, 0.7072136f);
    }
    // Old indices may lie outside the new ring lengths, so the windows restart here.
    reset();
}

void LabLoudnessMeter::reset() noexcept
{
    preState = {};
    rlbState = {};
    bandState = {};
    blockEnergies.fill(0.0f);
    bandEnergies.fill(0.0f);
    blockIndex = 0;
    bandIndex = 0;
    blocksSeen = 0;
    blockSamples = 0;
    blockEnergy = 0.0;
    blockBandEnergy = 0.0;
    momentarySum = 0.0;
    shortTermSum = 0.0;
    bandSum = 0.0;
    momentaryLufs = kFloor;
    shortTermLufs = kFloor;
    bandDb = kFloor;
}

void LabLoudnessMeter::process(const float* left, const float* right, int count) noexcept
{
    const float k = bandFilter.k;
    for (int i = 0; i < count; ++i)
    {
        const std::array<float, 2> x = {left[i], right[i]};
        for (std::size_t c = 0; c < 2; ++c)
        {
            const double shelved = step(preFilter, preState[c], x[c]);
            const auto weighted = static_cast<float>(step(rlbFilter, rlbState[c], shelved));
            // The channels are summed here, whereas the band energy below is their average.
            blockEnergy += static_cast<double>(weighted * weighted);
        }
        const float bandLeft = k * sympathetic::svfStep(bandFilter, bandState[0], x[0]).bp;
        const float bandRight = k * sympathetic::svfStep(bandFilter, bandState[1], x[1]).bp;
        blockBandEnergy += static_cast<double>((bandLeft * bandLeft + bandRight * bandRight) / 2.0f);
        // The partial block carries over between calls, so results don't depend on how the caller
        // splits the audio.
        if (++blockSamples >= kBlockLength)
            endTick();
    }
}

void LabLoudnessMeter::endTick() noexcept
{
    const auto energy = static_cast<float>(blockEnergy / kBlockLength);
    const auto band = static_cast<float>(blockBandEnergy / kBlockLength);
    blockEnergy = 0.0;
    blockBandEnergy = 0.0;
    blockSamples = 0;

    // One slot more than the window keeps the departing block readable after the newest is
    // written.
    const int blockSlots = shortTermBlocks + 1;
    const int bandSlots = momentaryBlocks + 1;
    blockEnergies[static_cast<std::size_t>(blockIndex)] = energy;
    bandEnergies[static_cast<std::size_t>(bandIndex)] = band;
    shortTermSum += energy;
    momentarySum += energy;
    bandSum += band;

    // Drop what has left each window: the slot `window` blocks behind the one just written.
    if (blocksSeen >= shortTermBlocks)
        shortTermSum -= blockEnergies[static_cast<std::size_t>((blockIndex + 1) % blockSlots)];
    if (blocksSeen >= momentaryBlocks)
    {
        // The momentary window shares the long ring: at index 100 with 600 of 4501 slots, it drops
        // slot 4001.
        momentarySum -=
            blockEnergies[static_cast<std::size_t>((blockIndex - momentaryBlocks + blockSlots) % blockSlots)];
        bandSum -= bandEnergies[static_cast<std::size_t>((bandIndex + 1) % bandSlots)];
    }
    if (blocksSeen < shortTermBlocks)
        ++blocksSeen;
    blockIndex = (blockIndex + 1) % blockSlots;
    bandIndex = (bandIndex + 1) % bandSlots;

    // While the windows fill, the divisor is the number of blocks seen, so early readings aren't
    // diluted.
    const int n = blocksSeen;
    const int nm = std::min(n, momentaryBlocks);
    momentaryLufs = toLevel(momentarySum, nm, -0.691f);
    shortTermLufs = toLevel(shortTermSum, n, -0.691f);
    bandDb = toLevel(bandSum, nm, 0.0f);
}

} // namespace zavrin
