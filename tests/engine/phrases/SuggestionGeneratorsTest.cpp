/*
 * Checks the phrase generators by running them over ranges of seeds and testing properties of the
 * results, such as onset positions, note lengths, strum directions and kept notes, instead of
 * comparing with stored phrases. The helpers at the top turn phrases and skeletons into comparable
 * lists, build small input phrases and hold the checks that several tests share. Where the number
 * or order of random draws matters, a second generator with the same seed repeats the draws by
 * hand, or a copy taken beforehand shows that nothing was drawn. A new, removed or reordered draw
 * in a generator can therefore fail a test even when the phrases still look right.
 */
#include "engine/phrases/SuggestionGenerators.h"

#include "engine/phrases/PhraseTerms.h"

#include "PhraseGridText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

using namespace zavrin;
using zavrin::test::gridOf;
using zavrin::test::phraseFromGrid;

namespace
{

using Velocities = std::array<std::uint8_t, kPhraseSteps>;
using Bank = std::array<Phrase, kPhraseBankSize>;

// Chord sizes the looping tests run through. The size decides which rows count as voice rows, so
// the same phrase can have different onsets under different sizes.
constexpr PolyphonyCount kChordSizes[] = {4, 5, 6};

// Copies just the first `count` entries out of the fixed array, so that comparisons ignore
// whatever the unused tail holds and gtest can print the steps on failure.
std::vector<int> onsetList(const Phrase& phrase, PolyphonyCount voices)
{
    const OnsetSteps onsets = onsetSteps(phrase, voices);
    return std::vector<int>(onsets.steps.begin(), onsets.steps.begin() + onsets.count);
}

// Same cut to the used entries as onsetList, so a skeleton and the onsets of a phrase can be
// compared directly with ==.
std::vector<int> skeletonList(const OnsetSkeleton& skeleton)
{
    return std::vector<int>(skeleton.steps.begin(), skeleton.steps.begin() + skeleton.count);
}

// Stores the steps in the order given, without sorting or removing duplicates; some tests rely on
// this to hand over unsorted anchors. The list must not be longer than the skeleton's array.
OnsetSkeleton skeletonOf(std::initializer_list<int> steps)
{
    OnsetSkeleton skeleton;
    // The count serves as the write index and is raised after each store, so it ends as the number
    // of steps.
    for (const int step : steps)
        skeleton.steps[static_cast<std::size_t>(skeleton.count++)] = step;
    return skeleton;
}

// No voice row has a note that runs past the next note of its row or the loop end.
void expectNotesWithinRoom(const Phrase& phrase, PolyphonyCount voices)
{
    // Only steps inside the loop are looked at; cells before its start or from its end onwards
    // take no part in this check.
    const PhraseLoop loop = phraseLoop(phrase);
    for (int row = 0; row < kPhraseRows; ++row)
    {
        if (!isVoiceRow(row, voices))
            continue;
        for (int step = loop.start; step < loop.end; ++step)
        {
            const PhraseCell& cell = phrase.rows[row][step];
            if (cell.on)
            {
                EXPECT_GE(cell.dur, 1) << "row " << row << " step " << step;
                // onsetRoom is the upper limit and is itself allowed: a note may last right up to
                // the next one in its row, but not into it.
                EXPECT_LE(cell.dur, onsetRoom(phrase, row, step)) << "row " << row << " step " << step;
            }
        }
    }
}

// The rows a chord of `voices` voices does not play carry no note.
void expectSilentOuterRows(const Phrase& phrase, PolyphonyCount voices)
{
    for (int row = 0; row < kPhraseRows; ++row)
    {
        if (isVoiceRow(row, voices))
            continue;
        // Runs over every step of the row, not just the loop, so a stray note outside the loop is
        // caught as well.
        for (int step = 0; step < kPhraseSteps; ++step)
            EXPECT_FALSE(phrase.rows[row][step].on) << "row " << row << " step " << step;
    }
}

// Every cell of a row, on flag and length, as "on/dur" pairs.
std::string rowCells(const Phrase& phrase, int row)
{
    // A sounding cell of length 3 becomes "+3 " and a silent one of length 1 becomes "-1 ".
    // Lengths of silent cells are included, so two rows give the same text only if their silent
    // cells agree too.
    std::string text;
    for (const PhraseCell& cell : phrase.rows[row])
        text += (cell.on ? "+" : "-") + std::to_string(cell.dur) + " ";
    return text;
}

void expectFrame(const Phrase& phrase, const FrameKey& key)
{
    // The key holds the subdivision as a plain integer, so the phrase's enum value is cast before
    // comparing.
    EXPECT_EQ(static_cast<int>(phrase.subdivision), key.subdivision);
    EXPECT_EQ(phrase.loopStart, key.loopStart);
    EXPECT_EQ(phrase.loopEnd, key.loopEnd);
}

// Lower-cases the name so that two names differing only in case count as the same when uniqueness
// is tested.
std::string lowerName(const Phrase& phrase)
{
    std::string name(fixedTextView(phrase.name));
    // std::tolower is defined only for values an unsigned char can hold and for EOF, so a plain
    // char that may be negative is converted first.
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

// A phrase with onsets at the given steps of the top row of four, each with a level of four voices.
Phrase topRowAt(std::initializer_list<std::pair<int, int>> stepsAndLevels)
{
    Phrase phrase;
    // Steps without an onset get a fixed velocity, so only the listed steps carry a velocity taken
    // from the tiers.
    phrase.velocities.fill(10);
    for (const auto& [step, level] : stepsAndLevels)
    {
        // Only the on flag is set; the length stays at the cell's default, and a test that needs a
        // longer note sets it afterwards.
        phrase.rows[0][step].on = true;
        phrase.velocities[step] = kVelocityTiers[level];
    }
    return phrase;
}

} // namespace

// A stride is usable here only if it divides the loop length evenly, so the arpeggio meets the
// loop start again without a gap. In a loop of 16 a stride of 4 gives onsets 0, 4, 8 and 12; a
// loop of 7 has no usable stride and yields no phrase.
TEST(WildcardArpeggio, WalksTheLoopAtAStrideThatDividesIt)
{
    struct Case
    {
        const char* name;
        FrameKey key;
        std::set<int> strides; // empty: the loop has no stride
    };
    const Case cases[] = {
        {"sixteen steps", {2, 0, 16}, {2, 4, 8}},
        {"six steps off the start", {4, 2, 8}, {2, 3}},
        {"four steps", {2, 12, 16}, {2}},
        {"nine steps of 1/8T", {3, 3, 12}, {3}},
        {"seven steps", {2, 0, 7}, {}},
        {"three steps", {2, 5, 8}, {}},
        {"one step", {2, 15, 16}, {}},
    };
    for (const auto& c : cases)
    {
        for (const PolyphonyCount voices : kChordSizes)
        {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(voices) + " voices");
            std::set<int> seen;
            // The strides seen are later compared for equality with the expected set, so there
            // must be enough seeds for each stride to turn up at least once.
            for (std::uint64_t seed = 0; seed < 48; ++seed)
            {
                PhraseRng rng(seed);
                const PhraseRng before = rng;
                const Phrase phrase = generateWildcardArpeggio(c.key, rng, voices);
                if (c.strides.empty())
                {
                    // Without a stride the result is a default phrase and the generator has not
                    // moved, so later draws are the same as if the call had not been made.
                    EXPECT_EQ(phrase, Phrase{});
                    EXPECT_EQ(rng, before);
                    continue;
                }
                expectFrame(phrase, c.key);
                const std::vector<int> onsets = onsetList(phrase, voices);
                // Stops the test here if there are fewer than two onsets, as the stride is read
                // from the first two.
                ASSERT_GE(onsets.size(), 2u);
                const int stride = onsets[1] - onsets[0];
                seen.insert(stride);
                for (std::size_t k = 0; k < onsets.size(); ++k)
                    EXPECT_EQ(onsets[k], c.key.loopStart + static_cast<int>(k) * stride);
                // Together with the even spacing above, this proves that the walk fills the loop.
                // For the loop from 2 to 8 with stride 2 the onsets are 2, 4 and 6, and 3 * 2
                // equals the length 6.
                EXPECT_EQ(static_cast<int>(onsets.size()) * stride, c.key.loopEnd - c.key.loopStart);

                // One straight arpeggio pattern lays every onset's voices.
                const bool straight =
                    std::any_of(kArpModes.begin(), kArpModes.end(),
                                [&](PhraseTextureMode mode)
                                {
                                    // The mode is asked by the onset's place in the sequence, k,
                                    // and not by its step. One mode has to match at each k; a mix
                                    // of modes across the onsets does not count.
                                    for (std::size_t k = 0; k < onsets.size(); ++k)
                                        if (onsetMask(phrase, onsets[k], voices) !=
                                            textureMaskForOnset(mode, static_cast<int>(k), voices))
                                            return false;
                                    return true;
                                });
                EXPECT_TRUE(straight) << "seed " << seed;
                // The direction follows the parity of the absolute step, not of the offset in the
                // loop. A loop starting at 3 with stride 3 plays 3, 6 and 9, which strum -1, 1 and
                // -1.
                for (const int step : onsets)
                    EXPECT_EQ(phrase.strumDirections[step], step % 2 == 0 ? 1 : -1);
                expectNotesWithinRoom(phrase, voices);
                expectSilentOuterRows(phrase, voices);
            }
            // Equality works both ways: a stride outside the set fails, and so does an expected
            // stride that no seed produced.
            EXPECT_EQ(seen, c.strides);
        }
    }
}

TEST(PickUnderrepresentedFunction, TakesTheRhythmTheBankHasLeastOf)
{
    struct Case
    {
        const char* name;
        std::array<std::int32_t, 8> weights;
        RhythmFunction expected;
    };
    // A weight's position is the enum value of its rhythm. The single 0 at index 3 selects Stabs;
    // in the tie case the weight 3 stands at indexes 5 and 7, and the lower index gives Fill.
    const Case cases[] = {
        {"empty bank: the first rhythm", {}, RhythmFunction::Steady},
        {"one rhythm missing", {10000, 10000, 10000, 0, 10000, 10000, 10000, 10000}, RhythmFunction::Stabs},
        {"tie goes to the lower", {5, 5, 5, 5, 5, 3, 5, 3}, RhythmFunction::Fill},
        {"last one lightest", {9, 9, 9, 9, 9, 9, 9, 1}, RhythmFunction::Drive},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PhraseBankAnalysis analysis;
        analysis.functionWeight = c.weights;
        PhraseRng rng(7);
        EXPECT_EQ(pickUnderrepresentedFunction(analysis, rng).rhythm, c.expected);
    }
}

TEST(PickUnderrepresentedFunction, DrawsAMotionThatFitsTheTextureAndAShapeOnlyWhenItFits)
{
    // Indexed by the texture's enum value, so the sets must stay in the order of that enum.
    const std::set<PhraseMotion> motionsByTexture[] = {
        {PhraseMotion::Static, PhraseMotion::Thickening, PhraseMotion::Thinning},
        {PhraseMotion::Static, PhraseMotion::Rising, PhraseMotion::Falling, PhraseMotion::Oscillating,
         PhraseMotion::Roaming},
        {PhraseMotion::Static, PhraseMotion::Oscillating, PhraseMotion::Roaming},
        {PhraseMotion::Static, PhraseMotion::Oscillating},
        {PhraseMotion::Static, PhraseMotion::Oscillating},
        {PhraseMotion::Rising, PhraseMotion::Falling, PhraseMotion::Oscillating, PhraseMotion::Roaming},
    };

    PhraseBankAnalysis steady;
    // The zero at index 0 makes Steady the lightest rhythm, so each seed draws for the same rhythm
    // and only motion, texture and shape vary.
    steady.functionWeight = {0, 1, 1, 1, 1, 1, 1, 1};
    std::set<PhraseMotion> motions;
    std::set<DynamicShape> shapes;
    for (std::uint64_t seed = 0; seed < 200; ++seed)
    {
        PhraseRng rng(seed);
        const PhraseFunction function = pickUnderrepresentedFunction(steady, rng);
        const auto texture = static_cast<std::size_t>(function.texture);
        // Guards the lookup on the next line, which would read past the table for a larger value.
        ASSERT_LT(texture, 6u);
        EXPECT_TRUE(motionsByTexture[texture].count(function.motion)) << "seed " << seed;
        motions.insert(function.motion);
        shapes.insert(function.shape);
    }
    // The sets above name seven different motions between them, and 200 seeds have to reach all of
    // them; the five shapes are likewise all expected.
    EXPECT_EQ(motions.size(), 7u);
    EXPECT_EQ(shapes.size(), 5u);

    // A fill draws its texture and, unless the texture is melodic, one of two shapes; no motion.
    PhraseBankAnalysis fill;
    // The zero now stands at index 5, the position of Fill.
    fill.functionWeight = {1, 1, 1, 1, 1, 0, 1, 1};
    std::set<PhraseTexture> textures;
    for (std::uint64_t seed = 0; seed < 100; ++seed)
    {
        SCOPED_TRACE(seed);
        PhraseRng rng(seed);
        // A second generator with the same seed repeats the expected draws in their order: first
        // the texture out of six, then the shape out of two if one is drawn at all.
        PhraseRng replay(seed);
        const PhraseFunction function = pickUnderrepresentedFunction(fill, rng);
        const auto texture = static_cast<PhraseTexture>(replay.nextBelow(6));
        EXPECT_EQ(function.texture, texture);
        EXPECT_EQ(function.motion, PhraseMotion::Static);
        if (texture == PhraseTexture::Melodic)
        {
            // Nothing is taken from the replay generator on this path, so the state comparison
            // below also shows that a melodic fill stops after one draw.
            EXPECT_EQ(function.shape, DynamicShape::Flat);
        }
        else
        {
            const DynamicShape shape =
                replay.nextBelow(2) == 0 ? DynamicShape::Building : DynamicShape::Terminal;
            EXPECT_EQ(function.shape, shape);
        }
        // Equal states mean the function took exactly the draws repeated here. A hidden draw for
        // the motion would show up at this point even though the motion is Static.
        EXPECT_EQ(rng, replay);
        textures.insert(texture);
    }
    // Makes sure the melodic path was really taken by some seed, as otherwise its checks would
    // pass without having run.
    EXPECT_TRUE(textures.count(PhraseTexture::Melodic));
}

// The result holds all anchors plus drawn steps until the target is reached or the free steps run
// out. Anchors are absolute steps while blocked entries are offsets, so with a loop start of 10
// the blocked offset 1 means step 11.
TEST(OnsetSkeleton, KeepsAnchorsAvoidsBlockedStepsAndFillsUpToTheTarget)
{
    std::array<bool, kPhraseSteps> blocked{};
    blocked[1] = blocked[3] = blocked[5] = true; // offsets from the loop start

    struct Case
    {
        const char* name;
        int loopStart;
        int loopLength;
        OnsetSkeleton anchors;
        const std::array<bool, kPhraseSteps>* blocked;
        int target;
        int expectedCount;
    };
    // With start 10 and length 6, blocking offsets 1, 3 and 5 leaves steps 10, 12 and 14. Step 12
    // is already the anchor, so a target of 6 ends at 3. A target of 2 with four anchors ends at
    // 4, since anchors are not removed to meet it. Some anchor lists are unsorted on purpose, as
    // the result must be sorted.
    const Case cases[] = {
        {"plain draw", 0, 16, {}, nullptr, 5, 5},
        {"target beyond the loop", 4, 6, {}, nullptr, 12, 6},
        {"anchors and blocked offsets", 2, 12, skeletonOf({8, 2}), &blocked, 6, 6},
        {"blocked leaves too few steps", 10, 6, skeletonOf({12}), &blocked, 6, 3},
        {"target equals the anchors", 0, 16, skeletonOf({0, 4, 8}), nullptr, 3, 3},
        {"target below the anchors", 0, 16, skeletonOf({12, 0, 4, 8}), nullptr, 2, 4},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (std::uint64_t seed = 0; seed < 32; ++seed)
        {
            PhraseRng rng(seed);
            const PhraseRng before = rng;
            const OnsetSkeleton skeleton =
                buildOnsetSkeleton(RhythmFunction::Steady, c.loopStart, c.loopLength, Subdivision::sixteenth,
                                   nullptr, c.target, rng, c.anchors, c.blocked);
            const std::vector<int> steps = skeletonList(skeleton);
            ASSERT_EQ(skeleton.count, c.expectedCount);
            EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
            // A set drops duplicates, so equal sizes prove that no step occurs twice, for instance
            // an anchor that was also drawn.
            EXPECT_EQ(std::set<int>(steps.begin(), steps.end()).size(), steps.size());
            for (const int anchor : skeletonList(c.anchors))
                EXPECT_NE(std::find(steps.begin(), steps.end(), anchor), steps.end());
            for (const int step : steps)
            {
                EXPECT_GE(step, c.loopStart);
                EXPECT_LT(step, c.loopStart + c.loopLength);
                // Anchors are exempt from the blocked check below; only steps that were added must
                // avoid the blocked offsets.
                const bool anchor =
                    std::find(c.anchors.steps.begin(), c.anchors.steps.begin() + c.anchors.count, step) !=
                    c.anchors.steps.begin() + c.anchors.count;
                if (!anchor && c.blocked != nullptr)
                {
                    EXPECT_FALSE((*c.blocked)[static_cast<std::size_t>(step - c.loopStart)]) << step;
                }
            }
            // When the anchors alone make up the result there is nothing to draw, so the generator
            // must be left as it was. This applies to the two cases whose target is at or below
            // the number of anchors.
            if (c.expectedCount == c.anchors.count)
            {
                EXPECT_EQ(rng, before);
            }
        }
    }
}

// Each seed asks for a single onset in an otherwise empty skeleton, so the share of seeds that
// land on a quarter beat measures the rhythm's step weights without the influence of other onsets.
TEST(OnsetSkeleton, RhythmsLeanOnOrOffTheQuarterBeats)
{
    struct Case
    {
        const char* name;
        RhythmFunction rhythm;
        Subdivision subdivision;
        double minShare; // of single onsets that land on a quarter beat
        double maxShare;
    };
    // Expected shares: Steady 0.76, Offbeat 0.03, Anticipating 0.07, Stabs 0.47; in 1/8 every other
    // step is a quarter beat, so Steady lands there 0.91 of the time.
    const Case cases[] = {
        {"steady", RhythmFunction::Steady, Subdivision::sixteenth, 0.66, 0.86},
        {"offbeat", RhythmFunction::Offbeat, Subdivision::sixteenth, 0.0, 0.1},
        {"anticipating", RhythmFunction::Anticipating, Subdivision::sixteenth, 0.0, 0.15},
        {"stabs", RhythmFunction::Stabs, Subdivision::sixteenth, 0.37, 0.57},
        {"steady in eighths", RhythmFunction::Steady, Subdivision::eighth, 0.84, 0.97},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int perWhole = stepsPerWhole(c.subdivision);
        int onQuarter = 0;
        constexpr int kSeeds = 400;
        for (std::uint64_t seed = 0; seed < kSeeds; ++seed)
        {
            PhraseRng rng(seed);
            const OnsetSkeleton skeleton =
                buildOnsetSkeleton(c.rhythm, 0, 16, c.subdivision, nullptr, 1, rng, {}, nullptr);
            ASSERT_EQ(skeleton.count, 1);
            // Converts the step to 96ths of a whole note, where a quarter is 24. With 16 steps to
            // the whole, step 4 becomes 24 and counts, while step 5 becomes 30 and does not; with
            // 8 steps to the whole, step 2 already reaches 24.
            onQuarter += (skeleton.steps[0] * 96 / perWhole) % 24 == 0 ? 1 : 0;
        }
        const double share = static_cast<double>(onQuarter) / kSeeds;
        // The limits leave a margin around the expected share, as 400 seeds give an estimate and
        // not the exact value. A deliberate change to the rhythm weights may need new limits.
        EXPECT_GE(share, c.minShare);
        EXPECT_LE(share, c.maxShare);
    }

    // A fill weighs later steps more: its mean step is about 10 of 0..15.
    double sum = 0.0;
    for (std::uint64_t seed = 0; seed < 400; ++seed)
    {
        PhraseRng rng(seed);
        sum += buildOnsetSkeleton(RhythmFunction::Fill, 0, 16, Subdivision::sixteenth, nullptr, 1, rng, {},
                                  nullptr)
                   .steps[0];
    }
    // An even choice among steps 0 to 15 would average 7.5, so a mean above 9.0 shows the pull
    // towards the end of the loop.
    EXPECT_GT(sum / 400, 9.0);
}

TEST(OnsetSkeleton, FollowsTheOnsetsOfTheFrameCluster)
{
    FrameCluster cluster;
    // The loop runs from 4 to 12, which gives the length of 8 set below. The cluster's arrays
    // count from the loop start, so offset 3 is step 4 + 3 = 7.
    cluster.key = {2, 4, 12};
    cluster.length = 8;
    cluster.onsetWeight[3] = 1000000; // step 7

    int hits = 0;
    for (std::uint64_t seed = 0; seed < 50; ++seed)
    {
        PhraseRng rng(seed);
        const OnsetSkeleton skeleton = buildOnsetSkeleton(
            RhythmFunction::Steady, 4, 8, Subdivision::sixteenth, &cluster, 1, rng, {}, nullptr);
        hits += skeleton.steps[0] == 7 ? 1 : 0;
    }
    // The step is still drawn by weight and not forced, so the limit tolerates two of the fifty
    // seeds landing elsewhere.
    EXPECT_GE(hits, 48);
}

// Realizing a skeleton may choose the voices but must not move, add or drop an onset. The cases
// use different loop starts and subdivisions, and gaps from one step up to six, so short and long
// note rooms both occur.
TEST(RealizePhraseFromSkeleton, PlaysTheSkeletonInTheKeysFrame)
{
    struct Case
    {
        const char* name;
        FrameKey key;
        OnsetSkeleton skeleton;
        PhraseFunction function;
    };
    const Case cases[] = {
        {"block chords", {2, 0, 16}, skeletonOf({0, 4, 8, 12}), {RhythmFunction::Steady}},
        {"thinning chords in 1/8T",
         {3, 2, 14},
         skeletonOf({2, 3, 7, 11, 13}),
         {RhythmFunction::Stabs, PhraseTexture::BlockChords, PhraseMotion::Thinning}},
        {"melodic walk",
         {2, 0, 8},
         skeletonOf({0, 1, 2, 3, 5, 7}),
         {RhythmFunction::Drive, PhraseTexture::Melodic, PhraseMotion::Rising}},
        {"bass pedal",
         {6, 4, 16},
         skeletonOf({5, 9, 15}),
         {RhythmFunction::Offbeat, PhraseTexture::BassPedal, PhraseMotion::Oscillating}},
    };
    for (const auto& c : cases)
    {
        for (const PolyphonyCount voices : kChordSizes)
        {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(voices) + " voices");
            // The texture and motion together select the mode that predicts which voices sound at
            // each onset.
            const PhraseTextureMode mode = textureModeFor(c.function.texture, c.function.motion);
            bool sawPlainTexture = false;
            for (std::uint64_t seed = 0; seed < 24; ++seed)
            {
                PhraseRng rng(seed);
                // A separate generator looks ahead at the first draw, which decides whether the
                // voices are changed afterwards. Reading it from rng itself would shift all the
                // draws of the call below. This holds only while that decision stays the first
                // draw of the realization.
                PhraseRng peek(seed);
                const bool revoiced = peek.nextFloat01() < 0.5f;
                const Phrase phrase =
                    realizePhraseFromSkeleton(c.skeleton, c.key, c.function, nullptr, -1, rng, voices);
                expectFrame(phrase, c.key);
                EXPECT_EQ(fixedTextView(phrase.name), "");
                EXPECT_TRUE(phrase.loop);
                EXPECT_EQ(onsetList(phrase, voices), skeletonList(c.skeleton));
                for (int k = 0; k < c.skeleton.count; ++k)
                {
                    const int step = c.skeleton.steps[k];
                    EXPECT_EQ(phrase.strumDirections[step], step % 2 == 0 ? 1 : -1);
                    // When the draw allows a revoicing the masks may depart from the texture, so
                    // they are compared only for the other seeds; the onsets and strums are
                    // checked for all of them.
                    if (!revoiced)
                    {
                        EXPECT_EQ(onsetMask(phrase, step, voices), textureMaskForOnset(mode, k, voices))
                            << "seed " << seed << " onset " << k;
                    }
                }
                sawPlainTexture = sawPlainTexture || !revoiced;
                expectNotesWithinRoom(phrase, voices);
                expectSilentOuterRows(phrase, voices);
            }
            // Fails if every seed was a revoiced one, in which case the mask comparison would not
            // have run at all.
            EXPECT_TRUE(sawPlainTexture);
        }
    }
}

// The sign of the cluster's strum sum at an offset overrides the usual rule of even steps 1, odd
// steps -1. The loop starts at 0 here, so offsets and steps are the same numbers.
TEST(RealizePhraseFromSkeleton, TakesStrumDirectionsFromTheCluster)
{
    FrameCluster cluster;
    cluster.key = {2, 0, 16};
    cluster.length = 16;
    cluster.onsetWeight[2] = cluster.onsetWeight[5] = 10000;
    cluster.levelWeight[2] = cluster.levelWeight[5] = 10000;
    cluster.strumSum[2] = 3;  // an even step that strums up anyway
    cluster.strumSum[5] = 2;  // an odd step that would strum down
    cluster.strumSum[8] = -4; // no onset weight: the direction still counts

    PhraseRng rng(3);
    const Phrase phrase = realizePhraseFromSkeleton(skeletonOf({2, 5, 8, 11}), cluster.key, PhraseFunction{},
                                                    &cluster, -1, rng, 4);
    EXPECT_EQ(phrase.strumDirections[2], 1);
    EXPECT_EQ(phrase.strumDirections[5], 1);
    EXPECT_EQ(phrase.strumDirections[8], -1);
    // No strum sum is set for step 11, so the direction falls back to the parity rule, and an odd
    // step gives -1.
    EXPECT_EQ(phrase.strumDirections[11], -1);
}

TEST(PaletteSlot, AlwaysHasAnOnsetAndScalesTheCountOfItsRhythm)
{
    struct Case
    {
        const char* name;
        PaletteSlotRecipe recipe;
        int fewest;
        int most;
    };
    // Sparse draws 2..5 onsets of 16 and Drive 8..13; the scale multiplies the count (per mille,
    // truncated, never below one onset or beyond the loop).
    const Case cases[] = {
        {"sparse scaled to nothing", {RhythmFunction::Sparse, PhraseTexture::BlockChords, 1}, 1, 1},
        {"sparse at 600", {RhythmFunction::Sparse, PhraseTexture::Shifting, 600}, 1, 3},
        {"sparse as it is", {RhythmFunction::Sparse, PhraseTexture::TopPedal, 1000}, 2, 5},
        {"drive at 1400", {RhythmFunction::Drive, PhraseTexture::BlockChords, 1400}, 11, 16},
        {"drive doubled past the loop", {RhythmFunction::Drive, PhraseTexture::Alternating, 2500}, 16, 16},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (std::uint64_t seed = 0; seed < 40; ++seed)
        {
            PhraseRng rng(seed);
            const Phrase phrase = generatePaletteSlot(c.recipe, rng, 4);
            const int count = onsetSteps(phrase, 4).count;
            // Sparse at 600 gives 2 * 600 / 1000 = 1 and 5 * 600 / 1000 = 3. Drive at 1400 gives
            // 11 from 8, while 13 would give 18 and is cut to the loop's 16. Sparse at 1 truncates
            // to 0 and is raised to one onset.
            EXPECT_GE(count, c.fewest) << "seed " << seed;
            EXPECT_LE(count, c.most) << "seed " << seed;
            // Palette slots are built in the default frame, whatever their rhythm or scale.
            expectFrame(phrase, FrameKey{});
        }
    }
}

TEST(PaletteSlot, AFillWithAMelodicTextureDrawsNoMotionAndNoShape)
{
    // The asserts below pin the slot this test depends on, so a reordered recipe table stops the
    // test with a clear message instead of comparing unrelated phrases.
    const PaletteSlotRecipe recipe = kDynamicRecipe[9];
    ASSERT_EQ(recipe.rhythm, RhythmFunction::Fill);
    ASSERT_EQ(recipe.texture, PhraseTexture::Melodic);
    const PhraseFunction zigzag{RhythmFunction::Fill, PhraseTexture::Melodic, PhraseMotion::Static,
                                DynamicShape::Flat};
    // A melodic texture without motion has its own mode, Zigzag, so Static here still describes a
    // moving line.
    ASSERT_EQ(textureModeFor(zigzag.texture, zigzag.motion), PhraseTextureMode::Zigzag);

    for (std::uint64_t seed = 0; seed < 16; ++seed)
    {
        SCOPED_TRACE(seed);
        PhraseRng rng(seed);
        const Phrase phrase = generatePaletteSlot(recipe, rng, 5);

        // The same phrase built by hand: the onset count is the first draw.
        PhraseRng replay(seed);
        // The count is scaled by 1300 per mille, truncated and cut to the loop: a draw of 7
        // becomes 9, and 13 becomes 16. The factor has to agree with the scale stored in the
        // recipe slot.
        const int count = onsetCountForRhythm(RhythmFunction::Fill, 16, replay);
        const OnsetSkeleton skeleton =
            buildOnsetSkeleton(RhythmFunction::Fill, 0, 16, Subdivision::sixteenth, nullptr,
                               std::min(count * 1300 / 1000, 16), replay, {}, nullptr);
        const Phrase expected =
            realizePhraseFromSkeleton(skeleton, FrameKey{}, zigzag, nullptr, -1, replay, 5);
        EXPECT_EQ(phrase, expected);
        // Count, skeleton and realization account for all the draws. A draw for motion or shape
        // would leave the two generators in different states.
        EXPECT_EQ(rng, replay);
    }
}

TEST(FullPalette, NamesSixteenPhrasesAndHashesThem)
{
    for (int character = 0; character < kPaletteCharacterCount; ++character)
    {
        for (const PolyphonyCount voices : kChordSizes)
        {
            SCOPED_TRACE("character " + std::to_string(character) + ", " + std::to_string(voices) +
                         " voices");
            PhraseRng rng(static_cast<std::uint64_t>(100 + character));
            // Copied before the palette is generated, so that the slots can be rebuilt below from
            // the same starting state.
            PhraseRng slots = rng;
            const GeneratedPalette palette =
                generateFullPalette(static_cast<PaletteCharacter>(character), rng, voices);
            EXPECT_EQ(palette.character, character);
            // The stored hash can be recomputed from the returned phrases, names included or not,
            // as names do not enter it.
            EXPECT_EQ(palette.hash, paletteHash(palette.phrases));

            std::set<std::string> names;
            for (const Phrase& phrase : palette.phrases)
            {
                EXPECT_FALSE(lowerName(phrase).empty());
                names.insert(lowerName(phrase));
                expectFrame(phrase, FrameKey{});
                EXPECT_FALSE(onsetSteps(phrase, voices).empty());
                expectSilentOuterRows(phrase, voices);
            }
            // Names must be unique within one palette, ignoring case; nothing is required between
            // palettes.
            EXPECT_EQ(names.size(), 16u);

            // Sixteen different slots need exactly sixteen slot generations, one per slot.
            const PaletteRecipe& recipe = paletteRecipe(static_cast<PaletteCharacter>(character));
            Bank unnamed{};
            // All slots draw from one generator in ascending order, so each slot depends on the
            // ones before it and the order of this loop matters.
            for (int slot = 0; slot < kPhraseBankSize; ++slot)
                unnamed[slot] = generatePaletteSlot(recipe[slot], slots, voices);
            bool distinct = true;
            for (int a = 0; a < kPhraseBankSize; ++a)
                for (int b = a + 1; b < kPhraseBankSize; ++b)
                    distinct = distinct && !(unnamed[a] == unnamed[b]);
            // If two rebuilt slots are equal, the palette may have needed more than one generation
            // for a slot, and the states and phrases need not match. The comparison is therefore
            // limited to sets without duplicates.
            if (distinct)
            {
                // Also shows that choosing the names takes nothing from this generator, since only
                // slot generation was repeated here.
                EXPECT_EQ(slots, rng);
                for (int slot = 0; slot < kPhraseBankSize; ++slot)
                {
                    // Takes over the name from the palette, so that the comparison covers every
                    // other field of the phrase.
                    Phrase named = unnamed[slot];
                    named.name = palette.phrases[slot].name;
                    EXPECT_EQ(named, palette.phrases[slot]) << "slot " << slot;
                }
            }
        }
    }
}

// Both generators start from the same seed, so equal phrases mean the same recipe was used. The
// requested number 9 is still reported as the character and is not replaced by that of Grounded.
TEST(FullPalette, UnknownCharacterPlaysTheGroundedRecipe)
{
    PhraseRng grounded(11);
    PhraseRng unknown(11);
    const GeneratedPalette expected = generateFullPalette(PaletteCharacter::Grounded, grounded, 4);
    const GeneratedPalette palette = generateFullPalette(static_cast<PaletteCharacter>(9), unknown, 4);
    EXPECT_EQ(palette.phrases, expected.phrases);
    EXPECT_EQ(palette.hash, expected.hash);
    EXPECT_EQ(palette.character, 9);
}

TEST(PaletteHash, CountsNotesVelocitiesStrumsAndFramesButNotNamesOrFlags)
{
    PhraseRng rng(5);
    // The bank is generated for four voices, yet some edits below touch rows 4 and 5, so the hash
    // has to cover rows that the chord size does not play.
    const Bank base = generateFullPalette(PaletteCharacter::Hybrid, rng, 4).phrases;
    const std::uint64_t hash = paletteHash(base);

    struct Case
    {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*edit)(Phrase&);
        bool changes;
    };
    const Case cases[] = {
        {"name", [](Phrase& p) { copyFixedText(p.name, "Other"); }, false},
        {"velocity profile", [](Phrase& p) { p.velocityDefaultProfile = 3; }, false},
        {"loop flag", [](Phrase& p) { p.loop = !p.loop; }, false},
        {"velocity", [](Phrase& p) { p.velocities[7] ^= 1; }, true},
        {"strum", [](Phrase& p) { p.strumDirections[3] = 0; }, true},
        {"cell on", [](Phrase& p) { p.rows[5][9].on = !p.rows[5][9].on; }, true},
        {"cell length", [](Phrase& p) { p.rows[4][9].dur = 7; }, true},
        {"loop end", [](Phrase& p) { p.loopEnd = 12; }, true},
        {"subdivision", [](Phrase& p) { p.subdivision = Subdivision::eighth; }, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bank edited = base;
        // Each case edits one field of a single slot in a fresh copy, so a changed hash can be
        // traced to that field alone.
        c.edit(edited[6]);
        EXPECT_EQ(paletteHash(edited) != hash, c.changes);
    }

    // The contents stay the same and only their slots change, so the hash has to depend on the
    // order of the phrases.
    Bank swapped = base;
    std::swap(swapped[0], swapped[1]);
    EXPECT_NE(paletteHash(swapped), hash);
}

TEST(GenerateForAuthoredTarget, KeepsTheLoudestOnsetsAndMovesTheOthers)
{
    struct Case
    {
        const char* name;
        Phrase target;
        std::vector<int> anchors; // the onsets that must stay as they were
        std::vector<int> dropped; // the onsets that must go
    };
    // The second number of each pair is the level, and the weakest onsets go first. Levels 1, 4
    // and 3 at steps 0, 4 and 8 drop step 0. With equal levels at 3 and 11 the earlier one stays.
    // Of five onsets only the level 1 at step 3 goes.
    const Case cases[] = {
        {"one onset", topRowAt({{6, 3}}), {6}, {}},
        {"two onsets, the louder second", topRowAt({{2, 2}, {10, 4}}), {10}, {2}},
        {"two onsets of one level", topRowAt({{3, 3}, {11, 3}}), {3}, {11}},
        {"three onsets", topRowAt({{0, 1}, {4, 4}, {8, 3}}), {4, 8}, {0}},
        {"five onsets keep four", topRowAt({{0, 4}, {3, 1}, {6, 4}, {9, 2}, {12, 3}}), {0, 6, 9, 12}, {3}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Phrase target = c.target;
        copyFixedText(target.name, "Verse");
        target.loop = false;
        target.velocityDefaultProfile = 1;
        // Zero is a direction the parity rule does not produce, so finding it again proves that an
        // anchor's strum is copied and not worked out anew.
        target.strumDirections[c.anchors.front()] = 0;
        target.rows[5][1] = PhraseCell{true, 3}; // a row four voices do not play

        const int onsetCount = onsetSteps(target, 4).count;
        std::set<std::vector<std::string>> variations;
        for (std::uint64_t seed = 0; seed < 32; ++seed)
        {
            PhraseRng rng(seed);
            const Phrase variation = generateForAuthoredTarget(target, PhraseBankAnalysis{}, rng, 4);
            EXPECT_EQ(fixedTextView(variation.name), "Verse");
            EXPECT_FALSE(variation.loop);
            EXPECT_EQ(variation.velocityDefaultProfile, 1);
            EXPECT_EQ(rowCells(variation, 5), rowCells(target, 5));
            for (const int step : c.anchors)
            {
                // Only the on flags are compared. A new note in the same row can shorten the room
                // of a kept one, so lengths are left to expectNotesWithinRoom.
                for (int row = 0; row < 4; ++row)
                    EXPECT_EQ(variation.rows[row][step].on, target.rows[row][step].on);
                EXPECT_EQ(variation.velocities[step], target.velocities[step]);
                EXPECT_EQ(variation.strumDirections[step], target.strumDirections[step]);
            }
            for (const int step : c.dropped)
                EXPECT_EQ(onsetMask(variation, step, 4), 0) << "seed " << seed << " step " << step;

            const int count = onsetSteps(variation, 4).count;
            // At least one onset is new. With the limit below this fixes the count: three onsets
            // with two anchors give exactly 3, and a single onset grows to exactly 2.
            EXPECT_GT(count, static_cast<int>(c.anchors.size())) << "seed " << seed;
            EXPECT_LE(count, std::max(onsetCount, 2));
            expectNotesWithinRoom(variation, 4);
            // The grid text gives the phrase an ordering that a set can use, so different
            // variations can be counted.
            variations.insert(gridOf(variation, 4));
        }
        EXPECT_GT(variations.size(), 1u); // the new onsets vary with the seed
    }
}

TEST(GenerateForAuthoredTarget, ANoteRunningIntoAKeptOnsetDoesNotTakeItAlong)
{
    // The quiet note at step 2 claims eight steps, over the loud onset at step 5 of the same row.
    Phrase target = topRowAt({{2, 1}, {5, 4}});
    // The note would reach from step 2 to step 10. Clearing it must remove its own start and leave
    // the onset at 5, which has the higher level and is the one kept out of two.
    target.rows[0][2].dur = 8;

    for (std::uint64_t seed = 0; seed < 16; ++seed)
    {
        PhraseRng rng(seed);
        const Phrase variation = generateForAuthoredTarget(target, PhraseBankAnalysis{}, rng, 4);
        EXPECT_TRUE(variation.rows[0][5].on) << "seed " << seed;
        EXPECT_FALSE(variation.rows[0][2].on) << "seed " << seed;
    }
}

TEST(GenerateForAuthoredTarget, NewOnsetsFollowTheClusterOfTheFrame)
{
    // Every other phrase of the frame holds its notes for the whole room and strums down at step 9.
    const Phrase target = topRowAt({{0, 4}, {4, 4}, {8, 3}, {12, 3}});
    PhraseBankAnalysis analysis;
    analysis.clusterCount = 1;
    FrameCluster& cluster = analysis.clusters[0];
    cluster.key = FrameKey{};
    cluster.length = 16;
    // All offsets get the same values. A sustain sum of 20000 over a count of 2 averages 10000,
    // which stands for the full room, and a strum sum of -1 turns even steps to -1 where the
    // parity rule would give 1.
    for (int offset = 0; offset < 16; ++offset)
    {
        cluster.onsetWeight[offset] = 10;
        cluster.sustainSum[offset] = 20000;
        cluster.sustainCount[offset] = 2;
        cluster.strumSum[offset] = -1;
    }

    for (std::uint64_t seed = 0; seed < 16; ++seed)
    {
        SCOPED_TRACE(seed);
        PhraseRng rng(seed);
        const Phrase variation = generateForAuthoredTarget(target, analysis, rng, 4);
        for (const int step : onsetList(variation, 4))
        {
            // The target's onsets lie on multiples of four, so an onset of the variation found
            // there was kept and follows the target, not the cluster.
            if (step % 4 == 0 && onsetMask(target, step, 4) != 0)
                continue; // an anchor
            EXPECT_EQ(variation.strumDirections[step], -1);
            for (int row = 0; row < 4; ++row)
            {
                if (variation.rows[row][step].on)
                {
                    // The room is measured in the variation itself, as its new onsets can lie
                    // closer together than those of the target.
                    EXPECT_EQ(variation.rows[row][step].dur, onsetRoom(variation, row, step));
                }
            }
        }
    }
}

TEST(GenerateForAuthoredTarget, KeepsTwoThirdsToFourFifthsOfALargerPhrase)
{
    auto everyStep = [](int count, int stride)
    {
        Phrase phrase;
        for (int i = 0; i < count; ++i)
        {
            // The notes sit in row 1 and their levels cycle through 1 to 4, so loud and quiet
            // onsets are spread over the phrase instead of lying at one end.
            phrase.rows[1][i * stride] = PhraseCell{true, 1};
            phrase.velocities[i * stride] = kVelocityTiers[1 + i % 4];
        }
        return phrase;
    };
    struct Case
    {
        const char* name;
        Phrase target;
        std::set<int> kept;
    };
    // The kept counts are the whole numbers between two thirds and four fifths. For ten onsets
    // that is 6.7 to 8, so 7 or 8; for sixteen it is 10.7 to 12.8, so 11 or 12; for six it is 4 to
    // 4.8, which leaves only 4.
    const Case cases[] = {
        {"four onsets", everyStep(4, 4), {3}},
        {"six onsets", everyStep(6, 2), {4}},
        {"ten onsets", everyStep(10, 1), {7, 8}},
        {"a full loop", everyStep(16, 1), {11, 12}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<int> before = onsetList(c.target, 4);
        std::set<int> seen;
        for (std::uint64_t seed = 0; seed < 32; ++seed)
        {
            PhraseRng rng(seed);
            const Phrase variation = generateForAuthoredTarget(c.target, PhraseBankAnalysis{}, rng, 4);
            int kept = 0;
            // Counts the old steps that still sound. In the full loop each step was an onset, so a
            // count of 11 or 12 also shows that dropped steps are not filled again, even with no
            // other free step.
            for (const int step : before)
                kept += onsetMask(variation, step, 4) != 0 ? 1 : 0;
            seen.insert(kept);
        }
        EXPECT_EQ(seen, c.kept);
    }
}

TEST(GenerateForAuthoredTarget, ShapesTheLevelsOfNewOnsetsLikeTheTarget)
{
    struct Case
    {
        const char* name;
        Phrase target;
        DynamicShape shape;
        int (*expectedLevel)(int step); // of a new onset, four voices
    };
    // In the second case step 12 is already taken by the target, so new onsets fall before or
    // after it. One at 14 becomes the last onset and gets the full level 4, while one at 6 gets
    // level 2.
    const Case cases[] = {
        {"even levels stay at three quarters", topRowAt({{0, 3}, {4, 3}, {8, 3}, {12, 3}}),
         DynamicShape::Flat, [](int) { return 3; }},
        {"a loud ending: full on the last onset, half before it", topRowAt({{0, 1}, {4, 1}, {8, 1}, {12, 4}}),
         DynamicShape::Terminal, [](int step) { return step > 12 ? 4 : 2; }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The expected levels hold only if the target is really read as this shape, so this is
        // settled before any variation is made.
        ASSERT_EQ(inferPhraseFunction(profilePhrase(c.target, nullptr, 4), nullptr).shape, c.shape);
        for (std::uint64_t seed = 0; seed < 24; ++seed)
        {
            PhraseRng rng(seed);
            const Phrase variation = generateForAuthoredTarget(c.target, PhraseBankAnalysis{}, rng, 4);
            for (const int step : onsetList(variation, 4))
            {
                // A step that is silent in the target can only be a new onset. No cluster is
                // supplied, so its level comes from the shape alone.
                if (onsetMask(c.target, step, 4) == 0)
                {
                    EXPECT_EQ(phraseVoiceLevel(variation.velocities[step], 4), c.expectedLevel(step))
                        << "seed " << seed << " step " << step;
                }
            }
        }
    }
}

TEST(GenerateForAuthoredTarget, NewOnsetsMeetTheClusterLevelHalfWay)
{
    // Whatever the shape asks for, the level of a new onset is averaged with the level the frame's
    // other phrases play at that offset: silent phrases pull it down to at most half the voices,
    // full ones up to at least half.
    const Phrase target = topRowAt({{0, 4}, {3, 1}, {6, 3}, {10, 2}, {13, 4}});
    struct Case
    {
        const char* name;
        int clusterLevelWeight; // per 10000 of onset weight
        int lowest;
        int highest;
    };
    // A shape asking for all four voices meets a silent frame at (4 + 0) / 2 = 2, the highest
    // level allowed there. One asking for none meets a full frame at (0 + 4) / 2 = 2, the lowest
    // allowed.
    const Case cases[] = {
        {"silent frame", 0, 0, 2},
        {"full frame", 10000, 2, 4},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PhraseBankAnalysis analysis;
        analysis.clusterCount = 1;
        FrameCluster& cluster = analysis.clusters[0];
        // The key is left at its default, which is the frame of the target; a cluster of another
        // frame would not be expected to influence the levels.
        cluster.length = 16;
        cluster.onsetWeight.fill(10000);
        cluster.levelWeight.fill(c.clusterLevelWeight);

        int newOnsets = 0;
        for (std::uint64_t seed = 0; seed < 24; ++seed)
        {
            PhraseRng rng(seed);
            const Phrase variation = generateForAuthoredTarget(target, analysis, rng, 4);
            for (const int step : onsetList(variation, 4))
            {
                if (onsetMask(target, step, 4) != 0)
                    continue;
                ++newOnsets;
                const int level = phraseVoiceLevel(variation.velocities[step], 4);
                EXPECT_GE(level, c.lowest) << "seed " << seed << " step " << step;
                EXPECT_LE(level, c.highest) << "seed " << seed << " step " << step;
            }
        }
        // Shows that the level checks ran at all, since they are skipped for each onset the target
        // already has.
        EXPECT_GT(newOnsets, 0);
    }
}

TEST(SuggestionCandidate, KeepsTheRowsTheChordSizeDoesNotPlay)
{
    // Every mode of the candidate generator, with notes in the unplayed rows of the current phrase.
    auto withOuterRows = [](Phrase phrase, PolyphonyCount voices)
    {
        // Starts at the first row above the chord's voices. The notes are two steps long and three
        // apart, so they do not run into each other.
        for (int row = voices; row < kPhraseRows; ++row)
            for (int step = 0; step < kPhraseSteps; step += 3)
                phrase.rows[row][step] = PhraseCell{true, 2};
        return phrase;
    };
    const Phrase authored = topRowAt({{0, 4}, {4, 2}, {8, 3}, {12, 1}});
    Phrase blankNamed;
    copyFixedText(blankNamed.name, "Blank");

    // Both sizes leave at least row 5 unplayed, so the comparison further down has rows to work
    // on.
    for (const PolyphonyCount voices : {PolyphonyCount{4}, PolyphonyCount{5}})
    {
        struct Case
        {
            const char* name;
            Phrase current;
            PadSuggestionRecord record;
            bool wildcard;
        };
        PadSuggestionRecord own;
        // The recorded suggestion equals the current phrase, unplayed rows included, which is what
        // marks the pad's content as the generator's own. The authored case uses the same phrase
        // with an empty record.
        own.lastSuggested = withOuterRows(authored, voices);
        own.hasLastSuggested = true;
        const Case cases[] = {
            {"wildcard", withOuterRows(authored, voices), own, true},
            {"notes only in the unplayed rows", withOuterRows(Phrase{}, voices), {}, false},
            {"no onset", withOuterRows(blankNamed, voices), {}, false},
            {"own suggestion", withOuterRows(authored, voices), own, false},
            {"authored", withOuterRows(authored, voices), {}, false},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(voices) + " voices");
            for (std::uint64_t seed = 0; seed < 8; ++seed)
            {
                PhraseRng rng(seed);
                const SuggestionCandidate candidate =
                    generateSuggestionCandidate(c.current, c.record, phraseFrame(c.current), c.wildcard,
                                                PhraseBankAnalysis{}, rng, voices);
                // Compares silent cells and lengths too, so the rows must come through unchanged
                // and not merely keep their notes.
                for (int row = voices; row < kPhraseRows; ++row)
                    EXPECT_EQ(rowCells(candidate.phrase, row), rowCells(c.current, row)) << "row " << row;
                // The reported function is the one read back from the finished phrase, without a
                // cluster, and not the one the generator set out to produce. Both sides must use
                // the same chord size.
                EXPECT_EQ(candidate.function,
                          inferPhraseFunction(profilePhrase(candidate.phrase, nullptr, voices), nullptr));
            }
        }
    }
}

TEST(SuggestionCandidate, KeepsOrClearsTheNameAndKeepsTheLoopFlagByMode)
{
    Phrase named = topRowAt({{0, 4}, {6, 2}, {8, 3}});
    copyFixedText(named.name, "Hook");
    named.loop = false;
    Phrase namedBlank;
    copyFixedText(namedBlank.name, "Hook");
    namedBlank.loop = false;

    // Same arrangement as a pad still holding its last suggestion: the record and the current
    // phrase are equal.
    PadSuggestionRecord own;
    own.lastSuggested = named;
    own.hasLastSuggested = true;
    // Here the record holds an authored phrase that differs from what the pad currently plays.
    PadSuggestionRecord authoredElsewhere;
    authoredElsewhere.authored = named;
    authoredElsewhere.hasAuthored = true;

    struct Case
    {
        const char* name;
        Phrase current;
        PadSuggestionRecord record;
        bool wildcard;
        const char* expectedName;
    };
    // A blank pad keeps its name, while replacing the generator's own suggestion clears it. In the
    // last case the current phrase has no name, so "Hook" can only come from the authored phrase
    // in the record, which is the one being varied.
    const Case cases[] = {
        {"wildcard on a named blank pad", namedBlank, {}, true, "Hook"},
        {"wildcard on its own suggestion", named, own, true, ""},
        {"refill of a named blank pad", namedBlank, {}, false, "Hook"},
        {"renewal of its own suggestion", named, own, false, ""},
        {"variation of the authored phrase", topRowAt({{1, 2}, {5, 3}}), authoredElsewhere, false, "Hook"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PhraseRng rng(21);
        const SuggestionCandidate candidate = generateSuggestionCandidate(
            c.current, c.record, phraseFrame(c.current), c.wildcard, PhraseBankAnalysis{}, rng, 4);
        EXPECT_EQ(fixedTextView(candidate.phrase.name), c.expectedName);
        // The loop flag stays false in every mode, even where the name is cleared, although a
        // freshly realized phrase has it set to true.
        EXPECT_FALSE(candidate.phrase.loop);
    }
}
