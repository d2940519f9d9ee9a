#pragma once

// The preparation of the spring reverb's recorded response: its lead-in trimmed and its resampling
// to the rate the convolution runs at. Plain standard C++, shared with the resource generator, which
// ships the response already resampled to the engine's usual rates.

#include <array>
#include <vector>

namespace zavrin
{

// The rates the convolution runs at for the engine's usual sample rates (44.1, 48, 88.2 and 96 kHz:
// half of each from 40 kHz up). The response is shipped already resampled to these.
inline constexpr std::array<double, 4> kSpringProcessRates = {22050.0, 24000.0, 44100.0, 48000.0};

// Resamples an impulse response with a Kaiser-windowed sinc (beta 9, 32 zero crossings of the
// lower rate on each side). Empty when either rate is not positive or the source is empty.
std::vector<float> resampleImpulse(const std::vector<float>& source, double sourceRate, double targetRate);

// Removes the silent lead-in of a recorded response, keeping 5 ms before the first sample of
// either channel that reaches 1 % of the peak. Both channels are cut to the same start.
void trimImpulseLeadIn(std::vector<float>& left, std::vector<float>& right, double rate);

namespace detail
{
// The modified Bessel function of the first kind, order 0, by its power series.
double reverbBesselI0(double x) noexcept;
} // namespace detail

} // namespace zavrin
