#pragma once

#include <cmath>
#include <complex>
#include <numbers>

namespace zavrin::test
{

// Complex gain of a processor at one frequency: a sine of the given amplitude is rendered for
// `settle + measure` samples and the settled part of the output is fitted with a sine and a cosine
// at that frequency (least squares), so the result is exact for a linear, settled system and
// blind to other frequencies. `process` maps one input sample to one output sample.
template <typename Process>
std::complex<double> sineResponse(Process&& process, double frequency, double rate, double amplitude,
                                  int settle, int measure)
{
    const double w = 2.0 * std::numbers::pi * frequency / rate;
    double cc = 0, cs = 0, ss = 0, yc = 0, ys = 0;
    for (int n = 0; n < settle + measure; ++n)
    {
        const double c = std::cos(w * n);
        const double s = std::sin(w * n);
        const double y = process(static_cast<float>(amplitude * c));
        if (n < settle)
            continue;
        cc += c * c;
        cs += c * s;
        ss += s * s;
        yc += y * c;
        ys += y * s;
    }
    const double det = cc * ss - cs * cs;
    const double a = (yc * ss - ys * cs) / det; // y ~ a cos + b sin = Re((a - jb) e^{jwn})
    const double b = (ys * cc - yc * cs) / det;
    return std::complex<double>(a, -b) / amplitude;
}

inline double toDb(double gain)
{
    return 20.0 * std::log10(std::max(1e-30, gain));
}

// z^-1 on the unit circle at a frequency.
inline std::complex<double> unitDelay(double frequency, double rate)
{
    return std::polar(1.0, -2.0 * std::numbers::pi * frequency / rate);
}

// The trapezoidal one-pole lowpass with corner fc at rate r, as a function of z^-1.
inline std::complex<double> onePoleLowpass(double fc, double r, double frequency)
{
    const double g = std::tan(std::numbers::pi * fc / r);
    const std::complex<double> zi = unitDelay(frequency, r);
    return g * (1.0 + zi) / ((1.0 + g) - (1.0 - g) * zi);
}

// s on the imaginary axis that the bilinear transform prewarped at fc maps the frequency to, in
// units of the corner: the exact digital response of a trapezoidal filter is its analog
// prototype evaluated here.
inline std::complex<double> prewarpedS(double fc, double r, double frequency)
{
    return {0.0, std::tan(std::numbers::pi * frequency / r) / std::tan(std::numbers::pi * fc / r)};
}

inline bool isSubnormal(float v)
{
    return std::fpclassify(v) == FP_SUBNORMAL;
}

} // namespace zavrin::test
