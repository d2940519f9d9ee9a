#pragma once

#include <algorithm>
#include <array>

namespace zavrin
{

// A stereo-linked, tempo-synced dynamics stage. Its gain follows the difference between a fast
// peak envelope and a slower level that trails it: a rise faster than the trailing level is pulled
// down (by at most 18 dB), a fall is lifted (by at most 6 dB), so notes are shaped in time with
// the tempo. Coefficients are recomputed only when a control or the tempo changes.
struct CompressorFx
{
    // Release lengths in beats, chosen by the Comp Release control.
    static constexpr std::array<float, 6> kBeatsPerDivision = {0.125f, 0.25f,       1.0f / 3.0f,
                                                               0.5f,   2.0f / 3.0f, 1.0f};
    // The largest cut, exactly -18 dB, held for any deeper gain change.
    static constexpr float kFloorGain = 0.12589255f;

    float sampleRate = 48000.0f;
    float envelope = 0.0f;
    float lastAttack = -1.0f; // -1: not computed yet
    float lastRelease = -1.0f;
    double lastBpm = -1.0;
    float attackCoef = 1.0f;
    float releaseCoef = 1.0f;
    float slowLevel = 0.0f;
    float slowRiseCoef = 0.0f;
    float slowFallCoef = 0.0f;
    int holdCounter = 0;
    int holdSamples = 0;
    float lastReduction = -1.0f;
    float thresholdDb = -6.0f;
    float ratio = 1.0f;
    float kneeDb = 10.0f;
    float depth = 1.0f;
    // Levels below this give a gain curve of exactly 0 dB (see curveDb); 0 when unknown.
    float quietBelow = 0.0f;

    // New rate, cleared envelopes, every coefficient computed again on the next sample.
    void prepare(double newSampleRate) noexcept;

    // The same as prepare, keeping the rate: the stage starts clean when it is switched on.
    void reset() noexcept;

    // One stereo sample in place; attack, release and reduction are the 0..1 controls.
    void processSample(float& left, float& right, float attack, float release, float reduction,
                       double bpm) noexcept;

    // `count` samples in place with constant controls; the same result and state as processSample
    // on each, bit for bit. The envelopes stay in registers for the run.
    void processBlock(float* left, float* right, int count, float attack, float release, float reduction,
                      double bpm) noexcept;

    // `count` samples in place whose every value is a zero of either sign, with constant
    // controls; the same result and state as processSample on each, bit for bit. Once the envelope
    // is at zero the rest of the run only holds the trailing level.
    void processSilence(float* left, float* right, int count, float attack, float release, float reduction,
                        double bpm) noexcept;

    // The gain curve in dB for a level, with the current threshold, ratio and knee.
    float curveDb(float level) const noexcept;
    // curveDb, skipping the logarithm for a level clearly below the knee (the same float).
    float curveDbFast(float level) const noexcept
    {
        return std::max(level, 0.000001f) < quietBelow ? 0.0f : curveDb(level);
    }
    // The level bound under which curveDb is 0 for the current threshold and knee.
    void updateQuietBound() noexcept;
    void followLevels(float left, float right, float& env, float& slow, int& hold) const noexcept;
    bool keepsSilence(float env, float slow, float left, float right) const noexcept;
    float gainFor(float env, float slow) const noexcept;
};

} // namespace zavrin
