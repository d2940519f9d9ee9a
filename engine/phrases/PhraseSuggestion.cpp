/*
 * Produces new phrases for the pads of a bank and the session that remembers them. suggestPhrases
 * takes one of three paths: a whole palette for a blank bank, a different palette when every pad
 * is selected and still holds its last suggestion, or separate candidates for each selected pad.
 * The bank passed in is not changed; results go into a list of pads with their phrases and into an
 * updated copy of the session. Later calls compare the bank with that session to tell suggested
 * pads from edited ones, so both have to be carried forward together.
 */
#include "engine/phrases/PhraseSuggestion.h"

#include "engine/phrases/PhraseBankAnalysis.h"
#include "engine/phrases/PhraseNaming.h"
#include "engine/phrases/PhraseTerms.h"
#include "engine/phrases/SuggestionGenerators.h"

#include <algorithm>
#include <optional>

namespace zavrin
{

namespace
{

using Bank = std::array<Phrase, kPhraseBankSize>;

// Each selected pad gets this many scored candidates; the fallback count below applies only when
// none of them passes.
constexpr int kRounds = 64;
constexpr int kFallbackCandidates = 4;
// Limits the redraws for a blank bank and the checked draws of a reroll. Both end by accepting a
// palette regardless, so a press cannot loop on.
constexpr int kPaletteAttempts = 5;
constexpr std::int32_t kSuggestedRhythmWeight = 10000;

bool allEmpty(const Bank& bank) noexcept
{
    return std::all_of(bank.begin(), bank.end(), [](const Phrase& phrase) { return isPhraseEmpty(phrase); });
}

PhraseFunction functionOf(const Phrase& phrase, PolyphonyCount voices) noexcept
{
    return inferPhraseFunction(profilePhrase(phrase, nullptr, voices), nullptr);
}

// Puts the newest entry at index 0 and drops the oldest. Copying from the back keeps an entry from
// being overwritten before it has moved.
template <typename Entry>
void pushFront(std::array<Entry, kSuggestionHistorySize>& entries, std::int32_t& count,
               const Entry& entry) noexcept
{
    for (std::size_t i = entries.size() - 1; i > 0; --i)
        entries[i] = entries[i - 1];
    entries[0] = entry;
    // The stored count is clamped before it is raised, so a value out of range recovers: -3
    // becomes 0 and then 1.
    count = std::min(std::clamp(count, 0, kSuggestionHistorySize) + 1, kSuggestionHistorySize);
}

// Leaves the authored phrase, palette key and name flag to the caller. The phrase must already
// have its final name, because holdsLastSuggestion later compares it with the pad as a whole.
void rememberSuggestion(PadSuggestionRecord& record, const Phrase& phrase,
                        const PhraseFunction& function) noexcept
{
    pushFront(record.history, record.historyCount, SuggestedPhraseEntry{phrase, true});
    record.lastSuggested = phrase;
    record.hasLastSuggested = true;
    record.lastFunction = function;
    record.hasLastFunction = true;
}

// Whether a candidate is one of the pad's recent suggestions. Names do not count: a winner without
// a name is only named after this test, so a renamed copy of a recent suggestion would pass it.
bool inHistory(const PadSuggestionRecord& record, const Phrase& phrase) noexcept
{
    return std::any_of(record.history.begin(), record.history.end(),
                       [&](const SuggestedPhraseEntry& entry)
                       {
                           if (!entry.valid)
                               return false;
                           Phrase renamed = phrase;
                           renamed.name = entry.phrase.name;
                           return renamed == entry.phrase;
                       });
}

// Checks `valid` on every slot instead of relying on the count, so slots not yet filled cannot
// match a hash.
bool paletteSeen(const PhraseSuggestionSession& session, std::uint64_t hash) noexcept
{
    return std::any_of(session.paletteHistory.begin(), session.paletteHistory.end(),
                       [&](const PaletteHistoryEntry& entry) { return entry.valid && entry.hash == hash; });
}

// Equality includes the name, so a pad that was merely renamed counts as edited.
bool holdsLastSuggestion(const PadSuggestionRecord& record, const Phrase& phrase) noexcept
{
    return record.hasLastSuggested && record.lastSuggested == phrase;
}

// A palette of a drawn character; `previous`, when known, is never drawn twice in a row.
GeneratedPalette drawPalette(std::optional<int> previous, PhraseRng& rng, PolyphonyCount voices) noexcept
{
    int character = rng.nextBelow(kPaletteCharacterCount) % kPaletteCharacterCount;
    // A repeat moves on to the next character, wrapping from the last to the first, so no second
    // draw is needed.
    if (previous && character == *previous)
        character = (character + 1) % kPaletteCharacterCount;
    return generateFullPalette(static_cast<PaletteCharacter>(character), rng, voices);
}

void commitPalette(const GeneratedPalette& palette, PhraseSuggestionResult& result, PolyphonyCount voices)
{
    // The character sits above bit 32 and the low half of the hash below it; rerollPalette shifts
    // the key back to recover the character, so the two must change together.
    const std::uint64_t key =
        (static_cast<std::uint64_t>(palette.character) << 32) | (palette.hash & 0xffffffffULL);
    for (int pad = 0; pad < kPhraseBankSize; ++pad)
    {
        const Phrase& phrase = palette.phrases[static_cast<std::size_t>(pad)];
        result.suggestions.emplace_back(pad, phrase);
        PadSuggestionRecord& record = result.session.pads[static_cast<std::size_t>(pad)];
        // Without an authored phrase, an untouched palette pad later counts as the engine's own
        // and may be replaced freely; the name flag below lets its name change as well.
        record.hasAuthored = false;
        record.nameGenerated = true;
        rememberSuggestion(record, phrase, functionOf(phrase, voices));
        record.paletteKey = key;
        record.hasPaletteKey = true;
    }
    pushFront(result.session.paletteHistory, result.session.paletteHistoryCount,
              PaletteHistoryEntry{palette.hash, true});
}

// A blank bank gets a palette that is not one of the last few.
void fillBlankBank(PhraseSuggestionResult& result, PhraseRng& rng, PolyphonyCount voices)
{
    GeneratedPalette palette = drawPalette(std::nullopt, rng, voices);
    // Up to six palettes are drawn in all. The last one is used even if it was seen before.
    for (int retry = 0; retry < kPaletteAttempts && paletteSeen(result.session, palette.hash); ++retry)
        palette = drawPalette(std::nullopt, rng, voices);
    commitPalette(palette, result, voices);
}

// A palette nobody has touched is replaced by one of another character, in which every pad changes
// its function and some functions are new to the bank.
void rerollPalette(const Bank& bank, PhraseSuggestionResult& result, PhraseRng& rng, PolyphonyCount voices)
{
    // commitPalette gives every pad the same key, so the first pad is enough to learn the old
    // character. If it has no key, any character may be drawn.
    const PadSuggestionRecord& first = result.session.pads[0];
    std::optional<int> previous;
    if (first.hasPaletteKey)
        previous = static_cast<int>((first.paletteKey >> 32) & 0xffu);

    // Measured once before the attempts, since the bank stays the same while palettes are tried.
    std::array<PhraseFunction, kPhraseBankSize> currentFunctions{};
    for (int pad = 0; pad < kPhraseBankSize; ++pad)
        currentFunctions[static_cast<std::size_t>(pad)] =
            functionOf(bank[static_cast<std::size_t>(pad)], voices);

    auto acceptable = [&](const GeneratedPalette& palette)
    {
        if (paletteSeen(result.session, palette.hash))
            return false;
        // Counts pads, not distinct functions: two pads sharing one function the bank lacked add 2
        // towards the 4 required.
        int newFunctions = 0;
        for (std::size_t pad = 0; pad < bank.size(); ++pad)
        {
            if (palette.phrases[pad] == bank[pad])
                return false;
            const PhraseFunction function = functionOf(palette.phrases[pad], voices);
            if (function == currentFunctions[pad])
                return false;
            if (std::find(currentFunctions.begin(), currentFunctions.end(), function) ==
                currentFunctions.end())
                ++newFunctions;
        }
        return newFunctions >= 4;
    };

    for (int attempt = 0; attempt < kPaletteAttempts; ++attempt)
    {
        const GeneratedPalette palette = drawPalette(previous, rng, voices);
        if (acceptable(palette))
        {
            commitPalette(palette, result, voices);
            return;
        }
    }
    // After five refusals one more palette is taken unchecked. It still avoids the previous
    // character when that is known, but may repeat a pad's function.
    commitPalette(drawPalette(previous, rng, voices), result, voices);
}

// What a pad is when Suggest reaches it.
struct PadState
{
    bool empty = false;
    bool playsNothing = false; // not empty, but no note in its loop
    bool own = false;          // holds its own last suggestion and nothing authored
    bool nameLocked = false;   // candidates must keep the pad's name

    // False for a pad that still has an authored phrase behind it, even while it shows a
    // suggestion.
    bool getsFreshPhrases() const noexcept { return empty || playsNothing || own; }
};

// True when a candidate must be dropped.
bool rejects(const Phrase& candidate, const Phrase& current, const PadState& state, const Bank& working,
             int pad, PolyphonyCount voices) noexcept
{
    // Tested first, because with no voices or an empty loop no note could be found below.
    if (phraseVoiceCount(voices) == 0 || candidate.loopStart >= candidate.loopEnd)
        return true;

    const PhraseLoop loop = phraseLoop(candidate);
    bool anyNote = false;
    for (int row = 0; row < kPhraseRows; ++row)
    {
        if (!isVoiceRow(row, voices))
            continue;
        for (int step = loop.start; step < loop.end; ++step)
        {
            const PhraseCell& cell =
                candidate.rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(step)];
            if (!cell.on)
                continue;
            // One note of zero length, or longer than the room it has, drops the whole candidate;
            // notes are not trimmed here.
            if (cell.dur == 0 || cell.dur > onsetRoom(candidate, row, step))
                return true;
            anyNote = true;
        }
    }
    if (!anyNote)
        return true;

    if (candidate == current || isOnsetRowLoopClone(candidate, current, voices))
        return true;
    for (int other = 0; other < kPhraseBankSize; ++other)
    {
        // `working` already contains the phrases given to earlier pads in this press, so two pads
        // cannot receive the same one.
        const Phrase& phrase = working[static_cast<std::size_t>(other)];
        if (other != pad && (candidate == phrase || isOnsetRowLoopClone(candidate, phrase, voices)))
            return true;
    }
    // A pad with content keeps its frame, including its loop bounds; only an empty pad may take on
    // another.
    if (!state.empty && !(phraseFrame(candidate) == phraseFrame(current)))
        return true;
    return state.nameLocked && !fixedNameEquals(candidate.name, current.name);
}

// How much a candidate repeats the pad it is most like.
std::uint16_t redundancyWithBank(const Phrase& candidate, const Bank& working, int pad,
                                 PolyphonyCount voices) noexcept
{
    // The highest value counts, not the sum or mean: a near copy of one pad is a poor choice
    // however much it differs from the others.
    std::uint16_t most = 0;
    for (int other = 0; other < kPhraseBankSize; ++other)
        if (other != pad)
            most = std::max(
                most, phraseBankRedundancy(candidate, working[static_cast<std::size_t>(other)], voices));
    return most;
}

// Handles the selected pads in ascending order, each building on the results before it. For each
// pad it brings the record up to date, works out the pad's state and frame, collects candidates,
// and keeps the one least like the rest of the bank.
void suggestSelectedPads(const Bank& bank, const PadSelection<kPhraseBankSize>& selection,
                         PhraseSuggestionResult& result, PhraseRng& rng, PolyphonyCount voices)
{
    // Made once from the bank as it was at the start. Later pads see new phrases through
    // `working`, and the analysis itself changes only in its function weights.
    PhraseBankAnalysis analysis = analyzePhraseBank(bank, selection, result.session, voices);
    Bank working = bank;

    for (int pad = 0; pad < kPhraseBankSize; ++pad)
    {
        if (!selection.selected[static_cast<std::size_t>(pad)])
            continue;
        const Phrase current = working[static_cast<std::size_t>(pad)];
        PadSuggestionRecord& record = result.session.pads[static_cast<std::size_t>(pad)];

        // A pad that no longer holds its last suggestion was edited: start over from what it holds.
        if (!holdsLastSuggestion(record, current))
        {
            // An edited pad's content becomes its authored phrase, and it stays so over later
            // suggestions until the pad is edited again. A cleared pad ends up with none.
            record.hasAuthored = !isPhraseEmpty(current);
            if (record.hasAuthored)
                record.authored = current;
            record.hasLastSuggested = false;
            record.hasLastFunction = false;
            record.hasPaletteKey = false;
            record.nameGenerated = false;
            record.history = {};
            record.historyCount = 0;
        }

        PadState state;
        // The three states exclude one another. A suggestion made over an authored phrase is not
        // `own`, because hasAuthored is still set from the earlier press.
        state.empty = isPhraseEmpty(current);
        state.playsNothing = !state.empty && onsetSteps(current, voices).empty();
        state.own = !state.empty && !state.playsNothing && !record.hasAuthored &&
                    holdsLastSuggestion(record, current);
        // Locks a name only if it came with the pad's content; empty names, generated names and
        // the engine's own phrases leave candidates free to carry another.
        state.nameLocked = !state.empty && !state.own && current.name[0] != '\0' && !record.nameGenerated;

        // An empty pad has no useful frame, so it borrows the one the analysis is most confident
        // about, or a default frame if there is no cluster.
        FrameKey key = phraseFrame(current);
        if (state.empty)
        {
            const FrameCluster* cluster = mostConfidentCluster(analysis);
            key = cluster != nullptr ? cluster->key : FrameKey{};
        }

        // Now and then a pad without an authored phrase gets a straight arpeggio instead.
        bool wildcard = false;
        const int loopLength = static_cast<int>(key.loopEnd) - static_cast<int>(key.loopStart);
        // The one-in-six draw happens only for pads that qualify, so a pad's state also affects
        // how far the generator advances for the pads after it.
        if (state.getsFreshPhrases() && loopLength >= 3 && hasArpeggioStride(loopLength))
            wildcard = rng.nextBelow(6) == 0;

        std::optional<SuggestionCandidate> best;
        std::uint16_t bestScore = 0;
        for (int round = 0; round < kRounds; ++round)
        {
            SuggestionCandidate candidate =
                generateSuggestionCandidate(current, record, key, wildcard, analysis, rng, voices);
            // Done before the tests, so they judge the phrase in the form that will be stored.
            validatePhrase(candidate.phrase);
            if (rejects(candidate.phrase, current, state, working, pad, voices) ||
                inHistory(record, candidate.phrase))
                continue;
            const std::uint16_t score = redundancyWithBank(candidate.phrase, working, pad, voices);
            // The lowest score wins and ties keep the earlier candidate: of 3000, 2500 and 2500
            // the second is chosen.
            if (!best || score < bestScore)
            {
                best = candidate;
                bestScore = score;
            }
        }
        // The fallback drops the history test and the scoring, and never asks for the wildcard.
        // The first candidate passing the remaining checks is taken, so a recent suggestion may
        // return here.
        if (!best)
        {
            for (int attempt = 0; attempt < kFallbackCandidates; ++attempt)
            {
                SuggestionCandidate candidate =
                    generateSuggestionCandidate(current, record, key, false, analysis, rng, voices);
                validatePhrase(candidate.phrase);
                if (!rejects(candidate.phrase, current, state, working, pad, voices))
                {
                    best = candidate;
                    break;
                }
            }
        }
        // The pad keeps its content and gets no entry in the result, though the record reset above
        // still stands.
        if (!best)
            continue;

        Phrase& phrase = best->phrase;
        if (phrase.name[0] == '\0')
        {
            // Measured only now, since just the winner needs a name. Uniqueness is tested against
            // `working`, which includes names given earlier in this press, and skips this pad
            // because its old name is about to be replaced.
            const PhraseProfile profile = profilePhrase(phrase, nullptr, voices);
            phrase.name = makeUniquePhraseName(working, generatePhraseName(best->function, profile), pad);
            record.nameGenerated = true;
        }
        // Later pads of this press lean towards rhythms the bank still lacks.
        if (state.getsFreshPhrases())
            analysis.functionWeight[static_cast<std::size_t>(best->function.rhythm)] +=
                kSuggestedRhythmWeight;

        // The same named phrase goes to the working bank, the result and the record. If the record
        // held another form, the next press would take the pad for edited.
        working[static_cast<std::size_t>(pad)] = phrase;
        result.suggestions.emplace_back(pad, phrase);
        rememberSuggestion(record, phrase, best->function);
    }
}

} // namespace

// The session has no influence: any selection is enough, and without one only a completely blank
// bank qualifies.
bool canSuggestPhrases(const Bank& bank, const PadSelection<kPhraseBankSize>& selection,
                       const PhraseSuggestionSession&)
{
    return selection.count > 0 || allEmpty(bank);
}

PhraseSuggestionResult suggestPhrases(const Bank& bank, const PadSelection<kPhraseBankSize>& selection,
                                      const PhraseSuggestionSession& session, PhraseRng& rng,
                                      PolyphonyCount voices)
{
    PhraseSuggestionResult result;
    result.session = session;

    const bool everyPad = selection.count == kPhraseBankSize;
    // A blank bank with only some pads selected does not come this way; those pads are filled one
    // by one further down.
    if ((selection.count == 0 || everyPad) && allEmpty(bank))
    {
        fillBlankBank(result, rng, voices);
        return result;
    }
    if (selection.count == 0)
        return result;

    // Compares against the session as passed in and stops at the first edited pad. Pads that got
    // their suggestions in separate presses qualify too, as long as each still holds its own.
    bool untouchedPalette = everyPad;
    for (std::size_t pad = 0; pad < bank.size() && untouchedPalette; ++pad)
        untouchedPalette = holdsLastSuggestion(session.pads[pad], bank[pad]);
    if (untouchedPalette)
        rerollPalette(bank, result, rng, voices);
    else
        suggestSelectedPads(bank, selection, result, rng, voices);
    return result;
}

} // namespace zavrin
