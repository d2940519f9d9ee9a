#pragma once

#include "engine/chords/HarmonyAnalysis.h"
#include "engine/core/TickRecords.h"
#include "engine/effects/BitCrusherFx.h"
#include "engine/effects/CompressorFx.h"
#include "engine/effects/DelayFx.h"
#include "engine/effects/LabLoudnessMeter.h"
#include "engine/effects/ReverbFx.h"
#include "engine/effects/SaturationFx.h"
#include "engine/effects/SpectralImprintFx.h"
#include "engine/effects/SplinterFx.h"

#include <array>

namespace zavrin
{

// The lab settings of the chain: the chord-tuned stages, the crusher's focus and the two lab effects.
// The engine hands the same record every control tick; only `forceSympathize` changes at run time.
// A float used as a switch is on at 0.5 or more.
struct EffectsLabParams
{
    // harmony
    float master = 1.0f; // gates every sympathize and tuned switch
    float harmonyHoldSeconds = 2.0f;
    float harmonyHarmonics = 8.0f;
    // saturation sympathize: note gain, note Q, combination depth, partial gain, partial Q, output gain
    float satSympathize = 0.0f;
    std::array<float, 6> satValues = {4.0f, 3.0f, 12.0f, 6.0f, 10.0f, 3.1f};
    // delay sympathize
    float delaySympathize = 0.0f;
    float delayEchoMix = 0.75f;
    float delayBandQ = 5.0f;
    float delayGenerationFocus = 0.8f;
    float delayNotchDepthDb = 4.0f;
    float delayEchoSteps = 1.0f;
    float delayDuckDb = 3.0f;
    float delayLiftDb = 0.4f;
    // reverb sympathize: tension, consonance, diffusion, shelf and character depths, makeup
    float reverbSympathize = 0.0f;
    std::array<float, 6> reverbValues = {0.8f, 0.3f, 0.7f, 0.65f, 1.0f, 2.4f};
    // bit crusher focus
    float crushFocus = 0.0f;
    float crushLock = 1.0f;
    float crushDepth = 0.8f;
    float crushGainDb = 0.0f;
    // splinter
    float splinterOn = 0.0f;
    float splinterGrain = 0.5f;
    float splinterSpread = 0.3f;
    float splinterMix = 0.5f;
    float splinterTuned = 0.0f;
    float splinterSnap = 0.5f;
    float splinterClusters = 0.5f;
    float splinterGainDb = 0.0f;
    // spectral imprint
    float imprintOn = 0.0f;
    float imprintDepth = 0.5f;
    float imprintMemory = 0.5f;
    float imprintMix = 0.5f;
    float imprintTuned = 0.0f;
    float imprintChordFocus = 0.5f;
    float imprintRecall = 0.5f;
    float imprintGainDb = 0.0f;
    // set by the engine from the "Sympathize" parameter every tick
    bool forceSympathize = false;
};

// Whether a chord-tuned switch of a stage is on: the master switch must be on, and then either the
// "Sympathize" parameter or the stage's own switch.
bool labSwitchOn(const EffectsLabParams& lab, float stageSwitch) noexcept;

SaturationSympathySettings saturationSympathySettings(const EffectsLabParams& lab) noexcept;
DelaySympathySettings delaySympathySettings(const EffectsLabParams& lab, double stepSeconds) noexcept;
ReverbSympathySettings reverbSympathySettings(const EffectsLabParams& lab) noexcept;
SplinterSettings splinterSettings(const EffectsLabParams& lab) noexcept;
SpectralImprintSettings spectralImprintSettings(const EffectsLabParams& lab) noexcept;
BitCrusherSettings bitCrusherSettings(const EffectsParams& params, const EffectsLabParams& lab) noexcept;

// The two lab effects, splinter then spectral imprint.
struct EffectsLabRack
{
    SplinterFx splinter;
    SpectralImprintFx imprint;

    void setTick(const EffectsLabParams& lab, const HarmonyFrame& frame,
                 const HarmonyAnalysis& analysis) noexcept;
};

// The effect chain run over the mixed voices: bit crusher, compressor, saturation, splinter, spectral
// imprint, delay, reverb. Controls that move between control ticks glide across the next tick.
struct EffectsRack
{
    static constexpr float kSendGain = 0.6451866f;

    EffectsParams lastParams;   // in force at the end of the previous tick; every ramp starts here
    bool hasLastParams = false; // false until the first processChain
    EffectsLabParams lab;       // of the current tick
    HarmonyFrame harmonyFrame;  // of the current tick
    HarmonyAnalysis harmonyAnalysis;
    EffectsLabRack labRack;
    LabLoudnessMeter inputMeter; // fed by the engine, before and after the chain
    LabLoudnessMeter outputMeter;
    CompressorFx compressor;
    SaturationFx saturation;
    BitCrusherFx bitCrusher;
    DelayFx delay;
    ReverbFx reverb;

    EffectsRack();

    // Allocates the stages' buffers; never while audio runs. `maxBlock` is not needed.
    void prepare(double sampleRate, int maxBlock);

    // Clears one effect so that it starts clean when switched on: 0 compressor, 1 saturation,
    // 2 bit crusher, 3 delay, 4 reverb; any other number does nothing.
    void resetSlot(int slot) noexcept;

    // Once at the start of every control tick, before its first processChain.
    void setLabTick(const EffectsLabParams& newLab, const HarmonyFrame& frame,
                    const HarmonyAnalysis& analysis, double stepSeconds) noexcept;

    // Processes `count` samples in place; `tickPhase` is the position of the first one inside the
    // control tick of `tickLength` samples. Either send may be null.
    void processChain(float* left, float* right, int count, const EffectsParams& params, double bpm,
                      int tickPhase, int tickLength, const float* sendLeft, const float* sendRight) noexcept;

    // Silence costs little: stretches of zeros go to the stages that can rest on them a piece at a
    // time (the same result bit for bit). Tests switch it off to compare.
    bool skipSilence = true;

    // Whether the compressor is switched off in this tick and the one before: it then shapes nothing
    // and its level tracking is thrown away when it is switched on (resetSlot), so it does not run.
    bool compressorAsleep = false;

    // Whether the ten gliding controls are all equal (a NaN never is).
    static bool rampedFieldsEqual(const EffectsParams& a, const EffectsParams& b) noexcept;

private:
    void processConstant(float* left, float* right, int count, const EffectsParams& params, double bpm,
                         const float* sendLeft, const float* sendRight) noexcept;
    void processRamped(float* left, float* right, int count, const EffectsParams& params, double bpm,
                       int tickPhase, int tickLength, const float* sendLeft, const float* sendRight) noexcept;
    // Stage after stage over at most this many samples at a time.
    static constexpr int kStagePiece = 32;
    // Runs every stage in chain order over `count` (at most kStagePiece) samples; `values(i)` and
    // `delayOn(i)` give sample i's settings, `sendL` and `sendR` its sends into the reverb;
    // `constant`, when not null, is the settings of every sample.
    template <typename Values, typename DelayOn>
    void runStages(float* left, float* right, int count, Values values, DelayOn delayOn, double bpm,
                   const float* sendL, const float* sendR, const EffectsParams* constant) noexcept;
};

} // namespace zavrin
