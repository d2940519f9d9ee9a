/*
 * Pins the numbers that the phrase bank analysis derives from a bank of pads, and two comparisons
 * between phrases. analyzePhraseBank() takes the bank, the pad selection and the voice count,
 * groups phrases with the same subdivision and loop into clusters, and sums weights per step
 * offset, per set of sounding voices and per rhythm function. Weights are integers in which 10000
 * stands for one whole, so fractions show up as truncated values such as 833.
 * phraseBankRedundancy() and isOnsetRowLoopClone() compare two phrases directly and must give the
 * same answer in either order.
 */
#include "engine/phrases/PhraseBankAnalysis.h"

#include "engine/phrases/PhraseProfile.h"

#include "PhraseGridText.h"

#include <gtest/gtest.h>

#include <initializer_list>

using namespace zavrin;
using zavrin::test::phraseFromGrid;

namespace
{

using Velocities = std::array<std::uint8_t, kPhraseSteps>;
using Bank = std::array<Phrase, kPhraseBankSize>;

// Top voice at steps 0 and 4, the bass at 0 (held four steps) and 8; levels 4, 2 and 1 of four.
Phrase threeOnsets()
{
    // The bass note written as 4 at step 0 lasts through step 3, leaving steps 4 to 7 without bass
    // before its next onset at 8. The sustain numbers expected below rest on this gap.
    Phrase phrase =
        phraseFromGrid({"X...X...........", "................", "................", "4.......X......."},
                       Velocities{127, 10, 10, 10, 69, 10, 10, 10, 39, 10, 10, 10, 10, 10, 10, 10});
    phrase.strumDirections[4] = -1;
    return phrase;
}

// A name alone is enough for a pad to count in the analysis, with a small presence weight but no
// onsets.
Phrase namedWithoutNotes(const char* name)
{
    Phrase phrase;
    copyFixedText(phrase.name, name);
    return phrase;
}

// Takes its phrase by value, so callers can pass a shared one and get a reframed copy. The loop
// end is exclusive: 0 to 8 covers steps 0 to 7.
Phrase inFrame(Phrase phrase, Subdivision subdivision, int loopStart, int loopEnd)
{
    phrase.subdivision = subdivision;
    phrase.loopStart = static_cast<std::uint8_t>(loopStart);
    phrase.loopEnd = static_cast<std::uint8_t>(loopEnd);
    return phrase;
}

// The top voice at the given steps with the given voice levels of four.
Phrase topVoiceAt(std::initializer_list<std::pair<int, int>> stepsAndLevels)
{
    Phrase phrase;
    phrase.velocities.fill(10);
    for (const auto& [step, level] : stepsAndLevels)
    {
        // The level indexes the tier table directly, so it must be 0 to 4, and the step 0 to 15.
        // Level 2 gives velocity 69.
        phrase.rows[0][step].on = true;
        phrase.velocities[step] = kVelocityTiers[level];
    }
    return phrase;
}

PadSelection<kPhraseBankSize> selectionOf(std::initializer_list<int> pads)
{
    PadSelection<kPhraseBankSize> selection;
    for (const int pad : pads)
        selection.selected[pad] = true;
    // The flags are set directly on the array, so the recount has to come after the loop and
    // before the selection is handed on.
    selection.recount();
    return selection;
}

std::size_t rhythmIndex(RhythmFunction rhythm)
{
    return static_cast<std::size_t>(rhythm);
}

} // namespace

TEST(AnalyzePhraseBank, GathersTheOnsetsOfAPhraseByStepOffset)
{
    Bank bank{};
    bank[5] = threeOnsets();
    const PhraseBankAnalysis analysis = analyzePhraseBank(bank, selectionOf({}), 4);

    ASSERT_EQ(analysis.clusterCount, 1);
    EXPECT_EQ(analysis.phrasesWithOnsets, 1);
    const FrameCluster& c = analysis.clusters[0];
    // This is the default frame, sixteenths over steps 0 to 16. The other fifteen pads are
    // untouched phrases and add nothing to it, or the presence weight would be above 30000.
    EXPECT_EQ(c.key, (FrameKey{2, 0, 16}));
    EXPECT_EQ(c.length, 16);
    EXPECT_EQ(c.phraseCount, 1);
    // Each phrase with onsets in the frame adds 2500, so a single one gives a quarter of full
    // confidence.
    EXPECT_EQ(c.confidence, 2500);
    EXPECT_EQ(c.totalWeight, 30000);
    EXPECT_EQ(c.presenceWeight, 30000);

    struct Offset
    {
        int offset;
        int onset;
        int level;
        int strum;
        int sustain;
        int sustainCount;
    };
    // Sustain is the held length divided by the distance to the same voice's next onset, wrapping
    // at the loop end. The bass at 0 holds 4 of 8 steps, giving 5000; the top voice at 4 holds 1
    // of the 12 steps until it returns at step 0 of the next round, giving 833; the bass at 8
    // holds 1 of 8, giving 1250. The level weight is the share of four voices: level 2 gives 5000.
    const Offset offsets[] = {
        {0, 10000, 10000, 1, 5000, 1}, // the bass decides, not the top voice: four steps of eight
        {4, 10000, 5000, -1, 833, 1},  // the top voice alone: one step of twelve
        {8, 10000, 2500, 1, 1250, 1},  {1, 0, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0},
    };
    for (const auto& o : offsets)
    {
        SCOPED_TRACE(o.offset);
        EXPECT_EQ(c.onsetWeight[o.offset], o.onset);
        EXPECT_EQ(c.levelWeight[o.offset], o.level);
        EXPECT_EQ(c.strumSum[o.offset], o.strum);
        EXPECT_EQ(c.sustainSum[o.offset], o.sustain);
        EXPECT_EQ(c.sustainCount[o.offset], o.sustainCount);
    }
    // Sounding voices: top and bass, the top alone, the bass alone.
    EXPECT_EQ(c.maskWeight[0b1001], 10000);
    EXPECT_EQ(c.maskWeight[0b0001], 10000);
    EXPECT_EQ(c.maskWeight[0b1000], 10000);
    EXPECT_EQ(c.maskWeight[0b0011], 0);
    EXPECT_FALSE(c.backbeat);

    // Levels 4, 2, 1: the median is 2 of four.
    EXPECT_EQ(analysis.medianLevel, 5000);
    // Three onsets in sixteen steps are sparse.
    EXPECT_EQ(analysis.functionWeight[rhythmIndex(RhythmFunction::Sparse)], 10000);

    for (int i = 1; i < kPhraseBankSize; ++i)
    {
        // Clusters past the count still carry the default frame, but with no phrases in them.
        EXPECT_EQ(analysis.clusters[i].key, (FrameKey{2, 0, 16}));
        EXPECT_EQ(analysis.clusters[i].phraseCount, 0);
    }
}

TEST(AnalyzePhraseBank, SelectedPadsWeighLessUnlessEveryPlayingPadIsSelected)
{
    Bank bank{};
    bank[0] = threeOnsets();
    bank[1] = threeOnsets();
    bank[2] = namedWithoutNotes("Idea"); // counts, but plays nothing
    struct Case
    {
        const char* name;
        std::initializer_list<int> selected;
        int total;
        int presence;
        int sparse;
    };
    // A selected pad weighs 3500 instead of 10000, as long as some playing pad is left unselected.
    // With pad 0 selected the three onsets give 3 * (3500 + 10000) = 40500. The silent pad adds a
    // tenth of its weight to presence only: 1000 normally, 350 when selected, so 40850 when both
    // are selected and 60350 when it is selected alone.
    const Case cases[] = {
        {"none selected", {}, 60000, 61000, 20000},
        {"every playing pad selected", {0, 1}, 60000, 61000, 20000},
        {"every pad selected", {0, 1, 2}, 60000, 61000, 20000},
        {"one of two playing pads", {0}, 40500, 41500, 13500},
        {"one playing pad and the silent one", {0, 2}, 40500, 40850, 13500},
        {"only the silent pad", {2}, 60000, 60350, 20000},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const PhraseBankAnalysis analysis = analyzePhraseBank(bank, selectionOf(c.selected), 4);
        ASSERT_EQ(analysis.clusterCount, 1);
        EXPECT_EQ(analysis.clusters[0].totalWeight, c.total);
        EXPECT_EQ(analysis.clusters[0].presenceWeight, c.presence);
        // Both playing pads have an onset at step 0, which is one of their three, so this offset
        // carries a third of the total.
        EXPECT_EQ(analysis.clusters[0].onsetWeight[0], c.total / 3);
        EXPECT_EQ(analysis.functionWeight[rhythmIndex(RhythmFunction::Sparse)], c.sparse);
        EXPECT_EQ(analysis.clusters[0].phraseCount, 2);
    }
}

TEST(AnalyzePhraseBank, ClustersFollowTheFramesInPadOrder)
{
    Bank bank{};
    const Phrase a = threeOnsets();
    bank[1] = a;
    bank[2] = inFrame(threeOnsets(), Subdivision::eighth, 0, 8);
    bank[3] = a;
    bank[4] = inFrame(namedWithoutNotes("Empty loop"), Subdivision::sixteenth, 0, 12);
    bank[5] = inFrame(phraseFromGrid({"............X..."}, Velocities{}), Subdivision::sixteenth, 0, 8);
    const PhraseBankAnalysis analysis = analyzePhraseBank(bank, selectionOf({}), 4);

    struct Expected
    {
        FrameKey key;
        int length;
        int phraseCount;
        int confidence;
        int presence;
    };
    // Clusters appear in the order in which the pads first show a frame. Pads 1 and 3 share the
    // first one although pad 2 opens another in between. A phrase without an onset inside its loop
    // still gets a cluster with presence 1000, but its phrase count and confidence stay at zero.
    const Expected expected[] = {
        {{2, 0, 16}, 16, 2, 5000, 60000},
        {{4, 0, 8}, 8, 1, 2500, 20000}, // the onset at step 8 is past its loop
        {{2, 0, 12}, 12, 0, 0, 1000},
        {{2, 0, 8}, 8, 0, 0, 1000}, // its note lies outside the loop
    };
    ASSERT_EQ(analysis.clusterCount, 4);
    EXPECT_EQ(analysis.phrasesWithOnsets, 3);
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        const FrameCluster& c = analysis.clusters[i];
        EXPECT_EQ(c.key, expected[i].key);
        EXPECT_EQ(c.length, expected[i].length);
        EXPECT_EQ(c.phraseCount, expected[i].phraseCount);
        EXPECT_EQ(c.confidence, expected[i].confidence);
        EXPECT_EQ(c.presenceWeight, expected[i].presence);
    }

    // Five phrases in one frame are as sure as four.
    bank[6] = bank[7] = bank[8] = a;
    // Pads 1, 3, 6, 7 and 8 now share the frame. Five times 2500 would be 12500, so confidence is
    // capped at 10000.
    EXPECT_EQ(analyzePhraseBank(bank, selectionOf({}), 4).clusters[0].confidence, 10000);
}

TEST(AnalyzePhraseBank, ABackbeatLeansOnTheOffQuarterBeats)
{
    struct Case
    {
        const char* name;
        Phrase phrase;
        bool backbeat;
    };
    // Which steps are quarter beats depends on the subdivision. With eighths they are steps 0, 2,
    // 4 and 6, so the loud steps 2 and 6 are beats two and four; read as sixteenths the same steps
    // fall between the beats. In the light cases beat two has half the downbeat's level and still
    // counts, but a third of it does not.
    const Case cases[] = {
        {"two and four", topVoiceAt({{0, 1}, {4, 4}, {8, 1}, {12, 4}}), true},
        {"one and three", topVoiceAt({{0, 4}, {4, 1}, {8, 4}, {12, 1}}), false},
        {"a light backbeat", topVoiceAt({{0, 2}, {4, 1}}), true},
        {"too light", topVoiceAt({{0, 3}, {4, 1}}), false},
        {"eighth-note steps",
         inFrame(topVoiceAt({{0, 1}, {2, 4}, {4, 1}, {6, 4}}), Subdivision::eighth, 0, 8), true},
        {"the same steps as sixteenths",
         inFrame(topVoiceAt({{0, 1}, {2, 4}, {4, 1}, {6, 4}}), Subdivision::sixteenth, 0, 8), false},
        {"a loop of six steps", inFrame(topVoiceAt({{0, 1}, {4, 4}}), Subdivision::sixteenth, 0, 6), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bank bank{};
        bank[0] = c.phrase;
        const PhraseBankAnalysis analysis = analyzePhraseBank(bank, selectionOf({}), 4);
        ASSERT_EQ(analysis.clusterCount, 1);
        EXPECT_EQ(analysis.clusters[0].backbeat, c.backbeat);
    }
}

TEST(AnalyzePhraseBank, TheMedianLevelOfAFullLevelList)
{
    // Sixteen pads of sixteen onsets: 256 levels, half of them 1 and half 4.
    Bank bank{};
    for (int pad = 0; pad < kPhraseBankSize; ++pad)
    {
        Phrase& phrase = bank[pad];
        for (int s = 0; s < kPhraseSteps; ++s)
            phrase.rows[0][s].on = true;
        phrase.velocities.fill(pad < 8 ? 39 : 127);
    }
    const PhraseBankAnalysis analysis = analyzePhraseBank(bank, selectionOf({}), 4);
    EXPECT_EQ(analysis.phrasesWithOnsets, 16);
    EXPECT_EQ(analysis.clusters[0].totalWeight, 256 * 10000);
    // The sorted list holds 128 ones followed by 128 fours. Index 256 / 2 = 128 is the first four,
    // and level 4 of 4 voices is 10000.
    EXPECT_EQ(analysis.medianLevel, 10000); // the upper middle of an even list
}

TEST(AnalyzePhraseBank, RhythmFunctionsCarryThePhraseWeights)
{
    Bank bank{};
    for (const int step : {0, 4, 8, 12})
        for (int row = 0; row < 4; ++row)
            bank[0].rows[row][step].on = true;
    bank[0].velocities.fill(127);
    bank[1] = topVoiceAt({{0, 3}});

    const PhraseBankAnalysis analysis = analyzePhraseBank(bank, selectionOf({0}), 4);
    // Four full chords on the quarter beats are stabs. Pad 0 is selected while pad 1 also plays,
    // so it carries only 3500.
    EXPECT_EQ(analysis.functionWeight[rhythmIndex(RhythmFunction::Stabs)], 3500);
    EXPECT_EQ(analysis.functionWeight[rhythmIndex(RhythmFunction::Sparse)], 10000);
    int sum = 0;
    for (const int weight : analysis.functionWeight)
        sum += weight;
    // Each phrase gives its weight to a single function, so 3500 + 10000 accounts for the whole
    // sum.
    EXPECT_EQ(sum, 13500);
}

TEST(PhraseBankRedundancy, ScoresOnsetsVoicesLengthsAndLoops)
{
    const Phrase pair = phraseFromGrid({"XX.............."}, Velocities{});
    Phrase chordStart = phraseFromGrid({"X...............", "X..............."}, Velocities{});
    Phrase tenStepLoop = phraseFromGrid({"5..............."}, Velocities{});
    tenStepLoop.loopEnd = 10;
    Phrase shortInTen = phraseFromGrid({"X..............."}, Velocities{});
    shortInTen.loopEnd = 10;

    struct Case
    {
        const char* name;
        Phrase a;
        Phrase b;
        int score;
    };
    // The scores fit a split of 4500 for matched onsets, 3500 for shared voices, 1000 for note
    // lengths and 1000 for loop length. One voice of two in common costs 1750, giving 8250. A note
    // held 5 of 10 steps against 1 of 10 costs 400, giving 9600. In the last case half the onsets
    // match, costing 2250, and the relative lengths 1/2 against 1/4 and 1/2 against 1/12 differ by
    // a third on average, costing 333: 7417.
    const Case cases[] = {
        {"identical", threeOnsets(), threeOnsets(), 10000},
        {"neither plays", Phrase{}, phraseFromGrid({"", "", "", "", "X.X."}, Velocities{}), 10000},
        {"one plays", threeOnsets(), Phrase{}, 0},
        {"the other plays", Phrase{}, threeOnsets(), 0},
        // 1/16 against 1/8 triplets: positions 0, 6 and 0, 8 are within three 96ths; loops 96 and 128.
        {"close enough", pair, inFrame(pair, Subdivision::eighthTriplet, 0, 16), 9750},
        // 1/16 against 1/32: 6 and 3 are more than one 96th apart; loops 96 and 48.
        {"too far apart", pair, inFrame(pair, Subdivision::thirtySecond, 0, 16), 7250},
        {"half the voices", chordStart, topVoiceAt({{0, 4}}), 8250},
        {"held longer", tenStepLoop, shortInTen, 9600},
        // Onsets 0, 2, 4, 6 against 0, 4: two of four match.
        {"fewer onsets", phraseFromGrid({"X.X.X.X........."}, Velocities{}),
         phraseFromGrid({"X...X..........."}, Velocities{}), 7417},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(phraseBankRedundancy(c.a, c.b, 4), c.score);
        EXPECT_EQ(phraseBankRedundancy(c.b, c.a, 4), c.score);
    }
}

TEST(IsOnsetRowLoopClone, ComparesOnsetRowsInTheSameFrame)
{
    const Phrase a = threeOnsets();
    Phrase otherDetails = a;
    otherDetails.rows[3][0].dur = 5;
    otherDetails.velocities.fill(98);
    otherDetails.strumDirections.fill(0);
    copyFixedText(otherDetails.name, "Other");
    Phrase extraVoice = a;
    extraVoice.rows[1][4].on = true;
    Phrase movedOnset = a;
    movedOnset.rows[3][8].on = false;
    movedOnset.rows[3][9].on = true;
    Phrase unplayedRow = a;
    unplayedRow.rows[4][4].on = true;

    struct Case
    {
        const char* name;
        Phrase b;
        PolyphonyCount voices;
        bool clone;
    };
    // A loop end of 12 still holds all three onsets, yet the phrases are no clones, because the
    // frame itself has to agree. Row 4 is the fifth voice, so its extra note only matters once
    // five voices play.
    const Case cases[] = {
        {"itself", a, 4, true},
        {"lengths, velocities, strums and name aside", otherDetails, 4, true},
        {"another voice at an onset", extraVoice, 4, false},
        {"an onset moved", movedOnset, 4, false},
        {"another loop end", inFrame(a, Subdivision::sixteenth, 0, 12), 4, false},
        {"another loop start", inFrame(a, Subdivision::sixteenth, 1, 16), 4, false},
        {"another grid", inFrame(a, Subdivision::eighth, 0, 16), 4, false},
        {"a row four voices do not play", unplayedRow, 4, true},
        {"the same row with five voices", unplayedRow, 5, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isOnsetRowLoopClone(a, c.b, c.voices), c.clone);
        EXPECT_EQ(isOnsetRowLoopClone(c.b, a, c.voices), c.clone);
    }
    // Two phrases without onsets are no clones of each other, although the redundancy score above
    // calls such a pair identical.
    EXPECT_FALSE(isOnsetRowLoopClone(Phrase{}, Phrase{}, 4));
}
