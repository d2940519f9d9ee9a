#pragma once

#include "engine/chords/BankAnalysis.h"
#include "engine/chords/Chord.h"
#include "engine/core/PadSelection.h"
#include "engine/core/PhraseRng.h"

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace zavrin
{

// Lane weights of the draw, from safest to boldest. The last lane of each table is the bold one.
// An empty pad: fits the main key; fits it in a weak role; outside it in the bank's colour;
// outside it in a contrasting colour.
inline constexpr std::array<std::int64_t, 4> kEmptyLaneWeights = {55, 20, 15, 10};
// A pad with a chord: same root; fits the main key; fits another key; licensed by a neighbour;
// anything else that is plausible.
inline constexpr std::array<std::int64_t, 5> kAssignedLaneWeights = {35, 30, 15, 12, 8};

// The chord proposed for one pad, and whether it came from the bold lane.
struct PadSuggestion
{
    Chord chord;
    bool lastLane = false;
};

// How likely each of a lane's two entries is drawn.
struct PickWeights
{
    std::int64_t first = 0;
    std::int64_t second = 0;
    bool halved = false; // the second shares root and category with the first, so it counts half
};

// Whether "Suggest" has something to do: pads are selected, or the bank is wholly empty.
bool canSuggest(const std::array<Chord, 16>& bank, const PadSelection<16>& selection);

// New chords for the selected pads as (pad, chord) pairs in ascending pad order, to be applied as
// one batch. An empty bank gets a fresh palette (all 16 pads when none is selected). A pad for
// which nothing fits is left out. The same bank, selection and seed always give the same result.
std::vector<std::pair<int, Chord>> suggestChords(const std::array<Chord, 16>& bank,
                                                 const PadSelection<16>& selection, PhraseRng& rng);

// One pad's proposal from every library chord that fits the bank; the bold lane only when allowed.
std::optional<PadSuggestion> generateForPad(int pad, const std::array<Chord, 16>& bank,
                                            const BankAnalysis& analysis, bool allowLastLane, PhraseRng& rng);

// The pitch classes that stand for a pad's chord in comparisons: its library chord when it has a
// root and form, else its lowest four notes.
std::uint16_t suggestionReferenceMask(const Chord& chord);

// Whether a chord deserves a place on pad `pad` at all.
bool isPlausibleInContext(ChordId id, int pad, const std::array<Chord, 16>& bank,
                          const BankAnalysis& analysis);

// Whether the chord uses only notes of the key.
bool fitsTonalContext(ChordId id, const TonalCandidate& key);

// The chord's function under the key, Outside when it does not fit or is no library chord.
HarmonicRole roleOfCandidateUnderContext(ChordId id, const TonalCandidate& key);

// Whether a chord outside the keys is justified by a chord the bank already has on another pad:
// the chord a leading-tone or dominant chord resolves to, or a tonic it approaches by a semitone
// or a whole tone.
bool licensedByGrammar(ChordId id, const std::array<Chord, 16>& bank, const BankAnalysis& analysis, int pad);

// Whether a pad other than `excludedPad` holds a trusted chord on this root.
bool workingBankHasRoot(const std::array<Chord, 16>& bank, int pitchClass, int excludedPad);

// Draw weights of a lane's two entries: their squared scores, the second halved when both share
// root and category, so near-twins do not crowd out the first.
PickWeights suggestPickWeights(ChordId a, std::int64_t scoreA, ChordId b, std::int64_t scoreB);

} // namespace zavrin
