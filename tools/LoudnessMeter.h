#pragma once

// Loudness as a listener rates it: K-weighted power (a high shelf for the head and a low cut),
// in LUFS, over 400 ms windows every 100 ms. Shared by the resource generator, which levels the
// recordings with it, the developer report and the tests that check the levels. Plain C++.

#include "engine/effects/KWeighting.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace zavrin::loudness
{

// One biquad of the weighting, run in transposed direct form II.
struct WeightingStage
{
    KWeightingBiquad f;
    double z1 = 0.0, z2 = 0.0;

    double process(double x)
    {
        const double y = f.b0 * x + z1;
        z1 = f.b1 * x - f.a1 * y + z2;
        z2 = f.b2 * x - f.a2 * y;
        return y;
    }
};

// The K-weighted power of every sample of one channel.
inline std::vector<double> weightedPower(const float* samples, std::size_t count, double sampleRate)
{
    WeightingStage shelf{kWeightingShelf(sampleRate)};
    WeightingStage highpass{kWeightingHighpass(sampleRate)};
    std::vector<double> power(count);
    for (std::size_t i = 0; i < count; ++i)
    {
        const double y = highpass.process(shelf.process(samples[i]));
        power[i] = y * y;
    }
    return power;
}

inline double lufsOfPower(double meanPower)
{
    return meanPower > 1e-20 ? -0.691 + 10.0 * std::log10(meanPower) : -200.0;
}

// The mean K-weighted power, summed over the channels, of every 400 ms window, one every 100 ms; a
// sound shorter than a window counts as one window padded with silence.
inline std::vector<double> windowPowers(const std::vector<const float*>& channels, std::size_t count,
                                        double sampleRate)
{
    std::vector<double> sum(count + 1, 0.0);
    {
        std::vector<double> power(count, 0.0);
        for (const float* channel : channels)
        {
            const auto weighted = weightedPower(channel, count, sampleRate);
            for (std::size_t i = 0; i < count; ++i)
                power[i] += weighted[i];
        }
        for (std::size_t i = 0; i < count; ++i)
            sum[i + 1] = sum[i] + power[i];
    }
    const auto window = static_cast<std::size_t>(0.4 * sampleRate);
    const auto hop = static_cast<std::size_t>(0.1 * sampleRate);
    std::vector<double> windows;
    for (std::size_t start = 0; start == 0 || start + window <= count; start += hop)
        windows.push_back((sum[std::min(count, start + window)] - sum[start]) / static_cast<double>(window));
    return windows;
}

// The loudest 400 ms window (100 ms steps) of the summed channel powers, in LUFS. -200 for silence.
inline double maxMomentaryLufs(const std::vector<const float*>& channels, std::size_t count,
                               double sampleRate)
{
    if (count == 0 || channels.empty())
        return -200.0;
    const auto windows = windowPowers(channels, count, sampleRate);
    return lufsOfPower(*std::max_element(windows.begin(), windows.end()));
}

// Integrated loudness of a programme, in LUFS: the mean power of the 400 ms windows (75 % overlap)
// that pass an absolute gate at -70 LUFS and then a relative gate 10 LU below the mean of those.
// -200 for silence.
inline double integratedLufs(const std::vector<const float*>& channels, std::size_t count, double sampleRate)
{
    if (count == 0 || channels.empty())
        return -200.0;
    const auto windows = windowPowers(channels, count, sampleRate);
    const auto gatedMean = [&windows](double gateLufs)
    {
        double total = 0.0;
        std::size_t kept = 0;
        for (const double power : windows)
            if (lufsOfPower(power) > gateLufs)
            {
                total += power;
                ++kept;
            }
        return kept > 0 ? total / static_cast<double>(kept) : 0.0;
    };
    const double absolute = gatedMean(-70.0);
    if (absolute <= 0.0)
        return -200.0;
    return lufsOfPower(gatedMean(lufsOfPower(absolute) - 10.0));
}

inline double maxMomentaryLufs(const std::vector<float>& mono, double sampleRate)
{
    return maxMomentaryLufs({mono.data()}, mono.size(), sampleRate);
}

} // namespace zavrin::loudness
