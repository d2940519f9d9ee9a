/*
 * Checks the chords generated for an empty bank by predicting them from the random generator.
 * drawsOf replays the three draws on a copy, which gives tonic, flavour and colour level, and
 * kSlotDegrees turns tonic and flavour into the expected roots. The prediction has to be taken
 * before generateEmptyBankPalette runs, because that call advances the generator it is given.
 * seedFor goes the other way and searches for a seed that yields a wanted flavour and level.
 */
#include "engine/chords/EmptyBankPalette.h"

#include "engine/chords/ChordLibrary.h"
#include "engine/chords/FormDescriptor.h"
#include "engine/chords/ScaleCollection.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <string>

using namespace zavrin;

namespace
{

// Pad numbers index the flags directly, so they must lie in 0 to 15. A pad listed twice still sets
// one flag.
PadSelection<16> selectionOf(std::initializer_list<int> pads)
{
    PadSelection<16> selection;
    for (const int pad : pads)
        selection.selected[static_cast<std::size_t>(pad)] = true;
    // The flags were written directly, so count has to be brought in line with them before the
    // selection is used.
    selection.recount();
    return selection;
}

PadSelection<16> allPads()
{
    PadSelection<16> selection;
    selection.selected.fill(true);
    selection.recount();
    return selection;
}

// The enumerator values double as row numbers of kSlotDegrees, so their order must match the order
// of its rows.
enum Flavour
{
    major,
    minor,
    dorian,
    mixolydian
};

// What the palette's three draws decide, read from a copy of the generator.
struct Draws
{
    int tonic = 0;
    Flavour flavour = major;
    int colourLevel = 0;
};

// Takes the generator by value, so the caller's one stays where it was. The draws must come in
// this order: tonic, flavour, colour. The limits are exclusive: a d1 of 74 is still minor while 75
// is dorian, and a d2 of 50 already gives level 1.
Draws drawsOf(PhraseRng rng)
{
    Draws d;
    d.tonic = rng.nextBelow(12);
    const int d1 = rng.nextBelow(100);
    const int d2 = rng.nextBelow(100);
    d.flavour = d1 < 45 ? major : d1 < 75 ? minor : d1 < 90 ? dorian : mixolydian;
    d.colourLevel = d2 < 50 ? 0 : d2 < 75 ? 1 : 2;
    return d;
}

// Degrees above the tonic of the sixteen slots, by flavour.
constexpr int kSlotDegrees[4][16] = {
    {0, 7, 9, 5, 2, 4, 11, 0, 7, 9, 5, 2, 10, 2, 1, 1},
    {0, 7, 3, 5, 2, 8, 10, 0, 7, 3, 5, 2, 10, 2, 1, 1},
    {0, 7, 3, 5, 2, 9, 10, 0, 7, 3, 5, 2, 10, 2, 1, 1},
    {0, 7, 9, 5, 2, 4, 10, 0, 7, 9, 5, 2, 10, 2, 1, 1},
};

std::string symbolOf(const Chord& chord)
{
    // The form id is used as a table index as it stands, so the chord must carry a catalogue form.
    return ChordLibrary::formTable()[static_cast<std::size_t>(chord.formId)].symbol;
}

// The first seed from 1 on whose draws give this flavour and colour level.
std::uint64_t seedFor(Flavour flavour, int colourLevel)
{
    for (std::uint64_t seed = 1; seed < 10000; ++seed)
    {
        const Draws d = drawsOf(PhraseRng(seed));
        if (d.flavour == flavour && d.colourLevel == colourLevel)
            return seed;
    }
    // Records the failure without stopping the test, so the caller goes on with seed 0.
    ADD_FAILURE() << "no seed found";
    return 0;
}

} // namespace

TEST(EmptyBankPalette, TakesExactlyThreeDrawsWhateverTheSelection)
{
    for (const PadSelection<16>& selection :
         {allPads(), selectionOf({}), selectionOf({0}), selectionOf({2, 5, 9}), selectionOf({15})})
        for (std::uint64_t seed = 1; seed <= 20; ++seed)
        {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " count " << selection.count);
            PhraseRng rng(seed);
            // A second generator from the same seed is stepped three times and must then equal the
            // first. An early return for the empty selection, or an extra draw for a full one,
            // would leave the two apart.
            PhraseRng expected(seed);
            for (int i = 0; i < 3; ++i)
                expected.nextU32();
            generateEmptyBankPalette(selection, rng);
            EXPECT_EQ(rng, expected);
        }
}

TEST(EmptyBankPalette, AllPadsTakeTheSlotsOfTheFlavourInOrder)
{
    std::set<int> flavoursSeen;
    for (std::uint64_t seed = 1; seed <= 120; ++seed)
    {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        PhraseRng rng(seed);
        const Draws d = drawsOf(rng);
        flavoursSeen.insert(d.flavour);
        const auto pairs = generateEmptyBankPalette(allPads(), rng);
        // The key's own degrees always find a chord; only the colour slots may stay empty.
        ASSERT_GE(pairs.size(), 12u);
        // The first twelve pairs lie on pads 0 to 11 without a gap. The size check above keeps the
        // index in range.
        for (std::size_t i = 0; i < 12; ++i)
            EXPECT_EQ(pairs[i].first, static_cast<int>(i));
        // Starts below pad 0 so that the first pair passes too; from there the pads must rise
        // strictly, which also rules out a pad given twice.
        int previousPad = -1;
        for (const auto& [pad, chord] : pairs)
        {
            SCOPED_TRACE(testing::Message() << "pad " << pad);
            EXPECT_GT(pad, previousPad);
            previousPad = pad;
            // The sum can pass the octave: tonic 9 with degree 7 makes 16, which wraps to pitch
            // class 4.
            EXPECT_EQ(chord.rootPc, wrapPitchClass(d.tonic + kSlotDegrees[d.flavour][pad]));
            const FormCategory category = descriptorFor(chord.formId).category;
            if (pad == 13 || pad == 15)
            {
                EXPECT_EQ(category, FormCategory::dominant);
            }
            // This comparison leans on the order of the FormCategory enumerators: categories up to
            // and including majorSeventh pass.
            if (pad == 14)
            {
                EXPECT_LE(category, FormCategory::majorSeventh);
            }
        }
    }
    EXPECT_EQ(flavoursSeen.size(), 4u);
}

TEST(EmptyBankPalette, ScatteredPadsTakeTheFirstSlots)
{
    for (std::uint64_t seed = 1; seed <= 40; ++seed)
    {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        PhraseRng rng(seed);
        const Draws d = drawsOf(rng);
        const auto pairs = generateEmptyBankPalette(selectionOf({2, 5, 9}), rng);
        ASSERT_EQ(pairs.size(), 3u);
        const int pads[] = {2, 5, 9};
        // The slot is the position within the selection, not the pad number. In the major flavour
        // pads 2, 5 and 9 therefore take degrees 0, 7 and 9 from slots 0 to 2.
        for (std::size_t slot = 0; slot < 3; ++slot)
        {
            EXPECT_EQ(pairs[slot].first, pads[slot]);
            EXPECT_EQ(pairs[slot].second.rootPc, wrapPitchClass(d.tonic + kSlotDegrees[d.flavour][slot]));
        }
    }
}

TEST(EmptyBankPalette, TheColourLevelPicksTheTonicChord)
{
    struct Case
    {
        Flavour flavour;
        int colourLevel;
        const char* symbol;
    };
    // Level 0 takes the first plain triad that fits the key, level 1 the first form with a seventh,
    // level 2 the first suspended or added-tone form (6/9 adds the ninth), in catalogue order.
    const Case cases[] = {
        {major, 0, ""},      {major, 1, "maj7"},  {major, 2, "6/9"},        {minor, 0, "m"},
        {minor, 1, "7sus2"}, {minor, 2, "sus2"},  {dorian, 0, "m"},         {dorian, 1, "7sus2"},
        {dorian, 2, "sus2"}, {mixolydian, 0, ""}, {mixolydian, 1, "7sus2"}, {mixolydian, 2, "6/9"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "flavour " << c.flavour << " level " << c.colourLevel);
        PhraseRng rng(seedFor(c.flavour, c.colourLevel));
        const Draws d = drawsOf(rng);
        const auto pairs = generateEmptyBankPalette(selectionOf({0}), rng);
        ASSERT_EQ(pairs.size(), 1u);
        EXPECT_EQ(pairs[0].second.rootPc, d.tonic);
        EXPECT_EQ(symbolOf(pairs[0].second), c.symbol);
    }
}

TEST(EmptyBankPalette, NoTwoChordsShareAPitchClassSet)
{
    for (std::uint64_t seed = 1; seed <= 120; ++seed)
    {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        PhraseRng rng(seed);
        const auto pairs = generateEmptyBankPalette(allPads(), rng);
        // Two different names can hold the same notes, as C6 and Am7 both do with C, E, G and A,
        // so the masks are checked as well as the root and form pairs. insert reports false for a
        // value already in the set.
        std::set<std::uint16_t> masks;
        std::set<std::pair<int, int>> ids;
        for (const auto& [pad, chord] : pairs)
        {
            EXPECT_TRUE(masks.insert(chordPitchClassMask(chord)).second) << "pad " << pad;
            EXPECT_TRUE(ids.insert({chord.rootPc, chord.formId}).second) << "pad " << pad;
        }
    }
}

TEST(EmptyBankPalette, ChordsAreFreshLibraryChordsOnTheSelectedPadsOnly)
{
    for (std::uint64_t seed = 1; seed <= 30; ++seed)
    {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        PhraseRng first(seed);
        PhraseRng second(seed);
        const auto pairs = generateEmptyBankPalette(selectionOf({1, 3, 4, 8, 15}), first);
        // The repeat needs its own generator from the same seed, because the first call has
        // already moved its generator on.
        EXPECT_EQ(pairs, generateEmptyBankPalette(selectionOf({1, 3, 4, 8, 15}), second));
        ASSERT_EQ(pairs.size(), 5u);
        const std::set<int> selected = {1, 3, 4, 8, 15};
        for (const auto& [pad, chord] : pairs)
        {
            EXPECT_EQ(selected.count(pad), 1u);
            // Rebuilding the chord from its root and form, then syncing the label, must give an
            // equal chord. A generated chord thus carries nothing beyond those two values and the
            // label.
            Chord expected = ChordLibrary::makeChord(chord.rootPc, chord.formId);
            syncChordLabelToSymbol(expected);
            EXPECT_EQ(chord, expected);
            EXPECT_FALSE(std::string(fixedTextView(chord.label)).empty());
        }
    }
    PhraseRng rng(7);
    EXPECT_TRUE(generateEmptyBankPalette(selectionOf({}), rng).empty());
}

TEST(EmptyBankPalette, APlainMajorPaletteRepeatsRootsWithOtherForms)
{
    // Worked out by hand for the major flavour at colour level 0. The second round keeps to the
    // key but avoids every (root, form) and pitch-class set already used: A minor seventh would
    // repeat C6's notes, so A takes madd9; D prefers m6 over the suspended forms before it.
    const char* symbols[16] = {"",  "",      "m", "",   "m", "m", "dim", "6",
                               "6", "madd9", "6", "m6", "",  "7", "",    "7"};
    // With C as tonic the pads read C, G, Am, F, Dm, Em, Bdim, C6, G6, Amadd9, F6, Dm6, Bb, D7, Db
    // and Db7. The drawn tonic only moves this row as a whole, so the symbols hold for whichever
    // seed is found.
    PhraseRng rng(seedFor(major, 0));
    const Draws d = drawsOf(rng);
    const auto pairs = generateEmptyBankPalette(allPads(), rng);
    ASSERT_EQ(pairs.size(), 16u);
    for (std::size_t pad = 0; pad < 16; ++pad)
    {
        SCOPED_TRACE(testing::Message() << "pad " << pad);
        EXPECT_EQ(pairs[pad].second.rootPc, wrapPitchClass(d.tonic + kSlotDegrees[major][pad]));
        EXPECT_EQ(symbolOf(pairs[pad].second), symbols[pad]);
    }
}
