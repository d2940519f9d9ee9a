#pragma once

// The small-signal model of the four-stage ladder the filter tests measure against: one-pole stages
// H, the resonance loop from the fourth stage resolved without delay, so u = x / (1 + k H^4).

#include "engine/voices/OtaLadder.h"
#include "engine/voices/SineResponse.h"

#include <cmath>
#include <complex>

namespace zavrin::test
{

inline std::complex<double> linearLadderResponse(int tap, double fc, double k, double frequency, double rate)
{
    const std::complex<double> h = onePoleLowpass(fc, rate, frequency);
    const std::complex<double> u = 1.0 / (1.0 + k * std::pow(h, 4));
    const std::complex<double> hp = 1.0 - h;
    switch (tap)
    {
    case kOtaLowpass12:
        return u * h * h;
    case kOtaLowpass24:
        return u * std::pow(h, 4);
    case kOtaBandpass6:
        return 2.0 * u * h * hp;
    case kOtaBandpass12:
        return 4.0 * u * h * h * hp * hp;
    case kOtaHighpass12:
        return u * hp * hp;
    default:
        return u * std::pow(hp, 4);
    }
}

} // namespace zavrin::test
