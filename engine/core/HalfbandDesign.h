#pragma once

#include <array>

namespace zavrin
{

// Coefficients of a polyphase IIR halfband filter: two parallel chains of first-order allpass
// sections, even-indexed coefficients on path 0, odd-indexed ones on path 1.
struct HalfbandDesign
{
    int count = 0;                         // coefficients in use, 1..12
    std::array<double, 12> coefficients{}; // entries past `count` are 0
};

// Elliptic design of `count` coefficients (clamped to 1..12) for a transition band of 0.05 of the
// sample rate: passband to 0.45, stopband from 0.55 of the Nyquist frequency.
HalfbandDesign designHalfband(int count) noexcept;

namespace halfband_detail
{

// The smallest even count whose response stays at or below -70 dB in the stopband and within
// 0.05 dB in the passband; the 12-coefficient design when none does.
HalfbandDesign chooseDesign() noexcept;

} // namespace halfband_detail

// The one design every 2x and 4x resampling stage uses. Each unit that includes this header
// carries a guarded initialiser; the first to run computes the design, before any audio runs,
// and it is read-only afterwards.
inline const HalfbandDesign kHalfbandDesign = halfband_detail::chooseDesign();

} // namespace zavrin
