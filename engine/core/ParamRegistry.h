#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zavrin
{

// Every parameter of the sound and the performance, numbered by its row in the registry. The
// enumerators are the serialized names.
enum class ParamID : std::uint32_t
{
    globalTempo = 0,
    masterVolume = 1,
    quantize = 2,
    voice1Shape = 3,
    voice1Volume = 4,
    voice1Drift = 5,
    voice1Filter = 6,
    voice1Octave = 7,
    voice2Shape = 8,
    voice2Volume = 9,
    voice2Drift = 10,
    voice2Filter = 11,
    voice2Octave = 12,
    oscDetune = 13,
    percSound = 14,
    percVolume = 15,
    percDecay = 16,
    percIgnoreAmpEnv = 17,
    spreadMode = 18,
    filterMode = 19,
    filterCutoff = 20,
    filterResonance = 21,
    filterEnvAttack = 22,
    filterEnvDecay = 23,
    filterEnvSustain = 24,
    filterEnvRelease = 25,
    filterEnvAmount = 26,
    ampEnvAttack = 27,
    ampEnvDecay = 28,
    ampEnvSustain = 29,
    ampEnvRelease = 30,
    chordTriggerMode = 31,
    voiceLeading = 32,
    chordOctave = 33,
    velocitySensitivity = 34,
    phraseSwing = 35,
    phraseGlide = 36,
    phraseDynamics = 37,
    phraseGate = 38,
    phraseImprov = 39,
    phraseStrum = 40,
    phraseLurchMode = 41,
    phraseLurch1 = 42,
    phraseLurch2 = 43,
    phraseLurch3 = 44,
    phraseLurch4 = 45,
    fxCompCtrl1 = 46,
    fxCompCtrl2 = 47,
    fxCompMix = 48,
    fxSatCtrl1 = 49,
    fxSatCtrl2 = 50,
    fxSatMix = 51,
    fxCrushCtrl1 = 52,
    fxCrushCtrl2 = 53,
    fxCrushMix = 54,
    fxDelayCtrl1 = 55,
    fxDelayCtrl2 = 56,
    fxDelayMix = 57,
    fxReverbCtrl1 = 58,
    fxReverbCtrl2 = 59,
    fxReverbMix = 60,
    lfoRate = 61,
    lfoDotted = 62,
    lfoShape = 63,
    lfoRestartOnChordPress = 64,
    macroVoice = 65,
    macroPercussion = 66,
    macroFilter = 67,
    macroFilterShape = 68,
    macroAmpShape = 69,
    macroGrit = 70,
    macroCrush = 71,
    macroSpace = 72,
    macroFilterEnable = 73,
    phraseQuantize = 74,
    macroGritEnable = 75,
    macroCrushEnable = 76,
    macroSpaceEnable = 77,
    voice1Enable = 78,
    voice2Enable = 79,
    percEnable = 80,
    fxCompEnable = 81,
    fxSatEnable = 82,
    fxCrushEnable = 83,
    fxDelayEnable = 84,
    fxReverbEnable = 85,
    lfo2Rate = 86,
    lfo2Dotted = 87,
    lfo2Shape = 88,
    lfo2RestartOnChordPress = 89,
    filterStructure = 90,
    filterDrive = 91,
    percVintage = 92,
    spreadWidth = 93,
    voice1Thicken = 94,
    voice2Thicken = 95,
    fxSympathize = 96,
};

// How a parameter's float value is read: Int and Choice round to nearest, Bool is on at 0.5 or more.
enum class ParamKind : std::int32_t
{
    Float = 0,
    Int = 1,
    Choice = 2,
    Bool = 3,
};

// Which document stores a parameter's value.
enum class ParamScope : std::int32_t
{
    SynthPreset = 1,
    Performance = 2,
    GlobalSettings = 3,
};

// One registry row.
struct ParamSchema
{
    ParamID id;
    const char* serializedName; // camelCase: documents, plug-in state, modulation cells, MIDI targets
    const char* apvtsId;        // snake_case: the host parameter tree
    const char* label;
    ParamKind kind;
    float defaultValue;
    float minValue;
    float maxValue;
    bool smoothed; // a host change glides over the ramp instead of jumping
    ParamScope scope;
};

// The host-range details from which the processor builds its parameter tree.
struct ParamLayoutDescriptor
{
    const ParamSchema* schema;
    float skewCentre;    // raw value at the middle of the host range; 0 means linear
    float interval;      // host range step; 0 means continuous
    const char* choices; // comma-separated labels; empty for parameters that are no choice
};

inline constexpr int kParamCount = 97;

const ParamSchema* paramRegistry() noexcept;
int paramRegistrySize() noexcept;

// The row of an id, or null for an id beyond the registry.
const ParamSchema* paramSchemaFor(ParamID id) noexcept;

// Exact, case-sensitive lookups; empty when no row carries the name.
std::optional<ParamID> paramIdForSerializedName(const std::string& name) noexcept;
std::optional<ParamID> paramIdForApvtsId(std::string_view apvtsId) noexcept;

// One descriptor per row in registry order, built on the first call and kept until exit.
const std::vector<ParamLayoutDescriptor>& paramLayoutDescriptors();

// Raw value to the host's 0..1 range and back, with the skew of the parameter's layout descriptor.
float paramRawToNormalized(ParamID id, float raw) noexcept;
float paramNormalizedToRaw(ParamID id, float normalized) noexcept;

} // namespace zavrin
