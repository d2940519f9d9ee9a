#pragma once

#include "engine/chords/Chord.h"
#include "engine/chords/ScaleCollection.h"
#include "engine/core/PadSelection.h"

#include <array>
#include <cstdint>

namespace zavrin
{

// The function of a chord under a key, from its root's degree above the tonic.
enum class HarmonicRole : std::uint8_t
{
    Tonic = 0,
    TonicRelative = 1, // the relative minor of a major-like key, the relative major of a minor-like one
    Predominant = 2,
    Dominant = 3,
    Other = 4,
    Outside = 5, // the chord does not fit the key
};

inline constexpr int kHarmonicRoleCount = 6;

// The role of a chord whose root lies `degree` semitones above the tonic (taken mod 12), assuming it fits.
HarmonicRole roleOfDegree(int degree, bool majorLike) noexcept;

// A key that explains the bank: its tonic and mode, and its raw score relative to the best (10000).
struct TonalCandidate
{
    std::int8_t tonic = -1; // -1 in an empty slot
    TonalMode mode = TonalMode::Major;
    std::uint16_t score = 0;

    friend bool operator==(const TonalCandidate&, const TonalCandidate&) = default;
};

// A scale collection that explains the bank, at the reference tonic of its template.
struct CollectionCandidate
{
    ScaleCollection collection = ScaleCollection::Diatonic;
    std::int8_t tonic = -1; // -1 in an empty slot
    std::uint16_t score = 0;

    friend bool operator==(const CollectionCandidate&, const CollectionCandidate&) = default;
};

// What a chord bank says about keys, harmonic functions and the kinds of forms it uses. Shares
// and weights are in units of 1/10000.
struct BankAnalysis
{
    std::array<CollectionCandidate, 6> collections{}; // best first
    std::int32_t collectionCount = 0;
    std::array<TonalCandidate, 4> candidates{}; // best first
    std::int32_t candidateCount = 0;
    std::array<std::uint16_t, kHarmonicRoleCount> roleWeights{}; // by HarmonicRole, largest 10000
    std::uint16_t triadShare = 0;
    std::uint16_t seventhShare = 0;
    std::uint16_t extendedShare = 0;
    std::uint16_t susShare = 0;
    std::uint16_t addedToneShare = 0;
    std::uint16_t sixthShare = 0;
    std::uint16_t minorShare = 0; // among the tertian forms
    std::uint16_t majorSeventhShare = 0;
    std::uint16_t alteredShare = 0;
    std::uint16_t symmetricShare = 0;
    std::uint16_t keyConfidence = 0; // best key's raw score over the sum of the kept keys' raw scores
    std::int32_t filledPadCount = 0; // non-empty pads, whatever the selection

    friend bool operator==(const BankAnalysis&, const BankAnalysis&) = default;
};

// Which collections and keys best explain the bank's chords, the weight each harmonic role carries
// under those keys and the shares of the bank's forms. Selected pads are about to be replaced, so
// while other pads are filled they count for much less. Integer arithmetic throughout; allocates nothing.
BankAnalysis analyzeBank(const std::array<Chord, 16>& bank, const PadSelection<16>& selection);

} // namespace zavrin
