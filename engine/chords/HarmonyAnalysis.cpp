/*
 * Turns a committed chord into a few normalised descriptors plus lists of frequencies and
 * transpositions that fit it. The held notes give density, roughness, tension and register; their
 * frequencies then feed the searches for shared partials and for combination tones, while the
 * shifts come from the pitch class mask alone. Work is done in fixed arrays sized for twelve
 * notes, and no state survives a call. Notes must arrive ascending, because the lowest pitch and
 * the low and high note of a pair are taken by position.
 */
#include "engine/chords/HarmonyAnalysis.h"

#include "engine/chords/InsertionSort.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdlib>

namespace zavrin
{

namespace
{

// Twelve notes with harmonics 2 to 8 give at most 84 candidates, so this leaves headroom.
constexpr int kMaxPartialCandidates = 96;
// Twelve notes form 12 * 11 / 2 = 66 pairs, each with four tones.
constexpr int kMaxCombinationCandidates = 66 * 4;
constexpr int kShiftCandidates = 25;
constexpr float kPartialToleranceCents = 25.0f;
constexpr float kCombinationToleranceCents = 35.0f;
constexpr int kCombinationHarmonics = 8;

std::size_t at(int i)
{
    return static_cast<std::size_t>(i);
}

struct Tone
{
    float hz = 0.0f;
    float weight = 0.0f;
};

bool lowerHz(const Tone& a, const Tone& b)
{
    return a.hz < b.hz;
}

bool heavier(const Tone& a, const Tone& b)
{
    return a.weight > b.weight;
}

// Signed: negative when a lies below b. Both must be above zero for the logarithm to be finite.
float centsBetween(float a, float b)
{
    return 1200.0f * std::log2(a / b);
}

// True when `hz` lies within `cents` of one of the first `harmonics` harmonics of `fundamental`.
bool nearHarmonic(float hz, float fundamental, int harmonics, float cents)
{
    for (int k = 1; k <= harmonics; ++k)
        if (std::fabs(centsBetween(hz, static_cast<float>(k) * fundamental)) < cents)
            return true;
    return false;
}

int pitchClass(int note)
{
    // The remainder of a negative number is not positive in C++, so -5 stays -5 at first and
    // becomes 7 after the shift by 12.
    return ((note % 12) + 12) % 12;
}

// Averages the table roughness over the note pairs and scales it into 0..1. C4, E4 and G4 give
// (0.10 + 0.05 + 0.15) / 3 / 1.2, about 0.083; a lone note has no pairs and gives 0.
float roughnessOf(const std::array<std::int8_t, 12>& notes, int n)
{
    float sum = 0.0f;
    int pairs = 0;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
        {
            const int d = std::abs(notes[at(j)] - notes[at(i)]) % 12;
            // Folds an interval with its inversion, so a fifth (7) counts as class 5 like a
            // fourth; this also keeps the table index within 0..6.
            const int intervalClass = std::min(d, 12 - d);
            // Pairs centred low in the register sound rougher: up to twice at a centre of C2.
            const float t = (60.0f - static_cast<float>(notes[at(i)] + notes[at(j)]) / 2.0f) / 24.0f;
            const float factor = t < 0.0f ? 1.0f : 1.0f + std::min(1.0f, t);
            sum += factor * kIntervalRoughness[at(intervalClass)];
            ++pairs;
        }
    const float divisor = pairs < 2 ? 1.0f : static_cast<float>(pairs);
    return std::clamp(sum / divisor / 1.2f, 0.0f, 1.0f);
}

// Harmonics that two or more notes of the chord share, merged within a quarter of a semitone and
// reduced to the 16 strongest.
void findCoincidentPartials(const std::array<float, 12>& hz, int n, int harmonicLimit, float limit,
                            HarmonyAnalysis& out)
{
    // A limit below 3 still examines the second harmonic, and one above 8 is cut to 8.
    const int harmonics = std::min(harmonicLimit >= 3 ? harmonicLimit : 2, 8);
    std::array<Tone, kMaxPartialCandidates> candidates{};
    int count = 0;
    for (int u = 0; u < n; ++u)
        for (int h = 2; h <= harmonics; ++h)
        {
            const float partial = static_cast<float>(h) * hz[at(u)];
            if (partial >= limit)
                continue;
            float weight = 0.0f;
            for (int w = 0; w < n; ++w)
                if (w != u && nearHarmonic(partial, hz[at(w)], harmonics, kPartialToleranceCents))
                    weight += 1.0f;
            // Octave harmonics (2, 4, 8) qualify even when no other note shares them, so a single
            // note still yields partials; among shared ones the bonus breaks ties.
            if (std::has_single_bit(static_cast<unsigned>(h)))
                weight += 0.25f;
            if (weight > 0.0f && count < kMaxPartialCandidates)
                candidates[at(count++)] = {partial, weight};
        }
    if (count == 0)
        return;

    // The merge below compares each candidate only with the last one kept, so near-equal
    // frequencies must be neighbours.
    insertionSort(candidates.data(), candidates.data() + count, lowerHz);
    std::array<Tone, kMaxPartialCandidates> merged{};
    int mergedCount = 0;
    for (int i = 0; i < count; ++i)
    {
        const Tone& candidate = candidates[at(i)];
        if (mergedCount > 0)
        {
            Tone& last = merged[at(mergedCount - 1)];
            // With C4 and G4, 2 * 392.00 = 783.99 Hz (weight 1.25) and 3 * 261.63 = 784.88 Hz
            // (weight 1) lie about 2 cents apart, and the heavier 783.99 stays.
            if (centsBetween(candidate.hz, last.hz) < kPartialToleranceCents)
            {
                if (candidate.weight > last.weight)
                    last = candidate;
                continue;
            }
        }
        merged[at(mergedCount++)] = candidate;
    }

    insertionSort(merged.data(), merged.data() + mergedCount, heavier);
    const int kept = std::min(mergedCount, static_cast<int>(out.partialHz.size()));
    // Read while the heaviest partial is still in front; the next sort puts the kept ones back in
    // ascending order.
    const float strongest = merged[0].weight;
    insertionSort(merged.data(), merged.data() + kept, lowerHz);
    for (int i = 0; i < kept; ++i)
    {
        out.partialHz[at(i)] = merged[at(i)].hz;
        out.partialWeights[at(i)] = merged[at(i)].weight / strongest;
    }
    out.partialCount = kept;
}

// Difference, sum and cubic difference tones of every note pair that do not fall on a harmonic of
// a chord note, the eight strongest first.
void findCombinationTones(const std::array<float, 12>& hz, const std::array<float, 12>& weights, int n,
                          float limit, HarmonyAnalysis& out)
{
    std::array<Tone, kMaxCombinationCandidates> tones{};
    int count = 0;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
        {
            const float fi = hz[at(i)];
            const float fj = hz[at(j)];
            const float pairWeight = weights[at(i)] * weights[at(j)];
            // The order must match kCombinationToneWeights, which is indexed by the same kind.
            const std::array<float, 4> pairTones = {fj - fi, fi + fj, 2.0f * fi - fj, 2.0f * fj - fi};
            for (int kind = 0; kind < 4; ++kind)
            {
                const float tone = pairTones[at(kind)];
                // Besides dropping very low tones, this rejects the zero or negative results of 2
                // * low - high for intervals of an octave or more, before a logarithm sees them.
                if (tone < 30.0f || tone >= limit)
                    continue;
                bool onHarmonic = false;
                // The pair's own notes count too: 220 and 440 Hz give 220 and 660 Hz, both
                // harmonics of 220, so an octave adds no tone.
                for (int m = 0; m < n && !onHarmonic; ++m)
                    onHarmonic =
                        nearHarmonic(tone, hz[at(m)], kCombinationHarmonics, kCombinationToleranceCents);
                if (!onHarmonic && count < kMaxCombinationCandidates)
                    tones[at(count++)] = {tone, kCombinationToneWeights[at(kind)] * pairWeight};
            }
        }

    insertionSort(tones.data(), tones.data() + count, lowerHz);
    // The sort is stable, so tones of equal weight keep the ascending order from the first sort,
    // and the cut to eight does not depend on pair order.
    insertionSort(tones.data(), tones.data() + count, heavier);
    const int kept = std::min(count, static_cast<int>(out.combinationHz.size()));
    for (int i = 0; i < kept; ++i)
    {
        out.combinationHz[at(i)] = tones[at(i)].hz;
        out.combinationWeights[at(i)] = tones[at(i)].weight;
    }
    out.combinationCount = kept;
}

// Transpositions that keep much of the chord on its own tones: always unison and the octaves, the
// fourth and fifth whenever any tone lies that far above another, and any interval within the
// octave that maps at least half the tones onto chord tones.
void findShifts(std::uint16_t mask, HarmonyAnalysis& out)
{
    const unsigned tones = mask & 0xFFFu;
    const int members = std::popcount(tones);
    const float divisor = members >= 2 ? static_cast<float>(members) : 1.0f;

    std::array<int, kShiftCandidates> kept{};
    int count = 0;
    for (int w = -12; w <= 12; ++w)
    {
        const int s = pitchClass(w);
        // Rotates the twelve-bit set up by s, wrapping bits beyond 11 to the bottom. C, E, G (bits
        // 0, 4, 7) moved by 7 become bits 7, 11, 2 and share only bit 7, a ratio of 1/3.
        const unsigned rotated = ((tones << s) | (tones >> (12 - s))) & 0xFFFu;
        const float ratio = static_cast<float>(std::popcount(rotated & tones)) / divisor;
        const int magnitude = std::abs(w);
        if (w == 0 || magnitude == 12 || ((magnitude == 5 || magnitude == 7) && ratio > 0.0f) ||
            (magnitude < 12 && ratio >= 0.5f))
            kept[at(count++)] = w;
    }
    // Smaller moves come first, and upward before downward at equal size. A C major triad gives 0,
    // 5, -5, 7, -7, 12, -12.
    insertionSort(kept.data(), kept.data() + count,
                  [](int a, int b)
                  {
                      if (std::abs(a) != std::abs(b))
                          return std::abs(a) < std::abs(b);
                      return a > b;
                  });
    // When more shifts qualify than the list holds, the widest are lost, octaves first.
    out.shiftCount = std::min(count, static_cast<int>(out.shifts.size()));
    for (int i = 0; i < out.shiftCount; ++i)
        out.shifts[at(i)] = static_cast<std::int8_t>(kept[at(i)]);
}

} // namespace

float harmonyNoteHz(int note) noexcept
{
    return 440.0f * std::exp2(static_cast<float>(note - 69) / 12.0f);
}

HarmonyAnalysis analyzeHarmony(const HarmonyFrame& frame, int harmonicLimit, double sampleRate) noexcept
{
    HarmonyAnalysis out;
    const int n = std::clamp(static_cast<int>(frame.heldNotes.count), 0, 12);
    if (n == 0 || !frame.latched)
        return out;
    const auto& notes = frame.heldNotes.notes;
    const auto& weights = frame.heldNotes.weights;

    out.valid = true;
    out.noteCount = n;
    // One note gives 0, three give 0.4, and six or more give 1.
    out.density = std::clamp(static_cast<float>(n - 1) / 5.0f, 0.0f, 1.0f);
    out.roughness = roughnessOf(notes, n);
    out.tension = std::clamp(0.5f * out.density + 0.5f * out.roughness, 0.0f, 1.0f);

    int noteSum = 0;
    for (int i = 0; i < n; ++i)
        noteSum += notes[at(i)];
    // A mean note of 36 maps to 0, 60 to 0.5 and 84 to 1.
    out.registerHeight =
        std::clamp((static_cast<float>(noteSum) / static_cast<float>(n) - 36.0f) / 48.0f, 0.0f, 1.0f);

    std::array<float, 12> hz{};
    for (int i = 0; i < n; ++i)
        hz[at(i)] = harmonyNoteHz(notes[at(i)]);
    out.lowestHz = hz[0];

    // The root as a low reference pitch: its pitch class folded into the octave from 55 Hz.
    const int rootPc = frame.rootPitchClass >= 0 ? frame.rootPitchClass % 12 : pitchClass(notes[0]);
    float root = harmonyNoteHz(rootPc);
    while (root >= 110.0f)
        root *= 0.5f;
    // Doubling from the lowest MIDI octave: A goes 13.75, 27.5, 55 and stops, as 55 itself is in
    // range.
    while (root < 55.0f)
        root *= 2.0f;
    out.rootHz = root;

    out.noteHzCount = n;
    for (int i = 0; i < n; ++i)
    {
        out.noteHz[at(i)] = hz[at(i)];
        out.noteWeights[at(i)] = std::max(0.2f, weights[at(i)]);
    }

    // The 0.45 factor keeps the partials and tones below half the sample rate; at 48 kHz the fixed
    // 16 kHz is the lower bound of the two.
    const float limit = std::min(16000.0f, 0.45f * static_cast<float>(sampleRate));
    findCoincidentPartials(hz, n, harmonicLimit, limit, out);
    // Takes the raw gains, not the values lifted to 0.2, so a silent note adds only zero-weight
    // tones.
    findCombinationTones(hz, weights, n, limit, out);
    findShifts(frame.pitchClassMask, out);
    return out;
}

} // namespace zavrin
