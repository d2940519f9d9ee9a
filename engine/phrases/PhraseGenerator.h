#pragma once

#include "engine/core/PolyphonyCount.h"
#include "engine/phrases/Phrase.h"
#include "engine/core/PhraseRng.h"

#include <array>
#include <cstdint>
#include <span>

namespace zavrin
{

// Step positions of the rhythm styles of randomizePhrase, in playing order.
inline constexpr std::array<std::uint8_t, 8> kHouseSteps = {0, 2, 4, 6, 8, 10, 12, 14};
inline constexpr std::array<std::uint8_t, 6> kFunkSteps = {0, 3, 6, 8, 11, 14};
inline constexpr std::array<std::uint8_t, 5> kSonClaveSteps = {0, 3, 6, 10, 12};
inline constexpr std::array<std::uint8_t, 3> kTresilloSteps = {0, 3, 6};
inline constexpr std::array<std::uint8_t, 16> kEighthsSteps = {0, 1, 2,  3,  4,  5,  6,  7,
                                                               8, 9, 10, 11, 12, 13, 14, 15};
inline constexpr std::array<std::uint8_t, 6> kDottedSteps = {0, 3, 6, 9, 12, 15};

inline constexpr int kPhraseStyleCount = 6;
inline constexpr std::array<std::span<const std::uint8_t>, kPhraseStyleCount> kTemplates = {
    kHouseSteps, kFunkSteps, kSonClaveSteps, kTresilloSteps, kEighthsSteps, kDottedSteps};

// Weights of the velocity tiers (kVelocityTiers) by beat strength: downbeats are never silent,
// offbeats never full.
using TierWeights = std::array<int, 5>;
inline constexpr TierWeights kStrongWeights = {0, 5, 10, 25, 60}; // steps 0, 4, 8, 12
inline constexpr TierWeights kWeakWeights = {2, 10, 40, 40, 8};   // steps 2, 6, 10, 14
inline constexpr TierWeights kOffWeights = {60, 25, 10, 5, 0};    // odd steps

// One velocity of kVelocityTiers drawn with the given tier weights (one draw unless they sum to 0).
std::uint8_t weightedVelocity(const TierWeights& weights, PhraseRng& rng) noexcept;

// Rewrites the rhythm of rows 0..3 and every velocity in one of six styles (style mod 6; a negative
// style is drawn from the generator first). Rows 4 and 5, loop, grid, profile, strums and name stay.
void randomizePhrase(Phrase& phrase, PhraseRng& rng, int style) noexcept;

// The factory phrase bank a new engine starts with; the same on every call.
std::array<Phrase, kPhraseBankSize> defaultPhraseBank() noexcept;

// A varied copy of `source` for an improvise amount in 0..1 with `voices` voice rows: velocities
// snap to nearby levels, notes drop out or join, but held notes are kept and no step that had notes
// loses them all. Runs on the audio thread at loop wraps: allocates nothing and takes no lock.
Phrase improvisePhrase(const Phrase& source, float amount, PhraseRng& rng, PolyphonyCount voices) noexcept;

} // namespace zavrin
