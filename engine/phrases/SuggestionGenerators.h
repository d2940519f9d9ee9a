#pragma once

#include "engine/core/PolyphonyCount.h"
#include "engine/phrases/Phrase.h"
#include "engine/phrases/PhraseBankAnalysis.h"
#include "engine/phrases/PhraseProfile.h"
#include "engine/core/PhraseRng.h"
#include "engine/phrases/PhraseSuggestion.h"
#include "engine/phrases/PhraseTransforms.h"

#include <array>
#include <cstdint>

namespace zavrin
{

// The generators behind Suggest: whole palettes from fixed recipes, a function the bank lacks, a
// phrase built from an onset skeleton, the wildcard arpeggio and the variation of an authored phrase.
// Every one draws from the generator it is given in a fixed order, so a seed gives the same result.

// Onset steps in ascending order once built.
struct OnsetSkeleton
{
    std::array<std::int32_t, kPhraseSteps> steps{};
    std::int32_t count = 0;
};

// One pad of a palette: its rhythm and texture, and a per mille factor on its onset count.
struct PaletteSlotRecipe
{
    RhythmFunction rhythm = RhythmFunction::Steady;
    PhraseTexture texture = PhraseTexture::BlockChords;
    std::int32_t onsetScale = 1000;
};

using PaletteRecipe = std::array<PaletteSlotRecipe, kPhraseBankSize>;

// The overall feel of a palette; any other value plays as Grounded.
enum class PaletteCharacter : std::uint8_t
{
    Grounded = 0,
    Syncopated = 1,
    Arpeggiated = 2,
    Dynamic = 3,
    Hybrid = 4,
};

inline constexpr int kPaletteCharacterCount = 5;

struct GeneratedPalette
{
    std::array<Phrase, kPhraseBankSize> phrases{};
    std::uint8_t character = 0;
    std::uint64_t hash = 0;
};

// How many onsets a rhythm puts in a loop, as fractions of the loop length.
struct DensityBand
{
    double low = 0.0;
    double high = 0.0;
};

inline constexpr std::array<DensityBand, kRhythmFunctionCount> kBands = {{
    {0.28, 0.5},  // Steady
    {0.25, 0.44}, // Offbeat
    {0.25, 0.44}, // Anticipating
    {0.19, 0.38}, // Stabs
    {0.31, 0.56}, // CounterRhythm
    {0.38, 0.63}, // Fill
    {0.13, 0.31}, // Sparse
    {0.5, 0.81},  // Drive
}};

namespace detail
{
constexpr PaletteSlotRecipe slot(int rhythm, int texture, int onsetScale) noexcept
{
    return {static_cast<RhythmFunction>(rhythm), static_cast<PhraseTexture>(texture), onsetScale};
}
} // namespace detail

// Slot order is pad order.
inline constexpr PaletteRecipe kGroundedRecipe = {
    detail::slot(0, 0, 1000), detail::slot(0, 1, 1000), detail::slot(6, 3, 700),  detail::slot(0, 0, 1000),
    detail::slot(7, 0, 1200), detail::slot(0, 1, 1000), detail::slot(6, 4, 700),  detail::slot(0, 0, 1000),
    detail::slot(0, 1, 1000), detail::slot(7, 0, 1200), detail::slot(0, 3, 900),  detail::slot(6, 1, 700),
    detail::slot(0, 0, 1000), detail::slot(0, 4, 900),  detail::slot(7, 1, 1200), detail::slot(6, 0, 700),
};
inline constexpr PaletteRecipe kSyncopatedRecipe = {
    detail::slot(1, 1, 1000), detail::slot(6, 1, 700),  detail::slot(2, 1, 900),  detail::slot(4, 2, 1100),
    detail::slot(6, 3, 700),  detail::slot(1, 0, 1000), detail::slot(4, 1, 1100), detail::slot(6, 1, 700),
    detail::slot(2, 2, 900),  detail::slot(1, 1, 1000), detail::slot(6, 4, 700),  detail::slot(4, 0, 1100),
    detail::slot(1, 2, 1000), detail::slot(6, 1, 700),  detail::slot(2, 0, 900),  detail::slot(4, 1, 1100),
};
inline constexpr PaletteRecipe kArpeggiatedRecipe = {
    detail::slot(0, 5, 1000), detail::slot(7, 5, 1200), detail::slot(6, 0, 700),  detail::slot(0, 5, 1000),
    detail::slot(4, 5, 1100), detail::slot(0, 0, 900),  detail::slot(7, 5, 1200), detail::slot(6, 5, 700),
    detail::slot(0, 5, 1000), detail::slot(2, 5, 900),  detail::slot(6, 0, 700),  detail::slot(7, 5, 1200),
    detail::slot(1, 5, 1000), detail::slot(0, 5, 1000), detail::slot(6, 5, 700),  detail::slot(0, 0, 900),
};
inline constexpr PaletteRecipe kDynamicRecipe = {
    detail::slot(5, 0, 1300), detail::slot(6, 1, 600),  detail::slot(0, 0, 1000), detail::slot(5, 1, 1300),
    detail::slot(6, 3, 600),  detail::slot(7, 0, 1400), detail::slot(5, 0, 1300), detail::slot(6, 1, 600),
    detail::slot(0, 1, 1000), detail::slot(5, 5, 1300), detail::slot(6, 4, 600),  detail::slot(7, 1, 1400),
    detail::slot(5, 0, 1300), detail::slot(6, 1, 600),  detail::slot(0, 0, 1000), detail::slot(5, 1, 1300),
};
inline constexpr PaletteRecipe kHybridRecipe = {
    detail::slot(0, 0, 1000), detail::slot(0, 1, 1000), detail::slot(6, 3, 700),  detail::slot(0, 0, 1000),
    detail::slot(1, 1, 1000), detail::slot(6, 1, 700),  detail::slot(2, 1, 900),  detail::slot(4, 2, 1100),
    detail::slot(0, 5, 1000), detail::slot(7, 5, 1200), detail::slot(6, 0, 700),  detail::slot(0, 5, 1000),
    detail::slot(5, 0, 1300), detail::slot(6, 1, 600),  detail::slot(0, 0, 1000), detail::slot(5, 1, 1300),
};

// The straight arpeggios of the wildcard.
inline constexpr std::array<PhraseTextureMode, 4> kArpModes = {
    PhraseTextureMode::WalkUp, PhraseTextureMode::WalkDown, PhraseTextureMode::WalkUpDown,
    PhraseTextureMode::Zigzag};

// The recipe of a character (Grounded for an unknown one).
const PaletteRecipe& paletteRecipe(PaletteCharacter character) noexcept;

// The pattern that lays a texture and motion onto successive onsets.
PhraseTextureMode textureModeFor(PhraseTexture texture, PhraseMotion motion) noexcept;

// The onset count of a rhythm for a loop of `loopLength` steps, within the rhythm's band and at least 1.
int onsetCountForRhythm(RhythmFunction rhythm, int loopLength, PhraseRng& rng) noexcept;

// The rhythm the bank has least of, with a drawn texture, motion and shape.
PhraseFunction pickUnderrepresentedFunction(const PhraseBankAnalysis& analysis, PhraseRng& rng) noexcept;

// Onset steps for a rhythm in the loop loopStart .. loopStart + loopLength: the anchors plus steps
// drawn by the rhythm's beat weights (and the cluster's onsets, when given) up to the target count.
// Offsets marked in `blocked` are never drawn.
OnsetSkeleton buildOnsetSkeleton(RhythmFunction rhythm, int loopStart, int loopLength,
                                 Subdivision subdivision, const FrameCluster* cluster, int targetCount,
                                 PhraseRng& rng, const OnsetSkeleton& anchors,
                                 const std::array<bool, kPhraseSteps>* blocked) noexcept;

// A phrase in the key's frame that plays the skeleton with the function's texture and motion, at a
// voice level (-1 for three quarters of the voices) or the cluster's levels, then revoiced at random,
// with drawn lengths and an accent pattern.
Phrase realizePhraseFromSkeleton(const OnsetSkeleton& skeleton, const FrameKey& key,
                                 const PhraseFunction& function, const FrameCluster* cluster, int voiceLevel,
                                 PhraseRng& rng, PolyphonyCount voices) noexcept;

// One palette pad made from its recipe in the 1/16 frame of sixteen steps.
Phrase generatePaletteSlot(const PaletteSlotRecipe& recipe, PhraseRng& rng, PolyphonyCount voices) noexcept;

// Sixteen named phrases of one character, as different from each other as a few retries make them.
GeneratedPalette generateFullPalette(PaletteCharacter character, PhraseRng& rng,
                                     PolyphonyCount voices) noexcept;

// The fingerprint of a palette's notes, velocities, strums and frames; names, velocity profiles and
// loop flags do not count.
std::uint64_t paletteHash(const std::array<Phrase, kPhraseBankSize>& phrases) noexcept;

// A legato arpeggio at a regular stride across the key's loop, breaking from whatever was asked for.
// A loop whose length has no divisor between 2 and length - 1 gets the default phrase, without a draw.
Phrase generateWildcardArpeggio(const FrameKey& key, PhraseRng& rng, PolyphonyCount voices) noexcept;

// A variation of `target` in its own frame: its loudest onsets stay as anchors, the others move to
// new steps shaped by its function and the bank's cluster of its frame. Name, loop flag and velocity
// profile stay.
Phrase generateForAuthoredTarget(const Phrase& target, const PhraseBankAnalysis& analysis, PhraseRng& rng,
                                 PolyphonyCount voices) noexcept;

struct SuggestionCandidate
{
    Phrase phrase{};
    PhraseFunction function{}; // as inferred from the phrase
};

// One candidate for a pad holding `current`: the wildcard arpeggio when `wildcard` is set, a fresh
// phrase of an under-represented function for a pad that is empty, plays nothing, or holds its own
// last suggestion, and otherwise a variation of the pad's authored phrase. Rows the chord size does
// not play are those of `current`.
SuggestionCandidate generateSuggestionCandidate(const Phrase& current, const PadSuggestionRecord& record,
                                                const FrameKey& key, bool wildcard,
                                                const PhraseBankAnalysis& analysis, PhraseRng& rng,
                                                PolyphonyCount voices) noexcept;

// The frame a phrase plays in.
FrameKey phraseFrame(const Phrase& phrase) noexcept;

// The first of the clusters with the highest confidence, or null without clusters.
const FrameCluster* mostConfidentCluster(const PhraseBankAnalysis& analysis) noexcept;

// The cluster of a frame, or null when the bank has none.
const FrameCluster* clusterForFrame(const PhraseBankAnalysis& analysis, const FrameKey& key) noexcept;

// True when a loop of this length has a divisor d with 2 <= d <= length - 1.
bool hasArpeggioStride(int loopLength) noexcept;

} // namespace zavrin
