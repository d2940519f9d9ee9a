#pragma once

// Loudness as a listener rates it: K-weighted power (a high shelf for the head and a low cut),
// in LUFS, over 400 ms windows every 100 ms. Shared by the resource generator, which levels the
// recordings with it, the developer report and the tests that check the levels. Plain C++.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace zavrin::loudness
{

struct Biquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double z1 = 0.0, z2 = 0.0;

    double process(double x)
    {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// The two stages of the K-weighting at any sample rate: a +4 dB shelf above about 1.7 kHz and a
// second-order high-pass at about 38 Hz.
inline void kWeightingFilters(double sampleRate, Biquad& shelf, Biquad& highpass)
{
    constexpr double kPi = 3.14159265358979323846;
    {
        const double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
        const double k = std::tan(kPi * f0 / sampleRate);
        const double vh = std::pow(10.0, gainDb / 20.0);
        const double vb = std::pow(vh, 0.4996667741545416);
        const double a0 = 1.0 + k / q + k * k;
        shelf.b0 = (vh + vb * k / q + k * k) / a0;
        shelf.b1 = 2.0 * (k * k - vh) / a0;
        shelf.b2 = (vh - vb * k / q + k * k) / a0;
        shelf.a1 = 2.0 * (k * k - 1.0) / a0;
        shelf.a2 = (1.0 - k / q + k * k) / a0;
    }
    {
        const double f0 = 38.13547087602444, q = 0.5003270373238773;
        const double k = std::tan(kPi * f0 / sampleRate);
        const double a0 = 1.0 + k / q + k * k;
        highpass.b0 = 1.0;
        highpass.b1 = -2.0;
        highpass.b2 = 1.0;
        highpass.a1 = 2.0 * (k * k - 1.0) / a0;
        highpass.a2 = (1.0 - k / q + k * k) / a0;
    }
}

// The K-weighted power of every sample of one channel.
inline std::vector<double> weightedPower(const float* samples, std::size_t count, double sampleRate)
{
    Biquad shelf, highpass;
    kWeightingFilters(sampleRate, shelf, highpass);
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

// The loudest 400 ms window (100 ms steps) of the summed channel powers, in LUFS; a sound shorter
// than a window counts as one window padded with silence. -200 for silence.
inline double maxMomentaryLufs(const std::vector<const float*>& channels, std::size_t count, double sampleRate)
{
    if (count == 0 || channels.empty())
        return -200.0;
    std::vector<double> power(count, 0.0);
    for (const float* channel : channels)
    {
        const auto weighted = weightedPower(channel, count, sampleRate);
        for (std::size_t i = 0; i < count; ++i)
            power[i] += weighted[i];
    }
    std::vector<double> sum(count + 1, 0.0);
    for (std::size_t i = 0; i < count; ++i)
        sum[i + 1] = sum[i] + power[i];
    const auto window = static_cast<std::size_t>(0.4 * sampleRate);
    const auto hop = static_cast<std::size_t>(0.1 * sampleRate);
    double loudest = 0.0;
    for (std::size_t start = 0; start == 0 || start + window <= count; start += hop)
    {
        const std::size_t end = std::min(count, start + window);
        loudest = std::max(loudest, (sum[end] - sum[start]) / static_cast<double>(window));
    }
    return lufsOfPower(loudest);
}

inline double maxMomentaryLufs(const std::vector<float>& mono, double sampleRate)
{
    return maxMomentaryLufs({mono.data()}, mono.size(), sampleRate);
}

} // namespace zavrin::loudness
