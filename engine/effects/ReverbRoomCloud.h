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

// Where the anchor tables below are given, in room position u.
inline constexpr std::array<float, 4> kReverbContinuousAnchorU = {0.0f, 0.25f, 0.55f, 0.9f};
inline constexpr std::array<float, 4> kReverbContinuousLateT60CorrectionAnchors = {0.98f, 1.0f, 1.0f, 1.0f};
inline constexpr std::array<float, 4> kReverbContinuousBassRatioAnchors = {1.0f, 0.9f, 0.6f, 0.55f};
inline constexpr std::array<float, 4> kReverbContinuousSizeAnchors = {0.35f, 1.0f, 1.45f, 2.0f};
inline constexpr std::array<float, 4> kReverbContinuousCrossfeedAnchors = {0.3f, 0.45f, 0.3f, 0.95f};
inline constexpr std::array<float, 4> kReverbContinuousPreDelayMsAnchors = {0.0f, 12.0f, 14.0f, 18.0f};
inline constexpr std::array<float, 4> kReverbContinuousEarlyWindowMsAnchors = {35.0f, 30.0f, 45.0f, 60.0f};
inline constexpr std::array<float, 4> kReverbContinuousEarlyLevelAnchors = {0.8f, 0.4f, 0.28f, 0.16f};
inline constexpr std::array<float, 4> kReverbContinuousEarlyDiffusionAnchors = {0.7f, 0.0f, 0.0f, 0.0f};
inline constexpr std::array<float, 4> kReverbContinuousEarlyOppositeAnchors = {0.5f, 0.2f, 0.2f, 0.2f};
inline constexpr std::array<float, 4> kReverbContinuousSpreadMsAnchors = {60.0f, 120.0f, 200.0f, 300.0f};
inline constexpr std::array<float, 4> kReverbContinuousShapeAnchors = {-1.0f, 0.0f, 0.0f, 0.0f};
inline constexpr std::array<float, 4> kReverbContinuousModCentsAnchors = {0.8f, 1.5f, 2.8f, 4.2f};
inline constexpr std::array<float, 4> kReverbContinuousModRateHzAnchors = {0.3f, 0.45f, 0.35f, 0.25f};
inline constexpr std::array<float, 4> kReverbContinuousInputHighpassAnchors = {120.0f, 140.0f, 172.0f,
                                                                               185.0f};
// Decay sections: each sweeps geometrically from its low to its high time.
inline constexpr std::array<float, 4> kReverbContinuousSectionT60Low = {0.9f, 2.1f, 4.1f, 12.1f};
inline constexpr std::array<float, 4> kReverbContinuousSectionT60High = {2.0f, 4.0f, 12.0f, 14.0f};
// Output trim in dB, 13 entries over 12 x u.
inline constexpr std::array<float, 13> kReverbContinuousWetTrimDb = {4.1f, 5.7f, 7.2f, 8.2f, 8.4f, 8.4f, 8.5f,
                                                                     8.2f, 7.8f, 7.2f, 6.5f, 5.8f, 5.3f};

// Everything the room derives from its position and the character control.
struct ReverbContinuousSettings
{
    float t60 = 0.0f;     // seconds, before correction
    float lateT60 = 0.0f; // given to the late network
    float bassRatio = 1.0f;
    float highRatio = 1.0f;
    float size = 1.0f; // scale of the late line lengths
    float crossfeed = 0.0f;
    float preDelayMs = 0.0f;
    float earlyWindowMs = 0.0f; // span of the early reflections
    float earlyLevel = 0.0f;
    float earlyDiffusion = 0.0f;
    float earlyOpposite = 0.0f; // share of the other channel in each early reflection
    float spreadMs = 0.0f;      // span of the late-feed taps
    float shape = 0.0f;         // exponent of the late-feed gain curve
    float modCents = 0.0f;
    float modRateHz = 0.0f;
    float inputHighpassHz = 0.0f;
    float lateDampingHz = 0.0f;
    float earlyDampingHz = 0.0f;
    float wetGain = 1.0f; // linear
};

// The room at position u (0 small and short .. 1 large and long) with the given character
// (damping and high-band decay).
ReverbContinuousSettings reverbContinuousSettings(float u, float character) noexcept;

// One continuous room whose size, decay, early reflections, modulation and colour all follow a
// single position. Eight early reflections per side (with some of the other channel) and twelve
// spread taps that feed the late network come from one predelay buffer; when the taps move they
// are crossfaded over 200 ms.
struct ReverbRoomCloud
{
    static constexpr int kEarlyTaps = 8;
    static constexpr int kSpreadTaps = 12;
    static constexpr int kLateDiffusers = 4;
    static constexpr int kEarlyDiffusers = 3;
    static constexpr float kRightSpreadOffset = 7.0f;

    struct TapSet
    {
        std::array<float, kEarlyTaps> earlyL{};
        std::array<float, kEarlyTaps> earlyR{};
        std::array<float, kSpreadTaps> spread{};
        // Every tap reads further back than a control tick (worked out with the taps).
        bool readsBeforeTheTick = false;
    };

    struct TapSums
    {
        float earlyL = 0.0f;
        float earlyR = 0.0f;
        float feedL = 0.0f;
        float feedR = 0.0f;
    };

    // The control tick, and how many samples of tap sums are worked out ahead at its start.
    static constexpr int kTick = 32;
    struct TapRun
    {
        std::array<float, kTick> earlyL{};
        std::array<float, kTick> earlyR{};
        std::array<float, kTick> feedL{};
        std::array<float, kTick> feedR{};
    };

    float sampleRate = 48000.0f;
    ReverbPredelay predelay;
    std::vector<float> allpassStorage;
    int tickCountdown = 0;
    bool rampsPrimed = false;
    TapSet currentTaps;
    TapSet nextTaps;
    bool tapFading = false;
    float tapFadePosition = 0.0f;
    float tapFadeIncrement = 1.0f;
    std::array<float, kEarlyTaps> earlyGains{};
    std::array<float, kSpreadTaps> lateGains{};
    std::array<float, kSpreadTaps> lateGainSteps{};
    std::array<float, kSpreadTaps> lateGainTargets{};
    float lastShape = -1e9f;
    float earlyLevel = 1.0f;
    float earlyLevelStep = 0.0f;
    float wetGain = 1.0f;
    float wetGainStep = 0.0f;
    float earlyOpposite = 0.2f;
    float earlyChainLengthL = 0.0f;
    float earlyChainLengthR = 0.0f;
    std::array<ReverbAllpass, kLateDiffusers> lateDiffusersL{};
    std::array<ReverbAllpass, kLateDiffusers> lateDiffusersR{};
    std::array<ReverbAllpass, kEarlyDiffusers> earlyDiffusersL{};
    std::array<ReverbAllpass, kEarlyDiffusers> earlyDiffusersR{};
    std::array<ReverbBiquad, 2> inputHighpass{};
    std::array<ReverbBiquad, 2> lateLowpass{};
    std::array<ReverbBiquad, 2> earlyLowpass{};
    std::array<ReverbBiquad, 2> outputLowBell{};
    std::array<ReverbBiquad, 2> outputMidBell{};
    // The filters above run in lanes, each lane its filter's own arithmetic: the input high-pass
    // in lanes 0 and 1 beside the low bell in lanes 2 and 3 (left, right), the mid bell with left
    // and right in lanes 0 and 1, the damping with the early left, early right, late left and late
    // right parts in lanes 0..3. Their states then live in the lanes; tests switch the lanes off
    // to compare. The input high-pass and the low bell share a vector because, when the tick was
    // read ahead, the sample's taps do not read the sample's own input: the bell's input is then
    // known before the high-pass output is written, and one step of the vector does both.
    bool filtersInLanes = true;
    ReverbBiquadLanes inputAndLowBellLanes;
    ReverbBiquadLanes dampingLanes;
    ReverbBiquadLanes midBellLanes;
    // When every tap reaches further back than one control tick, the taps of the whole tick read
    // only samples written before it, so at its start they are summed for all of its samples at
    // once, one tap at a time over consecutive samples, in the same order of additions as one
    // sample at a time. The result is exactly that of the sample-by-sample reading; tests switch
    // it off to compare.
    bool readAhead = true;
    bool aheadValid = false;
    int aheadIndex = 0;
    TapRun ahead;
    // With the tap sums of a tick known at its start, everything between them and the output
    // filters (the early and late diffusers and the late network) runs there too, for the whole
    // tick, each stage over its samples in order: the stages keep their own states, so this is the
    // same arithmetic as one sample at a time. `ahead` then holds the diffused sums.
    std::array<float, kTick> aheadLateL{};
    std::array<float, kTick> aheadLateR{};

    ReverbLateNetwork late;
    ReverbLateNetwork::Settings lateSettings; // the settings of the last control tick

    // The room's settings for the controls of the last tick that changed them, with what follows
    // from them: the taps and lateSettings.
    bool settingsKnown = false;
    float settingsAmount = 0.0f;
    float settingsCharacter = 0.0f;
    ReverbContinuousSettings settings;
    TapSet settingsTaps;

    // Allocates; never call it while audio runs.
    void prepare(double rate);
    void reset() noexcept;
    // In the header so that the reverb's per-sample loop runs it without a call.
    void process(float inL, float inR, float roomAmount, float character, float& outL, float& outR,
                 float gainE, float gainX) noexcept;
    void controlTick(float roomAmount, float character) noexcept;
    TapSums renderTaps(const TapSet& set) const noexcept;

private:
    // One step of the input high-pass alone (lanes 0 and 1 of inputAndLowBellLanes) into the
    // predelay, and of the low bell alone on y's lanes 0 and 1 (returned in lanes 2 and 3): each
    // leaves the other filter's states as they were.
    void writeInputAlone(float inL, float inR) noexcept;
    FloatLanes lowBellAlone(FloatLanes y) noexcept;
    // The control tick, then the taps and the chain of the coming tick read ahead when they can be.
    void startTick(float roomAmount, float character) noexcept;
    // The tap sums of the next kTick samples into `ahead`, before the first of them is written;
    // false (and nothing done) when a tap would read a sample of the coming tick.
    bool renderTapsAhead() noexcept;
    // settingsTaps and lateSettings from settings.
    void deriveFromSettings() noexcept;
    // The diffusers and the late network over the tick read ahead.
    void runChainAhead() noexcept;
    // One sample of taps, diffusers and late network, for a tick that could not be read ahead.
    void processChain(float& earlyL, float& earlyR, float& lateL, float& lateR) noexcept;
    // One tap set's sums over the tick, with the late gains in force at each sample.
    void renderTapRun(const TapSet& set, const std::array<std::array<float, kTick>, kSpreadTaps>& gains,
                      TapRun& run) const noexcept;
};

[[gnu::always_inline]] inline void ReverbRoomCloud::process(float inL, float inR, float roomAmount,
                                                            float character, float& outL, float& outR,
                                                            float gainE, float gainX) noexcept
{
    if (tickCountdown == 0)
        startTick(roomAmount, character);
    --tickCountdown;

    // The sample's input goes into the predelay before its taps are read, unless they were read
    // ahead (then it is written with the low bell's step below).
    if (!filtersInLanes)
        predelay.write(inputHighpass[0].process(inL), inputHighpass[1].process(inR));
    else if (!aheadValid)
        writeInputAlone(inL, inR);

    float earlyL = 0.0f;
    float earlyR = 0.0f;
    float lateL = 0.0f;
    float lateR = 0.0f;
    if (aheadValid)
    {
        const auto k = static_cast<std::size_t>(aheadIndex++);
        earlyL = ahead.earlyL[k];
        earlyR = ahead.earlyR[k];
        lateL = aheadLateL[k];
        lateR = aheadLateR[k];
        if (tapFading)
        {
            tapFadePosition += tapFadeIncrement;
            if (tapFadePosition >= 1.0f)
            {
                currentTaps = nextTaps;
                tapFading = false;
                tapFadePosition = 0.0f;
            }
        }
    }
    else
        processChain(earlyL, earlyR, lateL, lateR);

    earlyLevel += earlyLevelStep;
    wetGain += wetGainStep;

    if (filtersInLanes)
    {
        const FloatLanes damped = dampingLanes.process(FloatLanes{
            earlyL * gainE * earlyLevel, earlyR * gainE * earlyLevel, lateL * gainX, lateR * gainX});
        // Early plus late in lanes 0 and 1.
        const FloatLanes y = damped + shuffleLanes<2, 3, 0, 1>(damped);
        FloatLanes low;
        if (aheadValid)
        {
            const FloatLanes both =
                inputAndLowBellLanes.process(shuffleLanes<0, 1, 4, 5>(FloatLanes{inL, inR, 0.0f, 0.0f}, y));
            predelay.write(both[0], both[1]);
            low = both;
        }
        else
            low = lowBellAlone(y);
        // The low bell's output into lanes 0 and 1; the mid bell's idle lanes get zeros.
        const FloatLanes out =
            midBellLanes.process(shuffleLanes<2, 3, 4, 5>(low, FloatLanes{})) * splatLanes(wetGain);
        outL = out[0];
        outR = out[1];
        predelay.advance();
        return;
    }
    const float yL =
        earlyLowpass[0].process(earlyL * gainE * earlyLevel) + lateLowpass[0].process(lateL * gainX);
    const float yR =
        earlyLowpass[1].process(earlyR * gainE * earlyLevel) + lateLowpass[1].process(lateR * gainX);
    outL = outputMidBell[0].process(outputLowBell[0].process(yL)) * wetGain;
    outR = outputMidBell[1].process(outputLowBell[1].process(yR)) * wetGain;

    predelay.advance();
}

} // namespace zavrin
