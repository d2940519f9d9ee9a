#pragma once

#include "engine/chords/HarmonyAnalysis.h"
#include "engine/effects/SympatheticFilterBanks.h"
#include "engine/effects/TrapezoidalSvf.h"

#include <array>

namespace zavrin
{

// The crusher's settings for one control tick.
struct BitCrusherSettings
{
    bool on = false; // the mix control is above 0
    float bits = 0.5f;
    float rate = 0.5f;
    float mix = 0.0f;
    bool focus = false;  // follow the held chord
    float lock = 1.0f;   // how far the hold rate is pulled to the chord root
    float depth = 0.8f;  // strength of the partial bells, combination notches and clean low end
    float gainDb = 0.0f; // output gain applied with the focus
};

// Sample-and-hold rate reduction and word-length reduction, kept at the loudness of the input and
// mixed with it. With focus, the hold rate locks to a whole multiple or fraction of the chord's
// root, the chord's partials are emphasised, the combination tones between its notes are notched
// out and the low end below the chord comes from the clean input.
struct BitCrusherFx
{
    static constexpr int kRingLength = 512;

    // A value that moves linearly across one control tick.
    struct Ramp
    {
        float current = 0.0f;
        float target = 0.0f;
        float step = 0.0f;
    };

    // Settings glided once per tick.
    struct Smoothed
    {
        float bits = 0.5f;
        float rate = 0.5f;
        float lock = 0.5f;
        float depth = 0.5f;
    };

    std::array<float, kRingLength> dryLeft{};
    std::array<float, kRingLength> dryRight{};
    int writeIndex = 0;
    double sampleRate = 48000.0;
    int tickLength = 32;
    float fadeStep = 32.0f / 48000.0f / 0.02f;
    float settingsCoef = 0.0f;
    float lockCoef = 0.0f;
    bool active = false;
    HarmonyAnalysis analysis; // the last valid analysis
    Smoothed smoothed;
    float bitDepth = 8.0f;
    float quantScale = 128.0f; // 2^(bitDepth - 1), worked out with the depth once per tick
    double holdRatio = 0.1;    // hold rate / sample rate
    double phase = 0.0;
    float heldRate = 4800.0f;
    float heldLeft = 0.0f;
    float heldRight = 0.0f;
    float focusFade = 0.0f;
    Ramp onFade;
    Ramp mixRamp;
    Ramp focusGain{1.0f, 1.0f, 0.0f};
    Ramp focusDepth;
    bool focusActive = false;
    float lockedLogRate = 0.0f;
    bool lockedLogValid = false;
    float antiAliasMix = 0.0f;
    sympathetic::SvfCoefficients antiAlias{sympathetic::kButterworthK, 0.0f, 0.0f, 0.0f};
    sympathetic::SvfCoefficients crossover{sympathetic::kButterworthK, 0.0f, 0.0f, 0.0f};
    sympathetic::SvfState antiAliasLeft;
    sympathetic::SvfState antiAliasRight;
    sympathetic::SvfState crossoverDryLeft;
    sympathetic::SvfState crossoverDryRight;
    sympathetic::SvfState crossoverWetLeft;
    sympathetic::SvfState crossoverWetRight;
    SvfBellBank<8> bellLeft;
    SvfBellBank<8> bellRight;
    SvfNotchBank<8> notchLeft;
    SvfNotchBank<8> notchRight;
    // The focus banks of both channels in two lanes, taken after every tick (exactly the banks'
    // arithmetic); tests switch the lanes off to compare.
    bool useLanes = true;
    SvfBankLanes<8> bellLanes;
    SvfBankLanes<8> notchLanes;
    // A focus update that would aim the banks as the last one did, with every band already at its
    // aim, changes nothing and is skipped (tests switch this off to compare; they read the count).
    bool skipSteadyFocus = true;
    int steadyFocusSkipped = 0;
    bool focusSettled = false;  // the last focus update left every band at its aim
    float focusAimDepth = 0.0f; // the depth it aimed with
    HarmonyAnalysis focusAimAnalysis; // and the analysis
    // Pieces of processBlock run the focus chain in quarters; tests switch it off to compare.
    bool usePipe = true;
    SvfSeriesPipe<16> focusPipe;
    float minGain = 0.5011872f; // -6 dB
    float maxGain = 1.9952624f; // +6 dB
    float energyCoef = 0.0f;
    float energyIn = 0.0f;
    float energyOut = 0.0f;
    float makeupGain = 1.0f;
    int energyCounter = 0;
    // Silence costs little: on +0 input, with the hold, the loudness tracking and every filter at
    // zero and the dry ring holding only zeros, the stage gives exactly what the full work would
    // (its fade of +0) and only the clocks move. Tests switch it off to compare.
    bool skipSilence = true;
    int dryZeroRun = 0;          // how many of the latest dry ring samples are zero, up to its length
    bool filtersResting = false; // every filter state was zero at the start of the tick

    BitCrusherFx() noexcept { prepare(48000.0, 32); }

    void prepare(double newSampleRate, int newTickLength) noexcept;

    // Clears filters, banks, rings, the hold and the loudness tracking.
    void clearState() noexcept;

    // Once per control tick, at its start.
    void setTick(const BitCrusherSettings& settings, const HarmonyAnalysis& passed) noexcept;

    // Once per sample; passes the samples unchanged while the crusher is inactive.
    void processSample(float& left, float& right) noexcept;

    // `count` samples in place, the same result and state as processSample on each, bit for bit.
    // While the focus runs in lanes and the filters are not resting, a piece is run in passes, the
    // bells and notches as one chain in four quarters at once (SvfSeriesPipe).
    void processBlock(float* left, float* right, int count) noexcept;

    // `count` samples in place whose every value is +0 on both channels; the same result and state
    // as processSample on each, bit for bit. At rest only the ramps, the hold clock and the
    // counters move, without the per-sample checks.
    void processSilence(float* left, float* right, int count) noexcept;

    // Called by setTick: the hold rate, free or locked to the chord root.
    void updateClock() noexcept;

    // Called by setTick: aims the focus banks at the chord.
    void updateFocus() noexcept;
    // Whether a focus update with this depth would aim the banks as the last one did and find
    // them settled.
    bool aimsAsSettled(float depth) const noexcept;

    // Rounds x to a word of `bits` bits (halves away from zero), kept within -1..1.
    static float quantize(float x, float bits) noexcept;

    // The same with the scale 2^(bits - 1) already worked out.
    static float quantizeScaled(float x, float scale) noexcept;

private:
    bool restsOnSilence(float inL, float inR) const noexcept;
    void holdAndQuantize(float inL, float inR, float& qL, float& qR) noexcept;
    void trackLoudness(float inL, float inR, float fL, float fR) noexcept;
    // The dry ring and counters after `count` resting samples.
    void finishSilence(int count) noexcept;
    bool filtersAtZero() const noexcept;
};

} // namespace zavrin
