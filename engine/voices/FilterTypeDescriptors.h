#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <utility>

namespace zavrin
{

// How one of the ten filter types is presented and which of its controls need special handling.
struct FilterTypeDescriptor
{
    const char* typeName;
    const char* caption;
    const char* structureALabel;
    const char* structureBLabel;
    const char* knob1Label;   // the cutoff-like control
    const char* knob2Label;   // the resonance-like control
    std::int32_t specialKind; // 0 none, 1 formant (knob 1 picks a vowel), 2 tuned modes (knob 1 tunes)
    bool isPhase;
};

// Indexed by the filter type; the type names are, in order, the filter type choices.
inline constexpr std::array<FilterTypeDescriptor, 10> kDescriptors{{
    {"LP", "LP", "12 DB", "24 DB", "CUTOFF", "RES", 0, false},
    {"BP", "BP", "6 DB", "12 DB", "CENTRE", "RES", 0, false},
    {"HP", "HP", "12 DB", "24 DB", "CUTOFF", "RES", 0, false},
    {"Notch", "NOTCH", "2 POLE", "4 POLE", "CENTRE", "WIDTH", 0, false},
    {"Formant", "FORMANT", "2 FORMANTS", "4 FORMANTS", "VOWEL", "FOCUS", 1, false},
    {"Comb", "COMB", "+", "-", "FREQUENCY", "FEEDBACK", 0, false},
    {"Pipe", "PIPE", "OPEN", "CLOSED", "TUNE", "RING", 2, false},
    {"Metal", "METAL", "2 MODES", "4 MODES", "TUNE", "RING", 2, false},
    {"Phase", "PHASE", "4 STAGE", "8 STAGE", "CENTRE", "FEEDBACK", 0, true},
    {"Dual", "DUAL", "PARALLEL", "SERIES", "CUTOFF", "SPREAD", 0, false},
}};

struct FilterFormantBand
{
    float frequencyHz;
    float bandwidthHz;
    float gainDb;
};

// One vowel of the Formant type: four formant frequencies (Hz), gains (dB) and bandwidths (Hz).
struct FilterVowelAnchor
{
    std::array<float, 4> frequencies;
    std::array<float, 4> gains;
    std::array<float, 4> bandwidths;
};

// The vowels A, E, I, O, U.
inline constexpr std::array<FilterVowelAnchor, 5> kVowelAnchors{{
    {{600, 1040, 2250, 2450}, {0, -7, -9, -9}, {60, 70, 110, 120}},
    {{400, 1620, 2400, 2800}, {0, -12, -9, -12}, {40, 80, 100, 120}},
    {{250, 1750, 2600, 3050}, {0, -30, -16, -22}, {60, 90, 100, 120}},
    {{400, 750, 2400, 2600}, {0, -11, -21, -20}, {40, 80, 100, 120}},
    {{350, 600, 2400, 2675}, {0, -20, -32, -28}, {40, 80, 100, 120}},
}};

inline constexpr std::array<char, 5> kLetters{'A', 'E', 'I', 'O', 'U'};

// The partials of the Metal type relative to its base frequency.
struct FilterModalSet
{
    int count;
    std::array<float, 4> ratios;
    std::array<float, 4> gainsDb;
};

// The mode ratios of a free bar, two or four of them.
inline constexpr FilterModalSet kMetal2{2, {1.0f, 2.756f, 0.0f, 0.0f}, {0.0f, -3.0f, -6.0f, -9.0f}};
inline constexpr FilterModalSet kMetal4{4, {1.0f, 2.756f, 5.404f, 8.933f}, {0.0f, -3.0f, -6.0f, -9.0f}};

// The row of a filter type; any value outside 0..9 gives the LP row.
const FilterTypeDescriptor& filterTypeDescriptor(int type) noexcept;

// The four formant bands of a vowel position 0..1 (A, E, I, O, U evenly spaced): frequencies
// and bandwidths interpolated geometrically, gains linearly in dB.
void resolveFilterFormantBands(float vowel, std::span<FilterFormantBand, 4> out) noexcept;

// kMetal2 for structure 0, kMetal4 for any other; the type is not consulted.
const FilterModalSet& filterModalSet(int type, int structure) noexcept;

// The tune knob 0..1 as -24..+24 semitones.
float resolveFilterTuneSemitones(float tune) noexcept;
// Base frequency of the tuned types for a MIDI note (69 = 440 Hz), the tune knob and a detune.
float filterModalBaseHz(float noteSemitones, float tune, float cents) noexcept;
// {frequency, gain} of one mode: modes near the top of the band fade out with a raised cosine
// between 0.4 and 0.45 of the rate the filter runs at, and are parked at 0.45 of it beyond.
std::pair<float, float> resolveFilterModalMode(float frequencyHz, float sampleRate) noexcept;

// The phaser's feedback, -0.85..0.85, and the same control as a percent -100..100 for display.
float resolvePhaseFeedback(float control) noexcept;
int phaseFeedbackPercent(float control) noexcept;

// {upper, lower} cutoffs of the Dual type: the spread separates them by up to two octaves each
// way, each kept within 20 Hz..maxHz.
std::pair<float, float> resolveDualCutoffs(float cutoffHz, float spread, float maxHz) noexcept;

// The factors a spread moves the Dual type's cutoffs by: made once for a spread and kept while
// it stands, as the cutoff moves on every sample and the spread seldom does.
struct DualSpread
{
    float spread = 0.0f; // what they were made from
    float up = 1.0f;     // 2^(2s), s the spread limited to 0..1
    float down = 1.0f;   // 2^(-2s)
    bool apart = false;  // s above 0: without spread both cutoffs are the cutoff itself
};
DualSpread makeDualSpread(float spread) noexcept;
// resolveDualCutoffs with the spread's factors already made. Here, so the filters making their
// coefficients every few samples have it without a call.
inline std::pair<float, float> resolveDualCutoffs(float cutoffHz, const DualSpread& spread, float maxHz) noexcept
{
    if (!spread.apart)
        return {cutoffHz, cutoffHz};
    const auto limit = [maxHz](float hz) { return hz < 20.0f ? 20.0f : (maxHz < hz ? maxHz : hz); };
    return {limit(cutoffHz * spread.up), limit(cutoffHz * spread.down)};
}

// One or two letters for the vowel knob ("A", or "A" then "E" between them); the second
// character is 0 when there is one letter.
std::array<char, 2> filterVowelLabel(float vowel) noexcept;

} // namespace zavrin
