/*
 * Follows chords in both directions: makeChord() turns a root and form into notes, and readChord()
 * finds a root, form and bass for played notes. detectChord() must agree with the root and form of
 * that reading, and makeCapturedChord() stores played notes under the name it yields. A reading
 * may be inexact, so having a result does not mean that the notes fit the form. The last tests
 * cover the text list of a captured chord's notes, including its range limits.
 */
#include "engine/chords/ChordLibrary.h"

#include <gtest/gtest.h>

#include "ChordTestSupport.h"
#include <string>
#include <vector>

using namespace zavrin;
using namespace zavrin::test;
using namespace zavrin::ChordLibrary;

namespace
{

// The size passed on is the note count that library chords are built with, not the number of notes
// played; the two differ in several cases below.
std::optional<ChordReading> read(std::vector<std::int8_t> notes, int realizedSize)
{
    return readChord(notes.data(), static_cast<int>(notes.size()), realizedSize);
}

} // namespace

TEST(ChordBuilding, BuildsLibraryChordsAboveC3)
{
    struct Case
    {
        const char* name;
        int rootPc;
        short form;
        bool noRoot;
        int count;
        std::vector<int> notes;
        const char* symbol;
        // The root after wrapping into 0 to 11: -1 is stored as 11 and 14 as 2.
        int storedRoot;
    };
    // Each note is 48 plus the wrapped root plus an interval. For root -1 that is 48 + 11 = 59, so
    // the chord starts high in the octave and not below 48.
    const Case cases[] = {
        {"C triad", 0, 0, false, 4, {48, 52, 55}, "C", 0},
        {"Bbm7", 10, 18, false, 4, {58, 61, 65, 68}, "Bbm7", 10},
        {"root -1 is B", -1, 0, false, 4, {59, 63, 66}, "B", 11},
        {"root 14 is D", 14, 16, false, 4, {50, 53, 57}, "Dm", 2},
        {"maj13 four notes drop root and fifth", 0, 8, false, 4, {52, 59, 62, 69}, "Cmaj13", 0},
        {"maj13 six rootless", 0, 8, true, 6, {52, 55, 59, 62, 65, 69}, "Cmaj13", 0},
        {"G#7b9#11", 8, 35, false, 6, {56, 60, 63, 66, 69, 74}, "G#7b9#11", 8},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Chord chord = makeChord(c.rootPc, c.form, c.noRoot, c.count);
        EXPECT_EQ(notesOf(chord), c.notes);
        EXPECT_EQ(nameOf(chord), c.symbol);
        EXPECT_EQ(chord.rootPc, c.storedRoot);
        EXPECT_EQ(chord.formId, c.form);
        // Pad fields stay at their empty-chord values; callers copy them afterwards.
        EXPECT_FALSE(chord.noRoot);
        EXPECT_FALSE(chord.captured);
        EXPECT_EQ(chord.label[0], '\0');
        for (int i = chord.count; i < 6; ++i)
            EXPECT_EQ(chord.notes[static_cast<std::size_t>(i)], 0);
    }

    // A bad form gives the plain empty chord, and the valid root 3 is not kept either.
    EXPECT_EQ(makeChord(3, 57), Chord{});
    EXPECT_EQ(makeChord(3, -1), Chord{});
    // Pins the default arguments: root included, four notes.
    EXPECT_EQ(makeChord(2, 18), makeChord(2, 18, false, 4));
}

TEST(ChordRecognition, ReadsPlayedNotes)
{
    struct Case
    {
        const char* name;
        std::vector<std::int8_t> notes;
        int realizedSize;
        int rootPc;
        int formId;
        // The pitch class of the lowest note, or -1 when that note is the root.
        int bassPc;
        bool exact;
    };
    // Pitch classes 0, 4, 7 and 9 spell both C6 and Am7, and the lowest note decides: 48 gives C6,
    // 45 gives Am7. The root need not sound, as 60 and 61 are read as intervals 4 and 5 above
    // pitch class 8. A bass outside the chord still counts as exact, while the cluster gets a
    // reading marked inexact.
    const Case cases[] = {
        {"root position triad", {48, 52, 55}, 3, 0, 0, -1, true},
        {"first inversion", {52, 55, 60}, 3, 0, 0, 4, true},
        {"second inversion", {55, 60, 64}, 3, 0, 0, 7, true},
        {"C7 from leading tones", {48, 52, 55, 58}, 4, 0, 25, -1, true},
        {"C7 from root-first tones", {48, 52, 55, 58}, 3, 0, 25, -1, true},
        {"C6 beats Am7 over C", {48, 52, 55, 57}, 4, 0, 1, -1, true},
        {"Am7", {45, 48, 52, 55}, 4, 9, 18, -1, true},
        {"root position wins a tie over a slash chord", {38, 60, 67}, 3, 2, 13, -1, true},
        {"foreign bass under Gm7", {40, 55, 58, 62, 65}, 5, 7, 18, 4, true},
        {"rootless two-note reading", {60, 61}, 2, 8, 48, 0, true},
        {"single note is its major chord", {62}, 4, 2, 0, -1, true},
        {"unsorted input finds the lowest note", {64, 48, 55}, 3, 0, 0, -1, true},
        {"doubled notes", {48, 60, 64, 67, 72}, 4, 0, 0, -1, true},
        {"cluster falls back", {60, 61, 62}, 3, 0, 3, -1, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto reading = read(c.notes, c.realizedSize);
        ASSERT_TRUE(reading.has_value());
        EXPECT_EQ(reading->id.rootPc, c.rootPc);
        EXPECT_EQ(reading->id.formId, c.formId);
        EXPECT_EQ(reading->bassPc, c.bassPc);
        EXPECT_EQ(reading->exact, c.exact);

        const auto detected = detectChord(c.notes.data(), static_cast<int>(c.notes.size()), c.realizedSize);
        ASSERT_TRUE(detected.has_value());
        EXPECT_EQ(*detected, reading->id);
    }
}

TEST(ChordRecognition, NoNotesNoReading)
{
    // The one real note shows that the count decides, as zero and negative counts yield nothing. A
    // null pointer is refused even with a positive count.
    const std::int8_t notes[] = {60};
    EXPECT_FALSE(readChord(nullptr, 3, 4).has_value());
    EXPECT_FALSE(readChord(notes, 0, 4).has_value());
    EXPECT_FALSE(detectChord(notes, -1, 4).has_value());
}

TEST(ChordRecognition, EveryLibraryChordHasAnExactReading)
{
    // Every chord the catalogue builds, in root position, is accounted for by some form; recognition
    // may prefer a simpler name (a rootless B7b5#9 reads as Dm over D#), so only exactness is universal.
    for (int root = 0; root < 12; ++root)
        for (short form = 0; form < kFormCount; ++form)
            for (const int size : {4, 5, 6})
            {
                // The same size goes to building and reading, because it determines which tones of
                // a large form are present.
                const Chord chord = makeChord(root, form, false, size);
                const auto reading = readChord(chord.notes.data(), chord.count, size);
                ASSERT_TRUE(reading.has_value());
                EXPECT_TRUE(reading->exact) << nameOf(chord) << " with " << size << " notes";
            }

    struct Case
    {
        int root;
        short form;
        int size;
    };
    // For these chords the original root and form must come back, not just an exact reading. Form
    // 40 on root 3 is a diminished seventh, whose notes lie three semitones apart and fit that
    // form on four different roots, so the lowest note has to settle it.
    const Case cases[] = {{0, 2, 4}, {6, 21, 5}, {10, 18, 4}, {3, 40, 4}, {7, 26, 5}, {2, 8, 6}};
    for (const auto& c : cases)
    {
        const Chord chord = makeChord(c.root, c.form, false, c.size);
        SCOPED_TRACE(nameOf(chord));
        EXPECT_EQ(detectChord(chord.notes.data(), chord.count, c.size),
                  (ChordId{static_cast<std::int8_t>(c.root), c.form}));
    }
}

TEST(CapturedChord, IsNamedFromItsReading)
{
    struct Case
    {
        const char* name;
        std::vector<std::int8_t> notes;
        int realizedSize;
        const char* expectedName;
        int rootPc;
        int formId;
    };
    // A bass that is not the root is added after a slash: 52 is pitch class 4, hence "C/E". In
    // "C6/9" the slash is part of the form's own symbol, and no bass is named there.
    const Case cases[] = {
        {"slash bass", {52, 55, 60}, 3, "C/E", 0, 0},
        {"root position", {48, 52, 55, 58}, 4, "C7", 0, 25},
        {"foreign bass", {40, 55, 58, 62, 65}, 5, "Gm7/E", 7, 18},
        {"unsorted", {58, 48, 55, 52}, 4, "C7", 0, 25},
        {"fallback", {60, 61, 62}, 3, "C6/9", 0, 3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Chord chord =
            makeCapturedChord(c.notes.data(), static_cast<int>(c.notes.size()), c.realizedSize);
        EXPECT_TRUE(chord.captured);
        EXPECT_EQ(nameOf(chord), c.expectedName);
        EXPECT_EQ(chord.rootPc, c.rootPc);
        EXPECT_EQ(chord.formId, c.formId);
        EXPECT_EQ(chord.label[0], '\0') << "the editor syncs the label later";
        EXPECT_TRUE(std::is_sorted(chord.notes.begin(), chord.notes.begin() + chord.count));
    }
}

TEST(CapturedChord, KeepsTheFirstSixNotesThenSorts)
{
    // The seventh note, 48, is the lowest, so cutting before sorting loses it. Sorting first would
    // have kept 48 and dropped 72.
    const std::int8_t notes[] = {72, 60, 67, 64, 71, 62, 48};
    const Chord chord = makeCapturedChord(notes, 7, 6);
    EXPECT_EQ(chord.count, 6);
    EXPECT_EQ(notesOf(chord), (std::vector<int>{60, 62, 64, 67, 71, 72}));

    // A capture without notes is still marked as captured, but it has no name, and -1 stands for
    // both the missing root and the missing form.
    const Chord empty = makeCapturedChord(notes, 0, 4);
    EXPECT_TRUE(empty.captured);
    EXPECT_EQ(empty.count, 0);
    EXPECT_EQ(empty.rootPc, -1);
    EXPECT_EQ(empty.formId, -1);
    EXPECT_EQ(empty.name[0], '\0');

    const Chord none = makeCapturedChord(nullptr, 3, 4);
    EXPECT_EQ(none.count, 0);
}

TEST(CapturedChord, NoteListNamesEveryNoteWithItsOctave)
{
    struct Case
    {
        const char* name;
        std::vector<std::int8_t> notes;
        const char* expected;
    };
    // The octave is the note divided by 12, minus one: 127 / 12 is 10, giving G9. Negative notes
    // are raised to 0 and print as C-1. The longest list has six names of four characters and five
    // separators of two, 34 characters in all.
    const Case cases[] = {
        {"triad", {48, 52, 55}, "C3, E3, G3"},
        {"middle C", {60}, "C4"},
        {"top note", {127}, "G9"},
        {"lowest note", {0}, "C-1"},
        {"unsorted and negative", {64, -3, 61}, "C-1, C#4, E4"},
        {"empty", {}, ""},
        {"the longest list still fits", {1, 3, 6, 8, 10, 10}, "C#-1, D#-1, F#-1, G#-1, A#-1, A#-1"},
        {"mixed octaves", {1, 3, 6, 8, 10, 13}, "C#-1, D#-1, F#-1, G#-1, A#-1, C#0"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Chord chord;
        chord.count = static_cast<int>(c.notes.size());
        // Filling the chord directly bypasses makeCapturedChord(), so unsorted and negative notes
        // reach the list function itself. A row must not hold more than six notes.
        std::copy(c.notes.begin(), c.notes.end(), chord.notes.begin());
        const auto text = capturedChordNoteList(chord);
        EXPECT_EQ(std::string(fixedTextView(text)), c.expected);
        EXPECT_EQ(text[35], '\0');
    }
}

TEST(CapturedChord, NoteListReadsAtMostSixNotes)
{
    Chord chord;
    chord.notes = {60, 62, 64, 65, 67, 69};
    // Larger than the six stored notes, so the function has to limit the count itself or read past
    // the array. A negative count below is treated as no notes.
    chord.count = 9;
    EXPECT_EQ(std::string(fixedTextView(capturedChordNoteList(chord))), "C4, D4, E4, F4, G4, A4");
    chord.count = -2;
    EXPECT_EQ(std::string(fixedTextView(capturedChordNoteList(chord))), "");
}
