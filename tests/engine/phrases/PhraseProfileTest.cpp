/*
 * Checks the two steps that classify a phrase: profilePhrase measures the grid and velocities,
 * mostly in basis points, and inferPhraseFunction turns those measures into rhythm, texture,
 * motion and dynamic shape. The ProfilePhrase tests build real phrases and compare the measures
 * with values that can be worked out by hand, and some go on to the classification. The
 * InferPhraseFunction tests skip the grid: each case starts from a fresh neutral profile and
 * changes only the fields it is about, so a result can be traced to one limit or to the order of
 * the rules.
 */
#include "engine/phrases/PhraseProfile.h"

#include "PhraseGridText.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

using namespace zavrin;
using zavrin::test::phraseFromGrid;

namespace
{

using Velocities = std::array<std::uint8_t, kPhraseSteps>;

// Four voices at each listed step, each at the given voice level of four.
Phrase chordsAt(std::initializer_list<std::pair<int, int>> stepsAndLevels)
{
    Phrase phrase;
    phrase.velocities.fill(10);
    for (const auto& [step, level] : stepsAndLevels)
    {
        // Only the top four rows are filled, so a profile for six voices sees two silent ones.
        for (int row = 0; row < 4; ++row)
            phrase.rows[row][step].on = true;
        phrase.velocities[step] = kVelocityTiers[level];
    }
    return phrase;
}

// Flattens a profile into a list so that two can be compared with one EXPECT_EQ. A field that is
// added to PhraseProfile but not here would drop out of those comparisons unnoticed.
std::vector<long> fieldsOf(const PhraseProfile& p)
{
    return {p.subdivision,   p.loopStart,     p.loopEnd,    p.hasOnsets,  p.density,    p.offbeatShare,
            p.onbeatShare,   p.meanLevel,     p.levelRange, p.beatAccent, p.levelTrend, p.endingLift,
            p.arch,          p.registerDepth, p.span,       p.thickness,  p.polyphony,  p.repeatShare,
            p.stepwiseShare, p.stepDirection, p.sustain};
}

// A profile of a phrase that plays, with every field away from the classification thresholds: half
// dense, half off the beat, two voices of four, a middle register and span, no motion and no swell.
PhraseProfile neutralProfile()
{
    // Unadjusted, this classifies as Anticipating with confidence 5500, Shifting and Static. The
    // tables below rely on that: a case that just misses its limit falls back to these results, so
    // moving a value here can change the meaning of many cases.
    PhraseProfile p;
    p.hasOnsets = true;
    p.density = 5000;
    p.offbeatShare = 5000;
    p.onbeatShare = 5000;
    p.thickness = 5000;
    p.polyphony = 4;
    p.registerDepth = 5000;
    p.span = 5000;
    return p;
}

} // namespace

TEST(ProfilePhrase, APhraseWithoutOnsetsCarriesOnlyItsFrame)
{
    // The only notes are in row 4, the fifth voice, which a profile for four voices leaves out.
    Phrase phrase = phraseFromGrid(
        {"................", "................", "................", "................", "X...X...X...X..."},
        Velocities{});
    phrase.loopStart = 2;
    phrase.loopEnd = 10;
    phrase.subdivision = Subdivision::eighth;

    const PhraseProfile profile = profilePhrase(phrase, nullptr, 4);
    EXPECT_EQ(profile.subdivision, static_cast<std::uint8_t>(Subdivision::eighth));
    EXPECT_EQ(profile.loopStart, 2);
    EXPECT_EQ(profile.loopEnd, 10);
    EXPECT_EQ(profile.polyphony, 4);
    EXPECT_FALSE(profile.hasOnsets);
    // Only the frame is set here; the other fields keep their defaults, so the comparison shows
    // that the profile left its measures untouched.
    PhraseProfile expected;
    expected.subdivision = profile.subdivision;
    expected.loopStart = 2;
    expected.loopEnd = 10;
    expected.polyphony = 4;
    EXPECT_EQ(fieldsOf(profile), fieldsOf(expected));

    // Starts at 0 so that the 10000 expected below must have been written by the call.
    std::uint16_t confidence = 0;
    const PhraseFunction function = inferPhraseFunction(profile, &confidence);
    EXPECT_EQ(function.rhythm, RhythmFunction::Sparse);
    EXPECT_EQ(confidence, 10000);
    EXPECT_EQ(function.texture, PhraseTexture::TopPedal);
    EXPECT_EQ(function.motion, PhraseMotion::Static);
    EXPECT_EQ(function.shape, DynamicShape::Flat);

    // With five voices the row-4 notes are onsets.
    EXPECT_TRUE(profilePhrase(phrase, nullptr, 5).hasOnsets);
}

TEST(ProfilePhrase, FullChordsOnTheQuarterBeats)
{
    // The same expectations hold for each chord size because thickness, register and span are
    // measured against the number of voices, not against a fixed six.
    for (const PolyphonyCount n : {PolyphonyCount{4}, PolyphonyCount{5}, PolyphonyCount{6}})
    {
        SCOPED_TRACE(int(n));
        Phrase phrase;
        phrase.velocities.fill(127);
        for (const int step : {0, 4, 8, 12})
            for (int row = 0; row < n; ++row)
                phrase.rows[row][step].on = true;

        const PhraseProfile p = profilePhrase(phrase, nullptr, n);
        EXPECT_TRUE(p.hasOnsets);
        // Four onsets in sixteen steps.
        EXPECT_EQ(p.density, 2500);
        EXPECT_EQ(p.onbeatShare, 10000);
        EXPECT_EQ(p.offbeatShare, 0);
        EXPECT_EQ(p.thickness, 10000);
        EXPECT_EQ(p.meanLevel, 10000);
        EXPECT_EQ(p.levelRange, 0);
        EXPECT_EQ(p.beatAccent, 0);
        // The average row of a full chord is the middle one, for example 1.5 of 3 with four
        // voices.
        EXPECT_EQ(p.registerDepth, 5000);
        EXPECT_EQ(p.span, 10000);
        EXPECT_EQ(p.repeatShare, 10000);
        EXPECT_EQ(p.stepwiseShare, 0);
        EXPECT_EQ(p.sustain, 2500); // one step of four
        EXPECT_EQ(p.polyphony, n);

        std::uint16_t confidence = 0;
        const PhraseFunction f = inferPhraseFunction(p, &confidence);
        // An offbeat share of 0 would also fit Steady and a span of 10000 CounterRhythm, but the
        // rule for Stabs comes before both.
        EXPECT_EQ(f.rhythm, RhythmFunction::Stabs);
        EXPECT_EQ(confidence, 7000);
        EXPECT_EQ(f.texture, PhraseTexture::BlockChords);
        EXPECT_EQ(f.motion, PhraseMotion::Static);
        EXPECT_EQ(f.shape, DynamicShape::Flat);
    }
}

TEST(ProfilePhrase, AFallingLineThatEndsLoud)
{
    // One voice per onset from the top down, getting louder.
    const Phrase phrase =
        phraseFromGrid({"X...............", "....X...........", "........X.......", "............X..."},
                       Velocities{39, 10, 10, 10, 69, 10, 10, 10, 98, 10, 10, 10, 127});
    // The velocities at steps 0, 4, 8 and 12 stand for levels 1 to 4, that is 2500, 5000, 7500 and
    // 10000. The expected level values below follow from these four; the velocities of steps
    // without an onset do not count.
    const PhraseProfile p = profilePhrase(phrase, nullptr, 4);
    EXPECT_EQ(p.density, 2500);
    EXPECT_EQ(p.thickness, 2500);
    EXPECT_EQ(p.registerDepth, 5000);
    EXPECT_EQ(p.span, 10000);
    EXPECT_EQ(p.repeatShare, 0);
    EXPECT_EQ(p.stepwiseShare, 10000);
    EXPECT_EQ(p.stepDirection, 10000); // towards the bass: falling in pitch
    EXPECT_EQ(p.meanLevel, 6250);
    EXPECT_EQ(p.levelRange, 7500);
    // The later half averages 8750 and the earlier half 3750.
    EXPECT_EQ(p.levelTrend, 5000);
    // The last onset against the mean of all: 10000 - 6250.
    EXPECT_EQ(p.endingLift, 3750);
    EXPECT_EQ(p.arch, 0);
    // Lengths of one step in rooms of 16, 12, 8 and 4.
    EXPECT_EQ(p.sustain, 1302);

    const PhraseFunction f = inferPhraseFunction(p, nullptr);
    // The span of 10000 alone would make this a CounterRhythm; the lift of 3750 is over 3000, and
    // the rule for Fill comes first.
    EXPECT_EQ(f.rhythm, RhythmFunction::Fill);
    EXPECT_EQ(f.texture, PhraseTexture::Melodic);
    EXPECT_EQ(f.motion, PhraseMotion::Falling);
    EXPECT_EQ(f.shape, DynamicShape::Terminal);
}

TEST(ProfilePhrase, LevelShapesOverTheOnsets)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, int>> stepsAndLevels;
        // The mean level on the quarter beats minus the mean off them, divided by the level range.
        // In "uneven" the beats average 7500 and step 13 has 2500, over a range of 7500: 5000 /
        // 7500 = 6667. It stays 0 when the beats are the softer ones, as in "arch", or when no
        // onset lies off the beat.
        int beatAccent;
        // The mean of the later half of the onsets minus that of the earlier half, counted by
        // onset and not by step. With an odd count the middle onset belongs to neither: "uneven"
        // compares levels 4, 2 with 2, 1, which gives 3750 - 7500 = -3750.
        int levelTrend;
        int endingLift;
        // How well the levels correlate with a triangle that peaks at the middle onset. For levels
        // 1, 2, 4, 2, 1 against 0, 1, 2, 1, 0 this is 4 / sqrt(6 x 2.8) = 0.9759. A steady rise
        // has no correlation with the symmetric triangle and gives 0.
        int arch;
        int meanLevel;
    };
    const Case cases[] = {
        {"loud beats",
         {{0, 4}, {2, 1}, {4, 4}, {6, 1}, {8, 4}, {10, 1}, {12, 4}, {14, 1}},
         10000,
         0,
         -3750,
         0,
         6250},
        {"arch", {{0, 1}, {3, 2}, {6, 4}, {9, 2}, {12, 1}}, 0, 0, -2500, 9759, 5000},
        {"rising", {{0, 1}, {4, 2}, {8, 3}, {12, 4}}, 0, 5000, 3750, 0, 6250},
        {"even arch", {{0, 1}, {4, 3}, {8, 3}, {12, 1}}, 0, 0, -2500, 10000, 5000},
        {"uneven", {{0, 4}, {4, 2}, {8, 4}, {12, 2}, {13, 1}}, 6667, -3750, -4000, 3563, 6500},
        {"single onset", {{4, 3}}, 0, 0, 0, 0, 7500},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Phrase phrase;
        // The low velocity on silent steps must not leak into the measures: the single onset at
        // level 3 still has a mean of 7500.
        phrase.velocities.fill(10);
        for (const auto& [step, level] : c.stepsAndLevels)
        {
            phrase.rows[0][step].on = true;
            phrase.velocities[step] = kVelocityTiers[level];
        }
        const PhraseProfile p = profilePhrase(phrase, nullptr, 4);
        EXPECT_EQ(p.beatAccent, c.beatAccent);
        EXPECT_EQ(p.levelTrend, c.levelTrend);
        EXPECT_EQ(p.endingLift, c.endingLift);
        EXPECT_EQ(p.arch, c.arch);
        EXPECT_EQ(p.meanLevel, c.meanLevel);
    }
}

TEST(ProfilePhrase, HeldNotesSoundAndChordsDoNotBreakASingleVoiceLine)
{
    // The bass holds through the first eight steps; the top voice steps over it, a chord at step 2
    // sits between two single-voice onsets, and the line ends with a leap.
    const Phrase phrase =
        phraseFromGrid({"X.X.............", "..X.X...........", "..X.............", "8.......X......."},
                       Velocities{127, 10, 127, 10, 127, 10, 10, 10, 127});
    // The held bass counts at steps 2 and 4 although it starts at 0, so 2, 4, 2 and 1 voices
    // sound: 9 / 4 = 2.25 of four, or 5625.
    const PhraseProfile p = profilePhrase(phrase, nullptr, 4);
    // Sounding masks: step 0 top + bass, step 2 all four, step 4 second voice + bass, step 8 bass.
    EXPECT_EQ(p.thickness, 5625);
    EXPECT_EQ(p.repeatShare, 0);
    // Single-voice onsets are only step 8 (the bass alone): no pairs.
    EXPECT_EQ(p.stepwiseShare, 0);

    // Without the bass at step 0, steps 0, 4 and 8 are single-voice: 0 -> 1 is a step (the chord at
    // step 2 is passed over, not a break) and 1 -> 3 a leap.
    Phrase line = phrase;
    // Clearing the cell removes the onset at step 0 and also the eight steps it held, so steps 0
    // and 4 are left with one voice each.
    line.rows[3][0] = PhraseCell{};
    const PhraseProfile q = profilePhrase(line, nullptr, 4);
    // One of the two moves goes to a neighbouring row.
    EXPECT_EQ(q.stepwiseShare, 5000);
    EXPECT_EQ(q.stepDirection, 10000);
}

TEST(ProfilePhrase, AChordSizeAboveSixMeasuresSixVoices)
{
    const Phrase phrase = chordsAt({{0, 4}, {8, 2}});
    const PhraseProfile six = profilePhrase(phrase, nullptr, 6);
    // The list compared below includes polyphony, so the profile has to report 6 here and not the
    // 200 it was given.
    const PhraseProfile many = profilePhrase(phrase, nullptr, 200);
    EXPECT_EQ(fieldsOf(six), fieldsOf(many));
}

TEST(InferPhraseFunction, RhythmRulesApplyInOrder)
{
    struct Case
    {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; each one edits
        // the profile it is handed.
        void (*adjust)(PhraseProfile&);
        RhythmFunction rhythm;
        int confidence;
    };
    // The first rule that fits wins, so a case can meet several. The limits are strict: a value
    // that lies exactly on one does not pass, and the case drops through to a later rule, often as
    // far as Anticipating.
    const Case cases[] = {
        {"neutral", [](PhraseProfile&) {}, RhythmFunction::Anticipating, 5500},
        {"no onsets", [](PhraseProfile& p) { p.hasOnsets = false; }, RhythmFunction::Sparse, 10000},
        {"thin", [](PhraseProfile& p) { p.density = 1999; }, RhythmFunction::Sparse, 8000},
        {"thin beats offbeat",
         [](PhraseProfile& p)
         {
             // Both Sparse and Offbeat fit here; low density is tested first.
             p.density = 1999;
             p.offbeatShare = 9000;
         },
         RhythmFunction::Sparse, 8000},
        {"density at the sparse line", [](PhraseProfile& p) { p.density = 2000; },
         RhythmFunction::Anticipating, 5500},
        {"offbeat", [](PhraseProfile& p) { p.offbeatShare = 6501; }, RhythmFunction::Offbeat, 7500},
        {"offbeat at the line", [](PhraseProfile& p) { p.offbeatShare = 6500; }, RhythmFunction::Anticipating,
         5500},
        {"stabs",
         [](PhraseProfile& p)
         {
             p.density = 4999;
             p.thickness = 7001;
         },
         RhythmFunction::Stabs, 7000},
        {"stabs need space",
         [](PhraseProfile& p)
         {
             // The thickness passes, but the density has to be below 5000.
             p.density = 5000;
             p.thickness = 7001;
         },
         RhythmFunction::Anticipating, 5500},
        {"thickness counts against four voices",
         [](PhraseProfile& p)
         {
             p.density = 4999;
             // 6000 of five voices is 7500 of four, which is over 7000; unscaled it would miss.
             p.thickness = 6000;
             p.polyphony = 5;
         },
         RhythmFunction::Stabs, 7000},
        {"thick4 at the line",
         [](PhraseProfile& p)
         {
             p.density = 4999;
             p.thickness = 7000;
         },
         RhythmFunction::Anticipating, 5500},
        {"lift", [](PhraseProfile& p) { p.endingLift = 3001; }, RhythmFunction::Fill, 6500},
        {"arch", [](PhraseProfile& p) { p.arch = 6501; }, RhythmFunction::Fill, 6500},
        {"lift at the line", [](PhraseProfile& p) { p.endingLift = 3000; }, RhythmFunction::Anticipating,
         5500},
        {"span", [](PhraseProfile& p) { p.span = 6501; }, RhythmFunction::CounterRhythm, 6500},
        {"fill before span",
         [](PhraseProfile& p)
         {
             // Either field alone would decide the case, the span for CounterRhythm and the arch
             // for Fill.
             p.span = 9000;
             p.arch = 7000;
         },
         RhythmFunction::Fill, 6500},
        {"drive",
         [](PhraseProfile& p)
         {
             // The offbeat share fits Steady as well, so Drive has to be tested before it.
             p.density = 7501;
             p.offbeatShare = 3499;
         },
         RhythmFunction::Drive, 8500},
        {"busy but not drive",
         [](PhraseProfile& p)
         {
             // One less in density and the same offbeat share leaves only Steady.
             p.density = 7500;
             p.offbeatShare = 3499;
         },
         RhythmFunction::Steady, 6000},
        {"steady", [](PhraseProfile& p) { p.offbeatShare = 3499; }, RhythmFunction::Steady, 6000},
        {"steady at the line", [](PhraseProfile& p) { p.offbeatShare = 3500; }, RhythmFunction::Anticipating,
         5500},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh profile for each case keeps one adjustment from carrying over into the next.
        PhraseProfile p = neutralProfile();
        c.adjust(p);
        std::uint16_t confidence = 0;
        EXPECT_EQ(inferPhraseFunction(p, &confidence).rhythm, c.rhythm);
        EXPECT_EQ(confidence, c.confidence);
        // The confidence pointer is optional, and leaving it out must not change the rhythm.
        EXPECT_EQ(inferPhraseFunction(p, nullptr).rhythm, c.rhythm);
    }
}

TEST(InferPhraseFunction, TextureAndTheMotionItAllows)
{
    struct Case
    {
        const char* name;
        void (*adjust)(PhraseProfile&);
        PhraseTexture texture;
        PhraseMotion motion;
    };
    // Motion is read from the steps first and then limited by the texture. Below a stepwise share
    // of 2000 it is Static; from there a direction beyond 3000 either way is Falling or Rising,
    // and otherwise a span over 6000 is Roaming and a smaller one Oscillating. Shifting lets all
    // of these through, Alternating and the bass pedal keep Oscillating but still a fall or a
    // rise, and BlockChords are Static.
    const Case cases[] = {
        {"shifting, no steps", [](PhraseProfile&) {}, PhraseTexture::Shifting, PhraseMotion::Static},
        {"shifting, falling",
         [](PhraseProfile& p)
         {
             p.stepwiseShare = 2000;
             p.stepDirection = 3001;
         },
         PhraseTexture::Shifting, PhraseMotion::Falling},
        {"shifting, rising",
         [](PhraseProfile& p)
         {
             p.stepwiseShare = 2000;
             p.stepDirection = -3001;
         },
         PhraseTexture::Shifting, PhraseMotion::Rising},
        {"shifting, oscillating",
         [](PhraseProfile& p)
         {
             p.stepwiseShare = 2000;
             // Exactly 3000 is not yet a fall.
             p.stepDirection = 3000;
         },
         PhraseTexture::Shifting, PhraseMotion::Oscillating},
        {"shifting, roaming",
         [](PhraseProfile& p)
         {
             p.stepwiseShare = 2000;
             p.span = 6001;
         },
         PhraseTexture::Shifting, PhraseMotion::Roaming},
        {"too few steps",
         [](PhraseProfile& p)
         {
             p.stepwiseShare = 1999;
             // A strong direction does not count when so few moves are steps.
             p.stepDirection = 9000;
         },
         PhraseTexture::Shifting, PhraseMotion::Static},
        {"alternating keeps oscillating",
         [](PhraseProfile& p)
         {
             p.repeatShare = 6001;
             p.stepwiseShare = 2000;
         },
         PhraseTexture::Alternating, PhraseMotion::Oscillating},
        {"alternating stills a fall",
         [](PhraseProfile& p)
         {
             p.repeatShare = 6001;
             p.stepwiseShare = 2000;
             p.stepDirection = 5000;
         },
         PhraseTexture::Alternating, PhraseMotion::Static},
        {"block chords",
         [](PhraseProfile& p)
         {
             p.thickness = 7501;
             p.stepwiseShare = 2000;
             // In a Shifting texture these steps and this span would be Roaming.
             p.span = 6001;
         },
         PhraseTexture::BlockChords, PhraseMotion::Static},
        {"block chords counted against four",
         [](PhraseProfile& p)
         {
             // 6001 of five voices is just over 7500 of four, the limit for block chords; 6000
             // would land exactly on it and miss.
             p.thickness = 6001;
             p.polyphony = 5;
         },
         PhraseTexture::BlockChords, PhraseMotion::Static},
        {"bass pedal oscillating",
         [](PhraseProfile& p)
         {
             p.registerDepth = 7001;
             // A pedal needs a narrow span as well as an extreme register, both strictly past
             // their limits.
             p.span = 2999;
             p.stepwiseShare = 2000;
         },
         PhraseTexture::BassPedal, PhraseMotion::Oscillating},
        {"bass pedal stills a rise",
         [](PhraseProfile& p)
         {
             p.registerDepth = 7001;
             p.span = 2999;
             p.stepwiseShare = 2000;
             p.stepDirection = -4000;
         },
         PhraseTexture::BassPedal, PhraseMotion::Static},
        {"top pedal",
         [](PhraseProfile& p)
         {
             p.registerDepth = 2999;
             p.span = 2999;
         },
         PhraseTexture::TopPedal, PhraseMotion::Static},
        {"middle register with a narrow span",
         [](PhraseProfile& p)
         {
             // The span is narrow enough, but a depth of exactly 3000 is not high enough for a top
             // pedal.
             p.registerDepth = 3000;
             p.span = 2999;
         },
         PhraseTexture::Shifting, PhraseMotion::Static},
        {"melodic",
         [](PhraseProfile& p)
         {
             p.thickness = 2999;
             p.stepwiseShare = 5001;
             p.stepDirection = -5000;
         },
         PhraseTexture::Melodic, PhraseMotion::Rising},
        {"thin but leaping",
         [](PhraseProfile& p)
         {
             p.thickness = 2999;
             // Melodic needs more than 5000, so this stays Shifting, and the share still counts as
             // motion because it is over 2000.
             p.stepwiseShare = 5000;
         },
         PhraseTexture::Shifting, PhraseMotion::Oscillating},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PhraseProfile p = neutralProfile();
        c.adjust(p);
        const PhraseFunction f = inferPhraseFunction(p, nullptr);
        EXPECT_EQ(f.texture, c.texture);
        EXPECT_EQ(f.motion, c.motion);
    }
}

TEST(InferPhraseFunction, DynamicShape)
{
    struct Case
    {
        const char* name;
        void (*adjust)(PhraseProfile&);
        DynamicShape shape;
    };
    // An offbeat rhythm keeps the lift and the arch from making the phrase a fill.
    const Case cases[] = {
        {"flat", [](PhraseProfile& p) { p.offbeatShare = 7000; }, DynamicShape::Flat},
        {"terminal",
         [](PhraseProfile& p)
         {
             p.offbeatShare = 7000;
             // The lift and the arch both pass their limits, and the lift is tested first.
             p.endingLift = 3001;
             p.arch = 9000;
         },
         DynamicShape::Terminal},
        {"swelling",
         [](PhraseProfile& p)
         {
             p.offbeatShare = 7000;
             p.arch = 6501;
             // The trend alone would give Building; the arch takes precedence over it.
             p.levelTrend = 5000;
         },
         DynamicShape::Swelling},
        {"building", [](PhraseProfile& p) { p.levelTrend = 2001; }, DynamicShape::Building},
        {"fading", [](PhraseProfile& p) { p.levelTrend = -2001; }, DynamicShape::Fading},
        {"trend at the line", [](PhraseProfile& p) { p.levelTrend = -2000; }, DynamicShape::Flat},
        {"a fill by its arch builds",
         [](PhraseProfile& p)
         {
             // The offbeat share stays at 5000 here, so the arch does make this a fill. A fill
             // without a lift is Building whatever its trend: -5000 would otherwise read as
             // Fading.
             p.arch = 6501;
             p.levelTrend = -5000;
         },
         DynamicShape::Building},
        {"a fill by its lift ends on it", [](PhraseProfile& p) { p.endingLift = 3001; },
         DynamicShape::Terminal},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PhraseProfile p = neutralProfile();
        c.adjust(p);
        EXPECT_EQ(inferPhraseFunction(p, nullptr).shape, c.shape);
    }
}
