/*
 * Checks how a chord pad steps through the form cycles in transformTable, how an empty pad gets
 * its first chord, and how a pad moves to another key. The table's contents are compared first, by
 * family and kind; later tests walk those same cycles with canTransform and applyTransform on
 * chords built by makeChord. A successful step or transposition is expected to rebuild the chord
 * from its root and form and carry the pad's own settings across. A request that leads nowhere has
 * to return the chord unchanged.
 */
#include "engine/chords/ChordTransforms.h"

#include "engine/chords/ChordLibrary.h"

#include <gtest/gtest.h>

#include "ChordTestSupport.h"
#include <algorithm>
#include <string>
#include <vector>

using namespace zavrin;
using namespace zavrin::test;
using ChordLibrary::makeChord;

namespace
{

// Copies just the first count ids, because slots past count are not part of the cycle. Both enums
// index the table directly, so the caller must pass a valid family and kind.
std::vector<int> cycleIds(ChordFamily family, TransformKind kind)
{
    const TransformCycle& cycle =
        transformTable()[static_cast<std::size_t>(family)][static_cast<std::size_t>(kind)];
    return std::vector<int>(cycle.formIds.begin(), cycle.formIds.begin() + cycle.count);
}

} // namespace

// Comparing vectors makes the order count as well as the membership: a step goes to the id that
// follows, so swapping two ids would change where a press leads.
TEST(ChordTransforms, CyclesFindEveryFormOfTheirFamily)
{
    struct Case
    {
        ChordFamily family;
        TransformKind kind;
        std::vector<int> ids;
    };
    // Major and dominant chords reach the same six suspended forms, so both rows use this list.
    const std::vector<int> suspensions = {10, 11, 12, 13, 14, 15};
    // Six families times four kinds gives 24 rows, with {} where a family has no cycle of that
    // kind. A form may sit in several cycles: 3 ends both major extend and major quality, and 21
    // and 22 are in minor extend and minor tension.
    const Case cases[] = {
        {ChordFamily::major, TransformKind::extend, {4, 5, 6, 7, 8, 3}},
        {ChordFamily::major, TransformKind::quality, {0, 1, 2, 3}},
        {ChordFamily::major, TransformKind::suspend, suspensions},
        {ChordFamily::major, TransformKind::tension, {9}},
        {ChordFamily::minor, TransformKind::extend, {20, 21, 22, 23}},
        {ChordFamily::minor, TransformKind::quality, {16, 17, 18, 19}},
        {ChordFamily::minor, TransformKind::suspend, {}},
        {ChordFamily::minor, TransformKind::tension, {21, 22, 24}},
        {ChordFamily::dominant, TransformKind::extend, {26, 27, 28}},
        {ChordFamily::dominant, TransformKind::quality, {25, 10, 11}},
        {ChordFamily::dominant, TransformKind::suspend, suspensions},
        {ChordFamily::dominant, TransformKind::tension, {29, 30, 31, 32, 33, 34, 35, 36, 37}},
        {ChordFamily::halfDiminished, TransformKind::extend, {}},
        {ChordFamily::halfDiminished, TransformKind::quality, {38}},
        {ChordFamily::halfDiminished, TransformKind::suspend, {}},
        {ChordFamily::halfDiminished, TransformKind::tension, {}},
        {ChordFamily::diminished, TransformKind::extend, {41, 42}},
        {ChordFamily::diminished, TransformKind::quality, {39, 40}},
        {ChordFamily::diminished, TransformKind::suspend, {}},
        {ChordFamily::diminished, TransformKind::tension, {}},
        {ChordFamily::augmented, TransformKind::extend, {}},
        {ChordFamily::augmented, TransformKind::quality, {43, 44, 45}},
        {ChordFamily::augmented, TransformKind::suspend, {}},
        {ChordFamily::augmented, TransformKind::tension, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "family " << static_cast<int>(c.family) << " kind " << static_cast<int>(c.kind));
        EXPECT_EQ(cycleIds(c.family, c.kind), c.ids);
    }
}

// A form found in the cycle moves to the id after it and wraps from the last to the first. A form
// that is not in the cycle enters at the first id.
TEST(ChordTransforms, StepThroughTheCycleOfTheChordsFamily)
{
    struct Case
    {
        const char* name;
        int rootPc;
        short formId;
        TransformKind kind;
        std::vector<std::string> steps;
    };
    // Csus2 (form 10) uses the dominant quality cycle 25, 10, 11: it steps to 11 (Csus4), wraps to
    // 25 (C7) and comes back to 10. The dominant extend cycle 26, 27, 28 lacks form 10, so the
    // first press gives 26 (C9). The kind decides the path of a shared form: Cm9 (21) goes on from
    // Cm11 to Cm13 in extend, but to Cm7b13 in tension.
    const Case cases[] = {
        {"major quality", 0, 0, TransformKind::quality, {"C6", "Cmaj7", "C6/9", "C"}},
        {"major extend",
         0,
         4,
         TransformKind::extend,
         {"Cadd9", "Cmaj9", "Cmaj11", "Cmaj13", "C6/9", "Cadd2"}},
        {"major suspend", 0, 0, TransformKind::suspend, {"Csus2", "Csus4", "C7sus2", "C7sus4", "C9sus4"}},
        {"power chord enters extend at its start", 0, 46, TransformKind::extend, {"Cadd2"}},
        {"power chord enters tension", 0, 46, TransformKind::tension, {"Cmaj7#11"}},
        {"suspended chords are dominant", 0, 10, TransformKind::quality, {"Csus4", "C7", "Csus2"}},
        {"sus2 is not an extension", 0, 10, TransformKind::extend, {"C9"}},
        {"suspend cycle wraps", 0, 15, TransformKind::suspend, {"Csus2"}},
        {"minor quality", 9, 16, TransformKind::quality, {"Am6", "Am7", "AmMaj7", "Am"}},
        {"m9 in extend", 0, 21, TransformKind::extend, {"Cm11", "Cm13", "Cmadd9"}},
        {"m9 in tension", 0, 21, TransformKind::tension, {"Cm11", "Cm7b13", "Cm9"}},
        {"dominant tension",
         7,
         25,
         TransformKind::tension,
         {"G7b5", "G7#5", "G7b9", "G7#9", "G7#11", "G7b13", "G7b9#11", "G7#9b13", "G7alt", "G7b5"}},
        {"dominant extend", 10, 25, TransformKind::extend, {"Bb9", "Bb11", "Bb13", "Bb9"}},
        {"diminished quality", 11, 39, TransformKind::quality, {"Bdim7", "Bdim"}},
        {"diminished extend", 11, 39, TransformKind::extend, {"Bm9b5", "Bm11b5", "Bm9b5"}},
        {"augmented quality", 0, 43, TransformKind::quality, {"CaugMaj7", "Caug7", "Caug"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Chord chord = makeChord(c.rootPc, c.formId);
        for (const auto& expected : c.steps)
        {
            ASSERT_TRUE(canTransform(chord, c.kind)) << "before " << expected;
            // Each result is the input of the next step, so wraps are reached by walking the cycle
            // as repeated presses would.
            chord = applyTransform(chord, c.kind);
            EXPECT_EQ(nameOf(chord), expected);
            EXPECT_EQ(labelOf(chord), expected);
            EXPECT_EQ(chord.rootPc, c.rootPc);
            EXPECT_FALSE(chord.captured);
            // Rebuilt as a four-note library chord of the new form.
            EXPECT_TRUE(chord ==
                        [&]
                        {
                            // The form is taken from the result itself, so this comparison shows
                            // that the other fields follow from root and form alone, with nothing
                            // left over from the previous chord.
                            Chord built = makeChord(c.rootPc, chord.formId);
                            syncChordLabelToSymbol(built);
                            return built;
                        }());
        }
    }
}

// canTransform and applyTransform have to agree: where the first says no, the second returns an
// equal chord. A cycle whose only form is the chord's own counts as nowhere to go, just like an
// empty cycle.
TEST(ChordTransforms, ChordsWithNowhereToGoStayAsTheyAre)
{
    Chord empty;
    Chord unknownForm = makeChord(0, 0);
    // kFormCount is the first id past the catalogue. The notes and root remain those of C major,
    // so the form id alone has to stop the transform.
    unknownForm.formId = ChordLibrary::kFormCount;
    struct Case
    {
        const char* name;
        Chord chord;
        std::vector<TransformKind> kinds;
    };
    const Case cases[] = {
        {"maj7#11 is its own tension cycle", makeChord(0, 9), {TransformKind::tension}},
        {"half-diminished has one quality and no other cycle",
         makeChord(0, 38),
         {TransformKind::extend, TransformKind::quality, TransformKind::suspend, TransformKind::tension}},
        {"minor has no suspensions", makeChord(2, 18), {TransformKind::suspend}},
        {"empty pad",
         empty,
         {TransformKind::extend, TransformKind::quality, TransformKind::suspend, TransformKind::tension}},
        {"form beyond the catalogue",
         unknownForm,
         {TransformKind::extend, TransformKind::quality, TransformKind::suspend, TransformKind::tension}},
        {"unknown kind", makeChord(0, 0), {static_cast<TransformKind>(4), static_cast<TransformKind>(-1)}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (const TransformKind kind : c.kinds)
        {
            SCOPED_TRACE(static_cast<int>(kind));
            EXPECT_FALSE(canTransform(c.chord, kind));
            EXPECT_TRUE(applyTransform(c.chord, kind) == c.chord);
        }
    }
}

// A seed is the first form of the major cycle for that kind, so these names follow the table: 4 is
// add2, 0 the plain triad, 10 sus2 and 9 maj7#11.
TEST(ChordTransforms, EmptyPadsAreSeededFromTheMajorCycles)
{
    EXPECT_TRUE(isEmptyChord(Chord{}));
    Chord negative;
    // A count below zero is treated as empty too, not just zero.
    negative.count = -2;
    EXPECT_TRUE(isEmptyChord(negative));
    EXPECT_FALSE(isEmptyChord(makeChord(0, 46)));

    struct Case
    {
        TransformKind kind;
        int rootPc;
        const char* name;
        std::vector<int> notes;
    };
    // Roots are placed upward from note 48. Root 14 wraps to 14 - 12 = 2, which puts D at 50 and
    // its triad at 50, 54, 57.
    const Case cases[] = {
        {TransformKind::extend, 0, "Cadd2", {48, 50, 52, 55}},
        {TransformKind::quality, 0, "C", {48, 52, 55}},
        {TransformKind::suspend, 0, "Csus2", {48, 50, 55}},
        {TransformKind::tension, 0, "Cmaj7#11", {48, 52, 59, 66}},
        {TransformKind::quality, 14, "D", {50, 54, 57}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(canSeedChord(c.kind));
        const Chord seed = seedChordForTransform(c.kind, c.rootPc);
        EXPECT_EQ(nameOf(seed), c.name);
        EXPECT_EQ(labelOf(seed), c.name);
        EXPECT_EQ(notesOf(seed), c.notes);
    }
    EXPECT_FALSE(canSeedChord(static_cast<TransformKind>(7)));
    // An unknown kind yields a default chord, matching the refusal from canSeedChord.
    EXPECT_TRUE(seedChordForTransform(static_cast<TransformKind>(7), 0) == Chord{});

    // A key seed is the plain major triad: 48 + 9 = 57 for the root, then 4 and 7 semitones above
    // it.
    const Chord key = seedChordForKey(9);
    EXPECT_EQ(nameOf(key), "A");
    EXPECT_EQ(labelOf(key), "A");
    EXPECT_EQ(notesOf(key), (std::vector<int>{57, 61, 64}));
}

// The form moves from 18 to 19 while spelling, shape, inversion and basis are carried over. The
// spelling affects the label only, so name and label differ here on purpose.
TEST(ChordTransforms, PadSettingsSurviveATransform)
{
    Chord chord = makeChord(1, 18); // C#m7
    chord.spelling = ChordSpelling::flats;
    chord.shape = ChordVoicingShape::drop2;
    chord.inversion = -2;
    chord.inversionBasis = 5;
    syncChordLabelToSymbol(chord);
    // Guards the starting point: unless the label is already spelled with flats, the later label
    // check would say nothing about carrying the spelling.
    ASSERT_EQ(labelOf(chord), "Dbm7");

    const Chord next = applyTransform(chord, TransformKind::quality);
    EXPECT_EQ(nameOf(next), "C#mMaj7"); // stored names stay canonical
    EXPECT_EQ(labelOf(next), "DbmMaj7");
    EXPECT_EQ(next.spelling, ChordSpelling::flats);
    EXPECT_EQ(next.shape, ChordVoicingShape::drop2);
    EXPECT_EQ(next.inversion, -2);
    EXPECT_EQ(next.inversionBasis, 5);
}

// An inversion is a number of steps counted against a number of notes, its basis. When the new
// form has a different size, the basis must still record the old size, or the same step count
// would mean another inversion.
TEST(ChordTransforms, AnInversionKeepsCountingTheNotesItWasSetOn)
{
    struct Case
    {
        const char* name;
        int inversion;
        int basis;
        int expectedBasis;
    };
    // Basis 0 means unpinned. Going from C to C6 with inversion 2, the basis becomes 3, the size
    // of the old triad, rather than 4. A basis of 6 is left alone, and without an inversion there
    // is nothing to pin.
    const Case cases[] = {
        {"unpinned inversion is pinned to the old count", 2, 0, 3},
        {"pinned basis is kept", 2, 6, 6},
        {"no inversion stays unpinned", 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Chord triad = makeChord(0, 0); // three notes; C6 has four
        triad.inversion = static_cast<std::int8_t>(c.inversion);
        triad.inversionBasis = static_cast<std::uint8_t>(c.basis);
        const Chord next = applyTransform(triad, TransformKind::quality);
        EXPECT_EQ(next.count, 4);
        EXPECT_EQ(next.inversion, c.inversion);
        EXPECT_EQ(next.inversionBasis, c.expectedBasis);
    }
}

TEST(ChordTransforms, ARootlessPadStaysRootless)
{
    Chord chord = makeChord(0, 25); // C7
    // The flag is set after the notes were built, so a rootless result can only come from a
    // rebuild that passes the flag on.
    chord.noRoot = true;
    const Chord rootless = makeChord(0, 26, true);

    const Chord next = applyTransform(chord, TransformKind::extend); // C9
    EXPECT_TRUE(next.noRoot);
    EXPECT_EQ(nameOf(next), "C9");
    EXPECT_EQ(notesOf(next), notesOf(rootless));
    // Note 48 is where makeChord puts the root C, so its absence shows the root itself was left
    // out.
    EXPECT_EQ(std::count(next.notes.begin(), next.notes.begin() + next.count, 48), 0);

    const Chord moved = transposeChordKey(chord, 2); // D7 without its root
    EXPECT_TRUE(moved.noRoot);
    EXPECT_EQ(notesOf(moved), notesOf(makeChord(2, 25, true)));
}

TEST(ChordTransforms, ACapturedChordWithAnIdentityBecomesALibraryChord)
{
    // The pitch classes are 4, 7, 4 and 0, a C major triad with E lowest, which is why the name is
    // C/E.
    const std::int8_t played[] = {40, 55, 64, 72}; // a wide C over E
    Chord captured = makeCapturedChord(played, 4, 4);
    ASSERT_TRUE(captured.captured);
    ASSERT_EQ(nameOf(captured), "C/E");
    captured.spelling = ChordSpelling::sharps;

    // The identity survives but the played pitches do not: form 0 steps to form 1, and the notes
    // are built afresh from 48. Bass and spread of the performance are dropped, while the spelling
    // stays.
    const Chord next = applyTransform(captured, TransformKind::quality);
    EXPECT_FALSE(next.captured);
    EXPECT_EQ(nameOf(next), "C6");
    EXPECT_EQ(next.spelling, ChordSpelling::sharps);
    EXPECT_EQ(notesOf(next), (std::vector<int>{48, 52, 55, 57}));
}

// The notes are expected to match a fresh chord on the new root, so transposing changes the pitch
// class and never shifts the register, however large the interval.
TEST(ChordTransforms, TransposingMovesTheRootAndRebuildsInRange)
{
    struct Case
    {
        const char* name;
        int rootPc;
        short formId;
        ChordSpelling spelling;
        int semitones;
        const char* expectedName;
        const char* expectedLabel;
        int expectedRoot;
    };
    // The root wraps in both directions: 9 + 27 = 36 gives 0, and 4 - 121 = -117 gives 3. In C++,
    // -117 % 12 is -9, so the remainder alone would not be a valid root.
    const Case cases[] = {
        {"up three, canonical", 10, 25, ChordSpelling::canonical, 3, "C#7", "C#7", 1},
        {"up three, flats", 10, 25, ChordSpelling::flats, 3, "C#7", "Db7", 1},
        {"down one wraps", 0, 16, ChordSpelling::canonical, -1, "Bm", "Bm", 11},
        {"more than an octave", 9, 18, ChordSpelling::sharps, 27, "Cm7", "Cm7", 0},
        {"far below", 4, 0, ChordSpelling::sharps, -121, "D#", "D#", 3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Chord chord = makeChord(c.rootPc, c.formId);
        chord.spelling = c.spelling;
        syncChordLabelToSymbol(chord);
        ASSERT_TRUE(canTransposeKey(chord));
        const Chord moved = transposeChordKey(chord, c.semitones);
        EXPECT_EQ(nameOf(moved), c.expectedName);
        EXPECT_EQ(labelOf(moved), c.expectedLabel);
        EXPECT_EQ(moved.rootPc, c.expectedRoot);
        EXPECT_EQ(moved.formId, c.formId);
        EXPECT_EQ(notesOf(moved), notesOf(makeChord(c.expectedRoot, c.formId)));
    }
}

// Transposing needs a root to move and a known form to rebuild from. Lacking either, the chord
// must come back equal to the input.
TEST(ChordTransforms, ChordsWithoutRootOrFormDoNotTranspose)
{
    const std::int8_t cluster[] = {60, 61, 62};
    Chord noRoot = makeCapturedChord(cluster, 3, 3);
    noRoot.rootPc = -1;
    Chord noForm = makeChord(0, 0);
    noForm.formId = -1;
    // A form id past the catalogue would rebuild as an empty chord and wipe the pad.
    Chord unknownForm = makeChord(5, 18);
    unknownForm.formId = 300;
    for (const Chord& chord : {noRoot, noForm, unknownForm, Chord{}})
    {
        SCOPED_TRACE(nameOf(chord));
        EXPECT_FALSE(canTransposeKey(chord));
        EXPECT_TRUE(transposeChordKey(chord, 5) == chord);
    }
}

// An empty source brings no settings of its own, so the target has to end up as a fresh G7 with
// its label in step with its symbol.
TEST(ChordTransforms, CarryingFromAnEmptyChordGivesDefaultPadSettings)
{
    Chord target = makeChord(7, 25);
    carryPadFields(target, Chord{});
    Chord expected = makeChord(7, 25);
    syncChordLabelToSymbol(expected);
    EXPECT_TRUE(target == expected);
    EXPECT_EQ(labelOf(target), "G7");
}
