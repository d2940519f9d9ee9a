#pragma once

#include "engine/core/ParamRegistry.h"

#include <array>
#include <atomic>

namespace zavrin
{

// The engine's glide store of all parameters. A change glides linearly from wherever the value is
// to the new target over `rampSamples` (20 ms once prepared).
//
// The host's parameter listener writes targets from whichever thread the host uses, and writes the
// other three arrays too for a parameter that must not glide, while the audio thread advances the
// glides; every entry is therefore an atomic float used with relaxed order. A tick reads whatever
// values are there.
struct SmoothedParamBank
{
    static_assert(std::atomic<float>::is_always_lock_free);

    std::array<std::atomic<float>, kParamCount> target{};     // the value last set
    std::array<std::atomic<float>, kParamCount> current{};    // the value in use
    std::array<std::atomic<float>, kParamCount> lastTarget{}; // the target the running glide started for
    std::array<std::atomic<float>, kParamCount> step{}; // change of `current` per sample; 0 when settled
    float rampSamples = 1.0f;

    // Glide length for a sample rate: max(1, 20 ms).
    void prepare(double sampleRate) noexcept;

    // Moves only the target; the next advance starts a glide towards it.
    void setTarget(ParamID id, float value) noexcept;
    // Takes a value at once: target, current and last target, with no glide running.
    void setImmediate(ParamID id, float value) noexcept;

    // Runs the glide of one parameter, or of all of them, for a number of samples.
    void advance(ParamID id, int samples) noexcept;
    void advanceAll(int samples) noexcept;

    float targetValue(ParamID id) const noexcept;
    float currentValue(ParamID id) const noexcept;
};

} // namespace zavrin
