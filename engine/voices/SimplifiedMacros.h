#pragma once

// The simplified synth mode: eight macro knobs (Voice, Percussion, Filter, Filter Shape, Amp Shape,
// Grit, Bit Crusher, Space) resolved every control tick into concrete voice, filter, envelope,
// percussion and effect settings that replace the advanced parameters. Also the names the
// simplified page shows, its percussion list, which parameters the macros drive, the reduction of a
// modulation row to one source and the filter carried over to the advanced page.
//
// The resolution and the apply functions allocate nothing and may run on the audio thread; the
// name and list functions build their lists once, on first use.

#include "engine/core/ModMatrix.h"
#include "engine/core/ParamRegistry.h"
#include "engine/core/SimplifiedMacroValues.h"
#include "engine/core/TickRecords.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace zavrin
{

inline constexpr int kSimplifiedVoicePositions = 9;
inline constexpr int kSimplifiedPercussionSlots = 32;

// What the macros choose from; the engine fills it when it is prepared.
struct SimplifiedMacroCatalog
{
    std::array<std::int32_t, kSimplifiedVoicePositions> voice1Choices{};     // voice 1 library indices
    std::array<std::int32_t, kSimplifiedVoicePositions> voice2Choices{};     // voice 2 library indices
    std::int32_t percussionCount = 0;                                        // at most 32
    std::array<std::int32_t, kSimplifiedPercussionSlots> percussionSounds{}; // percussion library indices
    std::array<float, kSimplifiedPercussionSlots> percussionVolumes{};
    float percussionScale = 1.0f;
    std::array<float, kSimplifiedPercussionSlots> percussionTrims{}; // 1 for every filled entry
    // Element 0 for no percussion, element i for sound i - 1.
    std::array<float, kSimplifiedPercussionSlots + 1> percussionDecays = []
    {
        std::array<float, kSimplifiedPercussionSlots + 1> decays{};
        decays.fill(1.0f);
        return decays;
    }();
};

// The settings the macros resolve to; times in seconds.
struct SimplifiedMacroTargets
{
    std::int32_t voice1Shape = 0;
    std::int32_t voice2Shape = 0;
    std::int32_t percSound = -1; // -1: no percussion
    float voice1Volume = 0.0f;
    float voice2Volume = 0.0f;
    float percVolume = 0.0f;
    float percDecay = 1.0f;
    std::int32_t voice1Octave = 0;
    std::int32_t voice2Octave = 0;
    bool voice1Filter = true;
    bool voice2Filter = true;
    bool voice1Drift = false;
    bool voice2Drift = false;
    bool percIgnoreAmpEnv = true;
    bool filterEnabled = true;
    float lowpassHz = 20000.0f;
    float lowpassQ = 0.707f;
    float highpassHz = 20.0f;
    float highpassQ = 0.707f;
    float filterEnvAttack = 0.005f;
    float filterEnvDecay = 0.2f;
    float filterEnvSustain = 0.0f;
    float filterEnvRelease = 0.2f;
    float filterEnvAmount = 0.0f;
    float ampEnvAttack = 0.003f;
    float ampEnvDecay = 0.3f;
    float ampEnvSustain = 0.7f;
    float ampEnvRelease = 0.3f;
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
};

// The advanced filter that comes closest to the simplified tone filter.
struct AdvancedFilterApproximation
{
    int filterMode = 0; // 0 low-pass, 2 high-pass
    float cutoffHz = 20000.0f;
    float resonance = 0.0f;
};

// Resolves every target from the macros; `stepSeconds` is the length of one step of the live
// phrase, the time unit of the envelopes.
void resolveSimplifiedMacros(const SimplifiedMacroValues& values, const SimplifiedMacroCatalog& catalog,
                             double stepSeconds, SimplifiedMacroTargets& targets) noexcept;

// Writes the targets over the tick's voice settings (marking the macro filter active) and over the
// fifteen effect controls; everything else keeps the engine's values.
void applySimplifiedTargets(const SimplifiedMacroTargets& targets, VoiceParams& voiceParams) noexcept;
void applySimplifiedTargets(const SimplifiedMacroTargets& targets, EffectsParams& effectsParams) noexcept;

// The names the simplified page shows for a macro position 0..1.
const char* simplifiedVoiceName(float position) noexcept;
const char* simplifiedFilterShapeName(float position) noexcept;
const char* simplifiedAmpShapeName(float position) noexcept;
const char* simplifiedPercussionName(float position);

// The percussion sounds of the Percussion macro, in menu order without "none" and the divider.
const std::vector<int>& simplifiedPercussionSounds();
// Detents of the Percussion knob: off plus one per sound.
int simplifiedPercussionDetentCount();
// The macro value that selects a sound; 0 for a sound not in the list.
float simplifiedPercussionMacroForSound(int soundIndex);
// The level a sound plays at in the simplified mode; 0 for an index outside the library.
float simplifiedPercussionVolume(int soundIndex);

// Parameters the macros overwrite, and the macro knobs and enables themselves.
bool isSimplifiedDrivenParam(ParamID id) noexcept;
bool isSimplifiedMacroParam(ParamID id) noexcept;

// The one source the simplified page shows for a modulation row: the largest amount (a later
// source must be strictly larger), signed; (0, 0) for a row of zeros.
std::pair<int, float> resolveSimplifiedModSlot(const std::array<float, kModSourceCount>& row) noexcept;
// The row the simplified page keeps: only its winning source for the destinations it controls,
// nothing for any other.
std::array<float, kModSourceCount>
canonicalSimplifiedModRow(ModDest dest, const std::array<float, kModSourceCount>& row) noexcept;

AdvancedFilterApproximation approximateFilterForAdvanced(const SimplifiedMacroTargets& targets) noexcept;

} // namespace zavrin
