#pragma once

// The percussion layer that fires a one-shot with every synth note. For now it only takes the
// triggers and the sample rate and plays nothing; the one-shots, their choice, variation, panning
// and level arrive with the percussion sounds.

#include "engine/core/TickRecords.h"

#include <cstdint>

namespace zavrin
{

class PercussionVoicePool
{
public:
    static constexpr int kVoiceCapacity = 144;

    void prepare(double sampleRate) noexcept;

    // Queues one hit for a note; `gainVelocity` is the velocity times the chord-size gain.
    void trigger(float note, float gainVelocity, int lane, float random, bool pingPongSide,
                 std::uint32_t chordSerial, std::uint32_t noteSerial, int polyphony) noexcept;

    // Adds the hits to left/right and, when given, to the percussion buffers.
    void render(float* left, float* right, int numSamples, const VoiceParams& params, float* percussionLeft,
                float* percussionRight) noexcept;

    std::uint32_t rngState = 0x70657263u; // "perc"
    float sampleRate = 48000.0f;
    std::int32_t crossfadeSamples = 192;
    std::int32_t voiceCount = 96;
};

} // namespace zavrin
