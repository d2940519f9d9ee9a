#pragma once

#include "engine/chords/HarmonyAnalysis.h"
#include "engine/effects/SympatheticFilterBanks.h"

#include <algorithm>
#include <array>

namespace zavrin
{

// The chord-tuned saturation's settings for one control tick.
struct SaturationSympathySettings
{
    bool enabled = false;
    float noteGain = 4.0f;          // dB of the note bells at a note weight of 1
    float noteQ = 3.0f;             // at least 0.1 is used
    float combinationDepth = 12.0f; // dB of the combination-tone notches at a weight of 1
    float partialGain = 6.0f;       // dB of the partial bells at a weight of 1
    float partialQ = 10.0f;         // at least 0.1 is used
    float outputGain = 3.1f;        // dB at full fade
};

// Makes the saturation follow the held chord: the chord's notes are boosted before the shaper (so
// they drive it harder) and cut again after it, the combination tones between the notes are
// notched out of the distortion and the chord's partials are emphasised in it. Only the difference
// between the saturated and the clean signal is shaped, so the clean part passes untouched.
struct SaturationSympathize
{
    std::array<SvfBellBank<8>, 2> preEmphasis;   // notes at +gain, before the shaper
    std::array<SvfBellBank<8>, 2> wetDeEmphasis; // the same bands at -gain, on the saturated signal
    std::array<SvfBellBank<8>, 2> dryDeEmphasis; // the same bands at -gain, on the dry signal
    std::array<SvfNotchBank<8>, 2> combinationNotches;
    std::array<SvfBellBank<16>, 2> partialBells;
    HarmonyAnalysis analysis; // the last valid analysis
    int tickLength = 32;
    float fadeStep = 1.0f / 30.0f;
    float fade = 0.0f;
    int holdCounter = 0;
    int holdTicks = 50; // ticks the banks keep gliding to 0 after the fade has ended

    struct Ramp
    {
        float current = 1.0f;
        float target = 1.0f;
        float step = 0.0f;
    };
    Ramp outputGain; // linear

    void prepare(double sampleRate, int newTickLength) noexcept;
    void reset() noexcept;

    // Once per control tick, at its start.
    void setTick(const SaturationSympathySettings& settings, const HarmonyAnalysis& passed) noexcept;

    // The banks run, or still glide out, while this holds.
    bool isActive() const noexcept { return fade > 0.0f || holdCounter > 0; }

    // The note boost before the shaper, at the base rate.
    float preEmphasize(int channel, float x) noexcept;
    // preEmphasize(0, left) and preEmphasize(1, right), in two lanes when the banks allow.
    void preEmphasizeBoth(float& left, float& right) noexcept;

    // Once per sample and channel after the shaper: replaces the saturated and the dry value.
    void post(int channel, float& wet, float& dry) noexcept;

    // Once per sample, after both channels' post.
    void stepOutputGain() noexcept { outputGain.current += outputGain.step; }
    void stepOutputGainBy(int samples) noexcept
    {
        // Without a step the value is settled after the first (which may turn -0 into +0).
        const int n = outputGain.step == 0.0f ? std::min(samples, 1) : samples;
        for (int i = 0; i < n; ++i)
            outputGain.current += outputGain.step;
    }

    // post(0, wetL, dryL) then post(1, wetR, dryR), with the four de-emphasis paths (wet and dry of
    // both channels) in the lanes of one vector and the two channels' notches and partial bells in
    // two lanes: each lane does exactly the arithmetic of its bank, so the result is the same bit for
    // bit. Falls back to the two calls when the banks' bands are not all on or off together.
    void postBoth(float& wetL, float& dryL, float& wetR, float& dryR) noexcept;

    // preEmphasizeBoth on each of `count` samples in place, while runsInLanes(): the bells run as
    // one chain in four quarters at once, bit for bit.
    void preEmphasizePiece(float* left, float* right, int count) noexcept;

    // postBoth then stepOutputGain on each of `count` samples (at most 64), while runsInLanes():
    // the notches and partial bells run as one chain in four quarters at once, bit for bit.
    void postPiece(float* wetL, float* dryL, float* wetR, float* dryR, int count) noexcept;

    // The banks' coefficients in lanes, taken after every tick, and the banks that are aimed alike
    // ticked once; tests switch these shortcuts off to compare.
    bool useLanes = true;
    bool runsInLanes() const noexcept { return lanesReady; }

    // A tick that aims the banks as the last one did, with every band already at its aim, changes
    // nothing but the output gain's step; it is skipped (tests switch this off to compare).
    bool skipSteadyTicks = true;
    // Ticks skipped that way since the stage was prepared (for tests).
    int steadyTicksSkipped = 0;

private:
    SvfBankLanes<8> preEmphasisLanes; // lanes: left, right
    SvfBankLanes<8> deEmphasisLanes;  // lanes: wet left, dry left, wet right, dry right
    SvfBankLanes<8> notchLanes;       // lanes: left, right
    SvfBankLanes<16> partialLanes;    // lanes: left, right
    SvfSeriesPipe<24> distortionPipe; // the notches, then the partial bells
    SvfSeriesPipe<8> preEmphasisPipe;
    bool lanesReady = false; // every band on or off in all of its lanes at the last tick
    // The last tick ran at full fade and left every aimed band at its aim; lastSettings were its
    // settings (its analysis is `analysis`).
    bool settled = false;
    SaturationSympathySettings lastSettings;

    // Whether this tick would aim the banks exactly as the last one did and find them settled.
    bool aimsAsSettled(const SaturationSympathySettings& settings, const HarmonyAnalysis& passed) const noexcept;
    // Whether every band of the banks that are aimed sits exactly at its aim.
    bool banksAtAim() const noexcept;

    void takeLaneCoefficients() noexcept;
    // While the lanes run, the banks' states live in them; this puts them back into the banks.
    void giveLaneStates() noexcept;
    // The same, and the banks run one at a time until the next tick.
    void leaveLanes() noexcept;
};

} // namespace zavrin
