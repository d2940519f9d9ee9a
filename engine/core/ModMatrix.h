#pragma once

#include "engine/core/ParamRegistry.h"
#include "engine/core/SimplifiedMacroValues.h"
#include "engine/core/TickRecords.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

namespace zavrin
{

// Modulation sources; the enumerator names are the text ids documents store. Velocity and the two
// LFOs form group A, aftertouch and the joystick axes group B; the groups are summed separately
// and applied A first.
enum class ModSource : std::int32_t
{
    velocity = 0,   // 0..1, the most recent chord strike
    aftertouch = 1, // 0..1, channel pressure / 127
    joystick1x = 2, // -1..1
    joystick1y = 3, // -1..1
    lfo = 4,        // 0..1
    lfo2 = 5,       // 0..1
};

inline constexpr int kModSourceCount = 6;

// The source of a stored id ("velocity", "aftertouch", "joystick1x", "joystick1y", "lfo", "lfo2"),
// compared exactly; nothing for any other text.
std::optional<ModSource> modSourceForId(std::string_view id) noexcept;
// The stored id of a source ("" outside the six).
const char* modSourceId(ModSource source) noexcept;

// Modulation destinations, each tied to one parameter (kModDestParamIds).
enum class ModDest : std::int32_t
{
    filterCutoff = 0,
    filterEnvAmount = 1,
    ampEnvDecay = 2,
    fxCompMix = 3,
    fxSatCtrl2 = 4,
    fxSatMix = 5,
    fxCrushCtrl2 = 6,
    fxCrushMix = 7,
    fxReverbCtrl1 = 8,
    fxReverbMix = 9,
    phraseGate = 10,
    phraseStrum = 11,
    macroFilter = 12,
    macroFilterShape = 13,
    macroAmpShape = 14,
    macroGrit = 15,
    macroCrush = 16,
    macroSpace = 17,
    spread = 18, // named after the panning choice, but modulates the panning width
    percVolume = 19,
    voice1Volume = 20,
    voice2Volume = 21,
    fxDelayMix = 22,
    voice1Thicken = 23,
    voice2Thicken = 24,
};

inline constexpr int kModDestCount = 25;

// The parameter of each destination, in destination order. Documents name a destination by this
// parameter's serialized name ("spreadMode" for the panning row).
inline constexpr std::array<ParamID, kModDestCount> kModDestParamIds{
    ParamID::filterCutoff,  ParamID::filterEnvAmount,  ParamID::ampEnvDecay,   ParamID::fxCompMix,
    ParamID::fxSatCtrl2,    ParamID::fxSatMix,         ParamID::fxCrushCtrl2,  ParamID::fxCrushMix,
    ParamID::fxReverbCtrl1, ParamID::fxReverbMix,      ParamID::phraseGate,    ParamID::phraseStrum,
    ParamID::macroFilter,   ParamID::macroFilterShape, ParamID::macroAmpShape, ParamID::macroGrit,
    ParamID::macroCrush,    ParamID::macroSpace,       ParamID::spreadMode,    ParamID::percVolume,
    ParamID::voice1Volume,  ParamID::voice2Volume,     ParamID::fxDelayMix,    ParamID::voice1Thicken,
    ParamID::voice2Thicken,
};

// The destination that modulates a parameter; both the panning choice and the panning width give
// `spread`. Empty for a parameter that cannot be modulated.
std::optional<ModDest> modDestForParamId(ParamID id) noexcept;

// Six sources routed to twenty-five destinations, each cell an amount in -1..1. The control tick
// hands it the freshly built tick records and it rewrites the modulated values in place.
//
// Cells, the mode flag and the apply functions are used under the engine lock. Source values are
// written without the lock (joystick on the message thread, aftertouch on the audio thread) and
// `modulated` is read without it by the window, so both are relaxed atomics. Out-of-range
// sources or destinations and non-finite amounts or source values are ignored: cells come from
// stored documents and grid positions.
// The modulation amounts by [source][destination], as the matrix holds them.
using ModMatrixAmounts = std::array<std::array<float, kModDestCount>, kModSourceCount>;

struct ModMatrix
{
    ModMatrixAmounts amounts{}; // [source][dest], -1..1
    std::array<std::atomic<float>, kModSourceCount> sources{};
    bool simplified = false; // the engine's simplified-mode flag
    std::array<std::array<float, kModDestCount>, kModSourceCount> smoothed{}; // what is applied
    float smoothingCoefficient = 0.25f;
    // Per destination the last modulated value in normalised form, or -1 when not modulated.
    std::array<std::atomic<float>, kModDestCount> modulated;
    // Most destinations have no cell at all, target or smoothed; one test over the whole column
    // tells so instead of a test per cell. And a modulated destination whose raw value is the one
    // of the last tick (a parameter at rest) takes the normalised value worked out then. Tests
    // switch both off to compare with the full working.
    bool shortcuts = true;

    ModMatrix() noexcept;
    ModMatrix(const ModMatrix& other) noexcept;
    ModMatrix& operator=(const ModMatrix& other) noexcept;

    // The one-pole coefficient for ticks of `samples` at `sampleRate` (5 ms time constant).
    void setBlockTiming(int samples, double sampleRate) noexcept;

    // Stores an amount clamped to -1..1; a joystick cell stores its magnitude. The smoothed
    // amount glides towards it.
    void setCell(ModSource source, ModDest dest, float amount) noexcept;
    float amount(ModSource source, ModDest dest) const noexcept;
    bool anyActive() const noexcept;

    void setSource(ModSource source, float value) noexcept;
    float source(ModSource source) const noexcept;

    void clearAll() noexcept;
    // Replaces every cell by `cells` (already within the matrix's rules) and makes them take effect
    // at once: clearAll, then the amounts, then snapSmoothing.
    void installAmounts(const ModMatrixAmounts& cells) noexcept;
    // Makes a freshly installed set of cells take effect at once instead of gliding.
    void snapSmoothing() noexcept;

    // Modulates one raw parameter value in place (in the parameter's normalised space).
    void applyDest(ModDest dest, float& raw) noexcept;
    // Whether the shortcuts are on and no cell holds an amount, target or smoothed (either sign of
    // zero counts as none). The control tick asks once and hands the answer to each apply function
    // below as `cellsEmpty`: it writes no cell in between, and an empty matrix moves no smoothed
    // amount, so the answer holds for the whole tick. Those functions then only mark their
    // destinations unmodulated, which is all their full working would do.
    bool emptyWithShortcuts() const noexcept;
    void applyToVoice(VoiceParams& voice, bool cellsEmpty = false) noexcept;
    void applyPanningWidth(VoiceParams& voice) noexcept;
    void applyToEffects(EffectsParams& effects, bool cellsEmpty = false) noexcept;
    void applyReverbSpace(float& space, ReverbFamily family) noexcept;
    void applyToPhrasePerformance(PhrasePerformance& performance, bool cellsEmpty = false) noexcept;
    void applyToMacros(SimplifiedMacroValues& macros, bool cellsEmpty = false) noexcept;

    // The modulated raw value for one note of the given velocity (0..1), from the current
    // smoothed amounts; changes nothing.
    float resolveForVelocity(ModDest dest, float value, float velocity) const noexcept;
    float resolveGateForVelocity(float gate, float velocity) const noexcept;
    float resolveStrumAmountForVelocity(float strum, float velocity) const noexcept;

    // Whether a destination's modulation is worth showing now: velocity and LFO cells count by
    // their amount, aftertouch and joystick cells only while their controller is away from zero.
    bool isDestinationLive(ModDest dest) const noexcept;

private:
    struct Sums
    {
        float groupA = 0.0f;
        float groupB = 0.0f;
        bool active = false;
    };

    // Per destination the raw value last mapped to the normalised range, and what it gave.
    std::array<float, kModDestCount> mappedRaw{};
    std::array<float, kModDestCount> mappedNormalized{};
    std::array<bool, kModDestCount> mappedValid{};
    // The tick length and rate setBlockTiming last worked the coefficient out for, and what it gave.
    int timedSamples = 0;
    double timedRate = 0.0;
    float timedCoefficient = 0.25f;

    Sums advanceCells(int dest) noexcept;
    bool allCellsEmpty() const noexcept;
    // With the shortcuts on and `cellsEmpty`, marks `Dests` unmodulated and says so; otherwise
    // changes nothing.
    template <ModDest... Dests>
    bool leaveUnmodulatedWhenEmpty(bool cellsEmpty) noexcept;
    void applyMapped(int dest, float& raw) noexcept;
    void setModulated(int dest, float value) noexcept;
};

} // namespace zavrin
