/*
 * Pins the output of the random phrase generator and of the improviser. Both draw from a PhraseRng
 * passed by reference, so a result depends on its seed and on the number and order of draws; some
 * tests therefore compare the generator's state as well as the phrase. randomizePhrase() rewrites
 * rows 0 to 3 and the velocities in place, while improvisePhrase() returns a varied copy of its
 * source. Tests with fixed grids catch a change in the draws, and loops over many seeds check the
 * rules that must hold whatever is drawn.
 */
#include "engine/phrases/PhraseGenerator.h"

#include "PhraseGridText.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace zavrin;
using zavrin::test::gridOf;
using zavrin::test::phraseFromGrid;

namespace
{

using Velocities = std::array<std::uint8_t, kPhraseSteps>;
using Grid = std::vector<std::string>;

// Compares the whole object, including name bytes after the end of the text, which a comparison of
// the visible name would miss.
bool sameBytes(const Phrase& a, const Phrase& b)
{
    return std::memcmp(&a, &b, sizeof(Phrase)) == 0;
}

// The tiers are 10, 39, 69, 98 and 127. Velocities such as 45, 70 or 95, which the improviser
// writes, are not among them.
bool isTierVelocity(int velocity)
{
    return std::find(kVelocityTiers.begin(), kVelocityTiers.end(), velocity) != kVelocityTiers.end();
}

// The end row is exclusive, so 0 to 4 covers the four low rows. Only cells that start a note
// count; a step that is merely covered by a held note counts as empty.
int notesAt(const Phrase& phrase, int step, int firstRow, int endRow)
{
    int count = 0;
    for (int r = firstRow; r < endRow; ++r)
        count += phrase.rows[r][step].on ? 1 : 0;
    return count;
}

// Everything but the rhythm of rows 0..3 and the velocities: what randomizePhrase must leave alone.
void expectSettingsEqual(const Phrase& a, const Phrase& b)
{
    EXPECT_EQ(a.velocityDefaultProfile, b.velocityDefaultProfile);
    EXPECT_EQ(a.loopStart, b.loopStart);
    EXPECT_EQ(a.loopEnd, b.loopEnd);
    EXPECT_EQ(a.subdivision, b.subdivision);
    EXPECT_EQ(a.loop, b.loop);
    EXPECT_EQ(a.strumDirections, b.strumDirections);
    EXPECT_EQ(a.name, b.name);
}

// A phrase with every kind of content the improviser meets: full and empty steps, held notes of
// 4 and 8 steps, all velocity levels and a note in row 4, outside a four-voice chord.
Phrase improviseSource()
{
    // The note of length 4 covers steps 2 to 5 of row 2, and the one of length 8 fills row 3 from
    // step 8 to the end. The variations expected further down leave both in place.
    return phraseFromGrid(
        {
            "X...X...X...X...",
            "..X...X...X...X.",
            "X.4.....X.......",
            "X.......8.......",
            "X...............",
            "................",
        },
        Velocities{127, 10, 69, 39, 98, 10, 69, 10, 127, 39, 69, 10, 98, 10, 69, 39});
}

} // namespace

TEST(DefaultPhraseBank, IsTheSameKnownBankOnEveryCall)
{
    const auto bank = defaultPhraseBank();
    struct Case
    {
        int pad;
        Grid rows;
        Velocities velocities;
    };
    // These grids are recorded output. Adding, dropping or reordering a random draw in the
    // generator changes them even when the musical rules stay the same.
    const Case cases[] = {
        {0,
         {"X..XX.X.X.X.X.X.", "X...X.X.X...X...", "X...X.X.X.X.X.X.", "X.X...X...X.X...", "................",
          "................"},
         {127, 10, 98, 39, 127, 10, 98, 10, 98, 10, 69, 10, 127, 10, 69, 10}},
        {5,
         {"X..X..X.XX.XX...", "...X..X.........", "...X..X..X..X...", "XX.X..X..X......", "................",
          "................"},
         {98, 39, 10, 39, 10, 10, 98, 10, 39, 39, 10, 39, 127, 10, 10, 10}},
        {15,
         {"X...............", "X.........X.....", "....X...X.X.....", "X.....X.........", "................",
          "................"},
         {69, 10, 10, 10, 39, 10, 98, 10, 39, 10, 39, 10, 10, 10, 10, 10}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pad);
        EXPECT_EQ(gridOf(bank[c.pad]), c.rows);
        EXPECT_EQ(bank[c.pad].velocities, c.velocities);
    }

    const auto again = defaultPhraseBank();
    for (int pad = 0; pad < kPhraseBankSize; ++pad)
        EXPECT_TRUE(sameBytes(bank[pad], again[pad])) << "pad " << pad;
}

TEST(DefaultPhraseBank, EveryPadIsAFactoryPhraseOfTierVelocitiesInFourRows)
{
    const auto bank = defaultPhraseBank();
    const Phrase blank;
    for (int pad = 0; pad < kPhraseBankSize; ++pad)
    {
        SCOPED_TRACE(pad);
        const Phrase& phrase = bank[pad];
        // Name, loop, subdivision and strums must match a default-constructed phrase, so filling
        // the bank may only touch notes and velocities.
        expectSettingsEqual(phrase, blank);
        EXPECT_FALSE(isPhraseEmpty(phrase));
        for (int s = 0; s < kPhraseSteps; ++s)
        {
            EXPECT_TRUE(isTierVelocity(phrase.velocities[s])) << "step " << s;
            EXPECT_EQ(notesAt(phrase, s, 4, 6), 0) << "step " << s;
            // The equality works both ways: a silent velocity with notes fails, and so does a
            // louder velocity on a step without any.
            EXPECT_EQ(phrase.velocities[s] == 10, notesAt(phrase, s, 0, 4) == 0) << "step " << s;
        }
        // Pads repeat the six styles; a neighbour with the same style still differs by its seed.
        if (pad + 6 < kPhraseBankSize)
        {
            EXPECT_FALSE(phrase == bank[pad + 6]);
        }
    }
}

TEST(RandomizePhrase, StylesWrapAndANegativeStyleIsDrawn)
{
    struct Case
    {
        const char* name;
        std::uint64_t seed;
        int style;
        int sameAsStyle;
    };
    // The style is taken modulo six: 11 becomes 5, and 603 becomes 3 because 600 is a multiple of
    // six.
    const Case wrapping[] = {{"style 6 is style 0", 31, 6, 0},
                             {"style 11 is style 5", 31, 11, 5},
                             {"style 603 is style 3", 4, 603, 3}};
    for (const auto& c : wrapping)
    {
        SCOPED_TRACE(c.name);
        Phrase a;
        Phrase b;
        PhraseRng rngA(c.seed);
        PhraseRng rngB(c.seed);
        randomizePhrase(a, rngA, c.style);
        randomizePhrase(b, rngB, c.sameAsStyle);
        EXPECT_TRUE(sameBytes(a, b));
        // Equal states show that the wrapped style used the same number of draws, so whatever is
        // generated next from the same generator also agrees.
        EXPECT_EQ(rngA, rngB);
    }

    // Seed 10 draws style 2 first, then the rhythm from the draws that follow.
    Phrase drawn;
    PhraseRng rng(10);
    randomizePhrase(drawn, rng, -1);
    EXPECT_EQ(gridOf(drawn, 4),
              (Grid{"XX....X...X.X...", "X...X.X...X.X...", "X.....X..XX.....", "X.........X.X..."}));
    EXPECT_EQ(drawn.velocities,
              (Velocities{127, 39, 10, 10, 39, 10, 127, 10, 10, 39, 98, 10, 98, 10, 10, 10}));

    Phrase styleTwo;
    PhraseRng plain(10);
    randomizePhrase(styleTwo, plain, 2);
    // Asking for style 2 directly skips the draw that picks the style. The rhythm then starts one
    // draw earlier in the sequence, so the same seed and style give another phrase.
    EXPECT_FALSE(styleTwo == drawn);
}

TEST(RandomizePhrase, RewritesOnlyTheRhythmOfTheFourLowRows)
{
    // Every setting differs from its default, so a reset would be noticed as well as a random
    // change. Rows 4 and 5 hold notes too, as they must come through unchanged.
    Phrase phrase = phraseFromGrid(
        {"4...4...4...4...", "8.......8.......", "XXXXXXXXXXXXXXXX", "f", "X.X.X.X.", "2.2.2.2."},
        Velocities{});
    phrase.velocityDefaultProfile = 2;
    phrase.loopStart = 3;
    phrase.loopEnd = 11;
    phrase.subdivision = Subdivision::eighthTriplet;
    phrase.loop = false;
    phrase.strumDirections.fill(0);
    copyFixedText(phrase.name, "Keep me");
    const Phrase before = phrase;

    PhraseRng rng(2024);
    randomizePhrase(phrase, rng, 1);

    expectSettingsEqual(phrase, before);
    const Grid rows = gridOf(phrase);
    const Grid old = gridOf(before);
    EXPECT_EQ(rows[4], old[4]);
    EXPECT_EQ(rows[5], old[5]);
    for (int r = 0; r < 4; ++r)
        for (int s = 0; s < kPhraseSteps; ++s)
            EXPECT_EQ(phrase.rows[r][s].dur, 1) << "row " << r << " step " << s;
}

// Over many seeds: the velocity of a style step follows its beat strength, silent steps get only
// ghost notes, and every note lies in rows 0..3.
TEST(RandomizePhrase, VelocitiesFollowTheBeatAcrossSeeds)
{
    for (int style = 0; style < kPhraseStyleCount; ++style)
    {
        SCOPED_TRACE(style);
        const auto steps = kTemplates[style];
        for (std::uint64_t seed = 0; seed < 200; ++seed)
        {
            Phrase phrase;
            // The style is smaller than the factor 7919, so no two runs of this test share a seed,
            // not even across styles.
            PhraseRng rng(seed * 7919u + static_cast<std::uint64_t>(style));
            randomizePhrase(phrase, rng, style);
            for (int s = 0; s < kPhraseSteps; ++s)
            {
                const int velocity = phrase.velocities[s];
                const int notes = notesAt(phrase, s, 0, 4);
                // The template lists the steps that belong to the style. A step found there gets a
                // regular hit, and the others can only be filled by ghost notes.
                const bool inStyle = std::find(steps.begin(), steps.end(), s) != steps.end();
                ASSERT_TRUE(isTierVelocity(velocity)) << "seed " << seed << " step " << s;
                const bool downbeat = inStyle && s % 4 == 0;
                EXPECT_FALSE(downbeat && velocity == 10) << "a downbeat stayed silent, seed " << seed;
                // Odd steps are the weakest positions, and the loudest tier is kept off them in
                // every style.
                EXPECT_FALSE(s % 2 == 1 && velocity == 127) << "an offbeat is full, seed " << seed;
                if (velocity == 10)
                {
                    // Velocity and notes have to agree in both directions: a silent step has no
                    // notes, and the branches below require at least one note on a step that is
                    // not silent.
                    EXPECT_EQ(notes, 0);
                }
                else if (!inStyle)
                {
                    EXPECT_EQ(velocity, 39) << "only ghost notes fill other steps, seed " << seed;
                    EXPECT_TRUE(notes == 1 || notes == 2) << "ghost step " << s << " seed " << seed;
                }
                else
                {
                    EXPECT_GE(notes, 1);
                }
            }
        }
    }
}

TEST(WeightedVelocity, DrawsOnlyTiersWithWeight)
{
    struct Case
    {
        const char* name;
        TierWeights weights;
        std::vector<int> possible;
    };
    // Weight i belongs to tier i, so a weight on index 2 alone can only give 69. Strong steps
    // cannot draw the silent 10, and off steps cannot draw 127.
    const Case cases[] = {
        {"strong", kStrongWeights, {39, 69, 98, 127}},
        {"off", kOffWeights, {10, 39, 69, 98}},
        {"only tier 2", {0, 0, 3, 0, 0}, {69}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PhraseRng rng(123);
        std::vector<int> seen;
        for (int i = 0; i < 400; ++i)
        {
            const int v = weightedVelocity(c.weights, rng);
            if (std::find(seen.begin(), seen.end(), v) == seen.end())
                seen.push_back(v);
        }
        std::sort(seen.begin(), seen.end());
        // The comparison checks two things: no tier without weight was drawn, and each tier with
        // weight turned up within 400 draws. The fixed seed makes the outcome repeatable.
        EXPECT_EQ(seen, c.possible);
    }

    // Weights that sum to nothing draw nothing and give the loudest tier.
    PhraseRng rng(1);
    const PhraseRng untouched = rng;
    EXPECT_EQ(weightedVelocity(TierWeights{0, 0, 0, 0, 0}, rng), 127);
    // The unchanged generator shows that the total is checked before drawing, so the draws that
    // follow are not shifted by an empty weight table.
    EXPECT_EQ(rng, untouched);
}

TEST(ImprovisePhrase, GivesTheKnownVariationForASeed)
{
    struct Case
    {
        std::uint64_t seed;
        float amount;
        PolyphonyCount voices;
        Grid rows;
        Velocities velocities;
        // The generator state after the call pins the number of draws, which the phrase alone
        // might not reveal if an extra draw came at the end.
        std::uint64_t stateAfter;
    };
    // With four voices row 4 keeps its lone source note and row 5 stays empty; with six voices
    // both rows take part and change. The lowest audible velocity follows the voice count as well:
    // 39 appears with four voices and 30 with six.
    const Case cases[] = {
        {1,
         0.75f,
         4,
         {"X...X..XX..XX.X.", "..XXX.X..X......", "X.4.....X.X..XXX", "X.XX.XX.8.......", "X...............",
          "................"},
         {127, 39, 95, 70, 95, 39, 69, 39, 95, 39, 70, 39, 127, 39, 69, 70},
         0x0c4e2217536f11c7ULL},
        {2,
         1.0f,
         4,
         {"X...X.XXX...X..X", ".....XXXXXX.X.XX", "XX4...XXX..X..X.", "X.X.X..X8.......", "X...............",
          "................"},
         {127, 39, 70, 95, 95, 39, 45, 39, 127, 39, 69, 45, 127, 39, 45, 95},
         0x92d7080690a2f641ULL},
        {3,
         0.5f,
         6,
         {"XXX.X..XX.......", "..X.X.....X...X.", "X.4.....X....XX.", "X......X8.......", "X...........XXX.",
          "..X...X.....X..."},
         {127, 127, 69, 45, 95, 10, 69, 30, 127, 39, 45, 30, 98, 30, 45, 70},
         0x3bd9005d0860d238ULL},
    };
    const Phrase source = improviseSource();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.seed);
        PhraseRng rng(c.seed);
        const Phrase result = improvisePhrase(source, c.amount, rng, c.voices);
        EXPECT_EQ(gridOf(result), c.rows);
        EXPECT_EQ(result.velocities, c.velocities);
        EXPECT_EQ(rng.state, c.stateAfter);

        PhraseRng again(c.seed);
        EXPECT_TRUE(sameBytes(improvisePhrase(source, c.amount, again, c.voices), result));
    }
}

// Seed 17 draws 0.3235 and then 0.7610 for step 0; with this amount the drawn velocity lands
// exactly 30 above the source velocity, so a source velocity can put it halfway between 45 and the
// level-1 velocity. A held note keeps the step from changing in any other way.
TEST(ImprovisePhrase, AVelocityHalfwayBetween45AndLevelOneGoesToLevelOne)
{
    // The hexadecimal literal, about 0.9577, fixes every bit of the amount. A slightly different
    // float could move the shift off exactly 30, and the ties below would no longer be ties.
    constexpr float kAmount = 0x1.ea55a2p-1f;
    struct Case
    {
        const char* name;
        int sourceVelocity;
        PolyphonyCount voices;
        int expected;
    };
    // Adding 30 to the source gives the velocity to be snapped. For 12 that is 42, three away from
    // both 39 and 45, and the tie goes down to level one. For 13 it is 43, two from 45 and four
    // from 39, so 45 wins. Five voices have their level one at 33, which puts the halfway point at
    // 39.
    const Case cases[] = {
        {"42 is halfway between 39 and 45", 12, 4, 39},
        {"39 is halfway between 33 and 45", 9, 5, 33},
        {"43 is nearer 45", 13, 4, 45},
        {"41 is nearer 39", 11, 4, 39},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The only note is the one of length 2 at step 0 of row 1. It is the held note that keeps
        // the notes of this step fixed while the velocity moves.
        Phrase source = phraseFromGrid({"", "2"}, Velocities{});
        source.velocities.fill(95);
        source.velocities[0] = static_cast<std::uint8_t>(c.sourceVelocity);
        PhraseRng rng(17);
        const Phrase result = improvisePhrase(source, kAmount, rng, c.voices);
        EXPECT_EQ(result.velocities[0], c.expected);
        EXPECT_EQ(result.rows[1][0].dur, 2);
    }
}

TEST(ImprovisePhrase, AmountIsClampedAndNothingIsDrawnWithoutIt)
{
    Phrase source = improviseSource();
    // The byte lies beyond the end of the text, so only a copy of the whole name field carries it
    // over.
    source.name[30] = 'q'; // bytes after the name's end must survive too
    for (const float amount : {0.0f, -0.5f, -100.0f})
    {
        SCOPED_TRACE(amount);
        PhraseRng rng(99);
        const PhraseRng untouched = rng;
        EXPECT_TRUE(sameBytes(improvisePhrase(source, amount, rng, 4), source));
        // An amount of zero or less must leave the generator where it was, so that a phrase
        // without variation does not shift the ones made after it.
        EXPECT_EQ(rng, untouched);
    }

    for (const float amount : {2.0f, 1.5f})
    {
        SCOPED_TRACE(amount);
        PhraseRng over(99);
        PhraseRng full(99);
        // Two generators with the same seed are needed because each call advances its own. 1.5 and
        // 2.0 must act exactly like 1.0, down to the number of draws.
        EXPECT_TRUE(
            sameBytes(improvisePhrase(source, amount, over, 5), improvisePhrase(source, 1.0f, full, 5)));
        EXPECT_EQ(over, full);
    }
}

// Across seeds and chord sizes at full amount: held notes and the rows the chord does not play are
// untouched, no step loses all its notes, a step that gains notes is loud enough to sound them, and
// the settings, strums and name stay the source's.
TEST(ImprovisePhrase, KeepsWhatTheVariationMustNotTouch)
{
    const Phrase source = []
    {
        // The velocities include values between the tiers, such as 33, 45 and 1, so that the check
        // further down can tell a kept source velocity from a snapped one.
        Phrase p =
            phraseFromGrid({"X..X..X.X...X...", "X.......X.X.X...", "X..X....3..X..X.", "4.......X.X.X..X",
                            "X...5......X....", "....X...X...X..."},
                           Velocities{127, 10, 10, 39, 10, 33, 69, 10, 98, 10, 45, 127, 70, 10, 1, 95});
        p.loopStart = 2;
        p.loopEnd = 14;
        p.subdivision = Subdivision::eighth;
        p.loop = false;
        p.velocityDefaultProfile = 3;
        p.strumDirections[4] = 0;
        copyFixedText(p.name, "Steady");
        return p;
    }();

    for (const PolyphonyCount voices : {PolyphonyCount{4}, PolyphonyCount{5}, PolyphonyCount{6}})
    {
        SCOPED_TRACE(static_cast<int>(voices));
        const int levelOne = phraseLevelVelocity(1, voices);
        // These are the velocities that the improviser may write. Level one depends on the chord
        // size, 39 for four voices, 33 for five and 30 for six; the other four are the same for
        // every size.
        const std::vector<int> snapped = {45, levelOne, 70, 95, 127};
        int changedSteps = 0;
        for (std::uint64_t seed = 0; seed < 300; ++seed)
        {
            PhraseRng rng(seed);
            const Phrase result = improvisePhrase(source, 1.0f, rng, voices);
            expectSettingsEqual(result, source);
            for (int s = 0; s < kPhraseSteps; ++s)
            {
                // Rows from the voice count upwards are not played and must be copied as they are.
                // With six voices the range is empty and the loop does not run.
                for (int r = voices; r < kPhraseRows; ++r)
                {
                    EXPECT_EQ(result.rows[r][s].on, source.rows[r][s].on);
                    EXPECT_EQ(result.rows[r][s].dur, source.rows[r][s].dur);
                }
                const int before = notesAt(source, s, 0, voices);
                const int after = notesAt(result, s, 0, voices);
                EXPECT_FALSE(before > 0 && after == 0) << "step " << s << " lost every note, seed " << seed;
                // A step that was empty and now has notes needs a velocity of at least level one,
                // or the new notes would be there but silent.
                EXPECT_FALSE(before == 0 && after > 0 && phraseVoiceLevel(result.velocities[s], voices) == 0)
                    << "step " << s << " gained notes it cannot sound, seed " << seed;

                const int v = result.velocities[s];
                const bool known = v == source.velocities[s] ||
                                   std::find(snapped.begin(), snapped.end(), v) != snapped.end();
                EXPECT_TRUE(known) << "velocity " << v << " at step " << s << " seed " << seed;
                // A note that moved to another row without changing the count or the velocity is
                // not seen here, so the total can only be too low, which does not weaken the check
                // after the loop.
                if (v != source.velocities[s] || before != after)
                    ++changedSteps;
            }
            // Held notes: row 3 holds steps 0..3 and row 2 steps 8..10.
            for (int s = 0; s < 4; ++s)
                EXPECT_EQ(result.rows[3][s].on, source.rows[3][s].on) << "held row 3 step " << s;
            EXPECT_EQ(result.rows[3][0].dur, 4);
            for (int s = 8; s < 11; ++s)
                EXPECT_EQ(result.rows[2][s].on, source.rows[2][s].on) << "held row 2 step " << s;
        }
        // The limit asks for more than one changed step per phrase on average over the 300 seeds.
        EXPECT_GT(changedSteps, 300); // at full amount the phrase really varies
    }
}

// A step whose notes all dropped out gets one source note back with its source velocity. A lone
// quiet note in an inner row drops out often, so over many seeds this happens many times.
TEST(ImprovisePhrase, RestoresAStepThatLostEveryNote)
{
    Phrase source = phraseFromGrid({"", "X.......X.......", "", ""}, Velocities{});
    source.velocities.fill(10);
    // Velocity 11 marks the source notes. It is neither a tier nor one of the velocities the
    // improviser snaps to, so finding it in the result means it came from the source.
    source.velocities[0] = 11;
    source.velocities[8] = 11;
    int restored = 0;
    for (std::uint64_t seed = 0; seed < 200; ++seed)
    {
        PhraseRng rng(seed);
        const Phrase result = improvisePhrase(source, 1.0f, rng, 4);
        for (const int s : {0, 8})
        {
            ASSERT_GE(notesAt(result, s, 0, 4), 1) << "seed " << seed;
            // A restored step holds exactly the one source note, in row 1. Steps that gained other
            // notes are left out, because they do not show that a note was put back.
            if (notesAt(result, s, 0, 4) == 1 && result.rows[1][s].on)
            {
                // Only a restored step keeps 11: every other velocity the improviser writes is a
                // snap or lift velocity.
                if (result.velocities[s] == 11)
                    ++restored;
            }
        }
    }
    // Two steps over 200 seeds give 400 chances, so more than 20 shows that the restoring path is
    // really taken.
    EXPECT_GT(restored, 20);
}

TEST(ImprovisePhrase, AVoiceCountAboveSixReadsOnlyTheSixRows)
{
    const Phrase source = improviseSource();
    // A phrase has six rows, so a loop that ran up to 7 or 255 would leave the note grid. The
    // settings are compared because a stray write could land in them.
    for (const PolyphonyCount voices : {PolyphonyCount{7}, PolyphonyCount{255}})
    {
        SCOPED_TRACE(static_cast<int>(voices));
        for (std::uint64_t seed = 0; seed < 50; ++seed)
        {
            PhraseRng rng(seed);
            const Phrase result = improvisePhrase(source, 1.0f, rng, voices);
            expectSettingsEqual(result, source);
        }
    }
}

TEST(ImprovisePhrase, AllocatesNothing)
{
    const Phrase source = improviseSource();
    PhraseRng rng(42);
    Phrase result;
    // The counting starts only after the source and the result exist, so that nothing but the
    // calls in the loop is measured.
    zavrin::test::AllocationScope scope;
    for (int i = 0; i < 200; ++i)
        result =
            improvisePhrase(i % 2 == 0 ? source : result, 0.8f, rng, static_cast<PolyphonyCount>(4 + i % 3));
    EXPECT_EQ(scope.count(), 0);
    // Guards against a pass in which the calls allocate nothing because they did nothing.
    EXPECT_FALSE(result == source);
}
