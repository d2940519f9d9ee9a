#pragma once

#include "engine/core/ParamRegistry.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace zavrin
{

// The engine's glide store of all parameters. A change glides linearly from wherever the value is
// to the new target over `rampSamples` (20 ms once prepared).
//
// The host's parameter listener writes targets from whichever thread the host uses, and writes the
// other three arrays too for a parameter that must not glide, while the audio thread advances the
// glides; every entry is therefore an atomic float used with relaxed order. A tick reads whatever
// values are there.
//
// Values from outside are checked before they are stored: a value that is not finite is refused (the
// parameter keeps its last good value, so one bad write cannot poison every later block) and any other
// is clamped to the parameter's registry range.
//
// An immediate set must jump even while the audio thread is in the middle of a glide step of the same
// parameter, whose end would otherwise store the old glide's value over the jump. So an immediate set
// also leaves its value in `immediate` and then bumps the parameter's `immediateSerial` (release
// order); the advancing thread compares the serial with the last one it consumed (acquire order) at
// the start of every advance and, on a change, starts from the immediate value with no glide. The
// worst a race can do is let readers see the old value until that next advance; the jump is never
// turned into a glide.
struct SmoothedParamBank
{
    static_assert(std::atomic<float>::is_always_lock_free);
    static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

    std::array<std::atomic<float>, kParamCount> target{};     // the value last set
    std::array<std::atomic<float>, kParamCount> current{};    // the value in use
    std::array<std::atomic<float>, kParamCount> lastTarget{}; // the target the running glide started for
    std::array<std::atomic<float>, kParamCount> step{};      // change of `current` per sample; 0 when settled
    std::array<std::atomic<float>, kParamCount> immediate{}; // the last immediate value
    std::array<std::atomic<std::uint32_t>, kParamCount> immediateSerial{}; // bumped by each immediate set
    std::array<std::uint32_t, kParamCount> consumedSerial{}; // the advancing thread's own: serials taken
    float rampSamples = 1.0f;

    // Bumped (release order) after every value a setter stores, so that the advancing thread can tell
    // at one load that nothing new arrived since it last looked.
    std::atomic<std::uint32_t> writeSerial{0};
    // The advancing thread's own: an advanceAllBut that found every parameter but `restSkipped`
    // settled leaves `atRest` set with the write serial it read first; while that serial holds, the
    // next one has nothing to do (the full pass would only store steps of 0 that are 0 already).
    // Tests switch `restShortcut` off to compare with the full pass.
    bool restShortcut = true;
    bool atRest = false;
    ParamID restSkipped = ParamID::masterVolume;
    std::uint32_t restSerial = 0;

    // Glide length for a sample rate: max(1, 20 ms); a rate that is not a positive finite number
    // counts as 48 kHz.
    void prepare(double sampleRate) noexcept;

    // Moves only the target; the next advance starts a glide towards it. A value that is not finite
    // is refused; any other is clamped to the registry range.
    void setTarget(ParamID id, float value) noexcept;
    // Takes a value at once: target, current and last target, with no glide running. Refused and
    // clamped like setTarget.
    void setImmediate(ParamID id, float value) noexcept;

    // Runs the glide of one parameter, or of all of them, for a number of samples. Only one thread
    // advances (the audio thread, or the message thread while it holds the engine lock).
    void advance(ParamID id, int samples) noexcept;
    void advanceAll(int samples) noexcept;
    // advance() for every parameter except `skipped`.
    void advanceAllBut(ParamID skipped, int samples) noexcept;

    float targetValue(ParamID id) const noexcept
    {
        return validIndex(id) ? target[static_cast<std::size_t>(id)].load(std::memory_order_relaxed) : 0.0f;
    }
    float currentValue(ParamID id) const noexcept
    {
        return validIndex(id) ? current[static_cast<std::size_t>(id)].load(std::memory_order_relaxed) : 0.0f;
    }
    // Whether a parameter sits at its target with no new value waiting: advancing it changes
    // nothing, so its current value holds for as long as no new value arrives.
    bool settled(ParamID id) const noexcept;

    static bool validIndex(ParamID id) noexcept
    {
        return static_cast<std::uint32_t>(id) < static_cast<std::uint32_t>(kParamCount);
    }
};

} // namespace zavrin
