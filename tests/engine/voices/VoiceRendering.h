#pragma once

// Rendering and measuring helpers shared by the voice and synth engine tests.

#include "engine/core/Fft.h"
#include "engine/core/TickRecords.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace zavrin::test
{

inline constexpr double kRate = 48000.0;

struct Stereo
{
    std::vector<float> left;
    std::vector<float> right;

    std::vector<float> mono() const
    {
        std::vector<float> sum(left.size());
        for (std::size_t i = 0; i < left.size(); ++i)
            sum[i] = left[i] + right[i];
        return sum;
    }
};

// Renders n samples through anything with renderAdd-like block rendering, in control-tick blocks.
template <typename RenderBlock>
Stereo renderBlocks(int n, int blockSize, RenderBlock&& renderBlock)
{
    Stereo out;
    out.left.assign(static_cast<std::size_t>(n), 0.0f);
    out.right.assign(static_cast<std::size_t>(n), 0.0f);
    for (int start = 0; start < n; start += blockSize)
    {
        const int count = std::min(blockSize, n - start);
        renderBlock(out.left.data() + start, out.right.data() + start, count);
    }
    return out;
}

inline double rms(const std::vector<float>& x, std::size_t from = 0, std::size_t to = SIZE_MAX)
{
    to = std::min(to, x.size());
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
}

inline float peak(const std::vector<float>& x)
{
    float p = 0.0f;
    for (float v : x)
        p = std::max(p, std::fabs(v));
    return p;
}

inline bool allFinite(const std::vector<float>& x)
{
    return std::all_of(x.begin(), x.end(), [](float v) { return std::isfinite(v); });
}

inline bool hasSubnormals(const std::vector<float>& x)
{
    return std::any_of(x.begin(), x.end(), [](float v) { return std::fpclassify(v) == FP_SUBNORMAL; });
}

inline double toDecibels(double level)
{
    return 20.0 * std::log10(std::max(1e-30, level));
}

// Hann-windowed magnitude spectrum of `length` samples (a power of two) from `from` on; bin k is
// k * rate / length Hz.
inline std::vector<double> magnitudeSpectrum(const std::vector<float>& x, std::size_t from, int length)
{
    std::vector<float> re(static_cast<std::size_t>(length)), im(static_cast<std::size_t>(length), 0.0f);
    for (int i = 0; i < length; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / (length - 1));
        const std::size_t at = from + static_cast<std::size_t>(i);
        re[static_cast<std::size_t>(i)] = at < x.size() ? static_cast<float>(w * x[at]) : 0.0f;
    }
    fftForward(re.data(), im.data(), length);
    std::vector<double> magnitude(static_cast<std::size_t>(length / 2));
    for (std::size_t k = 0; k < magnitude.size(); ++k)
        magnitude[k] = std::hypot(static_cast<double>(re[k]), static_cast<double>(im[k]));
    return magnitude;
}

// The frequency of the strongest bin between lowHz and highHz, refined by a parabola through its
// neighbours.
inline double strongestFrequency(const std::vector<double>& magnitude, double rate, int length, double lowHz,
                                 double highHz)
{
    const double binHz = rate / length;
    std::size_t best = 1;
    double bestValue = -1.0;
    for (std::size_t k = 1; k + 1 < magnitude.size(); ++k)
    {
        const double f = static_cast<double>(k) * binHz;
        if (f < lowHz || f > highHz)
            continue;
        if (magnitude[k] > bestValue)
        {
            bestValue = magnitude[k];
            best = k;
        }
    }
    const double a = std::log(std::max(1e-30, magnitude[best - 1]));
    const double b = std::log(std::max(1e-30, magnitude[best]));
    const double c = std::log(std::max(1e-30, magnitude[best + 1]));
    const double denominator = a - 2.0 * b + c;
    const double offset = denominator != 0.0 ? 0.5 * (a - c) / denominator : 0.0;
    return (static_cast<double>(best) + offset) * binHz;
}

// The largest magnitude within `halfWidthHz` of a frequency.
inline double magnitudeNear(const std::vector<double>& magnitude, double rate, int length, double hz,
                            double halfWidthHz)
{
    const double binHz = rate / length;
    double best = 0.0;
    for (std::size_t k = 0; k < magnitude.size(); ++k)
    {
        if (std::fabs(static_cast<double>(k) * binHz - hz) <= halfWidthHz)
            best = std::max(best, magnitude[k]);
    }
    return best;
}

inline double midiFrequency(double note)
{
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

// Settings for tests: the record's defaults with a steady sustain, so a held note keeps its level.
inline VoiceParams steadyParams()
{
    VoiceParams p;
    p.ampEnvAttack = 0.001f;
    p.ampEnvDecay = 0.05f;
    p.ampEnvSustain = 1.0f;
    p.ampEnvRelease = 0.05f;
    return p;
}

} // namespace zavrin::test
