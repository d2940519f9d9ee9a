/*
 * Checks the phrase suggester by pressing it on small banks with seeded random generators, then
 * inspecting the suggestions and the session that comes back. A call leaves the caller's bank and
 * session alone, so a test that presses repeatedly puts the suggestions into its bank and takes
 * over the returned session itself. Both steps belong together: a pad that no longer matches the
 * session's last suggestion is treated as edited and starts over. Helpers at the top build
 * selections, phrases and banks and compare whole sessions. The number passed last is the voice
 * count, and rows from that index up are not played.
 */
#include "engine/phrases/PhraseSuggestion.h"

#include "engine/phrases/PhraseBankAnalysis.h"
#include "engine/phrases/PhraseTerms.h"
#include "engine/phrases/SuggestionGenerators.h"

#include "PhraseGridText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

using namespace zavrin;
using zavrin::test::gridOf;
using zavrin::test::phraseFromGrid;

namespace
{

using Velocities = std::array<std::uint8_t, kPhraseSteps>;
using Bank = std::array<Phrase, kPhraseBankSize>;
using Selection = PadSelection<kPhraseBankSize>;

// Pad numbers index the flag array unchecked, so they must lie below kPhraseBankSize. Listing a
// pad twice just sets the same flag again.
Selection selectionOf(std::initializer_list<int> pads)
{
    Selection selection;
    for (const int pad : pads)
        selection.selected[pad] = true;
    // The flags were written directly, so the count has to be brought in line with them before the
    // selection is used; tests also read the count themselves.
    selection.recount();
    return selection;
}

Selection allPads()
{
    Selection selection;
    selection.selected.fill(true);
    selection.recount();
    return selection;
}

// Works on its own copy, so a phrase can be built and named in one expression and the argument
// stays unnamed.
Phrase named(Phrase phrase, const char* name)
{
    copyFixedText(phrase.name, name);
    return phrase;
}

// Chords on the beats with a bass push before beat three.
Phrase groove()
{
    // The last string is the bass, with onsets at steps 0, 6, 8 and 12. Step 6 is the push and has
    // velocity 39, while beat three at step 8 has 127. Steps where no row starts a note hold 10.
    return phraseFromGrid({"X...X...X...X...", "X...X...X...X...", "X...X...X...X...", "X.....X.X...X..."},
                          Velocities{127, 10, 10, 10, 98, 10, 39, 10, 127, 10, 10, 10, 69, 10, 10, 10});
}

// Offbeat top voices in 1/8, in a twelve-step loop.
Phrase offbeats()
{
    // The grid and the velocity list cover twelve steps; the velocities after them are
    // zero-initialized.
    Phrase phrase = phraseFromGrid({".X.X.X.X.X.X", ".X...X...X..", "............", "X.......X..."},
                                   Velocities{98, 69, 10, 98, 10, 69, 10, 127, 98, 69, 10, 39});
    phrase.subdivision = Subdivision::eighth;
    // The loop end is exclusive, so this loop plays steps 0 to 11.
    phrase.loopEnd = 12;
    return phrase;
}

// A bank with a few authored pads and blank ones between them.
Bank mixedBank()
{
    // Value initialization leaves the pads not assigned below blank. Pads 0 and 4 carry names and
    // pad 1 has notes but no name, a difference the naming tests depend on.
    Bank bank{};
    bank[0] = named(groove(), "Verse");
    bank[1] = offbeats();
    bank[4] =
        named(phraseFromGrid({"..X...X...X...X.", "", "", "X.......X......."},
                             Velocities{127, 10, 98, 10, 10, 10, 69, 10, 127, 10, 98, 10, 10, 10, 69, 10}),
              "Skank");
    return bank;
}

// Takes the bank by value, so the caller can still compare the result with the bank as it was
// before the press. Pads without a suggestion keep their content.
Bank applied(Bank bank, const PhraseSuggestionResult& result)
{
    for (const auto& [pad, phrase] : result.suggestions)
        bank[static_cast<std::size_t>(pad)] = phrase;
    return bank;
}

// Keeps the order of the result. The tests compare it with ascending lists, so they check the
// order of the suggestions as well as the choice of pads.
std::vector<int> suggestedPads(const PhraseSuggestionResult& result)
{
    std::vector<int> pads;
    for (const auto& suggestion : result.suggestions)
        pads.push_back(suggestion.first);
    return pads;
}

FrameKey frameOf(const Phrase& phrase)
{
    return phraseFrame(phrase);
}

// Spells a row out as text so that a failed comparison prints readable cells: an onset of duration
// 3 becomes "+3 ". Durations of silent cells are included, so a change there is noticed too.
std::string rowCells(const Phrase& phrase, int row)
{
    std::string text;
    for (const PhraseCell& cell : phrase.rows[row])
        text += (cell.on ? "+" : "-") + std::to_string(cell.dur) + " ";
    return text;
}

// Compares the history slots past historyCount as well, so a leftover phrase in an unused slot
// counts as a difference.
void expectSameRecord(const PadSuggestionRecord& a, const PadSuggestionRecord& b)
{
    EXPECT_EQ(a.authored, b.authored);
    EXPECT_EQ(a.hasAuthored, b.hasAuthored);
    EXPECT_EQ(a.lastSuggested, b.lastSuggested);
    EXPECT_EQ(a.hasLastSuggested, b.hasLastSuggested);
    EXPECT_EQ(a.historyCount, b.historyCount);
    for (int i = 0; i < kSuggestionHistorySize; ++i)
    {
        EXPECT_EQ(a.history[i].valid, b.history[i].valid);
        EXPECT_EQ(a.history[i].phrase, b.history[i].phrase);
    }
    EXPECT_EQ(a.lastFunction, b.lastFunction);
    EXPECT_EQ(a.hasLastFunction, b.hasLastFunction);
    EXPECT_EQ(a.paletteKey, b.paletteKey);
    EXPECT_EQ(a.hasPaletteKey, b.hasPaletteKey);
    EXPECT_EQ(a.nameGenerated, b.nameGenerated);
}

void expectSameSession(const PhraseSuggestionSession& a, const PhraseSuggestionSession& b)
{
    for (int pad = 0; pad < kPhraseBankSize; ++pad)
    {
        // The checks sit in a shared helper, so without this trace a failure would not tell which
        // pad it belongs to.
        SCOPED_TRACE("pad " + std::to_string(pad));
        expectSameRecord(a.pads[pad], b.pads[pad]);
    }
    EXPECT_EQ(a.paletteHistoryCount, b.paletteHistoryCount);
    for (int i = 0; i < kSuggestionHistorySize; ++i)
    {
        EXPECT_EQ(a.paletteHistory[i].valid, b.paletteHistory[i].valid);
        EXPECT_EQ(a.paletteHistory[i].hash, b.paletteHistory[i].hash);
    }
}

// The upper 32 bits of the key hold the character and the lower 32 bits match the low half of the
// palette hash. A key of 0x0000000300000007 therefore gives character 3.
int paletteCharacterOf(const PadSuggestionRecord& record)
{
    return static_cast<int>(record.paletteKey >> 32);
}

} // namespace

TEST(CanSuggestPhrases, NeedsASelectedPadOrABlankBank)
{
    Bank blank{};
    Bank used{};
    used[9] = groove();
    Bank namedOnly{};
    // This phrase plays nothing, so its name alone has to keep the bank from counting as blank.
    namedOnly[2] = named(Phrase{}, "Idea");

    struct Case
    {
        const char* name;
        const Bank* bank;
        Selection selection;
        bool expected;
    };
    const Case cases[] = {
        {"blank bank, nothing selected", &blank, selectionOf({}), true},
        {"blank bank, one pad", &blank, selectionOf({3}), true},
        {"used bank, nothing selected", &used, selectionOf({}), false},
        {"used bank, another pad", &used, selectionOf({0}), true},
        {"a name is content", &namedOnly, selectionOf({}), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(canSuggestPhrases(*c.bank, c.selection, PhraseSuggestionSession{}), c.expected);
    }
}

TEST(SuggestPhrases, FillsABlankBankWithAPalette)
{
    // On a blank bank, selecting nothing and selecting all pads must lead to the same kind of
    // result, so both run through the same checks.
    for (const Selection& selection : {selectionOf({}), allPads()})
    {
        SCOPED_TRACE(selection.count);
        PhraseRng rng(42);
        const PhraseSuggestionResult result =
            suggestPhrases(Bank{}, selection, PhraseSuggestionSession{}, rng, 4);

        std::vector<int> everyPad(kPhraseBankSize);
        for (int pad = 0; pad < kPhraseBankSize; ++pad)
            everyPad[pad] = pad;
        // Asserted rather than expected, because the checks below rely on each pad having received
        // a phrase.
        ASSERT_EQ(suggestedPads(result), everyPad);

        const Bank bank = applied(Bank{}, result);
        std::uint64_t key = 0;
        for (int pad = 0; pad < kPhraseBankSize; ++pad)
        {
            const PadSuggestionRecord& record = result.session.pads[pad];
            EXPECT_FALSE(onsetSteps(bank[pad], 4).empty());
            EXPECT_NE(bank[pad].name[0], '\0');
            EXPECT_FALSE(record.hasAuthored);
            EXPECT_TRUE(record.nameGenerated);
            EXPECT_TRUE(record.hasLastSuggested);
            EXPECT_EQ(record.lastSuggested, bank[pad]);
            EXPECT_EQ(record.historyCount, 1);
            EXPECT_EQ(record.history[0].phrase, bank[pad]);
            EXPECT_TRUE(record.hasLastFunction);
            EXPECT_TRUE(record.hasPaletteKey);
            // Takes the key from pad 0 and keeps it for the rest of the loop, so pads 1 and up are
            // compared with pad 0.
            key = pad == 0 ? record.paletteKey : key;
            EXPECT_EQ(record.paletteKey, key); // one palette, one key
        }
        EXPECT_EQ(result.session.paletteHistoryCount, 1);
        EXPECT_TRUE(result.session.paletteHistory[0].valid);
        // The upper half is masked off because in the key it holds the character instead of hash
        // bits. The full hash is checked against the resulting bank in the next expectation.
        EXPECT_EQ(result.session.paletteHistory[0].hash & 0xffffffffULL, key & 0xffffffffULL);
        EXPECT_EQ(result.session.paletteHistory[0].hash, paletteHash(bank));
        EXPECT_LT(paletteCharacterOf(result.session.pads[0]), kPaletteCharacterCount);
    }
}

TEST(SuggestPhrases, ABlankBankNeverGetsOneOfItsLastPalettesAgain)
{
    // The same seed on every press would give the same palette; the history makes each one new.
    PhraseSuggestionSession session;
    // The suggestions are never applied here, so the bank is blank on each press and the session
    // is the only thing that changes between calls.
    std::vector<std::uint64_t> hashes;
    for (int press = 0; press < 6; ++press)
    {
        PhraseRng rng(7);
        const PhraseSuggestionResult result = suggestPhrases(Bank{}, selectionOf({}), session, rng, 5);
        ASSERT_EQ(result.suggestions.size(), 16u);
        const std::uint64_t hash = result.session.paletteHistory[0].hash;
        // Limits the comparison to what the session can remember. With a history of four, press 5
        // is compared with hashes 1 to 4, and matching hash 0 again would be allowed.
        const std::size_t recent = std::min<std::size_t>(hashes.size(), kSuggestionHistorySize);
        for (std::size_t i = hashes.size() - recent; i < hashes.size(); ++i)
            EXPECT_NE(hash, hashes[i]) << "press " << press;
        hashes.push_back(hash);
        EXPECT_EQ(result.session.paletteHistoryCount, std::min(press + 1, kSuggestionHistorySize));
        session = result.session;
    }
}

// The bank is blank but only part of it is selected, so this must not count as a palette: the
// palette history stays empty and the pads get no palette key.
TEST(SuggestPhrases, ABlankBankWithSomePadsSelectedGetsFreshPhrasesOnThosePads)
{
    PhraseRng rng(3);
    const PhraseSuggestionResult result = suggestPhrases(Bank{}, selectionOf({2, 9, 10}), {}, rng, 4);
    ASSERT_EQ(suggestedPads(result), (std::vector<int>{2, 9, 10}));
    EXPECT_EQ(result.session.paletteHistoryCount, 0);

    std::set<std::string> names;
    for (const auto& [pad, phrase] : result.suggestions)
    {
        SCOPED_TRACE(pad);
        EXPECT_EQ(frameOf(phrase), FrameKey{});
        EXPECT_FALSE(onsetSteps(phrase, 4).empty());
        EXPECT_TRUE(result.session.pads[pad].nameGenerated);
        EXPECT_FALSE(result.session.pads[pad].hasAuthored);
        EXPECT_FALSE(result.session.pads[pad].hasPaletteKey);
        names.insert(std::string(fixedTextView(phrase.name)));
    }
    // The set drops duplicates, so a size of three proves that the three generated names differ.
    EXPECT_EQ(names.size(), 3u);
}

TEST(SuggestPhrases, NothingSelectedInAUsedBankSuggestsNothing)
{
    PhraseSuggestionSession session;
    session.pads[0].hasAuthored = true;
    session.pads[0].authored = groove();
    session.paletteHistoryCount = 1;
    // An arbitrary recognizable entry. With the pad record above it makes the session non-empty,
    // so dropping or rewriting it would show up in the comparison.
    session.paletteHistory[0] = {99, true};

    PhraseRng rng(1);
    // Comparing the generator with this copy afterwards shows that a press with nothing to do
    // draws no random numbers.
    const PhraseRng before = rng;
    const PhraseSuggestionResult result = suggestPhrases(mixedBank(), selectionOf({}), session, rng, 4);
    EXPECT_TRUE(result.suggestions.empty());
    expectSameSession(result.session, session);
    EXPECT_EQ(rng, before);
}

TEST(SuggestPhrases, AllPadsOfAnUntouchedPaletteReRollTheWholePalette)
{
    PhraseRng first(11);
    const PhraseSuggestionResult filled = suggestPhrases(Bank{}, selectionOf({}), {}, first, 4);
    const Bank palette = applied(Bank{}, filled);
    const int character = paletteCharacterOf(filled.session.pads[0]);

    for (std::uint64_t seed = 0; seed < 6; ++seed)
    {
        SCOPED_TRACE(seed);
        PhraseRng rng(seed);
        // Each seed starts again from the session of the first fill, so each pass is an
        // independent second press and the expected history count is 2 every time.
        const PhraseSuggestionResult rerolled = suggestPhrases(palette, allPads(), filled.session, rng, 4);
        ASSERT_EQ(rerolled.suggestions.size(), 16u);
        EXPECT_EQ(rerolled.session.paletteHistoryCount, 2);
        EXPECT_NE(rerolled.session.paletteHistory[0].hash, filled.session.paletteHistory[0].hash);
        // The newest palette sits at index 0 and the earlier one has moved to index 1.
        EXPECT_EQ(rerolled.session.paletteHistory[1].hash, filled.session.paletteHistory[0].hash);
        EXPECT_NE(paletteCharacterOf(rerolled.session.pads[0]), character);
        for (const auto& [pad, phrase] : rerolled.suggestions)
        {
            EXPECT_FALSE(phrase == palette[pad]) << "pad " << pad;
            EXPECT_EQ(rerolled.session.pads[pad].historyCount, 2);
        }
    }

    // Once a pad is edited, the same press suggests pad by pad and leaves the palettes alone.
    Bank edited = palette;
    // Flipping the cell guarantees a difference whatever the palette put there; setting it to a
    // fixed value might change nothing.
    edited[3].rows[0][15].on = !edited[3].rows[0][15].on;
    validatePhrase(edited[3]);
    PhraseRng rng(0);
    const PhraseSuggestionResult perPad = suggestPhrases(edited, allPads(), filled.session, rng, 4);
    EXPECT_EQ(perPad.session.paletteHistoryCount, 1);
    // Just a lower bound, since a pad can be left out when no candidate is found for it.
    EXPECT_GT(perPad.suggestions.size(), 0u);
    const PadSuggestionRecord& record = perPad.session.pads[3];
    EXPECT_TRUE(record.hasAuthored);
    EXPECT_EQ(record.authored, edited[3]);
    EXPECT_FALSE(record.hasPaletteKey);
    EXPECT_TRUE(perPad.session.pads[5].hasPaletteKey); // untouched pads stay palette pads
}

TEST(SuggestPhrases, VariesAnAuthoredPadWithoutRepeatingItsLastFourSuggestions)
{
    Bank bank = mixedBank();
    Phrase authored = named(groove(), "Verse");
    // Gives the phrase a different frame from the plain groove on pad 0 and turns looping off, so
    // a suggestion that fell back to defaults would fail the checks below.
    authored.subdivision = Subdivision::eighthTriplet;
    authored.loopEnd = 12;
    authored.loop = false;
    validatePhrase(authored);
    bank[6] = authored;

    PhraseSuggestionSession session;
    std::vector<Phrase> suggestions;
    for (int press = 0; press < 10; ++press)
    {
        SCOPED_TRACE("press " + std::to_string(press));
        PhraseRng rng(static_cast<std::uint64_t>(press % 2)); // seeds repeat; the history still holds
        const PhraseSuggestionResult result = suggestPhrases(bank, selectionOf({6}), session, rng, 4);
        ASSERT_EQ(suggestedPads(result), (std::vector<int>{6}));
        const Phrase& phrase = result.suggestions[0].second;

        const std::size_t recent = std::min<std::size_t>(suggestions.size(), kSuggestionHistorySize);
        for (std::size_t i = suggestions.size() - recent; i < suggestions.size(); ++i)
            EXPECT_FALSE(phrase == suggestions[i]) << "repeats suggestion " << i;
        // At this point bank[6] still holds the previous suggestion, or the authored phrase on the
        // first press, so the new one is compared with what the pad was playing.
        EXPECT_FALSE(isOnsetRowLoopClone(phrase, bank[6], 4));

        EXPECT_EQ(fixedTextView(phrase.name), "Verse");
        EXPECT_EQ(frameOf(phrase), frameOf(authored));
        EXPECT_FALSE(phrase.loop);
        // A variation keeps the loudest onset of the authored phrase (never a wildcard arpeggio).
        for (int row = 0; row < 4; ++row)
            EXPECT_EQ(phrase.rows[row][0].on, authored.rows[row][0].on);
        EXPECT_EQ(phrase.velocities[0], authored.velocities[0]);

        const PadSuggestionRecord& record = result.session.pads[6];
        EXPECT_TRUE(record.hasAuthored);
        // The authored phrase must stay the original although the pad has held suggestions since
        // the first press. Otherwise variations would drift further from it with each press.
        EXPECT_EQ(record.authored, authored);
        EXPECT_FALSE(record.nameGenerated);
        EXPECT_EQ(record.historyCount, std::min(press + 1, kSuggestionHistorySize));

        suggestions.push_back(phrase);
        // The bank and the session move on together. If the bank kept the old phrase, the next
        // press would see an edit and reset the record, and the history count would fall back to
        // 1.
        bank[6] = phrase;
        session = result.session;
    }
}

TEST(SuggestPhrases, NeverRepeatsOneOfThePadsLastFourSuggestionsUnderAnotherName)
{
    // An authored pad without a name (its variations are named by Suggest) and a blank pad, with
    // the loops short enough that candidates repeat often. A suggestion is a repeat when only its
    // name differs.
    const auto withoutName = [](Phrase phrase)
    {
        phrase.name = {};
        return phrase;
    };
    struct Case
    {
        const char* name;
        int pad;
        int loopEnd; // of pad 1's authored phrase
    };
    const Case cases[] = {{"authored pad without a name", 1, 16}, {"blank pad", 7, 12}};
    int presses = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bank bank = mixedBank();
        bank[1].loopEnd = static_cast<std::uint8_t>(c.loopEnd);
        validatePhrase(bank[1]);
        PhraseSuggestionSession session;
        std::vector<Phrase> suggested;
        for (int press = 0; press < 150; ++press, ++presses)
        {
            // Pad 1 uses seeds 1000 to 1149 and pad 7 uses 7000 to 7149, so the two cases share no
            // seed.
            PhraseRng rng(static_cast<std::uint64_t>(1000 * c.pad + press));
            const PhraseSuggestionResult result = suggestPhrases(bank, selectionOf({c.pad}), session, rng, 4);
            ASSERT_EQ(suggestedPads(result), (std::vector<int>{c.pad}));
            const Phrase phrase = withoutName(result.suggestions[0].second);
            // Counts backwards from the newest suggestion: back 1 is the previous press. The
            // second condition stops the early presses from reading before the start of the list.
            for (std::size_t back = 1; back <= kSuggestionHistorySize && back <= suggested.size(); ++back)
                EXPECT_FALSE(phrase == suggested[suggested.size() - back])
                    << "press " << press << " repeats the suggestion " << back << " presses before";
            suggested.push_back(phrase);
            bank = applied(bank, result);
            session = result.session;
        }
    }
    // A failed assertion above leaves the test at once, so this confirms that both cases ran their
    // 150 presses.
    EXPECT_EQ(presses, 300);
}

TEST(SuggestPhrases, AnEditedPadStartsOverFromWhatItHolds)
{
    Bank bank = mixedBank();
    PhraseRng rng(5);
    const PhraseSuggestionResult first = suggestPhrases(bank, selectionOf({0}), {}, rng, 4);
    ASSERT_EQ(first.suggestions.size(), 1u);
    bank = applied(bank, first);

    Phrase edit = bank[0];
    edit.velocities[2] = 127;
    edit.rows[1][2] = PhraseCell{true, 1};
    bank[0] = edit;
    // Passes the session from before the edit, so the change can be noticed only by comparing the
    // pad with its recorded suggestion.
    const PhraseSuggestionResult second = suggestPhrases(bank, selectionOf({0}), first.session, rng, 4);
    ASSERT_EQ(second.suggestions.size(), 1u);
    const PadSuggestionRecord& record = second.session.pads[0];
    EXPECT_EQ(record.authored, edit);
    // Without the edit the count would be 2. It is 1 because the history restarts with the new
    // authored phrase and holds nothing but this suggestion.
    EXPECT_EQ(record.historyCount, 1);
    EXPECT_EQ(record.history[0].phrase, second.suggestions[0].second);
    EXPECT_FALSE(record.history[1].valid);
}

TEST(SuggestPhrases, KeepsAnAuthoredNameAndRenamesOnlyWhatItNamedItself)
{
    Bank bank = mixedBank();
    bank[7] = named(Phrase{}, "Bridge");      // named, but plays nothing
    bank[8] = groove();                       // authored without a name
    bank[8].rows[0][2] = PhraseCell{true, 1}; // differ from pad 0
    bank[8].velocities[2] = 98;

    PhraseRng rng(9);
    const PhraseSuggestionResult first = suggestPhrases(bank, selectionOf({0, 7, 8}), {}, rng, 4);
    ASSERT_EQ(suggestedPads(first), (std::vector<int>{0, 7, 8}));
    EXPECT_EQ(fixedTextView(first.suggestions[0].second.name), "Verse");
    EXPECT_EQ(fixedTextView(first.suggestions[1].second.name), "Bridge");
    EXPECT_FALSE(first.session.pads[0].nameGenerated);
    EXPECT_FALSE(first.session.pads[7].nameGenerated);

    // Suggestions come in pad order, so index 2 belongs to pad 8.
    const Phrase& unnamed = first.suggestions[2].second;
    EXPECT_NE(unnamed.name[0], '\0');
    EXPECT_TRUE(first.session.pads[8].nameGenerated);
    // The name is compared with those of all other pads after the press, including pads that were
    // not selected.
    const Bank after = applied(bank, first);
    for (int pad = 0; pad < kPhraseBankSize; ++pad)
    {
        if (pad != 8)
        {
            EXPECT_FALSE(fixedNameEquals(unnamed.name, after[pad].name)) << pad;
        }
    }

    // The name Suggest gave is not locked: the next variation of the unnamed phrase is named anew.
    const PhraseSuggestionResult second = suggestPhrases(after, selectionOf({8}), first.session, rng, 4);
    ASSERT_EQ(second.suggestions.size(), 1u);
    EXPECT_TRUE(second.session.pads[8].nameGenerated);
    EXPECT_NE(second.suggestions[0].second.name[0], '\0');
}

TEST(SuggestPhrases, LeavesOutAPadWithNoPossibleCandidate)
{
    Bank bank = mixedBank();
    Phrase oneStep;
    // Since the end is exclusive, the loop consists of step 5 alone, which leaves nothing to vary.
    oneStep.loopStart = 5;
    oneStep.loopEnd = 6;
    oneStep.rows[0][5].on = true;
    bank[3] = oneStep;

    PhraseRng rng(2);
    const PhraseSuggestionResult result = suggestPhrases(bank, selectionOf({1, 3, 12}), {}, rng, 4);
    EXPECT_EQ(suggestedPads(result), (std::vector<int>{1, 12}));
    // The pad's phrase is recorded as authored even though no suggestion was made, and the other
    // selected pads still get theirs.
    EXPECT_EQ(result.session.pads[3].authored, oneStep);
    EXPECT_FALSE(result.session.pads[3].hasLastSuggested);
}

TEST(SuggestPhrases, PadsOfOnePressNeverGetTheSameOrCloneRhythms)
{
    for (std::uint64_t seed = 0; seed < 12; ++seed)
    {
        SCOPED_TRACE(seed);
        PhraseRng rng(seed);
        const Bank bank = mixedBank();
        const PhraseSuggestionResult result = suggestPhrases(bank, selectionOf({2, 3, 5, 11}), {}, rng, 4);
        ASSERT_EQ(result.suggestions.size(), 4u);
        const Bank after = applied(bank, result);
        for (int a = 0; a < kPhraseBankSize; ++a)
        {
            for (int b = a + 1; b < kPhraseBankSize; ++b)
            {
                // Blank pads are all equal to one another and would fail the comparison. Checking
                // the first of the pair is enough, as a blank second pad differs from one that
                // plays.
                if (onsetSteps(after[a], 4).empty())
                    continue;
                EXPECT_FALSE(after[a] == after[b]) << a << " and " << b;
                EXPECT_FALSE(isOnsetRowLoopClone(after[a], after[b], 4)) << a << " and " << b;
            }
        }
    }
}

TEST(SuggestPhrases, TheSameInputsGiveTheSameResult)
{
    Bank bank = mixedBank();
    PhraseRng warmUp(4);
    // An earlier press fills the session, so the repeated calls must also agree when there is
    // history to take into account.
    const PhraseSuggestionResult earlier = suggestPhrases(bank, selectionOf({0, 2, 4}), {}, warmUp, 5);
    bank = applied(bank, earlier);

    for (const Selection& selection : {selectionOf({0, 1, 2, 9}), selectionOf({}), allPads()})
    {
        SCOPED_TRACE(selection.count);
        // With nothing selected a used bank yields no suggestions, so that case uses a blank bank
        // in order to compare real output.
        const Bank source = selection.count == 0 ? Bank{} : bank;
        PhraseRng a(77);
        PhraseRng b(77);
        const PhraseSuggestionResult first = suggestPhrases(source, selection, earlier.session, a, 5);
        const PhraseSuggestionResult second = suggestPhrases(source, selection, earlier.session, b, 5);
        ASSERT_EQ(suggestedPads(first), suggestedPads(second));
        for (std::size_t i = 0; i < first.suggestions.size(); ++i)
            EXPECT_EQ(first.suggestions[i].second, second.suggestions[i].second);
        expectSameSession(first.session, second.session);
        // Both generators must also end in the same state, which means the two calls drew the same
        // random numbers.
        EXPECT_EQ(a, b);
    }
}

TEST(SuggestPhrases, KeepsTheRowsAtOrAboveTheChordSize)
{
    for (const PolyphonyCount voices : {PolyphonyCount{4}, PolyphonyCount{5}})
    {
        SCOPED_TRACE(std::to_string(voices) + " voices");
        Bank bank = mixedBank();
        // Puts an onset on every fifth step of the unplayed rows, so offset 1 gives steps 1, 6, 11
        // and so on. The pads use different offsets, so rows copied from the wrong pad would be
        // caught. On pad 1, offset 2 also reaches step 12, which lies outside its loop.
        auto addOuterRows = [&](Phrase& phrase, int offset)
        {
            for (int row = voices; row < kPhraseRows; ++row)
                for (int step = offset; step < kPhraseSteps; step += 5)
                    phrase.rows[row][step] = PhraseCell{true, 3};
            validatePhrase(phrase);
        };
        addOuterRows(bank[0], 1); // authored
        addOuterRows(bank[1], 2); // authored, in its own frame
        bank[6] = named(Phrase{}, "Only the top");
        addOuterRows(bank[6], 0); // nothing in the played rows

        PhraseSuggestionSession session;
        for (int press = 0; press < 3; ++press)
        {
            PhraseRng rng(static_cast<std::uint64_t>(30 + press));
            const PhraseSuggestionResult result =
                suggestPhrases(bank, selectionOf({0, 1, 6}), session, rng, voices);
            ASSERT_EQ(suggestedPads(result), (std::vector<int>{0, 1, 6}));
            for (const auto& [pad, phrase] : result.suggestions)
            {
                for (int row = voices; row < kPhraseRows; ++row)
                    EXPECT_EQ(rowCells(phrase, row), rowCells(bank[pad], row))
                        << "pad " << pad << " row " << row;
            }
            // Applied after the comparison, so each press is checked against the rows before it,
            // and over three presses the original rows must survive.
            bank = applied(bank, result);
            session = result.session;
        }
    }
}

TEST(SuggestPhrases, ANamedPadWithoutNotesGetsAPhraseOnEveryPress)
{
    // What the user put on the pad has no notes to vary, so every press brings a fresh phrase in its
    // frame, under its name, with its loop flag.
    Bank bank = mixedBank();
    Phrase idea = named(Phrase{}, "Idea");
    idea.subdivision = Subdivision::eighth;
    idea.loopEnd = 8;
    idea.loop = false;
    bank[10] = idea;

    PhraseSuggestionSession session;
    for (int press = 0; press < 4; ++press)
    {
        SCOPED_TRACE("press " + std::to_string(press));
        PhraseRng rng(static_cast<std::uint64_t>(60 + press));
        const PhraseSuggestionResult result = suggestPhrases(bank, selectionOf({10}), session, rng, 4);
        ASSERT_EQ(suggestedPads(result), (std::vector<int>{10}));
        const Phrase& phrase = result.suggestions[0].second;
        EXPECT_EQ(fixedTextView(phrase.name), "Idea");
        EXPECT_EQ(frameOf(phrase), frameOf(idea));
        EXPECT_FALSE(phrase.loop);
        EXPECT_FALSE(onsetSteps(phrase, 4).empty());
        // Must still be the phrase without notes, although from the second press on the pad holds
        // a suggestion that plays. This is what keeps each press bringing a fresh phrase instead
        // of a variation.
        EXPECT_EQ(result.session.pads[10].authored, idea);
        bank = applied(bank, result);
        session = result.session;
    }
}
