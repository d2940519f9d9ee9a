/*
 * Checks chord voicings at three depths: whole shapes against expected notes, the search under a
 * budget against its limit and against an exhaustive run, and the scoring of single voicings.
 * Shape tests pass plain note lists through shaped, which builds a chord, shapes it and reads the
 * notes back. The search tests first fill a chord with the default shape and hand it to
 * spreadVoicingImpl, so that they can set objective, span and plan themselves. Voicings rank by
 * objective first, then by movement, evenness and distance to the last output.
 */
#include "engine/chords/VoicingShapes.h"
#include "engine/chords/ChordLibrary.h"

#include <gtest/gtest.h>

#include "ChordTestSupport.h"
#include <algorithm>
#include <vector>

using namespace zavrin;
using namespace zavrin::test;
using namespace zavrin::detail;

namespace
{

// The defaults mark the last output as invalid, so only a test about that tie-break has to supply
// one. Notes come back in the order the chord holds them, so a comparison with the result checks
// the order too.
std::vector<int> shaped(std::vector<int> notes, ChordVoicingShape shape, int polyphony,
                        const Chord& lastOutput = Chord{}, bool lastOutputValid = false,
                        const SearchPlan& plan = SearchPlan{})
{
    return notesOf(applyShapeImpl(chordWith(notes), shape, lastOutput, lastOutputValid, polyphony, plan));
}

// Works on its own copy because it sorts: equal pitches become neighbours, where adjacent_find
// sees them. {60, 72, 72, 96} gives true, {48, 52, 55, 60} false, and an empty list false.
bool hasRepeatedPitch(std::vector<int> notes)
{
    std::sort(notes.begin(), notes.end());
    return std::adjacent_find(notes.begin(), notes.end()) != notes.end();
}

// The metrics of a result read as an assignment in its own (sorted) order.
SpreadMetrics metricsOf(const std::vector<int>& base, const std::vector<int>& result,
                        SpreadObjective objective, int targetSpan)
{
    // Needs at most six voices, a result at least as long as the base, and no repeated pitch in
    // the result: evaluateSpreadLeaf returns nothing for a repeat, and the dereference at the end
    // relies on a value.
    SpreadSearchState state;
    state.n = static_cast<int>(base.size());
    state.objective = objective;
    state.targetSpan = targetSpan;
    std::array<int, 6> x{};
    for (std::size_t i = 0; i < base.size(); ++i)
    {
        state.base[i] = base[i];
        // Voice i is paired with the i-th note of the result, which need not be where the search
        // sent it. The primary score depends on the pitches alone and is unaffected, but the
        // movement score may differ.
        x[i] = result[i];
    }
    return *evaluateSpreadLeaf(state, x);
}

} // namespace

TEST(VoicingShapes, ShapesOfC)
{
    struct Case
    {
        const char* name;
        std::vector<int> notes;
        ChordVoicingShape shape;
        std::vector<int> expected;
    };
    // Four voices are asked for, so the C triad is first filled to 48 52 55 60. Drop 2 lowers the
    // second highest of these, 55, to 43, which lands under the old bass. For Cmaj7 in fourths,
    // the gaps 4 3 4 miss five semitones by 1 + 2 + 1 = 4; raising 52 to 64 gives gaps 7 4 5,
    // which miss by 2 + 1 + 0 = 3.
    const Case cases[] = {
        // The two Cs cannot share a pitch, so the tightest span is an octave.
        {"C closed", {48, 52, 55}, ChordVoicingShape::closed, {48, 52, 55, 60}},
        // Span 31, one from the target, moving only the G.
        {"C open", {48, 52, 55}, ChordVoicingShape::open, {48, 52, 60, 79}},
        {"C drop 2", {48, 52, 55}, ChordVoicingShape::drop2, {43, 48, 52, 60}},
        {"C quartal", {48, 52, 55}, ChordVoicingShape::quartal, {48, 52, 55, 60}},
        {"Cmaj7 quartal", {48, 52, 55, 59}, ChordVoicingShape::quartal, {48, 55, 59, 64}},
        {"C default is only filled", {48, 52, 55}, ChordVoicingShape::defaultShape, {48, 52, 55, 60}},
        {"unknown shape is only filled", {48, 52, 55}, static_cast<ChordVoicingShape>(9), {48, 52, 55, 60}},
        // Upper voices must lie above the bass and apart from each other.
        {"one note closed", {60}, ChordVoicingShape::closed, {60, 72, 84, 96}},
        {"one note open", {60}, ChordVoicingShape::open, {60, 72, 84, 96}},
        {"one note quartal", {60}, ChordVoicingShape::quartal, {60, 72, 84, 96}},
        // The drop after the search may repeat a pitch.
        {"one note drop 2", {60}, ChordVoicingShape::drop2, {60, 72, 72, 96}},
        {"empty stays empty", {}, ChordVoicingShape::closed, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shaped(c.notes, c.shape, 4), c.expected);
    }
}

// The expected notes are derived from the closed result, so the test holds for whichever closed
// voicing the search picks.
TEST(VoicingShapes, DropTwoLowersTheSecondHighestOfSixVoices)
{
    const std::vector<int> closed = shaped({48, 52, 55}, ChordVoicingShape::closed, 6);
    // Index 4 is the second highest note only if there are six sorted ones, so the size must be
    // settled before it is used.
    ASSERT_EQ(closed.size(), 6u);
    std::vector<int> expected = closed;
    expected[4] -= 12;
    // The lowered note may pass below other voices, so the list is sorted again to match the order
    // of the result.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(shaped({48, 52, 55}, ChordVoicingShape::drop2, 6), expected);
}

TEST(VoicingShapes, SearchedShapesNeverRepeatAPitchWhenTheyNeedNot)
{
    const short forms[] = {0, 2, 8, 16, 18, 25, 10, 13};
    for (int shape = 1; shape <= 4; ++shape)
    {
        // Drop 2 does not keep two of the rules checked below: it may repeat a pitch, and it may
        // go under the bass, as 43 does under 48 for a C triad.
        if (static_cast<ChordVoicingShape>(shape) == ChordVoicingShape::drop2)
            continue;
        for (const short form : forms)
            for (int root = 0; root < 12; root += 5)
                for (int polyphony = 4; polyphony <= 6; ++polyphony)
                {
                    const Chord chord = ChordLibrary::makeChord(root, form, false, polyphony);
                    const std::vector<int> result =
                        shaped(notesOf(chord), static_cast<ChordVoicingShape>(shape), polyphony);
                    SCOPED_TRACE(testing::Message() << "shape " << shape << " form " << form << " root "
                                                    << root << " voices " << polyphony);
                    EXPECT_EQ(static_cast<int>(result.size()), polyphony);
                    EXPECT_FALSE(hasRepeatedPitch(result));
                    EXPECT_EQ(result.front(), chord.notes[0]) << "the bass stays";
                    // Together with the check for repeats this means strictly rising notes, so the
                    // bass is the single lowest one.
                    EXPECT_TRUE(std::is_sorted(result.begin(), result.end()));
                }
    }
}

TEST(VoicingShapes, LastOutputDecidesBetweenOtherwiseEqualVoicings)
{
    // Both pairs of voicings tie on objective, movement and evenness; the one nearer the last
    // output wins, and without one the earlier in search order does.
    const Chord low = chordWith({36, 37, 38, 39});
    const Chord high = chordWith({90, 100, 110, 120});
    struct Case
    {
        const char* name;
        std::vector<int> notes;
        ChordVoicingShape shape;
        std::vector<int> nearLow, nearHigh;
    };
    // Both open voicings span 26, which misses the target of 30 by 4. Each moves 36 semitones in
    // all: 50 goes to 74, and one 61 moves an octave, down to 49 or up to 73. Their gaps, 1 12 13
    // and 13 12 1, are equally even. Summed voice by voice, the distances to low are 82 and 106,
    // and to high 188 and 164, so the winner changes with the last output.
    const Case cases[] = {
        {"open", {48, 50, 61, 61}, ChordVoicingShape::open, {48, 49, 61, 74}, {48, 61, 73, 74}},
        {"quartal", {48, 51, 55, 69}, ChordVoicingShape::quartal, {48, 51, 55, 57}, {48, 55, 63, 69}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shaped(c.notes, c.shape, 4, low, true), c.nearLow);
        EXPECT_EQ(shaped(c.notes, c.shape, 4, high, true), c.nearHigh);
        EXPECT_EQ(shaped(c.notes, c.shape, 4, high, false), c.nearLow) << "an invalid last output is ignored";
    }
}

TEST(VoicingShapes, BoundedSearchStaysWithinItsBudget)
{
    const short forms[] = {0, 8, 15, 23, 35};
    // A small search may finish before the limit, so the flag gathers over all cases. If none ran
    // out, the limit would never have been put to the test.
    bool sawBudgetRunOut = false;
    for (const short form : forms)
        for (int polyphony = 5; polyphony <= 6; ++polyphony)
            for (const auto& [objective, span] :
                 {std::pair{SpreadObjective::span, 1}, std::pair{SpreadObjective::span, 30},
                  std::pair{SpreadObjective::fourths, 0}})
            {
                SCOPED_TRACE(testing::Message()
                             << "form " << form << " voices " << polyphony << " span " << span);
                const Chord filled =
                    applyShapeImpl(ChordLibrary::makeChord(2, form, false, polyphony),
                                   ChordVoicingShape::defaultShape, Chord{}, false, polyphony, SearchPlan{});
                // Declared inside the loop so that no case sees the counts of an earlier one, and
                // read after the search that was handed its address.
                SearchStats stats;
                const Chord result =
                    spreadVoicingImpl(filled, objective, span, Chord{}, false, {0, 160, &stats});
                EXPECT_LE(stats.expansions, 160);
                sawBudgetRunOut = sawBudgetRunOut || stats.exhausted;
                EXPECT_EQ(result.count, polyphony);

                // The unchanged chord is the first candidate, so the result is never worse than it.
                const std::vector<int> base = notesOf(filled);
                // Filling may leave a repeated pitch, and such a base has no metrics to compare
                // with. Only the primary score is compared, since metricsOf may pair voices
                // differently from the search.
                if (!hasRepeatedPitch(base))
                {
                    EXPECT_LE(metricsOf(base, notesOf(result), objective, span).primary,
                              metricsOf(base, base, objective, span).primary);
                }
            }
    EXPECT_TRUE(sawBudgetRunOut) << "six voices should need more than the budget somewhere";
}

TEST(VoicingShapes, BoundedSearchWithAmpleBudgetFindsTheExhaustiveBest)
{
    // Pruning and candidate order must not change what the search finds, only how fast.
    const Chord lastOutput = chordWith({50, 57, 62, 65, 69, 74});
    for (const short form : {short{0}, short{2}, short{8}, short{18}, short{35}, short{47}})
        for (int polyphony = 4; polyphony <= 6; ++polyphony)
            for (const auto& [objective, span] :
                 {std::pair{SpreadObjective::span, 1}, std::pair{SpreadObjective::span, 30},
                  std::pair{SpreadObjective::fourths, 0}})
                for (const bool withLast : {false, true})
                {
                    SCOPED_TRACE(testing::Message() << "form " << form << " voices " << polyphony << " span "
                                                    << span << (withLast ? " with last output" : ""));
                    const Chord filled = applyShapeImpl(ChordLibrary::makeChord(7, form, false, polyphony),
                                                        ChordVoicingShape::defaultShape, Chord{}, false,
                                                        polyphony, SearchPlan{});
                    SearchStats stats;
                    const Chord bounded = spreadVoicingImpl(filled, objective, span, lastOutput, withLast,
                                                            {2, 1000000, &stats});
                    const Chord exhaustive =
                        spreadVoicingImpl(filled, objective, span, lastOutput, withLast, {1, 0, nullptr});
                    // A search cut short may return another voicing, so the comparison below is
                    // only meaningful if this one ran to its end. It compares whole note lists, so
                    // both searches must also break ties alike.
                    EXPECT_FALSE(stats.exhausted);
                    EXPECT_EQ(notesOf(bounded), notesOf(exhaustive));
                }
}

TEST(VoicingShapes, LeafEvaluation)
{
    // Base, target and ref stay the same for all cases, while the objective and the use of ref
    // change. The accepted cases without a valid last output expect a quaternary score of 0 even
    // though ref is filled in.
    SpreadSearchState state;
    state.n = 4;
    state.base = {48, 52, 55, 60};
    state.targetSpan = 30;
    state.ref = {40, 50, 60, 70};

    struct Case
    {
        const char* name;
        SpreadObjective objective;
        bool lastOutputValid;
        std::array<int, 6> x;
        bool accepted;
        SpreadMetrics expected;
    };
    // The open C sorts to 48 52 60 79: its span of 31 misses 30 by 1, the voice at 55 moves 24,
    // and the gaps 4 8 19 differ from their mean of 31/3 by 52/3 in all. In the last case 52 and
    // 60 trade places, which costs 8 + 8 = 16 of movement for the same pitches. Sorted, they lie 8
    // + 2 + 5 + 10 = 25 from ref.
    const Case cases[] = {
        {"open C", SpreadObjective::span, false, {48, 52, 79, 60}, true, {1, 24, 52.0f / 3.0f, 0.0f}},
        {"repeated pitch rejected", SpreadObjective::span, false, {48, 60, 55, 60}, false, {}},
        // Gaps 4 3 5: two fourths missed by one and two.
        {"fourths", SpreadObjective::fourths, false, {48, 52, 55, 60}, true, {3, 0, 2.0f, 0.0f}},
        {"distance to the last output, sorted",
         SpreadObjective::fourths,
         true,
         {48, 60, 55, 52},
         true,
         {3, 16, 2.0f, 25.0f}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        state.objective = c.objective;
        state.lastOutputValid = c.lastOutputValid;
        const auto metrics = evaluateSpreadLeaf(state, c.x);
        ASSERT_EQ(metrics.has_value(), c.accepted);
        // Only a case that expects a rejection gets here without a value, since the assert above
        // ends the test on a mismatch.
        if (!metrics)
            continue;
        EXPECT_EQ(metrics->primary, c.expected.primary);
        EXPECT_EQ(metrics->secondary, c.expected.secondary);
        EXPECT_NEAR(metrics->tertiary, c.expected.tertiary, 1e-5);
        EXPECT_NEAR(metrics->quaternary, c.expected.quaternary, 1e-5);
    }
}
