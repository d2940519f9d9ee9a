#pragma once

// The percussion layer: every note the synthesiser starts (and every percussion-only phrase step)
// triggers one pool voice, which plays the selected percussion sound with a per-hit vintage
// variation, pans it like its synth note and mixes it into the synth output and the percussion
// buffers. Hits are never released; each plays out its decay window.
//
// Everything is fixed-size storage inside the pool: nothing allocates, locks or waits. `trigger`
// also runs on the message thread while the engine lock is held.

#include "engine/core/TickRecords.h"
#include "engine/voices/PercussionOneShot.h"

#include <array>
#include <cstdint>

namespace zavrin
{

struct PercussionVoice
{
    PercussionOneShot main;
    PercussionOneShot pair;           // the second hit of the Pair panning mode
    std::uint8_t pairMode = 0;        // 0 normal panning, 1 main and pair panned apart, 2 centred
    std::array<float, 2> variation{}; // the drawn cents and shelf dB
    float cornerPick = 4000.0f;       // the drawn corner position, 2000..6000
    bool pending = false;             // the hit starts at the voice's next render
    std::array<float, 4> panGains{};  // main left, main right, pair left, pair right
    bool panReady = false;
    // The pan gains the hit glides to, and the spread mode and width they were worked out for;
    // worked out again when a hit starts or the spread controls change.
    std::array<float, 4> panTargetGains{};
    std::array<float, 2> panTargetSpread{};
    bool panTargetsKnown = false;
    bool hasOutput = false;
    bool declickArmed = false;
    std::int32_t declickRemaining = 0;
    std::array<float, 2> lastOutput{};
    std::array<float, 2> declickOffset{};

    // The trigger's arguments.
    float gainVelocity = 0.0f;
    std::int32_t lane = 0;
    std::int32_t polyphony = 4;
    float random = 0.0f;
    bool pingPongSide = false;
    float note = 60.0f;
    std::uint32_t chordSerial = 0;
    std::uint32_t noteSerial = 0;
};

class PercussionVoicePool
{
public:
    static constexpr int kVoiceSlots = 144;
    static constexpr int kMaxBlock = 8192;
    static constexpr int kTakeCounters = 32;
    // The hits render, and mix in, this many samples at a time.
    static constexpr int kChunk = 64;

    PercussionVoicePool() = default;
    PercussionVoicePool(const PercussionVoicePool&) = delete;
    PercussionVoicePool& operator=(const PercussionVoicePool&) = delete;

    // Sets the rate and silences every voice; the per-hit variation and the take counters restart,
    // so a performance renders the same after every preparation.
    void prepare(double sampleRate) noexcept;

    // Queues one hit; `gainVelocity` is the velocity times the chord-size gain. A free voice is
    // taken, else the one with the oldest note, which is declicked into the new hit.
    void trigger(float note, float gainVelocity, int lane, float random, bool pingPongSide,
                 std::uint32_t chordSerial, std::uint32_t noteSerial, int polyphony) noexcept;

    // Adds the hits to left/right and, when given, to the percussion buffers.
    void render(float* left, float* right, int numSamples, const VoiceParams& params, float* percussionLeft,
                float* percussionRight) noexcept;

    // Any one-shot sounding, or a declick pending or running. Asked twice of every busy voice in
    // every block, so kept where the render can inline it.
    static bool isVoiceActive(const PercussionVoice& voice) noexcept
    {
        return voice.declickArmed || voice.declickRemaining > 0 || voice.main.isSounding() ||
               voice.pair.isSounding();
    }

    std::array<std::uint8_t, kTakeCounters> nextTake{};
    std::uint32_t rngState = 0x70657263u;
    std::int32_t brightStreak = 0;
    float sampleRate = 48000.0f;
    std::int32_t crossfadeSamples = 192;
    std::int32_t voiceCount = 96;
    std::array<PercussionVoice, kVoiceSlots> voices{};
    // One past the last slot that may be pending or active: the slots above it are idle and only a
    // trigger wakes one, so a render never looks at them (most of the 144 are idle most of the time).
    std::int32_t busyEnd = 0;
    float gateLevel = 1.0f;
    float smoothingCoefficient = 0.0f;
    float snapThreshold = 0.0001f;
    float smoothedVolume = 0.0f;
    bool volumeReady = false;
    std::array<float, kMaxBlock> volumeBuffer{};
    // The fade gains the hits share.
    PercussionDecayTables decayTables;
    // Recordings render side by side in lanes (PercussionOneShot::renderRecordingLanes); off, each
    // hit renders on its own. Both give the same floats.
    bool hitLanes = true;
    // One chunk of every sounding voice's hits (main, pair), before the mix.
    std::array<std::array<float, kChunk>, 2 * kVoiceSlots> hitChunks{};

private:
    // What a block's mix of one voice needs besides the voice.
    struct BlockMix
    {
        float* left;
        float* right;
        float* percussionLeft;
        float* percussionRight;
        float volumeTarget;
        bool volumeMoving;
        bool gateSteady;
        float gateTarget;
        float gateStep;
    };
    // A voice sounding in this block, in slot order.
    struct Playing
    {
        std::int32_t slot;
        bool panGliding;
        bool withPair;
    };

    void renderBlock(float* left, float* right, int n, const VoiceParams& params, float* percussionLeft,
                     float* percussionRight) noexcept;
    // Renders m samples of each playing voice's hits into hitChunks (2 p for the main hit, 2 p + 1
    // for the pair), the recordings that can side by side in lanes.
    void renderHitChunks(const Playing* playing, int count, int m, float decay) noexcept;
    // Pans, gains and declicks one voice's chunk into the outputs from `start`.
    void mixChunk(PercussionVoice& voice, const Playing& playing, const BlockMix& mix, const float* mainChunk,
                  const float* pairChunk, int start, int m) noexcept;
    void startHit(PercussionVoice& voice, const VoiceParams& params) noexcept;
    std::array<float, 4> panTargets(const PercussionVoice& voice, const VoiceParams& params) const noexcept;
};

} // namespace zavrin
