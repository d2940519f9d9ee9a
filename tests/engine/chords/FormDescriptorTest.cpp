/*
 * Checks how chord forms are described as interval masks and flags, and how those descriptions
 * serve to judge a stored chord. The tests look forms up by symbol through formOf, so they do not
 * depend on catalogue positions except where an id outside the catalogue is wanted. Masks hold one
 * bit per semitone, counted from the root for a form and from C for a chord. The later tests
 * damage chords made by makeChord and check which ones still pass as what their root and form say.
 */
#include "engine/chords/FormDescriptor.h"

#include "engine/chords/ChordLibrary.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>

using namespace zavrin;
using ChordLibrary::makeChord;

namespace
{

// An unknown symbol fails the test but does not end it: the caller receives -1, which
// descriptorFor answers with the empty descriptor.
short formOf(const char* symbol)
{
    const auto form = ChordLibrary::findForm(symbol);
    EXPECT_TRUE(form.has_value()) << symbol;
    return form.value_or(-1);
}

// A category has no empty value of its own, so major stands for it here. Only the zero mask and
// zero count tell an empty descriptor from a described major form.
bool isAllZero(const FormDescriptor& d)
{
    return d.pitchClassMask == 0 && d.category == FormCategory::major && !d.seventh && !d.majorSeventh &&
           !d.sixth && !d.suspended && !d.ninth && !d.eleventh && !d.thirteenth && !d.addedTone &&
           !d.alteredDominant && !d.symmetricFamily && d.pitchClassCount == 0;
}

} // namespace

TEST(FormDescriptor, IdsOutsideTheCatalogueReadAsEmpty)
{
    for (const int id : {-1, -300, 57, 63, 64, 1000, 32767})
    {
        SCOPED_TRACE(id);
        EXPECT_TRUE(isAllZero(descriptorFor(static_cast<std::int16_t>(id))));
    }
    EXPECT_TRUE(isAllZero(kEmptyDescriptor));
    // Compares addresses, so the lookup must hand out the shared empty descriptor itself and not
    // an equal copy.
    EXPECT_EQ(&descriptorFor(-1), &kEmptyDescriptor);
}

TEST(FormDescriptor, DescribesFormsByTheirIntervals)
{
    struct Case
    {
        const char* symbol;
        FormCategory category;
        // Bit n stands for n semitones above the root: 0x091 has bits 0, 4 and 7, the major triad.
        // The mask of 13 is 0x6B5, bits 0, 2, 4, 5, 7, 9 and 10, so it includes the eleventh.
        std::uint16_t mask;
        // seventh, majorSeventh, sixth, suspended, ninth, eleventh, thirteenth, addedTone, altered, symmetric
        std::string flags;
    };
    // Some flags depend on more than one interval. A raised eleventh sets the altered flag on 7#11
    // but not on maj7#11, and add#11 counts as an added tone without setting eleventh. The nine
    // semitones in dim7 are flagged as a sixth, not as a seventh.
    const Case cases[] = {
        {"", FormCategory::major, 0x091, "----------"},
        {"6", FormCategory::major, 0x291, "--6-------"},
        {"maj7", FormCategory::majorSeventh, 0x891, "7M--------"},
        {"maj7#11", FormCategory::majorSeventh, 0x8D1, "7M--------"},
        {"add9", FormCategory::major, 0x095, "----9--a--"},
        {"add#11", FormCategory::major, 0x0D1, "-------a--"},
        {"5", FormCategory::fragment, 0x081, "----------"},
        {"sus4", FormCategory::suspended, 0x0A1, "---s------"},
        {"7sus4", FormCategory::suspended, 0x4A1, "7--s------"},
        {"maj7sus4", FormCategory::suspended, 0x8A1, "7M-s------"},
        {"m", FormCategory::minor, 0x089, "----------"},
        {"madd11", FormCategory::minor, 0x0A9, "-----E-a--"},
        {"m7", FormCategory::minorSeventh, 0x489, "7---------"},
        {"m7b13", FormCategory::minorSeventh, 0x589, "7---------"},
        {"mMaj7", FormCategory::minorMajorSeventh, 0x889, "7M--------"},
        {"7", FormCategory::dominant, 0x491, "7---------"},
        {"9", FormCategory::dominant, 0x495, "7---9-----"},
        {"13", FormCategory::dominant, 0x6B5, "7---9ET---"},
        {"7#11", FormCategory::dominant, 0x4D1, "7-------A-"},
        {"7alt", FormCategory::dominant, 0x513, "7-------A-"},
        {"m7b5", FormCategory::halfDiminished, 0x449, "7--------S"},
        {"dim", FormCategory::diminished, 0x049, "---------S"},
        {"dim7", FormCategory::diminished, 0x249, "--6------S"},
        {"aug", FormCategory::augmented, 0x111, "---------S"},
        {"augMaj7", FormCategory::augmented, 0x911, "7M-------S"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string("form '") + c.symbol + "'");
        const FormDescriptor& d = descriptorFor(formOf(c.symbol));
        EXPECT_EQ(d.category, c.category);
        EXPECT_EQ(d.pitchClassMask, c.mask);
        EXPECT_EQ(d.pitchClassCount, std::popcount(c.mask));
        // Builds one character per flag in the order of the list above, so a failed comparison
        // prints which flag differs.
        const std::string flags = {d.seventh ? '7' : '-',         d.majorSeventh ? 'M' : '-',
                                   d.sixth ? '6' : '-',           d.suspended ? 's' : '-',
                                   d.ninth ? '9' : '-',           d.eleventh ? 'E' : '-',
                                   d.thirteenth ? 'T' : '-',      d.addedTone ? 'a' : '-',
                                   d.alteredDominant ? 'A' : '-', d.symmetricFamily ? 'S' : '-'};
        EXPECT_EQ(flags, c.flags);
    }
}

TEST(FormDescriptor, EveryCatalogueFormIsDescribed)
{
    const auto& table = formDescriptors();
    for (short f = 0; f < ChordLibrary::formCount(); ++f)
    {
        SCOPED_TRACE(f);
        const FormDescriptor& d = table[static_cast<std::size_t>(f)];
        EXPECT_EQ(&d, &descriptorFor(f));
        EXPECT_EQ(d.pitchClassMask, formIntervalMask(f));
        EXPECT_EQ(d.pitchClassCount, std::popcount(d.pitchClassMask));
        // The flag and the category must agree in both directions, so code may test either one.
        EXPECT_EQ(d.suspended, d.category == FormCategory::suspended);
        // Added tones belong to chords with neither a seventh nor a suspension: add9 has the flag,
        // while 9 has only seventh and ninth.
        EXPECT_FALSE(d.addedTone && (d.suspended || d.seventh));
        // The range check needs halfDiminished to augmented to stay together in the enumeration,
        // with no other category placed between them.
        EXPECT_EQ(d.symmetricFamily,
                  d.category >= FormCategory::halfDiminished && d.category <= FormCategory::augmented);
    }
}

TEST(FormDescriptor, PitchClassMasksWrapNegativeNotesAndStayInsideTheNotes)
{
    Chord chord;
    // Note -1 wraps up to pitch class 11 and meets note 11 there; 12 and 60 both give 0. Four
    // notes thus leave two bits.
    chord.notes = {-1, 11, 12, 60, 0, 0};
    chord.count = 4;
    EXPECT_EQ(chordPitchClassMask(chord), (1u << 11) | 1u);

    // A count beyond the note storage, as damaged outside data may hold, reads the six notes only.
    chord.notes = {60, 62, 64, 65, 67, 69};
    chord.count = 40;
    EXPECT_EQ(chordPitchClassMask(chord), 0x2B5);
    // A negative count reads as no notes, although the storage is still full.
    chord.count = -3;
    EXPECT_EQ(chordPitchClassMask(chord), 0);
    EXPECT_EQ(formIntervalMask(-1), 0);
    EXPECT_EQ(formIntervalMask(57), 0);
}

TEST(FormDescriptor, TrustedIdentityComparesPitchClassesOfTheRebuiltChord)
{
    const short maj7 = formOf("maj7");
    const short thirteen = formOf("13");
    const Chord cmaj7 = makeChord(0, maj7);

    struct Case
    {
        const char* name;
        Chord chord;
        bool trusted;
    };
    // Moving a note by a semitone changes its pitch class, while moving it by an octave does not.
    // Only the first costs the chord its trust, so register is free.
    Chord semitone = cmaj7;
    semitone.notes[1] += 1;
    Chord octave = cmaj7;
    octave.notes[2] += 12;
    Chord empty = cmaj7;
    empty.count = 0;
    Chord noRoot = cmaj7;
    noRoot.rootPc = -1;
    Chord noForm = cmaj7;
    noForm.formId = -1;
    Chord beyondCatalogue = cmaj7;
    beyondCatalogue.formId = 57;
    Chord rootTooHigh = cmaj7;
    rootTooHigh.rootPc = 12;
    Chord flagWithoutRootlessNotes = cmaj7;
    flagWithoutRootlessNotes.noRoot = true;
    Chord rootless = makeChord(0, maj7, true);
    // The call leaves the root out of the notes, but the flag is set separately. The same call
    // without this line serves below as the untrusted case of rootless notes without the flag.
    rootless.noRoot = true;
    Chord fewerNotes = makeChord(0, thirteen, false, 6);
    // Only the count changes, from six to five. The note cut off stays in storage but no longer
    // belongs to the chord, and that alone is enough to lose trust.
    fewerNotes.count = 5;

    const Case cases[] = {
        {"library chord", cmaj7, true},
        {"a note moved by a semitone", semitone, false},
        {"a note moved by an octave", octave, true},
        {"no notes", empty, false},
        {"no root", noRoot, false},
        {"no form", noForm, false},
        {"form beyond the catalogue", beyondCatalogue, false},
        {"root beyond a pitch class", rootTooHigh, false},
        {"rootless chord", rootless, true},
        {"rootless notes without the rootless flag", makeChord(0, maj7, true), false},
        {"rootless flag on a chord with its root", flagWithoutRootlessNotes, false},
        {"six-note chord", makeChord(2, thirteen, false, 6), true},
        {"six-note chord cut to five notes", fewerNotes, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hasTrustedChordIdentity(c.chord), c.trusted);
    }
}

TEST(FormDescriptor, ExactIdLookupSkipsEmptyPadsAndIgnoresTrust)
{
    // Pads not filled below stay at their defaults, and the last check makes sure that asking for
    // root -1 and form -1 does not match them.
    std::array<Chord, 16> bank{};
    const short minor = formOf("m");
    Chord changed = makeChord(9, minor);
    changed.notes[0] += 1; // no longer trusted, still labelled A minor
    bank[4] = changed;
    Chord stale = makeChord(2, minor);
    stale.count = 0; // an empty pad keeps its old root and form
    bank[7] = stale;

    EXPECT_TRUE(workingBankHasExactId(bank, ChordId{9, minor}));
    // The root alone is not enough: pad 4 has root 9, but its form is minor and not form 0.
    EXPECT_FALSE(workingBankHasExactId(bank, ChordId{9, 0}));
    EXPECT_FALSE(workingBankHasExactId(bank, ChordId{2, minor}));
    EXPECT_FALSE(workingBankHasExactId(bank, ChordId{-1, -1}));
}
