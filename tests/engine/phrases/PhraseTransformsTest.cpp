/*
 * Exercises the phrase transforms (shift, voicing, duration, accent and density), first against
 * the properties they share and then one by one. Small builders supply the input phrases, and a
 * table of adapters gives the transforms one call shape together with their predicates, so a
 * single loop can cover them all. Randomness comes from a generator built from the loop's seed, so
 * results are repeatable; the tests assert either what must hold for each seed or how counts
 * compare over many. Since the seeds are fixed, changing the number or order of draws changes
 * those counts even when the weights stay the same.
 */
#include "engine/phrases/PhraseTransforms.h"

#include "engine/phrases/PhraseBankAnalysis.h"
#include "engine/phrases/PhraseGenerator.h"
#include "engine/phrases/PhraseTerms.h"

#include "PhraseGridText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace zavrin;
using zavrin::test::gridOf;
using zavrin::test::phraseFromGrid;

namespace
{

using Velocities = std::array<std::uint8_t, kPhraseSteps>;
using Grid = std::vector<std::string>;

// The shared tests run for each of these sizes, because the size decides which rows are played: n
// voices play rows 0 to n - 1.
constexpr PolyphonyCount kChordSizes[] = {4, 5, 6};

// Notes in every voice row of every chord size, long notes that leave room, a loop of steps 1..14
// with a note on each side of it, and settings that differ from a blank phrase.
Phrase busyPhrase()
{
    // An X is a one-step note and a digit is a note of that many steps. The loop has nine onset
    // steps for each chord size: 1, 2, 3, 4, 6, 8, 10, 12 and 14. That is more than half of its
    // fourteen steps, which the thinning test depends on. The seven-step note in row 3 reaches
    // exactly to the next note of its row at step 8.
    Phrase phrase = phraseFromGrid(
        {
            "X.X...X.X...X.X.",
            "...X....X.2.....",
            ".X..4.......X...",
            ".7......X...2...",
            "....X...X.......",
            "..X.........X...",
        },
        Velocities{127, 39, 69, 98, 127, 10, 69, 39, 127, 39, 98, 69, 127, 39, 69, 98});
    // The loop end is exclusive, so steps 0 and 15 lie outside. Together with the settings below,
    // this shows up a transform that builds its result from a blank phrase instead of a copy of
    // the source.
    phrase.loopStart = 1;
    phrase.loopEnd = 15;
    phrase.subdivision = Subdivision::eighthTriplet;
    phrase.loop = false;
    phrase.velocityDefaultProfile = 2;
    phrase.strumDirections = {1, -1, 0, 1, -1, 0, 1, 1, -1, -1, 0, 1, 1, -1, 0, 1};
    copyFixedText(phrase.name, "Busy");
    return phrase;
}

// Two onsets in a sixteen-step loop.
Phrase sparsePhrase()
{
    // The velocity list stops at step 8; the elements after it are zero. The loop keeps its
    // default of all sixteen steps.
    return phraseFromGrid({"X...............", "........X......."},
                          Velocities{98, 10, 10, 10, 10, 10, 10, 10, 39});
}

// An onset on every step.
Phrase fullPhrase()
{
    // There is no free step left, so making this phrase busier has to be impossible.
    return phraseFromGrid({"XXXXXXXXXXXXXXXX", "X.X.X.X.X.X.X.X."},
                          Velocities{127, 39, 69, 39, 98, 39, 69, 39, 127, 39, 69, 39, 98, 39, 69, 39});
}

// The smallest phrase with something to play: it cannot lose an onset, and its only velocity
// leaves no pattern to vary.
Phrase singleOnsetPhrase()
{
    return phraseFromGrid({"X..............."}, Velocities{98});
}

// The notes start at steps 13, 14 and 15 and the loop ends before 13, so the phrase has notes but
// no onsets to work on.
Phrase notesAfterTheLoop()
{
    Phrase phrase = phraseFromGrid({".............X.X", "..............X."}, Velocities{});
    phrase.loopEnd = 13;
    return phrase;
}

// Only Duration reaches a note before the loop: it has room up to the loop end.
Phrase noteBeforeTheLoop()
{
    Phrase phrase = phraseFromGrid({".X.............."}, Velocities{});
    phrase.loopStart = 4;
    return phrase;
}

// Rows 4 and 5 are silent with four voices, row 4 joins with five and row 5 with six. The same
// phrase therefore goes from nothing to play to something as the chord grows.
Phrase notesOnlyInUnplayedRows()
{
    return phraseFromGrid({"................", "................", "................", "................",
                           "X...X...X...X...", "..X...X...X...X."},
                          Velocities{});
}

// Both notes are at step 4, the only step of the loop, so rotating the loop puts each step back
// where it was.
Phrase oneStepLoop()
{
    Phrase phrase = phraseFromGrid({"....X...........", "....X..........."}, Velocities{});
    phrase.loopStart = 4;
    phrase.loopEnd = 5;
    return phrase;
}

// One transform behind a common shape, so properties every transform shares are checked once.
struct Transform
{
    const char* name;
    // Takes everything that any transform may need; the adapters ignore what theirs does not use.
    // The phrase is passed as const and the result returned, so a test can keep comparing with its
    // source.
    std::function<Phrase(const Phrase&, PhraseRng&, const PhraseBankAnalysis*, PolyphonyCount)> apply;
    std::function<bool(const Phrase&, PolyphonyCount)> can;
    // Whether the transform uses the generator. Those that don't give one result for all seeds and
    // are left out of the test that expects variety.
    bool draws;
    bool alwaysChanges; // when its predicate holds, every call changes the phrase
};

// The flags in each entry are claims the tests check. Shifts and density changes must alter the
// phrase on each call their predicate allows; voicing, duration and accent may happen to draw what
// is already there, so they only have to change it for some seed. A new transform added here is
// picked up by the shared tests without further work.
std::vector<Transform> allTransforms()
{
    return {
        {"shift later",
         [](const Phrase& p, PhraseRng&, const PhraseBankAnalysis*, PolyphonyCount n)
         { return shiftPhrase(p, 1, n); },
         [](const Phrase& p, PolyphonyCount n) { return canShiftPhrase(p, 1, n); }, false, true},
        {"shift earlier",
         [](const Phrase& p, PhraseRng&, const PhraseBankAnalysis*, PolyphonyCount n)
         { return shiftPhrase(p, -1, n); },
         [](const Phrase& p, PolyphonyCount n) { return canShiftPhrase(p, -1, n); }, false, true},
        {"voicing",
         [](const Phrase& p, PhraseRng& rng, const PhraseBankAnalysis*, PolyphonyCount n)
         { return applyVoicing(p, rng, n); },
         [](const Phrase& p, PolyphonyCount n) { return canApplyVoicing(p, n); }, true, false},
        {"duration",
         [](const Phrase& p, PhraseRng& rng, const PhraseBankAnalysis*, PolyphonyCount n)
         { return applyDuration(p, rng, n); },
         [](const Phrase& p, PolyphonyCount n) { return canApplyDuration(p, n); }, true, false},
        {"accent",
         [](const Phrase& p, PhraseRng& rng, const PhraseBankAnalysis* a, PolyphonyCount n)
         { return applyAccent(p, rng, a, n); },
         [](const Phrase& p, PolyphonyCount n) { return canApplyAccent(p, nullptr, n); }, true, false},
        {"sparser",
         [](const Phrase& p, PhraseRng& rng, const PhraseBankAnalysis* a, PolyphonyCount n)
         { return applyDensity(p, -1, rng, a, n); },
         [](const Phrase& p, PolyphonyCount n) { return canApplyDensity(p, -1, n); }, true, true},
        {"busier",
         [](const Phrase& p, PhraseRng& rng, const PhraseBankAnalysis* a, PolyphonyCount n)
         { return applyDensity(p, 1, rng, a, n); },
         [](const Phrase& p, PolyphonyCount n) { return canApplyDensity(p, 1, n); }, true, true},
    };
}

int onsetCount(const Phrase& phrase, PolyphonyCount n)
{
    return onsetSteps(phrase, n).count;
}

// Every note of the loop's voice rows ends before the next note of its row and by the loop end.
void expectNotesWithinTheirRoom(const Phrase& phrase, PolyphonyCount n)
{
    // Room comes from onsetRoom, so the helper agrees with the code under test about where a note
    // must stop. Rows the chord does not play and steps outside the loop are skipped, as
    // transforms may leave any length there.
    const PhraseLoop loop = phraseLoop(phrase);
    for (int row = 0; row < kPhraseRows; ++row)
        for (int s = loop.start; s < loop.end; ++s)
            if (isVoiceRow(row, n) && phrase.rows[row][s].on)
            {
                EXPECT_LE(phrase.rows[row][s].dur, onsetRoom(phrase, row, s))
                    << "row " << row << " step " << s;
            }
}

// The set depends on the chord size: 98 is a tier velocity for four voices, but five voices have
// 10, 33, 57, 104 and 127.
bool isTierVelocityFor(int velocity, PolyphonyCount n)
{
    for (int tier = 0; tier <= 4; ++tier)
        if (tierVelocity(tier, n) == velocity)
            return true;
    return false;
}

} // namespace

TEST(PhraseTransforms, KeepTheFrameTheNameAndTheRowsTheChordDoesNotPlay)
{
    const Phrase source = busyPhrase();
    for (const Transform& t : allTransforms())
    {
        for (const PolyphonyCount n : kChordSizes)
        {
            SCOPED_TRACE(testing::Message() << t.name << " with " << int(n) << " voices");
            for (std::uint64_t seed = 0; seed < 30; ++seed)
            {
                PhraseRng rng(seed);
                const Phrase result = t.apply(source, rng, nullptr, n);
                EXPECT_EQ(result.name, source.name);
                EXPECT_EQ(result.loopStart, source.loopStart);
                EXPECT_EQ(result.loopEnd, source.loopEnd);
                EXPECT_EQ(result.subdivision, source.subdivision);
                EXPECT_EQ(result.loop, source.loop);
                EXPECT_EQ(result.velocityDefaultProfile, source.velocityDefaultProfile);
                // The voice count is also the first row that is not played. Comparing the grid
                // text covers the note lengths as well as the onsets.
                for (int row = n; row < kPhraseRows; ++row)
                    EXPECT_EQ(gridOf(result)[row], gridOf(source)[row]) << "row " << row;
                // Velocities and strums outside the loop are never written; Duration alone may
                // change the length of a note that starts before the loop.
                for (const int s : {0, 15})
                {
                    EXPECT_EQ(result.velocities[s], source.velocities[s]);
                    EXPECT_EQ(result.strumDirections[s], source.strumDirections[s]);
                    for (int row = 0; row < n; ++row)
                        EXPECT_EQ(result.rows[row][s].on, source.rows[row][s].on);
                }
            }
        }
    }
}

// Runs each transform on each phrase for each chord size and compares what the predicate promised
// with what twenty seeds did. It fails both for a predicate that allows a call with no effect and
// for one that forbids a call that would have worked.
TEST(PhraseTransforms, APredicateHoldsExactlyWhenItsTransformCanChangeThePhrase)
{
    struct Case
    {
        const char* name;
        Phrase phrase;
    };
    const Case cases[] = {
        {"busy", busyPhrase()},
        {"sparse", sparsePhrase()},
        {"full", fullPhrase()},
        {"single onset", singleOnsetPhrase()},
        {"notes after the loop", notesAfterTheLoop()},
        {"a note before the loop", noteBeforeTheLoop()},
        {"notes only in unplayed rows", notesOnlyInUnplayedRows()},
        {"one-step loop", oneStepLoop()},
        {"blank", Phrase{}},
    };
    for (const Transform& t : allTransforms())
    {
        for (const auto& c : cases)
        {
            for (const PolyphonyCount n : kChordSizes)
            {
                SCOPED_TRACE(testing::Message() << t.name << " on " << c.name << " with " << int(n));
                const bool can = t.can(c.phrase, n);
                bool changedOnce = false;
                bool changedAlways = true;
                for (std::uint64_t seed = 0; seed < 20; ++seed)
                {
                    PhraseRng rng(seed);
                    const Phrase result = t.apply(c.phrase, rng, nullptr, n);
                    // Equality also covers velocities, strums and the lengths of silent cells, so
                    // a leftover length on a removed note counts as a change.
                    const bool changed = !(result == c.phrase);
                    changedOnce = changedOnce || changed;
                    changedAlways = changedAlways && changed;
                    if (!can)
                    {
                        // A call that cannot change anything must leave the generator where it
                        // was; otherwise it would alter the results of later calls that share it.
                        EXPECT_TRUE(rng == PhraseRng(seed)) << "drew without a change to make";
                    }
                }
                // For transforms that may draw the existing state, this relies on at least one of
                // the twenty seeds leading to a change.
                EXPECT_EQ(changedOnce, can);
                if (can && t.alwaysChanges)
                {
                    EXPECT_TRUE(changedAlways);
                }
            }
        }
    }
    // The cases the grid's buttons hinge on.
    EXPECT_FALSE(canShiftPhrase(oneStepLoop(), 1, 4));
    // One onset cannot be thinned because a phrase keeps at least one, but it can be filled. The
    // full phrase is the opposite case.
    EXPECT_FALSE(canApplyDensity(singleOnsetPhrase(), -1, 4));
    EXPECT_TRUE(canApplyDensity(singleOnsetPhrase(), 1, 4));
    EXPECT_FALSE(canApplyDensity(fullPhrase(), 1, 4));
    // With a note on every step each has room for one step only, so there is no other length to
    // draw.
    EXPECT_FALSE(canApplyDuration(phraseFromGrid({"XXXXXXXXXXXXXXXX"}, Velocities{}), 4));
    // With no voices there is nothing to revoice, however many notes the rows hold.
    EXPECT_FALSE(canApplyVoicing(busyPhrase(), 0));
}

// Passes the same seed once with no analysis and once with a real one. The analysis may save work,
// but it must not affect the result or the draws.
TEST(PhraseTransforms, TheSameSeedGivesTheSameResultWithOrWithoutAnAnalysis)
{
    const auto bank = defaultPhraseBank();
    PadSelection<kPhraseBankSize> selection;
    // The flag is written directly, so recount() has to follow before the selection is used.
    selection.selected[3] = true;
    selection.recount();
    const PhraseBankAnalysis analysis = analyzePhraseBank(bank, selection, 4);

    const Phrase sources[] = {busyPhrase(), sparsePhrase(), bank[1]};
    for (const Transform& t : allTransforms())
    {
        // A shift gives the same phrase for all seeds and would fail the check for variety below.
        if (!t.draws)
            continue;
        for (const PolyphonyCount n : kChordSizes)
        {
            SCOPED_TRACE(testing::Message() << t.name << " with " << int(n));
            std::set<std::vector<std::string>> distinct;
            for (std::uint64_t seed = 0; seed < 20; ++seed)
            {
                for (const Phrase& source : sources)
                {
                    PhraseRng first(seed);
                    PhraseRng second(seed);
                    const Phrase a = t.apply(source, first, nullptr, n);
                    const Phrase b = t.apply(source, second, &analysis, n);
                    EXPECT_TRUE(a == b);
                    // Comparing the generators as well as the phrases shows that both calls made
                    // the same draws. Equal phrases alone could hide an extra draw, which would
                    // change whatever came next.
                    EXPECT_TRUE(first == second);
                    // Variety is counted on the busy phrase only; the address tells which source
                    // this is.
                    if (&source == &sources[0])
                    {
                        // The grid text does not contain velocities, so they are added to the key
                        // as raw bytes. Without them all accent results would look the same, since
                        // accents leave the grid alone.
                        std::vector<std::string> key = gridOf(a);
                        key.emplace_back(a.velocities.begin(), a.velocities.end());
                        distinct.insert(key);
                    }
                }
            }
            EXPECT_GT(distinct.size(), 3u) << "seeds should lead to different results";
        }
    }
}

// The loop covers steps 2 to 9. Moving later, the four-step note goes from 6 to 7, where only
// three steps remain before the loop end, so it is cut to 3; the note at 9 wraps round to 2. Step
// 12 is outside the loop and row 4 is not played by four voices, so both stay put.
TEST(ShiftPhrase, RotatesTheLoopAndCutsNotesThatRunPastItsEnd)
{
    Phrase phrase = phraseFromGrid(
        {"..X...4.........", ".........X......", "............X...", "................", "...X............"},
        Velocities{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    phrase.loopStart = 2;
    phrase.loopEnd = 10;
    phrase.strumDirections = {0, 0, 1, -1, 0, 0, 0, 0, 0, -1, 1, 1, 1, 1, 1, 1};

    const Phrase later = shiftPhrase(phrase, 1, 4);
    const Grid expectedLater = {"...X...3........", "..X.............", "............X...",
                                "................", "...X............", "................"};
    EXPECT_EQ(gridOf(later), expectedLater);
    // Velocities and strums travel with their steps: the 10 from step 9 wraps to step 2 and the
    // rest of the loop moves up by one, while the values outside the loop keep their places.
    EXPECT_EQ(later.velocities, (Velocities{1, 2, 10, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16}));
    EXPECT_EQ(later.strumDirections,
              (std::array<std::int8_t, 16>{0, 0, -1, 1, -1, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1}));

    const Phrase earlier = shiftPhrase(phrase, -1, 4);
    // In the other direction the note at 2 wraps to 9. The long note moves to 5 and keeps all four
    // steps, ending just where the wrapped note begins.
    const Grid expectedEarlier = {".....4...X......", "........X.......", "............X...",
                                  "................", "...X............", "................"};
    EXPECT_EQ(gridOf(earlier), expectedEarlier);
    EXPECT_EQ(earlier.velocities, (Velocities{1, 2, 4, 5, 6, 7, 8, 9, 10, 3, 11, 12, 13, 14, 15, 16}));
}

TEST(ShiftPhrase, LaterThenEarlierRestoresAPhraseOfShortNotes)
{
    Phrase phrase = busyPhrase();
    // Lengths are set to 1 because cutting a note at the loop end cannot be undone. In the busy
    // phrase the seven-step note at step 1 would move earlier to step 14, be cut to one step and
    // come back that short.
    for (auto& row : phrase.rows)
        for (PhraseCell& cell : row)
            cell.dur = 1;
    for (const PolyphonyCount n : kChordSizes)
    {
        SCOPED_TRACE(int(n));
        EXPECT_TRUE(shiftPhrase(shiftPhrase(phrase, 1, n), -1, n) == phrase);
        EXPECT_TRUE(shiftPhrase(shiftPhrase(phrase, -1, n), 1, n) == phrase);
    }
}

TEST(ShiftPhrase, IsOffWhenRotatingChangesNothing)
{
    // Every loop step alike: rotating gives the same phrase.
    Phrase uniform = phraseFromGrid({"XXXXXXXXXXXXXXXX"}, Velocities{});
    // Velocities and strums have to be level too. A default phrase alternates its strums, and
    // rotating those would be a visible change even though the notes are all alike.
    uniform.velocities.fill(98);
    uniform.strumDirections.fill(1);
    EXPECT_FALSE(canShiftPhrase(uniform, 1, 4));
    EXPECT_FALSE(canShiftPhrase(uniform, -1, 4));

    // The same with one strum turned: now it moves.
    uniform.strumDirections[5] = -1;
    EXPECT_TRUE(canShiftPhrase(uniform, 1, 4));
}

TEST(ContradictoryVoicing, LeansAwayFromTheMaskInSizeAndRegister)
{
    // The top voice alone: larger masks and lower voices are likelier.
    std::array<int, 5> sizes{};
    // Indexed by mask bit, so 0 is the top voice and 3 the bass. Only draws of a single voice are
    // counted, which separates the preference for a register from the preference for a size.
    std::array<int, 4> singles{};
    for (std::uint64_t seed = 0; seed < 4000; ++seed)
    {
        PhraseRng rng(seed);
        const std::uint8_t mask = drawContradictoryVoicing(0b0001, rng, 4);
        ASSERT_NE(mask, 0);
        ASSERT_EQ(mask & ~0b1111, 0);
        ++sizes[popcount8(mask)];
        if (popcount8(mask) == 1)
            ++singles[std::countr_zero(static_cast<unsigned>(mask))];
    }
    // Size weights 1, 4, 7, 10 for one to four voices.
    EXPECT_GT(sizes[4], 5 * sizes[1]);
    EXPECT_GT(sizes[3], sizes[2]);
    // Position weights 1, 4, 7, 10 from the top voice down.
    EXPECT_GT(singles[3], 3 * singles[0]);

    // The bass and the voice above it: the draw leans to the top.
    int topWithoutBass = 0;
    int bassWithoutTop = 0;
    for (std::uint64_t seed = 0; seed < 2000; ++seed)
    {
        PhraseRng rng(seed);
        const std::uint8_t mask = drawContradictoryVoicing(0b11000, rng, 5);
        const bool top = (mask & 1) != 0;
        const bool bass = (mask & 0b10000) != 0;
        // A draw counts only when it holds exactly one of the two outer voices. Masks with both or
        // neither say nothing about which way the draw leans.
        topWithoutBass += top && !bass ? 1 : 0;
        bassWithoutTop += bass && !top ? 1 : 0;
    }
    EXPECT_GT(topWithoutBass, 5 * bassWithoutTop);
}

TEST(ContradictoryVoicing, DrawsANonEmptyMaskOfTheChordsVoices)
{
    for (const PolyphonyCount n : kChordSizes)
    {
        // Covers all masks of the chord, including the empty and the full one, since both leave
        // nothing on one side to lean away from.
        for (unsigned mask = 0; mask < (1u << n); ++mask)
        {
            PhraseRng rng(mask * 7 + n);
            const std::uint8_t drawn = drawContradictoryVoicing(static_cast<std::uint8_t>(mask), rng, n);
            EXPECT_NE(drawn, 0) << "mask " << mask;
            // Shifting out the n voice bits must leave zero; a bit above them would name a voice
            // the chord does not have.
            EXPECT_EQ(drawn >> n, 0) << "mask " << mask;
        }
    }
    PhraseRng rng(1);
    // With no voices the mask comes back unchanged and nothing is drawn.
    EXPECT_EQ(drawContradictoryVoicing(0b101, rng, 0), 0b101);
    EXPECT_TRUE(rng == PhraseRng(1));
}

TEST(ApplyVoicing, RevoicesOnsetsWithoutMovingThemOrTheirVelocities)
{
    const Phrase source = busyPhrase();
    bool fifthVoiceJoined = false;
    for (const PolyphonyCount n : kChordSizes)
    {
        const OnsetSteps before = onsetSteps(source, n);
        for (std::uint64_t seed = 0; seed < 60; ++seed)
        {
            SCOPED_TRACE(testing::Message() << int(n) << " voices, seed " << seed);
            PhraseRng rng(seed);
            const Phrase result = applyVoicing(source, rng, n);
            const OnsetSteps after = onsetSteps(result, n);
            // Stops here if the counts differ, because the loop below reads both lists with the
            // same index.
            ASSERT_EQ(after.count, before.count);
            for (int i = 0; i < after.count; ++i)
                EXPECT_EQ(after[i], before[i]);
            EXPECT_EQ(result.velocities, source.velocities);
            EXPECT_EQ(result.strumDirections, source.strumDirections);
            // A voice that joins an onset brings a length with it, which must not run into a later
            // note of its row.
            expectNotesWithinTheirRoom(result, n);
            // Row 4 is the top voice of a five-voice chord and lies apart from the four base rows.
            // Some seed has to switch it on at a step where the source left it silent; otherwise
            // the draw would be ignoring that voice. Steps 1 to 14 are the busy phrase's loop.
            if (n == 5)
                for (int s = 1; s < 15; ++s)
                    fifthVoiceJoined = fifthVoiceJoined || (result.rows[4][s].on && !source.rows[4][s].on);
        }
    }
    EXPECT_TRUE(fifthVoiceJoined);
}

TEST(ApplyVoicing, ANewVoiceHoldsAsLongAsTheLongestNoteOfItsOnset)
{
    // One onset: the bass holds 6 steps. Whatever voices the draw brings in start with length 6.
    const Phrase source = phraseFromGrid(
        {"................", "................", "................", "6..............."}, Velocities{127});
    // There are no other notes, so each row has sixteen steps of room and the length of 6 is not
    // cut.
    for (std::uint64_t seed = 0; seed < 40; ++seed)
    {
        PhraseRng rng(seed);
        const Phrase result = applyVoicing(source, rng, 4);
        for (int row = 0; row < 4; ++row)
            if (result.rows[row][0].on)
            {
                EXPECT_EQ(result.rows[row][0].dur, 6) << "seed " << seed << " row " << row;
            }
        // A voice that was dropped leaves nothing of its held note behind.
        if (!result.rows[3][0].on)
        {
            // Equality compares the lengths of silent cells too, so a leftover 6 would make two
            // phrases with the same notes differ.
            for (int s = 0; s < 6; ++s)
                EXPECT_EQ(result.rows[3][s].dur, 1);
        }
    }
}

TEST(ApplyDuration, DrawsLengthsWithinTheRoomFavouringShortOnes)
{
    const Phrase source = busyPhrase();
    for (const PolyphonyCount n : kChordSizes)
    {
        for (std::uint64_t seed = 0; seed < 40; ++seed)
        {
            SCOPED_TRACE(testing::Message() << int(n) << " voices, seed " << seed);
            PhraseRng rng(seed);
            const Phrase result = applyDuration(source, rng, n);
            EXPECT_EQ(result.velocities, source.velocities);
            for (int row = 0; row < kPhraseRows; ++row)
            {
                for (int s = 0; s < kPhraseSteps; ++s)
                {
                    EXPECT_EQ(result.rows[row][s].on, source.rows[row][s].on);
                    if (result.rows[row][s].dur != source.rows[row][s].dur)
                    {
                        EXPECT_TRUE(isVoiceRow(row, n));
                        EXPECT_GE(result.rows[row][s].dur, 1);
                        // The room is measured in the source, which is valid because onsets do not
                        // move here. Only changed cells are checked; an unchanged length is
                        // allowed whatever it was, even in a row that is not played.
                        EXPECT_LE(result.rows[row][s].dur, onsetRoom(source, row, s));
                    }
                }
            }
        }
    }

    // One note with sixteen steps of room: short lengths are likelier than long ones.
    const Phrase single = singleOnsetPhrase();
    // Both groups span four lengths, 1 to 4 and 13 to 16. An even draw would fill them equally, so
    // a ratio above 3 can only come from the weighting.
    int shortNotes = 0;
    int longNotes = 0;
    for (std::uint64_t seed = 0; seed < 1000; ++seed)
    {
        PhraseRng rng(seed);
        const int dur = applyDuration(single, rng, 4).rows[0][0].dur;
        ASSERT_GE(dur, 1);
        ASSERT_LE(dur, 16);
        shortNotes += dur <= 4 ? 1 : 0;
        longNotes += dur >= 13 ? 1 : 0;
    }
    EXPECT_GT(shortNotes, 3 * longNotes);
}

TEST(ApplyAccent, WritesTierVelocitiesAtTheOnsetsAndNeverAFlatPattern)
{
    const Phrase sources[] = {busyPhrase(), sparsePhrase(), fullPhrase()};
    int changed = 0;
    for (const Phrase& source : sources)
    {
        for (const PolyphonyCount n : kChordSizes)
        {
            const OnsetSteps onsets = onsetSteps(source, n);
            for (std::uint64_t seed = 0; seed < 40; ++seed)
            {
                SCOPED_TRACE(testing::Message() << int(n) << " voices, seed " << seed);
                PhraseRng rng(seed);
                const Phrase result = applyAccent(source, rng, nullptr, n);
                // Equal to the source is a valid outcome here, but such results would make the
                // test pass without checking anything. The tally at the end prevents that: more
                // than 300 of the 360 calls must change something.
                if (result == source)
                    continue; // every attempt drew a flat or unchanged pattern
                ++changed;
                std::set<int> written;
                for (int s = 0; s < kPhraseSteps; ++s)
                {
                    // Only the first count entries of the step list are filled, so the search has
                    // to end there and not at the end of the array.
                    const bool onset = std::find(onsets.steps.begin(), onsets.steps.begin() + onsets.count,
                                                 s) != onsets.steps.begin() + onsets.count;
                    if (!onset)
                    {
                        EXPECT_EQ(result.velocities[s], source.velocities[s]) << "step " << s;
                        continue;
                    }
                    EXPECT_TRUE(isTierVelocityFor(result.velocities[s], n)) << int(result.velocities[s]);
                    written.insert(result.velocities[s]);
                }
                // Two or more different velocities among the onsets mean that the pattern is not
                // flat.
                EXPECT_GE(written.size(), 2u);
                EXPECT_EQ(gridOf(result), gridOf(source));
            }
        }
    }
    EXPECT_GT(changed, 300);
}

TEST(ApplyAccent, ADeepPatternSpansAllFourTiersAroundAMiddleMean)
{
    // Eight onsets alternating tiers 2 and 3: the mean tier is 2.5, so a depth of three reaches from
    // tier 1 to tier 4 and a depth of two from tier 2 (1.5 rounded) to tier 4.
    const Phrase source = phraseFromGrid(
        {"XXXXXXXX........"}, Velocities{69, 98, 69, 98, 69, 98, 69, 98, 10, 10, 10, 10, 10, 10, 10, 10});
    bool fullSpan = false;
    for (std::uint64_t seed = 0; seed < 60; ++seed)
    {
        PhraseRng rng(seed);
        const Phrase result = applyAccent(source, rng, nullptr, 4);
        // Looks at the eight onset steps only; the 10s after them would always win as the minimum.
        // For four voices 39 is tier 1 and 127 is tier 4, so one seed showing both proves that the
        // full depth is reachable.
        const auto [low, high] =
            std::minmax_element(result.velocities.begin(), result.velocities.begin() + 8);
        fullSpan = fullSpan || (*low == 39 && *high == 127);
    }
    EXPECT_TRUE(fullSpan);
}

TEST(ApplyAccent, ASingleOnsetTakesTheFirstVelocityThatDiffers)
{
    // One onset cannot form a pattern, so the rule against flat results cannot apply and the
    // velocity itself has to change on each call. The source's 98 is not a tier velocity for five
    // voices, which means the result must come from the tiers of this chord size.
    const Phrase source = singleOnsetPhrase();
    std::set<int> seen;
    for (std::uint64_t seed = 0; seed < 60; ++seed)
    {
        PhraseRng rng(seed);
        const Phrase result = applyAccent(source, rng, nullptr, 5);
        EXPECT_NE(result.velocities[0], source.velocities[0]);
        EXPECT_TRUE(isTierVelocityFor(result.velocities[0], 5));
        seen.insert(result.velocities[0]);
    }
    EXPECT_GE(seen.size(), 2u);
}

TEST(ApplyDensity, ThinningAPhraseFilledToHalfAlwaysRemovesOnsets)
{
    const Phrase sources[] = {busyPhrase(), fullPhrase()};
    for (const Phrase& source : sources)
    {
        for (const PolyphonyCount n : kChordSizes)
        {
            const OnsetSteps before = onsetSteps(source, n);
            // The condition the test's name speaks of: the busy phrase has 9 onsets in 14 steps
            // and the full one 16 in 16. Below half, a call to thin the phrase may fill it
            // instead, and the checks that follow would not hold.
            ASSERT_GE(2 * before.count, phraseLoop(source).length());
            for (std::uint64_t seed = 0; seed < 40; ++seed)
            {
                SCOPED_TRACE(testing::Message() << int(n) << " voices, seed " << seed);
                PhraseRng rng(seed);
                const Phrase result = applyDensity(source, -1, rng, nullptr, n);
                const OnsetSteps after = onsetSteps(result, n);
                EXPECT_LT(after.count, before.count);
                // Thinning must leave something to play.
                EXPECT_GE(after.count, 1);
                // Only whole onset steps go, and what stays is untouched apart from lengths.
                for (int i = 0; i < after.count; ++i)
                {
                    const int s = after[i];
                    EXPECT_EQ(onsetMask(result, s, n), onsetMask(source, s, n)) << "step " << s;
                    EXPECT_EQ(result.velocities[s], source.velocities[s]);
                }
                expectNotesWithinTheirRoom(result, n);
            }
        }
    }
}

TEST(ApplyDensity, ThinningASparsePhraseMayFillItInstead)
{
    // Starting from two onsets, a lower count means the call thinned the phrase and a higher one
    // that it filled it. The two tallies must add up to all 200 calls, so no call may leave the
    // count as it was. A chance of a quarter predicts about 50 against 150.
    int removed = 0;
    int added = 0;
    for (std::uint64_t seed = 0; seed < 200; ++seed)
    {
        PhraseRng rng(seed);
        const int count = onsetCount(applyDensity(sparsePhrase(), -1, rng, nullptr, 4), 4);
        removed += count < 2 ? 1 : 0;
        added += count > 2 ? 1 : 0;
    }
    // Two onsets in sixteen steps keep with a chance of a quarter.
    EXPECT_EQ(removed + added, 200);
    EXPECT_GT(added, 2 * removed);
    EXPECT_GT(removed, 20);
}

TEST(ApplyDensity, FillingAddsOnsetsOnEmptyStepsOnly)
{
    const Phrase sources[] = {busyPhrase(), sparsePhrase(), singleOnsetPhrase()};
    for (const Phrase& source : sources)
    {
        for (const PolyphonyCount n : kChordSizes)
        {
            const OnsetSteps before = onsetSteps(source, n);
            // The steps of the loop without an onset: 5 for the busy phrase, 14 for the sparse one
            // and 15 for the single onset. Filling can add no more than that.
            const int free = phraseLoop(source).length() - before.count;
            for (std::uint64_t seed = 0; seed < 40; ++seed)
            {
                SCOPED_TRACE(testing::Message() << int(n) << " voices, seed " << seed);
                PhraseRng rng(seed);
                const Phrase result = applyDensity(source, 1, rng, nullptr, n);
                const OnsetSteps after = onsetSteps(result, n);
                EXPECT_GT(after.count, before.count);
                EXPECT_LE(after.count - before.count, free);
                for (int i = 0; i < after.count; ++i)
                {
                    const int s = after[i];
                    // Steps that already had an onset must keep their voices and velocity; only
                    // their lengths may shrink to make way. The checks after this block are for
                    // added steps.
                    if (onsetMask(source, s, n) != 0)
                    {
                        EXPECT_EQ(onsetMask(result, s, n), onsetMask(source, s, n)) << "step " << s;
                        EXPECT_EQ(result.velocities[s], source.velocities[s]);
                        continue;
                    }
                    EXPECT_TRUE(isTierVelocityFor(result.velocities[s], n)) << "step " << s;
                    // An added step cannot simply keep what was stored there. Step 5 of the busy
                    // phrase is free and has velocity 10 and strum 0, so both must be replaced
                    // when an onset lands on it.
                    EXPECT_NE(result.velocities[s], 10) << "an added onset sounds";
                    EXPECT_NE(result.strumDirections[s], 0);
                }
                expectNotesWithinTheirRoom(result, n);
            }
        }
    }
}

TEST(ApplyDensity, FillingAroundOneOnsetFavoursFarSteps)
{
    // The seven steps before the middle count as near and the eight from step 8 on as far. An even
    // draw would give 8 to 7, well under the 1.5 to 1 asked for below, while the weights predict
    // about 2.1 to 1.
    int near = 0;
    int far = 0;
    for (std::uint64_t seed = 0; seed < 2000; ++seed)
    {
        PhraseRng rng(seed);
        const Phrase result = applyDensity(singleOnsetPhrase(), 1, rng, nullptr, 4);
        const OnsetSteps onsets = onsetSteps(result, 4);
        // The second entry is read on the next line and is the added onset only if exactly one was
        // added: steps are listed in ascending order and the original is at 0.
        ASSERT_EQ(onsets.count, 2); // one onset grows by one
        (onsets[1] < 8 ? near : far) += 1;
    }
    // Weights 5 + distance: steps 1..7 sum to 63, steps 8..15 to 132.
    EXPECT_GT(far, near + near / 2);
}

TEST(ApplyDensity, FillingFavoursStepsInPhaseWithTheSpacing)
{
    // Onsets at 0 and 8 space the loop by 8: steps one away from an onset weigh 12, steps 4 and 12,
    // halfway between, weigh 9.
    const Phrase source = phraseFromGrid({"X.......X......."}, Velocities{98, 0, 0, 0, 0, 0, 0, 0, 98});
    int nearOnsets = 0;
    int halfway = 0;
    for (std::uint64_t seed = 0; seed < 4000; ++seed)
    {
        PhraseRng rng(seed);
        const Phrase result = applyDensity(source, 1, rng, nullptr, 4);
        for (int s = 0; s < kPhraseSteps; ++s)
        {
            // Skips silent steps and the two original onsets, so only added ones are counted.
            if (onsetMask(result, s, 4) == 0 || s == 0 || s == 8)
                continue;
            // Taken modulo the spacing of 8, steps 1, 7, 9 and 15 lie next to an onset and steps 4
            // and 12 lie halfway.
            nearOnsets += (s % 8 == 1 || s % 8 == 7) ? 1 : 0;
            halfway += s % 8 == 4 ? 1 : 0;
        }
    }
    // Four near steps against two halfway ones: 48 against 18 of the weight, 2.67 to 1 (2 to 1 if
    // every step weighed the same).
    EXPECT_GT(nearOnsets * 10, halfway * 23);
}

TEST(ApplyDensity, AnAddedStepWithoutAStrumTakesOneByItsParity)
{
    Phrase source = singleOnsetPhrase();
    // With each stored strum at 0, an added step has no direction to reuse and has to be given
    // one.
    source.strumDirections.fill(0);
    for (std::uint64_t seed = 0; seed < 40; ++seed)
    {
        PhraseRng rng(seed);
        const Phrase result = applyDensity(source, 1, rng, nullptr, 4);
        // The original onset is at step 0, so the second entry is the added one.
        const int added = onsetSteps(result, 4)[1];
        // The same rule as the default phrase: 1 on even steps and -1 on odd ones.
        EXPECT_EQ(result.strumDirections[added], added % 2 == 0 ? 1 : -1) << "step " << added;
    }
}
