/*
 * Checks how a stored chord turns into playable notes and when two chord sources count as voiced
 * alike. makeChordRealizationSet() prepares one chord in three sizes, of up to four, five and six
 * notes, and makeBankRealizations() does so for all 16 pads. materializeStack() then fills a core
 * up to a wanted size with octave copies. Library chords are worked out afresh from root, form and
 * no-root flag, while captured chords, and chords whose root or form is unusable, rely on their
 * stored notes.
 */
#include "engine/chords/ChordRealization.h"
#include "engine/chords/AuthoredChordSource.h"
#include "engine/chords/ChordLibrary.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zavrin;

namespace
{

// Reads only the first core.count entries; the tail of the array is checked separately where it
// matters.
std::vector<int> notesOf(const ChordCore& core)
{
    return std::vector<int>(core.notes.begin(), core.notes.begin() + core.count);
}

// Builds a core in exactly the order given, so a test can pass unsorted notes. Nothing checks the
// length, so callers must stay within the size of the notes array.
ChordCore coreOf(std::vector<int> notes)
{
    ChordCore core;
    core.count = static_cast<int>(notes.size());
    for (std::size_t i = 0; i < notes.size(); ++i)
        core.notes[i] = static_cast<std::int8_t>(notes[i]);
    return core;
}

// Sets only the captured flag and the notes. Cases that need a root or form, or a chord that is
// not captured, change those fields afterwards.
Chord capturedChord(std::vector<int> notes)
{
    Chord chord;
    chord.captured = true;
    chord.count = static_cast<int>(notes.size());
    for (std::size_t i = 0; i < notes.size(); ++i)
        chord.notes[i] = static_cast<std::int8_t>(notes[i]);
    return chord;
}

} // namespace

TEST(ChordRealization, HoldsTheNotesOfEachChordSize)
{
    Chord rootless = ChordLibrary::makeChord(0, 8);
    // The flag is set by hand because makeChord() leaves it false on the chord it returns.
    rootless.noRoot = true;
    // The stored notes of a library chord play no part: only root, form and the no-root flag do.
    Chord staleNotes = ChordLibrary::makeChord(0, 0);
    // If these were used, the result would start at 10 instead of the 48, 52, 55 expected for C
    // major.
    staleNotes.notes = {10, 20, 30, 40, 50, 60};
    staleNotes.count = 6;
    Chord noRoot = capturedChord({64, 60, 67});
    noRoot.captured = false;
    // Form 0 is valid, but without a root no pitches can be derived from it, so the stored notes
    // are used and come out sorted as 60, 64, 67.
    noRoot.rootPc = -1;
    noRoot.formId = 0;
    Chord formOutOfRange = capturedChord({62, 65});
    formOutOfRange.captured = false;
    formOutOfRange.rootPc = 2;
    // 57 is one past the last form, so a valid root does not help and the stored notes are used
    // again.
    formOutOfRange.formId = 57;
    // A captured chord keeps its notes even when it names a root and form.
    Chord capturedWithForm = capturedChord({64, 40, 60, 52, 47, 56});
    // Sorting has to come before cutting. The four-note entry is 40, 47, 52, 56, the lowest four;
    // cutting first would have kept 64, 40, 60 and 52.
    capturedWithForm.rootPc = 4;
    capturedWithForm.formId = 0;

    struct Case
    {
        const char* name;
        Chord chord;
        std::vector<int> four, five, six;
    };
    // Library notes are 48 plus the root plus each interval, so Bb7 starts at 48 + 10 = 58. Cmaj13
    // gives the same four and five notes with or without its root, because the root is only the
    // sixth tone in that form's priority. A triad stays at three notes in every size, as doubling
    // is left to materializeStack().
    const Case cases[] = {
        {"C major", ChordLibrary::makeChord(0, 0), {48, 52, 55}, {48, 52, 55}, {48, 52, 55}},
        {"Cmaj13",
         ChordLibrary::makeChord(0, 8),
         {52, 59, 62, 69},
         {52, 59, 62, 65, 69},
         {48, 52, 59, 62, 65, 69}},
        {"Cmaj13 without its root",
         rootless,
         {52, 59, 62, 69},
         {52, 59, 62, 65, 69},
         {52, 55, 59, 62, 65, 69}},
        {"Bb7", ChordLibrary::makeChord(10, 25), {58, 62, 65, 68}, {58, 62, 65, 68}, {58, 62, 65, 68}},
        {"stored notes ignored", staleNotes, {48, 52, 55}, {48, 52, 55}, {48, 52, 55}},
        {"captured, six notes",
         capturedChord({40, 47, 52, 56, 60, 64}),
         {40, 47, 52, 56},
         {40, 47, 52, 56, 60},
         {40, 47, 52, 56, 60, 64}},
        {"captured, sorted before cut",
         capturedWithForm,
         {40, 47, 52, 56},
         {40, 47, 52, 56, 60},
         {40, 47, 52, 56, 60, 64}},
        {"captured, negative note raised", capturedChord({60, -5}), {0, 60}, {0, 60}, {0, 60}},
        {"no root known", noRoot, {60, 64, 67}, {60, 64, 67}, {60, 64, 67}},
        {"form beyond the catalogue", formOutOfRange, {62, 65}, {62, 65}, {62, 65}},
        {"empty", Chord{}, {}, {}, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ChordRealizationSet set = makeChordRealizationSet(c.chord);
        EXPECT_EQ(notesOf(set.entries[0]), c.four);
        EXPECT_EQ(notesOf(set.entries[1]), c.five);
        EXPECT_EQ(notesOf(set.entries[2]), c.six);
        for (const auto& entry : set.entries)
            for (std::size_t i = static_cast<std::size_t>(entry.count); i < entry.notes.size(); ++i)
                EXPECT_EQ(entry.notes[i], 0) << "unused entries stay 0";
    }
}

TEST(ChordRealization, BankSetsFollowThePads)
{
    // Pads not set here stay empty chords and must still match their own realization.
    std::array<Chord, 16> bank{};
    bank[0] = ChordLibrary::makeChord(0, 0);
    bank[5] = ChordLibrary::makeChord(9, 18);
    bank[15] = capturedChord({40, 47, 52, 56, 60, 64});
    const auto sets = makeBankRealizations(bank);
    for (std::size_t pad = 0; pad < bank.size(); ++pad)
    {
        SCOPED_TRACE(pad);
        const ChordRealizationSet expected = makeChordRealizationSet(bank[pad]);
        for (std::size_t size = 0; size < 3; ++size)
            EXPECT_EQ(notesOf(sets[pad].entries[size]), notesOf(expected.entries[size]));
    }
    // The loop compares two results of the same library, so this literal ties one pad to real
    // pitches: root 9 puts the lowest note at 48 + 9 = 57.
    EXPECT_EQ(notesOf(sets[5].entries[0]), (std::vector<int>{57, 60, 64, 67}));
}

TEST(MaterializeStack, FillsUpwardsAnOctaveAtATime)
{
    struct Case
    {
        const char* name;
        std::vector<int> core;
        int size;
        std::vector<int> expected;
    };
    // Added notes repeat the core 12 semitones higher on each pass, so 50, 57 grows by 62, 69 and
    // then 74. The repeats follow the core's given order and sorting comes last: 55, 48 gains 55 +
    // 12 = 67, where sorting first would have added 60. Notes stop at 127, as 120 + 12 shows, and
    // a core of one note is never doubled.
    const Case cases[] = {
        {"triad to four", {48, 52, 55}, 4, {48, 52, 55, 60}},
        {"triad to six", {48, 52, 55}, 6, {48, 52, 55, 60, 64, 67}},
        {"fifth to five", {50, 57}, 5, {50, 57, 62, 69, 74}},
        {"already full", {40, 47, 52, 56}, 4, {40, 47, 52, 56}},
        {"smaller size keeps the first notes", {48, 52, 55, 59}, 2, {48, 52}},
        {"size above six is six", {48, 52, 55}, 9, {48, 52, 55, 60, 64, 67}},
        {"size below one is one", {48, 52, 55}, 0, {48}},
        {"clamped at the top", {110, 120}, 4, {110, 120, 122, 127}},
        {"unsorted core comes out sorted", {55, 48}, 3, {48, 55, 67}},
        {"one note ignores the size", {60}, 6, {60}},
        {"empty stays empty", {}, 6, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(notesOf(materializeStack(coreOf(c.core), c.size)), c.expected);
    }
}

TEST(AuthoredChordSource, SameSourceWhenVoicedAlike)
{
    // The shared starting point for the cases. A valid source is needed, since an invalid one
    // matches nothing.
    AuthoredChordSource base;
    base.valid = true;
    base.chord = ChordLibrary::makeChord(0, 0);
    base.realizations = makeChordRealizationSet(base.chord);

    AuthoredChordSource captured = base;
    // Only the chord is replaced. The realizations still belong to C major, which does no harm
    // because the comparison ignores them.
    captured.chord = capturedChord({40, 47, 52, 56});

    struct Case
    {
        const char* name;
        // Refers to one of the two locals above, which outlive the table. Each case changes a
        // copy, so one case cannot affect the next.
        const AuthoredChordSource& from;
        void (*change)(AuthoredChordSource&);
        bool same;
    };
    // What shapes the voicing, and the name, must match; voicer memory, label, spelling and
    // realizations need not. Names are compared up to their terminator, so a byte at index 10
    // behind "C" is ignored. Unused note slots are ignored for a library chord but compared for a
    // captured one: changing notes[5] breaks the match although only four notes are in use.
    const Case cases[] = {
        {"identical", base, [](AuthoredChordSource&) {}, true},
        {"voicer memory differs", base,
         [](AuthoredChordSource& s)
         {
             s.voicer.hasPrevious = true;
             s.voicer.centre = 61.0f;
         },
         true},
        {"label and spelling differ", base,
         [](AuthoredChordSource& s)
         {
             copyFixedText(s.chord.label, "other");
             s.chord.spelling = ChordSpelling::flats;
         },
         true},
        {"realizations differ", base, [](AuthoredChordSource& s) { s.realizations = {}; }, true},
        {"bytes after the name's end differ", base, [](AuthoredChordSource& s) { s.chord.name[10] = 'x'; },
         true},
        {"unused note of a library chord differs", base, [](AuthoredChordSource& s) { s.chord.notes[5] = 9; },
         true},
        {"invalid", base, [](AuthoredChordSource& s) { s.valid = false; }, false},
        {"name", base, [](AuthoredChordSource& s) { copyFixedText(s.chord.name, "Cm"); }, false},
        {"shape", base, [](AuthoredChordSource& s) { s.chord.shape = ChordVoicingShape::open; }, false},
        {"no root", base, [](AuthoredChordSource& s) { s.chord.noRoot = true; }, false},
        {"inversion", base, [](AuthoredChordSource& s) { s.chord.inversion = 1; }, false},
        {"inversion basis", base, [](AuthoredChordSource& s) { s.chord.inversionBasis = 3; }, false},
        {"captured flag", base, [](AuthoredChordSource& s) { s.chord.captured = true; }, false},
        {"root", base, [](AuthoredChordSource& s) { s.chord.rootPc = 1; }, false},
        {"form", base, [](AuthoredChordSource& s) { s.chord.formId = 16; }, false},
        {"count", base, [](AuthoredChordSource& s) { s.chord.count = 2; }, false},
        {"a note in use", base, [](AuthoredChordSource& s) { s.chord.notes[1] = 51; }, false},
        {"unused note of a captured chord differs", captured,
         [](AuthoredChordSource& s) { s.chord.notes[5] = 9; }, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        AuthoredChordSource changed = c.from;
        c.change(changed);
        EXPECT_EQ(sameAuthoredVoicingSource(c.from, changed), c.same);
        // Run both ways round, since the answer must not depend on which source comes first.
        EXPECT_EQ(sameAuthoredVoicingSource(changed, c.from), c.same);
    }
    // Two default-built sources hold the same values and still do not count as the same source.
    EXPECT_FALSE(sameAuthoredVoicingSource(AuthoredChordSource{}, AuthoredChordSource{}));
}
