/*
 * Lays a chord out by moving its upper voices in octaves over a fixed bass and keeping the
 * placement with the lowest metrics. applyShapeImpl fills the chord to the wanted voice count and
 * turns the shape into an objective; spreadVoicingImpl builds the SpreadSearchState and hands it
 * to one of two searches. Both score complete placements through evaluateSpreadLeaf and rank them
 * with isBetter. The searches index pitches by voice, so voices may cross, and the winner is
 * sorted before it becomes a chord again.
 */
#include "engine/chords/VoicingShapes.h"

#include "engine/chords/InsertionSort.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>

namespace zavrin::detail
{

namespace
{

constexpr int kLowestOctaveOffset = -2;
constexpr int kOctaveOffsets = 7; // -2 .. 4

std::size_t at(int i)
{
    return static_cast<std::size_t>(i);
}

int clampNote(int note)
{
    return std::clamp(note, 0, 127);
}

// The pitch voice k takes at octave offset j, or -1 when it may not go there: outside the MIDI
// range, or not strictly above the bass.
int placedPitch(const SpreadSearchState& state, int k, int j)
{
    // With the bass at 60, a voice at 64 may go to 64, 76, 88, 100 or 112; offsets -2 and -1 give
    // 40 and 52, which lie below the bass.
    const int pitch = state.base[at(k)] + 12 * j;
    if (pitch < 0 || pitch > 127 || pitch <= state.base[0])
        return -1;
    return pitch;
}

Chord withNotes(const Chord& chord, const std::array<int, 6>& notes, int count)
{
    Chord result = chord;
    result.notes.fill(0);
    result.count = count;
    for (int i = 0; i < count; ++i)
        result.notes[at(i)] = static_cast<std::int8_t>(clampNote(notes[at(i)]));
    return result;
}

Chord sortedCopy(const Chord& chord)
{
    Chord result = chord;
    const int count = std::clamp(static_cast<int>(chord.count), 0, 6);
    result.count = count;
    insertionSort(result.notes.data(), result.notes.data() + count);
    return result;
}

// Visits every placement of voices 1..n-1 in octave order; the first of equally good leaves wins.
class ExhaustiveSpreadSearch
{
public:
    explicit ExhaustiveSpreadSearch(const SpreadSearchState& s) : state(s) { x[0] = state.base[0]; }

    // Expects the voices below `voice` to be placed in x already, and scores once all n are. Later
    // siblings overwrite x[voice], so the best placement is copied out at the leaf.
    void run(int voice)
    {
        if (voice == state.n)
        {
            if (const auto metrics = evaluateSpreadLeaf(state, x);
                metrics && (!found || isBetter(*metrics, best)))
            {
                best = *metrics;
                bestPitches = x;
                found = true;
            }
            return;
        }
        for (int j = kLowestOctaveOffset; j < kLowestOctaveOffset + kOctaveOffsets; ++j)
        {
            const int pitch = placedPitch(state, voice, j);
            if (pitch < 0)
                continue;
            // Counted before the duplicate test, whereas the bounded search counts only candidates
            // that pass it.
            ++expansions;
            // A repeated pitch would only be rejected at the leaf; skip the whole branch now.
            if (std::find(x.begin() + 1, x.begin() + voice, pitch) != x.begin() + voice)
                continue;
            x[at(voice)] = pitch;
            run(voice + 1);
        }
    }

    const SpreadSearchState& state;
    std::array<int, 6> x{};
    std::array<int, 6> bestPitches{};
    SpreadMetrics best;
    bool found = false;
    int expansions = 0;
};

// A depth-first search that tries each voice's placements nearest its ideal pitch first and stops
// after a fixed number of candidates, keeping the best complete assignment seen so far.
class BoundedSpreadSearch
{
public:
    struct Candidate
    {
        int pitch = 0;
        int offset = 0;
    };

    BoundedSpreadSearch(const SpreadSearchState& s, int searchBudget) : state(s), budget(searchBudget)
    {
        const int bass = state.base[0];
        for (int k = 1; k < state.n; ++k)
        {
            // The ideal pitches are a stack of fourths or even steps across the span: bass 48,
            // span 30 and five voices give 55, 63, 70 and 78, the division truncating.
            const int target = state.objective == SpreadObjective::fourths
                                   ? bass + 5 * k
                                   : bass + state.targetSpan * k / (state.n - 1);
            auto& list = candidates[at(k)];
            int& count = candidateCount[at(k)];
            for (int j = kLowestOctaveOffset; j < kLowestOctaveOffset + kOctaveOffsets; ++j)
                if (const int pitch = placedPitch(state, k, j); pitch >= 0)
                    list[at(count++)] = {pitch, j};
            // Stable, so at equal distance the lower pitch stays first.
            insertionSort(list.data(), list.data() + count,
                          [target](const Candidate& a, const Candidate& b)
                          { return std::abs(a.pitch - target) < std::abs(b.pitch - target); });
        }
        pitches[0] = bass;
    }

    // Candidates arrive nearest the ideal pitch first, not in octave order, so arrival order
    // cannot settle ties as it does in ExhaustiveSpreadSearch; the offsets are compared instead.
    void consider(const std::array<int, 6>& x, const std::array<int, 6>& xOffsets)
    {
        const auto metrics = evaluateSpreadLeaf(state, x);
        if (!metrics)
            return;
        if (found && !isBetter(*metrics, best))
        {
            if (!(*metrics == best))
                return;
            // Equal on every metric: the lower octave offsets, voice by voice, win.
            if (!std::lexicographical_compare(xOffsets.begin() + 1, xOffsets.begin() + state.n,
                                              bestOffsets.begin() + 1, bestOffsets.begin() + state.n))
                return;
        }
        best = *metrics;
        bestPitches = x;
        bestOffsets = xOffsets;
        bestSorted = x;
        insertionSort(bestSorted.data(), bestSorted.data() + state.n);
        found = true;
    }

    void run(int voice)
    {
        const auto& list = candidates[at(voice)];
        for (int c = 0; c < candidateCount[at(voice)]; ++c)
        {
            // Tested before each candidate, so `exhausted` is set only when one was still waiting;
            // a search whose last expansion is also its final candidate counts as complete.
            if (expansions >= budget)
            {
                exhausted = true;
                return;
            }
            const Candidate candidate = list[at(c)];
            if (std::find(pitches.begin() + 1, pitches.begin() + voice, candidate.pitch) !=
                pitches.begin() + voice)
                continue;
            ++expansions;

            pitches[at(voice)] = candidate.pitch;
            offsets[at(voice)] = candidate.offset;
            // Skips this candidate only: the list is ordered by distance from the ideal pitch, not
            // by score, so a later one may still win.
            if (found && cannotBeatBest(voice))
                continue;

            if (voice + 1 == state.n)
                consider(pitches, offsets);
            else
                run(voice + 1);
            if (exhausted)
                return;
        }
    }

    const SpreadSearchState& state;
    int budget = 0;
    int expansions = 0;
    bool exhausted = false;
    std::array<std::array<Candidate, kOctaveOffsets>, 6> candidates{};
    std::array<int, 6> candidateCount{};
    std::array<int, 6> pitches{};
    std::array<int, 6> offsets{};
    std::array<int, 6> bestPitches{};
    std::array<int, 6> bestSorted{};
    std::array<int, 6> bestOffsets{};
    SpreadMetrics best;
    bool found = false;

private:
    // True when no completion of voices 0..voice can be better than the best: its primary metric
    // cannot go below a lower bound, and its movement only grows.
    bool cannotBeatBest(int voice) const
    {
        // voice is below n, which is at most 6; the bound shows the optimiser that the loops below
        // stay inside the arrays (without it GCC's -O3 warns of reads past them).
        const int placed = std::min(voice + 1, static_cast<int>(pitches.size()));
        std::array<int, 6> sorted = pitches;
        insertionSort(sorted.data(), sorted.data() + placed);

        int bound = 0;
        if (state.objective == SpreadObjective::fourths)
        {
            // A later voice may land inside a gap and split it, so each gap is charged its
            // cheapest split. A gap of 12 costs |12 - 5| = 7 whole but |12 - 10| = 2 with one
            // voice inserted. At most gap - 1 distinct pitches fit inside. Offering all the
            // remaining voices to each gap can only lower the bound, never raise it too far.
            const int remaining = state.n - placed;
            for (int i = 1; i < placed; ++i)
            {
                const int gap = sorted[at(i)] - sorted[at(i - 1)];
                int smallest = std::abs(gap - 5);
                for (int k = 1; k <= std::min(gap - 1, remaining); ++k)
                    smallest = std::min(smallest, std::abs(gap - 5 * (k + 1)));
                bound += smallest;
            }
        }
        else
        {
            // Further voices can widen the span but not narrow it, so only the overshoot is
            // certain: a span of 34 against a target of 30 costs at least 4, one of 20 nothing
            // yet.
            bound = std::max(0, sorted[at(placed - 1)] - sorted[0] - state.targetSpan);
        }

        int movement = 0;
        for (int i = 1; i < placed; ++i)
            movement += std::abs(pitches[at(i)] - state.base[at(i)]);

        // A tie on both is not pruned, since evenness or distance from the last output can still
        // decide.
        return best.primary < bound || (best.primary == bound && best.secondary < movement);
    }
};

} // namespace

// A strict order: of two equal metrics neither is better, which lets the exhaustive search keep
// its earlier find and the bounded one apply its own tie rule.
bool isBetter(const SpreadMetrics& a, const SpreadMetrics& b) noexcept
{
    if (a.primary != b.primary)
        return a.primary < b.primary;
    if (a.secondary != b.secondary)
        return a.secondary < b.secondary;
    if (a.tertiary != b.tertiary)
        return a.tertiary < b.tertiary;
    return a.quaternary < b.quaternary;
}

std::optional<SpreadMetrics> evaluateSpreadLeaf(const SpreadSearchState& state,
                                                const std::array<int, 6>& x) noexcept
{
    const int n = std::clamp(state.n, 0, 6);
    if (n < 2)
        return std::nullopt;
    // Gaps and span need pitch order while movement needs voice order, so x itself stays as it is.
    // For 60, 64, 67 and a target span of 1, primary is 7 - 1 = 6.
    std::array<int, 6> sorted = x;
    insertionSort(sorted.data(), sorted.data() + n);
    for (int i = 1; i < n; ++i)
        if (sorted[at(i)] == sorted[at(i - 1)])
            return std::nullopt;

    SpreadMetrics metrics;
    const int span = sorted[at(n - 1)] - sorted[0];
    if (state.objective == SpreadObjective::fourths)
    {
        for (int i = 1; i < n; ++i)
            metrics.primary += std::abs(sorted[at(i)] - sorted[at(i - 1)] - 5);
    }
    else
    {
        metrics.primary = std::abs(span - state.targetSpan);
    }

    for (int k = 0; k < n; ++k)
        metrics.secondary += std::abs(x[at(k)] - state.base[at(k)]);

    const float evenGap = static_cast<float>(span) / static_cast<float>(n - 1);
    for (int i = 1; i < n; ++i)
        metrics.tertiary += std::fabs(static_cast<float>(sorted[at(i)] - sorted[at(i - 1)]) - evenGap);

    // Compared by height, not by voice; without a valid last output the term stays 0 and decides
    // nothing.
    if (state.lastOutputValid)
        for (int k = 0; k < n; ++k)
            metrics.quaternary += static_cast<float>(std::abs(sorted[at(k)] - state.ref[at(k)]));
    return metrics;
}

Chord spreadVoicingImpl(const Chord& chord, SpreadObjective objective, int targetSpan,
                        const Chord& lastOutput, bool lastOutputValid, const SearchPlan& plan) noexcept
{
    const Chord sorted = sortedCopy(chord);
    if (sorted.count < 2)
        return sorted;

    SpreadSearchState state;
    state.n = sorted.count;
    state.targetSpan = targetSpan;
    state.lastOutputValid = lastOutputValid;
    state.objective = objective;
    const int lastCount = std::clamp(static_cast<int>(lastOutput.count), 0, 6);
    for (int k = 0; k < state.n; ++k)
    {
        state.base[at(k)] = sorted.notes[at(k)];
        // A shorter last output repeats its final note: if it has three, voices 3 and 4 are both
        // compared with note 2. An empty one falls back to the starting pitch.
        state.ref[at(k)] =
            lastCount > 0 ? lastOutput.notes[at(std::min(k, lastCount - 1))] : state.base[at(k)];
    }

    // Three moving voices cost at most 7 + 49 + 343 = 399 expansions; a fourth could add 2401
    // more, and from there mode 0 works to a budget.
    const bool bounded = plan.mode == 2 || (plan.mode == 0 && state.n >= 5);
    if (bounded)
    {
        BoundedSpreadSearch search(state, plan.budget);
        std::array<int, 6> unchangedOffsets{};
        // Scoring the unmoved chord before run gives the pruning a best to compare with and, if
        // its pitches are distinct, a result even when the budget runs out early.
        search.consider(state.base, unchangedOffsets);
        search.run(1);
        if (plan.stats != nullptr)
            *plan.stats = {search.expansions, search.exhausted};
        if (search.found)
            return withNotes(sorted, search.bestSorted, state.n);
        return sorted;
    }

    ExhaustiveSpreadSearch search(state);
    search.run(1);
    if (plan.stats != nullptr)
        *plan.stats = {search.expansions, false};
    // Nothing is found when a voice has no legal place, as with a bass at 127.
    if (!search.found)
        return sorted;
    std::array<int, 6> pitches = search.bestPitches;
    insertionSort(pitches.data(), pitches.data() + state.n);
    return withNotes(sorted, pitches, state.n);
}

Chord applyShapeImpl(const Chord& chord, ChordVoicingShape shape, const Chord& lastOutput,
                     bool lastOutputValid, int polyphony, const SearchPlan& plan) noexcept
{
    const int c = std::clamp(static_cast<int>(chord.count), 0, 6);
    // An empty chord has nothing to lay out; filling it would make an empty pad sound.
    if (c == 0)
    {
        Chord empty = chord;
        empty.notes.fill(0);
        empty.count = 0;
        return empty;
    }

    const int n = std::clamp(polyphony, 1, 6);
    // Missing voices repeat the chord an octave higher: 60, 64, 67 at five voices becomes 60, 64,
    // 67, 72, 76. A lone note is repeated at the same pitch, leaving the searches to spread it. A
    // polyphony below the count keeps only the first stored notes.
    std::array<int, 6> voices{};
    for (int k = 0; k < n; ++k)
        voices[at(k)] = c < 2 ? std::max(0, static_cast<int>(chord.notes[0]))
                              : clampNote(chord.notes[at(k % c)] + 12 * (k / c));
    insertionSort(voices.data(), voices.data() + n);
    const Chord extended = withNotes(chord, voices, n);

    switch (shape)
    {
    case ChordVoicingShape::closed:
        // Distinct pitches span at least 1, so a target of 1 rewards the narrowest layout.
        return spreadVoicingImpl(extended, SpreadObjective::span, 1, lastOutput, lastOutputValid, plan);
    case ChordVoicingShape::open:
        return spreadVoicingImpl(extended, SpreadObjective::span, 30, lastOutput, lastOutputValid, plan);
    case ChordVoicingShape::drop2:
    {
        Chord dropped =
            spreadVoicingImpl(extended, SpreadObjective::span, 1, lastOutput, lastOutputValid, plan);
        if (dropped.count >= 2)
        {
            // The second highest note drops an octave, stopping at 0: 60, 64, 67, 72 turns into
            // 55, 60, 64, 72. It may pass below the bass, hence the new sort.
            auto& note = dropped.notes[at(dropped.count - 2)];
            note = static_cast<std::int8_t>(note < 13 ? 0 : note - 12);
            insertionSort(dropped.notes.data(), dropped.notes.data() + dropped.count);
        }
        return dropped;
    }
    case ChordVoicingShape::quartal:
        return spreadVoicingImpl(extended, SpreadObjective::fourths, 0, lastOutput, lastOutputValid, plan);
    case ChordVoicingShape::defaultShape:
    default:
        return extended;
    }
}

} // namespace zavrin::detail
