#pragma once

#include "engine/core/HalfbandFilter.h"
#include "engine/effects/SaturationSympathize.h"
#include "engine/effects/StereoHalfband.h"
#include "engine/effects/TrapezoidalSvf.h"

#include <array>

namespace zavrin
{

// An asymmetric hyperbolic-tangent saturation run at four times the sample rate up to 50 kHz and
// twice above. The dry path goes through the same resampling filters as the wet one, so the two
// stay in phase when mixed. The chord-tuned stage is a member.
struct SaturationFx
{
    // Makeup gains by drive position 0, 0.25 .. 1.
    static constexpr std::array<float, 5> kCompensation = {1.0f, 0.7568f, 0.6347f, 0.6294f, 0.7096f};
    // Makeup gains by drive position (rows) and tight position (columns), 0, 0.25 .. 1 each.
    static constexpr std::array<std::array<float, 5>, 5> kTightCompensation = {{
        {1.0f, 1.0594f, 1.1431f, 1.2555f, 1.3881f},
        {1.0f, 1.1189f, 1.2631f, 1.4575f, 1.701f},
        {1.0f, 1.1836f, 1.4034f, 1.7096f, 2.123f},
        {1.0f, 1.2529f, 1.574f, 2.0462f, 2.7523f},
        {1.0f, 1.3106f, 1.745f, 2.4384f, 3.6462f},
    }};

    // Each channel's resampling filters, used when the two channels do not run in lanes.
    struct Channel
    {
        HalfbandInterpolator firstInterpolator;
        HalfbandInterpolator secondInterpolator; // 4x only
        HalfbandDecimator dryFirst;              // at the base rate
        HalfbandDecimator drySecond;             // 4x only, at twice the base rate
        HalfbandDecimator wetFirst;
        HalfbandDecimator wetSecond;
        sympathetic::SvfCoefficients split{sympathetic::kButterworthK, 0.0f, 0.0f, 0.0f};
        sympathetic::SvfState splitState; // the shaper sees only what lies above 23 Hz
        sympathetic::SvfCoefficients toneLowpass{sympathetic::kButterworthK, 0.0f, 0.0f, 0.0f};
        sympathetic::SvfState toneLowpassState;
        float toneOnePoleCoef = 0.0f;
        float toneOnePoleState = 0.0f;
        float tightCoef = 0.0f;
        float tightState = 0.0f;
        float dcInPrevious = 0.0f;
        float dcOutPrevious = 0.0f;
        float envelope = 0.0f; // peak follower of the dynamic bias

        void clearState() noexcept;
    };

    // A control value the derived values were computed from.
    struct Cached
    {
        float value = 0.0f;
        bool valid = false;
    };

    std::array<Channel, 2> channels;
    bool fourTimes = true;
    float sampleRate = 48000.0f;
    float oversampledRate = 192000.0f;
    bool running = false;
    float runFade = 0.0f;
    float runFadeStep = 1.0f / 240.0f;
    int silentSamples = 0;
    int silenceLimit = 24000;
    float dcCoeff = 0.0f;
    float envRelease = 0.0f;

    Cached drive;
    Cached tight;
    Cached harmonics{0.5f, false};
    Cached toneCache;
    float preGain = 1.0f;
    float postGain = 1.0f;
    float biasBase = 0.0f;
    float biasScale = 1.0f;
    float dynamicBias = 0.0f;
    float harmonicsMakeup = 1.0f;
    float bias = 0.0f;
    float biasTanh = 0.0f;
    float biasTanhOf = 0.0f; // the bias biasTanh was taken of
    float limitPos = 1.0f;
    float limitNeg = 1.0f;
    float driveMakeup = 1.0f;
    float tightMakeup = 1.0f; // from the drive and tight table
    float makeup = 1.0f;
    float tightAmount = 0.0f;
    float tightDrive = 1.0f;
    float toneDark = 0.0f;
    float toneBright = 0.0f;
    float tone = 0.5f; // nothing changes it; at 0.5 the tone stage passes the signal unchanged

    SaturationSympathize sympathize;

    // Shape the oversampled samples of both channels together, their tanh calls in vector lanes
    // (the same floats as one sample at a time; off only to compare the two).
    bool shapeInLanes = true;

    // With shapeInLanes at 4x, run the tanh of all eight oversampled samples in one vector of eight
    // lanes where the processor has such vectors (on from the start when it does; the same floats,
    // off only to compare).
    bool shapeWide = false;

    // Resample both channels together, the halfband filters' paths of the two channels in the lanes
    // of one vector (the same floats as the channels' own filters, which run instead when this is
    // off or the design does not split into equal paths; set before the first sample).
    bool resampleInLanes = true;
    StereoHalfband firstUp;
    StereoHalfband secondUp; // 4x only
    StereoHalfband dryFirstDown;
    StereoHalfband drySecondDown; // 4x only
    StereoHalfband wetFirstDown;
    StereoHalfband wetSecondDown; // 4x only

    SaturationFx() noexcept;

    void prepare(double newSampleRate) noexcept;

    // Returns the stage to idle with zeroed filters (the rack's slot reset).
    void reset() noexcept;

    // One stereo sample in place. drive is Sat Amount clamped to 0..1; wet is the mix.
    // `count` samples in place whose every value is +0, with constant controls; the same result
    // and state as processDriveMix on each. Parked and fully faded in, only the output gain glides
    // and +0 stays +0.
    void processSilence(float* left, float* right, int count, float tightValue, float harmonicsValue,
                        float driveValue, float wet) noexcept;

    void processDriveMix(float& left, float& right, float tightValue, float harmonicsValue, float driveValue,
                         float wet) noexcept;

    // One sample's controls for processDriveMixBlock.
    struct DriveMixControls
    {
        float tight = 0.0f;
        float harmonics = 0.0f;
        float drive = 0.0f;
        float wet = 0.0f;
    };

    // processDriveMix on `count` samples in place with their own controls, bit for bit. A piece
    // that runs tuned in lanes, neither fading out nor parking, is run in passes: the note bells,
    // the shaper, then the chord's notches and partial bells, then the mix; each chain of bells and
    // notches runs in four quarters at once (SvfSeriesPipe). Tests switch the passes off to compare.
    void processDriveMixBlock(float* left, float* right, const DriveMixControls* controls,
                              int count) noexcept;
    bool usePipe = true;
    // In such a piece, resample up, shape and resample down in three passes over the piece rather
    // than sample by sample (the same floats; off only to compare).
    bool stagedPiece = true;
    // In those passes, with the controls still over the piece at 4x in eight lanes, run the shaper's
    // three tanh for three samples at once (the same floats; off only to compare).
    bool skewedShaper = true;

    void refreshDrive(float value) noexcept;
    void refreshTight(float value) noexcept;
    void refreshHarmonics(float value) noexcept;
    void refreshTone(float value) noexcept;

private:
    void clearFilters() noexcept;
    void updateLimits() noexcept;
    void updateTightMakeup() noexcept;
    void updateMakeup() noexcept;
    // refreshHarmonics inline, for the per-sample loop of processDriveMixBlock.
    void refreshHarmonicsInline(float value) noexcept;
    float shape(Channel& ch, float u) noexcept;
    // Shapes the oversampled samples of both channels in place: lanes 0..count-1 are the left
    // channel's, count..2 count-1 the right's, count 4 (at 4x) or 2.
    template <int count>
    void shapeBoth(std::array<float, 8>& u) noexcept;
    template <int count>
    void shapeBothInline(std::array<float, 8>& u) noexcept;
    // Both channels' oversampled shaping of x (already boosted by the chord-tuned stage if it runs).
    void processChannels(float xL, float xR, float& wetL, float& wetR, float& dryL, float& dryR) noexcept;
    // processChannels with each channel's own resampling filters (kept out of line: it runs only
    // where the lanes do not).
    [[gnu::noinline]] void processChannelsOneByOne(float xL, float xR, float& wetL, float& wetR, float& dryL,
                                                   float& dryR) noexcept;
    // The same with the resampling filters of both channels in lanes.
    void processChannelsInLanes(float xL, float xR, float& wetL, float& wetR, float& dryL,
                                float& dryR) noexcept;
    // processChannelsInLanes with halfband chains of N sections (0: as set up).
    template <int N>
    void resampleAndShape(float xL, float xR, float& wetL, float& wetR, float& dryL, float& dryR) noexcept;
    // Its first part: the input resampled up into u (as shapeAll takes it) and the dry paths.
    template <int N>
    void upsampleBoth(float xL, float xR, std::array<float, 8>& u, float& dryL, float& dryR) noexcept;
    // Its last part: the shaped samples u brought back down and finished into the wet outputs.
    template <int N>
    void downsampleBoth(const std::array<float, 8>& u, float dryL, float dryR, float& wetL, float& wetR) noexcept;
    void shapeAll(std::array<float, 8>& u) noexcept;
    // shapeAll for the clones of processChannelsInLanes, the shaping inlined.
    void shapeAllInline(std::array<float, 8>& u) noexcept;
    // The rest of shapeBoth<4> after the split, in eight lanes: u as there, the input pairs, their
    // high-passed parts and the shaper's first tanh arguments.
    void shapeRestWide(std::array<float, 8>& u, const std::array<FloatLanes, 2>& in,
                       const std::array<FloatLanes, 2>& hp, const std::array<FloatLanes, 2>& v) noexcept;
    // Its three parts and what they hand on (eight-lane vectors, defined where they are used).
    struct WideMiddle;
    void shapeWideFirst(const std::array<FloatLanes, 2>& in, const std::array<FloatLanes, 2>& hp,
                        const std::array<FloatLanes, 2>& v, WideMiddle& m) noexcept;
    // shapeWideFirst's first tanh alone (without the tight low-pass).
    void shapeWideTanh(const std::array<FloatLanes, 2>& in, const std::array<FloatLanes, 2>& hp,
                       const std::array<FloatLanes, 2>& v, WideMiddle& m) noexcept;
    // The split and the tight low-pass of both channels in lanes, their state in locals over a run
    // of samples (defined where they are used).
    struct SplitLanes;
    struct TightLanes;
    void shapeWideTight(WideMiddle& m) noexcept;
    void shapeWideLast(const WideMiddle& m, std::array<float, 8>& u) noexcept;
    // The shaping of `count` samples' u (shapeBoth<4> in eight lanes of each, with constant controls)
    // in one skewed pass.
    void shapePieceSkewed(std::array<float, 8>* u, int count) noexcept;
    // shapeBothInline's first steps: the input pairs, the split's high-passed parts, the first
    // tanh's arguments (dynamic: with the level-dependent bias, dynamicBias > 0).
    template <int count>
    void splitBoth(const std::array<float, 8>& u, std::array<FloatLanes, count / 2>& in,
                   std::array<FloatLanes, count / 2>& hp, std::array<FloatLanes, count / 2>& v,
                   bool dynamic) noexcept;
    // The wet path of one channel after its shaped samples were brought back to the base rate.
    float finishChannel(Channel& ch, float wet, float dry) noexcept;
    // finishChannel of both channels at once: the wet inputs, the dry paths, the outputs.
    void finishBoth(float wetInL, float wetInR, float dryL, float dryR, float& wetL, float& wetR) noexcept;
    // The start and stop fade of one sample: up while wet, down (and then idle) without.
    void stepRunFade(float wet) noexcept;
};

} // namespace zavrin
