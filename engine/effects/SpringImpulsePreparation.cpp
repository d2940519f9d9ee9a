/*
 * Prepares a recorded impulse response for use at another sample rate: one function cuts the quiet
 * start from a pair of channels, another resamples a single channel with a windowed sinc. They
 * share no state. The Bessel series shapes the window, which is tabulated once per call and
 * interpolated for each source sample.
 */
#include "engine/effects/SpringImpulsePreparation.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>

namespace zavrin
{

namespace detail
{

// Each term is the previous one times (x / 2k)^2, which avoids factorials. For x up to 9, the
// largest used here, the terms left out are far below double precision.
double reverbBesselI0(double x) noexcept
{
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 40; ++k)
    {
        const double f = x / (2.0 * k);
        term *= f * f;
        sum += term;
    }
    return sum;
}

} // namespace detail

std::vector<float> resampleImpulse(const std::vector<float>& source, double sourceRate, double targetRate)
{
    if (sourceRate <= 0.0 || targetRate <= 0.0 || source.empty())
        return {};

    constexpr int kTable = 4096;
    std::vector<double> window(kTable + 2);
    const double norm = 1093.5883545113745; // I0(9)
    for (int i = 0; i < kTable + 2; ++i)
    {
        const double u = std::min(1.0, static_cast<double>(i) / kTable);
        window[static_cast<std::size_t>(i)] =
            detail::reverbBesselI0(9.0 * std::sqrt(std::max(0.0, 1.0 - u * u))) / norm;
    }

    const double ratio = targetRate / sourceRate;
    const long long count = std::llround(static_cast<double>(source.size()) * ratio);
    if (count <= 0)
        return {};
    const double d = std::min(1.0, ratio);
    // From 48000 to 24000, d is 0.5: the cutoff is 0.23 cycles per source sample and the half
    // width 64 source samples. Raising the rate leaves d at 1.
    const double fc = 0.46 * d;
    const double halfWidth = 32.0 / d;
    const auto last = static_cast<long long>(source.size()) - 1;

    std::vector<float> out(static_cast<std::size_t>(count));
    for (long long i = 0; i < count; ++i)
    {
        const double t = static_cast<double>(i) / ratio;
        // Clipping the range to the source treats everything beyond its ends as zero.
        const long long first = std::max(0LL, static_cast<long long>(std::ceil(t - halfWidth)));
        const long long end = std::min(static_cast<long long>(std::floor(t + halfWidth)), last);
        double sum = 0.0;
        for (long long j = first; j <= end; ++j)
        {
            const double offset = static_cast<double>(j) - t;
            const double pos = std::fabs(offset) / halfWidth * kTable;
            // Keeps index at 4095 or below, so index + 1 stays inside the table.
            if (pos >= kTable)
                continue;
            const auto index = static_cast<std::size_t>(pos);
            const double frac = pos - static_cast<double>(index);
            const double w = window[index] + (window[index + 1] - window[index]) * frac;
            const double angle = 2.0 * std::numbers::pi * fc * offset;
            const double sinc = std::fabs(angle) < 1e-12 ? 1.0 : std::sin(angle) / angle;
            sum += source[static_cast<std::size_t>(j)] * w * sinc * 2.0 * fc;
        }
        out[static_cast<std::size_t>(i)] = static_cast<float>(sum);
    }
    return out;
}

void trimImpulseLeadIn(std::vector<float>& left, std::vector<float>& right, double rate)
{
    const std::size_t length = std::min(left.size(), right.size());
    float peak = 0.0f;
    for (std::size_t i = 0; i < length; ++i)
        peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
    // A silent pair stays whole, as it has no onset to find.
    if (!(rate > 0.0) || !(peak > 0.0f))
        return;
    const float threshold = peak * 0.01f;
    std::size_t first = length;
    for (std::size_t i = 0; i < length; ++i)
        if (std::fabs(left[i]) >= threshold || std::fabs(right[i]) >= threshold)
        {
            first = i;
            break;
        }
    const auto keep = static_cast<std::size_t>(std::llround(rate * 0.005));
    // At 48 kHz keep is 240: an onset at 1000 removes 760 samples, one at 200 removes none.
    if (first > keep)
    {
        const auto cut = static_cast<std::ptrdiff_t>(first - keep);
        left.erase(left.begin(), left.begin() + cut);
        right.erase(right.begin(), right.begin() + cut);
    }
}

} // namespace zavrin
