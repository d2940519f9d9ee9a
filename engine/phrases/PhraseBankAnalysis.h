#pragma once

#include "engine/core/PadSelection.h"
#include "engine/core/PolyphonyCount.h"
#include "engine/phrases/Phrase.h"

#include <array>
#include <cstdint>

namespace zavrin
{

struct PhraseSuggestionSession;

// The step grid and loop range a phrase plays in; phrases of one frame line up step by step.
struct FrameKey
{
    std::uint8_t subdivision = static_cast<std::uint8_t>(Subdivision::sixteenth);
    std::uint8_t loopStart = 0;
    std::uint8_t loopEnd = kPhraseSteps;

    friend bool operator==(const FrameKey&, const FrameKey&) noexcept = default;
};

// What the bank's phrases of one frame play, step offset by step offset from the loop start. Sums
// are weighted by how much each phrase counts (see analyzePhraseBank).
struct FrameCluster
{
    FrameKey key{};
    std::int32_t length = 0;                              // loop length in steps
    std::array<std::int32_t, kPhraseSteps> onsetWeight{}; // onsets
    std::array<std::int32_t, kPhraseSteps> levelWeight{}; // voice level x weight / voices
    std::array<std::int32_t, kPhraseSteps> strumSum{};    // strum directions of the onsets
    std::array<std::int32_t, kPhraseSteps> sustainSum{};  // note length / room, basis points
    std::array<std::int32_t, kPhraseSteps> sustainCount{};
    std::array<std::int32_t, 64> maskWeight{}; // by sounding voice mask
    std::int32_t totalWeight = 0;
    std::int32_t presenceWeight = 0; // onsets, plus a tenth for a used phrase that plays nothing
    std::int32_t phraseCount = 0;    // phrases that play a note in the loop
    std::uint16_t confidence = 0;
    bool backbeat = false; // the levels lean on beats 2 and 4
};

inline constexpr int kMaxPhraseLevels = 256;

// A summary of a phrase bank: its frames in order of first appearance by pad, its median onset level
// and how much of each rhythm function it already has.
struct PhraseBankAnalysis
{
    std::array<FrameCluster, kPhraseBankSize> clusters{};
    std::int32_t clusterCount = 0;
    std::uint16_t medianLevel = 0; // median onset voice level / voices, basis points
    std::array<std::int32_t, 8> functionWeight{};
    std::int32_t phrasesWithOnsets = 0;
};

// Summarises the bank for a chord of `voices` voices. When some but not all playing pads are
// selected, the selected ones weigh about a third of the others: a run that replaces the selected
// pads judges the bank mainly by the pads it keeps.
PhraseBankAnalysis analyzePhraseBank(const std::array<Phrase, kPhraseBankSize>& bank,
                                     const PadSelection<kPhraseBankSize>& selection,
                                     PolyphonyCount voices) noexcept;

// The same, with the suggestion session of the caller, which the summary does not depend on.
PhraseBankAnalysis analyzePhraseBank(const std::array<Phrase, kPhraseBankSize>& bank,
                                     const PadSelection<kPhraseBankSize>& selection,
                                     const PhraseSuggestionSession& session, PolyphonyCount voices) noexcept;

// How alike two phrases are, in basis points: onsets that line up on the whole-note grid, the voices
// they sound, how long they hold, and the loop lengths.
std::uint16_t phraseBankRedundancy(const Phrase& a, const Phrase& b, PolyphonyCount voices) noexcept;

// True when two phrases start the same voice rows at the same steps of the same frame; lengths,
// velocities and strums aside.
bool isOnsetRowLoopClone(const Phrase& a, const Phrase& b, PolyphonyCount voices) noexcept;

} // namespace zavrin
