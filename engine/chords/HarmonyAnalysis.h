#pragma once

#include <array>
#include <cstdint>

namespace zavrin
{

// The notes the synthesiser holds at one control tick: ascending, no duplicates, each with the
// gain of the voice that holds it.
struct HeldNoteList
{
    std::int32_t count = 0; // 0..12
    std::array<std::int8_t, 12> notes{};
    std::array<float, 12> weights{}; // 0..1
};

// Where the phrase sequencer stands, copied into the harmony frame every tick.
struct HarmonyTiming
{
    bool phraseRunning = false;
    double stepLengthSamples = 0.0;
    double stepPositionSamples = 0.0;
    double gateLengthSamples = 0.0;
    float tempoBpm = 120.0f;
};

// The debounced chord that is sounding, with counters that tell readers when it changed.
struct HarmonyFrame
{
    HeldNoteList heldNotes;           // the committed chord
    std::uint16_t pitchClassMask = 0; // bit p set when a committed note has pitch class p
    std::int32_t rootPitchClass = -1; // -1 when none
    bool active = false;              // notes are held at this tick
    bool latched = false;             // a committed chord is current
    std::int32_t changeCount = 0;     // commits since prepare
    std::uint32_t noteOnCount = 0;    // the synthesiser's note starts, to spot a re-struck chord
    HarmonyTiming timing;
};

// Numbers and frequency lists derived from the committed chord, for the chord-tuned effects.
struct HarmonyAnalysis
{
    bool valid = false;
    std::int32_t noteCount = 0;
    float density = 0.0f;
    float roughness = 0.0f;
    float tension = 0.0f;
    float registerHeight = 0.5f;
    float lowestHz = 0.0f;
    float rootHz = 0.0f; // folded into 55 Hz (inclusive) .. 110 Hz (exclusive)
    std::int32_t noteHzCount = 0;
    std::array<float, 12> noteHz{};
    std::array<float, 12> noteWeights{}; // at least 0.2 each
    std::int32_t partialCount = 0;
    std::array<float, 16> partialHz{};      // coincident partials, ascending
    std::array<float, 16> partialWeights{}; // the largest is 1
    std::int32_t combinationCount = 0;
    std::array<float, 8> combinationHz{}; // strongest first
    std::array<float, 8> combinationWeights{};
    std::int32_t shiftCount = 0;
    std::array<std::int8_t, 9> shifts{}; // semitones -12..12 that fit the chord, smallest first
};

// Roughness by interval class, unison or octave (0) to tritone (6).
inline constexpr std::array<float, 7> kIntervalRoughness = {0.0f, 1.0f, 0.45f, 0.15f, 0.10f, 0.05f, 0.60f};

// Weights of the combination tones of a note pair: difference, sum, 2 low - high, 2 high - low.
inline constexpr std::array<float, 4> kCombinationToneWeights = {1.0f, 1.0f, 0.6f, 0.6f};

// Equal-tempered frequency of a MIDI note with A4 at 440 Hz, in single precision.
float harmonyNoteHz(int note) noexcept;

// Analyses the committed chord of a frame. Invalid unless the frame is latched and holds notes.
// Allocation-free, but costly (many logarithms): callers cache the result.
HarmonyAnalysis analyzeHarmony(const HarmonyFrame& frame, int harmonicLimit, double sampleRate) noexcept;

} // namespace zavrin
