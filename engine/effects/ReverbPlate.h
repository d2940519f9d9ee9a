#pragma once

#include "engine/effects/ReverbAllpass.h"
#include "engine/effects/ReverbBiquad.h"
#include "engine/effects/ReverbLateNetwork.h"
#include "engine/effects/ReverbPredelay.h"

#include <array>
#include <cstddef>
#include <vector>

namespace zavrin
{

// Decay-time corrections of the late network, 5 entries over 4 x decay.
inline constexpr std::array<float, 5> kReverbPlateLateT60Correction = {0.97f, 0.96f, 0.97f, 0.94f, 0.76f};
// Output trim in dB, 7 entries over 6 x decay.
inline constexpr std::array<float, 7> kReverbPlateWetTrimDb = {-2.5f, -1.2f, -0.2f, 0.8f, 1.9f, 3.2f, 4.7f};
// Decay times (s) at which the band ratios below are given.
inline constexpr std::array<float, 3> kReverbPlateRatioT60 = {0.88f, 1.74f, 4.71f};
inline constexpr std::array<float, 3> kReverbPlateBassRatio = {0.95f, 1.07f, 1.17f};
inline constexpr std::array<float, 3> kReverbPlateHighRatio = {0.84f, 0.64f, 0.45f};

// A dense, bright plate: a tapped predelay gives ten early reflections and twelve feeds of the
// late network, each path diffused by Schroeder allpasses, with fixed input and output
// equalisers. The two channels never mix inside the plate. One control, the decay (0 longest,
// 1 shortest), sets the decay time from about 4.85 s to 0.53 s, the band ratios and a wet trim.
struct ReverbPlate
{
    static constexpr int kEarlyTaps = 10;
    static constexpr int kLateTaps = 12;
    static constexpr int kEarlyDiffusers = 6;
    static constexpr int kLateDiffusers = 4;

    float sampleRate = 48000.0f;
    ReverbPredelay predelay;
    std::vector<float> allpassStorage;
    int tickCountdown = 0;
    bool rampsPrimed = false;
    float wetGain = 1.0f;
    float wetGainStep = 0.0f;
    std::array<float, kEarlyTaps> earlyGains{};
    std::array<float, kLateTaps> lateGains{};
    std::array<float, kEarlyTaps> earlyTapsL{};
    std::array<float, kEarlyTaps> earlyTapsR{};
    std::array<float, kLateTaps> lateTapsL{};
    std::array<float, kLateTaps> lateTapsR{};
    std::array<ReverbAllpass, kEarlyDiffusers> earlyDiffusersL{};
    std::array<ReverbAllpass, kEarlyDiffusers> earlyDiffusersR{};
    std::array<ReverbAllpass, kLateDiffusers> lateDiffusersL{};
    std::array<ReverbAllpass, kLateDiffusers> lateDiffusersR{};
    std::array<ReverbBiquad, 2> inputHighpass{};
    std::array<ReverbBiquad, 2> inputBell{};
    std::array<ReverbBiquad, 2> inputLowpass{};
    std::array<ReverbBiquad, 2> outputLowBell{};
    std::array<ReverbBiquad, 2> outputMidBell{};
    ReverbLateNetwork late;
    ReverbLateNetwork::Settings lateSettings; // the settings of the last control tick

    // Allocates; never call it while audio runs.
    void prepare(double rate);
    void reset() noexcept;
    // decay = 1 - character; gainE and gainX scale the early and the late part.
    void process(float inL, float inR, float decay, float& outL, float& outR, float gainE,
                 float gainX) noexcept;
    void controlTick(float decay) noexcept;
};

} // namespace zavrin
