#pragma once

#include <array>
#include <cstdint>

namespace zavrin
{

// Owned by the voices; the records only point at the engine's instances.
struct WavetableBank;
struct SampleBank;
struct SampleInstrument;

enum class ReverbFamily : std::int32_t
{
    spring = 0,
    plate = 1,
    room = 2,
};

// The synthesiser's settings for one control tick. The control tick starts every tick from these
// defaults, fills them from the glided parameters and lets the modulation matrix rewrite its
// destinations.
struct VoiceParams
{
    std::int32_t voice1Shape = 0;
    float voice1Volume = 0.8f;
    float voice1Vintage = 0.0f; // 0 or 1
    bool voice1Filter = true;
    std::int32_t voice1Octave = 0;

    std::int32_t voice2Shape = 3;
    float voice2Volume = 0.0f;
    float voice2Vintage = 0.0f; // 0 or 1
    bool voice2Filter = true;
    std::int32_t voice2Octave = 0;

    const WavetableBank* voice1Wavetables = nullptr;
    const WavetableBank* voice2Wavetables = nullptr;
    const SampleBank* voice1Samples = nullptr;
    const SampleBank* voice2Samples = nullptr;

    // Set only when the chosen library entry is a sampled instrument.
    const SampleInstrument* voice1Instrument = nullptr;
    const SampleInstrument* voice2Instrument = nullptr;
    float voice1InstrumentGain = 0.0f;
    float voice2InstrumentGain = 0.0f;
    // The chosen sampled instrument's first slot in the voice's sample bank; 0 otherwise.
    std::int32_t voice1SampleSlot = 0;
    std::int32_t voice2SampleSlot = 0;

    float voice1Thicken = 0.0f;
    float voice2Thicken = 0.0f;
    float oscDetune = 0.0f;

    float filterCutoff = 20000.0f;
    float filterResonance = 0.0f;
    float filterEnvAttack = 0.005f;
    float filterEnvDecay = 0.2f;
    float filterEnvSustain = 0.0f;
    float filterEnvRelease = 0.2f;
    float filterEnvAmount = 0.0f;

    std::int32_t filterMode = 0;
    std::int32_t filterStructure = 0;
    bool filterDrive = false;

    float filterCutoffNormalized = 0.0f; // the final cutoff in the parameter's 0..1 mapping

    // The simplified mode's tone filter; only the simplified targets write these.
    bool macroFilterActive = false;
    bool macroFilterEnabled = false;
    float macroLowpassHz = 20000.0f;
    float macroLowpassQ = 0.707f;
    float macroHighpassHz = 20.0f;
    float macroHighpassQ = 0.707f;

    float spreadMode = 0.0f; // the panning choice 0..5 as its raw value
    float spreadWidth = 0.0f;

    float ampEnvAttack = 0.003f;
    float ampEnvDecay = 0.3f;
    float ampEnvSustain = 0.7f;
    float ampEnvRelease = 0.3f;

    std::int32_t percSound = 0;
    float percVolume = 0.7f;
    float percDecay = 1.0f;
    bool percVintage = false;
    bool percIgnoreAmpEnv = true;
    bool percEnabled = true;
    const SampleBank* percussionSamples = nullptr;

    float phraseGlide = 0.0f;
};

// The phrase sequencer's performance values for one control tick.
struct PhrasePerformance
{
    float swing = 0.0f;
    float dynamics = 1.0f;
    float gate = 1.0f;
    float gateUnmodulated = -1.0f; // -1 until the first tick: the step trigger then uses `gate`
    float improvise = 0.0f;
    float strum = 0.0f;
    float strumUnmodulated = 0.0f;
    bool percussionActive = false;
    bool lurchPerBeat = false;
    std::array<float, 4> lurch{};
};

// The effect chain's settings for one control tick.
struct EffectsParams
{
    float compAttack = 0.5f;
    float compRelease = 0.5f;
    float compReduction = 0.0f;
    float satTight = 0.5f;
    float satHarmonics = 0.5f;
    float satAmount = 0.0f;
    float crushBits = 0.5f;
    float crushRate = 0.5f;
    float crushMix = 0.0f;
    float delayTime = 0.5f;
    float delayRepeats = 0.5f;
    float delayMix = 0.0f;
    float reverbSpace = 0.5f;
    float reverbCharacter = 0.5f;
    float reverbMix = 0.0f;
    ReverbFamily reverbFamily = ReverbFamily::room;
    bool delayOn = true;
    // The compressor's switch. Switched off it shapes nothing, and switching it on clears it, so
    // after the tick that glides its reduction to 0 it does not run at all.
    bool compOn = true;
    std::uint32_t restoreRevision = 0;
};

} // namespace zavrin
