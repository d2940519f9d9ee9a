#pragma once

#include "engine/chords/HarmonyAnalysis.h"
#include "engine/effects/LoudnessMatch.h"
#include "engine/effects/TickRamp.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zavrin
{

// The splinter's settings for one control tick.
struct SplinterSettings
{
    bool on = false;
    float grain = 0.5f;    // grain length: 100 ms at 0 down to 5 ms at 1
    float spread = 0.3f;   // grains per grain length, scatter in time and in pitch
    float mix = 0.5f;      // wet amount
    bool tuned = false;    // snap pitches to the chord and fire clusters on onsets and the step grid
    float snap = 0.5f;     // chance that a grain's pitch snaps to the chord
    float clusters = 0.5f; // chance of a cluster on an onset or a grid point
    float gainDb = 0.0f;   // output gain
};

// A granular stage: it records the last half second of its input and plays short Hann-windowed
// grains back from it at random pitch shifts. Tuned, the shifts snap to the intervals under which
// the held chord maps onto itself, and clusters of grains fire on note onsets and on a grid taken
// from the phrase step. All randomness comes from one xorshift generator that restarts from a
// fixed seed on every activation, so the same input always gives the same output.
struct SplinterFx
{
    static constexpr int kGrainSlots = 12;
    static constexpr int kWindowLength = 2048;
    static constexpr std::uint32_t kSeed = 0x9e3779b9u;

    struct Grain
    {
        bool active = false;
        double position = 0.0; // absolute sample index into the capture
        float ratio = 1.0f;    // read speed
        int length = 0;        // samples
        int age = 0;
    };

    double sampleRate = 48000.0;
    int tickLength = 32;
    int bufferLength = 24064;
    std::vector<float> captureLeft;
    std::vector<float> captureRight;
    std::int64_t written = 0; // samples captured; the ring index is written mod bufferLength
    std::array<float, kWindowLength + 1> window{};
    std::array<Grain, kGrainSlots> grains{};
    int activeGrains = 0;
    std::uint32_t activeSlots = 0u; // bit i set while grains[i] plays
    std::uint32_t rngState = kSeed;

    bool active = false; // the rack runs processSample only while this holds
    bool asleep = false;
    int silentCount = 0;
    int sleepAfter = 24000;

    HarmonyAnalysis analysis; // the last valid analysis
    HarmonyTiming timing;     // of the last frame
    std::uint32_t onsetCounter = 0;
    bool onsetPrimed = false;
    int sinceOnset = 0;
    int lastGridIndex = -1;
    double lastGridPosition = 0.0;

    float fadeStep = 32.0f / 48000.0f / 0.02f;
    float settingsCoef = 0.0f;
    float tunedFade = 0.0f;
    float smoothedGrain = 0.5f;
    float smoothedSpread = 0.3f;
    float smoothedSnap = 0.5f;
    float smoothedClusters = 0.5f;
    int grainLength = 1073;
    float overlap = 4.3f;
    float scatter = 1440.0f;
    float pitchSpread = 1.08f; // semitones
    float norm = 1.0f;
    float snapChance = 0.0f;
    float clusterChance = 0.0f;
    float spawnTimer = 1.0f;

    TickRamp onFade;
    TickRamp mixRamp;
    TickRamp gainRamp{1.0f, 1.0f, 0.0f};
    LoudnessMatch loudness; // -6 .. 0 dB

    SplinterFx() { prepare(48000.0, 32); }

    // Sizes the capture rings (the only allocation) and leaves the stage inactive.
    void prepare(double newSampleRate, int newTickLength);

    // Empties the capture and the grains and restarts the generator from its seed.
    void clearState() noexcept;

    // Once per control tick, at its start.
    void setTick(const SplinterSettings& settings, const HarmonyFrame& frame,
                 const HarmonyAnalysis& passed) noexcept;

    // One stereo sample in place; called only while `active`.
    void processSample(float& left, float& right) noexcept;

    // `count` samples in place, the same result and state as processSample on each, bit for bit;
    // does nothing while inactive. A piece's clocks, capture and spawns run first, then each grain
    // over the samples it plays, then the outputs.
    void processBlock(float* left, float* right, int count) noexcept;

    // `count` samples in place whose every value is a zero of either sign; the same result and
    // state as processSample on each. Asleep, only the ramps move and the zeros pass unchanged.
    void processSilence(float* left, float* right, int count) noexcept;

    // Starts a grain reading `offset` samples behind the newest, when a slot is free and enough
    // has been recorded.
    void spawn(float offset) noexcept;

    // Fires clusters on a new onset or a new point of the step grid, by chance.
    void spawnClusters(const HarmonyFrame& frame) noexcept;

    // The capture rings read at `position` (an absolute sample index, at least 0), between its two
    // neighbouring slots; the slot after the ring's last is its first.
    void readCapture(double position, float& left, float& right) const noexcept
    {
        const double base = std::floor(position);
        const float fraction = static_cast<float>(position - base);
        // The index is never negative, so the next one wraps by a comparison instead of a division.
        const auto i0 = static_cast<std::size_t>(static_cast<std::int64_t>(base) % bufferLength);
        const std::size_t i1 = i0 + 1 == static_cast<std::size_t>(bufferLength) ? 0 : i0 + 1;
        left = captureLeft[i0] + (captureLeft[i1] - captureLeft[i0]) * fraction;
        right = captureRight[i0] + (captureRight[i1] - captureRight[i0]) * fraction;
    }

    // A uniform value in 0 <= u < 1.
    float draw() noexcept;

    // The shift of the analysis nearest to `semitones` (the earlier one on a tie); `semitones`
    // itself when the analysis has none.
    static float snapToShift(float semitones, const HarmonyAnalysis& analysis) noexcept;

private:
    static constexpr int kPiece = 64;
    void processPiece(float* left, float* right, int n) noexcept;
};

} // namespace zavrin
