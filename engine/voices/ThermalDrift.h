#pragma once

// A slow random pitch wander: uniform white noise through two cascaded one-pole lowpasses, updated
// 200 times per second and scaled to a standard deviation of 1/3, so that it stays within -1..1
// nearly always (and is clamped there). Each source of each voice owns one, with its own seed and
// rate between 0.015 and 0.04 Hz.

#include <cstdint>

namespace zavrin
{

struct ThermalDrift
{
    static constexpr std::uint32_t kUpdatesPerSecond = 200;

    std::uint32_t state = 0x9E3779B9u;
    std::int32_t sampleRate = 48000;
    float inverseSampleRate = 1.0f / 48000.0f;
    std::uint32_t counter = 0; // advances 200 per sample; an update falls when it reaches sampleRate
    float coefficient = 0.0f;
    float normalisation = 1.0f;
    float stage1 = 0.0f;
    float stage2 = 0.0f;
    float previous = 0.0f;
    float current = 0.0f;

    // Seeds the noise and lets it settle, so a voice starts mid-wander rather than at 0. A sample
    // rate that is not positive counts as 48000.
    void prepare(double rate, std::uint32_t seed, float frequencyHz) noexcept;

    // One update of the filtered noise: current moves into previous, and a new current is drawn.
    void update() noexcept;

    // Samples from now until the next update falls (at least 1).
    std::uint32_t samplesToNextUpdate() const noexcept
    {
        const auto rate = static_cast<std::uint32_t>(sampleRate);
        if (counter >= rate)
            return 1;
        return (rate - counter + kUpdatesPerSecond - 1) / kUpdatesPerSecond;
    }

private:
    void stepNoise() noexcept;
    float output() const noexcept;
};

} // namespace zavrin
