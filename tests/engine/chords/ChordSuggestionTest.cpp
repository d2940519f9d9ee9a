/*
 * Checks how chords are proposed for the pads of a sixteen-pad bank, from whether a request is
 * possible at all down to the weights of a single random draw. Small builders turn chord names,
 * pad numbers and note lists into banks and selections. analyzeBank condenses a bank and a
 * selection into keys, collections and style shares, which the plausibility, grammar and per-pad
 * functions then take together with the bank. Randomness comes from a seeded generator passed by
 * reference, and several tests compare its state afterwards, so the number of draws is part of the
 * expected behaviour as well as the chords.
 */
#include "engine/chords/ChordSuggestion.h"

#include "engine/chords/ChordLibrary.h"
#include "engine/chords/EmptyBankPalette.h"
#include "engine/chords/FormDescriptor.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <string>

using namespace zavrin;
using ChordLibrary::makeChord;

namespace
{

using Bank = std::array<Chord, 16>;

// An unknown symbol records a failure and yields -1 instead of reading an empty optional. EXPECT
// is used because the fatal ASSERT macros work only in functions returning void.
short formOf(const char* symbol)
{
    const auto form = ChordLibrary::findForm(symbol);
    EXPECT_TRUE(form.has_value()) << symbol;
    return form.value_or(-1);
}

// A name that does not parse fails the test and gives an id with both parts -1, which lies outside
// the catalogue.
ChordId idOf(const char* name)
{
    const auto id = ChordLibrary::parseChordName(name);
    EXPECT_TRUE(id.has_value()) << name;
    return id.value_or(ChordId{-1, -1});
}

// Just the root and form are passed on, so a slash bass in the name would not reach the chord.
Chord chordOf(const char* name)
{
    const ChordId id = idOf(name);
    return makeChord(id.rootPc, id.formId);
}

// Pads must lie in 0 to 15, since a negative number would turn into a huge index. Naming a pad
// twice does no harm because it sets the same flag again.
PadSelection<16> selectionOf(std::initializer_list<int> pads)
{
    PadSelection<16> selection;
    for (const int pad : pads)
        selection.selected[static_cast<std::size_t>(pad)] = true;
    // The flags are written directly, so the stored count has to be brought in line with them
    // before the selection is used.
    selection.recount();
    return selection;
}

// Both ends are included: 1 to 15 selects fifteen pads and leaves pad 0 alone.
PadSelection<16> padsFrom(int first, int last)
{
    PadSelection<16> selection;
    for (int pad = first; pad <= last; ++pad)
        selection.selected[static_cast<std::size_t>(pad)] = true;
    selection.recount();
    return selection;
}

// Pads that are not listed stay default chords, which is what an empty pad is. If a pad is listed
// twice, the later chord replaces the earlier one.
Bank bankOf(std::initializer_list<std::pair<int, const char*>> pads)
{
    Bank bank{};
    for (const auto& [pad, name] : pads)
        bank[static_cast<std::size_t>(pad)] = chordOf(name);
    return bank;
}

// Notes are stored in the order given, without sorting, and there is room for six. Root and form
// keep their default of -1, so the chord has notes but no name or identity.
Chord capturedFrom(std::initializer_list<int> notes)
{
    Chord chord;
    for (const int note : notes)
        chord.notes[static_cast<std::size_t>(chord.count++)] = static_cast<std::int8_t>(note);
    chord.captured = true;
    return chord;
}

// The third value is the same for every key built here, so cases differ in tonic and mode alone.
TonalCandidate key(int tonic, TonalMode mode)
{
    return TonalCandidate{static_cast<std::int8_t>(tonic), mode, 10000};
}

} // namespace

TEST(ChordSuggestion, SuggestIsAvailableWithASelectionOrOnAnEmptyBank)
{
    struct Case
    {
        const char* name;
        Bank bank;
        PadSelection<16> selection;
        bool expected;
    };
    // On a bank with chords, what counts is that something is selected, not what the selected pad
    // holds: pad 9 is empty and still enables the request.
    const Case cases[] = {
        {"chords and no selection", bankOf({{3, "Am"}}), selectionOf({}), false},
        {"chords and a selection", bankOf({{3, "Am"}}), selectionOf({3}), true},
        {"an empty pad selected beside chords", bankOf({{3, "Am"}}), selectionOf({9}), true},
        {"empty bank and no selection", Bank{}, selectionOf({}), true},
        {"empty bank and a selection", Bank{}, selectionOf({0, 1}), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(canSuggest(c.bank, c.selection), c.expected);
    }
}

TEST(ChordSuggestion, AnEmptyBankGetsAPalette)
{
    for (std::uint64_t seed = 1; seed <= 5; ++seed)
    {
        SCOPED_TRACE(seed);
        PhraseRng rng(seed);
        PhraseRng paletteRng(seed);
        // With nothing selected, an empty bank is treated as if all sixteen pads were, so the
        // expected palette is built from a full selection.
        PadSelection<16> all;
        all.selected.fill(true);
        all.recount();
        const auto pairs = suggestChords(Bank{}, selectionOf({}), rng);
        EXPECT_EQ(pairs, generateEmptyBankPalette(all, paletteRng));
        // A lower bound instead of sixteen, so a palette may leave some pads unfilled.
        EXPECT_GE(pairs.size(), 12u);
        // Equal states show that suggestChords hands its generator to the palette without any draw
        // of its own.
        EXPECT_EQ(rng, paletteRng);

        // Fresh generators, because the pair above has already moved on from the seed.
        PhraseRng selectedRng(seed);
        PhraseRng selectedPaletteRng(seed);
        EXPECT_EQ(suggestChords(Bank{}, selectionOf({4, 6}), selectedRng),
                  generateEmptyBankPalette(selectionOf({4, 6}), selectedPaletteRng));
    }
}

TEST(ChordSuggestion, NothingIsSuggestedWithoutASelectionOnABankWithChords)
{
    PhraseRng rng(11);
    // The copy proves that the refusal comes before any draw. Otherwise a request that changes
    // nothing would still alter later random results.
    const PhraseRng before = rng;
    EXPECT_TRUE(suggestChords(bankOf({{0, "C"}, {5, "G7"}}), selectionOf({}), rng).empty());
    EXPECT_EQ(rng, before);
}

TEST(ChordSuggestion, TheSameSeedGivesTheSameSuggestions)
{
    const Bank bank = bankOf({{0, "C"}, {1, "Am"}, {2, "F"}, {3, "G7"}});
    const PadSelection<16> selection = selectionOf({1, 4, 5, 6, 7, 12});
    std::set<std::string> distinct;
    for (std::uint64_t seed = 1; seed <= 12; ++seed)
    {
        SCOPED_TRACE(seed);
        PhraseRng a(seed);
        PhraseRng b(seed);
        const auto first = suggestChords(bank, selection, a);
        EXPECT_EQ(first, suggestChords(bank, selection, b));
        EXPECT_EQ(a, b);
        // Pad numbers and names are joined into one text per seed, such as "4:Dm7 ", so the set
        // can count different outcomes.
        std::string names;
        for (const auto& [pad, chord] : first)
            names += std::to_string(pad) + ":" + std::string(fixedTextView(chord.name)) + " ";
        distinct.insert(names);
    }
    // Without this check, code that ignored the seed and returned a constant answer would pass the
    // comparisons above.
    EXPECT_GT(distinct.size(), 1u) << "different seeds should give different suggestions";
}

TEST(ChordSuggestion, SuggestionsNeverRepeatAPitchClassSetOfTheBank)
{
    const Chord cMajor = chordOf("C");
    struct Case
    {
        const char* name;
        PadSelection<16> selection;
    };
    // The first case keeps C major on pad 0 and fills the rest. The other two replace pad 0 as
    // well, which changes which pitch-class sets are still taken.
    const Case cases[] = {
        {"every other pad", padsFrom(1, 15)},
        {"the C major pad too", padsFrom(0, 7)},
        {"a few pads", selectionOf({0, 3, 9})},
    };
    for (const Case& c : cases)
        for (std::uint64_t seed = 1; seed <= 12; ++seed)
        {
            SCOPED_TRACE(testing::Message() << c.name << ", seed " << seed);
            Bank bank{};
            bank[0] = cMajor;
            PhraseRng rng(seed);
            const auto pairs = suggestChords(bank, c.selection, rng);
            // With a C chord to go by, every selected pad must receive a suggestion.
            EXPECT_EQ(static_cast<int>(pairs.size()), c.selection.count);

            // What stays on the bank and every suggestion hold distinct pitch-class sets; a
            // replaced pad never gets its own chord back.
            std::set<std::uint16_t> masks;
            // C major counts as taken only while its pad stays. Once pad 0 is selected, its chord
            // leaves the bank.
            if (!c.selection.selected[0])
                masks.insert(chordPitchClassMask(cMajor));
            int previousPad = -1;
            for (const auto& [pad, chord] : pairs)
            {
                SCOPED_TRACE(testing::Message() << "pad " << pad);
                EXPECT_TRUE(c.selection.selected[static_cast<std::size_t>(pad)]);
                // Pairs come in rising pad order with no pad twice.
                EXPECT_GT(pad, previousPad);
                previousPad = pad;
                // When pad 0 is being replaced, another pad may take over C major, so the ban then
                // applies to pad 0 alone.
                if (!c.selection.selected[0] || pad == 0)
                {
                    EXPECT_FALSE(chord.rootPc == 0 && chord.formId == cMajor.formId);
                    EXPECT_NE(chordPitchClassMask(chord), chordPitchClassMask(cMajor));
                }
                // insert reports false for a mask already in the set, so this catches a repeat of
                // a kept chord as well as of an earlier suggestion.
                EXPECT_TRUE(masks.insert(chordPitchClassMask(chord)).second);
                EXPECT_TRUE(hasTrustedChordIdentity(chord));
            }
        }
}

TEST(ChordSuggestion, BoldPicksStayWithinOnePerFourSelectedPads)
{
    // Every suggested pad is empty here, so a pick is bold exactly when it lies outside the main
    // key and outside the bank's style.
    const Bank bank = bankOf({{0, "C"}});
    const BankAnalysis analysis = analyzeBank(bank, selectionOf({}));
    ASSERT_GT(analysis.candidateCount, 0);
    // Recomputes boldness from the outside, using the first candidate as the main key. The share
    // limits are strict, so a seventh chord is not in style when the share is exactly 5000.
    const auto isBold = [&](const Chord& chord)
    {
        const FormDescriptor& d = descriptorFor(chord.formId);
        const bool inStyle = (d.seventh && analysis.seventhShare > 5000) ||
                             (d.suspended && analysis.susShare > 3333) ||
                             (d.addedTone && analysis.addedToneShare > 3333);
        return !fitsTonalContext(ChordId{chord.rootPc, chord.formId}, analysis.candidates[0]) && !inStyle;
    };

    bool budgetReached = false;
    for (const int count : {1, 4, 5, 8, 12, 15})
    {
        // One bold pick per four pads, rounded up: 1 and 4 pads allow one, 5 and 8 allow two, 12
        // allows three and 15 allows four.
        const int budget = (count + 3) / 4;
        for (std::uint64_t seed = 1; seed <= 30; ++seed)
        {
            SCOPED_TRACE(testing::Message() << count << " pads, seed " << seed);
            PhraseRng rng(seed);
            // Starts at pad 1 so that the C chord on pad 0 stays and the analysis above remains
            // valid for every run.
            const auto pairs = suggestChords(bank, padsFrom(1, count), rng);
            int bold = 0;
            for (const auto& entry : pairs)
                bold += isBold(entry.second) ? 1 : 0;
            EXPECT_LE(bold, budget);
            // Budgets of one are left out because a single bold pick would not show that drawing
            // continues. One seed that uses up a larger budget is enough.
            budgetReached = budgetReached || (budget >= 2 && bold == budget);
        }
    }
    EXPECT_TRUE(budgetReached) << "bold picks should be drawn while the budget lasts";
}

TEST(ChordSuggestion, TheBoldLaneIsOnlyUsedWhenAllowed)
{
    const Bank bank = bankOf({{0, "C"}, {1, "Dm"}, {5, "G"}});
    const BankAnalysis analysis = analyzeBank(bank, selectionOf({1, 9}));
    bool boldSeen = false;
    // Pad 1 replaces the Dm there and pad 9 is empty, so both kinds of pad are covered.
    for (const int pad : {1, 9})
        for (std::uint64_t seed = 1; seed <= 60; ++seed)
        {
            SCOPED_TRACE(testing::Message() << "pad " << pad << ", seed " << seed);
            PhraseRng withBold(seed);
            const auto allowed = generateForPad(pad, bank, analysis, true, withBold);
            ASSERT_TRUE(allowed.has_value());
            boldSeen = boldSeen || allowed->lastLane;
            // Starts from the same seed as the run above, which leaves the permission flag as the
            // one difference between the two calls.
            PhraseRng withoutBold(seed);
            const auto held = generateForPad(pad, bank, analysis, false, withoutBold);
            ASSERT_TRUE(held.has_value());
            EXPECT_FALSE(held->lastLane);
        }
    // Needed because the check on the held-back runs would mean nothing if the last lane were
    // never reached even when allowed.
    EXPECT_TRUE(boldSeen);
}

TEST(ChordSuggestion, APadKeepsItsSettingsAndRootlessVoicing)
{
    Chord pad = chordOf("Am7");
    // Every setting is moved off its default, so a suggestion that started from a blank chord
    // would be noticed.
    pad.spelling = ChordSpelling::flats;
    pad.shape = ChordVoicingShape::drop2;
    pad.inversion = 1;
    pad.inversionBasis = 4;
    Chord rootless = makeChord(0, formOf("maj7"), true);
    // The flag is set here by hand, next to notes that were already built without the root.
    rootless.noRoot = true;
    Bank bank = bankOf({{0, "C"}, {2, "F"}});
    bank[1] = pad;
    bank[3] = rootless;
    for (std::uint64_t seed = 1; seed <= 10; ++seed)
    {
        SCOPED_TRACE(seed);
        PhraseRng rng(seed);
        const auto pairs = suggestChords(bank, selectionOf({1, 3}), rng);
        // Fatal because both entries are indexed below. Rising pad order makes the first one pad 1
        // and the second pad 3.
        ASSERT_EQ(pairs.size(), 2u);
        const Chord& first = pairs[0].second;
        EXPECT_EQ(first.spelling, ChordSpelling::flats);
        EXPECT_EQ(first.shape, ChordVoicingShape::drop2);
        EXPECT_EQ(first.inversion, 1);
        EXPECT_EQ(first.inversionBasis, 4);
        const Chord& second = pairs[1].second;
        EXPECT_TRUE(second.noRoot);
        // Rebuilding the suggested root and form without its root and comparing the notes shows
        // that the root is really absent, not merely flagged as absent.
        EXPECT_EQ(chordPitchClassMask(second),
                  chordPitchClassMask(makeChord(second.rootPc, second.formId, true)));
    }
}

TEST(ChordSuggestion, NoPairWhenNothingInTheBankExplainsACandidate)
{
    // A captured cluster fits no collection and has no trusted identity: no key, no collection.
    const Bank bank = []
    {
        Bank b{};
        b[0] = capturedFrom({60, 61, 62, 63});
        return b;
    }();
    const BankAnalysis analysis = analyzeBank(bank, selectionOf({1, 2}));
    ASSERT_EQ(analysis.candidateCount, 0);
    ASSERT_EQ(analysis.collectionCount, 0);
    PhraseRng rng(3);
    const PhraseRng before = rng;
    // The request also covers pad 0, so replacing the cluster itself has to fail just like filling
    // the empty pads 1 and 2.
    EXPECT_TRUE(suggestChords(bank, selectionOf({0, 1, 2}), rng).empty());
    EXPECT_EQ(rng, before);
}

TEST(ChordSuggestion, PadsOutsideTheGridGetNothing)
{
    const Bank bank = bankOf({{0, "C"}});
    const BankAnalysis analysis = analyzeBank(bank, selectionOf({}));
    // The nearest number on either side of the valid range 0 to 15, and one far beyond it.
    for (const int pad : {-1, 16, 1000})
    {
        SCOPED_TRACE(pad);
        PhraseRng rng(5);
        const PhraseRng before = rng;
        EXPECT_FALSE(generateForPad(pad, bank, analysis, true, rng).has_value());
        EXPECT_EQ(rng, before);
    }
}

TEST(ChordSuggestion, PickWeightsSquareTheScoresAndHalveNearTwins)
{
    struct Case
    {
        const char* name;
        ChordId a;
        std::int64_t scoreA;
        ChordId b;
        std::int64_t scoreB;
        PickWeights expected;
    };
    // Expected values are first weight, second weight and whether the second was halved. G7 and G9
    // share root and category, so 20 squared is 400 and becomes 200, while the first keeps 30
    // squared, 900. For C and C6 the second weight is 9 halved, which integer division makes 4.
    // Sharing just the root or just the category changes nothing.
    const Case cases[] = {
        {"a zero score never wins", idOf("Am"), 10, idOf("F"), 0, {100, 0, false}},
        {"two zero scores", idOf("Am"), 0, idOf("F"), 0, {0, 0, false}},
        {"two dominants on G", idOf("G7"), 30, idOf("G9"), 20, {900, 200, true}},
        {"same root, other category", idOf("G"), 30, idOf("G7"), 20, {900, 400, false}},
        {"same category, other root", idOf("D7"), 30, idOf("G7"), 20, {900, 400, false}},
        {"an odd square rounds down", idOf("C"), 1, idOf("C6"), 3, {1, 4, true}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const PickWeights w = suggestPickWeights(c.a, c.scoreA, c.b, c.scoreB);
        EXPECT_EQ(w.first, c.expected.first);
        EXPECT_EQ(w.second, c.expected.second);
        EXPECT_EQ(w.halved, c.expected.halved);
    }
}

TEST(ChordSuggestion, GrammarLicensesResolutionsAndSemitoneApproaches)
{
    Bank bank{};
    bank[0] = chordOf("C");
    const BankAnalysis withKeys = analyzeBank(bank, selectionOf({}));
    ASSERT_GT(withKeys.candidateCount, 0);
    // The approach cases below are measured from C, so another main key would make their
    // expectations meaningless.
    ASSERT_EQ(withKeys.candidates[0].tonic, 0);
    // A default analysis has no keys, which separates rules that need a tonic from those that just
    // need a target chord on the bank.
    const BankAnalysis noKeys;

    struct Case
    {
        const char* chord;
        const BankAnalysis* analysis;
        int pad;
        bool licensed;
    };
    // A dominant looks for the root a fourth up: G7 gives 7 + 5 = 12, so 0, the C on the bank,
    // while A7 gives 14, so 2, a D that is not there. Diminished chords look one semitone up: B,
    // 11, leads to 0 and C#, 1, leads to 2. Approaches compare with the tonic instead: Db is 0 + 1
    // and Bb is 0 - 2, so 10.
    const Case cases[] = {
        {"G7", &withKeys, 3, true},      // resolves to C
        {"G7", &noKeys, 3, true},        // needs only the C chord
        {"G7", &withKeys, 0, false},     // the C chord is on the pad being replaced
        {"Bdim", &withKeys, 3, true},    // leading tone to C
        {"Bm7b5", &noKeys, 3, true},     //
        {"Bdim7", &withKeys, 3, true},   //
        {"Db", &withKeys, 3, true},      // a semitone above the tonic
        {"Dbmaj7", &withKeys, 3, true},  //
        {"Db7", &withKeys, 3, true},     //
        {"Bb7", &withKeys, 3, true},     // a whole tone below the tonic
        {"Db", &noKeys, 3, false},       // approaches need a key
        {"Db7", &noKeys, 3, false},      //
        {"D", &withKeys, 3, false},      //
        {"Dbm", &withKeys, 3, false},    // minor chords are never licensed
        {"Dbsus4", &withKeys, 3, false}, //
        {"A7", &withKeys, 3, false},     //
        {"C#dim", &withKeys, 3, false},  // would lead to D
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.chord << " on pad " << c.pad << (c.analysis == &noKeys ? " without keys" : ""));
        EXPECT_EQ(licensedByGrammar(idOf(c.chord), bank, *c.analysis, c.pad), c.licensed);
    }
}

TEST(ChordSuggestion, OnlyTrustedChordsOnOtherPadsProvideARoot)
{
    Bank bank{};
    bank[2] = chordOf("F");
    Chord changed = chordOf("G");
    // One note moves up a semitone while root, form and name still say G, so the chord loses its
    // trusted identity without looking different by name.
    changed.notes[0] = static_cast<std::int8_t>(changed.notes[0] + 1);
    bank[5] = changed;
    // The last argument is the pad to leave out of the lookup, and -1 leaves out none. F is on pad
    // 2 alone, so leaving out pad 2 makes the root disappear.
    EXPECT_TRUE(workingBankHasRoot(bank, 5, 0));
    EXPECT_TRUE(workingBankHasRoot(bank, 5, -1));
    EXPECT_FALSE(workingBankHasRoot(bank, 5, 2));
    EXPECT_FALSE(workingBankHasRoot(bank, 7, 0)); // G's notes no longer match its name
    EXPECT_FALSE(workingBankHasRoot(bank, 0, 0));
}

TEST(ChordSuggestion, ReferenceMasksComeFromTheFormOrTheLowestNotes)
{
    // Bit n stands for pitch class n, so {0, 4, 7} becomes 1 + 16 + 128 = 145.
    const auto maskOf = [](std::initializer_list<int> pcs)
    {
        std::uint16_t mask = 0;
        for (const int pc : pcs)
            mask = static_cast<std::uint16_t>(mask | (1u << pc));
        return mask;
    };
    // Built with six notes on purpose. The four-note form expected below is B, F, E and A, without
    // the root G.
    Chord thirteenth = makeChord(7, formOf("13"), false, 6);
    // In rising order the notes are 60, 64, 67, 71 and 74, so the four lowest drop 74, the D.
    // Taking the first four as stored would drop 67, the G, instead.
    Chord capturedCMaj9 = capturedFrom({71, 60, 74, 64, 67}); // unsorted: C E G B D
    Chord rootless = makeChord(0, formOf("maj9"), true);
    rootless.noRoot = true;
    Chord stale = chordOf("Am");
    // Just the form number is replaced. The notes still spell Am, which gives the fallback
    // something to work from.
    stale.formId = 60;

    struct Case
    {
        const char* name;
        Chord chord;
        std::uint16_t expected;
    };
    const Case cases[] = {
        {"a library chord is rebuilt with four notes", thirteenth, maskOf({11, 5, 4, 9})},
        {"a captured chord keeps its four lowest notes", capturedCMaj9, maskOf({0, 4, 7, 11})},
        {"a form beyond the catalogue falls back to the notes", stale, chordPitchClassMask(chordOf("Am"))},
        {"a rootless chord stays rootless", rootless,
         chordPitchClassMask(makeChord(0, formOf("maj9"), true))},
        {"an empty chord", Chord{}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(suggestionReferenceMask(c.chord), c.expected);
    }
}

TEST(ChordSuggestion, RolesFollowTheDegreeUnderTheKey)
{
    struct Case
    {
        const char* chord;
        TonalCandidate key;
        bool fits;
        HarmonicRole role;
    };
    // Roles depend on the distance from tonic to root, so C is the tonic in C major but lies 3
    // above A and becomes the relative in A minor. A chord must fit the scale first: under C
    // harmonic major, Fm fits with F, Ab and C, but Ab major needs Eb and falls outside. The last
    // case passes a mode by raw number, which must still get an answer.
    const Case cases[] = {
        {"C", key(0, TonalMode::Major), true, HarmonicRole::Tonic},
        {"Am", key(0, TonalMode::Major), true, HarmonicRole::TonicRelative},
        {"Dm7", key(0, TonalMode::Major), true, HarmonicRole::Predominant},
        {"F", key(0, TonalMode::Major), true, HarmonicRole::Predominant},
        {"G7", key(0, TonalMode::Major), true, HarmonicRole::Dominant},
        {"Bdim", key(0, TonalMode::Major), true, HarmonicRole::Dominant},
        {"Em", key(0, TonalMode::Major), true, HarmonicRole::Other},
        {"Cm", key(0, TonalMode::Major), false, HarmonicRole::Outside},
        {"C", key(9, TonalMode::Minor), true, HarmonicRole::TonicRelative},
        {"F", key(9, TonalMode::Minor), true, HarmonicRole::Other},
        {"G7", key(0, TonalMode::HarmonicMinor), true, HarmonicRole::Dominant},
        {"Eb", key(0, TonalMode::Dorian), true, HarmonicRole::TonicRelative},
        {"A", key(0, TonalMode::Mixolydian), false, HarmonicRole::Outside},
        {"Am", key(0, TonalMode::Mixolydian), true, HarmonicRole::TonicRelative},
        {"Ab", key(0, TonalMode::HarmonicMajor), false, HarmonicRole::Outside},
        {"Fm", key(0, TonalMode::HarmonicMajor), true, HarmonicRole::Predominant},
        {"G", key(0, static_cast<TonalMode>(9)), true, HarmonicRole::Dominant},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.chord << " under mode " << static_cast<int>(c.key.mode) << " on "
                                        << static_cast<int>(c.key.tonic));
        EXPECT_EQ(fitsTonalContext(idOf(c.chord), c.key), c.fits);
        EXPECT_EQ(roleOfCandidateUnderContext(idOf(c.chord), c.key), c.role);
    }
}

TEST(ChordSuggestion, IdsOutsideTheCatalogueNeitherFitNorArePlausible)
{
    const Bank bank = bankOf({{0, "C"}});
    const BankAnalysis analysis = analyzeBank(bank, selectionOf({}));
    const BankAnalysis emptyBank;
    // Roots end at 11 and form 57 is already past the catalogue, so each id breaks exactly one of
    // the two ranges.
    const ChordId invalid[] = {{-1, 0}, {0, -1}, {12, 0}, {0, 57}, {0, 63}, {0, 64}};
    for (const ChordId id : invalid)
    {
        SCOPED_TRACE(testing::Message() << static_cast<int>(id.rootPc) << "/" << id.formId);
        EXPECT_FALSE(fitsTonalContext(id, key(0, TonalMode::Major)));
        EXPECT_EQ(roleOfCandidateUnderContext(id, key(0, TonalMode::Major)), HarmonicRole::Outside);
        EXPECT_FALSE(isPlausibleInContext(id, 1, bank, analysis));
        // An empty bank otherwise accepts any chord, so this shows that the id is checked before
        // that shortcut applies.
        EXPECT_FALSE(isPlausibleInContext(id, 1, Bank{}, emptyBank));
    }
}

TEST(ChordSuggestion, PlausibilityFollowsKeysGrammarAndTheReplacedChord)
{
    const Bank cBank = bankOf({{0, "C"}, {1, "Am"}, {2, "Em"}});
    const BankAnalysis cAnalysis = analyzeBank(cBank, selectionOf({2}));
    ASSERT_GT(cAnalysis.candidateCount, 0);

    // Same bank except for pad 2, so the paired E cases below differ just in whether the replaced
    // chord has a trusted root.
    Bank capturedBank = cBank;
    capturedBank[2] = capturedFrom({64, 67, 70}); // E G Bb, no trusted identity
    const BankAnalysis capturedAnalysis = analyzeBank(capturedBank, selectionOf({2}));

    // Keys are gone when no chord is trusted; collections remain.
    Bank untrusted{};
    untrusted[0] = capturedFrom({60, 64, 67});
    const BankAnalysis collectionsOnly = analyzeBank(untrusted, selectionOf({}));
    ASSERT_EQ(collectionsOnly.candidateCount, 0);
    ASSERT_GT(collectionsOnly.collectionCount, 0);

    struct Case
    {
        const char* name;
        const char* chord;
        int pad;
        const Bank* bank;
        const BankAnalysis* analysis;
        bool plausible;
    };
    const BankAnalysis nothingFilled;
    // The first case pairs a filled bank with a default analysis, so the shortcut follows the
    // analysis. Pad 2 holds Em, that is E, G and B: B major shares B and passes, F#m shares
    // nothing and fails. E major shares E and B but repeats the trusted root, so it fails too,
    // until the chord there is a captured one without a root. Pad 16 has no chord to compare with.
    const Case cases[] = {
        {"anything goes on an empty bank", "F#7b9", 4, &cBank, &nothingFilled, true},
        {"fits a key", "Dm", 5, &cBank, &cAnalysis, true},
        {"licensed dominant", "E7", 5, &cBank, &cAnalysis, true}, // resolves to A minor on pad 1
        {"outside on an empty pad", "F#", 5, &cBank, &cAnalysis, false},
        {"outside, shares a note with the replaced chord", "B", 2, &cBank, &cAnalysis, true},
        {"outside, shares no note with the replaced chord", "F#m", 2, &cBank, &cAnalysis, false},
        {"outside, same root as the replaced trusted chord", "E", 2, &cBank, &cAnalysis, false},
        {"outside, same root as a captured chord", "E", 2, &capturedBank, &capturedAnalysis, true},
        {"outside, pad beyond the grid", "B", 16, &cBank, &cAnalysis, false},
        {"fits a collection", "F", 4, &untrusted, &collectionsOnly, true},
        {"fits no collection", "F#7", 4, &untrusted, &collectionsOnly, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isPlausibleInContext(idOf(c.chord), c.pad, *c.bank, *c.analysis), c.plausible);
    }
}

TEST(ChordSuggestion, WithoutKeysTheEarliestOfEqualCandidatesIsTakenWithOneDraw)
{
    // A captured C major triad gives collections but no key and no style: every plausible chord
    // for an empty pad lands in the first lane with score 0, so the lane keeps the first two in
    // root-then-form order and, with both weights 0, takes the first without a second draw.
    // C major itself repeats the captured notes, which leaves C6.
    Bank bank{};
    bank[0] = capturedFrom({60, 64, 67});
    const BankAnalysis analysis = analyzeBank(bank, selectionOf({1}));
    ASSERT_EQ(analysis.candidateCount, 0);
    for (std::uint64_t seed = 1; seed <= 8; ++seed)
    {
        SCOPED_TRACE(seed);
        PhraseRng rng(seed);
        PhraseRng expectedRng(seed);
        // Stands for the single draw that chooses the lane. A further draw for the pick would
        // leave the two generators unequal.
        expectedRng.nextU32();
        const auto suggestion = generateForPad(1, bank, analysis, true, rng);
        ASSERT_TRUE(suggestion.has_value());
        EXPECT_EQ(std::string(fixedTextView(suggestion->chord.name)), "C6");
        // The bold lane was allowed in this call, so it is not permission that keeps the pick out
        // of it.
        EXPECT_FALSE(suggestion->lastLane);
        EXPECT_EQ(rng, expectedRng);
    }
}

TEST(ChordSuggestion, TheTwoBestOfALaneAreDrawnBySquaredScore)
{
    // Replacing the captured triad itself: it has no trusted root, so without keys every candidate
    // falls in the "fits the main key" lane, scored by the notes it keeps of C, E and G. C6 and
    // Cmaj7 are the first to keep all three (150 each), so they share the draw half and half.
    Bank bank{};
    bank[0] = capturedFrom({60, 64, 67});
    const BankAnalysis analysis = analyzeBank(bank, selectionOf({0}));
    std::set<std::string> seen;
    for (std::uint64_t seed = 1; seed <= 16; ++seed)
    {
        SCOPED_TRACE(seed);
        PhraseRng rng(seed);
        PhraseRng expectedRng(seed);
        // The value is not needed, but the draw must be repeated to bring this generator to the
        // point where the pick is made.
        expectedRng.nextBelow(30);
        // Each weight is 150 squared, 22500, and neither is halved. Of the 45000 possible values,
        // those below 22500 take C6 and the rest take Cmaj7.
        const bool second = expectedRng.nextBelow(150 * 150 * 2) >= 150 * 150;
        const auto suggestion = generateForPad(0, bank, analysis, false, rng);
        ASSERT_TRUE(suggestion.has_value());
        const std::string name(fixedTextView(suggestion->chord.name));
        EXPECT_EQ(name, second ? "Cmaj7" : "C6");
        EXPECT_EQ(rng, expectedRng);
        seen.insert(name);
    }
    // Both outcomes must turn up among the sixteen seeds, or half of the choice would go untested.
    EXPECT_EQ(seen.size(), 2u);
}
