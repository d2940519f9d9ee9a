/*
 * Checks how ChordVoicer turns a pad's chord into the notes that sound. A press builds a
 * realization set and passes it to voice, which may lead from the previous chord, applies
 * inversion and octave, and fills the chord to the requested size. The voicer remembers the last
 * voicing, source chord, register centre and size, so the order of presses on one instance matters
 * and most tests start with a new one. The octave and inversion arithmetic and the voice-leading
 * search are also tested directly through applyInversion and detail::voiceLeadImpl.
 */
#include "engine/chords/ChordVoicer.h"
#include "engine/chords/ChordLibrary.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include "ChordTestSupport.h"
#include <array>
#include <cmath>
#include <vector>

using namespace zavrin;
using namespace zavrin::test;

namespace
{

// These are catalogue ids, so they must follow ChordLibrary's numbering; with another numbering
// the tests would build different chords and their note lists would no longer match.
constexpr short kMajor = 0;
constexpr short kMaj7 = 2;
constexpr short kMinor = 16;
constexpr short kMinor7 = 18;
constexpr short kDominant7 = 25;

// Only notes, count and the captured flag are set; root, form and name keep the defaults of Chord.
Chord captured(std::vector<int> notes)
{
    Chord chord = chordWith(notes);
    chord.captured = true;
    return chord;
}

// A basis of 0 leaves the inversion unpinned, counted against the chord's own notes. Inversion and
// basis are narrowed to 8 bits, so arguments must stay within -128 to 127 and 0 to 255.
Chord library(int rootPc, short form, int inversion = 0, int basis = 0,
              ChordVoicingShape shape = ChordVoicingShape::defaultShape)
{
    Chord chord = ChordLibrary::makeChord(rootPc, form);
    chord.inversion = static_cast<std::int8_t>(inversion);
    chord.inversionBasis = static_cast<std::uint8_t>(basis);
    chord.shape = shape;
    return chord;
}

// One pad press through the voicer, with the realizations made the way the engine makes them.
std::vector<int> play(ChordVoicer& voicer, const Chord& chord, bool voiceLeading = false, int octave = 0,
                      PolyphonyCount polyphony = PolyphonyCount{4})
{
    // The realization set is made anew for each press. What links one press to the next is held in
    // the voicer alone, so calls on the same voicer form a progression.
    return notesOf(voicer.voice(chord, makeChordRealizationSet(chord), voiceLeading, octave, polyphony));
}

} // namespace

// Voice leading is switched on, yet has no effect because there is no previous chord. Filling
// repeats the chord an octave higher from its lowest note: 48, 52, 55 gains 60, then 64 and 67 for
// six voices.
TEST(ChordVoicer, FirstChordPlaysItsRealizationFilledToTheChordSize)
{
    struct Case
    {
        const char* name;
        Chord chord;
        int octave;
        PolyphonyCount polyphony;
        std::vector<int> expected;
        float centre;
    };
    // The centre is the mean of the filled notes: (48 + 52 + 55 + 60) / 4 = 53.75. Seven octaves
    // up, even the lowest note would be 48 + 84 = 132, so the whole chord is pinned to 127, and
    // the chord keeps its size instead of dropping equal notes.
    const Case cases[] = {
        {"C major, four voices", library(0, kMajor), 0, PolyphonyCount{4}, {48, 52, 55, 60}, 53.75f},
        {"C major, six voices",
         library(0, kMajor),
         0,
         PolyphonyCount{6},
         {48, 52, 55, 60, 64, 67},
         57.666668f},
        {"Am7, five voices", library(9, kMinor7), 0, PolyphonyCount{5}, {57, 60, 64, 67, 69}, 63.4f},
        // The register centre is that of the realization, before the octave shift.
        {"C major an octave up", library(0, kMajor), 1, PolyphonyCount{4}, {60, 64, 67, 72}, 53.75f},
        {"C major two octaves down", library(0, kMajor), -2, PolyphonyCount{4}, {24, 28, 31, 36}, 53.75f},
        {"pinned at the top, duplicates kept",
         library(0, kMajor),
         7,
         PolyphonyCount{4},
         {127, 127, 127, 127},
         53.75f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ChordVoicer voicer;
        const Chord played =
            voicer.voice(c.chord, makeChordRealizationSet(c.chord), true, c.octave, c.polyphony);
        EXPECT_EQ(notesOf(played), c.expected);
        EXPECT_FLOAT_EQ(voicer.centre, c.centre);
        EXPECT_TRUE(voicer.hasPrevious);
        EXPECT_EQ(voicer.polyphony, static_cast<int>(c.polyphony));
        EXPECT_TRUE(fixedNameEquals(played.name, c.chord.name)) << "the pad's other fields are kept";
        EXPECT_EQ(played.formId, c.chord.formId);
    }
}

// The plain F is 53, 57, 60, 65. Leading keeps F, A and the upper F but puts the C at 48 instead
// of 60, which brings the mean down from 58.75 to 55.75, closer to the centre of 53.75.
TEST(ChordVoicer, LeadsCToFWithSmallestMotion)
{
    ChordVoicer voicer;
    EXPECT_EQ(play(voicer, library(0, kMajor), true), (std::vector<int>{48, 52, 55, 60}));
    // The output is sorted from low to high, while the remembered voicing keeps the order of the
    // voices, so the two lists hold the same notes in a different order.
    EXPECT_EQ(play(voicer, library(5, kMajor), true), (std::vector<int>{48, 53, 57, 65}));
    // The led voicing (in voice order) is the reference of the next chord; the centre stays.
    EXPECT_EQ(notesOf(voicer.previousVoicing), (std::vector<int>{53, 57, 48, 65}));
    EXPECT_FLOAT_EQ(voicer.centre, 53.75f);

    ChordVoicer unled;
    play(unled, library(0, kMajor), false);
    EXPECT_EQ(play(unled, library(5, kMajor), false), (std::vector<int>{53, 57, 60, 65}));
}

// Leading is requested on every press here, so a plain result means the voicer itself declined.
// That happens for a repeat of the same chord, for a new size, and after a captured chord has
// cleared the memory.
TEST(ChordVoicer, VoiceLeadingNeedsADifferentChordOfTheSameSize)
{
    struct Step
    {
        Chord chord;
        PolyphonyCount polyphony;
        std::vector<int> expected;
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
    };
    // F shows the difference: 48, 53, 57, 65 when led from C, and 53, 57, 60, 65 when it starts
    // afresh. A different inversion is enough to make the same root and form count as another
    // chord.
    const Case cases[] = {
        {"the same chord again is replayed as it is",
         {{library(0, kMajor), PolyphonyCount{4}, {48, 52, 55, 60}},
          {library(0, kMajor), PolyphonyCount{4}, {48, 52, 55, 60}}}},
        {"F pressed again after being led returns to its plain realization",
         {{library(0, kMajor), PolyphonyCount{4}, {48, 52, 55, 60}},
          {library(5, kMajor), PolyphonyCount{4}, {48, 53, 57, 65}},
          {library(5, kMajor), PolyphonyCount{4}, {53, 57, 60, 65}}}},
        {"a chord size change starts afresh",
         {{library(0, kMajor), PolyphonyCount{4}, {48, 52, 55, 60}},
          {library(5, kMajor), PolyphonyCount{5}, {53, 57, 60, 65, 69}}}},
        {"a captured chord in between starts a new register",
         {{library(0, kMajor), PolyphonyCount{4}, {48, 52, 55, 60}},
          {captured({40, 47, 52}), PolyphonyCount{4}, {40, 47, 52}},
          {library(5, kMajor), PolyphonyCount{4}, {53, 57, 60, 65}}}},
        {"a changed inversion of the same chord is led",
         {{library(0, kMajor), PolyphonyCount{4}, {48, 52, 55, 60}},
          {library(0, kMajor, 1), PolyphonyCount{4}, {52, 55, 60, 64}}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // One voicer serves all steps of a row, so its memory carries over between them, but no
        // row inherits anything from the row before.
        ChordVoicer voicer;
        for (std::size_t i = 0; i < c.steps.size(); ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(play(voicer, c.steps[i].chord, true, 0, c.steps[i].polyphony), c.steps[i].expected);
        }
    }
}

TEST(ChordVoicer, ResetForgetsThePreviousChord)
{
    ChordVoicer voicer;
    play(voicer, library(0, kMajor), true);
    // A second, different chord is played so that the voicer holds remembered state before the
    // reset.
    play(voicer, library(7, kMajor, 0, 0, ChordVoicingShape::open), true);
    voicer.reset();
    EXPECT_FALSE(voicer.hasPrevious);
    EXPECT_FALSE(voicer.lastOutputValid);
    EXPECT_EQ(voicer.polyphony, 0);
    EXPECT_EQ(voicer.centre, 0.0f);
    EXPECT_EQ(voicer.lastOutput, Chord{});
    EXPECT_EQ(voicer.previousVoicing, Chord{});
    EXPECT_EQ(voicer.previousSource, Chord{});
    // With C still remembered, F would have come out as 48, 53, 57, 65. The plain realization
    // shows that nothing of it is left.
    EXPECT_EQ(play(voicer, library(5, kMajor), true), (std::vector<int>{53, 57, 60, 65}));
}

// The order is invert first, fill second. C in first inversion turns 48, 52, 55 into 52, 55, 60,
// and the fill then adds 52 + 12 = 64. Filling first would give 48, 52, 55, 60, and inverting that
// would double the 60.
TEST(ChordVoicer, MapsThePadInversionOntoTheRealization)
{
    struct Case
    {
        const char* name;
        Chord chord;
        PolyphonyCount polyphony;
        std::vector<int> expected;
    };
    // With no basis, steps count the realized notes, so 3 steps on a triad lift it a whole octave.
    // The limit is three turns: 12 steps on three notes are cut to 9, which puts the root at 48 +
    // 36 = 84.
    const Case cases[] = {
        {"C first inversion, filled after inverting",
         library(0, kMajor, 1),
         PolyphonyCount{4},
         {52, 55, 60, 64}},
        {"C second inversion", library(0, kMajor, 2), PolyphonyCount{4}, {55, 60, 64, 67}},
        {"C a whole turn up", library(0, kMajor, 3), PolyphonyCount{4}, {60, 64, 67, 72}},
        {"C one step down", library(0, kMajor, -1), PolyphonyCount{4}, {43, 48, 52, 55}},
        // Basis 3 against four realized notes: -1 is one turn down and two of three steps back up,
        // which maps to two steps down on four notes.
        {"Cmaj7 -1 of a basis of 3", library(0, kMaj7, -1, 3), PolyphonyCount{4}, {43, 47, 48, 52}},
        // Authored against four notes, the third step of a triad stays at its last step (2).
        {"C 3 of a basis of 4", library(0, kMajor, 3, 4), PolyphonyCount{4}, {55, 60, 64, 67}},
        {"C beyond three turns is clamped", library(0, kMajor, 12), PolyphonyCount{4}, {84, 88, 91, 96}},
        {"Cmaj7 inverted at six voices", library(0, kMaj7, 1), PolyphonyCount{6}, {52, 55, 59, 60, 64, 67}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ChordVoicer voicer;
        EXPECT_EQ(play(voicer, c.chord, false, 0, c.polyphony), c.expected);
    }
}

TEST(ChordVoicer, InvertsALedChordFromItsLedTones)
{
    // C then F in first inversion: the F tones are taken where leading put them (F3 A3 C3) and
    // inverted from there, which keeps the chord lower than the plain inversion would.
    ChordVoicer led;
    play(led, library(0, kMajor), true);
    // The led tones are 53, 57, 48. One step up lifts the lowest, 48, to 60, and the fill adds 53
    // + 12 = 65.
    EXPECT_EQ(play(led, library(5, kMajor, 1), true), (std::vector<int>{53, 57, 60, 65}));

    ChordVoicer plain;
    play(plain, library(0, kMajor), false);
    // Without leading, the step starts from 53, 57, 60 and lifts the 53 to 65, so the chord begins
    // at 57 and the fill adds 69.
    EXPECT_EQ(play(plain, library(5, kMajor, 1), false), (std::vector<int>{57, 60, 65, 69}));
}

// A captured chord skips inversion, shape, filling and leading; only the size limit and the octave
// shift apply. It is recorded as the last output but leaves no previous chord to lead from.
TEST(ChordVoicer, CapturedChordsPlayAsStored)
{
    Chord chord = captured({40, 47, 52, 56, 60, 64});
    // The inversion and shape are set just to show that they change nothing here.
    chord.inversion = 2;
    chord.shape = ChordVoicingShape::quartal;

    struct Case
    {
        const char* name;
        int octave;
        PolyphonyCount polyphony;
        std::vector<int> expected;
    };
    // When fewer voices are asked for, the lowest notes are kept. Four octaves down, 40 - 48 = -8
    // and 47 - 48 = -1 both become 0, and the duplicate stays.
    const Case cases[] = {
        {"four lowest notes", 0, PolyphonyCount{4}, {40, 47, 52, 56}},
        {"an octave up", 1, PolyphonyCount{4}, {52, 59, 64, 68}},
        {"all six", -1, PolyphonyCount{6}, {28, 35, 40, 44, 48, 52}},
        {"pinned at the bottom", -4, PolyphonyCount{5}, {0, 0, 4, 8, 12}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ChordVoicer voicer;
        EXPECT_EQ(play(voicer, chord, true, c.octave, c.polyphony), c.expected);
        EXPECT_FALSE(voicer.hasPrevious);
        EXPECT_TRUE(voicer.lastOutputValid);
        EXPECT_EQ(notesOf(voicer.lastOutput), c.expected);
    }
}

TEST(ChordVoicer, ShapesAvoidTheRepeatsThatTheDefaultStackKeeps)
{
    // Five octaves down, C major pins every note to 0: the default stack keeps the repeats, the
    // searched shapes spread the voices apart above the bass.
    struct Case
    {
        ChordVoicingShape shape;
        std::vector<int> expected;
    };
    // The default row ends in 12 because the fill comes after the shift: 48, 52, 55 are pinned to
    // 0, 0, 0, then the fourth voice is 0 + 12. Filling first would have pinned 60 - 60 to 0 as
    // well.
    const Case cases[] = {
        {ChordVoicingShape::defaultShape, {0, 0, 0, 12}},
        {ChordVoicingShape::closed, {0, 12, 24, 36}},
        {ChordVoicingShape::open, {0, 12, 24, 36}},
        {ChordVoicingShape::quartal, {0, 12, 24, 36}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(kChordVoicingShapeLabels[static_cast<std::size_t>(c.shape)]);
        ChordVoicer voicer;
        EXPECT_EQ(play(voicer, library(0, kMajor, 0, 0, c.shape), false, -5), c.expected);
    }
}

TEST(ChordVoicer, ShapedChordsAreFilledAndRemembered)
{
    ChordVoicer voicer;
    // Drop2 takes the stack 48, 52, 55, 60 and lowers its second-highest note, 55, by an octave to
    // 43. Here lastOutput holds all four voices.
    EXPECT_EQ(play(voicer, library(0, kMajor, 0, 0, ChordVoicingShape::drop2)),
              (std::vector<int>{43, 48, 52, 60}));
    EXPECT_EQ(notesOf(voicer.lastOutput), (std::vector<int>{43, 48, 52, 60}));

    // A Default chord remembers what it played before the stack was filled.
    EXPECT_EQ(play(voicer, library(9, kMinor)), (std::vector<int>{57, 60, 64, 69}));
    EXPECT_EQ(notesOf(voicer.lastOutput), (std::vector<int>{57, 60, 64}));
}

// An empty chord has to stay silent for every shape, with or without an octave shift.
TEST(ChordVoicer, EmptyChordSoundsNothing)
{
    for (int shape = 0; shape < kChordVoicingShapeCount; ++shape)
    {
        SCOPED_TRACE(shape);
        Chord empty;
        empty.shape = static_cast<ChordVoicingShape>(shape);
        copyFixedText(empty.name, "");
        ChordVoicer voicer;
        // A chord is played first so that there is a remembered voicing; leading into the empty
        // chord must not let those old notes sound again.
        play(voicer, library(0, kMajor), true);
        EXPECT_EQ(play(voicer, empty, true), std::vector<int>{}) << "led from C";
        EXPECT_EQ(play(voicer, empty, false, 2), std::vector<int>{});
    }
}

TEST(ChordVoicer, ChordSizeOutsideFourToSixIsBroughtIntoRange)
{
    ChordVoicer voicer;
    // The casts make sizes beyond the supported ones: 9 is brought down to 6 and 0 up to 4. The
    // voicer stores the adjusted size, which is what later presses are compared with.
    EXPECT_EQ(play(voicer, library(0, kMajor), false, 0, static_cast<PolyphonyCount>(9)),
              (std::vector<int>{48, 52, 55, 60, 64, 67}));
    EXPECT_EQ(voicer.polyphony, 6);
    EXPECT_EQ(play(voicer, library(0, kMajor), false, 0, static_cast<PolyphonyCount>(0)),
              (std::vector<int>{48, 52, 55, 60}));
    EXPECT_EQ(voicer.polyphony, 4);
}

// Both voicers lead into F from the same remembered C. The copy has its own memory, so playing one
// does not disturb the other, whichever argument is evaluated first.
TEST(ChordVoicer, CopiesCarryTheMemory)
{
    ChordVoicer voicer;
    play(voicer, library(0, kMajor), true);
    ChordVoicer copy = voicer;
    EXPECT_EQ(play(copy, library(5, kMajor), true), play(voicer, library(5, kMajor), true));
}

// Notes are sorted first; then each step up raises the lowest note by an octave and each step down
// lowers the highest, keeping the order sorted.
TEST(ApplyInversion, MovesTheOuterNotesByOctaves)
{
    struct Case
    {
        const char* name;
        std::vector<int> notes;
        int steps;
        std::vector<int> expected;
    };
    // For 5, 10, 20 and two steps down, 20 becomes 8, leaving 5, 8, 10; then 10 - 12 = -2 becomes
    // 0, leaving 0, 5, 8. Going up, 120 + 12 = 132 is capped at 127. With huge counts all notes
    // end up pinned at the limit.
    const Case cases[] = {
        {"root position sorts", {55, 48, 52}, 0, {48, 52, 55}},
        {"one up", {48, 52, 55}, 1, {52, 55, 60}},
        {"two up", {48, 52, 55}, 2, {55, 60, 64}},
        {"one down", {48, 52, 55}, -1, {43, 48, 52}},
        {"four down on four notes", {48, 52, 55, 59}, -4, {36, 40, 43, 47}},
        {"unsorted input one up", {55, 48, 52}, 1, {52, 55, 60}},
        {"capped at 127", {120, 124, 127}, 1, {124, 127, 127}},
        {"below 13 goes to 0", {5, 10, 20}, -2, {0, 5, 8}},
        {"a huge count up ends at the top", {48, 52, 55}, 1000000000, {127, 127, 127}},
        {"a huge count down ends at the bottom", {48, 52, 55}, -1000000000, {0, 0, 0}},
        {"empty", {}, 3, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(notesOf(applyInversion(chordWith(c.notes), c.steps)), c.expected);
    }
}

// Pruning may only save work, so the search with it and the full search without it must agree on
// the notes and on which voice has which note.
TEST(VoiceLeading, PruningNeverChangesTheResult)
{
    const short forms[] = {kMajor, kMinor, kMaj7, kMinor7, kDominant7, 8 /* maj13 */};
    int compared = 0;
    for (const short fromForm : forms)
        for (const short toForm : forms)
            for (int interval = 0; interval < 12; interval += 1)
                for (int voices = 4; voices <= 6; ++voices)
                {
                    const Chord previous = ChordLibrary::makeChord(0, fromForm, false, voices);
                    const Chord target = ChordLibrary::makeChord(interval, toForm, false, voices);
                    // The centre moves from 50 to 61 along with the interval, so the register pull
                    // varies across the comparisons too.
                    const float centre = 50.0f + static_cast<float>(interval);
                    const Chord pruned = detail::voiceLeadImpl(previous, target, centre, voices, true);
                    const Chord full = detail::voiceLeadImpl(previous, target, centre, voices, false);
                    ASSERT_EQ(notesOf(pruned), notesOf(full))
                        << "from form " << fromForm << " to " << interval << "/" << toForm << ", " << voices;
                    ++compared;
                }
    // Confirms that the loops really covered all 1296 combinations, since an empty loop would pass
    // without comparing anything.
    EXPECT_EQ(compared, 6 * 6 * 12 * 3);
}

// voiceLeadImpl returns notes in voice order, not sorted, hence 53, 57, 48, 65. A previous chord
// with fewer notes than voices is accepted, as three notes serve four voices in the first row.
TEST(VoiceLeading, ChoosesNearestPlacementsAndFallsBackToThePreviousPitches)
{
    struct Case
    {
        const char* name;
        std::vector<int> previous;
        std::vector<int> target;
        float centre;
        int voices;
        std::vector<int> expected;
    };
    // From 66, the C at 60 and the C at 72 are both 6 semitones away. Anchoring on 60 allows 72,
    // an octave above, but not 84, so the pull towards 84 ends at 72. From 127, the pitch class of
    // 59 is found at 119, since the next one, 131, is out of range.
    const Case cases[] = {
        {"C to F, four voices", {48, 52, 55}, {53, 57, 60}, 53.75f, 4, {53, 57, 48, 65}},
        // Too many voices for the three placements of one pitch class: keep where the voices were.
        {"no distinct assignment", {60}, {60}, 60.0f, 6, {60, 60, 60, 60, 60, 60}},
        {"no previous notes lead from middle C", {}, {55}, 55.0f, 1, {55}},
        // C is a tritone from F#4 either way: the C in F#4's own octave anchors the candidates, so
        // C6 is out of reach even though the register pulls up there.
        {"equidistant anchor stays in the previous octave", {66}, {84}, 84.0f, 1, {72}},
        // The lowest voice of a previous note near the top finds its pitch class below the range end.
        {"near the top", {127}, {59}, 120.0f, 1, {119}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Chord led =
            detail::voiceLeadImpl(chordWith(c.previous), chordWith(c.target), c.centre, c.voices, true);
        EXPECT_EQ(notesOf(led), c.expected);
    }
}

TEST(ChordVoicer, AllocatesNothingAfterConstruction)
{
    // Realizations are built off the audio thread; only the voicing itself must be allocation-free.
    std::vector<Chord> chords;
    // Inversions start at -2 and rise with the shape, so different directions are covered as well
    // as different shapes. The literals are written short{8} and short{15} because a braced list
    // in a range-for needs elements of one type.
    for (int shape = 0; shape < kChordVoicingShapeCount; ++shape)
        for (const short form : {kMajor, kMinor7, short{8}, short{15}})
            chords.push_back(
                library((shape * 5 + form) % 12, form, shape - 2, 0, static_cast<ChordVoicingShape>(shape)));
    chords.push_back(captured({40, 47, 52, 56, 60, 64}));
    chords.push_back(Chord{});
    // Sets and chords run in parallel: the set at index i belongs to the chord at index i.
    std::vector<ChordRealizationSet> sets;
    for (const Chord& chord : chords)
        sets.push_back(makeChordRealizationSet(chord));

    ChordVoicer voicer;
    int notes = 0;
    // Counting starts here, after the vectors and the voicer exist, so their own allocations are
    // left out.
    zavrin::test::AllocationScope scope;
    for (const PolyphonyCount polyphony : {PolyphonyCount{4}, PolyphonyCount{5}, PolyphonyCount{6}})
        for (std::size_t i = 0; i < chords.size(); ++i)
        {
            // The octave runs through -1, 0 and 1 as i grows. Each chord is voiced led and then
            // unled, so both paths are measured.
            notes += voicer.voice(chords[i], sets[i], true, static_cast<int>(i % 3) - 1, polyphony).count;
            notes += voicer.voice(chords[i], sets[i], false, 0, polyphony).count;
        }
    voicer.reset();
    EXPECT_EQ(scope.count(), 0);
    // Shows that the loop produced notes, as a voicer that returned empty chords would also
    // allocate nothing.
    EXPECT_GT(notes, 0);
}

TEST(ChordVoicer, ALongLedProgressionStaysNearEachChordsOwnRegister)
{
    // Three rounds of sixteen chords, led from one to the next: voice leading may move a voicing
    // away from where the chord sits on its own, but never more than three semitones on average.
    struct Case
    {
        const char* name;
        int voices;
        std::array<const char*, 16> progression;
    };
    const Case cases[] = {
        {"triads round the fourths", 4,
         {"C", "F", "Bb", "Eb", "Ab", "Db", "Gb", "B", "E", "A", "D", "G", "C", "F", "Bb", "Eb"}},
        {"major sevenths round the fourths, five voices", 5,
         {"Cmaj7", "Fmaj7", "Bbmaj7", "Ebmaj7", "Abmaj7", "Dbmaj7", "Gbmaj7", "Bmaj7", "Emaj7", "Amaj7",
          "Dmaj7", "Gmaj7", "Cmaj7", "Fmaj7", "Bbmaj7", "Ebmaj7"}},
        {"a jazz turnaround", 4,
         {"Am7", "D7", "Gmaj7", "Cmaj7", "F#m7b5", "B7", "Em", "E7", "Am7", "D7", "Gmaj7", "Cmaj7", "F#m7b5",
          "B7", "Em", "A7"}},
    };
    const auto meanOf = [](const std::vector<int>& notes)
    {
        double sum = 0.0;
        for (int n : notes)
            sum += n;
        // The empty case is handled apart to avoid dividing by zero.
        return notes.empty() ? 0.0 : sum / static_cast<double>(notes.size());
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // This voicer lives through all three rounds without a reset, so any drift in register
        // would add up from chord to chord.
        ChordVoicer led;
        double furthest = 0.0;
        for (int round = 0; round < 3; ++round)
            for (const char* name : c.progression)
            {
                const auto id = ChordLibrary::parseChordName(name);
                ASSERT_TRUE(id.has_value()) << name;
                const Chord chord = ChordLibrary::makeChord(id->rootPc, id->formId);
                // A new voicer for each chord has no memory, so its output gives the register the
                // chord takes on its own.
                ChordVoicer alone;
                const double own = meanOf(play(alone, chord, false, 0, PolyphonyCount(c.voices)));
                const double ledMean = meanOf(play(led, chord, true, 0, PolyphonyCount(c.voices)));
                furthest = std::max(furthest, std::fabs(ledMean - own));
            }
        // The limit has to include 3.0 itself: in the first progression, F led from C averages
        // 55.75 against 58.75 on its own, exactly 3 semitones lower.
        EXPECT_LE(furthest, 3.0);
        EXPECT_GT(furthest, 0.0); // it is led at all
    }
}
