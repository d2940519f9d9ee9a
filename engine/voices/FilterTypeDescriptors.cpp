/*
 * Turns filter type numbers and 0..1 knob positions into table rows, frequencies, gains and
 * labels. Nothing here keeps state, so the calls may come in any order. Knob values pass through
 * clamp01 before they reach a table or an exponent. One split of the vowel knob serves both the
 * formant bands and the letters, so sound and display agree.
 */
#include "engine/voices/FilterTypeDescriptors.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zavrin
{

namespace
{

// clamp to 0..1 that also sends NaN to 0, so a position is always a valid table index.
float clamp01(float v) noexcept
{
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

struct VowelPosition
{
    int k;   // lower vowel row, 0..3
    float t; // share of the way to row k + 1
};

// At the top the row is held at 3 and the share becomes 1, so row k + 1 stays inside the five
// vowels: 1.0 gives {3, 1}, and 0.6 gives x = 2.4, hence {2, 0.4}.
VowelPosition vowelPosition(float vowel) noexcept
{
    const float x = clamp01(vowel) * 4.0f;
    const int k = std::min(static_cast<int>(std::trunc(x)), 3);
    return {k, x - static_cast<float>(k)};
}

} // namespace

const FilterTypeDescriptor& filterTypeDescriptor(int type) noexcept
{
    if (type < 0 || type >= static_cast<int>(kDescriptors.size()))
        return kDescriptors[0];
    return kDescriptors[static_cast<std::size_t>(type)];
}

void resolveFilterFormantBands(float vowel, std::span<FilterFormantBand, 4> out) noexcept
{
    const auto [k, t] = vowelPosition(vowel);
    const FilterVowelAnchor& from = kVowelAnchors[static_cast<std::size_t>(k)];
    const FilterVowelAnchor& to = kVowelAnchors[static_cast<std::size_t>(k + 1)];
    for (std::size_t i = 0; i < 4; ++i)
    {
        // Needs anchors above 0. Halfway from A to E the second formant is 1040 * (1620 /
        // 1040)^0.5, about 1298 Hz.
        out[i].frequencyHz = from.frequencies[i] * std::pow(to.frequencies[i] / from.frequencies[i], t);
        out[i].bandwidthHz = from.bandwidths[i] * std::pow(to.bandwidths[i] / from.bandwidths[i], t);
        out[i].gainDb = from.gains[i] + (to.gains[i] - from.gains[i]) * t;
    }
}

const FilterModalSet& filterModalSet(int /*type*/, int structure) noexcept
{
    return structure == 0 ? kMetal2 : kMetal4;
}

float resolveFilterTuneSemitones(float tune) noexcept
{
    return clamp01(tune) * 48.0f - 24.0f;
}

float filterModalBaseHz(float noteSemitones, float tune, float cents) noexcept
{
    const float semitones = resolveFilterTuneSemitones(tune) + noteSemitones + 0.01f * cents - 69.0f;
    return 440.0f * std::exp2(semitones / 12.0f);
}

std::pair<float, float> resolveFilterModalMode(float frequencyHz, float sampleRate) noexcept
{
    const float fadeStart = 0.4f * sampleRate;
    const float fadeEnd = 0.45f * sampleRate;
    if (frequencyHz < fadeStart)
        return {frequencyHz, 1.0f};
    if (frequencyHz >= fadeEnd)
        return {fadeEnd, 0.0f};
    // At a rate of 48000 the fade spans 19200 to 21600 Hz; a mode at 20400 has phase pi / 2 and
    // gain 0.5.
    const float phase = std::numbers::pi_v<float> * (frequencyHz - fadeStart) / (0.05f * sampleRate);
    return {frequencyHz, (std::cos(phase) + 1.0f) * 0.5f};
}

float resolvePhaseFeedback(float control) noexcept
{
    return (clamp01(control) * 2.0f - 1.0f) * 0.85f;
}

int phaseFeedbackPercent(float control) noexcept
{
    return static_cast<int>(std::lround((clamp01(control) * 2.0f - 1.0f) * 100.0f));
}

std::pair<float, float> resolveDualCutoffs(float cutoffHz, float spread, float maxHz) noexcept
{
    return resolveDualCutoffs(cutoffHz, makeDualSpread(spread), maxHz);
}

DualSpread makeDualSpread(float spread) noexcept
{
    DualSpread d;
    // Kept unclamped, so it can be compared directly with a later raw spread.
    d.spread = spread;
    const float s = clamp01(spread);
    d.apart = s > 0.0f;
    if (d.apart)
    {
        d.up = std::exp2(2.0f * s);
        d.down = std::exp2(-2.0f * s);
    }
    return d;
}

std::array<char, 2> filterVowelLabel(float vowel) noexcept
{
    const auto [k, t] = vowelPosition(vowel);
    const auto letter = [](int i) { return kLetters[static_cast<std::size_t>(i)]; };
    // Within about 0.08 of a row only that vowel shows: 0.51 gives t = 0.04 and "I", 0.6 gives "I"
    // then "O".
    if (t <= 0.0801f)
        return {letter(k), '\0'};
    if (t >= 0.9199f)
        return {letter(k + 1), '\0'};
    return {letter(k), letter(k + 1)};
}

} // namespace zavrin
