#pragma once

#include "engine/core/HalfbandFilter.h"
#include "engine/effects/TrapezoidalSvf.h"

#include <array>

namespace zavrin
{

// Colours the whole output like a tape machine: treble pre-emphasis, an oversampled soft
// saturation curve with a small bias, the exact inverse de-emphasis, and a tape-like low end (a
// steep cut below about 23 Hz, a small bump at 35 Hz, a small dip at 100 Hz). A switch fades it
// in and out over 20 ms.
struct TapeFx
{
    struct Channel
    {
        float preInPrevious = 0.0f;
        float preOutPrevious = 0.0f;
        float deInPrevious = 0.0f;
        float deOutPrevious = 0.0f;
        HalfbandInterpolator firstInterpolator;
        HalfbandDecimator firstDecimator;
        HalfbandInterpolator secondInterpolator; // 4x only
        HalfbandDecimator secondDecimator;       // 4x only
        sympathetic::SvfCoefficients antiAlias{sympathetic::kButterworthK, 0.0f, 0.0f, 0.0f};
        sympathetic::SvfState antiAliasState;
        sympathetic::SvfCoefficients lowCut{1.1764705f, 0.0f, 0.0f, 0.0f};
        sympathetic::SvfState lowCutState;
        sympathetic::SvfCoefficients bump{0.54640675f, 0.0f, 0.0f, 0.0f};
        sympathetic::SvfState bumpState;
        sympathetic::SvfCoefficients dip{1.0715193f, 0.0f, 0.0f, 0.0f};
        sympathetic::SvfState dipState;

        void clearState() noexcept;
    };

    // The first-order treble shelf of the emphasis, +6 dB at the top, 0 dB at DC.
    struct Emphasis
    {
        float b0 = 1.0f;
        float b1 = 0.0f;
        float a1 = 0.0f;
        float inverseB0 = 1.0f;
    };

    std::array<Channel, 2> channels;
    bool fourTimes = true;
    bool running = false;
    float fade = 0.0f;
    float fadeStep = 1.0f / 960.0f;
    int silentSamples = 0;
    int silenceLimit = 24000;
    int quietSamples = 0;
    int quietLimit = 96;
    bool silenced = false;
    // Silence costs little: a parked, fully-on stage hands a stretch of silence straight back as
    // +0 (what the per-sample work gives). Tests switch it off to compare.
    bool skipSilence = true;
    // The 4x machine runs in code built for the AVX instruction set where the processor has it: the
    // same operations on the same lanes (no fused multiply-add), in fewer instructions. Tests switch
    // it off to compare.
    bool wideInstructions = true;
    Emphasis emphasis;
    float bumpGain = 0.23026884f;
    float dipGain = -0.12903641f;
    float curveOffset = 0.045881663f; // the curve's output at zero input
    float curveGain = 1.7298476f;     // restores a small-signal gain of 1

    TapeFx() noexcept { prepare(48000.0); }

    void prepare(double sampleRate) noexcept;

    // Processes both buffers in place; `on` is the stage's switch.
    void process(float* left, float* right, int count, bool on) noexcept;

    // One sample of one channel, without the fade.
    float tapeChannel(Channel& ch, float x) noexcept;

    template <int Factor>
    float oversampledCurve(Channel& ch, float y) noexcept;

    // The saturation curve of one oversampled sample, before the offset is taken out.
    static float curve(float u) noexcept;

private:
    void clearChannels() noexcept;
    // Both channels in the lanes of vectors, or one channel after the other; the same output.
    template <int Factor>
    void processStereo(float* left, float* right, int count, bool on) noexcept;
    void processChannels(float* left, float* right, int count, bool on) noexcept;
    void processStereoFourTimesWide(float* left, float* right, int count, bool on) noexcept;
    // The fade and the silence parking around one machine step per sample.
    template <typename Machine, typename Clear>
    void run(float* left, float* right, int count, bool on, Machine&& machine, Clear&& clear) noexcept;
    // The samples from `i` on while the stage is fully on and awake; returns the index it stopped at.
    template <typename Machine, typename Clear>
    int runAwake(float* left, float* right, int i, int count, Machine& machine, Clear& clear) noexcept;
    float curveSample(Channel& ch, float u) noexcept;
};

} // namespace zavrin
