#pragma once

// The two stages of the K-weighting that loudness in LUFS is measured through, at any sample rate:
// a +4 dB high shelf above about 1.7 kHz (the head) and a second-order high-pass at about 38 Hz.
// Coefficients of a biquad with a0 normalised to 1; shared by the lab meter and the build-time
// and developer tools that level the material.

#include <cmath>

namespace zavrin
{

struct KWeightingBiquad
{
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
};

inline KWeightingBiquad kWeightingShelf(double sampleRate)
{
    const double k = std::tan(5284.078578647628 / sampleRate); // pi * 1681.97 Hz
    const double q = 0.7071752369554196;
    const double vh = 1.5848647011308556; // +4 dB
    const double vb = 1.2587209302325617;
    const double a0 = 1.0 + k / q + k * k;
    return {(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
            2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
}

inline KWeightingBiquad kWeightingHighpass(double sampleRate)
{
    const double k = std::tan(119.8061151453059 / sampleRate); // pi * 38.14 Hz
    const double q = 0.5003270373238773;
    const double a0 = 1.0 + k / q + k * k;
    return {1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
}

} // namespace zavrin
