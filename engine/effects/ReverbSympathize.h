#pragma once

#include "engine/chords/HarmonyAnalysis.h"
#include "engine/effects/SympatheticFilterBanks.h"

#include "engine/core/FloatLanes.h"

#include <array>
#include <bit>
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

    // The two shelves side by side, the left in lane 0 and the right in lane 1, each lane doing
    // exactly what its shelf's process() does. While `shelvesInLanes` holds (both shelves active
    // after a tick), the lanes' states and output mixes are the live ones: setTick and clear give
    // them back to the shelves before anything else touches them. Tests switch `useLanes` off to
    // compare.
    struct ShelfLanes
    {
        FloatLanes a1{}, a2{}, a3{};
        FloatLanes s1{}, s2{};
        FloatLanes m0{}, m1{}, m2{};
        FloatLanes step0{}, step1{}, step2{};
    };
    bool useLanes = true;
    bool shelvesInLanes = false;
    ShelfLanes shelfLanes;
    // The shelves' coefficients, states and mixes into the lanes, and the states and mixes back
    // (nothing when the lanes do not hold them).
    void takeShelfLanes() noexcept;
    void giveShelfLanes() noexcept;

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
        if (shelvesInLanes)
        {
            ShelfLanes& l = shelfLanes;
            // svfStep and the shelf's mix, with the flush of tiny states (a NaN passes) on the bits.
            const auto flush = [](FloatLanes v) noexcept
            {
                const auto bits = std::bit_cast<IntLanes>(v);
                const IntLanes tiny = std::bit_cast<FloatLanes>(bits & 0x7fffffff) < 1e-20f;
                return std::bit_cast<FloatLanes>(bits & ~tiny);
            };
            const FloatLanes x{left, right, 0.0f, 0.0f};
            const FloatLanes s1 = l.s1;
            const FloatLanes s2 = l.s2;
            const FloatLanes d = x - s2;
            const FloatLanes bp = l.a1 * s1 + l.a2 * d;
            const FloatLanes lp = s2 + l.a2 * s1 + l.a3 * d;
            l.s1 = flush(2.0f * bp - s1);
            l.s2 = flush(2.0f * lp - s2);
            const FloatLanes y = l.m0 * x + l.m1 * bp + l.m2 * lp;
            l.m0 += l.step0;
            l.m1 += l.step1;
            l.m2 += l.step2;
            left = y[0] * makeupGain.current;
            right = y[1] * makeupGain.current;
            return;
        }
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
