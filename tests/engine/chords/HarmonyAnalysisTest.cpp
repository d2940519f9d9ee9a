/*
 * Feeds hand-built harmony frames to analyzeHarmony and compares chord measures, partials,
 * combination tones and shifts with worked-out values. latchedFrame builds the input, and firstOf
 * and shiftsOf cut the fixed arrays down to their counts, so that unused entries do not enter a
 * comparison. The analysis takes a frame, a harmonic limit and a sample rate; most tests keep 8
 * and 48000 and vary the notes. Lists are compared in order, so the sorting is under test as well
 * as the values.
 */
#include "engine/chords/HarmonyAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace zavrin;

namespace
{

// Notes must lie in 0 to 127, since they are narrowed to eight bits and a negative one would give
// a bad shift in the mask. Weights may be fewer than the notes: the rest count as 1. A root of -1
// means that none is given.
HarmonyFrame latchedFrame(std::vector<int> notes, int root = -1, std::vector<float> weights = {})
{
    HarmonyFrame frame;
    frame.heldNotes.count = static_cast<int>(notes.size());
    for (std::size_t i = 0; i < notes.size(); ++i)
    {
        frame.heldNotes.notes[i] = static_cast<std::int8_t>(notes[i]);
        frame.heldNotes.weights[i] = i < weights.size() ? weights[i] : 1.0f;
        frame.pitchClassMask = static_cast<std::uint16_t>(frame.pitchClassMask | (1u << (notes[i] % 12)));
    }
    frame.rootPitchClass = root;
    frame.latched = true;
    frame.active = true;
    frame.changeCount = 1;
    return frame;
}

// The count must not exceed the array size, because the copy runs that far without a check.
template <std::size_t N>
std::vector<float> firstOf(const std::array<float, N>& values, int count)
{
    return std::vector<float>(values.begin(), values.begin() + count);
}

void expectNear(const std::vector<float>& actual, const std::vector<float>& expected, float tolerance)
{
    // A different length ends this helper before the loop can read past the shorter list, but the
    // calling test carries on.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "entry " << i;
}

std::vector<int> shiftsOf(const HarmonyAnalysis& analysis)
{
    return std::vector<int>(analysis.shifts.begin(), analysis.shifts.begin() + analysis.shiftCount);
}

// Floats are compared exactly, since both sides come from the same computation on equal input and
// leave no rounding to allow for.
void expectSameAnalysis(const HarmonyAnalysis& a, const HarmonyAnalysis& b)
{
    EXPECT_EQ(a.valid, b.valid);
    EXPECT_EQ(a.noteCount, b.noteCount);
    EXPECT_EQ(a.roughness, b.roughness);
    EXPECT_EQ(a.rootHz, b.rootHz);
    EXPECT_EQ(firstOf(a.partialHz, a.partialCount), firstOf(b.partialHz, b.partialCount));
    EXPECT_EQ(firstOf(a.partialWeights, a.partialCount), firstOf(b.partialWeights, b.partialCount));
    EXPECT_EQ(firstOf(a.combinationHz, a.combinationCount), firstOf(b.combinationHz, b.combinationCount));
    EXPECT_EQ(shiftsOf(a), shiftsOf(b));
}

} // namespace

TEST(HarmonyAnalysis, DescribesTheChord)
{
    struct Case
    {
        const char* name;
        std::vector<int> notes;
        int root;
        // The values can be retraced by hand. Density is a fifth per note after the first, up to
        // 1: three notes give 0.4. Tension is the mean of density and roughness: (0.4 + 0.083333)
        // / 2 = 0.241667. Register height places the average note on a span of 48 semitones above
        // note 36: C E G averages 63.667, and 27.667 / 48 = 0.576389.
        float density, roughness, tension, registerHeight, lowestHz, rootHz;
    };
    const Case cases[] = {
        {"C E G with root C", {60, 64, 67}, 0, 0.4f, 0.083333f, 0.241667f, 0.576389f, 261.626f, 65.406f},
        // Without a root the lowest note names it.
        {"E minor without a root",
         {64, 67, 71},
         -1,
         0.4f,
         0.083333f,
         0.241667f,
         0.652778f,
         329.628f,
         82.407f},
        {"root handed in wins over the bass",
         {64, 67, 71},
         9,
         0.4f,
         0.083333f,
         0.241667f,
         0.652778f,
         329.628f,
         55.0f},
        // A semitone centred at 36.5 weighs almost twice and roughness saturates.
        {"low semitone", {36, 37}, -1, 0.2f, 1.0f, 0.6f, 0.010417f, 65.406f, 65.406f},
        {"single note", {60}, -1, 0.0f, 0.0f, 0.0f, 0.5f, 261.626f, 65.406f},
        {"seven notes cap the density",
         {48, 52, 55, 59, 62, 66, 69},
         0,
         1.0f,
         0.265832f,
         0.632916f,
         0.473214f,
         130.813f,
         65.406f},
        {"register clamps at the top",
         {120, 124, 127},
         0,
         0.4f,
         0.083333f,
         0.241667f,
         1.0f,
         8372.018f,
         65.406f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const HarmonyAnalysis a = analyzeHarmony(latchedFrame(c.notes, c.root), 8, 48000.0);
        ASSERT_TRUE(a.valid);
        EXPECT_EQ(a.noteCount, static_cast<int>(c.notes.size()));
        EXPECT_NEAR(a.density, c.density, 1e-5);
        EXPECT_NEAR(a.roughness, c.roughness, 1e-5);
        EXPECT_NEAR(a.tension, c.tension, 1e-5);
        EXPECT_NEAR(a.registerHeight, c.registerHeight, 1e-5);
        EXPECT_NEAR(a.lowestHz, c.lowestHz, 1e-3);
        EXPECT_NEAR(a.rootHz, c.rootHz, 1e-3);
        // The root is folded into the octave that starts at A, 55 Hz. A is thus the lowest
        // possible result, and C comes out as 65.406 whatever octave the chord is played in.
        EXPECT_GE(a.rootHz, 55.0f);
        EXPECT_LT(a.rootHz, 110.0f);
        EXPECT_EQ(a.noteHzCount, a.noteCount);
        // Equal temperament from note 69 at 440 Hz: note 60 lies nine semitones below and gives
        // 261.626 Hz.
        for (int i = 0; i < a.noteHzCount; ++i)
            EXPECT_NEAR(a.noteHz[static_cast<std::size_t>(i)],
                        440.0 * std::pow(2.0, (c.notes[static_cast<std::size_t>(i)] - 69) / 12.0), 1e-2);
    }
}

TEST(HarmonyAnalysis, LowPairsSoundRougher)
{
    struct Case
    {
        const char* name;
        int low, high;
        float roughness;
    };
    // Each expected value is an interval's own roughness times a factor for low pitch, divided by
    // 1.2. The factor is 1 + (60 - centre) / 24, held between 1 and 2: notes 36 and 40 centre at
    // 38, which gives 1 + 22 / 24, while 24 and 28 would give more than 2 and stop there.
    // Intervals are folded into one octave, so 14 semitones count as 2.
    const Case cases[] = {
        {"third above middle C", 84, 88, 0.1f / 1.2f},
        {"third centred at C3", 46, 50, 0.1f * 1.5f / 1.2f},
        {"third centred at 38", 36, 40, 0.1f * (1.0f + 22.0f / 24.0f) / 1.2f},
        {"factor stops at two", 24, 28, 0.1f * 2.0f / 1.2f},
        {"tritone", 72, 78, 0.6f / 1.2f},
        {"octave is smooth", 36, 48, 0.0f},
        {"whole tone over an octave", 60, 74, 0.45f / 1.2f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(analyzeHarmony(latchedFrame({c.low, c.high}), 8, 48000.0).roughness, c.roughness, 1e-6);
    }
}

TEST(HarmonyAnalysis, InvalidUnlessALatchedChordHoldsNotes)
{
    HarmonyFrame released = latchedFrame({60, 64, 67}, 0);
    released.latched = false;
    HarmonyFrame empty = latchedFrame({}, 0);
    // Three ways to have nothing to analyse: notes without a latch, a latch without notes, and a
    // default frame.
    for (const HarmonyFrame& frame : {released, empty, HarmonyFrame{}})
    {
        const HarmonyAnalysis a = analyzeHarmony(frame, 8, 48000.0);
        EXPECT_FALSE(a.valid);
        EXPECT_EQ(a.noteCount, 0);
        // With no chord the register rests in the middle of its range, not at 0.
        EXPECT_EQ(a.registerHeight, 0.5f);
        EXPECT_EQ(a.rootHz, 0.0f);
        EXPECT_EQ(a.partialCount, 0);
        EXPECT_EQ(a.combinationCount, 0);
        EXPECT_EQ(a.shiftCount, 0);
    }
}

TEST(HarmonyAnalysis, SingleNoteHasOnlyItsOctavePartials)
{
    const HarmonyAnalysis a = analyzeHarmony(latchedFrame({60}, -1, {0.05f}), 8, 48000.0);
    // These are the 2nd, 4th and 8th harmonics of C4 at 261.626 Hz. Other harmonics would need a
    // second note to share them.
    expectNear(firstOf(a.partialHz, a.partialCount), {523.251f, 1046.502f, 2093.005f}, 1e-2f);
    // Partial weights are scaled to the strongest, so a quiet note still gives 1 throughout.
    expectNear(firstOf(a.partialWeights, a.partialCount), {1.0f, 1.0f, 1.0f}, 0.0f);
    EXPECT_EQ(a.combinationCount, 0);
    EXPECT_EQ(shiftsOf(a), (std::vector<int>{0, 12, -12}));
    EXPECT_EQ(a.noteWeights[0], 0.2f) << "note weights are raised to 0.2";
}

TEST(HarmonyAnalysis, FindsAndMergesCoincidentPartials)
{
    struct Case
    {
        const char* name;
        std::vector<int> notes;
        int harmonicLimit;
        // Frequencies are listed in rising order and the weights after scaling. In the fifth, the
        // 3rd harmonic of C4 is 784.878 Hz and the 2nd of G4 is 783.991 Hz, about 2 cents apart,
        // and the latter is the one kept. With only two harmonics the notes share nothing, so just
        // their octave partials remain, equally strong.
        std::vector<float> hz;
        std::vector<float> weights;
    };
    const Case cases[] = {
        // C4 and G4 share G5 (3rd and 2nd harmonics) and G6 (6th and 4th), each found twice a few
        // cents apart and kept once, with the larger weight; the octave partials of each remain.
        {"fifth, eight harmonics",
         {60, 67},
         8,
         {523.251f, 783.991f, 1046.502f, 1567.982f, 2093.005f, 3135.963f},
         {0.2f, 1.0f, 0.2f, 1.0f, 0.2f, 0.2f}},
        {"fifth, two harmonics", {60, 67}, 2, {523.251f, 783.991f}, {1.0f, 1.0f}},
        // The 5th harmonic of C4 and the 3rd of A4 lie 16 cents apart with equal weight: the
        // lower one, met first, stays.
        {"major sixth",
         {60, 69},
         8,
         {523.251f, 880.0f, 1046.502f, 1308.128f, 1760.0f, 2093.005f, 3520.0f},
         {0.25f, 0.25f, 0.25f, 1.0f, 0.25f, 0.25f, 0.25f}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const HarmonyAnalysis a = analyzeHarmony(latchedFrame(c.notes), c.harmonicLimit, 48000.0);
        expectNear(firstOf(a.partialHz, a.partialCount), c.hz, 2e-2f);
        expectNear(firstOf(a.partialWeights, a.partialCount), c.weights, 1e-6f);
    }
}

TEST(HarmonyAnalysis, HarmonicLimitIsHeldBetweenTwoAndEight)
{
    const HarmonyFrame frame = latchedFrame({48, 55, 64, 70}, 0);
    struct Case
    {
        int limit;
        int behavesAs;
    };
    // Limits outside 2 to 8, zero and negative ones included, must act exactly like the nearer
    // end.
    for (const Case c : {Case{0, 2}, Case{1, 2}, Case{-5, 2}, Case{9, 8}, Case{20, 8}})
    {
        SCOPED_TRACE(c.limit);
        expectSameAnalysis(analyzeHarmony(frame, c.limit, 48000.0),
                           analyzeHarmony(frame, c.behavesAs, 48000.0));
    }
    // The loop above would also pass if the limit were ignored altogether, so this pair shows that
    // 3 and 2 do give different results.
    const HarmonyFrame fifth = latchedFrame({60, 67});
    const HarmonyAnalysis three = analyzeHarmony(fifth, 3, 48000.0);
    EXPECT_NE(firstOf(three.partialWeights, three.partialCount),
              firstOf(analyzeHarmony(fifth, 2, 48000.0).partialWeights, 2))
        << "a third harmonic finds G5 in both notes";
}

TEST(HarmonyAnalysis, PartialsStopBelowTheSampleRateLimit)
{
    // Partials stay below 0.45 of the sample rate, and never reach 16 kHz.
    struct Case
    {
        const char* name;
        int note;
        // The sample rates sit on both sides of the limit for the 14080 Hz partial of A6: 0.45 of
        // 30000 is 13500, too low, and 0.45 of 32000 is 14400, enough. At 40000 the limit would be
        // 18000, so it is the fixed 16 kHz that removes the 16744 Hz partial of C7.
        double sampleRate;
        std::vector<float> hz;
    };
    const Case cases[] = {
        {"A6 at 30 kHz loses its 8th harmonic", 93, 30000.0, {3520.0f, 7040.0f}},
        {"A6 at 32 kHz keeps it", 93, 32000.0, {3520.0f, 7040.0f, 14080.0f}},
        {"C7 at 40 kHz stops at 16 kHz", 96, 40000.0, {4186.009f, 8372.018f}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const HarmonyAnalysis a = analyzeHarmony(latchedFrame({c.note}), 8, c.sampleRate);
        expectNear(firstOf(a.partialHz, a.partialCount), c.hz, 2e-2f);
    }
}

TEST(HarmonyAnalysis, CombinationTonesOfAFifth)
{
    // Difference and sum tones with the product of the raw weights, the cubic tone 2 low - high at
    // 0.6 of it; 2 high - low falls on C5, the second harmonic of C4, and is dropped.
    const HarmonyAnalysis a = analyzeHarmony(latchedFrame({60, 67}, 0, {0.1f, 0.8f}), 8, 48000.0);
    // With C4 at 261.626 and G4 at 391.995 Hz the difference is 130.370, the sum 653.621 and the
    // cubic tone 523.251 - 391.995 = 131.256. The first and last lie about 12 cents apart, yet
    // both are kept.
    expectNear(firstOf(a.combinationHz, a.combinationCount), {130.370f, 653.621f, 131.256f}, 1e-2f);
    // The products use 0.1 as handed in, not raised to 0.2 as in noteWeights: 0.1 times 0.8 is
    // 0.08, and 0.6 of that is 0.048.
    expectNear(firstOf(a.combinationWeights, a.combinationCount), {0.08f, 0.08f, 0.048f}, 1e-6f);
}

TEST(HarmonyAnalysis, CombinationTonesAreTheStrongestAwayFromHarmonics)
{
    struct Case
    {
        const char* name;
        std::vector<int> notes;
        std::vector<float> weights;
    };
    const Case cases[] = {
        {"graded weights", {48, 50, 53, 56, 61, 66, 71}, {1.0f, 0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f}},
        // Equal weights everywhere: the order among equals is by frequency, lowest first.
        {"equal weights", {48, 50, 53, 56, 61, 66, 71}, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const HarmonyFrame frame = latchedFrame(c.notes, 0, c.weights);
        const HarmonyAnalysis a = analyzeHarmony(frame, 8, 48000.0);
        // Seven notes form 21 pairs, far more candidates than the eight tones that are kept.
        ASSERT_EQ(a.combinationCount, 8);
        for (int i = 0; i < a.combinationCount; ++i)
        {
            SCOPED_TRACE(i);
            const auto at = static_cast<std::size_t>(i);
            const float tone = a.combinationHz[at];
            EXPECT_GE(tone, 30.0f);
            EXPECT_LT(tone, 16000.0f);
            if (i > 0)
            {
                // Tones run from strongest to weakest. Where two weights are exactly equal, the
                // higher frequency must come second, which makes the order definite even when all
                // notes weigh the same.
                EXPECT_LE(a.combinationWeights[at], a.combinationWeights[at - 1]);
                if (a.combinationWeights[at] == a.combinationWeights[at - 1])
                {
                    EXPECT_GT(tone, a.combinationHz[at - 1]);
                }
            }
            // Measures the distance in cents from harmonics 1 to 8 of the held notes, in both
            // directions. A kept tone must be at least 35 cents from them, so it adds a pitch that
            // the notes do not already contain.
            for (int m = 0; m < frame.heldNotes.count; ++m)
                for (int k = 1; k <= 8; ++k)
                    EXPECT_GE(std::fabs(1200.0f * std::log2(tone / (static_cast<float>(k) *
                                                                    a.noteHz[static_cast<std::size_t>(m)]))),
                              35.0f);
        }
    }
}

TEST(HarmonyAnalysis, PartialsAreAscendingAndScaledToTheStrongest)
{
    const HarmonyAnalysis a =
        analyzeHarmony(latchedFrame({36, 43, 48, 52, 55, 58, 60, 62, 64, 67, 70, 72}, 0), 8, 48000.0);
    // Twelve notes offer more partials than there is room for, so this covers the full list of 16.
    ASSERT_EQ(a.partialCount, 16);
    float strongest = 0.0f;
    for (int i = 0; i < a.partialCount; ++i)
    {
        strongest = std::max(strongest, a.partialWeights[static_cast<std::size_t>(i)]);
        if (i > 0)
        {
            EXPECT_GT(a.partialHz[static_cast<std::size_t>(i)], a.partialHz[static_cast<std::size_t>(i - 1)]);
        }
    }
    // Exact equality is meant here: the strongest weight is divided by itself, which gives 1
    // without rounding.
    EXPECT_EQ(strongest, 1.0f);
}

TEST(HarmonyAnalysis, ShiftsThatFitTheChord)
{
    struct Case
    {
        const char* name;
        std::vector<int> notes;
        std::vector<int> shifts;
    };
    // Zero comes first, then the shifts by growing size, with up before down. A diminished seventh
    // moved by 3 lands on its own four pitch classes, and an augmented triad does so when moved by
    // 4. C major has no such step below the octave, and its major third does not enter the list
    // although E lies 4 above C.
    const Case cases[] = {
        {"single note", {60}, {0, 12, -12}},
        // Fourths and fifths fit as soon as one tone lies that far above another.
        {"C major", {60, 64, 67}, {0, 5, -5, 7, -7, 12, -12}},
        {"diminished seventh", {60, 63, 66, 69}, {0, 3, -3, 6, -6, 9, -9, 12, -12}},
        // Every even interval fits the whole-tone scale; only the nine smallest are kept.
        {"whole tone", {60, 62, 64, 66, 68, 70}, {0, 2, -2, 4, -4, 6, -6, 8, -8}},
        {"augmented", {60, 64, 68}, {0, 4, -4, 8, -8, 12, -12}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shiftsOf(analyzeHarmony(latchedFrame(c.notes), 8, 48000.0)), c.shifts);
    }
}
