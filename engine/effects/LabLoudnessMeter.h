#pragma once

#include "engine/effects/KWeighting.h"
#include "engine/effects/TrapezoidalSvf.h"

#include <array>

namespace zavrin
{

// Loudness in LUFS of a stereo signal (K-weighted mean square over 32-sample blocks, summed over a
// momentary window of 0.4 s and a short-term window of 3 s), and the level of a band around
// 5.7 kHz over the momentary window. The windows slide with running sums and live in fixed arrays
// sized for 192 kHz, so nothing is allocated.
struct LabLoudnessMeter
{
    static constexpr int kBlockLength = 32;
    static constexpr double kMaxSampleRate = 192000.0;
    static constexpr int kMaxShortTermBlocks = 18000; // 3 s of blocks at 192 kHz
    static constexpr int kMaxMomentaryBlocks = 2400;  // 0.4 s of blocks at 192 kHz
    static constexpr float kFloor = -120.0f;

    // A biquad in double precision, a0 normalised to 1.
    using Biquad = KWeightingBiquad;

    // The two states of the transposed direct form II.
    struct BiquadState
    {
        double s1 = 0.0;
        double s2 = 0.0;
    };

    double sampleRate = 48000.0; // at most 192000
    int momentaryBlocks = 600;
    int shortTermBlocks = 4500;

    Biquad preFilter; // the K-weighting high shelf
    Biquad rlbFilter; // the K-weighting high-pass
    std::array<BiquadState, 2> preState{};
    std::array<BiquadState, 2> rlbState{};

    sympathetic::SvfCoefficients bandFilter{0.7072136f, 0.0f, 0.0f, 0.0f};
    std::array<sympathetic::SvfState, 2> bandState{};

    std::array<float, kMaxShortTermBlocks + 1> blockEnergies{};
    std::array<float, kMaxMomentaryBlocks + 1> bandEnergies{};
    int blockIndex = 0;
    int bandIndex = 0;
    int blocksSeen = 0;

    int blockSamples = 0;
    double blockEnergy = 0.0;
    double blockBandEnergy = 0.0;

    double momentarySum = 0.0;
    double shortTermSum = 0.0;
    double bandSum = 0.0;

    float momentaryLufs = kFloor;
    float shortTermLufs = kFloor;
    float bandDb = kFloor;

    LabLoudnessMeter() noexcept { prepare(48000.0); }

    // New rate (limited to 192 kHz), coefficients and a cleared meter.
    void prepare(double newSampleRate) noexcept;

    // Clears filters, windows and results; the rate and coefficients stay.
    void reset() noexcept;

    void process(const float* left, const float* right, int count) noexcept;

    // Closes a block of 32 samples and updates the results; called by process.
    void endTick() noexcept;
};

} // namespace zavrin
