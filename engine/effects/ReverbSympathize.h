#pragma once

#include "engine/chords/HarmonyAnalysis.h"
#include "engine/effects/SympatheticFilterBanks.h"

#include <array>
#include <vector>

namespace zavrin
{

// The reverb's chord-tuned stage settings for one control tick.
struct ReverbSympathySettings
{
    bool enabled = false;
    float tensionDepth = 0.8f;
    float consonanceDepth = 0.3f;
    float diffusionDepth = 0.7f;
    float shelfDepth = 0.65f;
    float characterDepth = 1.0f;
    float makeupDb = 2.4f;
};

// Makes the reverb follow the held chord: tense chords get a darker, shorter, less diffused
// reverb, consonant ones a brighter and more diffused one. From the chord's tension and register
// it derives an extra diffusion of the reverb input (short allpasses), gains for the early and
// late parts, a shift of the character, a high shelf on the wet signal and a makeup gain, all
// faded in and out over 20 ms.
struct ReverbSympathize
{
    static constexpr int kAllpasses = 8; // L1..L4, R1..R4

    struct Ramp
    {
        float current = 1.0f;
        float target = 1.0f;
        float step = 0.0f;
    };

    std::vector<float> allpassBuffer;
    std::array<int, kAllpasses> allpassLengths{};
    std::array<int, kAllpasses> allpassOffsets{};
    std::array<int, kAllpasses> allpassPositions{};
    sympathetic::SvfShelf<true> shelfL;
    sympathetic::SvfShelf<true> shelfR;
    double sampleRate = 48000.0;
    int tickLength = 32;
    float analysisSmoothing = 0.0f;
    float fadeRate = 1.0f / 30.0f;
    float amount = 0.0f;
    int holdCount = 0;
    int holdTicks = 55;
    bool analysisSeen = false;
    float tension = 0.0f;
    float registerPosition = 0.5f;
    float allpassCoefficient = 0.25f;
    Ramp tailGain;                     // A: the late part
    Ramp earlyGain;                    // B: the early part
    Ramp makeupGain;                   // C: after the shelf
    Ramp diffuseMix{0.0f, 0.0f, 0.0f}; // D: share of the diffused input
    float characterOffset = 0.0f;

    // Allocates; never call it while audio runs.
    void prepare(double rate, int tickLength);
    // Silences the buffers, shelves and ramps; the fade amount and the hold count stay.
    void clear() noexcept;
    void setTick(const ReverbSympathySettings& settings, const HarmonyAnalysis& analysis) noexcept;
    bool isAudible() const noexcept { return amount > 0.0f || holdCount > 0; }
    void diffuse(float& left, float& right) noexcept;
    // diffuse on `count` (at most kMaxRun) samples in a row, in place; the same floats and state
    // as calling diffuse and advanceRamps once per sample, but diffuseMix is left where it was (the
    // caller's advanceRamps still moves it on).
    static constexpr int kMaxRun = 64;
    void diffuseRun(float* left, float* right, int count) noexcept;
    // In the header so that the reverb's per-sample loop runs them without a call.
    void shape(float& left, float& right) noexcept
    {
        left = shelfL.process(left) * makeupGain.current;
        right = shelfR.process(right) * makeupGain.current;
    }
    void advanceRamps() noexcept
    {
        tailGain.current += tailGain.step;
        earlyGain.current += earlyGain.step;
        makeupGain.current += makeupGain.step;
        diffuseMix.current += diffuseMix.step;
    }
};

} // namespace zavrin
