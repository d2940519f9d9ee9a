/*
 * Exercises the handling of one Chord as a value: deriving its label from its name, comparing it,
 * copying text into its fixed-size fields and forcing damaged fields back into range. Text lives
 * in char arrays and ends at the first NUL, so the tests look at the bytes behind that point as
 * well as at the text. The label functions read name, root and spelling, which therefore have to
 * be set before a label is synchronised.
 */
#include "engine/chords/Chord.h"

#include <gtest/gtest.h>

#include "ChordTestSupport.h"
#include <cstring>
#include <string>

using namespace zavrin;
using namespace zavrin::test;

namespace
{

// Sets just what the label depends on. Notes, form and the label itself stay at their defaults.
Chord namedChord(const char* name, int rootPc, ChordSpelling spelling)
{
    Chord chord;
    copyFixedText(chord.name, name);
    chord.rootPc = static_cast<std::int8_t>(rootPc);
    chord.spelling = spelling;
    return chord;
}

} // namespace

TEST(ChordLabel, FollowsNameInThePadsSpelling)
{
    struct Case
    {
        const char* name;
        int rootPc;
        ChordSpelling spelling;
        const char* expected;
    };
    // Root and bass are respelled separately: for C#m7/G# with root 1 and flats, the leading C#
    // becomes Db, m7 stays, and the tail becomes /Ab. Canonical names mix signs, with Bb for 10
    // but D# for 3, so /Bb can turn into /A# while /Eb is left as it is.
    const Case cases[] = {
        {"C#m7/G#", 1, ChordSpelling::flats, "Dbm7/Ab"},
        {"C#m7/G#", 1, ChordSpelling::sharps, "C#m7/G#"},
        {"C#m7/G#", 1, ChordSpelling::canonical, "C#m7/G#"},
        {"E/G#", 4, ChordSpelling::flats, "E/Ab"},
        {"Bbmaj7", 10, ChordSpelling::sharps, "A#maj7"},
        // No known root: the name is the label, slash bass included.
        {"C#/G#", -1, ChordSpelling::flats, "C#/G#"},
        // A name that does not start with its root's canonical name is never respelled.
        {"Db7", 1, ChordSpelling::flats, "Db7"},
        {"Db7", 1, ChordSpelling::sharps, "Db7"},
        // Only canonical two-byte bass names are recognised.
        {"C/Eb", 0, ChordSpelling::sharps, "C/Eb"},
        // Respelling never grows the text past 15 bytes.
        {"G#m7b5/D#", 8, ChordSpelling::flats, "Abm7b5/Eb"},
        {"Bb/D", 10, ChordSpelling::sharps, "A#/D"},
        {"Bb7/Bb", 10, ChordSpelling::sharps, "A#7/A#"},
        {"C/Db", 0, ChordSpelling::flats, "C/Db"},
        {"C/E/G", 0, ChordSpelling::flats, "C/E/G"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Chord chord = namedChord(c.name, c.rootPc, c.spelling);
        syncChordLabelToSymbol(chord);
        EXPECT_EQ(labelOf(chord), c.expected);
        EXPECT_EQ(std::string(fixedTextView(chord.name)), c.name) << "the name itself never changes";
    }
}

TEST(ChordLabel, UnrecognisedCapturedChordIsUnidentified)
{
    Chord chord;
    chord.captured = true;
    // Old text is placed in the label to show that an empty name clears it instead of leaving it
    // behind.
    copyFixedText(chord.label, "stale");
    syncChordLabelToSymbol(chord);
    EXPECT_EQ(labelOf(chord), "");
    // The captured variant adds the placeholder when there is no name. With a name, as in the
    // chord below, it gives the ordinary label.
    syncCapturedChordLabel(chord);
    EXPECT_EQ(labelOf(chord), "Unidentified");

    Chord named = namedChord("C#m7/G#", 1, ChordSpelling::flats);
    syncCapturedChordLabel(named);
    EXPECT_EQ(labelOf(named), "Dbm7/Ab");
}

TEST(ChordLabel, RespellSlashBassRewritesOnlyTheTail)
{
    std::array<char, 16> name{};
    copyFixedText(name, "F#7/A#");
    respellSlashBass(name, 6, ChordSpelling::flats);
    EXPECT_EQ(std::string(fixedTextView(name)), "F#7/A#") << "A# is not a canonical bass name";

    copyFixedText(name, "F#7/C#");
    respellSlashBass(name, 6, ChordSpelling::flats);
    EXPECT_EQ(std::string(fixedTextView(name)), "F#7/Db");

    // Only the first `length` bytes are searched.
    copyFixedText(name, "F#7/C#");
    // Three bytes cover F#7 and end before the slash, so no bass is found.
    respellSlashBass(name, 3, ChordSpelling::flats);
    EXPECT_EQ(std::string(fixedTextView(name)), "F#7/C#");

    copyFixedText(name, "Cmaj7");
    respellSlashBass(name, 5, ChordSpelling::flats);
    EXPECT_EQ(std::string(fixedTextView(name)), "Cmaj7");
}

TEST(ChordEquality, ComparesTextFieldsAsTextAndEveryNoteEntry)
{
    Chord a;
    copyFixedText(a.name, "C");
    copyFixedText(a.label, "C");
    Chord b = a;
    // The text "C" ends at byte 1, so this byte is not part of it.
    b.name[5] = 'x'; // after the terminating NUL
    b.label[40] = 'y';
    EXPECT_EQ(a, b);

    Chord c = a;
    // Unlike text, leftover notes do count, so code that lowers the count must also reset the
    // entries behind it if the chords are to compare equal.
    c.notes[5] = 60; // beyond count, still part of the value
    EXPECT_FALSE(a == c);

    Chord d = a;
    copyFixedText(d.label, "Cx");
    EXPECT_FALSE(a == d);
}

TEST(ChordEquality, EmptyChordEqualsDefaultOnlyWithEveryFieldDefault)
{
    const Chord empty;
    EXPECT_EQ(empty.rootPc, -1);
    EXPECT_EQ(empty.formId, -1);
    EXPECT_EQ(empty, Chord{});

    // Every call changes one field of a fresh chord, so a field left out of the comparison cannot
    // hide behind another.
    const auto differsIn = [&](auto mutate)
    {
        Chord other;
        mutate(other);
        return !(other == empty);
    };
    EXPECT_TRUE(differsIn([](Chord& c) { c.rootPc = 0; }));
    EXPECT_TRUE(differsIn([](Chord& c) { c.formId = 0; }));
    EXPECT_TRUE(differsIn([](Chord& c) { c.spelling = ChordSpelling::flats; }));
    EXPECT_TRUE(differsIn([](Chord& c) { c.shape = ChordVoicingShape::open; }));
    EXPECT_TRUE(differsIn([](Chord& c) { c.noRoot = true; }));
    EXPECT_TRUE(differsIn([](Chord& c) { c.inversion = 1; }));
    EXPECT_TRUE(differsIn([](Chord& c) { c.captured = true; }));
    EXPECT_TRUE(differsIn([](Chord& c) { c.inversionBasis = 4; }));
}

TEST(FixedText, CopiesWholeCharactersThatFit)
{
    struct Case
    {
        const char* name;
        // A std::string built with an explicit length can carry a NUL in the middle, which a plain
        // literal argument could not.
        std::string text;
        std::string expected;
    };
    // Of sixteen bytes, one is kept for the NUL. Fourteen letters plus a two-byte character need
    // 16 and lose the whole character, while twelve plus three make exactly 15. Some literals are
    // split because a hex escape would otherwise swallow the following C, D or A as further
    // digits.
    const Case cases[] = {
        {"fits", "Cmaj7", "Cmaj7"},
        {"cut at 15 bytes", "ABCDEFGHIJKLMNOPQRS", "ABCDEFGHIJKLMNO"},
        {"two-byte character would straddle the limit", "ABCDEFGHIJKLMN\xC3\xA9", "ABCDEFGHIJKLMN"},
        {"three-byte character fits exactly", "ABCDEFGHIJKL\xE2\x99\xAD", "ABCDEFGHIJKL\xE2\x99\xAD"},
        {"invalid lead byte stops the copy",
         std::string("AB\xFF"
                     "CD"),
         "AB"},
        {"continuation byte as lead stops the copy",
         std::string("AB\x80"
                     "CD"),
         "AB"},
        {"overlong two-byte form", std::string("AB\xC0\xAF"), "AB"},
        {"overlong three-byte form", std::string("AB\xE0\x80\xAF"), "AB"},
        {"surrogate", std::string("AB\xED\xA0\x80"), "AB"},
        {"beyond U+10FFFF", std::string("AB\xF4\x90\x80\x80"), "AB"},
        {"truncated sequence", std::string("AB\xE2\x99"), "AB"},
        {"bad continuation",
         std::string("AB\xC3"
                     "A"),
         "AB"},
        {"four-byte character", std::string("A\xF0\x9F\x8E\xB9"), std::string("A\xF0\x9F\x8E\xB9")},
        {"embedded NUL ends the text", std::string("AB\0CD", 5), "AB"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::array<char, 16> field;
        // Starting from non-zero bytes makes any byte that the copy fails to clear visible.
        field.fill('z');
        copyFixedText(field, c.text);
        EXPECT_EQ(std::string(fixedTextView(field)), c.expected);
        for (std::size_t i = c.expected.size(); i < field.size(); ++i)
            EXPECT_EQ(field[i], '\0') << "byte " << i << " is zero-filled";
    }
}

TEST(FixedText, NamesCompareUpToTheirFirstNul)
{
    std::array<char, 16> a{};
    std::array<char, 16> b{};
    EXPECT_TRUE(fixedNameEquals(a, b));
    a[0] = 'C';
    EXPECT_FALSE(fixedNameEquals(a, b));
    b[0] = 'C';
    b[3] = 'x';
    EXPECT_TRUE(fixedNameEquals(a, b));
    // With no NUL anywhere, the comparison has to stop at the end of the array, and the last byte
    // still counts.
    a.fill('Q');
    b.fill('Q');
    EXPECT_TRUE(fixedNameEquals(a, b)) << "sixteen equal bytes without a NUL are equal";
    b[15] = 'R';
    EXPECT_FALSE(fixedNameEquals(a, b));

    std::array<char, 32> p{};
    std::array<char, 32> q{};
    copyFixedText(p, "Phrase");
    copyFixedText(q, "Phrase");
    q[20] = '!';
    EXPECT_TRUE(fixedNameEquals(p, q));
}

TEST(SanitizeChord, BringsEveryFieldIntoRange)
{
    Chord chord;
    chord.count = 9;
    chord.notes = {-5, 60, -1, 64, 67, 127};
    chord.name.fill('A');
    chord.label.fill('B');
    // Expected to be clamped to 11, not wrapped, which would give 3.
    chord.rootPc = 15;
    chord.formId = -7;
    // Unknown enum values fall back to the default instead of the nearest valid one.
    chord.spelling = static_cast<ChordSpelling>(7);
    chord.shape = static_cast<ChordVoicingShape>(5);
    chord.inversionBasis = 9;
    // The limit is three times the basis, and the basis is itself cut from 9 to 6 first, which
    // gives 18.
    chord.inversion = 40;
    sanitizeChord(chord);

    EXPECT_EQ(chord.count, 6);
    EXPECT_EQ(chord.notes, (std::array<std::int8_t, 6>{0, 60, 0, 64, 67, 127}));
    EXPECT_EQ(chord.name[15], '\0');
    EXPECT_EQ(chord.label[63], '\0');
    EXPECT_EQ(chord.rootPc, 11);
    EXPECT_EQ(chord.formId, -1);
    EXPECT_EQ(chord.spelling, ChordSpelling::canonical);
    EXPECT_EQ(chord.shape, ChordVoicingShape::defaultShape);
    EXPECT_EQ(chord.inversionBasis, 6);
    EXPECT_EQ(chord.inversion, 18);
}

TEST(SanitizeChord, InversionLimitFollowsBasisOrCount)
{
    struct Case
    {
        const char* name;
        int count;
        int basis;
        int inversion;
        int expected;
    };
    // The limit is three times the basis, or three times the count when the basis is 0, in both
    // directions: basis 4 allows 12, and count 5 allows 15, so -7 stays. A count of 0 is taken as
    // one note and allows 3; -3 is first raised to 0 and ends the same way.
    const Case cases[] = {
        {"basis set", 6, 4, 20, 12},
        {"basis from count", 4, 0, -20, -12},
        {"empty chord counts as one note", 0, 0, 5, 3},
        {"negative count clamps first", -3, 0, -9, -3},
        {"within range untouched", 5, 0, -7, -7},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Chord chord;
        chord.count = c.count;
        chord.inversionBasis = static_cast<std::uint8_t>(c.basis);
        chord.inversion = static_cast<std::int8_t>(c.inversion);
        sanitizeChord(chord);
        EXPECT_EQ(chord.inversion, c.expected);
    }
}

TEST(SanitizeChord, CapturedByteOtherThanOneBecomesFalse)
{
    Chord chord;
    const std::uint8_t two = 2;
    // Assigning 2 to a bool would store true, so the odd byte has to be copied in. It is read back
    // as a byte for the same reason.
    std::memcpy(&chord.captured, &two, 1);
    sanitizeChord(chord);
    std::uint8_t byte = 0;
    std::memcpy(&byte, &chord.captured, 1);
    EXPECT_EQ(byte, 0);

    // A proper true must survive, or clearing the flag every time would pass the check above.
    chord.captured = true;
    sanitizeChord(chord);
    EXPECT_TRUE(chord.captured);
}
