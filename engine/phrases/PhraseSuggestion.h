#pragma once

#include "engine/core/PadSelection.h"
#include "engine/core/PolyphonyCount.h"
#include "engine/phrases/Phrase.h"
#include "engine/phrases/PhraseProfile.h"
#include "engine/core/PhraseRng.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace zavrin
{

inline constexpr int kSuggestionHistorySize = 4;

struct SuggestedPhraseEntry
{
    Phrase phrase{};
    bool valid = false;
};

// What Suggest remembers of one pad between presses.
struct PadSuggestionRecord
{
    Phrase authored{}; // the last phrase the user put on the pad, not a suggestion
    bool hasAuthored = false;
    Phrase lastSuggested{}; // the last suggestion written to the pad
    bool hasLastSuggested = false;
    std::array<SuggestedPhraseEntry, kSuggestionHistorySize> history{}; // newest first
    std::int32_t historyCount = 0;
    PhraseFunction lastFunction{}; // function of lastSuggested
    bool hasLastFunction = false;
    // Low 32 bits: the low 32 bits of the palette hash; high 32 bits: the palette character.
    std::uint64_t paletteKey = 0;
    bool hasPaletteKey = false; // the pad was last filled by a palette
    bool nameGenerated = false; // the pad's current name was made by Suggest
};

struct PaletteHistoryEntry
{
    std::uint64_t hash = 0;
    bool valid = false;
};

// The memory of Suggest across presses. The owner keeps it, passes it in and replaces it by the
// result's copy; a value-initialised session is the start state.
struct PhraseSuggestionSession
{
    std::array<PadSuggestionRecord, kPhraseBankSize> pads{};
    std::array<PaletteHistoryEntry, kSuggestionHistorySize> paletteHistory{}; // newest first
    std::int32_t paletteHistoryCount = 0;
};

// The (pad, phrase) pairs to apply as one batch, in the order they were made, and the session to
// keep for the next press.
struct PhraseSuggestionResult
{
    std::vector<std::pair<int, Phrase>> suggestions;
    PhraseSuggestionSession session;
};

// Whether Suggest has something to do: a pad is selected, or the whole bank is blank.
bool canSuggestPhrases(const std::array<Phrase, kPhraseBankSize>& bank,
                       const PadSelection<kPhraseBankSize>& selection,
                       const PhraseSuggestionSession& session);

// New phrases for the selected pads that complement the rest of the bank, or a whole palette for a
// blank bank (or for a palette the user has not touched, all pads selected). Authored names and
// frames are kept; a pad pressed again varies its authored phrase anew and never gets back one of its
// last four suggestions. A pure function of its arguments and the draws it makes from `rng`.
PhraseSuggestionResult suggestPhrases(const std::array<Phrase, kPhraseBankSize>& bank,
                                      const PadSelection<kPhraseBankSize>& selection,
                                      const PhraseSuggestionSession& session, PhraseRng& rng,
                                      PolyphonyCount voices);

} // namespace zavrin
