#pragma once

#include "engine/chords/Chord.h"

#include <array>
#include <optional>

// The searches behind the Closed, Open, Drop 2 and Quartal voicing shapes. They belong to the
// chord voicer and run on the audio thread: fixed arrays only, no allocation, bounded work. They
// are declared here so that the voicer and its tests can reach them; nothing else should.
namespace zavrin::detail
{

// What a spread search aims for.
enum class SpreadObjective : int
{
    span = 0,    // a target distance between the lowest and the highest voice
    fourths = 1, // adjacent voices a perfect fourth apart
};

// The fixed input of one spread search.
struct SpreadSearchState
{
    std::array<int, 6> base{}; // starting pitches, ascending; base[0] is the bass and never moves
    std::array<int, 6> ref{};  // the voicer's last output, to stay close to
    int n = 0;                 // voices, 2..6
    int targetSpan = 0;
    bool lastOutputValid = false;
    SpreadObjective objective = SpreadObjective::span;
};

// How good a complete assignment is; lower is better, compared field by field in this order.
struct SpreadMetrics
{
    int primary = 0;         // distance from the objective
    int secondary = 0;       // movement away from the starting pitches
    float tertiary = 0.0f;   // unevenness of the gaps
    float quaternary = 0.0f; // distance from the last output

    friend bool operator==(const SpreadMetrics&, const SpreadMetrics&) = default;
};

bool isBetter(const SpreadMetrics& a, const SpreadMetrics& b) noexcept;

// What a search did, for callers that want to see its cost.
struct SearchStats
{
    int expansions = 0;
    bool exhausted = false; // the budget ran out before the search was complete
};

// How to search: `mode` 0 picks exhaustive up to four voices and bounded above, 1 always
// exhaustive, 2 always bounded; `budget` caps the candidates the bounded search tries.
struct SearchPlan
{
    int mode = 0;
    int budget = 160;
    SearchStats* stats = nullptr;
};

// The metrics of one complete assignment `x` (voice by voice, x[0] the bass), or nothing when two
// voices share a pitch.
std::optional<SpreadMetrics> evaluateSpreadLeaf(const SpreadSearchState& state,
                                                const std::array<int, 6>& x) noexcept;

// Searches octave placements of the upper voices of `chord` (the bass stays) for the objective.
Chord spreadVoicingImpl(const Chord& chord, SpreadObjective objective, int targetSpan,
                        const Chord& lastOutput, bool lastOutputValid, const SearchPlan& plan) noexcept;

// Fills `chord` to `polyphony` voices and lays it out in the given shape, notes ascending.
Chord applyShapeImpl(const Chord& chord, ChordVoicingShape shape, const Chord& lastOutput,
                     bool lastOutputValid, int polyphony, const SearchPlan& plan) noexcept;

} // namespace zavrin::detail
