#pragma once

// The effects' names for the shared state-variable filter, and their tiny-value flush.

#include "engine/core/StateVariableFilter.h"

#include <cmath>

namespace zavrin::sympathetic
{

// Damping of a Butterworth (Q = 1/sqrt 2) response.
inline constexpr float kButterworthK = 1.4142135f;

// Below this a filter or delay state is taken for silence and set to 0, so that a decaying tail
// never reaches the subnormal range.
inline constexpr float kStateFloor = 1e-20f;

inline float flushTiny(float value) noexcept
{
    return std::fabs(value) < kStateFloor ? 0.0f : value;
}

using zavrin::SvfCoefficients;
using zavrin::svfCoefficients;
using zavrin::svfCoefficientsAt;
using zavrin::svfHighpass;
using zavrin::SvfOutput;
using zavrin::SvfState;
using zavrin::svfStep;

} // namespace zavrin::sympathetic
