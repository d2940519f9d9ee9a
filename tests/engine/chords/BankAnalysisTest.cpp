/*
 * Checks analyzeBank(), which reads sixteen chord pads plus a selection and returns ranked scale
 * collections, ranked keys, a key confidence, role weights and form shares. Small builders make
 * the bank and the selection, and small readers cut the fixed-size result arrays down to their
 * used part, so that whole lists can be compared at once. Scores are relative: the best one is
 * scaled to 10000 and the others follow, rounded down. The expected numbers are worked out by hand
 * from per-chord points such as 500 for a tonic and 350 for a fifth degree, so changing one weight
 * moves several tests.
 */
#include "engine/chords/BankAnalysis.h"

#include "engine/chords/ChordLibrary.h"
#include "engine/chords/FormDescriptor.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

using namespace zavrin;
using ChordLibrary::makeChord;

namespace
{

using Bank = std::array<Chord, 16>;

short formOf(const char* symbol)
{
    // An unknown symbol is reported with EXPECT, because the fatal ASSERT macros cannot be used in
    // a function that returns a value. The caller then goes on with -1, the same id a chord
    // without a known form carries.
    const auto form = ChordLibrary::findForm(symbol);
    EXPECT_TRUE(form.has_value()) << symbol;
    return form.value_or(-1);
}

PadSelection<16> selectionOf(std::initializer_list<int> pads)
{
    // Pads must lie in 0 to 15; the index is not checked. The flags are written directly, so
    // recount() has to follow before the selection is used.
    PadSelection<16> selection;
    for (const int pad : pads)
        selection.selected[static_cast<std::size_t>(pad)] = true;
    selection.recount();
    return selection;
}

Bank bankOf(std::initializer_list<std::pair<int, Chord>> pads)
{
    // Pads that are not listed keep a default Chord, which the analysis treats as empty. If a pad
    // is listed twice, the later chord replaces the earlier one.
    Bank bank{};
    for (const auto& [pad, chord] : pads)
        bank[static_cast<std::size_t>(pad)] = chord;
    return bank;
}

std::vector<CollectionCandidate> collectionsOf(const BankAnalysis& a)
{
    // Copies only the used entries, so a comparison with an expected list fails on a wrong count
    // as well as on a wrong entry.
    return {a.collections.begin(), a.collections.begin() + a.collectionCount};
}

std::vector<TonalCandidate> candidatesOf(const BankAnalysis& a)
{
    return {a.candidates.begin(), a.candidates.begin() + a.candidateCount};
}

bool hasCollection(const BankAnalysis& a, ScaleCollection collection)
{
    const auto used = collectionsOf(a);
    // Root and score are ignored: one entry of this kind on whatever root is enough.
    return std::any_of(used.begin(), used.end(),
                       [&](const CollectionCandidate& c) { return c.collection == collection; });
}

// Form shares, in declaration order: triad, seventh, extended, sus, added tone, sixth, minor,
// major seventh, altered, symmetric.
std::vector<int> sharesOf(const BankAnalysis& a)
{
    // The shares do not add up to 10000, because one chord may count under several: a maj7 raises
    // both the seventh and the major seventh share.
    return {a.triadShare, a.seventhShare, a.extendedShare,     a.susShare,     a.addedToneShare,
            a.sixthShare, a.minorShare,   a.majorSeventhShare, a.alteredShare, a.symmetricShare};
}

// The analysis without the parts that read every pad regardless of selection and merging.
BankAnalysis tonalPartOf(BankAnalysis a)
{
    const BankAnalysis empty;
    // The argument is a copy, so the caller's result stays whole. Setting these fields to their
    // defaults lets == compare what remains: collections, keys, confidence and role weights.
    a.filledPadCount = 0;
    a.triadShare = empty.triadShare;
    a.seventhShare = empty.seventhShare;
    a.extendedShare = empty.extendedShare;
    a.susShare = empty.susShare;
    a.addedToneShare = empty.addedToneShare;
    a.sixthShare = empty.sixthShare;
    a.minorShare = empty.minorShare;
    a.majorSeventhShare = empty.majorSeventhShare;
    a.alteredShare = empty.alteredShare;
    a.symmetricShare = empty.symmetricShare;
    return a;
}

} // namespace

// Selecting pads that hold nothing must not matter either, so the last check repeats the
// comparison with three empty pads selected.
TEST(BankAnalysis, AnEmptyBankGivesTheEmptyResult)
{
    const BankAnalysis a = analyzeBank(Bank{}, selectionOf({}));
    EXPECT_EQ(a, BankAnalysis{});
    // All slots are checked, not just the used ones. An unused slot still says Diatonic or Major,
    // so only its -1 or the count tells it from a real entry.
    for (const CollectionCandidate& c : a.collections)
        EXPECT_EQ(c, (CollectionCandidate{ScaleCollection::Diatonic, -1, 0}));
    for (const TonalCandidate& c : a.candidates)
        EXPECT_EQ(c, (TonalCandidate{-1, TonalMode::Major, 0}));
    EXPECT_EQ(a.collectionCount, 0);
    EXPECT_EQ(a.candidateCount, 0);
    EXPECT_EQ(a.keyConfidence, 0);
    EXPECT_EQ(a.filledPadCount, 0);
    EXPECT_EQ(sharesOf(a), std::vector<int>(10, 0));
    EXPECT_EQ(analyzeBank(Bank{}, selectionOf({0, 5, 15})), BankAnalysis{});
}

TEST(BankAnalysis, AMajorTriadAloneReadsAsItsOwnKeyFirst)
{
    const Bank bank = bankOf({{3, makeChord(0, formOf(""))}});
    // With a single filled pad the selection must make no difference. Selecting it leaves no other
    // chord to outweigh it, and in the other round the selected pads 0 and 1 are empty.
    for (const bool selected : {false, true})
    {
        SCOPED_TRACE(selected ? "pad selected" : "pad not selected");
        const BankAnalysis a = analyzeBank(bank, selected ? selectionOf({3}) : selectionOf({0, 1}));
        // C, E and G all lie in the major scales on C, F and G, hence three equal best entries.
        // Entries with equal scores are expected by kind of collection and then by rising root.
        const std::vector<CollectionCandidate> collections = {
            {ScaleCollection::Diatonic, 0, 10000},    {ScaleCollection::Diatonic, 5, 10000},
            {ScaleCollection::Diatonic, 7, 10000},    {ScaleCollection::MelodicMinor, 5, 7000},
            {ScaleCollection::MelodicMinor, 7, 7000}, {ScaleCollection::HarmonicMinor, 4, 7000},
        };
        EXPECT_EQ(collectionsOf(a), collections);
        // C is the tonic in both C keys and earns 500. In the two F keys it is the fifth degree
        // and earns 350, and 350 / 500 gives 7000.
        const std::vector<TonalCandidate> keys = {
            {0, TonalMode::Major, 10000},
            {0, TonalMode::Mixolydian, 10000},
            {5, TonalMode::Major, 7000},
            {5, TonalMode::HarmonicMinor, 7000},
        };
        EXPECT_EQ(candidatesOf(a), keys);
        EXPECT_EQ(a.keyConfidence, 2941); // 500 of 500 + 500 + 350 + 350
        // The two C keys give the tonic role 500 each, and this sum of 1000 is scaled to 10000.
        // Each F key gives the dominant role 350 scaled by its own score of 0.7, which is 245;
        // together 490 of 1000, or 4900.
        const std::array<std::uint16_t, 6> roles = {10000, 0, 0, 4900, 0, 0};
        EXPECT_EQ(a.roleWeights, roles);
        EXPECT_EQ(sharesOf(a), (std::vector<int>{10000, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
        EXPECT_EQ(a.filledPadCount, 1);
    }
}

TEST(BankAnalysis, ADominantSeventhAlsoSpeaksForTheKeyItResolvesTo)
{
    const BankAnalysis a = analyzeBank(bankOf({{0, makeChord(7, formOf("7"))}}), selectionOf({}));
    // Scores are relative to the 500 points of G mixolydian: C major has 350 + 120 = 470, which
    // gives 9400, and 350 gives 7000.
    const std::vector<TonalCandidate> keys = {
        {7, TonalMode::Mixolydian, 10000},   // tonic: 500
        {0, TonalMode::Major, 9400},         // fifth degree 350 and the resolution 120
        {0, TonalMode::HarmonicMinor, 7000}, // the minor key alone would have only the resolution's 120
        {0, TonalMode::MelodicMinor, 7000},
    };
    EXPECT_EQ(candidatesOf(a), keys);
    // The best key's part of all listed points: 500 / (500 + 470 + 350 + 350) = 0.2994.
    EXPECT_EQ(a.keyConfidence, 2994);
    // Dominant: 329 + 245 + 245 under the three keys on C; tonic: 500 under G mixolydian.
    const std::array<std::uint16_t, 6> roles = {6105, 0, 0, 10000, 0, 0};
    // The dominant sum of 819 is the largest and becomes 10000, so the tonic's 500 becomes 500 /
    // 819 = 0.6105. The 329 is 350 scaled by C major's score of 0.94.
    EXPECT_EQ(a.roleWeights, roles);
    EXPECT_EQ(sharesOf(a), (std::vector<int>{0, 10000, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(BankAnalysis, LeadingToneChordsWeighMostOnTheSeventhDegree)
{
    const BankAnalysis a = analyzeBank(bankOf({{0, makeChord(11, formOf("dim"))}}), selectionOf({}));
    ASSERT_GE(a.candidateCount, 1);
    EXPECT_EQ(a.candidates[0], (TonalCandidate{0, TonalMode::Major, 10000}));
    // B diminished is the second degree of A minor, weighed 150 against 300 for C major.
    for (const TonalCandidate& key : candidatesOf(a))
        EXPECT_FALSE(key.tonic == 9 && key.mode == TonalMode::Minor);
}

// When several chords share a root, one survivor speaks for it in the keys. The heavier chord
// wins, then the one with more pitch classes, then the one on the lower pad. The form shares and
// the pad count still see every chord here.
TEST(BankAnalysis, OneChordPerRootTakesPartInTheKeys)
{
    const short major = formOf("");
    const short maj7 = formOf("maj7");
    const Chord triad = makeChord(0, major);
    const Chord seventh = makeChord(0, maj7);
    const BankAnalysis triadAlone = analyzeBank(bankOf({{0, triad}}), selectionOf({}));

    // Equal weights: the chord with more pitch classes survives.
    const BankAnalysis both = analyzeBank(bankOf({{0, triad}, {1, seventh}}), selectionOf({}));
    // The B in Cmaj7 rules out C mixolydian and both F keys that the plain triad allowed, so C
    // major stands alone and takes the full confidence.
    EXPECT_EQ(candidatesOf(both), (std::vector<TonalCandidate>{{0, TonalMode::Major, 10000}}));
    EXPECT_EQ(both.keyConfidence, 10000);
    EXPECT_EQ(both.filledPadCount, 2);

    // The selected seventh weighs 3500 against 10000: the triad survives, and only the form
    // shares still see both chords.
    const BankAnalysis seventhSelected = analyzeBank(bankOf({{0, triad}, {1, seventh}}), selectionOf({1}));
    EXPECT_EQ(tonalPartOf(seventhSelected), tonalPartOf(triadAlone));
    EXPECT_EQ(seventhSelected.filledPadCount, 2);
    // Two different chords, so each counts for half: the triad for one share, the maj7 for the
    // seventh and major seventh shares.
    EXPECT_EQ(sharesOf(seventhSelected), (std::vector<int>{5000, 5000, 0, 0, 0, 0, 0, 5000, 0, 0}));

    // Equal weight and size: the earlier pad wins.
    const BankAnalysis majorMinor =
        analyzeBank(bankOf({{0, triad}, {1, makeChord(0, formOf("m"))}}), selectionOf({}));
    EXPECT_EQ(tonalPartOf(majorMinor), tonalPartOf(triadAlone));
    // Both chords are triads, and one of the two is minor.
    EXPECT_EQ(sharesOf(majorMinor), (std::vector<int>{10000, 0, 0, 0, 0, 0, 5000, 0, 0, 0}));
}

// Follows the score of G major, which is second to C major in this bank. Unselected it has 750
// points against 850, giving 8823. With the G pad selected, its chord counts at 0.35, so G major
// has 175 + 250 = 425 against 622, giving 6832.
TEST(BankAnalysis, SelectedPadsWeighLessWhileOtherPadsAreFilled)
{
    const Bank bank = bankOf({{0, makeChord(0, formOf(""))}, {1, makeChord(7, formOf(""))}});
    const auto gMajorScore = [](const BankAnalysis& a)
    {
        for (const TonalCandidate& key : candidatesOf(a))
            if (key.tonic == 7 && key.mode == TonalMode::Major)
                return static_cast<int>(key.score);
        // No real score is negative, so a missing G major fails the comparison instead of passing
        // for a low score.
        return -1;
    };
    // C major: 500 + 350 for G; G major: 500 + 250 for C.
    EXPECT_EQ(gMajorScore(analyzeBank(bank, selectionOf({}))), 8823);
    // With G selected, G counts 3500: C major 500 + 122, G major 175 + 250.
    EXPECT_EQ(gMajorScore(analyzeBank(bank, selectionOf({1}))), 6832);
    // With every filled pad selected, nothing is about to stay, so all weigh the same again.
    EXPECT_EQ(analyzeBank(bank, selectionOf({0, 1, 9})), analyzeBank(bank, selectionOf({})));
}

TEST(BankAnalysis, UntrustedChordsCountForCollectionsOnly)
{
    Chord captured = makeChord(0, formOf(""));
    // Root and form are taken away while the three notes and their count stay, so the analysis has
    // only the sounding pitches to go by.
    captured.formId = -1;
    captured.rootPc = -1;
    captured.captured = true;
    // Voiced from E: the notes are read as pitch classes from C, whatever the voicing.
    captured.notes = {64, 67, 72, 0, 0, 0};

    const BankAnalysis a = analyzeBank(bankOf({{5, captured}}), selectionOf({}));
    const BankAnalysis trusted = analyzeBank(bankOf({{5, makeChord(0, formOf(""))}}), selectionOf({}));
    EXPECT_EQ(collectionsOf(a), collectionsOf(trusted));
    EXPECT_EQ(a.candidateCount, 0);
    EXPECT_EQ(a.keyConfidence, 0);
    EXPECT_EQ(a.roleWeights, (std::array<std::uint16_t, 6>{}));
    // The minor share is 0 here too, not the undecided 5000 it takes when there are recognised
    // chords but none with a third.
    EXPECT_EQ(sharesOf(a), std::vector<int>(10, 0));
    EXPECT_EQ(a.filledPadCount, 1);

    // A cluster fits no collection at all.
    Chord cluster;
    cluster.notes = {60, 61, 62, 63, 0, 0};
    // The count must be set by hand, since it says how many of the six note places are in use.
    cluster.count = 4;
    const BankAnalysis none = analyzeBank(bankOf({{0, cluster}}), selectionOf({}));
    EXPECT_EQ(none.collectionCount, 0);
    EXPECT_EQ(none.candidateCount, 0);
    EXPECT_EQ(none.filledPadCount, 1);
}

// Two chords with the same pitch classes count once, whatever their octave. Each share is the
// number of matching sets divided by the number of different sets, rounded down.
TEST(BankAnalysis, FormSharesCountEachPitchClassSetOnce)
{
    const Chord c = makeChord(0, formOf(""));
    Chord cHigher = c;
    // Moves every note up an octave, which changes the pitches but not the pitch classes.
    for (int i = 0; i < cHigher.count; ++i)
        cHigher.notes[static_cast<std::size_t>(i)] =
            static_cast<std::int8_t>(cHigher.notes[static_cast<std::size_t>(i)] + 12);
    const short maj9 = formOf("maj9");

    struct Case
    {
        const char* name;
        Bank bank;
        std::vector<int> shares;
    };
    // In the first case the two C triads merge, leaving two sets and shares of 5000. In the second
    // the four-note maj9 lacks a pitch class of the five-note one, so both count beside the triad:
    // two of three is 6666 and one of three is 3333.
    const Case cases[] = {
        {"the same triad in two octaves and a minor seventh",
         bankOf({{0, c}, {1, cHigher}, {2, makeChord(9, formOf("m7"))}}),
         {5000, 5000, 0, 0, 0, 0, 5000, 0, 0, 0}},
        {"one form voiced with four and five notes",
         bankOf({{0, makeChord(0, maj9, false, 4)}, {1, makeChord(0, maj9, false, 5)}, {2, c}}),
         {3333, 6666, 6666, 0, 0, 0, 0, 6666, 0, 0}},
        {"no tertian chord leaves the minor share undecided",
         bankOf({{0, makeChord(0, formOf("sus4"))}, {1, makeChord(2, formOf("5"))}}),
         {0, 0, 0, 5000, 0, 0, 5000, 0, 0, 0}},
        {"colours",
         bankOf({{0, makeChord(0, formOf("7alt"))},
                 {1, makeChord(4, formOf("dim7"))},
                 {2, makeChord(5, formOf("add9"))},
                 {3, makeChord(7, formOf("6"))}}),
         {0, 2500, 2500, 0, 2500, 5000, 2500, 0, 2500, 2500}},
    };
    for (const Case& cs : cases)
    {
        SCOPED_TRACE(cs.name);
        // Pad 0 is selected in each case to show that the selection does not change the shares.
        EXPECT_EQ(sharesOf(analyzeBank(cs.bank, selectionOf({0}))), cs.shares);
    }
}

// A symmetric scale is accepted only if some chord is altered enough to suggest it or the
// recognised chords stand on more than one root. Captured copies supply the notes without
// supplying either reason.
TEST(BankAnalysis, SymmetricCollectionsNeedColourOrMoreThanOneRoot)
{
    struct Case
    {
        const char* name;
        Bank bank;
        ScaleCollection collection;
        bool expected;
    };
    // Three augmented dominants on one whole-tone scale.
    const short augmentedSeventh = formOf("7#5");
    // Together the three chords give C, D, E, F sharp, G sharp and B flat, the whole scale with no
    // foreign note, so only colour and roots decide between the cases.
    const Chord c7 = makeChord(0, augmentedSeventh);
    const Chord d7 = makeChord(2, augmentedSeventh);
    const Chord e7 = makeChord(4, augmentedSeventh);
    const auto capturedCopy = [](Chord chord)
    {
        chord.rootPc = -1;
        chord.formId = -1;
        chord.captured = true;
        return chord;
    };

    const Case cases[] = {
        {"plain chords on one root",
         bankOf({{0, makeChord(0, formOf(""))},
                 {1, makeChord(0, formOf("7"))},
                 {2, makeChord(0, formOf("m6"))},
                 {3, makeChord(0, formOf("sus2"))}}),
         ScaleCollection::WholeTone, false},
        {"altered dominants on three roots", bankOf({{0, c7}, {1, d7}, {2, e7}}), ScaleCollection::WholeTone,
         true},
        {"one altered dominant gives colour on a single root",
         bankOf({{0, c7}, {1, capturedCopy(d7)}, {2, capturedCopy(e7)}}), ScaleCollection::WholeTone, true},
        {"captured chords have neither colour nor root",
         bankOf({{0, capturedCopy(c7)}, {1, capturedCopy(d7)}, {2, capturedCopy(e7)}}),
         ScaleCollection::WholeTone, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const BankAnalysis a = analyzeBank(c.bank, selectionOf({}));
        EXPECT_EQ(hasCollection(a, c.collection), c.expected);
        // The other symmetric collections are checked only where none may appear; the positive
        // cases say nothing about them.
        if (!c.expected)
        {
            EXPECT_FALSE(hasCollection(a, ScaleCollection::Octatonic));
            EXPECT_FALSE(hasCollection(a, ScaleCollection::Hexatonic));
        }
    }
}

TEST(BankAnalysis, TheDefaultStartingBankReadsAsCMajor)
{
    // A full diatonic bank: the key must come out on top with every role weighed.
    Bank bank{};
    const char* names[] = {"C", "Dm", "Em", "F", "G", "Am", "Bdim", "G7"};
    for (int i = 0; i < 8; ++i)
    {
        const auto id = ChordLibrary::parseChordName(names[i]);
        // Stops the test here, because id is dereferenced just below and an empty optional must
        // not be.
        ASSERT_TRUE(id.has_value()) << names[i];
        bank[static_cast<std::size_t>(i)] = makeChord(id->rootPc, id->formId);
    }
    const BankAnalysis a = analyzeBank(bank, selectionOf({}));
    ASSERT_GE(a.candidateCount, 1);
    EXPECT_EQ(a.candidates[0], (TonalCandidate{0, TonalMode::Major, 10000}));
    EXPECT_GE(a.collectionCount, 1);
    EXPECT_EQ(a.collections[0], (CollectionCandidate{ScaleCollection::Diatonic, 0, 10000}));
    // Every chord note belongs to C major, so nothing may be counted as lying outside the key.
    EXPECT_EQ(a.roleWeights[static_cast<std::size_t>(HarmonicRole::Outside)], 0);
    for (const HarmonicRole role : {HarmonicRole::Tonic, HarmonicRole::TonicRelative,
                                    HarmonicRole::Predominant, HarmonicRole::Dominant, HarmonicRole::Other})
        EXPECT_GT(a.roleWeights[static_cast<std::size_t>(role)], 0);
    EXPECT_EQ(a.filledPadCount, 8);
}

TEST(BankAnalysis, AllocatesNothingOnceTheTablesExist)
{
    Bank bank{};
    const char* names[] = {"C", "Am7", "Fmaj7", "G7", "E7b9", "Bm7b5", "Caug", "Dsus4"};
    for (int i = 0; i < 8; ++i)
    {
        const auto id = ChordLibrary::parseChordName(names[i]);
        ASSERT_TRUE(id.has_value()) << names[i];
        bank[static_cast<std::size_t>(i)] = makeChord(id->rootPc, id->formId);
    }
    const PadSelection<16> selection = selectionOf({1, 9});
    // The first call may allocate while it builds its tables. It has to come before the scope
    // opens, as do the name parsing and the bank, so that only the repeated analysis is counted.
    const BankAnalysis warm = analyzeBank(bank, selection);

    zavrin::test::AllocationScope scope;
    const BankAnalysis again = analyzeBank(bank, selection);
    EXPECT_EQ(scope.count(), 0);
    EXPECT_EQ(again, warm);
}
