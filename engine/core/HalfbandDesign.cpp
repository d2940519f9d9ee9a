/*
 * Computes allpass coefficients for a halfband filter in closed form, then picks the filter's
 * length by trial. For each candidate count a design is built and its response sampled across
 * passband and stopband, and the first that meets both limits is kept. All arithmetic is in double
 * and nothing is shared between calls but constants.
 */
#include "engine/core/HalfbandDesign.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace zavrin
{

namespace
{

// The band edges checked in meetsTargets, 450 and 550 thousandths, follow from this width (0.05 of
// the sample rate is 0.1 of Nyquist, centred on 0.5), so change them together.
constexpr double kTransition = 0.05;
constexpr double kSeriesFloor = 1e-100;
constexpr double kStopbandLimitDb = -70.0;
constexpr double kPassbandRippleDb = 0.05;

// |H| in dB at f (units of the Nyquist frequency), H(z) = (A0(z^2) + z^-1 A1(z^2)) / 2.
double responseDb(const HalfbandDesign& design, double f) noexcept
{
    const std::complex<double> z = std::polar(1.0, std::numbers::pi * f);
    const std::complex<double> zInv = 1.0 / z;
    const std::complex<double> zInv2 = zInv * zInv;
    std::complex<double> path0 = 1.0;
    std::complex<double> path1 = 1.0;
    for (int i = 0; i < design.count; ++i)
    {
        const double c = design.coefficients[static_cast<std::size_t>(i)];
        const std::complex<double> section = (c + zInv2) / (1.0 + c * zInv2);
        // The same even and odd split as HalfbandPath::setup, so the response measured belongs to
        // the filter that runs.
        if (i % 2 == 0)
            path0 *= section;
        else
            path1 *= section;
    }
    const double magnitude = std::abs(0.5 * (path0 + zInv * path1));
    // At f = 1 the two paths cancel, so the floor keeps the logarithm finite, at -600 dB.
    return 20.0 * std::log10(std::max(1e-30, magnitude));
}

bool meetsTargets(const HalfbandDesign& design) noexcept
{
    // Frequencies in thousandths of the Nyquist frequency, so the band edges are hit exactly.
    for (int step = 550; step <= 1000; ++step)
    {
        if (responseDb(design, step / 1000.0) > kStopbandLimitDb)
            return false;
    }
    for (int step = 0; step <= 450; ++step)
    {
        if (std::fabs(responseDb(design, step / 1000.0)) > kPassbandRippleDb)
            return false;
    }
    return true;
}

} // namespace

HalfbandDesign designHalfband(int count) noexcept
{
    const int n = std::clamp(count, 1, 12);
    const double pi = std::numbers::pi;

    const double t = std::tan((1.0 - 2.0 * kTransition) * pi / 4.0);
    const double k = t * t;
    const double kp = std::pow(1.0 - k * k, 0.25);
    const double e = (1.0 - kp) / (1.0 + kp) / 2.0;
    const double e4 = e * e * e * e;
    const double q = e * (1.0 + e4 * (2.0 + e4 * (15.0 + 150.0 * e4)));
    const int order = 2 * n + 1;

    HalfbandDesign design;
    design.count = n;
    for (int i = 0; i < n; ++i)
    {
        const double c = i + 1;

        double num = 0.0;
        // With q near 0.047 the powers shrink so fast that the floor ends the loop by m = 9.
        for (int m = 0;; ++m)
        {
            const double term =
                (m % 2 == 0 ? 1.0 : -1.0) * std::pow(q, m * (m + 1)) * std::sin((2 * m + 1) * c * pi / order);
            num += term;
            if (std::fabs(term) <= kSeriesFloor)
                break;
        }

        // Half of the usual 1 + 2 * sum; the numerator drops its factor of 2 to match.
        double den = 0.5;
        for (int m = 1;; ++m)
        {
            const double term =
                (m % 2 == 0 ? 1.0 : -1.0) * std::pow(q, m * m) * std::cos(2 * m * c * pi / order);
            den += term;
            if (std::fabs(term) <= kSeriesFloor)
                break;
        }

        const double w = num * std::pow(q, 0.25) / den;
        const double w2 = w * w;
        const double x = std::sqrt((1.0 - w2 / k) * (1.0 - w2 * k)) / (1.0 + w2);
        design.coefficients[static_cast<std::size_t>(i)] = (1.0 - x) / (1.0 + x);
    }
    return design;
}

namespace halfband_detail
{

HalfbandDesign chooseDesign() noexcept
{
    HalfbandDesign design;
    // Even counts give both paths equal length, which HalfbandPathLanes::fits requires.
    for (int count = 2; count <= 12; count += 2)
    {
        design = designHalfband(count);
        if (meetsTargets(design))
            return design;
    }
    return design;
}

} // namespace halfband_detail

} // namespace zavrin
